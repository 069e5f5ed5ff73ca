#pragma once
// The rows from which the instruction table is built: families of consecutive instructions
// that share ladder cell kind, ladder role, group and operand slots.
#include <array>
#include <cstdint>
#include <string_view>

#include "Commands.h"

struct TFamilyMember {
  std::string_view Name; // empty ends the list
  uint16_t Code = 0;
};

struct TFamilySlot {
  std::string_view Role;
  // The allowed kinds by letter in their order ("KHTCABD"), optionally followed by a range
  // " (a..b)" that narrows every kind's number range; or "number a..b" for the bare number
  // of a label instruction.
  std::string_view Kinds; // empty: the slot is unused
  std::string_view Description;
};

inline constexpr int MaxFamilyMembers = 12;
inline constexpr int InstructionFamilyCount = 75;

struct TInstructionFamily {
  TFamilyMember Members[MaxFamilyMembers];
  std::string_view Cell; // a name of CellKinds
  uint8_t LDKind = 0;
  uint8_t Group = 0;
  TFamilySlot Slots[4];
};

extern const std::array<TInstructionFamily, InstructionFamilyCount> InstructionFamilies;
