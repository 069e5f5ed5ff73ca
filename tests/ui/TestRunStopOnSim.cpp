// What the driver's RUN or STOP allows on the main window, against the simulated driver started
// in either: Upload, Download and Debug of the instruction-list page are there in STOP only (in
// RUN the page says "Turn the controller to STOP mode" instead), and the direct motor control
// page takes commands in RUN only (in STOP it shows its warning).
#include <QLabel>
#include <QPushButton>

#include "FormMainILEditor.h"
#include "FormMainMotorControl.h"
#include "MainWindowOnSim.h"
#include "SimMotion.h"

using namespace mainwindowtest;

namespace {

constexpr int Port = 43;

class RunStopOnSim : public ::testing::TestWithParam<bool> {};

TEST_P(RunStopOnSim, TheInstructionListPageAndTheMotorPageFollowTheDriversMode) {
  const bool run = GetParam();
  TPortFolder folder;
  const auto sim = StartSim(folder, Port, "KOVA-Tovi ver.3");
  SetSimRunState(*sim, run);
  TApplication app;
  app.Main->CommonDatas->TimeoutSum = 100;
  app.Main->show();
  app.ConnectTo(Port);
  TFormMain &main = *app.Main;
  const QString mode = run ? "RUN mode" : "STOP mode";
  TVK_WAIT_UNTIL(main.lblRunStop->text() == mode, 10000);

  QWidget *page = main.ILEditorPage;
  for (QWidget *button : std::initializer_list<QWidget *>{main.btnSendToControllerIL, main.btnReadFromControllerIL,
                                                          main.btnDebug})
    EXPECT_EQ(button->isVisibleTo(page), !run) << button->objectName().toStdString();
  EXPECT_EQ(main.lblTurnToStopMode->isVisibleTo(page), run);
  EXPECT_EQ(main.lblTurnToStopMode->text(), "Turn the controller to STOP mode");
  TMotorControlPage &motor = *main.MotorControlPage;
  EXPECT_EQ(motor.pnlWarningLabel->isVisibleTo(&motor), !run);
  EXPECT_EQ(motor.lblMotorControlRunStopWorning->text(),
            "Motor control is possible in RUN mode only. Turn the controller to RUN mode.");
}

INSTANTIATE_TEST_SUITE_P(Modes, RunStopOnSim, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "RUN" : "STOP"; });

} // namespace
