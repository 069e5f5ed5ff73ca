/*
 * Builds motor-command and interruption rungs from editor values and places them with the editing
 * operations. TEntryConditionState carries the chosen entry contact from one call to the next.
 * After each inserted block it saves that contact, the block's row and a LadderPicture of the
 * grid. The next AddMotorCommandBlock can join its rung to the previous one with a vertical line
 * only if the user has neither moved nor edited the diagram since. The text helpers turn operand
 * numbers and typed values into operand texts, and the row predicates decide whether a new rung
 * may be opened at the current row.
 */
#include "LadderMotorBlocks.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace {

// X and Y operand numbers are written and parsed in base 8; every other kind uses base 10.
bool IsOctalKind(TOperandType kind) { return kind == OpTypeX || kind == OpTypeY; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// After a block or an interruption element: the current cell goes to the row below, which is
// appended when the block stands in the last row.
void StepBelow(ILadderGrid &grid) {
  if (grid.LDRow >= grid.RowCount() - 1) AddStringToGrid(grid);
  grid.LDRow += 1;
  grid.SelectCurrentCell();
}

} // namespace

// ---- entry condition ------------------------------------------------------------------------

TEntryConditionState::TEntryConditionState()
    : Instruction(FindInstructionByName(DefaultEntryContact)), SavedInstruction(Instruction) {}

bool TEntryConditionState::IsUnchanged() const {
  return Instruction.Code == SavedInstruction.Code && OperandType == SavedOperandType &&
         OperandValue == SavedOperandValue;
}

std::string EntryOperandNumberText(TOperandType kind, int64_t value) {
  // For X, the value 15 is written as octal "17", so EntryOperandText gives "X17".
  return IsOctalKind(kind) ? IntToOctStr(value) : std::to_string(value);
}

std::string EntryOperandText(TOperandType kind, int64_t value) {
  return std::string(1, OperandTypeToChar(kind)) + EntryOperandNumberText(kind, value);
}

std::optional<int32_t> ParseEntryOperandNumber(TOperandType kind, std::string_view text) {
  // Only digits are accepted, so a sign is refused. In base 8, "18" parses only as far as "1", the
  // end check fails and the result is nullopt; a value too large for int32 fails through ec.
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, IsOctalKind(kind) ? 8 : 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<int32_t> EntryOperandValues(const TInstructions &contact, TOperandType kind) {
  std::vector<int32_t> values;
  const TOperandsArr &allowed = contact.Operand(1).Types;
  const int at = FindOperandInArray(kind, allowed);
  if (at < 0) return values;
  // Each index from 0 to the kind's MaxIndex is checked through a holder whose MaxIndex carries
  // the candidate. The INT32_MAX bound keeps the cast valid.
  for (int64_t i = 0; i <= allowed[static_cast<size_t>(at)].MaxIndex && i <= INT32_MAX; ++i) {
    TOperand holder;
    holder.OpType = kind;
    holder.MaxIndex = i;
    if (CheckOperandValue(holder, 1, contact.Code)) values.push_back(static_cast<int32_t>(i));
  }
  return values;
}

// ---- value texts ------------------------------------------------------------------------------

std::string KeepSignedDigits(std::string_view text) {
  std::string kept;
  // A minus is kept only as the first character: "-1a2" gives "-12", while "1-2" gives "12".
  for (size_t i = 0; i < text.size(); ++i)
    if (IsDigit(text[i]) || (i == 0 && text[i] == '-')) kept += text[i];
  return kept;
}

std::string KeepDigits(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (IsDigit(c)) kept += c;
  return kept;
}

std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return value;
}

std::string ClampNumberText(std::string_view text, int64_t min, int64_t max, int64_t fallback) {
  const std::optional<int64_t> value = ParseWholeNumber(text);
  if (!value) return std::to_string(fallback);
  // std::max(min, max) keeps the clamp bounds ordered; when max lies below min, every number
  // becomes min. Example: "70000" with limits 0..65535 gives "65535", and "abc" gives the
  // fallback.
  return std::to_string(std::clamp(*value, min, std::max(min, max)));
}

// Indexes below 6 map to themselves, and indexes from 6 up skip one value: 5 gives 5, 6 gives 7.
int MicrostepBlockValue(int index) { return index >= 6 ? index + 1 : index; }

// ---- rows -----------------------------------------------------------------------------------------

bool RowHasParallelBranch(const ILadderGrid &grid, int row) {
  // The loop starts one past the first ladder column, because CellHasVLine1 and CellHasVLine2 are
  // always true in the rail column.
  for (int col = FirstLadderColumn + 1; col < grid.ColCount(); ++col)
    if (CellHasVLine1(grid, row, col) || CellHasVLine2(grid, row, col)) return true;
  return false;
}

bool IsLadderRowEmpty(const ILadderGrid &grid, int row) {
  if (row < 0 || row >= grid.RowCount()) return false;
  for (int col = LabelColumn; col < grid.ColCount(); ++col) {
    const std::string &kinds = grid.Cell(row, col).Layers[0];
    // From the label column on, each cell may be empty, or hold exactly the rail in the first
    // ladder column, and must have no text. Columns 0 and 1 are not checked.
    const bool onlyRail = kinds.empty() || (col == FirstLadderColumn && kinds == CommonBusItem);
    if (!onlyRail || !grid.CellText(col, row).empty()) return false;
  }
  return true;
}

// ---- blocks -----------------------------------------------------------------------------------------

TMotorBlockResult AddMotorCommandBlock(ILadderGrid &grid, TEntryConditionState &entry, bool joinConditions,
                                       const TMotorBlockRegister &row, std::string_view valueText) {
  // The user has moved away from the last block.
  if (entry.BlockRow + 1 != grid.LDRow) entry.CanJoin = false;
  // The diagram was changed since the last block.
  if (entry.CanJoin && LadderPicture(grid) != entry.BlockGridPicture) entry.CanJoin = false;
  if (row.Caption.empty()) return TMotorBlockResult::Skipped;

  // The instruction and its operands.
  TInstructions instruction;
  std::string op1;
  std::string op2;
  // SPIN and TORQUE are looked up by name and get no operands. Any other register becomes a MOV (1
  // or 16 bits) or a DMOV (32 bits) of the clamped value into its D register. Example: "-5" with
  // limits 0..100 gives "K0".
  if (row.Caption == "SPIN" || row.Caption == "TORQUE") {
    instruction = FindInstructionByName(row.Caption);
  } else {
    if (row.BitWidth == 1 || row.BitWidth == 16)
      instruction = FindInstructionByName("MOV");
    else if (row.BitWidth == 32)
      instruction = FindInstructionByName("DMOV");
    else
      return TMotorBlockResult::Skipped;
    const std::string digits = KeepSignedDigits(valueText);
    if (!ParseWholeNumber(digits)) return TMotorBlockResult::Skipped;
    // Never a value outside the register's limits.
    op1 = "K" + ClampNumberText(digits, row.MinValue, row.MaxValue, row.MinValue);
    op2 = "D" + std::to_string(row.DRegister);
  }
  if (instruction.Code == 0) return TMotorBlockResult::Skipped;

  // Placement.
  const bool joined = entry.ContactChosen && joinConditions && entry.IsUnchanged() && entry.CanJoin;
  // A separate rung is refused when the current row carries a vertical line beyond the rail; row 0
  // is not checked.
  if (!joined && grid.LDRow > 0 && grid.LDRow < grid.RowCount() && RowHasParallelBranch(grid, grid.LDRow)) {
    grid.ShowMessage(std::string(MsgImpossibleToPlaceInstruction));
    return TMotorBlockResult::Refused;
  }
  InsertRowAtCurrent(grid);
  if (joined) {
    // InsertRowAtCurrent opened the new rung at BlockRow + 1, so one row up is the last block. The
    // vertical line at column 4 links the two rungs, and InsertVerticalLine moves the current cell
    // back down to the new rung.
    grid.LDRow -= 1; // the last block's row
    InsertVerticalLine(grid, grid.LDRow, FirstLadderColumn + 1);
    // The line joins the block to the last one: no further segment is previewed.
    ClearVirtualInstructions(grid, grid.LDRow);
    ClearVirtualInstructions(grid, grid.LDRow + 1);
  } else {
    // The rung starts at the rail, with or without a contact, so that it is compiled.
    grid.LDCol = FirstLadderColumn;
    if (entry.ContactChosen) InsertContact(grid, entry.Instruction, EntryOperandText(entry.OperandType, entry.OperandValue));
  }
  // On failure the saved entry values stay those of the last block.
  if (!InsertInstructionBox(grid, instruction, op1, op2, "", "")) return TMotorBlockResult::NoSpace;

  entry.SavedInstruction = entry.Instruction;
  entry.SavedOperandType = entry.OperandType;
  entry.SavedOperandValue = entry.OperandValue;
  entry.CanJoin = true;
  // StepBelow leaves LDRow at BlockRow + 1, which is the row the next call expects for joining.
  // The picture is taken afterwards, so a row that StepBelow appends does not count as a change.
  entry.BlockRow = grid.LDRow;
  StepBelow(grid);
  entry.BlockGridPicture = LadderPicture(grid);
  return TMotorBlockResult::Inserted;
}

TMotorBlockResult AddInterruptionBlock(ILadderGrid &grid, TEntryConditionState &entry,
                                       const TInterruptionBlock &block, std::string_view indexText) {
  if (block.Instruction.Code == 0) return TMotorBlockResult::Skipped;
  // Kind 4 is a single box in a new rung at the rail, with no entry contact. It is refused like a
  // separate motor block when the row has a parallel branch.
  if (block.Kind == 4) {
    if (grid.LDRow > 0 && grid.LDRow < grid.RowCount() && RowHasParallelBranch(grid, grid.LDRow)) {
      grid.ShowMessage(std::string(MsgImpossibleToPlaceInstruction));
      entry.CanJoin = false;
      return TMotorBlockResult::Refused;
    }
    InsertRowAtCurrent(grid);
    grid.LDCol = FirstLadderColumn;
    grid.SelectCurrentCell();
    const bool placed = InsertInstructionBox(grid, block.Instruction, "", "", "", "");
    entry.CanJoin = false;
    StepBelow(grid);
    return placed ? TMotorBlockResult::Inserted : TMotorBlockResult::NoSpace;
  }

  // The rows after the main program's end.
  if (const int fend = FindRowByCellText(grid, block.Fend.Name, 0, 0); fend >= 0) {
    if (fend == grid.RowCount() - 1) AddStringToGrid(grid);
    grid.LDRow = fend + 1;
    grid.SelectCurrentCell();
  } else if (const int end = FindRowByCellText(grid, "END", 0, 0); end >= 0) {
    // FEND goes into a new row before END.
    grid.LDRow = end;
    grid.LDCol = FirstLadderColumn;
    grid.SelectCurrentCell();
    InsertRowAtCurrent(grid);
    InsertInstructionBox(grid, block.Fend, "", "", "", "");
    // The new row at END's row took FEND and pushed END down. LDRow now stands on END's row, so
    // the rows that follow go between FEND and END.
    grid.LDRow += 1;
    grid.SelectCurrentCell();
  } else {
    // FEND in the last row when it is empty, else in a row of its own below it: it never
    // overwrites what the last row holds.
    if (!IsLadderRowEmpty(grid, grid.RowCount() - 1)) AddStringToGrid(grid);
    grid.LDRow = grid.RowCount() - 1;
    grid.LDCol = FirstLadderColumn;
    grid.SelectCurrentCell();
    InsertInstructionBox(grid, block.Fend, "", "", "", "");
    AddStringToGrid(grid);
    grid.LDRow += 1;
    grid.SelectCurrentCell();
  }
  // Each InsertRowAtCurrent moves the current row's content down. So IRET goes into a new row, and
  // the label into another new row opened at the current row.
  InsertRowAtCurrent(grid);
  grid.LDCol = FirstLadderColumn;
  InsertInstructionBox(grid, block.Iret, "", "", "", "");
  InsertRowAtCurrent(grid);
  InsertLabel(grid, block.Instruction, std::string(indexText));
  entry.CanJoin = false;
  StepBelow(grid);
  return TMotorBlockResult::Inserted;
}
