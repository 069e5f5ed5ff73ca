// Command sequences end to end: rows, waits, attempts, echo checks, repeat rows, displays,
// followers, the connect chain and shutdown.
#include "LinkTestSupport.h"

#include "UnitRWRegistersThread.h"

using namespace std::chrono_literals;

namespace {

// Builds on a ReadRow of the same function, address and count and only adds the payload, which
// goes out as given: {0x12, 0x34} sent with function 6 to 0x5000 leaves 0x1234 in that holding
// register, as the writes test checks.
TRWmbrReg WriteRow(uint8_t func, uint16_t address, uint16_t count, std::vector<uint8_t> data) {
  TRWmbrReg row = ReadRow(func, address, count);
  row.Data = std::move(data);
  return row;
}

// A one-register row flagged Check whose reply is compared with expected. With repeat set, the row
// is sent again until the value matches (see the repeat tests). Without it, a mismatch ends the
// sequence with "Data transfer not finished".
TRWmbrReg CheckRow(uint8_t func, uint16_t address, uint8_t expected, bool repeat) {
  TRWmbrReg row = ReadRow(func, address, 1, 0);
  row.Check = true;
  row.ExpectedValue = expected;
  row.RepeatUntilEqual = repeat;
  return row;
}

// Window calls as the fake window records them: control name, '=', then the caption. The part
// after '|' carries the same colour strings that shpState shows. The double space in Successful
// and the trailing space in Failed belong to the expected text.
const std::string Successful = "lblCommunicationResult=Data transfer result:  successful|0,255,0";
const std::string Failed = "lblCommunicationResult=Data transfer result: failed |255,0,0";

class LinkSequence : public LinkFixture {
protected:
  // The hook records every dispatched register together with the LastValue of that moment and the
  // thread it ran on. The lock matters because the hook runs on the dispatching thread while the
  // test reads Dispatched on its own.
  void SetUp() override {
    LinkFixture::SetUp();
    // The cases count frames and error lines exactly.
    SlowLine();
    // LastValue is loaded inside the hook so each entry keeps the value of its own reply, before a
    // later reply overwrites it.
    Shared->Hooks.DispatchResponse = [this](uint16_t reg) {
      std::lock_guard lock(DispatchLock);
      Dispatched.push_back({reg, Shared->ModBus.LastValue.load(), Dispatch.IsMainThread()});
    };
  }

  // How late a reply comes that holds a sequence while the test acts on it: long enough for a
  // test thread that a loaded machine holds back, well within the slow line's 500 ms.
  static constexpr int HoldMs = 350;

  // Starts a sequence for slave 1 and blocks until EventSequenceIdle is set, recording a failure
  // after 10 s but returning anyway. It then calls Settle so the checks see the finished sequence.
  // command=false starts a read sequence instead, as the read-stopping test relies on.
  std::shared_ptr<TRWRegistersThread> Run(const TRegistersArray &rows, bool command = true,
                                          const std::string &label = "Test") {
    auto thread = TRWRegistersThread::Create(*Shared, 1, rows, command, label);
    EXPECT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
    Settle();
    return thread;
  }

  // One dispatched reply: the register the row read, the value then in LastValue, and whether
  // dispatch ran on the main thread.
  struct TDispatched {
    uint16_t Register;
    int32_t Value;
    bool OnMainThread;
  };
  std::mutex DispatchLock;
  std::vector<TDispatched> Dispatched;
};

} // namespace

// Two input registers holding the 32-bit value 0x00020001 come back as one dispatch carrying the
// whole value. The LRC 78 is the two's complement of the byte sum 01+04+80+01+00+02 = 0x88.
TEST_F(LinkSequence, OneReadRowIsSentDispatchedAndEndsSuccessfully) {
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8001, 0x00020001);
  Run({ReadRow(4, 0x8001, 2)});

  ASSERT_EQ(Sim.RequestCount(), 1u);
  EXPECT_EQ(Sim.Requests()[0].Frame, ":010480010002" + std::string("78") + "\r\n");
  ASSERT_EQ(Dispatched.size(), 1u);
  EXPECT_EQ(Dispatched[0].Register, 0x8001);
  EXPECT_EQ(Dispatched[0].Value, 0x00020001);
  EXPECT_TRUE(Dispatched[0].OnMainThread);
  // After this two-register read RequestCount is 2, while the write-only sequence leaves it at 0.
  EXPECT_EQ(Shared->ModBus.RequestCount, 2);
  EXPECT_EQ(Shared->ModBus.CurrentRegister, 0x8001);
  EXPECT_TRUE(Log.Errors().empty());
  // The sent frame carries the row's label nowhere; it is logged as a command.
  EXPECT_TRUE(Log.Has(TLogKind::Sent, "010480010002" + std::string("78") + "\r\n"));

  // End state of a successful command: poll timer back on, green lamp, no failed sequence, the
  // global thread pointer cleared, and both idle events set.
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");
  EXPECT_TRUE(Window.Has(Successful));
  EXPECT_EQ(Window.Last("lblCommunicationState"), "lblCommunicationState=Com port ready");
  EXPECT_EQ(Window.Last("shpState"), "shpState=0,255,0");
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 0);
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_TRUE(Shared->EventFrameThreadIdle.IsSet());
  EXPECT_TRUE(Shared->EventSequenceIdle.IsSet());
}

// With Busy set and a six-dot caption, each row adds a dot before it runs (7, then 8 dots, with 0
// and 1 commands transferred). After the last row the state text becomes "Data transferring" with
// 2 transferred.
TEST_F(LinkSequence, ProgressIsShownWhileACommandIsUnderWay) {
  Shared->ModBus.Busy = true;
  Window.SetCaption("......");
  Run({WriteRow(6, 0x5000, 1, {0, 1}), WriteRow(6, 0x5001, 1, {0, 2})});
  const auto calls = Window.Calls();
  const std::vector<std::string> expected{
      "shpState=255,255,0", "lblCommunicationState=.......", "lblCommandsTransfered=Commands transferred: 0",
      "shpState=255,255,0", "lblCommunicationState=........", "lblCommandsTransfered=Commands transferred: 1",
      "shpState=255,255,0", "lblCommunicationState=Data transferring",
      "lblCommandsTransfered=Commands transferred: 2"};
  // Only the leading calls are compared; the result and timer calls that follow are checked
  // separately.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_TRUE(Window.Has(Successful));
}

// Covers function 5, function 6, function 16 with two registers, and function 5 again. The coil
// value {0, 1} goes out as FF00 (LRC 01+05+F0+05+FF+00 = 0x1FA, low byte FA, giving 06), while {0,
// 0} goes out as 0000. No write reaches the dispatch hook.
TEST_F(LinkSequence, WritesOfEveryKindReachTheDriverAndAreNotDispatched) {
  Run({WriteRow(5, 0xF005, 1, {0, 1}), WriteRow(6, 0x5000, 1, {0x12, 0x34}),
       WriteRow(16, 0x5002, 2, {0x00, 0x0A, 0x00, 0x01}), WriteRow(5, 0xF006, 1, {0, 0})});
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Frame, ":0105F005FF0006\r\n");
  EXPECT_EQ(requests[2].Function, 16);
  EXPECT_EQ(requests[2].Count, 2);
  EXPECT_EQ(requests[2].Data, (std::vector<uint8_t>{0x00, 0x0A, 0x00, 0x01}));
  EXPECT_EQ(requests[3].Data, (std::vector<uint8_t>{0x00, 0x00}));
  EXPECT_EQ(Sim.Value(TSimSpace::Coils, 0xF005), 1);
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5000), 0x1234);
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5002), 0x000A);
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5003), 0x0001);
  EXPECT_TRUE(Dispatched.empty());
  EXPECT_EQ(Shared->ModBus.RequestCount, 0);
  EXPECT_TRUE(Window.Has(Successful));
}

// The middle row has function 0: it is skipped without a frame, and the sequence still succeeds
// with two requests.
TEST_F(LinkSequence, RowWithoutFunctionIsSkippedWithoutTraffic) {
  Run({ReadRow(2, 0xF001), ReadRow(0, 0x1234), ReadRow(2, 0xF000)});
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Address, 0xF001);
  EXPECT_EQ(requests[1].Address, 0xF000);
  EXPECT_TRUE(Window.Has(Successful));
}

// The check at 0xF001 expects 1 while the simulated driver reports 0. Only the check frame goes
// out, and the error line names row index 0. Both FailedSequenceCount and SequenceFailed become 1.
TEST_F(LinkSequence, CheckRowWithAnotherValueEndsTheSequence) {
  // Expects RUN (1); the driver is in STOP.
  Run({CheckRow(2, 0xF001, 1, false), WriteRow(5, 0xF005, 1, {0, 1})});
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"Data transfer not finished, line: 0"});
  EXPECT_TRUE(Window.Has(Failed));
  EXPECT_EQ(Window.Last("shpState"), "shpState=255,0,0");
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
  EXPECT_EQ(Shared->ModBus.SequenceFailed, 1);
}

// The script answers 1, 1, 0, so the repeat row goes out three times before the value matches;
// then the next row runs, giving four requests.
TEST_F(LinkSequence, RepeatRowIsSentAgainUntilTheValueComes) {
  Sim.SetReadScript(TSimSpace::DiscreteInputs, 0xF000, {1, 1, 0});
  Run({CheckRow(2, 0xF000, 0, true), ReadRow(2, 0xF001)});
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requests[static_cast<size_t>(i)].Address, 0xF000);
  EXPECT_EQ(requests[3].Address, 0xF001);
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Window.Has(Successful));
}

// Thirty busy answers and then the match give 31 requests for the repeat row plus one for the next
// row, 32 in all. The time bound expects at least 50 ms between repeats.
TEST_F(LinkSequence, RepeatRowWaitsForTheValueLongerThanARequestMayTake) {
  // As a driver busy erasing its flash: the value comes after some 30 repeats, well after the
  // 410 ms a request may take.
  std::vector<uint16_t> busy(30, 1);
  busy.push_back(0);
  Sim.SetReadScript(TSimSpace::DiscreteInputs, 0xF000, busy);
  const auto start = std::chrono::steady_clock::now();
  Run({CheckRow(2, 0xF000, 0, true), ReadRow(2, 0xF001)});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30 * 50ms);
  EXPECT_EQ(Sim.RequestCount(), 32u);
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Window.Has(Successful));
}

// The default repeat limit of 30000 ms is checked and then lowered to 700 ms. The bit never
// matches, so the row keeps repeating until the limit and fails; the second row at 0xF001 never
// goes out.
TEST_F(LinkSequence, RepeatRowThatNeverMatchesStopsAfterTheRepeatTimeout) {
  EXPECT_EQ(Common.RepeatUntilEqualTimeout, 30000);
  Common.RepeatUntilEqualTimeout = 700;
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF000, true);
  const auto start = std::chrono::steady_clock::now();
  Run({CheckRow(2, 0xF000, 0, true), ReadRow(2, 0xF001)});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 700ms);
  EXPECT_LT(took, 10s);
  EXPECT_GE(Sim.RequestCount(), 3u);
  for (const auto &r : Sim.Requests()) EXPECT_EQ(r.Address, 0xF000);
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"Data transfer not finished, line: 0"});
  EXPECT_TRUE(Window.Has(Failed));
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
}

// Times = -1 applies the wrong-address echo to every request, so all three frame-thread attempts
// are rejected. The link then disconnects and the window shows the disconnected state.
// TotalTimeout is raised so the sequence's own wait outlasts the frame thread.
TEST_F(LinkSequence, EchoOfAnotherAddressEveryTimeFailsTheLinkAndTheSequence) {
  // The frame thread gives up after its three waits; the sequence's own wait ends well after
  // that, however long a loaded machine holds the frame thread back.
  Common.SetTotalTimeout(Common.TotalTimeout() + 1000);
  Sim.AddFault({.Kind = TSimFaultKind::WrongAddress, .Times = -1});
  Run({WriteRow(6, 0x5000, 1, {0, 1})});
  EXPECT_EQ(Sim.RequestCount(), 3u);
  EXPECT_EQ(Log.Starting(TLogKind::Received, "Wrong response: Register address error").size(), 3u);
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
  EXPECT_EQ(Log.Errors().back(), "No response to command sequence 1, line: 0");
  EXPECT_EQ(Shared->ModBus.NoResponse, 1);
  EXPECT_TRUE(Window.Has(Failed));
  EXPECT_TRUE(Window.Has("btnConnectComPort=Connect"));
  EXPECT_EQ(Window.Last("lblCommunicationState"), "lblCommunicationState=Not Connected");
  EXPECT_EQ(Window.Last("shpState"), "shpState=255,255,255");
  EXPECT_EQ(Window.Last("lblPortConnected"), "lblPortConnected=");
}

// With two row attempts, the first attempt uses up the frame thread's three requests (three "No
// answer!") and disconnects the port. The second finds the port closed and sends nothing. The
// result is 3 + 2 error lines, two prompts, and NoResponse at 2.
TEST_F(LinkSequence, SecondAttemptOfARowFindsThePortClosed) {
  Common.SetReadAttempts(2);
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = -1});
  Run({ReadRow(2, 0xF001)});
  EXPECT_EQ(Sim.RequestCount(), 3u); // the frame thread's three attempts
  EXPECT_EQ(Log.Errors().size(), 3u + 2u);
  EXPECT_EQ(Log.Errors()[3], "No response to command sequence 1, line: 0");
  EXPECT_EQ(Log.Errors()[4], "Error sending commands sequence, line: 0");
  EXPECT_EQ(Prompt.Messages(),
            (std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected",
                                      "No connection"}));
  EXPECT_EQ(Shared->ModBus.NoResponse, 2);
}

// The row's wait ends before the frame thread's three attempts have (as on a loaded machine
// that holds the frame thread back): the frame thread's give-up, with its last "No answer!", is
// logged before the row's time-out, whichever of the two threads the machine runs first.
TEST_F(LinkSequence, TheFrameThreadsGiveUpIsLoggedBeforeTheRowsTimeOut) {
  // A 150 ms request time-out is shorter than the frame thread's three attempts, yet the expected
  // order still puts all three "No answer!" lines before the sequence's line.
  Common.SetTotalTimeout(150);
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = -1});
  Run({ReadRow(2, 0xF001)});
  EXPECT_EQ(Sim.RequestCount(), 3u);
  EXPECT_EQ(Log.Errors(), (std::vector<std::string>{"No answer!", "No answer!", "No answer!",
                                                    "No response to command sequence 1, line: 0"}));
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
}

// A read sequence (command=false) whose first reply is held HoldMs. Setting Busy while it waits
// stops the read after that row, shows Failed, and leaves the poll timer off. No error line is
// logged.
TEST_F(LinkSequence, ReadSequenceStopsWhenACommandComes) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = HoldMs});
  auto thread = TRWRegistersThread::Create(*Shared, 1, {ReadRow(2, 0xF001), ReadRow(2, 0xF000)}, false, "GetState");
  ASSERT_TRUE(Sim.WaitForRequests(1, 2000));
  Shared->ModBus.Busy = true; // a command was submitted
  ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(5000));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_TRUE(Window.Has(Failed));
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=off");
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
  EXPECT_TRUE(Log.Errors().empty());
}

// Each row's reply is held, so the first sequence is still running when CreateAfter queues the
// second with a 5000 ms wait. The first is marked Superseded and HasFollower, and stays in
// PrevRWRegistersThread until the follower starts.
TEST_F(LinkSequence, FollowerRunsWhenThePreviousSequenceHasEnded) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0xF001, .DelayMs = HoldMs});
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0xF000, .DelayMs = HoldMs});
  Shared->ModBus.Busy = true;
  auto first = TRWRegistersThread::Create(*Shared, 1, {ReadRow(2, 0xF001)}, true, "First");
  ASSERT_TRUE(Sim.WaitForRequests(1, 2000));
  auto second = TRWRegistersThread::CreateAfter(*Shared, 1, {ReadRow(2, 0xF000)}, true, "Second", true, 5000);
  EXPECT_TRUE(first->Superseded);
  EXPECT_TRUE(first->HasFollower);
  EXPECT_EQ(Pointer(Shared->PrevRWRegistersThread), first);
  EXPECT_EQ(Pointer(Shared->RWRegistersThread), second);

  ASSERT_TRUE(Sim.WaitForRequests(2, 5000));
  // The follower runs: the sequence is not idle.
  EXPECT_FALSE(Shared->EventSequenceIdle.IsSet());
  EXPECT_EQ(Pointer(Shared->PrevRWRegistersThread), nullptr);
  ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(5000));
  Settle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Address, 0xF001);
  EXPECT_EQ(requests[1].Address, 0xF000);
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_TRUE(Log.Errors().empty());
}

// The follower may wait only 30 ms while the first sequence's reply is held 300 ms. It gives up,
// logs the not-ready error, sends nothing, and clears both thread pointers.
TEST_F(LinkSequence, FollowerThatWaitsTooLongSendsNothing) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 300});
  auto first = TRWRegistersThread::Create(*Shared, 1, {ReadRow(2, 0xF001)}, true, "First");
  ASSERT_TRUE(Sim.WaitForRequests(1, 2000));
  TRWRegistersThread::CreateAfter(*Shared, 1, {ReadRow(2, 0xF000)}, true, "Second", true, 30);
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_TRUE(Log.Has(TLogKind::Error, "Command was not sent. The read/write thread is not ready."));
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_EQ(Shared->PrevRWRegistersThread, nullptr);
}

// The previous sequence has already ended, so CreateAfter does not set WaitForPrevious and the
// follower sends at once.
TEST_F(LinkSequence, FollowerOfASequenceThatHasEndedStartsAtOnce) {
  Run({ReadRow(2, 0xF001)});
  auto next = TRWRegistersThread::CreateAfter(*Shared, 1, {ReadRow(2, 0xF000)}, true, "Next", true, 30);
  EXPECT_FALSE(next->WaitForPrevious);
  ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(5000));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 2u);
  EXPECT_TRUE(Log.Errors().empty());
}

// The hooks stand in for the connect chain's later steps, each starting a one-row read. The first
// step's check expects 7 and fails, yet both later steps still run in order. BreakPointsRefreshed
// marks the end of the chain, and Connecting is cleared.
TEST_F(LinkSequence, ConnectChainGoesOnEvenAfterAFailedStep) {
  std::vector<std::string> steps;
  Shared->Hooks.GetMapsInfo = [&] {
    steps.push_back("GetMapsInfo");
    TRWRegistersThread::Create(*Shared, 1, {ReadRow(4, 0x8009)}, true, "GetMapsInfo");
  };
  Shared->Hooks.GetInitialInformation = [&] {
    steps.push_back("GetInitialInformation");
    TRWRegistersThread::Create(*Shared, 1, {ReadRow(3, 0x5000)}, true, "GetInitialInformation");
  };
  Shared->ModBus.Connecting = true;
  // The first step fails its check.
  TRWRegistersThread::Create(*Shared, 1, {CheckRow(4, 0x8001, 7, false)}, true, "GetVersionInfo");
  ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(10000));
  Settle();
  EXPECT_EQ(steps, (std::vector<std::string>{"GetMapsInfo", "GetInitialInformation"}));
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Address, 0x8001);
  EXPECT_EQ(requests[1].Address, 0x8009);
  EXPECT_EQ(requests[2].Address, 0x5000);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
}

// StopThreads is called while the first row's reply is held. The bound allows one 1610 ms request
// time-out plus 1 s. The chain hook fails the test if reached, the result label stays unset, and
// no thread is left.
TEST_F(LinkSequence, ShutdownDuringASequenceShowsNothingAndEndsTheChain) {
  SlowLine();
  Shared->Hooks.GetMapsInfo = [] { FAIL() << "the chain must not go on while closing"; };
  Shared->ModBus.Connecting = true;
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = HoldMs});
  TRWRegistersThread::Create(*Shared, 1, {ReadRow(4, 0x8001, 2), ReadRow(4, 0x8003, 2)}, true, "GetVersionInfo");
  ASSERT_TRUE(Sim.WaitForRequests(1, 2000));
  const auto start = std::chrono::steady_clock::now();
  Shared->StopThreads();
  // Replies are dropped while closing, so the frame thread runs out its attempts; all of it
  // within the sequence's own request time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1610ms + 1s);
  Dispatch.Drain();
  for (const auto &r : Sim.Requests()) EXPECT_EQ(r.Address, 0x8001); // the second row never went out
  EXPECT_EQ(Window.Last("lblCommunicationResult"), "");
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_EQ(Shared->Threads.Count(), 0u);
}

// With logging off, even the failing check writes no log line, though the window still shows
// Failed.
TEST_F(LinkSequence, NoErrorLinesWhenLoggingIsOff) {
  Common.WriteLog = false;
  Run({CheckRow(2, 0xF001, 1, false)});
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_TRUE(Window.Has(Failed));
}
