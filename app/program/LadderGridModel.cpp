/*
 * Answers read-only questions about ladder cells by searching layer 0, the list of kind names
 * written into a cell. GetCellConnections folds those names into a bit mask, and most predicates
 * are built on that mask. GetCellElementKind maps the same names to a single cell kind, which
 * GetInstructionAtCell uses to find the instruction under a cell. An instruction that spans
 * several cells is recognised by its start cell and the operand cells to its right in the same
 * row. Only GetInstructionAtCell changes the grid: it moves the current cell to the instruction's
 * start.
 */
#include "LadderGridModel.h"

#include <algorithm>
#include <array>

namespace {

const std::string &Kinds(const ILadderGrid &grid, int row, int col) { return grid.Cell(row, col).Layers[0]; }

// These are the inner operand cells of both instruction forms; GetInstructionStartOffset walks
// back from a cell that carries one of them.
constexpr std::array<std::string_view, 6> OperandKindNames = {
    "TransOperand1", "TransOperand2", "InstrOperand1", "InstrOperand2", "InstrOperand3", "InstrOperand4"};

bool HasOperandKind(std::string_view layer0) {
  return std::any_of(OperandKindNames.begin(), OperandKindNames.end(),
                     [layer0](std::string_view name) { return LayerHasKind(layer0, name); });
}

bool HasStartKind(std::string_view layer0) {
  return LayerHasAnyKind(layer0, {"TransStart", "InstrStart"});
}

} // namespace

// This is a plain substring search, so "LD" also matches "LDI", "LDF" and "LDP";
// GetCellElementKind relies on its testing order to tell them apart.
bool LayerHasKind(std::string_view layer0, std::string_view kindName) {
  return layer0.find(kindName) != std::string_view::npos;
}

bool LayerHasAnyKind(std::string_view layer0, std::initializer_list<std::string_view> kindNames) {
  return std::any_of(kindNames.begin(), kindNames.end(),
                     [layer0](std::string_view name) { return LayerHasKind(layer0, name); });
}

bool IsGridCell(const ILadderGrid &grid, int row, int col) {
  return row >= 0 && row < grid.RowCount() && col >= 0 && col < grid.ColCount();
}

bool IsLadderCell(const ILadderGrid &grid, int row, int col) {
  return row >= 0 && row < grid.RowCount() && col >= FirstLadderColumn && col < grid.ColCount();
}

uint8_t GetCellConnections(const ILadderGrid &grid, int row, int col) {
  if (!IsLadderCell(grid, row, col)) return 0;
  const std::string &k = Kinds(grid, row, col);
  // The rail counts as both vertical halves. The "LD" test also catches LDI, LDF and LDP.
  // cmElement is set whenever the contact or instruction bit is set, so a cell holding only lines
  // has no element bit.
  uint8_t mask = 0;
  if (LayerHasKind(k, "HLine")) mask |= cmHLine;
  if (LayerHasAnyKind(k, {"VLine1", "CommonBus"})) mask |= cmVLine1;
  if (LayerHasAnyKind(k, {"VLine2", "CommonBus"})) mask |= cmVLine2;
  if (LayerHasAnyKind(k, {"LD", "TransStart", "TransOperand1", "TransOperand2", "TransEnd", "INV"}))
    mask |= cmContact;
  if (LayerHasAnyKind(k, {"InstrStart", "InstrOperand1", "InstrOperand2", "InstrOperand3", "InstrOperand4",
                          "InstrEnd", "OUT"}))
    mask |= cmInstruction;
  if (mask & (cmContact | cmInstruction)) mask |= cmElement;
  return mask;
}

bool CellHasInstruction(const ILadderGrid &grid, int row, int col) {
  return (GetCellConnections(grid, row, col) & cmInstruction) != 0;
}

bool CellHasContact(const ILadderGrid &grid, int row, int col) {
  return (GetCellConnections(grid, row, col) & cmContact) != 0;
}

bool CellHasINV(const ILadderGrid &grid, int row, int col) {
  return IsLadderCell(grid, row, col) && LayerHasKind(Kinds(grid, row, col), "INV");
}

// INV also sets cmContact, so it has to be excluded by name to leave only plain contacts.
bool CellHasPlainContact(const ILadderGrid &grid, int row, int col) {
  return CellHasContact(grid, row, col) && !LayerHasKind(Kinds(grid, row, col), "INV");
}

bool IsInstructionCell(const ILadderGrid &grid, int row, int col) {
  if (!IsLadderCell(grid, row, col)) return false;
  const std::string &k = Kinds(grid, row, col);
  return HasStartKind(k) || HasOperandKind(k) || LayerHasAnyKind(k, {"TransEnd", "InstrEnd"});
}

bool IsInstructionStartCell(const ILadderGrid &grid, int row, int col) {
  return IsLadderCell(grid, row, col) && HasStartKind(Kinds(grid, row, col));
}

bool CellHasVLine1(const ILadderGrid &grid, int row, int col) {
  if (!IsLadderCell(grid, row, col)) return false;
  // The first ladder column counts as having both vertical halves even when its layer 0 is empty,
  // because the rail stands there.
  return col == FirstLadderColumn || (GetCellConnections(grid, row, col) & cmVLine1) != 0;
}

bool CellHasVLine2(const ILadderGrid &grid, int row, int col) {
  if (!IsLadderCell(grid, row, col)) return false;
  return col == FirstLadderColumn || (GetCellConnections(grid, row, col) & cmVLine2) != 0;
}

bool IsCellEmpty(const ILadderGrid &grid, int row, int col) {
  return (GetCellConnections(grid, row, col) & cmElement) == 0;
}

bool IsContactOrHLine(const ILadderGrid &grid, int row, int col) {
  return (GetCellConnections(grid, row, col) & (cmContact | cmHLine)) != 0;
}

bool GetCellElementKind(const ILadderGrid &grid, int row, int col, uint8_t &kind) {
  kind = 0;
  if (!IsGridCell(grid, row, col)) return false;
  struct TKindName {
    uint8_t Kind;
    std::string_view Name;
  };
  // Tested in this order; the last one found counts ("LDI;" finds "LD", then "LDI").
  static constexpr std::array<TKindName, 15> Order = {{
      {ckInstrStart, "InstrStart"}, {ckInstrOperand1, "InstrOperand1"}, {ckInstrOperand2, "InstrOperand2"},
      {ckInstrOperand3, "InstrOperand3"}, {ckInstrOperand4, "InstrOperand4"}, {ckTransStart, "TransStart"},
      {ckTransOperand1, "TransOperand1"}, {ckTransOperand2, "TransOperand2"}, {ckLD, "LD"}, {ckLDI, "LDI"},
      {ckLDF, "LDF"}, {ckLDP, "LDP"}, {ckINV, "INV"}, {ckOUT, "OUT"}, {ckLabel, "Label"},
  }};
  const std::string &k = Kinds(grid, row, col);
  for (const TKindName &entry : Order)
    if (LayerHasKind(k, entry.Name)) kind = entry.Kind;
  return kind != 0;
}

uint8_t GetInstructionStartOffset(const ILadderGrid &grid, int row, int col) {
  if (!IsLadderCell(grid, row, col) || !HasOperandKind(Kinds(grid, row, col))) return 0;
  // The search starts at offset 0, so a cell carrying both an operand name and a start name gives
  // 0. Example: an InstrOperand2 cell in column 7 with InstrStart in column 5 gives 2; if no start
  // lies in columns 7 down to 3, it also gives 0.
  for (int offset = 0; offset <= 4 && col - offset >= FirstLadderColumn; ++offset)
    if (HasStartKind(Kinds(grid, row, col - offset))) return static_cast<uint8_t>(offset);
  return 0;
}

bool GetInstructionAtCell(ILadderGrid &grid, int row, int col, TInstructions &instruction) {
  const auto table = InstructionTable();
  // The first table row is the result for every false return that happens before a lookup.
  instruction = table->front();
  uint8_t kind = 0;
  if (!GetCellElementKind(grid, row, col, kind)) return false;
  int offset = 0;
  switch (kind) {
  case ckLD: case ckLDI: case ckOUT: case ckLDF: case ckLDP: case ckINV:
    instruction = GetDefaultInstruction(kind);
    return true;
  case ckLabel: {
    // A label cell reads mnemonic, blank, operand; an empty one names nothing.
    const std::string text = grid.CellText(col, row);
    if (text.empty()) return false;
    // Only the first character names the instruction, so the label "P 3" is looked up as "P".
    instruction = FindInstructionByName(*table, text.substr(0, 1));
    return true;
  }
  // Each operand kind sits at a fixed distance from its start cell. For example, TransOperand2 in
  // column 9 means the start cell is column 7.
  case ckTransStart: case ckInstrStart: offset = 0; break;
  case ckTransOperand1: case ckInstrOperand1: offset = 1; break;
  case ckTransOperand2: case ckInstrOperand2: offset = 2; break;
  case ckInstrOperand3: offset = 3; break;
  case ckInstrOperand4: offset = 4; break;
  default: return false;
  }
  const int start = col - offset;
  if (start < FirstLadderColumn) return false;
  instruction = FindInstructionByName(*table, grid.CellText(start, row));
  // A start text that names no instruction gives Code 0 and false, and the current cell stays
  // where it was.
  if (instruction.Code == 0 || !IsInstructionCell(grid, row, col)) return false;
  grid.LDCol = start;
  grid.LDRow = row;
  grid.SelectCurrentCell();
  // LDInstrStartCol is taken only after SelectCurrentCell has run.
  grid.LDInstrStartCol = grid.LDCol;
  return true;
}

std::string GetCellLineKinds(const ILadderGrid &grid, int row, int col) {
  if (col == FirstLadderColumn) return std::string(CommonBusItem);
  std::string kinds;
  if (CellHasVLine1(grid, row, col)) kinds += "VLine1;";
  if (CellHasVLine2(grid, row, col)) kinds += "VLine2;";
  return kinds;
}

int FindRowByCellText(const ILadderGrid &grid, std::string_view text, int direction, int startRow) {
  const int rows = grid.RowCount();
  if ((direction != 0 && direction != 1) || rows <= 0) return -1;
  int row = startRow;
  if (row < 0) row = direction == 0 ? 0 : rows - 1;
  if (row > rows - 1) row = rows - 1;
  // Only the last five columns are searched, never left of the first ladder column. With 15
  // columns that is columns 10..14; with 6 columns, max(1, 3) gives columns 3..5.
  const int firstCol = std::max(grid.ColCount() - 5, static_cast<int>(FirstLadderColumn));
  const int step = direction == 0 ? 1 : -1;
  for (; row >= 0 && row < rows; row += step)
    for (int col = firstCol; col < grid.ColCount(); ++col)
      if (grid.CellText(col, row) == text) return row;
  return -1;
}
