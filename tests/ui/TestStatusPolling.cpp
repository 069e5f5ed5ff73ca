// Status polling and the status display of the main window: a driver image shown after one poll
// cycle, the poll step's refusals, the link watchdog's blanking, retries and give-up, slow poll
// intervals, the error-clearing command and the two clickable error labels.
#include <QPlainTextEdit>
#include <QTextCursor>

#include "MainWindowOnSim.h"
#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"
#include "UnitRenewComPortList.h"

using namespace mainwindowtest;

namespace {

// Port number the simulated driver listens on; the fixture's Sim and each ConnectTo call use it.
constexpr int Port = 233;

// Folder and Sim are member-initialized in declaration order before SetUp runs, so the simulated
// driver is already listening when the application is built. TearDown drops App first, before Sim
// and Folder are destroyed.
class StatusPolling : public ::testing::Test {
protected:
  void SetUp() override {
    App = std::make_unique<TApplication>();
    // A 10 ms poll interval lets a whole poll cycle finish within the test's waits.
    Main().TimerGetState->setInterval(10);
  }
  void TearDown() override { App.reset(); }
  TFormMain &Main() { return *App->Main; }
  TModBus &ModBus() { return App->ModBus(); }
  // Number of rows in the current device's poll list; TimerGetStateTag indexes this list.
  size_t PollRows() { return Main().DeviceDescriptions->CurrentDevice()->StatePollList.size(); }
  // Waits until every row of the poll list was answered (the reply to a row is shown before
  // the next request goes out).
  void OnePollCycle() {
    // Counting starts from an empty request log. The target is one request more than there are
    // rows, because a row's reply is shown before the next request goes out. With 13 rows, the
    // 14th request proves that every row of a full cycle was answered and displayed, whichever row
    // the cycle began at.
    Sim->ClearRequests();
    const size_t wanted = PollRows() + 1;
    TVK_WAIT_UNTIL(Sim->RequestCount() >= wanted, 10000);
  }

  TPortFolder Folder;
  // Each test gets its own simulated driver, started in the member initializer.
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, "KOVA-Brenn");
  std::unique_ptr<TApplication> App;
};

TEST_F(StatusPolling, ShowsTheDriverImageAfterOnePollCycle) {
  using enum TSimSpace;
  // Y0 and Y3 are set here and X1 and X7 below; the checks after the poll expect exactly these
  // four lamps yellow and the other twelve silver.
  for (int y : {0, 3}) Sim->SetBit(DiscreteInputs, static_cast<uint16_t>(0x1000 + y), true);
  for (int x : {1, 7}) Sim->SetBit(DiscreteInputs, static_cast<uint16_t>(0x2000 + x), true);
  Sim->SetBit(DiscreteInputs, 0xF001, true); // RUN
  // Errors: any, battery, program memory, user program; not communication.
  for (int flag : {0, 1, 2, 4}) Sim->SetBit(DiscreteInputs, static_cast<uint16_t>(0xE000 + flag), true);
  // The three values below are shown verbatim after the poll: "code: 7", "code: 0x2036" and "line:
  // 2".
  Sim->SetRegister(InputRegisters, 0xE002, 7);      // program-memory code
  Sim->SetRegister(InputRegisters, 0xE004, 0x2036); // user-program code
  Sim->SetRegister(InputRegisters, 0xE084, 2);      // user-program line
  Sim->SetRegister(HoldingRegisters, 0x500A, 0);    // backward
  // The 32-bit pair holds -5 in two's complement; the display must read it as signed to show
  // "Position: -5".
  Sim->SetRegister32(HoldingRegisters, 0x5006, static_cast<uint32_t>(-5));
  Sim->SetRegister(InputRegisters, 0x5037, 0x24); // energized, accelerating, busy moving
  Sim->SetRegister32(InputRegisters, 0x5047, 1234);
  Sim->SetBit(Coils, 0x5030, true);  // supply voltage fault
  Sim->SetBit(Coils, 0x502F, false); // internal voltage fine

  // Connecting starts the poll timer; a single full cycle is enough to fill the whole display.
  App->ConnectTo(Port);
  OnePollCycle();
  TFormMain &main = Main();

  // Eight lamps each for Y and X; only the bits set above are yellow.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(main.shpY[i]->BrushColor(), (i == 0 || i == 3) ? ColorYellow : ColorSilver) << "Y" << i;
    EXPECT_EQ(main.shpX[i]->BrushColor(), (i == 1 || i == 7) ? ColorYellow : ColorSilver) << "X" << i;
  }
  EXPECT_EQ(main.shpRunStop->BrushColor(), ColorRed);
  EXPECT_EQ(Text(main.lblRunStop), "RUN mode");

  EXPECT_EQ(main.shpErrors->BrushColor(), ColorRed);
  EXPECT_EQ(Text(main.lblErrors), "Error occurred");
  EXPECT_EQ(main.shpError[0]->BrushColor(), ColorRed);
  EXPECT_EQ(Text(main.lblError[0]), "CR2032 discharged");
  EXPECT_FALSE(main.lblReplaceBattery->isHidden());
  EXPECT_EQ(main.shpError[1]->BrushColor(), ColorRed);
  EXPECT_EQ(Text(main.lblError[1]), "ROM error");
  EXPECT_EQ(Text(main.lblMemoryErrorCode), "code: 7");
  EXPECT_FALSE(main.lblMemoryErrorCode->isHidden());
  // Flag 3 was left clear, so the Modbus lamp is green and its code label stays hidden.
  EXPECT_EQ(main.shpError[2]->BrushColor(), ColorGreen);
  EXPECT_EQ(Text(main.lblError[2]), "Modbus - no error");
  EXPECT_TRUE(main.lblModbusErrorCode->isHidden());
  EXPECT_EQ(main.shpError[3]->BrushColor(), ColorRed);
  EXPECT_EQ(Text(main.lblError[3]), "Error in user program");
  EXPECT_EQ(Text(main.lblUserProgramErrorLine), "line: 2");
  EXPECT_EQ(Text(main.lblUserProgramErrorCode), "code: 0x2036");
  for (QWidget *shown : std::initializer_list<QWidget *>{main.shpError[0], main.shpError[3], main.lblError[3],
                                                         main.btnClearErrors, main.lblUserProgramErrorLine})
    EXPECT_FALSE(shown->isHidden()) << shown->objectName().toStdString();

  EXPECT_EQ(Text(main.lblStateDirection), "Direction: backward");
  EXPECT_EQ(Text(main.lblStatePosition), "Position: -5");
  EXPECT_EQ(Text(main.lblCurrentSpeed), "Speed: 1234");
  EXPECT_EQ(main.shpStateEnergized->BrushColor(), ColorYellow);
  EXPECT_EQ(main.shpStateAccel->BrushColor(), ColorYellow);
  EXPECT_EQ(main.shpStateBusyMove->BrushColor(), ColorYellow);
  for (TShape *idle : {main.shpStateDecel, main.shpStateConstSpeed, main.shpStateStop, main.shpStateBusyRun})
    EXPECT_EQ(idle->BrushColor(), ColorSilver) << idle->objectName().toStdString();
  EXPECT_EQ(main.shpStateSupplyVoltage->BrushColor(), ColorRed);
  EXPECT_EQ(main.shpStateInternalVoltage->BrushColor(), ColorDarkGreen);
  EXPECT_FALSE(main.shpStateSupplyVoltage->isHidden());
  EXPECT_FALSE(main.shpStateInternalVoltage->isHidden());
  EXPECT_FALSE(main.lblCurrentReading->isHidden());
  // The port stays open after a cycle that reports errors.
  EXPECT_TRUE(App->Shared().SerialPort.IsOpen());

  // The user-program error labels answer a click.
  QTest::mouseClick(main.lblUserProgramErrorCode, Qt::LeftButton);
  // The recording prompt collects messages instead of showing them. The code 0x2036 is looked up
  // and its text shown with the hex digits.
  ASSERT_EQ(App->Prompt->Messages.size(), 1u);
  EXPECT_EQ(App->Prompt->Messages[0], "2036: Instruction DIV, division by zero of an integer");

  main.RichEditILP->setPlainText(QStringLiteral("// comment\nLD X0\n\nOUT Y0\nAND X1\nEND"));
  App->Dialogs->Answer = TDialogAnswer::Yes;
  QTest::mouseClick(main.lblUserProgramErrorLine, Qt::LeftButton);
  ASSERT_EQ(App->Dialogs->Questions.size(), 1u);
  EXPECT_EQ(App->Dialogs->Questions[0], "The program in the controller memory and the list may differ. Highlight "
                                        "command line 2 in the current list?");
  EXPECT_EQ(main.RichEditILP->textCursor().selectedText(), "AND X1");

  main.RichEditILP->moveCursor(QTextCursor::Start);
  // With a No answer the cursor stays at the start and nothing is selected.
  App->Dialogs->Answer = TDialogAnswer::No;
  QTest::mouseClick(main.lblUserProgramErrorLine, Qt::LeftButton);
  EXPECT_TRUE(main.RichEditILP->textCursor().selectedText().isEmpty());
}

TEST_F(StatusPolling, ClearErrorsSendsTheCommandWithoutTheRunStateCheck) {
  // Without a connection the click only prompts; no request is sent.
  App->Click(Main().btnClearErrors); // not connected
  ASSERT_EQ(App->Prompt->Messages.size(), 1u);
  EXPECT_EQ(App->Prompt->Messages[0], "No connection");

  // With polling set to a minute, every request logged below comes from the clear command.
  Main().TimerGetState->setInterval(60000); // no status request in between
  App->ConnectTo(Port);
  // RUN is set only after connecting. The run bit is still read (request 0), but the command goes
  // on to write coil 0xE000 and then read it back.
  Sim->SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN: a checked command would stop here
  Sim->ClearRequests();
  Main().btnClearErrorsClick();
  TVK_WAIT_UNTIL(!ModBus().Busy && Sim->RequestCount() >= 3, 5000);
  const auto requests = Sim->Requests();
  // Exactly three requests; a fourth would mean something other than the clear command reached the
  // driver.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ((TRequestKey{requests[0].Function, requests[0].Address, requests[0].Count}), (TRequestKey{2, 0xF001, 1}));
  EXPECT_EQ(requests[1].Function, 5); // CLR_ERRORS
  EXPECT_EQ(requests[1].Address, 0xE000);
  EXPECT_EQ(requests[2].Function, 1); // read back
  EXPECT_EQ(requests[2].Address, 0xE000);
}

TEST_F(StatusPolling, NoStatusRequestWhileACommandRunsOrTheChainRuns) {
  Main().TimerGetState->setInterval(60000);
  App->ConnectTo(Port);
  Sim->ClearRequests();
  // A busy bus and a running connect chain each make the timer step return without sending;
  // TimerGetStateTag staying 0 shows that neither call advanced it.
  ModBus().Busy = true;
  Main().TimerGetStateTimer();
  ModBus().Busy = false;
  ModBus().Connecting = true;
  Main().TimerGetStateTimer();
  ModBus().Connecting = false;
  EXPECT_EQ(Main().TimerGetStateTag, 0);
  // A tag left beyond the list (13 rows) starts again at row 0.
  ASSERT_EQ(PollRows(), 13u);
  // With 13 rows, valid tags run from 0 to 12. Tag 13 wraps to row 0, which is sent; the tag moves
  // to 1 and the row's caption is shown.
  Main().TimerGetStateTag = 13;
  Main().TimerGetStateTimer();
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 1, 5000);
  const TRWmbrReg &first = Main().DeviceDescriptions->CurrentDevice()->StatePollList.front();
  EXPECT_EQ(Sim->Requests()[0].Address, first.Address);
  EXPECT_EQ(Main().TimerGetStateTag, 1);
  EXPECT_EQ(Text(Main().lblCurrentReading), first.Caption);
}

TEST_F(StatusPolling, APollSlowerThanTheWatchdogStillFiresAndKeepsTheDisplay) {
  Main().TimerGetState->setInterval(60000);
  App->ConnectTo(Port);
  // Waiting for the connect chain to finish keeps its requests out of the count below.
  TVK_WAIT_UNTIL(!ModBus().Busy, 5000);
  // The watchdog ticks five times within one poll interval.
  Main().TimerResetStateInfo->setInterval(60);
  Main().TimerGetState->setInterval(300);
  Main().TimerGetState->start();
  Sim->ClearRequests();
  // Polls keep coming: a watchdog that restarted the running timer would starve it.
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 4, 5000); // the run state (row 2) is shown
  EXPECT_EQ(Text(Main().lblRunStop), "STOP mode");
  EXPECT_GE(Main().StateInfoTimeoutTicks(), 15);
  // Two more polls, ten watchdog ticks: the display is not blanked between two polls.
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 6, 5000);
  EXPECT_EQ(Text(Main().lblRunStop), "STOP mode");
}

// The expected ticks grow with the poll interval but never fall below three, as the 200 ms row
// shows.
TEST(StateInfoTimeout, CoversThreePollIntervals) {
  TApplication app;
  struct {
    int Poll, Ticks;
  } cases[] = {{200, 3}, {1000, 3}, {1200, 3}, {1500, 4}, {5000, 13}};
  for (const auto &c : cases) {
    app.Main->TimerGetState->setInterval(c.Poll);
    EXPECT_EQ(app.Main->StateInfoTimeoutTicks(), c.Ticks) << c.Poll;
  }
}

// ---- The watchdog, step by step -------------------------------------------------------------

class Watchdog : public ::testing::Test {
protected:
  // Both timers are stopped, so state changes only through Tick.
  void SetUp() override {
    Main().TimerResetStateInfo->stop(); // ticks come from the test
    Main().TimerGetState->stop();       // polling off, as after a failed status read
    // The port list is the test's alone.
    Main().ComPortListThread->Terminate();
    Main().ComPortListThread->Join();
    QCoreApplication::processEvents();
    // The extra entry makes emptying the list visible; Ports records the count the retry tests
    // compare against.
    Main().cbxPortNumber->addItem(QStringLiteral("5"));
    Ports = Main().cbxPortNumber->count();
    // A known direction text lets the tests see whether the display was blanked.
    Main().lblStateDirection->setText(QStringLiteral("Direction: forward"));
  }
  TFormMain &Main() { return *App.Main; }
  TModBus &ModBus() { return App.ModBus(); }
  void Tick(int n = 1) {
    // Each call runs the watchdog's timer slot once, synchronously.
    for (int i = 0; i < n; ++i) Main().TimerResetStateInfoTimer();
  }
  TApplication App;
  int Ports = 0;
};

TEST_F(Watchdog, BlanksTheDisplayAfterThreeTicksWithoutAStatusRequest) {
  Main().shpRunStop->SetBrushColor(ColorGreen);
  Main().lblCurrentSpeed->setText(QStringLiteral("Speed: 99"));
  // Two ticks leave the display alone; the third blanks it, resets the tag to 0 and switches
  // polling back on.
  Tick(2);
  EXPECT_EQ(Text(Main().lblStateDirection), "Direction: forward");
  Tick();
  EXPECT_EQ(Text(Main().lblStateDirection), "Direction: ");
  EXPECT_EQ(Main().shpRunStop->BrushColor(), ColorWhite);
  EXPECT_EQ(Text(Main().lblRunStop), "Run/Stop");
  EXPECT_EQ(Text(Main().lblCurrentSpeed), "Speed: ");
  EXPECT_EQ(Main().TimerResetStateInfoTag, 0);
  EXPECT_TRUE(Main().TimerGetState->isActive()); // and polling is switched on again
}

TEST_F(Watchdog, DoesNothingWhileTheChainRuns) {
  // While the connect chain runs, ticks neither count nor blank the display, and they do not
  // restart polling.
  ModBus().Connecting = true;
  Tick(3);
  ModBus().Connecting = false;
  EXPECT_EQ(Main().TimerResetStateInfoTag, 0);
  EXPECT_EQ(Text(Main().lblStateDirection), "Direction: forward");
  EXPECT_FALSE(Main().TimerGetState->isActive());
}

TEST_F(Watchdog, DoesNotRestartARunningPollTimer) {
  Main().TimerGetState->setInterval(1500);
  Main().TimerGetState->start();
  QTest::qWait(100);
  const int left = Main().TimerGetState->remainingTime();
  Tick();
  EXPECT_TRUE(Main().TimerGetState->isActive());
  // If the tick had restarted the timer, the remaining time would jump back up toward 1500 ms.
  EXPECT_LE(Main().TimerGetState->remainingTime(), left);
}

TEST_F(Watchdog, RetriesAFailedStatusReadUpToTheLimit) {
  // A failed sequence with a count of 3 is retried: the failure flag is cleared, polling resumes
  // and the port list is kept.
  ModBus().SequenceFailed = 1;
  ModBus().FailedSequenceCount = 3;
  Tick();
  EXPECT_EQ(ModBus().SequenceFailed, 0);
  EXPECT_TRUE(Main().TimerGetState->isActive());
  EXPECT_EQ(Main().cbxPortNumber->count(), Ports);
}

TEST_F(Watchdog, GivesUpAndEmptiesThePortListWhenTheDriverDidNotAnswer) {
  Main().TimerResetStateInfo->start();
  Main().TimerGetState->start();
  ModBus().SequenceFailed = 1;
  // A count of 4 with no response gives up: polling stops, the port list is emptied, the count is
  // reset and the watchdog stops.
  ModBus().FailedSequenceCount = 4;
  ModBus().NoResponse = 1;
  Tick();
  EXPECT_FALSE(Main().TimerGetState->isActive());
  EXPECT_EQ(Main().cbxPortNumber->count(), 0);
  EXPECT_EQ(ModBus().FailedSequenceCount, 0);
  EXPECT_FALSE(Main().TimerResetStateInfo->isActive());
  // Starting the poll timer starts the watchdog again.
  ModBus().SequenceFailed = 0;
  // SetStatePolling(true) also restarts the stopped watchdog.
  Main().SetStatePolling(true);
  EXPECT_TRUE(Main().TimerResetStateInfo->isActive());
}

TEST_F(Watchdog, GivesUpButKeepsTickingWhenTheDriverDidAnswer) {
  Main().TimerResetStateInfo->start();
  Main().TimerGetState->start();
  ModBus().SequenceFailed = 1;
  ModBus().FailedSequenceCount = 4;
  // The driver did answer, so giving up keeps the port list, the count and the watchdog; later
  // ticks do not switch polling back on.
  ModBus().NoResponse = 0;
  Tick();
  EXPECT_FALSE(Main().TimerGetState->isActive());
  EXPECT_EQ(Main().cbxPortNumber->count(), Ports);
  EXPECT_EQ(ModBus().FailedSequenceCount, 4);
  EXPECT_TRUE(Main().TimerResetStateInfo->isActive());
  Tick();
  EXPECT_FALSE(Main().TimerGetState->isActive()); // polling stays off
}

TEST_F(Watchdog, SpeedButtonsSetThePollInterval) {
  // Each speed button sets the poll interval to the value in its name.
  Main().btn1000msClick();
  EXPECT_EQ(Main().TimerGetState->interval(), 1000);
  Main().btn10000msClick();
  EXPECT_EQ(Main().TimerGetState->interval(), 10000);
  Main().btn200msClick();
  EXPECT_EQ(Main().TimerGetState->interval(), 200);
}

} // namespace
