#pragma once
// Motor-command blocks of the ladder editor: an optional entry contact followed, at the right
// end of the rung, by an instruction box that writes one driver parameter (MOV K<value>
// D<register>, DMOV for 32-bit parameters, or the operand-less SPIN and TORQUE); consecutive
// blocks with an unchanged entry condition share one contact. Also the interrupt labels and
// EI, DI, IRET, FEND of the interruptions group. Plain C++ on ILadderGrid, main thread only;
// the main window's panels and the "Set all parameters" dialog call these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "LadderGrid.h"

inline constexpr std::string_view DefaultEntryContact = "LDP";
inline constexpr std::string_view DefaultEntryOperand = "M";
inline constexpr int32_t DefaultEntryOperandValue = 108;

inline constexpr std::string_view MsgImpossibleToPlaceInstruction = "Impossible to place the instruction here";

// The entry condition's data: the contact the next block starts with and what the last block
// inserted used, its row and whether the next block may share its contact.
struct TEntryConditionState {
  TEntryConditionState();

  bool ContactChosen = false;
  TOperandType OperandType = OpTypeM;
  int32_t OperandValue = DefaultEntryOperandValue;
  TInstructions Instruction;
  TOperandType SavedOperandType = OpTypeM;
  int32_t SavedOperandValue = DefaultEntryOperandValue;
  TInstructions SavedInstruction;
  int32_t BlockRow = -1;
  bool CanJoin = false;
  // The diagram as the last block left it (layer 0 and the texts): any change since then, a
  // load, a paste, Delete or a cell edit, ends the join.
  std::string BlockGridPicture;

  // The contact, its operand kind and number equal those of the last block inserted.
  bool IsUnchanged() const;
};

// The operand text of an entry contact: the letter and the number, in octal for X and Y
// ("X17" is input 15), in decimal for the others ("M108").
std::string EntryOperandText(TOperandType kind, int64_t value);
// The number written as the entry lists show it (octal for X and Y).
std::string EntryOperandNumberText(TOperandType kind, int64_t value);
// The number of an entry-list item; nothing when the text is no number of that kind's base.
std::optional<int32_t> ParseEntryOperandNumber(TOperandType kind, std::string_view text);
// The numbers the first operand slot of the contact instruction accepts for that kind, in
// order, as the list shows them; empty when the slot does not take the kind.
std::vector<int32_t> EntryOperandValues(const TInstructions &contact, TOperandType kind);

// The register a block writes, as the current model's map gives it.
struct TMotorBlockRegister {
  std::string Caption;   // empty: the map has no such row
  int32_t DRegister = 0; // the D operand that mirrors the parameter
  int32_t BitWidth = 0;  // 32, 16, 1 or 0
  int32_t MinValue = 0;
  int32_t MaxValue = 0;
};

enum class TMotorBlockResult {
  Inserted,
  Skipped, // no such register, a width of 0 or no value: nothing changed, no message
  Refused, // the current row is part of a parallel branch: message, nothing changed
  NoSpace, // the box did not fit ("Not enough space to add the instruction")
};

// Keeps a leading '-' or digit and the later digits of the text; drops all other characters.
std::string KeepSignedDigits(std::string_view text);
// Keeps only the digits.
std::string KeepDigits(std::string_view text);
// The text as a whole 32-bit number; nothing for an empty text, stray characters or overflow.
std::optional<int64_t> ParseWholeNumber(std::string_view text);
// The decimal text of the number clamped to min..max; the fallback when the text is no number.
std::string ClampNumberText(std::string_view text, int64_t min, int64_t max, int64_t fallback);

// The microstepping code of a list item: the index for 0..5, the index + 1 for 6 and 7
// ("1/128" is 7, "1/256" is 8).
int MicrostepBlockValue(int index);

// One block at the current row. The value is clamped to the register's limits; the join state
// is updated only when the box was placed, and a join needs the diagram unchanged since the
// last block. Afterwards the current cell stands in the row
// below the block (a row is appended when the block is in the last row).
TMotorBlockResult AddMotorCommandBlock(ILadderGrid &grid, TEntryConditionState &entry, bool joinConditions,
                                       const TMotorBlockRegister &row, std::string_view valueText);

// Is any cell of the row's ladder columns right of the first one on a vertical line?
bool RowHasParallelBranch(const ILadderGrid &grid, int row);
// The row holds nothing but the rail: no label, element, line or text.
bool IsLadderRowEmpty(const ILadderGrid &grid, int row);

// The instructions the interruptions group needs of the current model.
struct TInterruptionBlock {
  uint8_t Kind = 0;         // 0 communication, 1 external or driver, 3 timed, 4 a plain instruction
  TInstructions Instruction; // the label "I", or EI, DI, IRET, FEND
  TInstructions Fend;
  TInstructions Iret;
};

// Kinds 0..3: the label I<index> and IRET in the rows after the main program's end, FEND
// placed first when the program has none (before END, else in the last row when it is
// empty, else in an appended row). Kind 4: the instruction in a new row at the current row.
// The join state is cleared in every case.
TMotorBlockResult AddInterruptionBlock(ILadderGrid &grid, TEntryConditionState &entry,
                                       const TInterruptionBlock &block, std::string_view indexText);
