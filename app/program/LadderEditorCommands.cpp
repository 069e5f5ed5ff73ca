/*
 * Commands that copy and paste cell regions, remove lines at the current cell and replace an
 * instruction, all working through ILadderGrid. A copy checks that the region lies in the grid and
 * cuts no instruction at its edges, then builds a new clipboard that replaces the old one only on
 * success. A paste grows the grid first, asks before it overwrites anything, then clears the
 * target and writes layers and texts, putting the rail item back in the first ladder column. An
 * instruction change snapshots the whole diagram before it deletes the old element, so a failed
 * insertion can restore it exactly. LDCol and LDRow are set again after each call that takes the
 * grid, so the next steps start from the intended cell.
 */
#include "LadderEditorCommands.h"

#include <algorithm>
#include <cctype>

#include "Commands.h"
#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "UnitCommonDatas.h"

namespace {

// A reference to layer 0, the cell's kinds string, so callers edit it in place.
std::string &Layer0(ILadderGrid &grid, int row, int col) { return grid.LDCells(row, col).Layers[0]; }

bool EqualsAnyCase(std::string_view a, std::string_view b) {
  // Casting to unsigned char keeps bytes of 0x80 and up valid for toupper; strings of different
  // length are never equal.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// The whole diagram as it stands: size, texts, layers, widths, heights and the current cell.
struct TDiagramSnapshot {
  int Rows = 0;
  int Cols = 0;
  std::vector<TLDMLayers> Cells;
  std::vector<std::string> Texts;
  std::vector<int> Widths;
  std::vector<int> Heights;
  int Col = 0;
  int Row = 0;
};

// Cells and texts are stored row by row at index r * Cols + c. CellText takes column first, unlike
// Cell.
TDiagramSnapshot TakeSnapshot(const ILadderGrid &grid) {
  TDiagramSnapshot s;
  s.Rows = grid.RowCount();
  s.Cols = grid.ColCount();
  for (int r = 0; r < s.Rows; ++r)
    for (int c = 0; c < s.Cols; ++c) {
      s.Cells.push_back(grid.Cell(r, c));
      s.Texts.push_back(grid.CellText(c, r));
    }
  for (int c = 0; c < s.Cols; ++c) s.Widths.push_back(grid.ColWidth(c));
  for (int r = 0; r < s.Rows; ++r) s.Heights.push_back(grid.RowHeight(r));
  s.Col = grid.LDCol;
  s.Row = grid.LDRow;
  return s;
}

// The size is set before any cell is written, so every index the snapshot holds exists; with 3
// columns, cell (1, 2) comes from index 5.
void RestoreSnapshot(ILadderGrid &grid, const TDiagramSnapshot &s) {
  grid.SetColCount(s.Cols);
  grid.SetRowCount(s.Rows);
  for (int r = 0; r < s.Rows; ++r)
    for (int c = 0; c < s.Cols; ++c) {
      const auto i = static_cast<std::size_t>(r * s.Cols + c);
      grid.LDCells(r, c) = s.Cells[i];
      grid.SetCellText(c, r, s.Texts[i]);
    }
  for (int c = 0; c < s.Cols; ++c) grid.SetColWidth(c, s.Widths[static_cast<std::size_t>(c)]);
  for (int r = 0; r < s.Rows; ++r) grid.SetRowHeight(r, s.Heights[static_cast<std::size_t>(r)]);
  grid.LDCol = s.Col;
  grid.LDRow = s.Row;
}

// Removes the neighbours' halves of a vertical line: "VLine2;" from the cell below and "VLine1;"
// from the cell above, skipping a side beyond the first or last row.
void RemoveLineHalves(ILadderGrid &grid, int row, int col) {
  if (row + 1 < grid.RowCount()) Layer0(grid, row + 1, col) = RemoveItemAnyCase(Layer0(grid, row + 1, col), "VLine2;");
  if (row > 0) Layer0(grid, row - 1, col) = RemoveItemAnyCase(Layer0(grid, row - 1, col), "VLine1;");
}

bool CurrentCellInGrid(const ILadderGrid &grid) { return IsGridCell(grid, grid.LDRow, grid.LDCol); }

} // namespace

std::string AssembleResultMessage(int code) {
  switch (code) {
  case AsmBadOperand1:
  case AsmBadOperand2:
  case AsmBadOperand3:
  case AsmBadOperand4:
    // The bad-operand codes append the code number itself to the message.
    return std::string(MsgEditWrongParameter) + std::to_string(code);
  case AsmMissingOperand:
    return std::string(MsgEditWrongParametersNumber);
  case AsmUnknownCommand:
    return std::string(MsgEditWrongCommand);
  // Any code not listed gets the message about text after the instruction.
  default:
    return std::string(MsgEditTextAfterInstruction);
  }
}

std::string RemoveItemAnyCase(std::string text, std::string_view item) {
  // An empty item would match without ever advancing, so it returns the text unchanged.
  if (item.empty()) return text;
  std::size_t at = 0;
  while (at + item.size() <= text.size()) {
    if (EqualsAnyCase(std::string_view(text).substr(at, item.size()), item)) {
      // at stays where it is after an erase, so back-to-back items such as "HLine;HLine;" are both
      // removed.
      text.erase(at, item.size());
    } else {
      ++at;
    }
  }
  return text;
}

bool CopyCellRegion(ILadderGrid &grid, const TLadderRegion &region, TLadderClipboard &clipboard) {
  // Bounds are inclusive: FirstRow 2 and LastRow 4 give 3 rows; an inverted region gives fewer
  // than 1 and is refused.
  const int rows = region.LastRow - region.FirstRow + 1;
  const int cols = region.LastCol - region.FirstCol + 1;
  // A region that lies (partly) outside the grid, which a stale selection after deleting rows
  // or columns can be, is no region either.
  if (rows < 1 || cols < 1 || !IsGridCell(grid, region.FirstRow, region.FirstCol) ||
      !IsGridCell(grid, region.LastRow, region.LastCol)) {
    grid.ShowMessage(std::string(MsgCopyEmptyRegion));
    return false;
  }
  for (int r = region.FirstRow; r <= region.LastRow; ++r) {
    // An operand kind in the region's first column means the instruction starts left of the
    // region.
    if (LayerHasAnyKind(grid.Cell(r, region.FirstCol).Layers[0],
                        {"TransOperand1", "TransOperand2", "InstrOperand1", "InstrOperand2", "InstrOperand3",
                         "InstrOperand4"})) {
      grid.ShowMessage(std::string(MsgCopyLeftEdge));
      return false;
    }
    const std::string &last = grid.Cell(r, region.LastCol).Layers[0];
    // An instruction cell in the last column that is not its end means the instruction goes on
    // past the region.
    if (IsInstructionCell(grid, r, region.LastCol) && !LayerHasAnyKind(last, {"TransEnd", "InstrEnd"})) {
      grid.ShowMessage(std::string(MsgCopyRightEdge));
      return false;
    }
  }
  // Filled locally and moved in only at the end, so every refusal above leaves the clipboard as it
  // was.
  TLadderClipboard copy;
  copy.Buffer.assign(static_cast<std::size_t>(rows), std::vector<TCellCopyBuffer>(static_cast<std::size_t>(cols)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int row = region.FirstRow + r;
      const int col = region.FirstCol + c;
      if (GetCellConnections(grid, row, col) & cmInstruction) copy.HasInstruction = true;
      TCellCopyBuffer &entry = copy.Buffer[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      entry.Layers = grid.Cell(row, col);
      std::string &kinds = entry.Layers.Layers[0];
      // Only the first occurrence of the rail item is dropped; paste adds it back wherever a cell
      // lands in the first ladder column.
      if (const auto at = kinds.find(CommonBusItem); at != std::string::npos) kinds.erase(at, CommonBusItem.size());
      entry.Text = grid.CellText(col, row);
    }
  copy.OriginCol = region.FirstCol;
  copy.OriginRow = region.FirstRow;
  clipboard = std::move(copy);
  return true;
}

bool PasteCellRegion(ILadderGrid &grid, const TLadderClipboard &clipboard,
                     const std::function<bool(const std::string &)> &ask) {
  // The default clipboard's single empty cell passes this check and pastes one empty cell.
  if (clipboard.Buffer.empty() || clipboard.Buffer.front().empty()) return false;
  if (grid.LDCol < FirstLadderColumn || grid.LDRow < 0) return false;
  const int rows = static_cast<int>(clipboard.Buffer.size());
  const int cols = static_cast<int>(clipboard.Buffer.front().size());
  const int row0 = grid.LDRow;
  const int col0 = grid.LDCol;

  bool occupied = false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int row = row0 + r;
      const int col = col0 + c;
      while (row > grid.RowCount() - 1) AddStringToGrid(grid);
      while (col > grid.ColCount() - 1) {
        if (!AddColumn(grid, TAddColumnMode::AtEnd)) {
          grid.ShowMessage(std::string(MsgPasteTooManyColumns));
          return false;
        }
      }
      uint8_t mask = GetCellConnections(grid, row, col);
      // Vertical-line bits alone do not make a first-ladder-column cell count as occupied.
      if (col == FirstLadderColumn) mask &= static_cast<uint8_t>(~(cmVLine1 | cmVLine2));
      if (mask != 0) occupied = true;
      // Instruction content may only be pasted into the column it was copied from.
      if (clipboard.HasInstruction && col0 != clipboard.OriginCol) {
        grid.ShowMessage(std::string(MsgPasteApplyInstruction));
        return false;
      }
    }
  grid.LDCol = col0;
  grid.LDRow = row0;

  if (occupied) {
    if (!ask(std::string(MsgPasteNotEmpty))) return false;
    // The target rectangle is cleared only after the user agrees.
    DeleteRegion(grid, row0, col0, row0 + rows - 1, col0 + cols - 1);
    grid.LDCol = col0;
    grid.LDRow = row0;
  }

  for (int r = 0; r < rows; ++r) {
    const auto &bufferRow = clipboard.Buffer[static_cast<std::size_t>(r)];
    // A buffer row shorter than the first row is pasted only as far as it goes.
    for (int c = 0; c < cols && c < static_cast<int>(bufferRow.size()); ++c) {
      const int row = row0 + r;
      const int col = col0 + c;
      const TCellCopyBuffer &entry = bufferRow[static_cast<std::size_t>(c)];
      grid.LDCells(row, col) = entry.Layers;
      if (col == FirstLadderColumn) Layer0(grid, row, col) += CommonBusItem;
      grid.SetCellText(col, row, entry.Text);
    }
  }
  // When the paste reaches the last row, one more row is added below it.
  if (row0 + rows - 1 == grid.RowCount() - 1) AddStringToGrid(grid);
  grid.LDCol = col0;
  grid.LDRow = row0;
  grid.SetSelectionCell(col0, row0);
  grid.SelectCurrentCell();
  grid.Repaint();
  return true;
}

void DeleteAllLinks(ILadderGrid &grid) {
  // Each of the three removals does nothing when the current cell lies outside the grid.
  if (!CurrentCellInGrid(grid)) return;
  std::string &kinds = Layer0(grid, grid.LDRow, grid.LDCol);
  for (std::string_view item : {"VLine1;", "VLine2;", "HLine;"}) kinds = RemoveItemAnyCase(kinds, item);
  RemoveLineHalves(grid, grid.LDRow, grid.LDCol);
  grid.Repaint();
}

void DeleteHorizontalLine(ILadderGrid &grid) {
  if (!CurrentCellInGrid(grid)) return;
  std::string &kinds = Layer0(grid, grid.LDRow, grid.LDCol);
  kinds = RemoveItemAnyCase(kinds, "HLine;");
  grid.Repaint();
}

void DeleteVerticalLines(ILadderGrid &grid) {
  if (!CurrentCellInGrid(grid)) return;
  std::string &kinds = Layer0(grid, grid.LDRow, grid.LDCol);
  for (std::string_view item : {"VLine1;", "VLine2;"}) kinds = RemoveItemAnyCase(kinds, item);
  RemoveLineHalves(grid, grid.LDRow, grid.LDCol);
  grid.Repaint();
}

bool ChangeInstructionAtCell(ILadderGrid &grid, int row, int col, const std::string &lineText) {
  std::string text = lineText;
  TrimLeadingBlanks(text);
  TStrToPort encoded;
  // The line is assembled before any change, so a refused line leaves the diagram untouched.
  const int code = AssembleILLine(text, encoded);
  if (code != AsmOk) {
    grid.ShowMessage(AssembleResultMessage(code));
    return false;
  }
  if (!IsGridCell(grid, row, col)) return false;
  const TSingleInstruction instruction = StrToPortToInstruction(encoded);

  // The snapshot holds the state before deletion and is restored if the new instruction does not
  // fit.
  const TDiagramSnapshot before = TakeSnapshot(grid);
  grid.LDCol = col;
  grid.LDRow = row;
  // The cell's line kinds are read before deletion and written back afterwards, so links through
  // the cell survive.
  const std::string lineKinds = GetCellLineKinds(grid, row, col);
  // Only the halves of vertical lines that really stand in the neighbours come back; the
  // rail column has none.
  const bool up = row > 0 && LayerHasKind(grid.Cell(row - 1, col).Layers[0], "VLine1");
  const bool down = row + 1 < grid.RowCount() && LayerHasKind(grid.Cell(row + 1, col).Layers[0], "VLine2");

  DeleteCellElement(grid, row, col);
  grid.LDCol = col;
  grid.LDRow = row;
  Layer0(grid, row, col) = lineKinds;
  // A half is inserted at the front only if deletion removed it, so it never appears twice.
  if (up && !LayerHasKind(Layer0(grid, row - 1, col), "VLine1")) Layer0(grid, row - 1, col).insert(0, "VLine1;");
  if (down && !LayerHasKind(Layer0(grid, row + 1, col), "VLine2")) Layer0(grid, row + 1, col).insert(0, "VLine2;");

  if (InsertSingleInstruction(grid, instruction)) return true;
  // The new instruction did not fit: the old element comes back as it stood.
  RestoreSnapshot(grid, before);
  grid.SelectCurrentCell();
  grid.Repaint();
  return false;
}
