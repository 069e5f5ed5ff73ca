// Every page, the debugger layout and every dialog of the main window, connected to each model
// with the driver in STOP and in RUN: the window fits a 1366 by 768 screen, every control lies
// inside its window and shows its whole text, and every control has an accessible name.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderMotorBlocks.h"
#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"
#include "MainWindowOnSim.h"
#include "SimMotion.h"
#include "SimProgramRead.h"
#include "UnitDebug.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "WidgetFit.h"

using namespace mainwindowtest;

namespace {

constexpr int Port = 31;

std::vector<std::string> WindowFailures(const QWidget &window) {
  // A change of layout travels up one level of widgets per round of posted events.
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
  std::vector<std::string> failures = widgetfit::FitProblems(window);
  for (std::string &unnamed : widgetfit::UnnamedControls(window)) failures.push_back(std::move(unnamed));
  return failures;
}

// Runs open(), which shows a modal dialog; the dialog is checked once it is shown, then closed.
std::vector<std::string> ModalDialogFailures(const std::function<void()> &open, const std::string &what) {
  std::vector<std::string> failures;
  bool seen = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    seen = true;
    failures = WindowFailures(*dialog);
    dialog->reject();
  });
  poll.start();
  open();
  poll.stop();
  if (!seen) failures.push_back(what + ": no dialog was shown");
  return failures;
}

struct TCase {
  const char *Model;
  bool Run;
};

void PrintTo(const TCase &c, std::ostream *out) { *out << c.Model << (c.Run ? ", RUN" : ", STOP"); }

std::string CaseName(const ::testing::TestParamInfo<TCase> &info) {
  std::string name = info.param.Model;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name + (info.param.Run ? "_RUN" : "_STOP");
}

const std::vector<std::string> Program{"LD X0", "OUT Y0", "LD T3", "MOV K5 D100", "DMOV K7 D200", "END"};

class EveryWindowFits : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    int bad = 0;
    ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, Program, bad)) << bad;
    SetSimRunState(*Sim, GetParam().Run);
    App = std::make_unique<TApplication>();
    Main().CommonDatas->TimeoutSum = 100;
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    App->ConnectTo(Port);
    ASSERT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, GetParam().Model);
    // The run state has reached the window: the pages show what they show in it.
    if (GetParam().Run) {
      TVK_WAIT_UNTIL(Main().lblTurnToStopMode->isVisibleTo(Main().ILEditorPage), 10000);
    } else {
      TVK_WAIT_UNTIL(Main().btnDebug->isVisibleTo(Main().ILEditorPage), 10000);
    }
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TDebuggerPage &Dbg() { return *Main().DebuggerPage(); }
  void ExpectFits(const std::string &where) {
    const auto failures = WindowFailures(Main());
    EXPECT_TRUE(failures.empty()) << where << ":" << widgetfit::Joined(failures);
  }
  void ExpectDialogFits(const std::function<void()> &open, const std::string &what) {
    const auto failures = ModalDialogFailures(open, what);
    EXPECT_TRUE(failures.empty()) << what << ":" << widgetfit::Joined(failures);
  }
  bool LinkFree() {
    TCriticalSectionGuard lock(App->Shared().ThreadLock);
    return !App->ModBus().Busy.load() && !App->Shared().PrevRWRegistersThread;
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, GetParam().Model);
  std::unique_ptr<TApplication> App;
};

TEST_P(EveryWindowFits, PagesDebuggerAndDialogs) {
  QTabWidget &pages = *Main().sPageControl1;

  // The direct-control page, with the driver parameters beside it and without.
  pages.setCurrentWidget(Main().TabSheetKOVA_Modbus_DirectControl);
  ExpectFits("direct control");
  Main().MotorControlPage->btnHideShowParametersPanel->click();
  ExpectFits("direct control with the parameter panel");
  Main().MotorControlPage->btnHideShowParametersPanel->click();

  // The ladder page: its two tool pages, the motor-command groups all shown and all hidden, and
  // the change-instruction box.
  pages.setCurrentWidget(Main().TabSheetLDM);
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMainContacts);
  ExpectFits("ladder, main contacts");
  Main().LadderPage->grbxChangeInstruction->show();
  ExpectFits("ladder, change-instruction box");
  Main().LadderPage->grbxChangeInstruction->hide();
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMotorControlBlocks);
  ExpectFits("ladder, motor control commands");
  TMotorBlocksPanel &blocks = *Main().MotorBlocks();
  for (bool shown : {true, false}) {
    for (int group = 0; group < 4; ++group) blocks.SetGroupVisible(group, shown);
    ExpectFits(std::string("ladder, motor control commands, every group ") + (shown ? "shown" : "hidden"));
  }

  // The instruction-list page, then the debugger layout on it.
  pages.setCurrentWidget(Main().TabSheetILM);
  ExpectFits("instruction list");
  if (GetParam().Run) SetSimRunState(*Sim, false); // the program is read back in STOP
  TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
  Main().btnDebug->click();
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && pages.isEnabled(), 30000);
  TVK_WAIT_UNTIL(Dbg().lblDebuggingState->text() == TxtStateStop, 10000);
  ExpectFits("debugger, STOP");
  if (GetParam().Run) {
    SetSimRunState(*Sim, true);
    TVK_WAIT_UNTIL(Dbg().lblDebuggingState->text() == TxtStateRun, 10000);
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    Dbg().btnStartDebug->click();
    TVK_WAIT_UNTIL(Dbg().Debug().DebugActive && Dbg().Debug().ProgramSuspended, 10000);
    TVK_WAIT_UNTIL(Dbg().lblDebugCurrentInstruction->text() == "Current instruction = 0", 10000);
    ExpectFits("debugger, suspended");
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    Dbg().btnStartDebug->click(); // "Stop debug"
    TVK_WAIT_UNTIL(!Dbg().Debug().DebugActive, 10000);
  }
  Dbg().btnExitDebugMode->click();
  ExpectFits("instruction list after the debugger");

  // Every dialog the window opens.
  ExpectDialogFits([&] { Main().btnProgSettings->click(); }, "program settings");
  ExpectDialogFits([&] { Main().btnTransferParams->click(); }, "communication parameters");
  pages.setCurrentWidget(Main().TabSheetLDM);
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMainContacts);
  ExpectDialogFits([&] { Main().LadderPage->BtnAddNOContact->click(); }, "add element (contact)");
  ExpectDialogFits([&] { Main().LadderPage->BtnAddCoilOutput->click(); }, "add element (coil)");
  ExpectDialogFits([&] { Main().LadderPage->BtnAddInstruction->click(); }, "add instruction");
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMotorControlBlocks);
  ExpectDialogFits([&] { blocks.btnAllRegisters->click(); }, "all registers");
  Main().btnShowLogList->click();
  const auto logFailures = WindowFailures(*Main().FormLogs());
  EXPECT_TRUE(logFailures.empty()) << "log window:" << widgetfit::Joined(logFailures);
}

// Buttons that show only a picture read their hint to assistive tools.
TEST(MainWindowNames, PictureButtonsAreNamedAfterTheirHints) {
  TApplication app;
  int pictureButtons = 0;
  for (const QAbstractButton *button : app.Main->findChildren<QAbstractButton *>()) {
    if (!button->text().isEmpty() || button->toolTip().isEmpty()) continue;
    ++pictureButtons;
    EXPECT_EQ(button->accessibleName(), button->toolTip()) << button->objectName().toStdString();
  }
  EXPECT_GE(pictureButtons, 29);
  const auto unnamed = widgetfit::UnnamedControls(*app.Main);
  EXPECT_TRUE(unnamed.empty()) << widgetfit::Joined(unnamed);
  app.Main->UpdatePortCombo({}); // a machine with no serial port at all
  const auto unnamedWithoutPorts = widgetfit::UnnamedControls(*app.Main);
  EXPECT_TRUE(unnamedWithoutPorts.empty()) << widgetfit::Joined(unnamedWithoutPorts);
}

TEST(MainWindowNames, LadderPageCaptions) {
  TApplication app;
  TFormMain &main = *app.Main;
  EXPECT_EQ(main.PgControlAddLDMElements->tabText(main.PgControlAddLDMElements->indexOf(main.TabSheetMainContacts)),
            "Main Contacts");
  EXPECT_EQ(main.LadderPage->btnCompileLDtoIL->text(), "Compile LD to IL");
  EXPECT_EQ(main.LadderPage->btnCompileLDtoIL1->text(), "Compile LD to IL");
}

INSTANTIATE_TEST_SUITE_P(ModelsAndRunStates, EveryWindowFits,
                         ::testing::Values(TCase{"KOVA-Tovi ver.2", false}, TCase{"KOVA-Tovi ver.2", true},
                                           TCase{"KOVA-Tovi ver.3", false}, TCase{"KOVA-Tovi ver.3", true},
                                           TCase{"KOVA-Brenn", false}, TCase{"KOVA-Brenn", true},
                                           TCase{"KOVA-Cosk", false}, TCase{"KOVA-Cosk", true}),
                         CaseName);

} // namespace
