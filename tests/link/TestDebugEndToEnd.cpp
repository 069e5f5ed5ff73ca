// The debugger's driver side and its polling thread against the simulated driver: the debug
// sequences and their frames, the setters fed by the real reply dispatch, the polling cycle's
// order and counts of frames, and the faults it must survive.
#include "DebugSupport.h"

namespace {

using enum TSimSpace;

TEST_F(DebugFixture, SetBreakPointWritesAndReadsBackItsSlot) {
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Command([&] { return Debug->SetBreakPoint(2, 10, true); }));
  ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
  Settle();
  const auto frames = RequestsFrom(mark);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(Is(frames[0], 6, 0x6201));
  EXPECT_EQ(Written(frames[0]), 10);
  EXPECT_TRUE(Is(frames[1], 5, 0x6201));
  EXPECT_EQ(Written(frames[1]), 0xFF00);
  EXPECT_TRUE(Is(frames[2], 3, 0x6201));
  EXPECT_TRUE(Is(frames[3], 1, 0x6201));
  EXPECT_EQ(Debug->GetBreakPointState(1), (TBreakPoint{10, true}));
  EXPECT_EQ(DebugView.TimerSlots().back(), 1);
  EXPECT_EQ(Debug->GetBreakPointState(7), (TBreakPoint{-1, false}));

  // No fifth slot, and no line the 16-bit register would cut.
  EXPECT_FALSE(Command([&] { return Debug->SetBreakPoint(5, 1, true); }));
  EXPECT_FALSE(Command([&] { return Debug->SetBreakPoint(1, 65536, true); }));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), mark + 4);
}

TEST_F(DebugFixture, OperandRepliesGoOnlyToTheOperandTheyWereReadFor) {
  ASSERT_TRUE(Main([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    Debug->Operands = {{'M', 5, 0, 1, true, false}};
    Debug->RefreshNeeded = false;
    // The page replaced the entry meanwhile: a reply for D100 must not land in M5.
    Debug->ReadingInstrOperands = false;
    Debug->OperandIndex = 0;
    Debug->CurrentOperand.Letter = 'D';
    Debug->CurrentOperand.Number = 100;
    Debug->SetOperandValue(7);
    Debug->SetOperandSignal(2);
    EXPECT_EQ(Debug->Operands[0].Value, 0);
    EXPECT_EQ(Debug->Operands[0].Signal, 1);
    EXPECT_EQ(Debug->CurrentOperand.Value, 7);
    // An operand index beyond the instruction's operands, and an index beyond the program.
    Debug->ReadingInstrOperands = true;
    Debug->OperandIndex = 5;
    Debug->SetOperandValue(9);
    Debug->CurrentIndex = 100;
    Debug->OperandIndex = 0;
    Debug->SetOperandValue(9);
    EXPECT_EQ(Debug->Instructions[0].Operands[0].Value, 0);
    // Only an error asks for a new reading; a good report leaves a pending one alone.
    Debug->SetOperandRWError(false);
    EXPECT_FALSE(Debug->RefreshNeeded);
    Debug->SetOperandRWError(true);
    EXPECT_TRUE(Debug->RefreshNeeded);
    Debug->SetOperandRWError(false);
    EXPECT_TRUE(Debug->RefreshNeeded);
    // Reports while the driver is not debugging change nothing.
    Debug->SetProgramSuspended(true);
    EXPECT_FALSE(Debug->ProgramSuspended);
    Debug->SetCurrentIndex(3);
    EXPECT_EQ(Debug->CurrentIndex, 100);
    EXPECT_EQ(Debug->PreviousIndex, 100);
    return true;
  }));
}

TEST_F(DebugFixture, StartStepResumeBreakPointAndStop) {
  StartDebugging();
  // The first suspension lands on index 0, the index stored before: label and marker anyway.
  ASSERT_TRUE(Eventually([&] { return DebugControls.Text("lblDebugCurrentInstruction") == "Current instruction = 0"; }));
  // The label is set before the marker in the same main-thread call: let that call end.
  Dispatch.Drain();
  ASSERT_FALSE(DebugView.Marked().empty());
  EXPECT_EQ(DebugView.Marked().back(), 0);
  EXPECT_EQ(DebugControls.Text("lblDebuggingState"), "Program state: suspended");
  EXPECT_EQ(DebugControls.Text("btnStartDebug"), "Stop debug");
  EXPECT_EQ(DebugControls.Text("btnDebugSuspendResume"), "Resume");
  EXPECT_TRUE(DebugControls.Enabled("btnDebugNext"));
  EXPECT_EQ(DebugControls.Color("shpDebugFrame"), ColorDebugBlue);
  EXPECT_EQ(DebugView.ListingColor(), ColorDebugBlue);

  for (int expected : {1, 2}) {
    ASSERT_TRUE(Command([&] { return Debug->DebugNextStep(); }));
    ASSERT_TRUE(Eventually([&] { return Debug->CurrentIndex == expected; }));
    ASSERT_TRUE(Eventually([&] { return !DebugView.Marked().empty() && DebugView.Marked().back() == expected; }));
  }
  EXPECT_EQ(DebugControls.Text("lblDebugCurrentInstruction"), "Current instruction = 2");

  // Break point 1 on line 4, then resume: the program stops there.
  ASSERT_TRUE(Command([&] { return Debug->SetBreakPoint(1, 4, true); }));
  ASSERT_TRUE(Eventually([&] { return Main([&] { return Debug->GetBreakPointState(0) == TBreakPoint{4, true}; }); }));
  ASSERT_TRUE(Command([&] { return Debug->DebugResumeProgram(); }));
  ASSERT_TRUE(Eventually([&] { return Debug->ProgramSuspended && Debug->CurrentIndex == 4; }));
  EXPECT_TRUE(Sim.Debug().Suspended());
  EXPECT_EQ(Sim.Debug().CurrentIndex(), 4);

  // Suspended again, then stopped: nothing is left to step.
  ASSERT_TRUE(Command([&] { return Debug->StopDebuggingMode(); }));
  ASSERT_TRUE(Eventually([&] { return !Debug->DebugActive; }));
  // The main-thread call that cleared DebugActive goes on to reset the controls: let it end.
  Dispatch.Drain();
  EXPECT_FALSE(Debug->ProgramSuspended);
  EXPECT_FALSE(DebugControls.Enabled("btnDebugNext"));
  EXPECT_EQ(DebugControls.Text("btnStartDebug"), "Start debug");
  EXPECT_EQ(DebugControls.Text("lblDebuggingState"), "Program state: RUN");
  EXPECT_EQ(DebugView.ListingColor(), ColorWhite);
}

TEST_F(DebugFixture, InStopOnlyTheMainAndStatusRequestsRun) {
  SetSimRunState(Sim, false);
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Main([&] {
    Debug->StartDebugReadThread();
    return true;
  }));
  const size_t statusRows = Devices.CurrentDevice()->StatePollList.size();
  ASSERT_TRUE(Eventually([&] { return Sim.RequestCount() >= mark + 3 * (4 + statusRows); }));
  ASSERT_TRUE(Main([&] {
    Debug->JoinDebugReadThread();
    return true;
  }));
  Settle();
  const auto frames = RequestsFrom(mark);
  // Cycle after cycle: run state, debug state, suspension, index, then the status rows.
  const size_t cycle = 4 + statusRows;
  for (size_t c = 0; c + cycle <= frames.size(); c += cycle) {
    EXPECT_TRUE(Is(frames[c], 2, 0xF001)) << c;
    EXPECT_TRUE(Is(frames[c + 1], 2, 0x6100)) << c;
    EXPECT_TRUE(Is(frames[c + 2], 2, 0x6101)) << c;
    EXPECT_TRUE(Is(frames[c + 3], 4, 0x6100)) << c;
  }
  for (const auto &r : frames) EXPECT_FALSE(r.Function == 5 && r.Address == 0x6000) << "no operand was read";
  EXPECT_EQ(DebugControls.Text("lblDebuggingState"), TxtStateStop);
  EXPECT_EQ(DebugControls.Color("lblDebuggingState"), ColorDebugRed);
}

TEST_F(DebugFixture, SuspendedProgramReadsItsOperandsOncePerChange) {
  Sim.Debug().SetOperand('X', 0, 0, 2);
  Sim.Debug().SetOperand('D', 100, 100000, 0);
  ASSERT_TRUE(Main([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    Debug->Operands = {{'D', 100, 0, 1, true, true}, {'M', 5, 0, 1, false, false}};
    return true;
  }));
  const size_t mark = Sim.RequestCount();
  StartDebugging();
  ASSERT_TRUE(Eventually([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    return Debug->Operands[0].ValueRead && !Debug->Instructions[0].Operands.empty() &&
           Debug->Instructions[0].Operands[0].ValueRead;
  }));
  // A few more cycles: a suspended program is not read again.
  const size_t afterRead = Sim.RequestCount();
  const size_t statusRows = Devices.CurrentDevice()->StatePollList.size();
  ASSERT_TRUE(Eventually([&] { return Sim.RequestCount() >= afterRead + 3 * (4 + statusRows); }));
  {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    EXPECT_EQ(Debug->Instructions[0].Operands[0].Signal, 2);
    EXPECT_EQ(Debug->Operands[0].Value, 100000);
    EXPECT_FALSE(Debug->Operands[1].ValueRead);
  }
  const auto frames = RequestsFrom(mark);
  // Each operand read is size, type, number, request, error and its value or signal row.
  std::vector<std::pair<char, size_t>> reads;
  for (size_t i = 0; i < frames.size(); ++i)
    if (Is(frames[i], 6, 0x6000)) {
      size_t rows = 2;
      while (i + rows < frames.size() && !Is(frames[i + rows], 2, 0xF001) && !Is(frames[i + rows], 5, 0x6002)) ++rows;
      reads.emplace_back(static_cast<char>(Written(frames[i])), rows + 1);
    }
  ASSERT_EQ(reads.size(), 2u) << "X0 of the instruction and the active D100, once each";
  EXPECT_EQ(reads[0], (std::pair<char, size_t>{'X', 6}));
  EXPECT_EQ(reads[1].first, 'D');
  EXPECT_GT(DebugView.PageUpdates(), 0);
}

TEST_F(DebugFixture, TimerOperandReadsValueBeforeSignalAndA32BitOperandAsSuch) {
  Sim.Debug().SetOperand('T', 3, 250, 2);
  Sim.Debug().SetOperand('D', 200, 1 << 20, 0);
  StartDebugging();
  // Marked before the steps: the polling may select T3 before this thread sees index 2. Only
  // instruction 2 has a T operand, so the first T selection from here on is its reading.
  const size_t mark = Sim.RequestCount();
  for (int step = 0; step < 2; ++step) ASSERT_TRUE(Command([&] { return Debug->DebugNextStep(); }));
  ASSERT_TRUE(Eventually([&] { return Debug->CurrentIndex == 2; }));
  ASSERT_TRUE(Eventually([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    return Debug->Instructions[2].Operands[0].ValueRead;
  }));
  {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    EXPECT_EQ(Debug->Instructions[2].Operands[0].Value, 250);
    EXPECT_EQ(Debug->Instructions[2].Operands[0].Signal, 2);
  }
  const auto frames = RequestsFrom(mark);
  size_t t = 0;
  while (t < frames.size() && !(Is(frames[t], 6, 0x6000) && Written(frames[t]) == 'T')) ++t;
  ASSERT_LT(t + 5, frames.size());
  ASSERT_GE(t, 1u);
  EXPECT_TRUE(Is(frames[t - 1], 5, 0x6002));
  EXPECT_TRUE(Is(frames[t + 3], 2, 0x6000));
  EXPECT_TRUE(Is(frames[t + 4], 4, 0x6002)) << "the value row first";
  EXPECT_TRUE(Is(frames[t + 5], 4, 0x6004));

  // Two steps on, DMOV K7 D200 reads D200 as 32 bits.
  for (int step = 0; step < 2; ++step) ASSERT_TRUE(Command([&] { return Debug->DebugNextStep(); }));
  ASSERT_TRUE(Eventually([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    return Debug->CurrentIndex == 4 && Debug->Instructions[4].Operands[0].ValueRead;
  }));
  TCriticalSectionGuard lock(Debug->DebugReadLock);
  EXPECT_EQ(Debug->Instructions[4].Operands[0].Value, 1 << 20);
}

TEST_F(DebugFixture, ForceAndCancelSelectTheOperandFirst) {
  Sim.Debug().SetOperand('T', 3, 250, 0);
  StartDebugging();
  TDebugOperand timer{'T', 3, 7, 2, true, false};
  ASSERT_TRUE(Command([&] { return Debug->DebugSetOperandValue(timer); }));
  ASSERT_TRUE(Eventually([&] { return Sim.Debug().Operand('T', 3) == TSimDebugOperand{7, 2, true, true}; }));

  for (const bool value : {true, false}) {
    // Let the polling select something else first (the current instruction's operand).
    ASSERT_TRUE(Eventually([&] {
      const auto all = Sim.Requests();
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (Is(*it, 6, 0x6000)) return Written(*it) != 'T';
      return false;
    }));
    ASSERT_TRUE(Command([&] { return Debug->DebugNextStep(); })); // a new index: X0 is read again later
    const size_t mark = Sim.RequestCount();
    ASSERT_TRUE(Command([&] {
      return value ? Debug->CancelChangeDebugOperandValue(timer) : Debug->CancelChangeDebugOperandSignal(timer);
    }));
    const uint16_t coil = value ? 0x6003 : 0x6004;
    ASSERT_TRUE(Eventually([&] {
      for (const auto &r : RequestsFrom(mark)) if (Is(r, 5, coil)) return true;
      return false;
    }));
    const auto frames = RequestsFrom(mark);
    size_t c = 0;
    while (c < frames.size() && !Is(frames[c], 5, coil)) ++c;
    ASSERT_LT(c, frames.size());
    ASSERT_GE(c, 3u);
    EXPECT_TRUE(Is(frames[c - 3], 5, 0x6002));
    EXPECT_TRUE(Is(frames[c - 2], 6, 0x6000));
    EXPECT_EQ(Written(frames[c - 2]), 'T');
    EXPECT_TRUE(Is(frames[c - 1], 6, 0x6001));
    EXPECT_EQ(Written(frames[c - 1]), 3);
  }
  EXPECT_EQ(Sim.Debug().Operand('T', 3), (TSimDebugOperand{250, 0, false, false}));

  // A value the 16-bit force row cannot carry is refused, nothing is sent.
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Main([&] {
    Debug->JoinDebugReadThread();
    return true;
  }));
  Settle();
  const size_t idle = Sim.RequestCount();
  TDebugOperand wide{'D', 100, 100000, 0, true, true};
  EXPECT_FALSE(Command([&] { return Debug->DebugSetOperandValue(wide); }));
  // Nor one that would go out as the word of another: 65531 is -5's FFFB, whatever the size.
  for (const bool is32 : {true, false}) {
    TDebugOperand twin{'D', 100, 65531, 0, true, is32};
    EXPECT_FALSE(Command([&] { return Debug->DebugSetOperandValue(twin); }));
  }
  TDebugOperand negativeTimer{'T', 3, -1, 0, true, false};
  EXPECT_FALSE(Command([&] { return Debug->DebugSetOperandValue(negativeTimer); }));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), idle);
  EXPECT_GE(idle, mark);
}

TEST_F(DebugFixture, AnIndexBeyondTheProgramMarksNothing) {
  // Only the first three instructions were read back for debugging.
  auto instructions = Reading().InstructionsCopy();
  instructions.resize(3);
  Debug->SetInstructions(instructions);
  StartDebugging();
  for (int step = 0; step < 4; ++step) ASSERT_TRUE(Command([&] { return Debug->DebugNextStep(); }));
  ASSERT_TRUE(Eventually([&] { return DebugControls.Text("lblDebugCurrentInstruction") == "Current instruction = 4"; }));
  const auto marked = DebugView.Marked();
  EXPECT_TRUE(std::find(marked.begin(), marked.end(), 4) == marked.end());
  EXPECT_TRUE(std::find(marked.begin(), marked.end(), 3) == marked.end());
  // The thread goes on polling.
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Eventually([&] { return Sim.RequestCount() > mark + 8; }));
}

TEST_F(DebugFixture, ARepeatingOperandErrorIsOneCommentLine) {
  ASSERT_TRUE(Main([&] {
    TCriticalSectionGuard lock(Debug->DebugReadLock);
    Debug->Operands = {{'X', 200, 0, 1, true, false}}; // a number the driver lacks
    return true;
  }));
  StartDebugging();
  ASSERT_TRUE(Eventually([&] { return DebugControls.Visible("lblDebugOperandReadWriteError"); }));
  // The error makes every cycle read again; it is shown once.
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Eventually([&] {
    size_t reads = 0;
    for (const auto &r : RequestsFrom(mark)) reads += Is(r, 6, 0x6001) && Written(r) == 200;
    return reads >= 3;
  }));
  Dispatch.Drain();
  EXPECT_EQ(DebugView.ErrorLines(), std::vector<std::string>{"// Error - operand reading failed"});
}

TEST_F(DebugFixture, AThreadStillEndingIsJoinedBeforeANewOneStarts) {
  StartDebugging();
  ASSERT_TRUE(Main([&] {
    Debug->StopDebugReadThread();
    Debug->StartDebugReadThread();
    return Debug->DebugReadThreadRunning();
  }));
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Eventually([&] {
    size_t cycles = 0;
    for (const auto &r : RequestsFrom(mark)) cycles += Is(r, 4, 0x6100);
    return cycles >= 2;
  }));
}

TEST_F(DebugFixture, ADriverThatStopsAnsweringEndsThePolling) {
  StartDebugging();
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Times = -1;
  Sim.AddFault(silent);
  // The link gives the port up; the polling ends with it.
  ASSERT_TRUE(Eventually([&] { return !Shared->SerialPort.IsOpen(); }, 30000));
  ASSERT_TRUE(Eventually([&] { return !Debug->DebugReadThreadRunning(); }));
}

// Told to end while it waits for a read that the driver leaves unanswered, the polling leaves
// that wait at once, not when the read's minute-long time-outs have passed.
TEST_F(DebugFixture, AnEndedPollingLeavesItsWaitForARead) {
  StartDebugging();
  // The timings change only while no link thread runs that reads them.
  ASSERT_TRUE(Main([&] {
    Debug->JoinDebugReadThread();
    return true;
  }));
  ASSERT_TRUE(Eventually([&] { return Shared->EventSequenceIdle.IsSet() && Shared->EventFrameThreadIdle.IsSet(); }));
  Common.TimeoutSum = 60000;
  Common.SetResponseTimeout(60000);
  Common.SetTotalTimeout(60000);
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Times = -1;
  Sim.AddFault(silent);
  // Counted before the start: the polling's first read can reach the driver before Main returns,
  // and no second one comes while the first waits unanswered.
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Main([&] {
    Debug->StartDebugReadThread(); // with the long waits
    return Debug->DebugReadThreadRunning();
  }));
  ASSERT_TRUE(Eventually([&] { return Sim.RequestCount() > mark; }));
  ASSERT_TRUE(Main([&] {
    Debug->StopDebugReadThread();
    return true;
  }));
  EXPECT_TRUE(Eventually([&] { return !Debug->DebugReadThreadRunning(); }));
}

// The connection's end ends its polling with its frame thread and sequences, in one step.
TEST_F(DebugFixture, TheEndOfTheConnectionEndsThePolling) {
  StartDebugging();
  ASSERT_TRUE(Main([&] {
    Shared->EndLinkThreads();
    return true;
  }));
  EXPECT_TRUE(Eventually([&] { return !Debug->DebugReadThreadRunning(); }));
}

TEST_F(DebugFixture, AClosedPortEndsThePolling) {
  StartDebugging();
  ASSERT_TRUE(Main([&] {
    Shared->SerialPort.ClosePort();
    return true;
  }));
  ASSERT_TRUE(Eventually([&] { return !Debug->DebugReadThreadRunning(); }));
  const size_t mark = Sim.RequestCount();
  ASSERT_TRUE(Main([&] {
    Debug->StartDebugReadThread(); // on a closed port it ends at once
    return true;
  }));
  ASSERT_TRUE(Eventually([&] { return !Debug->DebugReadThreadRunning(); }));
  EXPECT_EQ(Sim.RequestCount(), mark);
}

} // namespace
