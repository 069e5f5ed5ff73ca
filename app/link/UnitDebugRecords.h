#pragma once
// The records the program read-back fills and the debugger works on: one operand as the
// debugger reads, shows and forces it, one decoded program instruction, one break point.
#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h" // TInstructions

struct TBreakPoint {
  int32_t Line = 0; // instruction index of the break point
  bool Active = false;
  friend bool operator==(const TBreakPoint &, const TBreakPoint &) = default;
};

struct TDebugOperand {
  char Letter = '\0';     // operand type letter (X, Y, M, T, C, D, A, B; P or I in a label)
  uint16_t Number = 0;    // operand number
  int64_t Value = 0;      // last value read, the driver's 32 bits sign-extended
  uint8_t Signal = 1;     // last signal state read; 1 until one was read
  bool Active = false;    // a watched operand that is read (watch list only)
  bool Is32Bit = false;   // read as a 32-bit operand
  bool ValueRead = false; // a value was read since the operand was set up
  uint8_t DisplayFormat = 0; // 0 decimal, 1 hexadecimal, 2 float
  friend bool operator==(const TDebugOperand &, const TDebugOperand &) = default;
};

struct TDebugInstruction {
  std::string Text;          // the listing line
  TInstructions Instruction; // the instruction-table row
  std::vector<TDebugOperand> Operands; // the memory operands, in slot order
};
