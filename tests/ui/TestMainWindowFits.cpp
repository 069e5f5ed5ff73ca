// The main window on a small screen: connected to each model and polling it, with every status
// field at its longest text and every error indicator shown, the window still passes the shared
// fit check (it fits a 1366 by 768 screen, its controls lie inside it and show their texts); the
// polled fields keep their places whatever they show; applying a model keeps the user's page;
// polling starts as soon as the connect chain ends; the go-until picture differs for each
// command.
#include <QFontMetrics>
#include <QPixmap>
#include <QScrollBar>
#include <QTabWidget>
#include <QImage>
#include <map>

#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"
#include "MainWindowOnSim.h"
#include "SimMotion.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "WidgetFit.h"

using namespace mainwindowtest;

namespace {

constexpr int PortA = 1;

std::string ModelTestName(const std::string &model) {
  std::string name = model;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

// Where a control ends, in the window's coordinates.
QRect InWindow(const QWidget &window, const QWidget &control) {
  return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

class MainWindowFits : public ::testing::TestWithParam<const char *> {
protected:
  TFormMain &Main() { return *App.Main; }
  void ExpectInside(const QWidget &control) {
    const QRect r = InWindow(Main(), control);
    EXPECT_LE(r.right(), Main().width()) << control.objectName().toStdString();
    EXPECT_LE(r.bottom(), Main().height()) << control.objectName().toStdString();
  }
  void ExpectFits() {
    const auto problems = widgetfit::WindowProblems(Main());
    EXPECT_TRUE(problems.empty()) << widgetfit::Joined(problems);
  }
  // The places of the status panel's fields.
  std::map<std::string, QRect> StatusPlaces() {
    std::map<std::string, QRect> places;
    for (QWidget *w : Main().findChild<QWidget *>("pnlStatus")->findChildren<QWidget *>())
      places[w->objectName().toStdString()] = w->geometry();
    return places;
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, GetParam());
  TApplication App;
};

TEST_P(MainWindowFits, ConnectedAndPollingWithEveryFieldAtItsLongest) {
  Sim->SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN: the direct-control page is usable
  Main().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  Main().sPageControl1->setCurrentWidget(Main().TabSheetKOVA_Modbus_DirectControl);
  ExpectFits();

  Main().TimerGetState->setInterval(10);
  App.ConnectTo(PortA);
  ASSERT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, GetParam());
  const TRegistersArray &poll = Main().DeviceDescriptions->CurrentDevice()->StatePollList;
  Sim->ClearRequests();
  TVK_WAIT_UNTIL(Sim->RequestCount() >= poll.size() + 1, 10000);
  ExpectFits();
  const auto places = StatusPlaces();

  // The longest texts the fields get while the driver is polled. Polling pauses so that no
  // reply overwrites them: a stopped timer would be started again by the end of a poll still
  // running, and by the watchdog.
  Main().TimerGetState->setInterval(600000);
  TVK_WAIT_UNTIL(!App.Shared().RWRegistersThread && !App.ModBus().Busy, 5000);
  TDeviceState &state = Main().DeviceState();
  state.SetAbsPosition(-2147483647 - 1);
  state.SetCurrentSpeed(4294967295u);
  state.SetDirection(0);
  Main().ShowCommunicationResult("Data transfer result:  successful", ColorGreen);
  Main().SetCommunicationStateCaption("Data transferring........");
  Main().SetCommandsTransferredCaption("Commands transferred: 1000000");
  for (const TRWmbrReg &row : poll) {
    Main().lblCurrentReading->setText(QString::fromStdString(row.Caption));
    const QFontMetrics metrics(Main().lblCurrentReading->font());
    EXPECT_LE(metrics.horizontalAdvance(Main().lblCurrentReading->text()), Main().lblCurrentReading->width())
        << row.Caption;
  }
  for (const QLabel *label : {Main().lblStatePosition, Main().lblCurrentSpeed, Main().lblStateDirection,
                              Main().lblCommunicationResult, Main().lblCommunicationState,
                              Main().lblCommandsTransfered}) {
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << label->objectName().toStdString();
  }
  // Every error indicator of the left panel.
  Main().ShowErrorIndicators();
  for (QWidget *detail : std::initializer_list<QWidget *>{Main().lblReplaceBattery, Main().lblMemoryErrorCode,
                                                          Main().lblModbusErrorCode, Main().lblUserProgramErrorLine,
                                                          Main().lblUserProgramErrorCode})
    detail->setVisible(true);
  ExpectFits();
  EXPECT_EQ(StatusPlaces(), places); // nothing moved

  // The controls at the window's edges are inside it.
  ExpectInside(*Main().MotorControlPage->btnHideShowParametersPanel);
  ExpectInside(*Main().shpStateInternalVoltage);
  ExpectInside(*Main().lblStateInternalVoltage);
  ExpectInside(*Main().btnClearErrors);
  ExpectInside(*Main().lblUserProgramErrorCode);
  // The parameter panel opened beside the motor controls, every edit at its longest value, at
  // the window's size and at the least size its layout allows.
  App.Click(Main().MotorControlPage->btnHideShowParametersPanel);
  ExpectFits();
  Main().MotorControlPage->Panel()->EditSettingsMaxSpeed->setText(QStringLiteral("120000"));
  ExpectFits();
  Main().resize(Main().minimumSizeHint().expandedTo(Main().minimumSize()));
  ExpectFits();
}

INSTANTIATE_TEST_SUITE_P(Models, MainWindowFits,
                         ::testing::Values("KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"),
                         [](const auto &info) { return ModelTestName(info.param); });

// ---- The driver parameter panel ---------------------------------------------------------------

struct TPanelCase {
  const char *Model;
  bool Run;
};

void PrintTo(const TPanelCase &c, std::ostream *out) { *out << c.Model << (c.Run ? ", RUN" : ", STOP"); }

// The panel opened in RUN (its button is covered in STOP), then with the driver in the state of
// the case: at the window's default size and at the least size its layout allows, the panel
// never scrolls sideways, each of its controls can be scrolled into sight whole, and the window
// passes the shared fit check; at the default size every row is in sight at once.
class ParameterPanelFits : public ::testing::TestWithParam<TPanelCase> {
protected:
  TFormMain &Main() { return *App.Main; }
  TParameterPanel &Panel() { return *Main().MotorControlPage->Panel(); }
  void ExpectFits(const std::string &where) {
    const auto problems = widgetfit::WindowProblems(Main());
    EXPECT_TRUE(problems.empty()) << where << ":" << widgetfit::Joined(problems);
    EXPECT_FALSE(Panel().horizontalScrollBar()->isVisible()) << where;
    EXPECT_LE(Panel().Contents->width(), Panel().viewport()->width()) << where;
    for (QWidget *control : Panel().Contents->findChildren<QWidget *>()) {
      // The handle that closes the panel runs down its whole height.
      if (!control->isVisible() || control->objectName().isEmpty() || control == Panel().btnHideShowParametersPanel1)
        continue;
      Panel().ensureWidgetVisible(control, 0, 0);
      const QRect place(control->mapTo(Panel().viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(Panel().viewport()->rect().contains(place))
          << where << ": " << control->objectName().toStdString() << " at " << widgetfit::detail::Place(place)
          << " in a view of " << widgetfit::detail::Size(Panel().viewport()->size());
    }
    Panel().verticalScrollBar()->setValue(0);
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, GetParam().Model);
  TApplication App;
};

TEST_P(ParameterPanelFits, AtTheDefaultAndTheLeastSizeWithoutScrollingSideways) {
  SetSimRunState(*Sim, true);
  Main().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  ASSERT_EQ(Main().size(), QSize(1280, 720));
  Main().sPageControl1->setCurrentWidget(Main().TabSheetKOVA_Modbus_DirectControl);
  App.ConnectTo(PortA);
  ASSERT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, GetParam().Model);
  QWidget &warning = *Main().MotorControlPage->pnlWarningLabel;
  TVK_WAIT_UNTIL(warning.isHidden(), 10000);
  QPushButton *opener = Main().MotorControlPage->btnHideShowParametersPanel;
  App.Click(opener);
  ASSERT_TRUE(Panel().isVisible());
  if (!GetParam().Run) {
    SetSimRunState(*Sim, false);
    TVK_WAIT_UNTIL(!warning.isHidden(), 10000);
    ASSERT_TRUE(Panel().isVisible()); // under the notice
  }
  ExpectFits("at the default size");
  EXPECT_FALSE(Panel().verticalScrollBar()->isVisible());

  const QSize kept = Main().size();
  Main().resize(Main().minimumSizeHint().expandedTo(Main().minimumSize()));
  ExpectFits("at the least size " + widgetfit::detail::Size(Main().size()));
  Main().resize(kept);
  ExpectFits("at the default size again");
  EXPECT_FALSE(Panel().verticalScrollBar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(ModelsAndRunStates, ParameterPanelFits,
                         ::testing::Values(TPanelCase{"KOVA-Tovi ver.2", false}, TPanelCase{"KOVA-Tovi ver.2", true},
                                           TPanelCase{"KOVA-Tovi ver.3", false}, TPanelCase{"KOVA-Tovi ver.3", true},
                                           TPanelCase{"KOVA-Brenn", false}, TPanelCase{"KOVA-Brenn", true},
                                           TPanelCase{"KOVA-Cosk", false}, TPanelCase{"KOVA-Cosk", true}),
                         [](const auto &info) {
                           return ModelTestName(info.param.Model) + (info.param.Run ? "_RUN" : "_STOP");
                         });

// ---- The page the user is on ----------------------------------------------------------------

class UserPage : public ::testing::Test {
protected:
  TFormMain &Main() { return *App.Main; }
  void Choose(int index) {
    Main().cbxDeviceModel->setCurrentIndex(index);
    Main().cbxDeviceModelChange();
  }
  TApplication App;
};

TEST_F(UserPage, SurvivesEveryModelChange) {
  Main().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  QTabWidget &pages = *Main().sPageControl1;
  for (QWidget *page : {Main().TabSheetLDM, static_cast<QWidget *>(Main().TabSheetILM),
                        Main().TabSheetKOVA_Modbus_DirectControl}) {
    pages.setCurrentWidget(page);
    for (int model : {1, 2, 3, 0}) {
      Choose(model);
      EXPECT_EQ(pages.currentWidget(), page) << page->objectName().toStdString() << ", model " << model;
    }
  }
  // The direct-control tab stays shown and named after the model.
  const int direct = pages.indexOf(Main().TabSheetKOVA_Modbus_DirectControl);
  EXPECT_TRUE(pages.isTabVisible(direct));
  EXPECT_EQ(pages.tabText(direct), "KOVA-Tovi ver.2 Direct Control");
}

TEST(UserPageOnSim, SurvivesTheModelTheDriverReports) {
  TPortFolder folder;
  auto sim = StartSim(folder, PortA, "KOVA-Cosk");
  TApplication app;
  TFormMain &main = *app.Main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.sPageControl1->setCurrentWidget(main.TabSheetILM);
  app.ConnectTo(PortA);
  ASSERT_EQ(main.DeviceDescriptions->CurrentDevice()->Name, "KOVA-Cosk");
  EXPECT_EQ(main.sPageControl1->currentWidget(), static_cast<QWidget *>(main.TabSheetILM));
}

// ---- Status polling after the connect chain -------------------------------------------------

TEST(PollingAfterConnect, IsOnFromStartUpAndPollsAsSoonAsTheChainEnds) {
  TPortFolder folder;
  auto sim = StartSim(folder, PortA, "KOVA-Tovi ver.3");
  TApplication app;
  TFormMain &main = *app.Main;
  // The normal layout switched polling on at start-up.
  EXPECT_TRUE(main.TimerGetState->isActive());
  // No watchdog tick comes in this test: the first status request follows the chain alone.
  main.TimerResetStateInfo->stop();
  main.TimerResetStateInfo->setInterval(600000);
  main.TimerGetState->setInterval(10);
  // The log is read from before the connect: by the time the chain is seen to have ended, the
  // first poll may be on the line already, or even answered.
  sim->ClearRequests();
  app.ConnectTo(PortA);
  EXPECT_TRUE(main.TimerGetState->isActive());
  // The chain's requests, one a row: the versions, the map versions and the model's settings.
  TDC_Records_Array chain = VersionInfoRecords();
  for (const TDC_Records_Array &step : {MapsInfoRecords(), main.DeviceDescriptions->CurrentDevice()->SettingsReadList})
    chain.insert(chain.end(), step.begin(), step.end());
  TVK_WAIT_UNTIL(sim->RequestCount() >= chain.size() + 1, 5000);
  const auto requests = sim->Requests();
  for (size_t i = 0; i < chain.size(); ++i)
    EXPECT_EQ((TRequestKey{requests[i].Function, requests[i].Address, requests[i].Count}),
              (TRequestKey{chain[i].Func, chain[i].Address, chain[i].Count}))
        << "chain request " << i << " (" << chain[i].Name << ")";
  const TRWmbrReg &first = main.DeviceDescriptions->CurrentDevice()->StatePollList.front();
  const TSimRequest &poll = requests[chain.size()];
  EXPECT_EQ((TRequestKey{poll.Function, poll.Address, poll.Count}), (TRequestKey{first.Func, first.Address, first.Count}));
}

// ---- The go-until picture -------------------------------------------------------------------

TEST(GoUntilPicture, EachCommandHasItsOwnDrawing) {
  TRecordingPrompt prompt;
  TMotorControlPage page(prompt);
  std::map<int, QImage> pictures;
  for (int edge : {0, 1})
    for (int stop : {0, 1})
      for (int check : {0, 1}) {
        page.sliderSettingsRisingFallingEdge->setValue(edge);
        page.sliderSettingsSmoothHardStop->setValue(stop);
        page.sliderSettingsCheckInputState->setValue(check);
        const QString name = page.imgSettingsGoUntil->property("resourceName").toString();
        const int code = name.mid(QStringLiteral("GOUNTIL_CMD").size()).toInt();
        const QImage image = page.imgSettingsGoUntil->pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(140, 70));
        if (pictures.count(code)) {
          EXPECT_EQ(pictures[code], image) << code; // the same command, the same drawing
        } else {
          pictures[code] = image;
        }
      }
  ASSERT_EQ(pictures.size(), 6u); // codes 5..10
  for (auto a = pictures.begin(); a != pictures.end(); ++a)
    for (auto b = std::next(a); b != pictures.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " " << b->first;
}

} // namespace
