/*
 * Turns a ladder grid into instruction-list lines. CompileLadder walks the rows top to bottom,
 * opening a fragment wherever the first ladder column passes power and calling CompileFragment for
 * it; rows between rungs must be empty and no label may stand below the last rung. The
 * LDtoILDetail helpers answer grid questions for fragment compilation from per-compiler caches
 * (cell masks, vertical-line tops, live and output edges) that are built on first use and kept for
 * the whole compilation. An error keeps the first code and cell set through SetCompileErrorOnce,
 * and the result lists the element lines of each fragment's last block only when no error
 * occurred.
 */
#include "CompilationLDMtoIL.h"

#include <algorithm>
#include <array>

#include "CompilationLDMtoILInternal.h"
#include "LadderGridModel.h"
#include "UnitCommonDatas.h"

using namespace LDtoILDetail;

// ---------------------------------------------------------------------------------------------
// Model

bool TMPS::AllActive() const {
  return std::all_of(MRDCells.begin(), MRDCells.end(), [](const TMRDCell &c) { return c.Active; });
}

bool TMPS::AllCompleted() const {
  return std::all_of(MRDCells.begin(), MRDCells.end(), [](const TMRDCell &c) { return c.Completed; });
}

namespace LDtoILDetail {

// Cells outside the ladder give 0. Masks is allocated on first call with -1 for each cell, and
// each cell's GetCellConnections result is stored on first request.
uint8_t Mask(const TLDtoIL &c, int row, int col) {
  if (!IsLadderCell(c.Grid, row, col)) return 0;
  const std::size_t cols = static_cast<std::size_t>(c.Grid.ColCount());
  if (c.Masks.empty()) c.Masks.assign(static_cast<std::size_t>(c.Grid.RowCount()) * cols, -1);
  int16_t &mask = c.Masks[static_cast<std::size_t>(row) * cols + static_cast<std::size_t>(col)];
  if (mask < 0) mask = GetCellConnections(c.Grid, row, col);
  return static_cast<uint8_t>(mask);
}

bool ContactOrHLine(const TLDtoIL &c, int row, int col) { return (Mask(c, row, col) & (cmContact | cmHLine)) != 0; }

// In the first ladder column the rail joins every row: both vertical halves hold there.
bool CellHasVLine1(const TLDtoIL &c, int row, int col) {
  // The first ladder column is the rail, so both halves are reported present there regardless of
  // the mask.
  return IsLadderCell(c.Grid, row, col) && (col == FirstLadderColumn || (Mask(c, row, col) & cmVLine1) != 0);
}

bool CellHasVLine2(const TLDtoIL &c, int row, int col) {
  return IsLadderCell(c.Grid, row, col) && (col == FirstLadderColumn || (Mask(c, row, col) & cmVLine2) != 0);
}

bool IsCellEmpty(const TLDtoIL &c, int row, int col) { return (Mask(c, row, col) & cmElement) == 0; }

bool CellHasInstruction(const TLDtoIL &c, int row, int col) { return (Mask(c, row, col) & cmInstruction) != 0; }

bool LayerContains(const TLDtoIL &c, int row, int col, std::string_view name) {
  if (!IsLadderCell(c.Grid, row, col)) return false;
  return LayerHasKind(c.Grid.Cell(row, col).Layers[0], name);
}

bool MeetsLeftEdge(TLDtoIL &c, int row, int col) {
  // A cell meets the power on its left when it carries a line or element that leads on to an
  // output, or when its left neighbour passes power from a live left edge.
  return ((Mask(c, row, col) & (cmHLine | cmElement)) && LeadsToOutput(c, row, col)) ||
         (ContactOrHLine(c, row, col - 1) && LeftEdgeLive(c, row, col - 1));
}

bool VLineGoesDown(const TLDtoIL &c, int row, int col) {
  // A vertical line crosses from row to row+1 when row has VLine1 and row+1 has VLine2. Both rows
  // must lie in the grid, so row -1 or the last row give false and end the walks below.
  return row >= 0 && row + 1 < c.Grid.RowCount() && CellHasVLine1(c, row, col) && CellHasVLine2(c, row + 1, col);
}

bool VerticalLineJoins(TLDtoIL &c, int col, int boundary) {
  // No line crossing between boundary-1 and boundary means nothing joins.
  if (!VLineGoesDown(c, boundary - 1, col)) return false;
  bool above = false;
  // Walks up from the row above the boundary along the line, stopping at the first row that meets
  // the left edge or where the line ends.
  for (int row = boundary - 1; !above; --row) {
    above = MeetsLeftEdge(c, row, col);
    if (!VLineGoesDown(c, row - 1, col)) break;
  }
  bool below = false;
  // The same walk downward from the boundary row. The line joins only when both sides touch power.
  for (int row = boundary; !below; ++row) {
    below = MeetsLeftEdge(c, row, col);
    if (!VLineGoesDown(c, row, col)) break;
  }
  return above && below;
}

int VLineTop(const TLDtoIL &c, int col, int row) {
  const int rows = c.Grid.RowCount();
  // Row 0, rows outside the grid and columns outside it return row itself without using the cache.
  if (row <= 0 || row >= rows || col < 0 || col >= c.Grid.ColCount()) return row;
  if (c.VLineTops.empty()) c.VLineTops.resize(static_cast<std::size_t>(c.Grid.ColCount()));
  std::vector<int> &tops = c.VLineTops[col];
  if (tops.empty()) tops.assign(static_cast<std::size_t>(rows), -1);
  // Up to a row already known or to the line's top; every row passed climbs as far.
  int first = row;
  while (first > 0 && tops[first] < 0 && VLineGoesDown(c, first - 1, col)) --first;
  // For a line joining rows 2..4, a call for row 4 steps up to row 2 and stores 2 for rows 2..4; a
  // later call for row 3 finds tops[3] set and stops at once.
  const int top = tops[first] >= 0 ? tops[first] : first;
  for (int r = first; r <= row; ++r) tops[r] = top;
  return top;
}

bool VerticalLineLeadsOn(TLDtoIL &c, int row, int col) {
  int top = row;
  while (VLineGoesDown(c, top - 1, col)) --top;
  for (int r = top; r == top || VLineGoesDown(c, r - 1, col); ++r)
    if (r != row && MeetsLeftEdge(c, r, col)) return true;
  return false;
}

namespace {

// The edges of column col that vertical lines on its left edge join, top to bottom, each
// take what any of them has.
void JoinAlongVerticalLines(const TLDtoIL &c, std::vector<std::vector<bool>> &edges, int col) {
  const int rows = c.Grid.RowCount();
  for (int top = 0; top < rows;) {
    int bottom = top;
    // Rows linked by vertical lines in column col form one group; any true edge in the group makes
    // the whole group true.
    bool any = edges[top][col];
    while (VLineGoesDown(c, bottom, col)) {
      ++bottom;
      if (edges[bottom][col]) any = true;
    }
    for (int r = top; r <= bottom; ++r) edges[r][col] = any;
    top = bottom + 1;
  }
}

std::vector<std::vector<bool>> NoEdges(const TLDtoIL &c) {
  // One more edge than columns per row: edge e is the left edge of cell e, and edge cols is the
  // right end of the row.
  return std::vector<std::vector<bool>>(static_cast<std::size_t>(c.Grid.RowCount()),
                                        std::vector<bool>(static_cast<std::size_t>(c.Grid.ColCount()) + 1, false));
}

} // namespace

bool LeftEdgeLive(TLDtoIL &c, int row, int col) {
  const int rows = c.Grid.RowCount();
  const int cols = c.Grid.ColCount();
  if (row < 0 || row >= rows || col < FirstLadderColumn || col > cols) return false;
  if (c.LiveEdges.empty()) {
    c.LiveEdges = NoEdges(c);
    // The rail makes the left edge of the first ladder column live in every row.
    for (auto &edges : c.LiveEdges) edges[FirstLadderColumn] = true;
    for (int e = FirstLadderColumn + 1; e <= cols; ++e) {
      // Edge e is live when edge e-1 is live and cell e-1 passes power. For a row whose first two
      // cells are contacts, edges first, first+1 and first+2 are live.
      for (int r = 0; r < rows; ++r) c.LiveEdges[r][e] = c.LiveEdges[r][e - 1] && ContactOrHLine(c, r, e - 1);
      // Vertical lines sit on the left edge of column e, so they share power there. The rail
      // column is never joined, since its vertical halves always hold and would merge every row.
      if (e < cols) JoinAlongVerticalLines(c, c.LiveEdges, e);
    }
  }
  // Edge index cols, the right end of a row, may be asked for; cols+1 and beyond give false.
  return c.LiveEdges[row][col];
}

bool LeadsToOutput(TLDtoIL &c, int row, int col) {
  const int rows = c.Grid.RowCount();
  const int cols = c.Grid.ColCount();
  if (row < 0 || row >= rows || col < FirstLadderColumn || col >= cols) return false;
  if (c.OutputEdges.empty()) {
    // Right to left: an edge reaches an output when its cell is one, or passes power on
    // (a line or a contact) to an edge that reaches one; a row's right end reaches none.
    c.OutputEdges = NoEdges(c);
    for (int e = cols - 1; e >= FirstLadderColumn; --e) {
      for (int r = 0; r < rows; ++r)
        c.OutputEdges[r][e] = CellHasInstruction(c, r, e) || (ContactOrHLine(c, r, e) && c.OutputEdges[r][e + 1]);
      // The rail column is skipped for the same reason as in LeftEdgeLive.
      if (e > FirstLadderColumn) JoinAlongVerticalLines(c, c.OutputEdges, e);
    }
  }
  // OutputEdges[row][col+1] is the edge right of the cell; the cell itself counts when it holds an
  // instruction.
  return CellHasInstruction(c, row, col) || c.OutputEdges[row][col + 1];
}

namespace {

// The trace line of a new block; highest is the highest index of the fragment's blocks before
// the block joins them (-1 for the dummy block of an empty list).
void LogNewBlock(TLDtoIL &c, int bi, int highest, TCell cell) {
  // Returns before building the text when logging is off.
  if (!c.Log.Enabled()) return;
  c.Log.Add("Start new block: BI:" + std::to_string(bi) + " #" + std::to_string(highest) + " StartCol-" +
            std::to_string(cell.Col) + " StartRow-" + std::to_string(cell.Row));
}

// The line with its mnemonic (its first word) in the form for the place, when it is a contact.
std::string ContactLineAt(std::string line, TContactPlace place) {
  const std::string mnemonic = GetFirstWord(line);
  const std::string form = ContactMnemonicAt(mnemonic, place);
  // The line is left as it was when ContactMnemonicAt gives back the same word.
  if (form != mnemonic) line.replace(0, mnemonic.size(), form);
  return line;
}

} // namespace

TBlock &AddBlock(TLDtoIL &c, TFragment &f, TCell cell) {
  const int bi = static_cast<int>(f.Blocks.size());
  // The first block added gets index 0 and logs highest -1, as the dummy of a new fragment does.
  LogNewBlock(c, bi, bi - 1, cell);
  // The returned reference lasts only until the next block is added to f, as emplace_back may move
  // the vector.
  TBlock &block = f.Blocks.emplace_back();
  block.BI = bi;
  block.StartCell = cell;
  block.EndCell = cell;
  return block;
}

TBlock MakeTrialBlock(TLDtoIL &c, const TFragment &f, TCell cell, int bi) {
  // The block is not added to f; the caller chooses bi and keeps or drops the block.
  LogNewBlock(c, bi, static_cast<int>(f.Blocks.size()) - 1, cell);
  TBlock block;
  block.BI = bi;
  block.StartCell = cell;
  block.EndCell = cell;
  return block;
}

int LatestUnjoinedBefore(const TFragment &f, int d) {
  // Looks backwards from d-1, or the last block when d exceeds the count, and never returns index
  // 0, the dummy block. -1 when every block checked is joined.
  for (int i = std::min(d, static_cast<int>(f.Blocks.size())) - 1; i > 0; --i)
    if (f.Blocks[i].Join < 0) return i;
  return -1;
}

std::string ToSeries(std::string element) { return ContactLineAt(std::move(element), TContactPlace::Series); }

std::string ToParallel(std::string element) { return ContactLineAt(std::move(element), TContactPlace::Parallel); }

bool IsSingleRow(const TBlock &b) { return b.StartCell.Row == b.EndCell.Row; }

const TBlock *FirstPairWithin(const TFragment &f, int firstRow, int lastRow, int firstCol, int lastCol) {
  // Starts at 1 to skip the dummy block.
  for (std::size_t i = 1; i < f.Blocks.size(); ++i) {
    const TBlock &b = f.Blocks[i];
    if (b.BlockType == btApply || IsSingleRow(b)) continue;
    // A block as wide as the columns is made of runs of the pair around them.
    if (b.StartCell.Col == firstCol && b.EndCell.Col >= lastCol) continue;
    if (b.StartCell.Row >= firstRow && b.StartCell.Row <= lastRow && b.StartCell.Col >= firstCol &&
        b.StartCell.Col <= lastCol)
      return &b;
  }
  return nullptr;
}

} // namespace LDtoILDetail

// ---------------------------------------------------------------------------------------------
// The row walk

TLDtoIL::TLDtoIL(const ILadderGrid &grid, const TCommonDatas &common, const std::filesystem::path &logFolder)
    : Grid(grid), MaxBlocksInFragment(common.MaxBlocksInFragment),
      Log(logFolder, common.AddCompilationInfoToLog) {}

void TLDtoIL::SetCompileError(int code) {
  // Only positive codes record the current cell as the error cell; other codes change the code
  // alone.
  ErrorCode = code;
  if (code > 0) ErrorCell = CurCell;
  // A refusal shape set with an earlier code is cleared; RefuseShape sets one again after this
  // call.
  Result_.Refusal = TShapeRefusal::None; // the shape belongs to the code it came with
}

void TLDtoIL::RefuseShape(int code, TShapeRefusal shape) {
  SetCompileError(code);
  Result_.Refusal = shape;
}

void TLDtoIL::SetCompileErrorOnce(int code) {
  // Keeps the first error, so a later generic code cannot hide a more specific one.
  if (ErrorCode == ccOk) SetCompileError(code);
}

void TLDtoIL::AddFragment(int row) {
  TFragment &fragment = Fragments.emplace_back();
  fragment.StartCell = {row, FirstLadderColumn};
  // Each fragment copies the block limit from the compiler's common data.
  fragment.MaxBlocks = MaxBlocksInFragment;
  // The dummy block at (0, 0): finished, never combined.
  TBlock &dummy = AddBlock(*this, fragment, {0, 0});
  // Finished marks it as needing no more work; as block 0 it is skipped by LatestUnjoinedBefore
  // and FirstPairWithin.
  dummy.Finished = true;
}

// A row that starts no rung must hold no element: nothing may be dropped unseen.
bool TLDtoIL::CheckUnconnectedRow(int row) {
  for (int col = FirstLadderColumn; col < Grid.ColCount(); ++col)
    if (!LDtoILDetail::IsCellEmpty(*this, row, col)) {
      // The first non-empty cell of the row is the one reported.
      CurCell = {row, col};
      RefuseShape(ccNotConnected, TShapeRefusal::UnconnectedElement);
      return false;
    }
  return true;
}

// A label below the last rung belongs to no fragment.
bool TLDtoIL::CheckLabelsAfter(int firstRow) {
  // A negative start is clamped to row 0; only LabelColumn is looked at.
  for (int row = std::max(firstRow, 0); row < Grid.RowCount(); ++row) {
    uint8_t kind = 0;
    if (GetCellElementKind(Grid, row, LabelColumn, kind) && kind == ckLabel) {
      CurCell = {row, LabelColumn};
      RefuseShape(ccNotConnected, TShapeRefusal::LabelAfterLastRung);
      return false;
    }
  }
  return true;
}

TCompileResult TLDtoIL::CompileLadder(const TCompileOptions &options) {
  // The loop also stops as soon as any error code is set, including one set inside
  // CompileFragment.
  Options_ = options;
  CurCell.Row = 0;
  int nextFreeRow = 0; // the first row after the last fragment
  while (ErrorCode == ccOk && CurCell.Row < Grid.RowCount()) {
    const int row = CurCell.Row;
    CurCell.Col = FirstLadderColumn;
    // A row starts a rung only when its first ladder column holds a contact or a horizontal line.
    if (ContactOrHLine(*this, row, FirstLadderColumn)) {
      AddFragment(row);
      if (!CompileFragment(Fragments.back())) {
        // The failed fragment is dropped and not counted, so FragmentCount stays the number of
        // finished rungs.
        Fragments.pop_back();
        SetCompileErrorOnce(ccFragmentError);
        break;
      }
      ++FragmentCount;
      // Never back above the rung's own row, so the walk always ends.
      CurCell.Row = std::max(row, Fragments.back().Blocks.back().EndCell.Row);
      CurCell.Col = FirstLadderColumn;
      nextFreeRow = CurCell.Row + 1;
    } else if (!CheckUnconnectedRow(row)) {
      break;
    }
    ++CurCell.Row;
  }
  // Labels are checked only from the row after the last rung, and only when compilation succeeded.
  if (ErrorCode == ccOk) CheckLabelsAfter(nextFreeRow);
  if (!Fragments.empty() && !Fragments.back().Blocks.back().Elements.empty())
    LastInstruction = Fragments.back().Blocks.back().Elements.back();
  Log.Flush();

  TCompileResult &result = Result_;
  result.Code = ErrorCode;
  // Without an error the cell reported is where the walk stopped.
  result.Cell = ErrorCode > 0 ? ErrorCell : CurCell;
  // An element that claims more cells than its row has can leave the cursor past the last
  // column; the cell reported is the nearest one of the grid.
  result.Cell.Row = std::clamp(result.Cell.Row, 0, std::max(Grid.RowCount() - 1, 0));
  result.Cell.Col = std::clamp(result.Cell.Col, 0, std::max(Grid.ColCount() - 1, 0));
  result.FragmentCount = FragmentCount;
  result.LastInstruction = LastInstruction;
  // Lines are collected only on success, each fragment giving the element lines of its last block.
  if (ErrorCode == ccOk)
    for (const TFragment &fragment : Fragments) {
      const auto &lines = fragment.Blocks.back().Elements;
      result.Lines.insert(result.Lines.end(), lines.begin(), lines.end());
    }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Messages and output

std::string CompileCodeText(int code) {
  static constexpr std::array<const char *, 15> Texts = {
      "",
      "Complilation failed - interrupted lines",
      "Complilation failed - not connected instruction",
      "Complilation failed - not finished block",
      "Complilation failed - interrupted instruction",
      "Complilation failed - incorrect position of INV command",
      "Complilation failed - incorrect Block Type",
      "Complilation failed - fragment error, fragment #",
      "Complilation failed - incorrect instruction position",
      "Complilation failed - incorrect vertical line",
      "Complilation failed - incorrect parallel block",
      "Complilation failed - incorrect cell content",
      "Complilation failed - MPS error",
      "Complilation failed - infinite cycle",
      "Complilation failed - Incorrect Fragment",
  };
  // Codes 1..14 pick their text; 0, negative and larger codes get the generic text.
  if (code >= 1 && code < static_cast<int>(Texts.size())) return Texts[code];
  return "Compilation failed";
}

std::string CompileResultMessage(const TCompileResult &result) {
  if (result.Code == ccOk)
    return result.FragmentCount <= 0
               ? std::string("Table is empty")
               : "Complilation successfull - " + std::to_string(result.FragmentCount) + " fragments";
  std::string text = CompileCodeText(result.Code);
  if (result.Code > 0)
    text += " - Fragment #" + std::to_string(result.FragmentCount + 1) + " row #" + std::to_string(result.Cell.Row);
  return text;
}

std::vector<std::string> CompiledListing(const TCompileResult &result) {
  if (result.Code != ccOk || result.FragmentCount <= 0) return {};
  std::vector<std::string> listing = result.Lines;
  // END is appended unless the last compiled instruction already is END, so the listing ends with
  // END exactly once.
  if (result.LastInstruction != "END") listing.emplace_back("END");
  return listing;
}

std::filesystem::path CompilationLogFolder(const std::string &logPath, const std::filesystem::path &settingsFolder) {
  // An empty logPath falls back to the settings folder; logs always go to its "logs" subfolder.
  const std::filesystem::path base = logPath.empty() ? settingsFolder : std::filesystem::path(logPath);
  return base / "logs";
}
