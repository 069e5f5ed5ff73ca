/*
 * Edits the ladder diagram through ILadderGrid: placing contacts, coils, comparisons, instruction
 * boxes, labels and lines, adding and removing columns and rows, drawing previews in layer 4, and
 * deleting elements. Layer 0 of a cell is a list of kind items, each ending in ";". A placement
 * rebuilds that list from the line items the cell keeps plus the new kind. The operations move the
 * shared cursor LDCol/LDRow as they write, and most finish with SelectCurrentCell, which clamps
 * the cursor into the grid. InsertInstruction runs CheckSpaceForInstruction first, which may add
 * columns and a row, while previews set LDPlacementAllowed, which ClearVirtualInstructions resets.
 */
#include "LadderGridEditing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "LadderDiagram.h"

// The rows' moves keep the margin columns in place, the label column moves with the diagram.
static_assert(FixedLadderColumns == LabelColumn);

namespace {

// ---- small helpers over layer 0 -------------------------------------------------------------

std::string &Layer(ILadderGrid &grid, int row, int col, int layer) {
  // The reference points into the record LDCells returns; the layer index must lie in 0..4, the
  // size of TLDMLayers::Layers.
  return grid.LDCells(row, col).Layers[static_cast<std::size_t>(layer)];
}
std::string &Layer0(ILadderGrid &grid, int row, int col) { return Layer(grid, row, col, 0); }

// Lengths first, then letter by letter through toupper; the cast to unsigned char keeps bytes
// above 127 from reaching toupper as negative values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Removes every occurrence of item (compared without regard to letter case when asked).
std::string RemoveItem(std::string_view text, std::string_view item, bool anyCase) {
  // Scans left to right: where the text at i starts with item, the whole item is skipped,
  // otherwise one character is copied, so matches never overlap. Example:
  // RemoveItem("VLine1;LD;VLine1;", "VLine1;", false) gives "LD;".
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view here = text.substr(i, item.size());
    if (here.size() == item.size() && (anyCase ? EqualsNoCase(here, item) : here == item)) {
      i += item.size();
      continue;
    }
    out += text[i++];
  }
  return out;
}

bool CurrentCellInGrid(const ILadderGrid &grid) { return IsGridCell(grid, grid.LDRow, grid.LDCol); }

// The line kinds a placed element keeps: the rail in the first ladder column, then the vertical
// line halves the cell had.
std::string KeptLineKinds(const ILadderGrid &grid, int row, int col) {
  // The rail comes from the column, not from the old content, so a cell in the first ladder column
  // gets it even if it lacked it. An HLine or element kind in the old content is dropped, so
  // "VLine2;HLine;" in a later column keeps only "VLine2;".
  const std::string &old = grid.Cell(row, col).Layers[0];
  std::string kinds;
  if (col == FirstLadderColumn) kinds += CommonBusItem;
  if (LayerHasKind(old, "VLine1")) kinds += "VLine1;";
  if (LayerHasKind(old, "VLine2")) kinds += "VLine2;";
  return kinds;
}

// Only the vertical line halves of a cell (never the rail).
std::string VerticalItems(std::string_view layer0) {
  std::string kinds;
  if (LayerHasKind(layer0, "VLine1")) kinds += "VLine1;";
  if (LayerHasKind(layer0, "VLine2")) kinds += "VLine2;";
  return kinds;
}

// Leaves the element kinds and any HLine item; the rail is removed in any letter case, the
// vertical halves only in their exact spelling.
std::string WithoutLineItems(std::string_view layer0) {
  std::string kinds = RemoveItem(layer0, CommonBusItem, true);
  kinds = RemoveItem(kinds, "VLine1;", false);
  return RemoveItem(kinds, "VLine2;", false);
}

std::string KindItem(uint8_t cellKind) { return GetCellKindName(cellKind) + ";"; }

// Layer 2 changes only when a register map exists and the operand equals one of its D register
// texts exactly; otherwise the cell keeps what layer 2 held.
void PutRegisterCaption(ILadderGrid &grid, int row, int col, const std::string &operand) {
  const ILadderRegisters *registers = grid.Registers();
  if (!registers) return;
  if (const auto reg = registers->FindByDRegister(operand)) Layer(grid, row, col, 2) = reg->Caption;
}

// These kinds sit at the right end of the row, with horizontal lines leading to them from the
// cursor, so CheckSpaceForInstruction checks up to the last column for them.
bool IsRightAligned(uint8_t cellKind) { return cellKind == ckInstrStart || cellKind == ckOUT; }

// When these are placed, vertical halves in the checked cells do not count as occupied, and an
// element ending exactly in the last column first gets a new column.
bool IsContactLikeKind(uint8_t cellKind) {
  return cellKind == ckLD || cellKind == ckLDI || cellKind == ckLDF || cellKind == ckLDP || cellKind == ckTransStart ||
         cellKind == ckINV;
}

// ---- the motor-command description texts ----------------------------------------------------

struct TCommandText {
  int Value;
  std::string_view Text;
};

// clang-format off
constexpr std::array<TCommandText, 11> MotionCommandTexts = {{
  {0,  "RUN"},
  {1,  "MOVE OFFSET by TARGET_POS"},
  {2,  "MOVE SHORT_WAY to TARGET_POS"},
  {3,  "MOVE to TARGET_POS"},
  {4,  "GO HOME"},
  {5,  "GO_UNTIL; S_STOP"},
  {6,  "GO_UNTIL; FRONT; S_STOP"},
  {7,  "GO_UNTIL; H_STOP"},
  {8,  "GO_UNTIL; FRONT; H_STOP"},
  {9,  "GO_UNTIL; RELEASE"},
  {10, "GO_UNTIL; FRONT_RELEASE"},
}};

// There is no microstepping entry 6.
constexpr std::array<TCommandText, 8> MicrostepTexts = {{
  {0, "MICROSTEPPING 1/1"},
  {1, "MICROSTEPPING 1/2"},
  {2, "MICROSTEPPING 1/4"},
  {3, "MICROSTEPPING 1/8"},
  {4, "MICROSTEPPING 1/16"},
  {5, "MICROSTEPPING 1/32"},
  {7, "MICROSTEPPING 1/128"},
  {8, "MICROSTEPPING 1/256"},
}};
// clang-format on

// The entry for a bare number text ("3", compared as text) or a K constant ("K3", by value).
template <std::size_t N> std::string LookUpCommandText(const std::array<TCommandText, N> &table, std::string_view op1) {
  // First an exact text match on the decimal value, so "3" finds 3 but "03" finds nothing; then a
  // K constant is parsed, so "K03" also finds 3. Anything else, or a value with no entry (the
  // microstepping table has no 6), gives an empty text, which callers take as no description.
  for (const TCommandText &entry : table)
    if (op1 == std::to_string(entry.Value)) return std::string(entry.Text);
  if (op1.size() < 2 || op1.front() != 'K') return {};
  int value = 0;
  const char *first = op1.data() + 1;
  const char *last = op1.data() + op1.size();
  // from_chars must take every character after the K: "K3x" stops early and an overflowing value
  // reports an error, and both give an empty text.
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return {};
  for (const TCommandText &entry : table)
    if (entry.Value == value) return std::string(entry.Text);
  return {};
}

// Layers 1 and 3 (and 2 of the operand cells) of a MOV or DMOV box whose second operand
// names a register of the current model; start is the box's start column.
void WriteMotorCommandDescription(ILadderGrid &grid, const TInstructions &instruction, int row, int start,
                                  const std::string &op1, const std::string &op2) {
  // Without a register map, or when the second operand names none of its registers, layer 1 of the
  // box's first three cells is cleared; layers 2 and 3 stay as they are.
  const ILadderRegisters *registers = grid.Registers();
  const auto reg2 = registers ? registers->FindByDRegister(op2) : std::nullopt;
  if (!reg2) {
    for (int i = 0; i < 3; ++i) Layer(grid, row, start + i, 1).clear();
    return;
  }
  // A MOV into a 1- or 16-bit register reads "Set <target caption> = <source>"; the source shows
  // its caption when it is itself a 1-bit register and its text otherwise.
  if (instruction.Name == "MOV" && (reg2->BitWidth == 1 || reg2->BitWidth == 16)) {
    const auto reg1 = registers->FindByDRegister(op1);
    const bool op1IsBit = reg1 && reg1->BitWidth == 1;
    std::string text = "Set " + reg2->Caption + " = " + (op1IsBit ? reg1->Caption : op1);
    std::string setting;
    // A plain source moved into the motion-command or microstepping register gets the table text
    // as description, and the "Set" text goes to layer 3. Example: MOV K3 into the motion-command
    // register shows "MOVE to TARGET_POS". Without a table entry the "Set" text is in both layers.
    if (!op1IsBit) {
      if (op2 == registers->MotionCommandRegisterText()) {
        setting = text;
        if (std::string entry = MotionCommandText(op1); !entry.empty()) text = std::move(entry);
      }
      if (op2 == registers->MicrostepRegisterText()) {
        setting = text;
        if (std::string entry = MicrostepText(op1); !entry.empty()) text = std::move(entry);
      }
    }
    // The same texts go into the start cell and both operand cells, so any of the three shows
    // them.
    for (int i = 0; i < 3; ++i) {
      Layer(grid, row, start + i, 1) = text;
      Layer(grid, row, start + i, 3) = setting;
    }
  } else if (instruction.Name == "DMOV" && reg2->BitWidth == 32) {
    for (int i = 0; i < 3; ++i) Layer(grid, row, start + i, 1) = "Set " + reg2->Caption + " = " + op1;
  }
  // With a description present, the operand cells drop their register captions; otherwise the
  // target operand cell shows its register's caption. The caller runs this once the second operand
  // cell exists, so start + 2 lies inside the grid.
  if (!Layer(grid, row, start + 2, 1).empty()) {
    Layer(grid, row, start + 1, 2).clear();
    Layer(grid, row, start + 2, 2).clear();
  } else {
    Layer(grid, row, start + 2, 2) = reg2->Caption;
  }
}

// ---- rows shifted by AddColumn ----------------------------------------------------------------

void MoveCell(ILadderGrid &grid, int row, int from, int to, int firstLayer, int lastLayer) {
  // Copies layers firstLayer..lastLayer and the text within one row; the source cell is left
  // unchanged, and layer 0 is for the caller to write.
  for (int layer = firstLayer; layer <= lastLayer; ++layer) Layer(grid, row, to, layer) = grid.Cell(row, from).Layers[layer];
  grid.SetCellText(to, row, grid.CellText(from, row));
}

// The grid has grown by one column; an output (coil or box) ending in the old last column
// moves into the new one and the freed cell becomes a line segment. The rail and the vertical
// line halves stay in their columns, so lines crossing the row stay joined.
void ShiftRowOutputRight(ILadderGrid &grid, int row) {
  // Runs after the column count grew, so the old last column is the new count minus 2; only rows
  // whose old last cell ends an element change.
  const int oldLast = grid.ColCount() - 2;
  if (oldLast < FirstLadderColumn) return;
  if (!LayerHasAnyKind(grid.Cell(row, oldLast).Layers[0], {"InstrEnd", "OUT"})) return;
  // The walk back to the element's start covers at most the five columns up to the old last, room
  // for a start cell and four operand cells; a coil's own cell stops it at once.
  const int lowest = std::max(grid.ColCount() - 6, static_cast<int>(FirstLadderColumn));
  int start = oldLast;
  while (start > lowest && !LayerHasAnyKind(grid.Cell(row, start).Layers[0], {"InstrStart", "OUT"})) --start;
  // The vertical halves are taken before any cell moves, because the loop below overwrites cells
  // and each destination must keep its own halves, not those of the cell moving in. The new last
  // column has no entry filled, so it gets none.
  std::vector<std::string> lines(static_cast<std::size_t>(grid.ColCount()));
  for (int col = start; col <= oldLast; ++col) lines[col] = VerticalItems(grid.Cell(row, col).Layers[0]);
  // Right to left, so each source cell is read before it is overwritten. Example: a coil in old
  // last column 8 of a grid now 10 wide moves to 9, and column 8 becomes its own halves plus
  // "HLine;".
  for (int col = oldLast; col >= start; --col) {
    const std::string moved = WithoutLineItems(grid.Cell(row, col).Layers[0]);
    MoveCell(grid, row, col, col + 1, 1, 3);
    Layer0(grid, row, col + 1) = lines[col + 1] + moved;
  }
  // The freed start cell becomes a line segment, keeping the rail in the first ladder column and
  // its own halves; layers 1 to 3 and its text go.
  Layer0(grid, row, start) = (start == FirstLadderColumn ? std::string(CommonBusItem) : std::string()) + lines[start] + "HLine;";
  for (int layer = 1; layer <= 3; ++layer) Layer(grid, row, start, layer).clear();
  grid.SetCellText(start, row, "");
}

// Every row opens an empty cell at column s: the cells from s on move one right (the rail
// never moves), cell s is left empty (with the rail in the first ladder column).
void ShiftRowFromColumn(ILadderGrid &grid, int row, int s) {
  // Right to left, so each source is read before being overwritten. Here the vertical halves move
  // with the cells, since every row shifts from the same column; only the rail is stripped from
  // moving cells.
  for (int col = grid.ColCount() - 1; col > s; --col) {
    MoveCell(grid, row, col - 1, col, 1, 3);
    Layer0(grid, row, col) = RemoveItem(grid.Cell(row, col - 1).Layers[0], CommonBusItem, true);
  }
  Layer0(grid, row, s) = s == FirstLadderColumn ? std::string(CommonBusItem) : std::string();
  for (int layer = 1; layer <= 3; ++layer) Layer(grid, row, s, layer).clear();
  grid.SetCellText(s, row, "");
}

// ---- deletion -------------------------------------------------------------------------------

// A cell's vertical line halves go: the matching halves in the cells above and below go too.
void DropVerticalPartners(ILadderGrid &grid, int row, int col) {
  // VLine1 is the half joining the cell below (whose partner is its VLine2), VLine2 the half
  // joining the cell above. Only the neighbours change, and a neighbour beyond the top or bottom
  // row is skipped.
  const std::string &kinds = grid.Cell(row, col).Layers[0];
  const bool down = LayerHasKind(kinds, "VLine1");
  const bool up = LayerHasKind(kinds, "VLine2");
  if (down && row < grid.RowCount() - 1) Layer0(grid, row + 1, col) = RemoveItem(grid.Cell(row + 1, col).Layers[0], "VLine2;", true);
  if (up && row > 0) Layer0(grid, row - 1, col) = RemoveItem(grid.Cell(row - 1, col).Layers[0], "VLine1;", true);
}

bool HasOperandKind(std::string_view kinds) {
  return LayerHasAnyKind(kinds, {"InstrOperand1", "InstrOperand2", "InstrOperand3", "InstrOperand4", "TransOperand1",
                                 "TransOperand2"});
}

// Cells inside an instruction or comparison: its operand cells and any cell carrying an end mark.
bool HasInnerKind(std::string_view kinds) {
  return HasOperandKind(kinds) || LayerHasAnyKind(kinds, {"InstrEnd", "TransEnd"});
}

// Deletes the element covering a cell; outside the grid nothing happens. An operand cell first
// leads the cursor left to its instruction's start, stopping at the first ladder column, so the
// whole instruction goes wherever it is hit.
void DeleteOne(ILadderGrid &grid, int row, int col, int regionFirstCol) {
  if (!IsGridCell(grid, row, col)) return;
  grid.LDCol = col;
  grid.LDRow = row;
  DropVerticalPartners(grid, row, col);
  if (HasOperandKind(grid.Cell(row, col).Layers[0])) {
    while (grid.LDCol > FirstLadderColumn && HasOperandKind(grid.Cell(row, grid.LDCol).Layers[0])) --grid.LDCol;
    DropVerticalPartners(grid, row, grid.LDCol);
  }
  // The start or single cell is emptied, keeping the rail only in the first ladder column; its own
  // vertical halves go along with their partners.
  grid.SetCellText(grid.LDCol, row, "");
  Layer0(grid, row, grid.LDCol) = grid.LDCol == FirstLadderColumn ? std::string(CommonBusItem) : std::string();
  // Through the instruction's end cell: the walk stops at its end mark and never enters the
  // start of another instruction (nor takes the rail).
  bool ended = false;
  // Each pass clears layers 1 to 3 of the cell just emptied, then steps right while the next cell
  // is inner. Example: a box at 5 to 7 hit at 6 is emptied from 5; after 7, which carries the end
  // mark, one more pass clears its layers and stops.
  while (true) {
    for (int layer = 1; layer <= 3; ++layer) Layer(grid, row, grid.LDCol, layer).clear();
    if (ended || grid.LDCol >= grid.ColCount() - 1) break;
    ++grid.LDCol;
    const std::string &next = grid.Cell(row, grid.LDCol).Layers[0];
    if (!HasInnerKind(next) || LayerHasAnyKind(next, {"TransStart", "InstrStart"})) break;
    ended = LayerHasAnyKind(next, {"InstrEnd", "TransEnd"});
    DropVerticalPartners(grid, row, grid.LDCol);
    grid.SetCellText(grid.LDCol, row, "");
    Layer0(grid, row, grid.LDCol) = grid.LDCol == FirstLadderColumn ? std::string(CommonBusItem) : std::string();
  }
  grid.LDCol = regionFirstCol;
  grid.SelectCurrentCell();
}

// ---- previews ---------------------------------------------------------------------------------

void Preview(ILadderGrid &grid, int row, int col, std::string kinds) {
  // Replaces any earlier preview of that cell; cells outside the grid are skipped, so previews
  // reaching past the right end are cut there.
  if (IsGridCell(grid, row, col)) Layer(grid, row, col, 4) = std::move(kinds);
}

} // namespace

// ===============================================================================================
// Motor-command texts

std::string MotionCommandText(std::string_view op1) { return LookUpCommandText(MotionCommandTexts, op1); }
std::string MicrostepText(std::string_view op1) { return LookUpCommandText(MicrostepTexts, op1); }

// ===============================================================================================
// Checks

bool IsColumnAllowed(const ILadderGrid &grid, const TInstructions &instruction) {
  // Labels belong left of the ladder columns; every other element needs a ladder column inside the
  // grid.
  if (instruction.LDKind == ldLabel) return grid.LDCol < FirstLadderColumn;
  return grid.LDCol >= FirstLadderColumn && grid.LDCol < grid.ColCount();
}

// Any instruction or comparison cell refuses, except a comparison's start, which takes vertical
// halves; empty, line, contact and coil cells accept and get overwritten. The message appears only
// when asked, so previews can test quietly.
bool CanPlaceElement(ILadderGrid &grid, int row, int col, uint8_t kind, bool showMessage) {
  bool allowed = IsGridCell(grid, row, col);
  if (allowed) {
    const std::string &kinds = grid.Cell(row, col).Layers[0];
    allowed = !LayerHasAnyKind(kinds, {"TransOperand1", "TransOperand2", "TransEnd", "InstrStart", "InstrOperand1",
                                       "InstrOperand2", "InstrOperand3", "InstrOperand4", "InstrEnd"});
    // A comparison's start cell takes vertical lines only: a contact, coil, line or inversion
    // there would cut the comparison off its operands.
    if (allowed && kind != ckVLine1 && kind != ckVLine2) allowed = !LayerHasKind(kinds, "TransStart");
  }
  if (!allowed && showMessage) grid.ShowMessage(std::string(MsgImpossibleToPlace));
  return allowed;
}

// An empty instruction or a cursor row outside the grid is refused without a message. Quiet mode
// only tests: it adds no column or row and shows nothing.
bool CheckSpaceForInstruction(ILadderGrid &grid, const TInstructions &instruction, bool quiet) {
  if (instruction.Code == 0) return false;
  if (grid.LDRow < 0 || grid.LDRow >= grid.RowCount()) return false;
  const auto refuse = [&grid, quiet] {
    if (!quiet) grid.ShowMessage(std::string(MsgNoSpaceForInstructionCheck));
    return false;
  };
  if (instruction.LDKind == ldLabel) {
    // A label needs the label column to exist and to be empty in the cursor row.
    if (grid.ColCount() > LabelColumn && grid.Cell(grid.LDRow, LabelColumn).Layers[0].empty()) return true;
    return refuse();
  }
  const int n = GetInstructionCellCount(instruction);
  const uint8_t kind = instruction.CellKind;
  while (true) {
    // An element of n cells must fit between the cursor and the last column; a contact-like
    // element or line ending exactly in the last column also needs one after it. Example: 10
    // columns, cursor 9, n = 1 for a contact: reachesLast holds, a column is added, and the retry
    // passes with 11.
    const bool tooFewColumns = grid.LDCol > grid.ColCount() - n;
    const bool reachesLast = !tooFewColumns && (IsContactLikeKind(kind) || kind == ckHLine) && grid.LDCol == grid.ColCount() - n;
    if (tooFewColumns || reachesLast) {
      if (quiet) return false;
      // Non-quiet mode adds a column at the end and checks again; at the column limit AddColumn's
      // own message is followed by this refusal.
      if (!AddColumn(grid, TAddColumnMode::AtEnd)) return refuse();
      continue;
    }
    if (grid.LDCol < 0) return false;
    // Right-aligned elements check every cell to the last column, where lines will be drawn; the
    // others check their own n cells only.
    const int last = IsRightAligned(kind) ? grid.ColCount() - 1 : grid.LDCol + n - 1;
    for (int col = grid.LDCol; col <= last; ++col) {
      std::string kinds = grid.Cell(grid.LDRow, col).Layers[0];
      // Rail and HLine never count as occupied. Vertical halves are ignored in contact-like cells
      // and, for a right-aligned element, in cells left of column ColCount - 1 - n; elsewhere they
      // block, as does any other item.
      if (IsContactLikeKind(kind) || (IsRightAligned(kind) && col < grid.ColCount() - 1 - n)) {
        kinds = RemoveItem(kinds, "VLine1;", false);
        kinds = RemoveItem(kinds, "VLine2;", false);
      }
      kinds = RemoveItem(kinds, "HLine;", false);
      kinds = RemoveItem(kinds, CommonBusItem, false);
      if (!kinds.empty()) return refuse();
    }
    // Placing in the last row adds a row below, so a row always follows the placed element.
    if (!quiet && grid.LDRow == grid.RowCount() - 1) AddStringToGrid(grid);
    return true;
  }
}

// ===============================================================================================
// Placing

bool InsertInstruction(ILadderGrid &grid, const TInstructions &instruction, const std::string &op1,
                       const std::string &op2, const std::string &op3, const std::string &op4) {
  if (instruction.Code == 0) return false;
  // A coil always lands in the ladder columns; check its space from there, not from a label.
  if (instruction.CellKind == ckOUT && grid.LDCol < FirstLadderColumn) grid.LDCol = FirstLadderColumn;
  // The check may have added columns or a row; the update bracket opens only after it, and each
  // path below closes it.
  if (!CheckSpaceForInstruction(grid, instruction, false)) return false;
  grid.BeginUpdate();
  bool placed = false;
  switch (instruction.CellKind) {
  // A coil: lines from the cursor to the column before last, each InsertHorizontalLine moving the
  // cursor one right, then the coil in the last column. A refused line cell shows its message
  // without stopping the rest.
  case ckOUT:
    for (int col = grid.LDCol; col <= grid.ColCount() - 2; ++col) InsertHorizontalLine(grid, grid.LDRow, col);
    // The lines lead to the coil: no further segment is previewed.
    ClearVirtualInstructions(grid, grid.LDRow);
    grid.LDCol = grid.ColCount() - 1;
    placed = InsertContact(grid, instruction, op1);
    break;
  case ckLD: case ckLDI: case ckLDF: case ckLDP: case ckINV:
    placed = InsertContact(grid, instruction, op1);
    break;
  case ckTransStart:
    placed = InsertContactInstruction(grid, instruction, op1, op2);
    break;
  case ckInstrStart:
    placed = InsertInstructionBox(grid, instruction, op1, op2, op3, op4);
    break;
  case ckLabel:
    // A label cell kind counts only with the label LD kind; otherwise nothing is placed and false
    // is returned.
    if (instruction.LDKind != ldLabel) {
      grid.EndUpdate();
      return false;
    }
    placed = InsertLabel(grid, instruction, op1);
    break;
  default:
    break;
  }
  grid.EndUpdate();
  // Every attempt that gets here, placed or not, keeps the next motor-command block from joining
  // the previous one.
  grid.InstructionInserted();
  grid.SelectCurrentCell();
  grid.Repaint();
  return placed;
}

std::string LadderOperandText(const TSingleOperand &operand) {
  // A null operand gives an empty text, which ends the operand cells of a comparison or box at
  // that slot.
  if (operand.OpType == OpTypeNull) return {};
  return SingleOperandToText(operand);
}

bool InsertSingleInstruction(ILadderGrid &grid, const TSingleInstruction &instruction) {
  std::array<std::string, 4> texts;
  const std::size_t count = instruction.Operands.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TSingleOperand &operand = instruction.Operands[i];
    // Each operand is checked against its 1-based position and the instruction code before
    // anything is placed; the first failure returns false with the grid untouched. Operands beyond
    // the fourth are checked but not placed.
    if (!CheckSingleOperand(operand, static_cast<int>(i) + 1, instruction.Code)) return false;
    if (i < texts.size()) texts[i] = LadderOperandText(operand);
  }
  const bool placed = InsertInstruction(grid, instruction, texts[0], texts[1], texts[2], texts[3]);
  grid.SelectCurrentCell();
  grid.Repaint();
  return placed;
}

bool InsertContact(ILadderGrid &grid, const TInstructions &instruction, const std::string &operand) {
  if (!IsColumnAllowed(grid, instruction) || !CurrentCellInGrid(grid)) {
    grid.ShowMessage(std::string(MsgInstructionNotPossible));
    return false;
  }
  const int row = grid.LDRow;
  const int col = grid.LDCol;
  // The cell keeps its line halves and the rail and takes the new kind; an earlier element kind or
  // HLine there is replaced.
  Layer0(grid, row, col) = KeptLineKinds(grid, row, col) + KindItem(instruction.CellKind);
  grid.SetCellText(col, row, operand);
  // The cursor moves one column right but stays on the last one, where a coil leaves it.
  grid.LDCol = std::min(col + 1, grid.ColCount() - 1);
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

bool InsertContactInstruction(ILadderGrid &grid, const TInstructions &instruction, const std::string &op1,
                              const std::string &op2) {
  if (!IsColumnAllowed(grid, instruction) || !CurrentCellInGrid(grid)) {
    grid.ShowMessage(std::string(MsgInstructionNotPossible));
    return false;
  }
  const int row = grid.LDRow;
  Layer0(grid, row, grid.LDCol) = KeptLineKinds(grid, row, grid.LDCol) + "TransStart;";
  grid.SetCellText(grid.LDCol, row, instruction.Name);
  bool complete = true;
  bool ended = false;
  const std::array<const std::string *, 2> operands = {&op1, &op2};
  // Operand cells follow while a slot takes operands and its text is not empty; their layer 0 is
  // replaced outright, so line items in them go. When the grid ends first, false is returned,
  // though the cells already written stay.
  for (int slot = 1; slot <= 2; ++slot) {
    const std::string &op = *operands[slot - 1];
    if (instruction.Operand(slot).Types.empty() || op.empty()) break;
    if (grid.LDCol + 1 >= grid.ColCount()) {
      complete = false; // the grid ends before the operand cell
      break;
    }
    ++grid.LDCol;
    Layer0(grid, row, grid.LDCol) = slot == 1 ? "TransOperand1;" : "TransOperand2;TransEnd;";
    grid.SetCellText(grid.LDCol, row, op);
    PutRegisterCaption(grid, row, grid.LDCol, op);
    ended = slot == 2;
  }
  // Without a second operand cell the end mark joins the last cell written. Example: op1 "D10"
  // with op2 empty gives "TransStart;" then "TransOperand1;TransEnd;".
  if (!ended) Layer0(grid, row, grid.LDCol) += "TransEnd;";
  grid.SelectCurrentCell();
  grid.Repaint();
  return complete;
}

bool InsertInstructionBox(ILadderGrid &grid, const TInstructions &instruction, const std::string &op1,
                          const std::string &op2, const std::string &op3, const std::string &op4) {
  // A box never starts in the label column or the margins.
  if (grid.LDCol < FirstLadderColumn) grid.LDCol = FirstLadderColumn;
  // The box's n cells end at the last column and lines fill from the cursor to its left. Example:
  // 12 columns, n = 3, cursor 4: lines in 4 to 8, box in 9 to 11. A cursor right of ColCount - n
  // means no room.
  const int n = GetInstructionCellCount(instruction);
  if (grid.ColCount() - n < grid.LDCol || grid.LDRow < 0 || grid.LDRow >= grid.RowCount()) {
    grid.ShowMessage(std::string(MsgNoSpaceForInstruction));
    return false;
  }
  const int row = grid.LDRow;
  const int start = grid.ColCount() - n;
  for (int col = grid.LDCol; col <= start - 1; ++col) InsertHorizontalLine(grid, row, col);
  // The lines lead to the box: no further segment is previewed.
  ClearVirtualInstructions(grid, row);
  // InsertHorizontalLine moved the cursor; it is set back to the box's start for the operand loop.
  grid.LDCol = start;
  grid.LDRow = row;
  // The start cell keeps the rail and its vertical line halves, as every placement does.
  Layer0(grid, row, start) = KeptLineKinds(grid, row, start) + KindItem(instruction.CellKind);
  grid.SetCellText(start, row, instruction.Name);
  const std::array<const std::string *, 4> operands = {&op1, &op2, &op3, &op4};
  bool ended = false;
  for (int slot = 1; slot <= 4; ++slot) {
    const std::string &op = *operands[slot - 1];
    // Operand cells follow while a slot takes operands, its text is not empty and a column is
    // left; the fourth carries the end mark itself.
    if (instruction.Operand(slot).Types.empty() || op.empty() || grid.LDCol + 1 >= grid.ColCount()) break;
    ++grid.LDCol;
    Layer0(grid, row, grid.LDCol) = "InstrOperand" + std::to_string(slot) + ";" + (slot == 4 ? "InstrEnd;" : "");
    grid.SetCellText(grid.LDCol, row, op);
    PutRegisterCaption(grid, row, grid.LDCol, op);
    // Once both operands are written, a MOV or DMOV may get its motor-command description.
    if (slot == 2) WriteMotorCommandDescription(grid, instruction, row, start, op1, op2);
    ended = slot == 4;
  }
  // Otherwise the end mark joins the last cell written, the start cell when no operand was
  // written; the box counts as placed even with fewer operand cells than slots.
  if (!ended) Layer0(grid, row, grid.LDCol) += "InstrEnd;";
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

bool InsertLabel(ILadderGrid &grid, const TInstructions &instruction, const std::string &operand) {
  // The space check runs again; the label then replaces the label cell's layer 0 and shows name
  // and operand separated by a space.
  if (!CheckSpaceForInstruction(grid, instruction, false)) return false;
  Layer0(grid, grid.LDRow, LabelColumn) = "Label;";
  grid.SetCellText(LabelColumn, grid.LDRow, instruction.Name + " " + operand);
  if (grid.LDCol == LabelColumn) grid.LDCol = FirstLadderColumn;
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

bool InsertHorizontalLine(ILadderGrid &grid, int row, int col) {
  // Clearing the row's previews also resets LDPlacementAllowed before anything is checked.
  ClearVirtualInstructions(grid, row);
  // Lines belong to the ladder columns only; the label column keeps its label.
  if (col < FirstLadderColumn && IsGridCell(grid, row, col)) {
    grid.ShowMessage(std::string(MsgImpossibleToPlace));
    return false;
  }
  if (!CanPlaceElement(grid, row, col, ckHLine, true)) return false;
  Layer0(grid, row, col) = KeptLineKinds(grid, row, col) + "HLine;";
  grid.SetCellText(col, row, "");
  // The cursor moves to the next column and a segment is previewed there, so repeated calls draw
  // the line on to the right; at the last column the cursor stays.
  if (col != grid.ColCount() - 1) {
    ShowVirtualHLine(grid, row, col + 1);
    grid.LDCol = col + 1;
  } else {
    grid.LDCol = col;
  }
  grid.LDRow = row;
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

bool InsertVerticalLine(ILadderGrid &grid, int row, int col) {
  ClearVirtualInstructions(grid, row);
  // When VerticalsAtRight holds, the line goes into the column right of col. It must lie right of
  // the first ladder column and left of the last; out of range returns false without a message.
  const int c = grid.VerticalsAtRight() ? col + 1 : col;
  if (c >= grid.ColCount() - 1 || c <= FirstLadderColumn || row < 0 || row >= grid.RowCount()) return false;
  if (!CanPlaceElement(grid, row, c, ckVLine1, true)) return false;
  // In the last row a row is added first, so the lower cell exists when it is checked.
  if (row == grid.RowCount() - 1) AddStringToGrid(grid);
  if (!CanPlaceElement(grid, row + 1, c, ckVLine2, true)) return false;
  // Each half goes in front of the cell's items unless the cell has it already, so repeating a
  // line adds no duplicate.
  if (std::string &upper = Layer0(grid, row, c); !LayerHasKind(upper, "VLine1")) upper.insert(0, "VLine1;");
  if (std::string &lower = Layer0(grid, row + 1, c); !LayerHasKind(lower, "VLine2")) lower.insert(0, "VLine2;");
  // The cursor goes one row down in the original column and the next segment is previewed from
  // there, so repeated calls extend the line downward.
  grid.LDCol = col;
  grid.LDRow = row + 1;
  ClearVirtualInstructions(grid, grid.LDRow);
  ShowVirtualVLine(grid, grid.LDRow, grid.LDCol);
  grid.SelectCurrentCell();
  return true;
}

bool InsertInversion(ILadderGrid &grid, int row, int col) {
  if (col <= FirstLadderColumn || col >= grid.ColCount() || row < 0 || row >= grid.RowCount()) return false;
  // In the last column a column is added at the end first, which also moves an output ending there
  // one column right; a failure refuses with a message.
  if (col == grid.ColCount() - 1 && !AddColumn(grid, TAddColumnMode::AtEnd)) {
    grid.ShowMessage(std::string(MsgNoSpaceForElement));
    return false;
  }
  if (!CanPlaceElement(grid, row, col, ckINV, true)) return false;
  // The cell keeps only its vertical halves; an HLine or earlier kind there is replaced by the
  // inversion.
  Layer0(grid, row, col) = VerticalItems(grid.Cell(row, col).Layers[0]) + "INV;";
  grid.SetCellText(col, row, "");
  grid.LDCol = col == grid.ColCount() - 1 ? col : col + 1;
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

// ===============================================================================================
// Columns and rows

bool AddColumn(ILadderGrid &grid, TAddColumnMode mode) {
  if (grid.ColCount() >= MaxLadderColumns) {
    grid.ShowMessage(std::string(MsgTooManyColumns));
    return false;
  }
  // The new column takes the first ladder column's width, or 0 when the grid has no such column.
  const int width = grid.ColCount() > FirstLadderColumn ? grid.ColWidth(FirstLadderColumn) : 0;
  grid.SetColCount(grid.ColCount() + 1);
  grid.SetColWidth(grid.ColCount() - 1, width);
  grid.ScrollToRightEnd();
  // AtEnd moves outputs ending in the old last column into the new one; InMiddle opens a column in
  // every row. Any other mode only adds the empty column.
  if (mode == TAddColumnMode::AtEnd) {
    for (int row = 0; row < grid.RowCount(); ++row) ShiftRowOutputRight(grid, row);
  } else if (mode == TAddColumnMode::InMiddle && grid.ColCount() > FirstLadderColumn + 1) {
    // One shift column for all rows (an instruction under the current column moves whole), so
    // vertical lines across the rows stay joined.
    const int current = std::clamp(grid.LDCol, static_cast<int>(FirstLadderColumn), grid.ColCount() - 2);
    // The shift column is the current column, clamped into the old ladder columns, lowered to the
    // start of an instruction covering it in any row. Example: current 7 and a start offset of 2
    // in row 2 give s = 5, so every row shifts from 5.
    int s = current;
    for (int row = 0; row < grid.RowCount(); ++row)
      s = std::min(s, current - GetInstructionStartOffset(grid, row, current));
    s = std::max(s, static_cast<int>(FirstLadderColumn));
    for (int row = 0; row < grid.RowCount(); ++row) ShiftRowFromColumn(grid, row, s);
  }
  return true;
}

bool DeleteColumn(ILadderGrid &grid, int col) {
  if (grid.ColCount() < MinColumnsForDelete) return false;
  // Only ladder columns can go; the label column and the margins stay.
  if (col < FirstLadderColumn || col >= grid.ColCount()) return false;
  grid.SetSelectionCell(grid.LDCol, grid.LDRow);
  const int savedRow = grid.LDRow;
  // Row by row, the element occupying the column is deleted whole through DeleteRegion, possibly
  // clearing cells beyond it; then the cells right of it move one left, all five layers and text.
  for (int row = 0; row < grid.RowCount(); ++row) {
    grid.LDRow = row;
    grid.LDCol = col;
    grid.SelectCurrentCell();
    grid.SetSelectionCell(col, row);
    DeleteRegion(grid, row, col, row, col);
    // Left to right, so each cell is read before it is overwritten; the last column's copy goes
    // when the count shrinks.
    for (int c = col; c < grid.ColCount() - 1; ++c) {
      grid.LDCells(row, c) = grid.Cell(row, c + 1);
      grid.SetCellText(c, row, grid.CellText(c + 1, row));
    }
  }
  grid.SetColCount(grid.ColCount() - 1);
  // The cursor returns to the saved row and the deleted column's index, clamped by
  // SelectCurrentCell.
  grid.LDRow = savedRow;
  grid.LDCol = col;
  grid.SelectCurrentCell();
  // When the first ladder column went, its new occupants take the rail and lose their vertical
  // halves, as vertical lines are never placed in that column.
  if (col == FirstLadderColumn)
    for (int row = 0; row < grid.RowCount(); ++row) {
      std::string kinds = RemoveItem(grid.Cell(row, col).Layers[0], "VLine1;", true);
      kinds = RemoveItem(kinds, "VLine2;", true);
      Layer0(grid, row, col) = std::string(CommonBusItem) + kinds;
    }
  return true;
}

bool DeleteCurrentRow(ILadderGrid &grid) {
  // The last remaining row is never deleted; RemoveRow moves the rows below it up.
  if (grid.RowCount() <= 1 || grid.LDRow < 0 || grid.LDRow >= grid.RowCount()) return false;
  grid.RemoveRow(grid.LDRow);
  return true;
}

void AddStringToGrid(ILadderGrid &grid) {
  // The new row is the last one, with AddedRowHeight and the rail; its other cells are empty.
  grid.SetRowCount(grid.RowCount() + 1);
  const int row = grid.RowCount() - 1;
  grid.SetRowHeight(row, AddedRowHeight);
  if (grid.ColCount() > FirstLadderColumn) Layer0(grid, row, FirstLadderColumn) = CommonBusItem;
}

void InsertRowAtCurrent(ILadderGrid &grid) {
  if (grid.LDRow < 0 || grid.LDRow >= grid.RowCount()) return;
  // A row is added at the end first, so moving rows down drops only that empty row.
  AddStringToGrid(grid);
  grid.MoveRowsDown(grid.LDRow);
  // The cursor row still holds its old content after the move, so from the label column on its
  // layers 0 to 2 and text are emptied; the columns left of it were not moved and stay.
  for (int col = LabelColumn; col < grid.ColCount(); ++col) {
    for (int layer = 0; layer <= 2; ++layer) Layer(grid, grid.LDRow, col, layer).clear();
    grid.SetCellText(col, grid.LDRow, "");
  }
  if (grid.ColCount() > FirstLadderColumn) Layer0(grid, grid.LDRow, FirstLadderColumn) = CommonBusItem;
}

void ClearLadderTable(ILadderGrid &grid, int columnWidth) {
  // The join of motor-command blocks is broken before the table resets.
  grid.InstructionInserted();
  grid.SetColCount(DefaultLadderColumns);
  grid.SetRowCount(DefaultLadderRows);
  // Only columns from the label column on get the given width; those left of it keep theirs.
  for (int col = LabelColumn; col < DefaultLadderColumns; ++col) grid.SetColWidth(col, columnWidth);
  for (int row = 0; row < DefaultLadderRows; ++row)
    for (int col = 0; col < DefaultLadderColumns; ++col) {
      grid.SetCellText(col, row, "");
      Layer0(grid, row, col) = col == FirstLadderColumn ? std::string(CommonBusItem) : std::string();
      Layer(grid, row, col, 1).clear();
      Layer(grid, row, col, 2).clear();
    }
  grid.LDCol = FirstLadderColumn;
  grid.LDRow = 0;
  grid.SelectCurrentCell();
}

// ===============================================================================================
// Previews

bool ShowVirtualInstruction(ILadderGrid &grid, const TInstructions &instruction) {
  // Nothing is previewed without an instruction or with the cursor outside the grid. Previews
  // write layer 4 over the cells they cover and leave other previews in place.
  if (instruction.Code == 0 || !CurrentCellInGrid(grid)) return false;
  const uint8_t kind = instruction.CellKind;
  const int row = grid.LDRow;
  int col = grid.LDCol;
  if (kind == ckOUT && col < FirstLadderColumn) {
    // Checked and shown from the first ladder column, where the coil's line would start.
    const int saved = grid.LDCol;
    grid.LDCol = col = FirstLadderColumn;
    // The quiet check adds no column, so an element that would need one shows as not placeable.
    grid.LDPlacementAllowed = CheckSpaceForInstruction(grid, instruction, true);
    grid.LDCol = saved;
  } else {
    grid.LDPlacementAllowed = CheckSpaceForInstruction(grid, instruction, true);
  }
  const int n = GetInstructionCellCount(instruction);
  const int last = grid.ColCount() - 1;
  bool whole = true;
  switch (kind) {
  case ckLD: case ckLDI: case ckLDF: case ckLDP: case ckINV:
    Preview(grid, row, col, KindItem(kind));
    break;
  case ckOUT:
    // The coil previews as InsertInstruction places it: lines to the column before last, the coil
    // in the last.
    for (int c = col; c <= last - 1; ++c) Preview(grid, row, c, "HLine;");
    Preview(grid, row, last, "OUT;");
    break;
  case ckTransStart: {
    // A comparison reaching past MaxLadderColumns - 1 cannot be placed; cells beyond the grid's
    // end are not previewed and the result is false.
    if (col + n > MaxLadderColumns - 1) grid.LDPlacementAllowed = false;
    static constexpr std::array<std::string_view, 3> Cells = {"TransStart;", "TransOperand1;", "TransOperand2;TransEnd;"};
    for (int i = 0; i < 3; ++i) {
      if (col + i > last) {
        whole = false;
        break;
      }
      Preview(grid, row, col + i, std::string(Cells[i]));
    }
    break;
  }
  case ckInstrStart: {
    int start = col;
    if (col + n < grid.ColCount()) {
      for (int c = col; c <= grid.ColCount() - n - 1; ++c) Preview(grid, row, c, "HLine;");
      start = grid.ColCount() - n;
    }
    if (start + n > MaxLadderColumns) grid.LDPlacementAllowed = false;
    int written = start;
    Preview(grid, row, start, "InstrStart;");
    for (int i = 1; i <= n - 1 && i <= 4; ++i) {
      if (start + i > last) {
        whole = false;
        break;
      }
      Preview(grid, row, start + i, "InstrOperand" + std::to_string(i) + ";");
      written = start + i;
    }
    // The end mark joins the last cell written, the start cell itself when no operand cell fitted.
    Layer(grid, row, written, 4) += "InstrEnd;";
    break;
  }
  case ckLabel:
    if (grid.ColCount() > LabelColumn) Preview(grid, row, LabelColumn, "Label;");
    break;
  default:
    break;
  }
  return whole;
}

void ShowVirtualHLine(ILadderGrid &grid, int row, int col) {
  // The segment is previewed even where it cannot go; LDPlacementAllowed then marks it as not
  // placeable.
  if (!CanPlaceElement(grid, row, col, ckHLine, false)) grid.LDPlacementAllowed = false;
  Preview(grid, row, col, "HLine;");
  grid.Repaint();
}

void ShowVirtualVLine(ILadderGrid &grid, int row, int col) {
  const int c = grid.VerticalsAtRight() ? col + 1 : col;
  // Same column rule as InsertVerticalLine. In the last row the lower cell lies outside the grid,
  // so CanPlaceElement refuses it, the preview is marked not placeable and only the upper half is
  // drawn.
  if (c >= grid.ColCount() - 1 || c <= FirstLadderColumn || row < 0 || row >= grid.RowCount()) return;
  if (!CanPlaceElement(grid, row, c, ckVLine1, false) || !CanPlaceElement(grid, row + 1, c, ckVLine2, false))
    grid.LDPlacementAllowed = false;
  Preview(grid, row, c, "VLine1;");
  if (row < grid.RowCount() - 1) Preview(grid, row + 1, c, "VLine2;");
  grid.Repaint();
}

void ClearVirtualInstructions(ILadderGrid &grid, int row) {
  // A row outside the grid clears nothing, yet the flag is still reset and the grid repainted.
  if (row >= 0 && row < grid.RowCount())
    for (int col = 0; col < grid.ColCount(); ++col) Layer(grid, row, col, 4).clear();
  grid.LDPlacementAllowed = true;
  grid.Repaint();
}

// ===============================================================================================
// Deletion

void DeleteCellElement(ILadderGrid &grid, int row, int col) { DeleteOne(grid, row, col, col); }

void DeleteRegion(ILadderGrid &grid, int firstRow, int firstCol, int lastRow, int lastCol) {
  // The region's start is raised to 0 and its end cut at the grid's edge; each cell, element or
  // line, is emptied with its vertical partners, and the cursor ends on the region's first column.
  for (int row = std::max(firstRow, 0); row <= lastRow && row < grid.RowCount(); ++row)
    for (int col = std::max(firstCol, 0); col <= lastCol && col < grid.ColCount(); ++col)
      DeleteOne(grid, row, col, firstCol);
  // The selection shrinks to the region's first cell as given, not clamped.
  grid.SetSelectionCell(firstCol, firstRow);
}

// Unlike DeleteOne, this keeps the rail and the vertical halves GetCellConnections reports, so
// lines crossing the instruction stay joined; partner cells are not touched, and the cursor is
// left on the start column without a repaint.
void DeleteInstructionAtCurrentCell(ILadderGrid &grid) {
  if (!CurrentCellInGrid(grid)) return;
  const int row = grid.LDRow;
  int n = 0;
  int offset = 0;
  // On an instruction cell the cursor steps back by its start offset; n is the operand count only
  // when a start cell is found there, otherwise only the cursor cell is cleared.
  if (IsInstructionCell(grid, row, grid.LDCol)) {
    offset = GetInstructionStartOffset(grid, row, grid.LDCol);
    if (IsInstructionStartCell(grid, row, grid.LDCol - offset))
      n = GetOperandCount(GetCellInstruction(grid, row, grid.LDCol - offset));
  }
  grid.LDCol -= offset;
  // Covers the start cell and up to n operand cells, stopping at the grid's end, at a cell outside
  // the instruction, or after the end mark. Example: a box at 5 to 7 with two operands and the
  // cursor on 7 clears 5, 6 and 7.
  for (int i = 0; i <= n && grid.LDCol + i < grid.ColCount(); ++i) {
    const int col = grid.LDCol + i;
    // A box written with fewer operand cells ends at its end mark; what lies beyond stays.
    const bool endCell = i > 0 && LayerHasAnyKind(grid.Cell(row, col).Layers[0], {"InstrEnd", "TransEnd"});
    if (i > 0 && !HasInnerKind(grid.Cell(row, col).Layers[0])) break;
    const uint8_t mask = GetCellConnections(grid, row, col);
    std::string kinds;
    if (col == FirstLadderColumn) {
      kinds = CommonBusItem;
    } else {
      if (mask & cmVLine1) kinds += "VLine1;";
      if (mask & cmVLine2) kinds += "VLine2;";
    }
    Layer0(grid, row, col) = kinds;
    grid.SetCellText(col, row, "");
    for (int layer = 1; layer <= 3; ++layer) Layer(grid, row, col, layer).clear();
    if (endCell) break;
  }
}
