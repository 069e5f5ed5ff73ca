// The simulated driver's debug mode on its own, through its request executor: the program run
// under the debugger, suspend, single step, resume, break points, and operands read, forced and
// cancelled through the selection registers.
#include <gtest/gtest.h>

#include "SimDriver.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Builds a function 5 request with the address big-endian, then 0xFF or 0x00 in the high value
// byte and a zero low byte; WriteCoil(0x6101, true) gives {5, 0x61, 0x01, 0xFF, 0}.
TBytes WriteCoil(uint16_t coil, bool on) {
  return {5, static_cast<uint8_t>(coil >> 8), static_cast<uint8_t>(coil), static_cast<uint8_t>(on ? 0xFF : 0), 0};
}
TBytes WriteRegister(uint16_t reg, uint16_t value) {
  return {6, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}
// Builds a request for any read function, with the first address and the count both big-endian;
// Read(4, 0x6100, 1) asks for the one input register at 0x6100.
TBytes Read(uint8_t function, uint16_t first, uint16_t count) {
  return {function, static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(first), static_cast<uint8_t>(count >> 8),
          static_cast<uint8_t>(count)};
}

class SimDebugTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.2"));
    int bad = 0;
    // The program has five lines, so instruction indices run from 0 to 4; on failure, bad names
    // the line that was refused.
    ASSERT_TRUE(LoadSimProgram(Sim, TSimProgram::Main, {"LD X0", "OUT Y0", "LD X1", "OUT Y1", "END"}, bad)) << bad;
    // Every test starts in RUN; clearing this input is what stops the program in
    // ProgramMovesOnlyInRunAndWhileDebugging.
    Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN
  }
  void Do(const TBytes &pdu) { ASSERT_TRUE(Sim.Execute(pdu).has_value()); }
  // One read request: a running program executes one instruction.
  uint16_t Index() {
    const auto reply = Sim.Execute(Read(4, 0x6100, 1));
    EXPECT_TRUE(reply && reply->size() == 4);
    // A good reply is function, byte count, high byte, low byte; any other size returns 0xFFFF,
    // which no expected index matches.
    return reply && reply->size() == 4 ? static_cast<uint16_t>((*reply)[2] << 8 | (*reply)[3]) : 0xFFFF;
  }
  bool Input(uint16_t address) {
    const auto reply = Sim.Execute(Read(2, address, 1));
    // The state is bit 0 of the single data byte after function and byte count.
    return reply && reply->size() == 3 && ((*reply)[2] & 1) != 0;
  }
  // Coil 0x6100 turns debugging on and coil 0x6101 suspends; the tests read both back as inputs at
  // the same addresses.
  void StartDebugging() {
    Do(WriteCoil(0x6100, true));
    Do(WriteCoil(0x6101, true));
  }
  // The width coil and the letter are written before the number.
  void Select(char letter, uint16_t number, bool wide) {
    Do(WriteCoil(0x6002, wide));
    Do(WriteRegister(0x6000, static_cast<uint16_t>(letter)));
    Do(WriteRegister(0x6001, number));
  }
  // Reads the selected operand: value (32 bits, low word first) and signal.
  std::pair<int32_t, uint8_t> ReadSelected() {
    // Coil 0x6000 asks for the selected operand to be read. Registers 0x6002 and 0x6003 then hold
    // the value, and the low byte of 0x6004 holds the signal.
    Do(WriteCoil(0x6000, true));
    const auto value = Sim.Execute(Read(4, 0x6002, 2));
    const auto signal = Sim.Execute(Read(4, 0x6004, 1));
    EXPECT_TRUE(value && value->size() == 6 && signal && signal->size() == 4);
    if (!value || value->size() != 6 || !signal || signal->size() != 4) return {0, 0xFF};
    // For example, 100000 is 0x000186A0: low holds 0x86A0, high holds 0x0001, and the two combine
    // back to 100000.
    const uint32_t low = (*value)[2] << 8 | (*value)[3], high = (*value)[4] << 8 | (*value)[5];
    return {static_cast<int32_t>(high << 16 | low), (*signal)[3]};
  }

  TSimDriver Sim{1};
};

TEST_F(SimDebugTest, StartSuspendsAtTheFirstInstructionAndStepsOneAtATime) {
  StartDebugging();
  EXPECT_TRUE(Input(0x6100));
  EXPECT_TRUE(Input(0x6101));
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Index(), 0) << "a suspended program does not move";
  // Each round steps one instruction and suspends again; after END at index 4 the program wraps to
  // 0.
  for (uint16_t expected : {1, 2, 3, 4, 0}) { // "Next": single step on, suspend off
    Do(WriteCoil(0x6102, true));
    Do(WriteCoil(0x6101, false));
    EXPECT_EQ(Index(), expected);
    EXPECT_TRUE(Input(0x6101));
  }
}

TEST_F(SimDebugTest, ResumedProgramRunsUntilSuspendedOrABreakPoint) {
  StartDebugging();
  // Register 0x6201 holds the line and coil 0x6201 switches the break point on.
  Do(WriteRegister(0x6201, 3)); // break point 2 at line 3, active
  Do(WriteCoil(0x6201, true));
  Do(WriteCoil(0x6102, false)); // resume
  Do(WriteCoil(0x6101, false));
  EXPECT_FALSE(Sim.Debug().Suspended());
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(Index(), 2);
  EXPECT_EQ(Index(), 3);
  EXPECT_TRUE(Input(0x6101)) << "stopped at the break point";
  EXPECT_EQ(Index(), 3);
  Do(WriteCoil(0x6201, false)); // break point off, resume, suspend
  Do(WriteCoil(0x6101, false));
  EXPECT_EQ(Index(), 4);
  Do(WriteCoil(0x6101, true));
  Do(WriteCoil(0x6102, true));
  EXPECT_EQ(Index(), 4);
}

TEST_F(SimDebugTest, ProgramMovesOnlyInRunAndWhileDebugging) {
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, false);
  Do(WriteCoil(0x6100, true));
  EXPECT_TRUE(Input(0x6100));
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(Index(), 0) << "STOP: nothing runs";
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, true);
  EXPECT_EQ(Index(), 1);
  Do(WriteCoil(0x6101, true));
  Do(WriteCoil(0x6100, false)); // debugging off clears the suspension
  EXPECT_FALSE(Input(0x6100));
  EXPECT_FALSE(Input(0x6101));
  EXPECT_EQ(Index(), 0);
}

TEST_F(SimDebugTest, OperandsReadBySizeAndType) {
  Sim.Debug().SetOperand('D', 100, 100000, 0);
  Sim.Debug().SetOperand('D', 101, -2, 0);
  Sim.Debug().SetOperand('X', 8, 0, 2);
  Sim.Debug().SetOperand('T', 3, 250, 2);
  Select('D', 100, true);
  EXPECT_EQ(ReadSelected().first, 100000);
  Select('D', 100, false);
  // The low word 0x86A0 is 34464, and read as signed 16 bits it becomes 34464 - 65536 = -31072.
  EXPECT_EQ(ReadSelected().first, 0x86A0 - 0x10000) << "the low 16 bits, sign-extended";
  Select('D', 101, false);
  EXPECT_EQ(ReadSelected().first, -2);
  Select('X', 8, false);
  EXPECT_EQ(ReadSelected().second, 2);
  Select('T', 3, false);
  EXPECT_EQ(ReadSelected(), (std::pair<int32_t, uint8_t>{250, 2}));
  EXPECT_FALSE(Input(0x6000));
  // Letter Z, X128 and D392 are each expected to raise input 0x6000, which stays off for the valid
  // selections above.
  for (const auto &[letter, number] : {std::pair{'Z', 0}, std::pair{'X', 128}, std::pair{'D', 392}}) {
    Select(letter, static_cast<uint16_t>(number), false);
    Do(WriteCoil(0x6000, true));
    EXPECT_TRUE(Input(0x6000)) << letter << number;
  }
}

TEST_F(SimDebugTest, ForcedTimerKeepsItsValueUntilCancelledOthersTakeIt) {
  Sim.Debug().SetOperand('T', 3, 250, 0);
  Select('T', 3, false);
  // The value goes to 0x6002 and the signal to 0x6004, and coil 0x6001 applies both as forced;
  // coils 0x6003 and 0x6004 then cancel the value and the signal separately.
  Do(WriteRegister(0x6002, 7));
  Do(WriteRegister(0x6004, 2));
  Do(WriteCoil(0x6001, true));
  EXPECT_EQ(Sim.Debug().Operand('T', 3), (TSimDebugOperand{7, 2, true, true}));
  Do(WriteCoil(0x6003, true)); // cancel the value
  EXPECT_EQ(Sim.Debug().Operand('T', 3), (TSimDebugOperand{250, 2, false, true}));
  Do(WriteCoil(0x6004, true)); // cancel the signal
  EXPECT_EQ(Sim.Debug().Operand('T', 3), (TSimDebugOperand{250, 0, false, false}));
  EXPECT_FALSE(Input(0x6000));

  Select('D', 5, false);
  // In narrow mode 0xFFFF is taken as -1. D stores the value without forcing it, and a cancel is
  // refused through input 0x6000.
  Do(WriteRegister(0x6002, 0xFFFF));
  Do(WriteCoil(0x6001, true));
  EXPECT_EQ(Sim.Debug().Operand('D', 5), (TSimDebugOperand{-1, 0, false, false}));
  Do(WriteCoil(0x6003, true));
  EXPECT_TRUE(Input(0x6000)) << "D cannot be cancelled";
}

} // namespace

namespace {

// With run-while-debugging set, turning debugging on switches input 0xF001 on from STOP, and
// turning debugging off switches it off again.
TEST_F(SimDebugTest, ADriverThatRunsWhileDebuggingTurnsToRunAndBack) {
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, false);
  Sim.Debug().SetRunWhileDebugging(true);
  Do(WriteCoil(0x6100, true));
  EXPECT_TRUE(Input(0xF001));
  EXPECT_GT(Index(), 0) << "the program runs";
  Do(WriteCoil(0x6100, false));
  EXPECT_FALSE(Input(0xF001));
}

} // namespace
