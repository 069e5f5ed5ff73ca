// Operand kinds, the instruction table and its lookups, the ladder cell kinds.
#include "Commands.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "CommandsInternal.h"
#include "CommandsTable.h"
#include "LadderGrid.h"
#include "UnitCommonDatas.h"

// ---------------------------------------------------------------------------------------------
// Operand kinds

int GetOperandTypeIndex(TOperandType kind) {
  // The scan returns the matching row's position, which equals the kind's value for 0..14, because
  // row i holds kind i. An unknown value falls back to row 0, so callers that index OperandTypes
  // with the result stay inside the table.
  for (int i = 0; i < OperandTypeCount; ++i)
    if (OperandTypes[i].OpType == kind) return i;
  return 0;
}

// Whole, case-sensitive match: "X" gives 1, while "x" or "XY" give 0. The "Null" text also gives
// 0, so a miss cannot be told apart from row 0.
int FindOperandTypeByName(std::string_view letter) {
  for (int i = 0; i < OperandTypeCount; ++i)
    if (OperandTypes[i].Letter == letter) return i;
  return 0;
}

// The result is a position inside this slot's own list, not a table row. CheckSingleOperandIn
// reads that element's narrowed MinIndex and MaxIndex through it.
int FindOperandInArray(TOperandType kind, const TOperandsArr &kinds) {
  for (std::size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i].OpType == kind) return static_cast<int>(i);
  return -1;
}

namespace {
// Each letter's position is its kind value, so find gives the kind directly: 'D' is at 9, which is
// OpTypeD. OpTypeEmpty (14) has no letter.
constexpr std::string_view KindLetters = " XYMTCKHFDPIAB"; // index = kind, 1..13
} // namespace

char OperandTypeToChar(TOperandType kind) {
  const auto k = static_cast<std::size_t>(kind);
  // The bounds check keeps the index inside the view: kind 12 gives 'A', while 0 and 14 give ' '.
  return k >= 1 && k <= 13 ? KindLetters[k] : ' ';
}

TOperandType CharToOperandType(char letter) {
  // A blank would be found at position 0, which is OpTypeNull too. Lower-case letters and '\0' are
  // not in the view, so they also give OpTypeNull.
  if (letter == ' ') return OpTypeNull;
  const std::size_t k = KindLetters.find(letter);
  return k == std::string_view::npos ? OpTypeNull : static_cast<TOperandType>(k);
}

bool IsMemoryOperand(char letter) {
  switch (CharToOperandType(letter)) {
  case OpTypeX: case OpTypeY: case OpTypeM: case OpTypeT:
  case OpTypeC: case OpTypeD: case OpTypeA: case OpTypeB:
    return true;
  default:
    return false;
  }
}

bool OperandTypeHasValue(TOperandType kind) {
  return kind == OpTypeT || kind == OpTypeC || kind == OpTypeD || kind == OpTypeA || kind == OpTypeB;
}
bool OperandHasValue(char letter) { return OperandTypeHasValue(CharToOperandType(letter)); }

bool OperandTypeHasSignal(TOperandType kind) {
  return kind == OpTypeX || kind == OpTypeY || kind == OpTypeM || kind == OpTypeT || kind == OpTypeC;
}
bool OperandHasSignal(char letter) { return OperandTypeHasSignal(CharToOperandType(letter)); }

bool OperandTypeCanCancelValue(TOperandType kind) { return kind == OpTypeT || kind == OpTypeC; }
bool OperandCanCancelValue(char letter) { return OperandTypeCanCancelValue(CharToOperandType(letter)); }
bool OperandTypeCanCancelSignal(TOperandType kind) { return kind == OpTypeT || kind == OpTypeC; }
bool OperandCanCancelSignal(char letter) { return OperandTypeCanCancelSignal(CharToOperandType(letter)); }

int64_t GetOperandTypeMaxValue(TOperandType kind, int width) {
  // An unknown kind reads row 0, whose value bounds are all 0. For D, width 0 gives 32767, width 1
  // gives 2147483647 and width 2 gives 0.
  const TOperand &row = OperandTypes[GetOperandTypeIndex(kind)];
  return width == 0 ? row.MaxValue16 : width == 1 ? row.MaxValue32 : 0;
}
int64_t GetOperandTypeMinValue(TOperandType kind, int width) {
  const TOperand &row = OperandTypes[GetOperandTypeIndex(kind)];
  return width == 0 ? row.MinValue16 : width == 1 ? row.MinValue32 : 0;
}
int64_t GetOperandMaxValue(char letter, int width) {
  return GetOperandTypeMaxValue(CharToOperandType(letter), width);
}
int64_t GetOperandMinValue(char letter, int width) {
  return GetOperandTypeMinValue(CharToOperandType(letter), width);
}

// The number is unsigned, so the text never has a sign: ('X', 15) gives "X17" and ('D', 15) gives
// "D15". An unlisted letter returns a lone blank without the letter.
std::string FormatOperand(char letter, uint16_t number) {
  std::string text(1, letter);
  switch (CharToOperandType(letter)) {
  case OpTypeX: case OpTypeY: case OpTypeA: case OpTypeB:
    text += IntToOctStr(number);
    return text;
  case OpTypeM: case OpTypeT: case OpTypeC: case OpTypeD:
    text += std::to_string(number);
    return text;
  default:
    return " ";
  }
}

std::string OperandValueToStr(char letter, int32_t value) {
  // This is handled before the switch because '\0' converts to OpTypeNull, which would fall to the
  // blank default.
  if (letter == '\0') return std::to_string(value);
  switch (CharToOperandType(letter)) {
  case OpTypeC: case OpTypeD: case OpTypeI: case OpTypeK: case OpTypeM: case OpTypeP: case OpTypeT:
    return std::to_string(value);
  case OpTypeA: case OpTypeB: case OpTypeX: case OpTypeY:
    return IntToOctStr(value);
  case OpTypeH: {
    char buffer[16];
    // The cast prints a negative value as its 32-bit pattern, so -1 becomes "ffffffff" before
    // upper-casing. Eight hex digits fit easily in 16 bytes.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(value), 16);
    std::string text(buffer, r.ptr);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    // Only a single digit is padded: 0x5 gives "05", while 0x1F stays "1F".
    if (text.size() < 2) text.insert(text.begin(), '0');
    return text;
  }
  case OpTypeF:
    return FloatBitsToStr(static_cast<uint32_t>(value));
  default:
    return " ";
  }
}

std::string SignalStateToStr(uint8_t state) {
  // State 1 has no text and, like any value above 4, gives "?".
  switch (state) {
  case 0: return "L";
  case 2: return "H";
  case 3: return "HF";
  case 4: return "LF";
  default: return "?";
  }
}

bool CheckSingleOperandIn(const TInstructionTable &table, const IInterruptionProvider *model,
                          const TSingleOperand &op, int slot, uint16_t code) {
  // An unknown code finds row 0, so it is checked as code 0: any slot number is accepted and the
  // kind's full table range applies.
  const TInstructions &instruction = FindInstructionByCode(table, code);
  // Only label instructions let a Null kind past this point; the range and model checks below
  // still apply to it.
  if (op.OpType == OpTypeNull && instruction.LDKind != ldLabel) return false;
  int64_t low = 0;
  int64_t high = 0;
  if (instruction.Code != 0) {
    if (slot < 1 || slot > 4) return false;
    const TOperandsArr &kinds = instruction.Operand(slot).Types;
    const int i = FindOperandInArray(op.OpType, kinds);
    if (i < 0) return false;
    // The slot's bounds can be narrower than the kind's table range. For example, a slot built
    // from "D (0..99)" accepts 0..99, not D's 0..391.
    low = kinds[static_cast<std::size_t>(i)].MinIndex;
    high = kinds[static_cast<std::size_t>(i)].MaxIndex;
  } else {
    const TOperand &row = OperandTypes[GetOperandTypeIndex(op.OpType)];
    low = row.MinIndex;
    high = row.MaxIndex;
  }
  // Value is 64-bit, so H and F patterns up to 4294967295 compare without overflow.
  if (op.Value < low || op.Value > high) return false;
  // With no model installed the model's "I" code word reads as 0 and its kind list as empty.
  const uint16_t interruptionCode = model ? model->InterruptionInstructionCode() : 0;
  // With no model installed the code is 0, so only the code-0 row can land here, and it is then
  // refused.
  if (instruction.Code == interruptionCode) {
    if (!model) return false;
    // The ranges are searched in order, and the first range whose mnemonic equals the
    // instruction's name and that contains the value accepts it.
    for (const TInterruptionRange &range : model->InterruptionRanges())
      if (range.Mnemonic == instruction.Name && range.FirstIndex <= op.Value && op.Value <= range.LastIndex)
        return true;
    return false;
  }
  return true;
}

bool CheckSingleOperand(const TSingleOperand &op, int slot, uint16_t code) {
  // Both shared pointers are held for the whole check, so a concurrent FillInstructionTable or
  // SetInterruptionProvider cannot release what the check reads.
  const auto table = InstructionTable();
  const auto model = GetInterruptionProvider();
  return CheckSingleOperandIn(*table, model.get(), op, slot, code);
}

bool CheckOperandValue(const TOperand &holder, int slot, uint16_t code) {
  // The holder's MinIndex and its value fields play no part in the check.
  return CheckSingleOperand({holder.OpType, holder.MaxIndex, holder.IndexType, holder.IndexNumber}, slot, code);
}

// ---------------------------------------------------------------------------------------------
// Interruption ranges

namespace {
TPublished<IInterruptionProvider> &InstalledProvider() {
  // A function-local static is initialised once, on the first call, and the language makes that
  // initialisation thread-safe.
  static TPublished<IInterruptionProvider> provider;
  return provider;
}
} // namespace

void SetInterruptionProvider(std::shared_ptr<const IInterruptionProvider> provider) {
  InstalledProvider().Store(std::move(provider));
}

std::shared_ptr<const IInterruptionProvider> GetInterruptionProvider() {
  return InstalledProvider().Load();
}

// ---------------------------------------------------------------------------------------------
// Instruction set and table

const TInstructionOperand &TInstructions::Operand(int slot) const {
  // Reads outside 1..4 get this shared empty slot, so GetOperandCount and similar loops can probe
  // without their own bounds check.
  static const TInstructionOperand unused;
  switch (slot) {
  case 1: return Operand1;
  case 2: return Operand2;
  case 3: return Operand3;
  case 4: return Operand4;
  default: return unused;
  }
}

TInstructionOperand &TInstructions::Operand(int slot) {
  switch (slot) {
  case 1: return Operand1;
  case 2: return Operand2;
  case 3: return Operand3;
  case 4: return Operand4;
  default: throw std::out_of_range("operand slot " + std::to_string(slot));
  }
}

namespace {
const TInstructionSetRow *FindSetRow(std::string_view mnemonic) {
  // The first row with that exact name wins. Each of the three lookups below scans the set again.
  for (const TInstructionSetRow &row : InstructionSet)
    if (row.Name == mnemonic) return &row;
  return nullptr;
}

// The low byte is shifted off first, so bit n here is code-word bit n+8. For example, 0x1800 sets
// Impulse (bit 11) and DWord (bit 12).
bool HighBit(uint16_t code, int bit) { return ((code >> 8) >> bit) & 1U; }
} // namespace

uint16_t GetInstructionCode(std::string_view mnemonic) {
  const TInstructionSetRow *row = FindSetRow(mnemonic);
  return row ? row->Code : 0;
}

uint8_t GetInstructionCellKind(std::string_view mnemonic) {
  const TInstructionSetRow *row = FindSetRow(mnemonic);
  // Only the low byte of the 16-bit CellKind is kept.
  return row ? static_cast<uint8_t>(row->CellKind & 0xFF) : 0;
}

std::string GetInstructionDescription(std::string_view mnemonic) {
  const TInstructionSetRow *row = FindSetRow(mnemonic);
  return row ? std::string(row->Description) : "Unknown";
}

void InitInstruction(TInstructions &row, std::string_view mnemonic) {
  row.Name = std::string(mnemonic);
  row.Code = GetInstructionCode(mnemonic);
  row.Description = GetInstructionDescription(mnemonic);
  row.CellKind = GetInstructionCellKind(mnemonic);
  // All three flags come from the code word, so an unknown mnemonic (code 0) gets false, false and
  // class 0.
  row.Impulse = HighBit(row.Code, ImpulseBit);
  row.DWord = HighBit(row.Code, DWordBit);
  // Bits 13..15 give a class of 0..7: 0xA000 has bits 13 and 15 set, giving 1 + 4 = 5.
  row.InstrClass = static_cast<uint8_t>(HighBit(row.Code, ClassBit0) + 2 * HighBit(row.Code, ClassBit1) +
                                        4 * HighBit(row.Code, ClassBit2));
}

void MakeOperandsArr(const TTypeOperandsArr &kinds, TInstructionOperand &slot) {
  // The early return comes before clear(), so an empty list leaves the slot's previous Types in
  // place.
  if (kinds.empty()) return;
  slot.Types.clear();
  for (const TOperandType kind : kinds) {
    const TOperand &row = OperandTypes[GetOperandTypeIndex(kind)];
    // Only kind, letter, index range and Enabled come from the table row; the index-register and
    // value-range fields stay at their defaults.
    TOperand element;
    element.OpType = kind;
    element.Letter = row.Letter;
    element.MaxIndex = row.MaxIndex;
    element.MinIndex = row.MinIndex;
    element.Enabled = row.Enabled;
    slot.Types.push_back(element);
  }
}

void SetInstructionOperands(const TInstructionOperand &s1, const TInstructionOperand &s2,
                            const TInstructionOperand &s3, const TInstructionOperand &s4,
                            TInstructions &row) {
  const TInstructionOperand *sources[4] = {&s1, &s2, &s3, &s4};
  for (int n = 1; n <= 4; ++n) {
    const TOperandsArr &from = sources[n - 1]->Types;
    // An empty source is skipped, so the row's slot of that number keeps whatever it held before.
    if (from.empty()) continue;
    TOperandsArr copy;
    copy.reserve(from.size());
    for (const TOperand &element : from) {
      TOperand e;
      e.OpType = element.OpType;
      e.Letter = element.Letter;
      e.MaxIndex = element.MaxIndex;
      e.MinIndex = element.MinIndex;
      e.Enabled = element.Enabled;
      copy.push_back(e);
    }
    row.Operand(n).Types = std::move(copy);
  }
}

namespace {
int64_t ParseBound(std::string_view text) {
  int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading '-' but not '+' or spaces, and the end check rejects trailing
  // text: "-5" parses, "5x" throws.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    throw std::logic_error("instruction table: bad range bound '" + std::string(text) + "'");
  return value;
}

// "a..b" into its two bounds.
std::pair<int64_t, int64_t> ParseRange(std::string_view text) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos)
    throw std::logic_error("instruction table: bad range '" + std::string(text) + "'");
  // The split is at the first "..": "0..99" gives {0, 99}, while "..5" throws because its lower
  // bound is empty.
  return {ParseBound(text.substr(0, dots)), ParseBound(text.substr(dots + 2))};
}

// Builds one slot of a family row: its kinds, then the range that narrows them.
TInstructionOperand BuildSlot(const TFamilySlot &row) {
  TInstructionOperand slot;
  if (row.Kinds.empty()) return slot;
  std::string_view letters = row.Kinds;
  std::string_view range;
  TTypeOperandsArr kinds;
  // "number a..b" makes a single OpTypeEmpty element, with a..b as its range.
  if (letters.starts_with("number ")) {
    kinds.push_back(OpTypeEmpty);
    range = letters.substr(7);
  } else {
    const std::size_t open = letters.find(" (");
    if (open != std::string_view::npos) {
      if (!letters.ends_with(")"))
        throw std::logic_error("instruction table: bad slot '" + std::string(row.Kinds) + "'");
      // The length drops " (" and the final ")": "XY (0..7)" gives the range "0..7" and the
      // letters "XY".
      range = letters.substr(open + 2, letters.size() - open - 3);
      letters = letters.substr(0, open);
    }
    // Every character must be a kind letter, so letters are written with no separators; a blank
    // throws.
    for (const char c : letters) {
      const TOperandType kind = CharToOperandType(c);
      if (kind == OpTypeNull)
        throw std::logic_error("instruction table: bad kind letter in '" + std::string(row.Kinds) + "'");
      kinds.push_back(kind);
    }
  }
  MakeOperandsArr(kinds, slot);
  // A given range replaces MinIndex and MaxIndex for every kind in the slot alike.
  if (!range.empty()) {
    const auto [low, high] = ParseRange(range);
    for (TOperand &element : slot.Types) {
      element.MinIndex = low;
      element.MaxIndex = high;
    }
  }
  return slot;
}
} // namespace

std::shared_ptr<const TInstructionTable> BuildInstructionTable() {
  auto table = std::make_shared<TInstructionTable>();
  table->reserve(InstructionCount);
  for (const TInstructionFamily &family : InstructionFamilies) {
    TInstructionOperand slots[4];
    // Slots are built once per family and copied into each of its members.
    for (int n = 0; n < 4; ++n) slots[n] = BuildSlot(family.Slots[n]);
    for (const TFamilyMember &member : family.Members) {
      // An empty name ends the member list; any entries after it are never read.
      if (member.Name.empty()) break;
      TInstructions row;
      row.Group = 12;
      InitInstruction(row, member.Name);
      row.LDKind = family.LDKind;
      SetInstructionOperands(slots[0], slots[1], slots[2], slots[3], row);
      for (int n = 0; n < 4; ++n) {
        // n+1 is always 1..4 here, so the throwing Operand overload cannot throw; Role and
        // Description are set only for used slots.
        if (family.Slots[n].Kinds.empty()) continue;
        row.Operand(n + 1).Role = std::string(family.Slots[n].Role);
        row.Operand(n + 1).Description = std::string(family.Slots[n].Description);
      }
      row.Group = family.Group;
      table->push_back(std::move(row));
    }
  }
  // A family table that yields a different number of rows throws logic_error rather than
  // publishing a table of the wrong size.
  if (table->size() != static_cast<std::size_t>(InstructionCount))
    throw std::logic_error("instruction table: " + std::to_string(table->size()) + " rows");
  return table;
}

namespace {
TPublished<TInstructionTable> &PublishedTable() {
  // If BuildInstructionTable throws, the exception leaves this call and the language retries the
  // initialisation on the next call.
  static TPublished<TInstructionTable> table{BuildInstructionTable()};
  return table;
}
} // namespace

void FillInstructionTable() { PublishedTable().Store(BuildInstructionTable()); }

std::shared_ptr<const TInstructionTable> InstructionTable() { return PublishedTable().Load(); }

const TInstructions &FindInstructionByName(const TInstructionTable &table, std::string_view mnemonic) {
  for (const TInstructions &row : table)
    if (row.Name == mnemonic) return row;
  // On a miss, row 0 is returned. front() needs a non-empty table; tables from
  // BuildInstructionTable always hold 241 rows.
  return table.front();
}

const TInstructions &FindInstructionByCode(const TInstructionTable &table, uint16_t code) {
  for (const TInstructions &row : table)
    if (row.Code == code) return row;
  return table.front();
}

TInstructions FindInstructionByName(std::string_view mnemonic) {
  // The row is copied out, so the result stays valid after this shared pointer, and perhaps the
  // replaced table with it, is released.
  const auto table = InstructionTable();
  return FindInstructionByName(*table, mnemonic);
}

TInstructions FindInstructionByCode(uint16_t code) {
  const auto table = InstructionTable();
  return FindInstructionByCode(*table, code);
}

TInstructions GetDefaultInstruction(uint8_t cellKind) {
  switch (cellKind) {
  case ckLD: return FindInstructionByName("LD");
  case ckLDI: return FindInstructionByName("LDI");
  case ckOUT: return FindInstructionByName("OUT");
  case ckLDF: return FindInstructionByName("LDF");
  case ckLDP: return FindInstructionByName("LDP");
  // All four transfer-cell kinds stand for the same "LD&" row.
  case ckTransStart: case ckTransOperand1: case ckTransOperand2: case ckTransEnd:
    return FindInstructionByName("LD&");
  case ckINV: return FindInstructionByName("INV");
  default: return FindInstructionByCode(0);
  }
}

TInstructions GetCellInstruction(const ILadderGrid &grid, int row, int col) {
  const bool inside = row >= 0 && row < grid.RowCount() && col >= 0 && col < grid.ColCount();
  static const std::string none;
  // Layers[0] holds the cell's kind names, searched below as substrings. Note that Cell takes
  // (row, col) while CellText below takes (col, row).
  const std::string &kinds = inside ? grid.Cell(row, col).Layers[0] : none;
  TInstructions result = FindInstructionByCode(0);
  // A later match replaces an earlier one: "LDI;" matches "LD" first, then "LDI".
  for (const uint8_t kind : {ckLD, ckLDI, ckOUT, ckLDF, ckLDP, ckTransStart, ckInstrStart, ckINV})
    if (kinds.find(GetCellKindName(kind)) != std::string::npos) result = GetDefaultInstruction(kind);
  // A transfer or box cell takes its mnemonic from the grid text, overriding the default; text not
  // in the table gives row 0.
  if (kinds.find("TransStart") != std::string::npos || kinds.find("InstrStart") != std::string::npos)
    result = FindInstructionByName(grid.CellText(col, row));
  return result;
}

int GetOperandCount(const TInstructions &instruction) {
  int count = 0;
  while (count < 4 && !instruction.Operand(count + 1).Types.empty()) ++count;
  return count;
}

uint8_t GetInstructionCellCount(const TInstructions &instruction) {
  uint8_t base = 0;
  switch (instruction.LDKind) {
  case ldBox: case ldInversion: case ldCompareStart: case ldCompareSeries: case ldCompareParallel:
    base = 1;
    break;
  case ldCoil:
    base = 255;
    break;
  default:
    base = 0;
  }
  int used = 0;
  // Unlike GetOperandCount, this counts every used slot, gaps included.
  for (int n = 1; n <= 4; ++n)
    if (!instruction.Operand(n).Types.empty()) ++used;
  // A box with two used slots gives 3. A coil with one slot gives 256, which wraps to 0.
  return static_cast<uint8_t>((base + used) % 256);
}

namespace {
const TCellKind *FindCellKind(uint8_t kind) {
  for (const TCellKind &row : CellKinds)
    if (row.Kind == kind) return &row;
  return nullptr;
}
} // namespace

std::string GetCellKindName(uint8_t kind) {
  const TCellKind *row = FindCellKind(kind);
  return row ? std::string(row->Name) : std::string();
}

std::string GetCellImageName(uint8_t kind) {
  const TCellKind *row = FindCellKind(kind);
  return row ? std::string(row->Picture) : "IMG_temp";
}

std::string GetCellImageByKindName(std::string_view name) {
  for (const TCellKind &row : CellKinds)
    if (row.Name == name) return std::string(row.Picture);
  return "IMG_temp";
}

bool ParseCellKindName(std::string_view text, uint8_t &kind) {
  for (const TCellKind &row : CellKinds)
    if (text.size() == row.Name.size() + 1 && text.starts_with(row.Name) && text.back() == ';') {
      kind = row.Kind;
      return true;
    }
  return false;
}

std::string GetFirstWord(std::string_view text) {
  // With no blank or tab, find_first_of gives npos and substr takes the whole text. A leading
  // blank gives an empty word.
  return std::string(text.substr(0, text.find_first_of(" \t")));
}

bool IsOutputLine(std::string_view line) {
  const auto table = InstructionTable();
  // A first word not in the table reads row 0, and row 0's cell kind then decides.
  const TInstructions &instruction = FindInstructionByName(*table, GetFirstWord(line));
  return instruction.CellKind == ckOUT || instruction.CellKind == ckInstrStart;
}

bool IsConditionalInstruction(std::string_view mnemonic) {
  static constexpr std::string_view Unconditional[] = {"SRET", "IRET", "FOR", "NEXT", "EI",
                                                       "DI",   "END",  "FEND", "NOP"};
  // The comparison is exact, so lower-case "end" counts as conditional.
  return std::find(std::begin(Unconditional), std::end(Unconditional), mnemonic) == std::end(Unconditional);
}
