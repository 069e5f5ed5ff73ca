#pragma once
// The simulated driver's debug mode: it runs its stored main program under the debugger.
//
//   coil 0x6100        START_DEBUG: on starts debugging at instruction 0, off ends it
//   coil 0x6101        DEBUG_SUSPEND_PROG: on suspends the program, off lets it go on
//   coil 0x6102        DEBUG_SINGLE_STEP_PROG: while on, letting the program go on executes one
//                      instruction and suspends it again
//   inputs 0x6100/01   debugging on, program suspended
//   input reg 0x6100   the current instruction (the next one to execute)
//   coils 0x6200..03   break points active; holding 0x6200..03 their lines
//   holding 0x6000     operand type (the letter's character code), 0x6001 its number,
//   coil 0x6002        operand size (1: 32 bits)
//   coil 0x6000        read request: the selected operand's value goes to input registers
//                      0x6002/0x6003 (low word first) and its signal to 0x6004
//   coil 0x6001        edit request: holding 0x6002 (and 0x6003 for 32 bits) is the new value,
//                      holding 0x6004 the new signal; T and C keep them forced over the
//                      program's own until cancelled, the other types take them as their own
//   coils 0x6003/0x6004 cancel the forced value / signal of the selected T or C
//   input 0x6000       the last operand request failed (unknown type, number out of range,
//                      cancel of a type that cannot be cancelled)
//
// The program runs only in RUN (input 0xF001) while debugging and not suspended: every read
// request the driver serves executes one instruction. The instruction after the last stored
// line is line 0 again. Arriving at an active break point's line suspends the program there.
//
// Operands: X, Y, M (signal), T, C (value and signal), D, A, B (value); numbers X, Y, M 0..127,
// T 0..63, C 0..65, D 0..391, A, B 0..7. A 16-bit read gives the low 16 bits (sign-extended for
// D), a 32-bit read the whole value. Signals: 0 L, 2 H, 3 HF, 4 LF.
//
// The driver calls AfterWrite, BeforeRead and BeforeRequest with its image lock held.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "SimProgramMemory.h"

struct TSimDebugOperand {
  int32_t Value = 0;
  uint8_t Signal = 0;
  bool ValueForced = false;
  bool SignalForced = false;
  friend bool operator==(const TSimDebugOperand &, const TSimDebugOperand &) = default;
};

class TSimDebug {
public:
  static constexpr uint16_t StartCoil = 0x6100;
  static constexpr uint16_t SuspendCoil = 0x6101;
  static constexpr uint16_t SingleStepCoil = 0x6102;
  static constexpr uint16_t DebugStateInput = 0x6100;
  static constexpr uint16_t SuspendedInput = 0x6101;
  static constexpr uint16_t CurrentIndexRegister = 0x6100;
  static constexpr uint16_t BreakPointFirst = 0x6200;
  static constexpr int BreakPoints = 4;
  static constexpr uint16_t TypeRegister = 0x6000;
  static constexpr uint16_t NumberRegister = 0x6001;
  static constexpr uint16_t ValueRegister = 0x6002;
  static constexpr uint16_t SignalRegister = 0x6004;
  static constexpr uint16_t ReadRequestCoil = 0x6000;
  static constexpr uint16_t EditRequestCoil = 0x6001;
  static constexpr uint16_t SizeCoil = 0x6002;
  static constexpr uint16_t CancelValueCoil = 0x6003;
  static constexpr uint16_t CancelSignalCoil = 0x6004;
  static constexpr uint16_t OperandErrorInput = 0x6000;
  static constexpr uint16_t RunStopInput = 0xF001;

  explicit TSimDebug(TSimProgramMemory &memory) : Memory_(memory) {}

  // ---- The test side ----

  // The program's own value and signal of the operand (a forced one still shows instead).
  void SetOperand(char letter, uint16_t number, int32_t value, uint8_t signal);
  // The operand's state as the debugger reads it; nothing for an operand the driver does not have.
  std::optional<TSimDebugOperand> Operand(char letter, uint16_t number) const;
  bool Debugging() const;
  bool Suspended() const;
  uint16_t CurrentIndex() const;
  // Instructions executed under the debugger since the start.
  int Executed() const;

  // The driver turns itself to RUN when debugging starts and back to STOP when it ends, as a
  // user at a real driver would to debug a program that was read back in STOP.
  void SetRunWhileDebugging(bool on);

  // Whether the driver has that operand.
  static bool HasOperand(char letter, uint16_t number);

  // ---- The driver side (image lock held) ----

  void AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count);
  void BeforeRead(TSimImageSpaces &image, TSimSpace space, uint16_t address);
  // Before a request of that function is executed: a read lets a running program execute one
  // instruction.
  void BeforeRequest(TSimImageSpaces &image, uint8_t function);

private:
  void CoilWritten(TSimImageSpaces &image, uint16_t coil, bool on);
  void Publish(TSimImageSpaces &image);
  void Step(TSimImageSpaces &image);
  void ReadOperand(TSimImageSpaces &image);
  void EditOperand(TSimImageSpaces &image);
  void Cancel(TSimImageSpaces &image, bool value);
  // The selected operand, or nothing (and the error input set) when the driver lacks it.
  std::optional<std::pair<char, uint16_t>> Selected(TSimImageSpaces &image);
  bool Running(const TSimImageSpaces &image) const;

  TSimProgramMemory &Memory_;
  mutable std::mutex Lock_;
  bool Debugging_ = false;
  bool Suspended_ = false;
  bool SingleStep_ = false;
  bool RunWhileDebugging_ = false;
  uint16_t Index_ = 0;
  uint16_t Length_ = 0; // lines of the program being debugged
  int Executed_ = 0;
  // The program's own value and signal, and what the debugger forced over them (T and C).
  struct TState {
    int32_t Value = 0;
    uint8_t Signal = 0;
    std::optional<int32_t> ForcedValue;
    std::optional<uint8_t> ForcedSignal;
    TSimDebugOperand View() const;
  };
  std::map<std::pair<char, uint16_t>, TState> Operands_;
};
