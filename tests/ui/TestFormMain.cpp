// The real main window: it comes up with its shared objects and controls, reads the settings
// file, shows the log window, and closes within its bounded waits.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UnitDeviceDesc.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadWriteThread.h"
#include "UnitSharedObjects.h"
#include "PortNames.h"
#include "PseudoTerminal.h"
#include "StatusShape.h"
#include "MainWindowOnSim.h"
#include "FormMain.h"
#include "FormMainLadder.h"
#include "UnitCommonDatas.h"
#include "UnitLogs.h"
#include "UnitRenewComPortList.h"

namespace fs = std::filesystem;

namespace {


// The longest the close may take: every bounded wait of the threads a sequence leaves behind.
int ClosingBound(const TCommonDatas &c) {
  // Sums every bounded wait the close and the destroy may spend: the port read, handle and first
  // response-handle waits, the response wait once per send attempt, two total and two cycle-read
  // waits, the three port waits again, and twice the port, response, cycle-read and second
  // response-handle waits. It is the same sum as closeWaits plus destroyWaits in
  // ClosesWithinTheBoundedWaits, without the 1000 ms of slack. For example, a ResponseTimeout of
  // 100 with SendAttempts of 3 adds 300 ms through that term alone.
  return c.ComPortTimeoutRead() + c.ComPortTimeoutHandle() + c.ResponseHandleTimeout1() +
         c.ResponseTimeout() * c.SendAttempts() + c.TotalTimeout() * 2 + c.CycleReadDelay() * 2 +
         c.ComPortTimeoutRead() + c.ComPortTimeoutHandle() + c.ResponseHandleTimeout1() +
         2 * (c.ComPortTimeout() + c.ResponseTimeout() + c.CycleReadDelay() + c.ResponseHandleTimeout2());
}

// The main block in small: the main window, then the log window over it.
struct TApplicationWindows {
  // The prompt's raw pointer is taken before ownership moves into the main window, so Prompt stays
  // usable while Main lives. The log window needs the main window's CommonDatas and Dispatch, so
  // it can only be built after Main; it is then handed back through SetFormLogs.
  TApplicationWindows() {
    auto prompt = std::make_unique<TRecordingPrompt>();
    Prompt = prompt.get();
    Main = std::make_unique<TFormMain>(std::move(prompt));
    Logs = std::make_unique<TFormLogs>(Main->CommonDatas, Main->Dispatch(), Main.get());
    Main->SetFormLogs(Logs.get());
  }
  // FormDestroy runs while the log window still exists. Main, which was handed Logs.get(), is
  // freed before Logs, so the main window never outlives the log window it was given.
  ~TApplicationWindows() {
    Main->FormDestroy();
    Main.reset();
    Logs.reset();
  }
  // Not owning: the main window owns the prompt after the move, so the pointer is good only while
  // Main lives.
  TRecordingPrompt *Prompt = nullptr;
  std::unique_ptr<TFormMain> Main;
  std::unique_ptr<TFormLogs> Logs;
};

// A settings file in the (test's own) configuration folder for the length of one test.
class TSettingsFile {
public:
  // Makes the folder if needed and writes the text in binary mode, so the line ends stay as given.
  // The stream is a temporary, so the file is flushed and closed before any window is built to
  // read it.
  explicit TSettingsFile(const std::string &text) {
    fs::create_directories(AppConfigFolder());
    std::ofstream(Path(), std::ios::binary) << text;
  }
  // Removing the file matters: ComesUpWithCaptionAndSharedObjects expects that no settings file
  // exists, which keeps log saving on.
  ~TSettingsFile() { fs::remove(Path()); }
  static fs::path Path() { return AppConfigFolder() / "tvk-program-modbus.txt"; }
};

// A freshly built window before any connect: the port is closed, the idle and free events are set
// while the done, name and stored events are not, the thread list is empty, the slave id is 1, the
// protocol mode is 0, and both timers run.
TEST(FormMain, ComesUpWithCaptionAndSharedObjects) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  main.show();
  // Waits until the window is on screen, so whatever showing sets up has run before the checks.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  EXPECT_EQ(main.windowTitle(), QString::fromUtf8("TVK-Program-Modbus, ver. 3.0.3b  -  Quorvel OÜ"));
  ASSERT_TRUE(main.CommonDatas);
  ASSERT_TRUE(main.Shared);
  TSharedObjects &shared = *main.Shared;
  EXPECT_FALSE(shared.AppClosing);
  EXPECT_FALSE(shared.SerialPort.IsOpen()); // a port is opened only when the user connects
  EXPECT_FALSE(shared.EventReadPortThreadDone.IsSet());
  EXPECT_TRUE(shared.EventFrameThreadIdle.IsSet());
  EXPECT_TRUE(shared.EventSequenceIdle.IsSet());
  EXPECT_FALSE(shared.EventPortStringName.IsSet());
  EXPECT_FALSE(shared.EventResponseStored.IsSet());
  EXPECT_TRUE(shared.EventFrameListFree.IsSet());
  EXPECT_EQ(shared.Threads.Count(), 0u); // no frame thread, no link thread at all
  EXPECT_FALSE(shared.RWRegistersThread);
  EXPECT_EQ(shared.ModBus.SlaveId, 1);
  EXPECT_EQ(shared.ModBus.ProtocolMode, 0);
  EXPECT_TRUE(main.ReadPortThread);
  // The shared objects send log lines and window notifications back to this main window, through
  // its LogSink and its IWindowNotifications side.
  EXPECT_EQ(&shared.Log, &main.LogSink());
  EXPECT_EQ(&shared.Window, static_cast<IWindowNotifications *>(&main));
  EXPECT_TRUE(main.ILChangeTracking);
  EXPECT_TRUE(main.LadderPage->LDPlacementAllowed);
  // The design poll interval of 200 ms; SettingsFileSetsThePollIntervalAndLogSaving shows that a
  // settings file can change it.
  EXPECT_EQ(main.TimerGetState->interval(), 200);
  EXPECT_TRUE(main.TimerGetState->isActive()); // the normal layout switched polling on
  EXPECT_TRUE(main.TimerResetStateInfo->isActive());
  EXPECT_EQ(main.TimerResetStateInfo->interval(), 1200);
  EXPECT_TRUE(app.Logs->LogSavingEnabled()); // no settings file: saving stays on
}

// The combo box lists four models, in the order of the device table, and the first one is
// selected.
TEST(FormMain, ModelNamesAreListedInTableOrder) {
  TApplicationWindows app;
  const QComboBox *models = app.Main->cbxDeviceModel;
  ASSERT_EQ(models->count(), 4);
  EXPECT_EQ(models->itemText(0), "KOVA-Tovi ver.2");
  EXPECT_EQ(models->itemText(1), "KOVA-Tovi ver.3");
  EXPECT_EQ(models->itemText(2), "KOVA-Brenn");
  EXPECT_EQ(models->itemText(3), "KOVA-Cosk");
  EXPECT_EQ(models->currentIndex(), 0);
}

TEST(FormMain, ControlsCarryTheirNames) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  main.show();
  // Each control must be found by its object name, because IWindowControls addresses controls by
  // name (see LinkSetsControlsByName); the failing name is printed.
  for (const char *name : {"shpState", "lblCommunicationState", "lblCommunicationResult", "lblCommandsTransfered",
                           "lblPortConnected", "btnConnectComPort", "btnShowLogList", "cbxDeviceModel", "UpDownID",
                           "EditID", "cbxPortNumber", "cbxLanguage", "sPageControl1", "TabSheetMainContacts",
                           "LDMGrid", "btnIncScale", "Label2", "RichEditILP", "MemoIlNums", "MemoParamValues",
                           "pnlProgramReading"})
    EXPECT_NE(main.findChild<QObject *>(name), nullptr) << name;
  EXPECT_EQ(main.findChild<QPushButton *>("btnShowLogList")->text(), "Show Log List");
  EXPECT_EQ(main.findChild<QLabel *>("lblCommunicationState")->text(), "Not connected");
  // The state shape starts white, the colour that ClosePortAndResetUi also restores.
  EXPECT_EQ(main.findChild<TShape *>("shpState")->BrushColor(), ColorWhite);
  EXPECT_TRUE(main.findChild<QComboBox *>("cbxLanguage")->isHidden());
  EXPECT_TRUE(main.findChild<QWidget *>("pnlProgramReading")->isHidden()); // hidden when shown
}

// The log window stays hidden until the button is clicked; one left click shows it with its
// caption.
TEST(FormMain, ShowLogListShowsTheLogWindow) {
  TApplicationWindows app;
  app.Main->show();
  EXPECT_FALSE(app.Logs->isVisible());
  QTest::mouseClick(app.Main->findChild<QPushButton *>("btnShowLogList"), Qt::LeftButton);
  EXPECT_TRUE(app.Logs->isVisible());
  EXPECT_EQ(app.Logs->windowTitle(), "Data transition logs");
}

// Built by hand, without TApplicationWindows, so that a line can be logged before any log window
// exists. The line logged early must still reach the log window once it is attached, and it must
// come ahead of the later line.
TEST(FormMain, LinesLoggedBeforeTheLogWindowExistsReachIt) {
  auto prompt = std::make_unique<TRecordingPrompt>();
  TFormMain main(std::move(prompt));
  main.LogSink().AddLine(TLogKind::Error, "early");
  TFormLogs logs(main.CommonDatas, main.Dispatch(), &main);
  main.SetFormLogs(&logs);
  main.LogSink().AddLine(TLogKind::Error, "later");
  // Lets any queued delivery of the logged lines reach the log window before Lines() is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(logs.Lines(), QStringList({"Error: early", "Error: later"}));
  main.FormDestroy();
}

// Close, then destroy, with the log window shown. Both steps together must stay under their
// bounded waits plus 1000 ms, and after them the shared data and objects are freed.
TEST(FormMain, ClosesWithinTheBoundedWaits) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  main.show();
  QTest::mouseClick(main.findChild<QPushButton *>("btnShowLogList"), Qt::LeftButton);
  const TCommonDatas &c = *main.CommonDatas;
  // At most the bounded waits of closing and of destroying the window.
  const int closeWaits = c.ComPortTimeoutRead() + c.ComPortTimeoutHandle() + c.ResponseHandleTimeout1() +
                         c.ResponseTimeout() * c.SendAttempts();
  const int destroyWaits = c.TotalTimeout() * 2 + c.CycleReadDelay() * 2 + c.ComPortTimeoutRead() +
                           c.ComPortTimeoutHandle() + c.ResponseHandleTimeout1() +
                           2 * (c.ComPortTimeout() + c.ResponseTimeout() + c.CycleReadDelay() +
                                c.ResponseHandleTimeout2());
  // The timer starts before close() and is read only after FormDestroy, so the bound covers both
  // steps.
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(main.close());
  EXPECT_TRUE(main.Shared->AppClosing);
  // The port reader thread pointer is cleared and its done event is set: the thread has ended, not
  // just been told to stop.
  EXPECT_FALSE(main.ReadPortThread);
  EXPECT_TRUE(main.Shared->EventReadPortThreadDone.IsSet());
  EXPECT_FALSE(main.TimerGetState->isActive());
  EXPECT_FALSE(main.TimerResetStateInfo->isActive());
  // The dispatcher is marked as shutting down, and the log window is hidden along with the main
  // window.
  EXPECT_TRUE(main.Dispatch().ShuttingDown());
  EXPECT_FALSE(app.Logs->isVisible()); // the log window goes with the application
  main.FormDestroy();
  EXPECT_LT(timer.elapsed(), closeWaits + destroyWaits + 1000);
  // FormDestroy frees CommonDatas and Shared. The second call at the end must then do nothing on
  // the freed state.
  EXPECT_FALSE(main.CommonDatas);
  EXPECT_FALSE(main.Shared);
  main.FormDestroy(); // once only
}

// Closing the window ends the connection once: a second close ends nothing again.
TEST(FormMain, ClosingEndsTheConnectionOnce) {
  // The connection counter is read after the first close. A direct second FormClose must leave it
  // unchanged, so a repeated close does not end the connection again.
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  main.show();
  EXPECT_TRUE(main.close());
  const uint32_t connection = main.Shared->SerialPort.Connection();
  main.FormClose();
  EXPECT_EQ(main.Shared->SerialPort.Connection(), connection);
  main.FormDestroy();
}

// Opens the port as the window opens its own: not while a probe of the port scan has it open
// for a moment, which would make the exclusive open fail.
void OpenWithoutAProbe(TFormMain &main, TComPort &port) {
  // Holding the port scan's probe lock while opening means no probe can have the port open at the
  // same moment. The guard lets the lock go when the function returns.
  std::lock_guard probes(main.ComPortListThread->ProbeLock());
  port.Open();
}

// A driver side on a pseudo-terminal linked as COM1 in a port folder of the test's own.
class FormMainOnPort : public ::testing::Test {
protected:
  // The folder name carries the process id, so runs in parallel do not share a folder.
  // TVK_PORTS_DIR is set with overwrite to point the port lookup at it, and the pseudo-terminal is
  // linked there as COM1, which is what port number 1 opens.
  void SetUp() override {
    Folder = fs::temp_directory_path() / ("tvk-ui-ports-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    setenv("TVK_PORTS_DIR", Folder.c_str(), 1);
    ASSERT_TRUE(Pty.LinkAs(Folder / "COM1"));
  }
  // Unsets the variable and removes the folder together with the COM1 link, so later tests see
  // neither.
  void TearDown() override {
    unsetenv("TVK_PORTS_DIR");
    fs::remove_all(Folder);
  }
  fs::path Folder;
  // The driver side: Write sends bytes that the opened port receives, and Read returns what the
  // port sent.
  TPseudoTerminal Pty;
};

// A driver thread keeps writing a frame every 5 ms, so the port reader is busy receiving the whole
// time the window closes.
TEST_F(FormMainOnPort, ClosesWithinTheBoundedWaitsWhileThePortReceives) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  TComPort &port = main.Shared->SerialPort;
  port.SetPortNumber(1);
  OpenWithoutAProbe(main, port);
  ASSERT_TRUE(port.IsOpen());
  // Atomic because the driver thread reads the flag while the test thread sets it.
  std::atomic<bool> stop{false};
  std::thread driver([&] {
    while (!stop) {
      Pty.Write(":0103020001F9\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // The received text travels from the port's reader through the port reader thread to the log.
  QElapsedTimer waited;
  waited.start();
  // A log line holding "Str: " shows that received text reached the log. The loop waits up to 5000
  // ms in 10 ms steps, and qWait runs the event loop so queued log lines can arrive.
  auto received = [&] { return app.Logs->Lines().filter("Str: ").size() > 0; };
  while (!received() && waited.elapsed() < 5000) QTest::qWait(10);
  EXPECT_TRUE(received());

  const TCommonDatas &c = *main.CommonDatas;
  const int bound = ClosingBound(c);
  QElapsedTimer timer;
  timer.start();
  // No slack here: close plus destroy must finish within ClosingBound alone, even with input still
  // arriving.
  main.close();
  main.FormDestroy();
  EXPECT_LT(timer.elapsed(), bound);
  // The driver is stopped only after the window is gone, so the port keeps receiving all through
  // the close.
  stop = true;
  driver.join();
}

TEST_F(FormMainOnPort, ClosingWhileASequenceWaitsForAnAnswerEndsWithinTheBoundedWaits) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  TSharedObjects &shared = *main.Shared;
  // Short time-outs keep the test fast; the threads copy them when they are created.
  main.CommonDatas->SetComPortTimeoutRead(1);
  main.CommonDatas->SetComPortTimeoutHandle(10);
  main.CommonDatas->SetResponseHandleTimeout1(10);
  shared.SerialPort.SetPortNumber(1);
  OpenWithoutAProbe(main, shared.SerialPort);
  ASSERT_TRUE(shared.SerialPort.IsOpen());
  // A function-3 read of one register at 0x1000; the sequence is that row, then twice a row at
  // 0x1001.
  TRWmbrReg row;
  row.Func = 3;
  row.Address = 0x1000;
  row.Count = 1;
  row.Caption = "GET_STATE";
  {
    // The sequence is created while shared.RequestLock is held. The lock is released at the end of
    // the block, before the test reads the port.
    TCriticalSectionGuard lock(shared.RequestLock);
    TRWmbrReg next = row;
    next.Address = 0x1001;
    TRWRegistersThread::Create(shared, 1, {row, next, next}, true, "Test sequence");
  }
  // The driver never answers: the frame goes out and the sequence waits for the reply.
  const std::string request = Pty.Read(2000);
  EXPECT_EQ(request.substr(0, 7), ":010310");

  const TCommonDatas &c = *main.CommonDatas;
  const int bound = ClosingBound(c);
  QElapsedTimer timer;
  timer.start();
  main.close();
  // The close alone must return within 180 + 540 + 200 = 920 ms, well before the whole bound.
  EXPECT_LT(timer.elapsed(), 180 + 540 + 200); // FormClose: two bounded waits
  main.FormDestroy();
  EXPECT_LT(timer.elapsed(), bound);
  // Shared is null only after FormDestroy has run to its end.
  EXPECT_FALSE(main.Shared); // every thread was joined and every object freed
  // The sequence did not go on to its next rows after the window closed (the frame thread may
  // still have repeated the first one).
  const std::string more = Pty.Read(50);
  EXPECT_EQ(more.find(":01031001"), std::string::npos) << more;
}

TEST(FormMain, SettingsFileSetsThePollIntervalAndLogSaving) {
  // The file's first line is "settings", followed by key lines in angle brackets. STATE_REQ of 300
  // becomes the poll interval and READ_ATTEMPTS of 4 the read attempts. The file has no
  // SAVE_LOG=1, so log saving goes off.
  TSettingsFile file("settings\n<STATE_REQ>=300\n<READ_ATTEMPTS>=4\n");
  TApplicationWindows app;
  EXPECT_EQ(app.Main->TimerGetState->interval(), 300);
  EXPECT_EQ(app.Main->CommonDatas->ReadAttempts(), 4);
  EXPECT_FALSE(app.Logs->LogSavingEnabled()); // an existing file without SAVE_LOG=1
}

TEST(FormMain, PollIntervalOutOfRangeKeepsTheDesignValue) {
  // A STATE_REQ of 50 is refused and the interval keeps its design value of 200 ms; SAVE_LOG=1
  // switches log saving on.
  TSettingsFile file("settings\n<STATE_REQ>=50\n<SAVE_LOG>=1\n");
  TApplicationWindows app;
  EXPECT_EQ(app.Main->TimerGetState->interval(), 200);
  EXPECT_TRUE(app.Logs->LogSavingEnabled());
}

TEST(FormMain, FindSettingValueOfTheWindow) {
  TApplicationWindows app;
  std::string value;
  // Of two lines with the same key, called with the third argument true, the value of the later
  // line, "9", is returned.
  EXPECT_TRUE(app.Main->FindSettingValue("KEY", {"<KEY>=7", "<KEY>=9"}, true, value));
  EXPECT_EQ(value, "9");
}

TEST(FormMain, ResizeEnablesZoomOnlyWhileTheFirstLadderColumnIsNarrower) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  // Column 3 is made 49 pixels wide, narrow enough that the zoom button is enabled. LDScale is
  // then 13 minus the space left for it divided by 49: with 490 pixels left, 13 - 10 = 3. The
  // label shows the scale as "Scl=3".
  main.LDMGrid->setColumnWidth(3, 49);
  main.resize(1200, 800);
  main.FormResize();
  EXPECT_TRUE(main.btnIncScale->isEnabled());
  // The space left is the tab's width less 5 pixels and less the widths of columns 0 and 1.
  const int available = main.TabSheetMainContacts->width() - 5 - main.LDMGrid->columnWidth(0) -
                        main.LDMGrid->columnWidth(1);
  EXPECT_EQ(main.LadderPage->LDScale, 13 - available / 49);
  EXPECT_EQ(main.Label2->text(), "Scl=" + QString::number(main.LadderPage->LDScale));
  // At 5000 pixels the column is wider than the space, and the zoom button is disabled.
  main.LDMGrid->setColumnWidth(3, 5000);
  main.FormResize();
  EXPECT_FALSE(main.btnIncScale->isEnabled());
}

TEST(FormMain, LanguageSelectorChangesOnlyTheCode) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  // Index 1 gives the code "RU". Index -1, no selection, keeps the code it already had.
  main.cbxLanguage->setCurrentIndex(1);
  main.cbxLanguageChange();
  EXPECT_EQ(main.CommonDatas->Language(), u"RU");
  main.cbxLanguage->setCurrentIndex(-1);
  main.cbxLanguageChange();
  EXPECT_EQ(main.CommonDatas->Language(), u"RU");
}

TEST(FormMain, LinkSetsControlsByName) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  IWindowControls &controls = main;
  // Controls are addressed by their object names. Green text shows in the label's palette as the
  // colour (0, 255, 0), and an unknown name is ignored without effect or error.
  controls.SetText("lblCommunicationState", "Com port ready");
  controls.SetColor("shpState", ColorGreen);
  controls.SetText("lblCommunicationResult", "Data transfer result:  successful");
  controls.SetColor("lblCommunicationResult", ColorGreen);
  controls.SetVisible("lblCommunicationResult", true);
  controls.SetText("btnConnectComPort", "Disconnect");
  controls.SetVisible("lblPortConnected", true);
  controls.SetEnabled("cbxDeviceModel", false);
  controls.SetPosition("UpDownID", 17);
  // These calls on a name no control carries must do nothing, and nothing must throw.
  controls.SetText("NoSuchControl", "ignored");
  controls.SetColor("NoSuchControl", ColorRed);
  EXPECT_EQ(main.lblCommunicationState->text(), "Com port ready");
  EXPECT_EQ(main.shpState->BrushColor(), ColorGreen);
  EXPECT_EQ(main.lblCommunicationResult->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  EXPECT_FALSE(main.lblCommunicationResult->isHidden());
  EXPECT_EQ(main.btnConnectComPort->text(), "Disconnect");
  EXPECT_FALSE(main.lblPortConnected->isHidden());
  EXPECT_FALSE(main.cbxDeviceModel->isEnabled());
  EXPECT_EQ(main.UpDownID->value(), 17);
}

TEST(FormMain, WindowNotificationsReachTheStatusControls) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  IWindowNotifications &window = main;
  // Each notification reaches its control. ShowCommunicationResult sets the label's text and
  // colour and also makes the label visible.
  window.SetStateShapeColor(ColorYellow);
  window.SetCommunicationStateCaption("Data transferring");
  window.ShowCommunicationResult("Data transfer result: failed ", ColorRed);
  window.SetCommandsTransferredCaption("Commands transferred: 3");
  window.SetPortConnectedCaption("COM12 connected");
  window.SetConnectButtonCaption("Disconnect");
  EXPECT_EQ(main.shpState->BrushColor(), ColorYellow);
  EXPECT_EQ(window.CommunicationStateCaption(), "Data transferring");
  EXPECT_EQ(main.lblCommunicationResult->text(), "Data transfer result: failed ");
  EXPECT_EQ(main.lblCommunicationResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_FALSE(main.lblCommunicationResult->isHidden());
  EXPECT_EQ(main.lblCommandsTransfered->text(), "Commands transferred: 3");
  EXPECT_EQ(main.lblPortConnected->text(), "COM12 connected");
  EXPECT_EQ(main.btnConnectComPort->text(), "Disconnect");

  // SetStatePolling starts and stops the poll timer.
  window.SetStatePolling(true);
  EXPECT_TRUE(main.TimerGetState->isActive());
  window.SetStatePolling(false);
  EXPECT_FALSE(main.TimerGetState->isActive());

  // ClosePortAndResetUi puts the controls back as they were before any connect: "Not connected", a
  // white shape, "Connect", and an empty, hidden port label.
  window.ClosePortAndResetUi();
  EXPECT_EQ(main.lblCommunicationState->text(), "Not connected");
  EXPECT_EQ(main.shpState->BrushColor(), ColorWhite);
  EXPECT_EQ(main.btnConnectComPort->text(), "Connect");
  EXPECT_TRUE(main.lblPortConnected->text().isEmpty());
  EXPECT_TRUE(main.lblPortConnected->isHidden());
}

TEST(FormMain, StartingThePollTimerStartsTheWatchdogUnlessConnecting) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  // The watchdog is stopped first, so each check sees only what SetStatePolling did. While
  // ModBus.Connecting is set, starting the poll leaves the watchdog off; once it is cleared,
  // starting the poll starts the watchdog.
  main.TimerResetStateInfo->stop();
  main.Shared->ModBus.Connecting = true;
  main.SetStatePolling(true);
  EXPECT_FALSE(main.TimerResetStateInfo->isActive());
  // The poll timer is stopped first, so the next call is a real start and not a repeat.
  main.SetStatePolling(false);
  main.Shared->ModBus.Connecting = false;
  main.SetStatePolling(true);
  EXPECT_TRUE(main.TimerResetStateInfo->isActive());
}

TEST(FormMain, SwitchingThePollTimerOnAgainDoesNotRestartIt) {
  TApplicationWindows app;
  TFormMain &main = *app.Main;
  IWindowControls &controls = main;
  controls.SetEnabled("TimerGetState", true);
  ASSERT_TRUE(main.TimerGetState->isActive());
  // After 120 ms of the 200 ms interval, the time remaining is below a full interval. Enabling the
  // timer again must not raise it, so the count is not restarted.
  QTest::qWait(120);
  const int left = main.TimerGetState->remainingTime();
  controls.SetEnabled("TimerGetState", true);
  EXPECT_LE(main.TimerGetState->remainingTime(), left);
  controls.SetEnabled("TimerGetState", false);
  EXPECT_FALSE(main.TimerGetState->isActive());
}

} // namespace
