// The block scan and the fragment step machine: a fragment's cells are read in runs along one
// row (blocks), which are combined in parallel (above, below), in series (at the left), with
// their branch markers and as output branches until one block holds the fragment's code.
#include <algorithm>
#include <iterator>

#include "CompilationLDMtoILInternal.h"
#include "LadderGridModel.h"

namespace LDtoILDetail {

namespace {

// Mask bits beside the two vertical-line bits, and "a line or an element".
constexpr uint8_t NotVerticalBits = 0xF9;
constexpr uint8_t LineOrElementBits = cmHLine | cmElement;
// The cell right of a run ends it: a vertical line or an instruction cell.
constexpr uint8_t RunEndBits = cmVLine1 | cmVLine2 | cmInstruction;
// Limit used when the setting gives none: a fragment must always come to an end.
constexpr int DefaultMaxBlocks = 1000;

int LastColumn(const TLDtoIL &c) { return c.Grid.ColCount() - 1; }
int LastRow(const TLDtoIL &c) { return c.Grid.RowCount() - 1; }

bool HLineWithoutElement(const TLDtoIL &c, int row, int col) {
  return ContactOrHLine(c, row, col) && IsCellEmpty(c, row, col);
}

// Column col from row first to row last shows nothing but vertical-line bits.
bool OnlyVerticalBits(const TLDtoIL &c, int col, int first, int last) {
  for (int row = first; row <= last; ++row)
    if (Mask(c, row, col) & NotVerticalBits) return false;
  return true;
}

void Log(TLDtoIL &c, std::string_view line) {
  if (c.Log.Enabled()) c.Log.Add(line);
}

void LogBlock(TLDtoIL &c, const TBlock &block) {
  if (c.Log.Enabled()) c.Log.Add(FormatBlockInfo(block));
}

// Does the instruction read from the cell belong there? A start cell's text must name an
// instruction of the start cell's own kind (a comparison contact in "TransStart", a box in
// "InstrStart"); any other element cell must stand for a known instruction (an operand cell
// without its start cell stands for none).
bool FitsCell(const TLDtoIL &c, TCell cell, const TInstructions &instruction) {
  if (instruction.Code == 0) return false;
  if (!IsInstructionStartCell(c.Grid, cell.Row, cell.Col)) return true;
  const uint8_t kind = LayerContains(c, cell.Row, cell.Col, "TransStart") ? ckTransStart : ckInstrStart;
  return instruction.CellKind == kind;
}

// The layer-0 kind of operand cell i (1..4) of an instruction of that cell kind.
std::string OperandCellKind(uint8_t cellKind, int i) {
  return (cellKind == ckTransStart ? "TransOperand" : "InstrOperand") + std::to_string(i);
}

// The cell's text as an operand; an empty text is no operand, and fails at that cell.
bool AppendOperand(TLDtoIL &c, TCell cell, std::string &operands) {
  std::string text = c.Grid.CellText(cell.Col, cell.Row);
  if (text.empty()) {
    c.CurCell = cell;
    c.SetCompileError(ccCellContent);
    return false;
  }
  operands += '\t';
  operands += text;
  return true;
}

enum class TAdded { Element, None, Failed };

// Adds the element of the cell to the block: the mnemonic, then the operands (the following
// operand cells of a box or contact-type instruction, else the cell's own text). A contact
// always starts in its start form ("AND=" is written "LD="); the steps that put it in series
// or in parallel give it the form of its place. covered: the cells the element takes.
TAdded AddCellElement(TLDtoIL &c, TBlock &block, TCell cell, int &covered) {
  covered = 0;
  if (IsCellEmpty(c, cell.Row, cell.Col)) return TAdded::None;
  const TInstructions instruction = GetCellInstruction(c.Grid, cell.Row, cell.Col);
  if (!FitsCell(c, cell, instruction)) {
    c.SetCompileError(ccCellContent);
    return TAdded::Failed;
  }
  const int n = GetOperandCount(instruction);
  std::string operands;
  if (n > 0 && (instruction.CellKind == ckTransStart || instruction.CellKind == ckInstrStart)) {
    for (int i = 1; i <= n; ++i) {
      if (cell.Col + i >= c.Grid.ColCount()) {
        c.SetCompileError(ccInterruptedInstruction);
        return TAdded::Failed;
      }
      // An operand is read only from the instruction's own operand cell: a following
      // contact, line or other element is never taken for one.
      const TCell operandCell{cell.Row, cell.Col + i};
      if (!LayerContains(c, operandCell.Row, operandCell.Col, OperandCellKind(instruction.CellKind, i))) {
        c.CurCell = operandCell;
        c.SetCompileError(ccCellContent);
        return TAdded::Failed;
      }
      if (!AppendOperand(c, operandCell, operands)) return TAdded::Failed;
    }
  } else if (n > 0 && !AppendOperand(c, cell, operands)) {
    return TAdded::Failed;
  }
  const std::string &element =
      block.Elements.emplace_back(ContactMnemonicAt(instruction.Name, TContactPlace::Start) + operands);
  Log(c, "Elem[" + std::to_string(block.Elements.size() - 1) + "]: " + element);
  covered = IsInstructionStartCell(c.Grid, cell.Row, cell.Col) ? 1 + n : 1;
  return TAdded::Element;
}

// The element just added to a block of type btUNDEF; false when the scan ends here (finished
// or with a code).
enum class TScanStep { Continue, Finished, Failed };

TScanStep ScanFirstElement(TLDtoIL &c, TFragment &f, TBlock &block, TCell cell, int covered) {
  TCell &cursor = c.CurCell;
  if (CellHasInstruction(c, cell.Row, cell.Col)) {
    block.BlockType = btApply;
    cursor.Col += covered - 1;
    block.EndCell.Col = cursor.Col;
    block.Finished = true;
    return TScanStep::Finished;
  }
  if (CellHasPlainContact(c.Grid, cell.Row, cell.Col)) {
    block.BlockType = btLD;
    cursor.Col += covered - 1;
    block.EndCell.Col = cursor.Col;
  } else if (CellHasINV(c.Grid, cell.Row, cell.Col)) {
    // An inversion needs a condition before it: never in the rung's first block.
    if (f.Blocks.size() < 3) {
      c.SetCompileError(ccINVPosition);
      return TScanStep::Failed;
    }
    block.BlockType = btAND;
  }
  if (cursor.Col >= LastColumn(c)) {
    c.SetCompileError(ccFragmentError);
    return TScanStep::Failed;
  }
  return TScanStep::Continue;
}

TScanStep ScanSeriesElement(TLDtoIL &c, TBlock &block, TCell cell, int covered) {
  TCell &cursor = c.CurCell;
  if (CellHasPlainContact(c.Grid, cell.Row, cell.Col)) {
    block.BlockType = btAND;
    block.Elements.back() = ToSeries(std::move(block.Elements.back()));
    cursor.Col += covered - 1;
    block.EndCell.Col = cursor.Col;
  } else if (CellHasINV(c.Grid, cell.Row, cell.Col)) {
    block.BlockType = btAND;
  }
  if (cursor.Col >= LastColumn(c)) {
    c.SetCompileError(ccFragmentError);
    return TScanStep::Failed;
  }
  return TScanStep::Continue;
}

} // namespace

bool ScanBlock(TLDtoIL &c, TFragment &f, TBlock &block) {
  TCell &cursor = c.CurCell;
  while (!block.Finished) {
    if (Mask(c, cursor.Row, cursor.Col) == 0) {
      c.SetCompileError(ccNotFinishedBlock);
      return false;
    }
    const TCell cell = cursor;
    int covered = 0;
    TAdded added = TAdded::None;
    switch (block.BlockType) {
    case btUNDEF:
      added = AddCellElement(c, block, cell, covered);
      if (added == TAdded::Element) {
        const TScanStep step = ScanFirstElement(c, f, block, cell, covered);
        if (step != TScanStep::Continue) return step == TScanStep::Finished;
      }
      break;
    case btLD:
    case btAND:
      added = AddCellElement(c, block, cell, covered);
      if (added == TAdded::Element && ScanSeriesElement(c, block, cell, covered) == TScanStep::Failed)
        return false;
      break;
    default: // btApply, btOR, btORB, btMRD are made finished
      return true;
    }
    // An element that cannot be read ends the scan at its cell.
    if (added == TAdded::Failed) return false;
    // Advance: a vertical line or an instruction on the right ends the run.
    const int next = cursor.Col + 1;
    if (Mask(c, cursor.Row, next) & RunEndBits) block.Finished = true;
    block.EndCell.Col = cursor.Col;
    if (block.Finished) return true;
    if (!ContactOrHLine(c, cursor.Row, next)) {
      c.SetCompileError(ccInterruptedLines);
      return false;
    }
    cursor.Col = next;
  }
  return true;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Joins of a lower block R to an upper block U

// Where a lower block's end reaches the upper block: the column of the vertical line that
// joins them, and (on the right) the horizontal lines walked on the way there, which no block
// scan reads.
struct TJoinWalk {
  int Col = 0;
  std::vector<TCell> Lines;
};

// R's left end reaches U: up vertical lines, left along empty horizontal lines.
bool IsJoinedAtLeft(const TLDtoIL &c, const TBlock &u, const TBlock &r, TJoinWalk *walk = nullptr) {
  int i = r.StartCell.Row;
  int a = r.StartCell.Col;
  if (i < u.EndCell.Row || a < u.StartCell.Col) return false;
  while (i >= u.StartCell.Row + 1 && a >= u.StartCell.Col) {
    // The rail joins every row of the first ladder column.
    if (a == FirstLadderColumn) {
      if (walk) walk->Col = a;
      return true;
    }
    if (CellHasVLine2(c, i, a)) {
      // Up the vertical line as far as it leads; it joins once it reaches the upper block's
      // first row.
      const int top = VLineTop(c, a, i);
      if (top == i) return false;
      if (top <= u.StartCell.Row) {
        if (walk) walk->Col = a;
        return true;
      }
      i = top;
    } else {
      if (!HLineWithoutElement(c, i, a - 1)) return false;
      if (!OnlyVerticalBits(c, a, i + 1, r.EndCell.Row)) return false;
      if (a - 1 < u.StartCell.Col) return false;
      --a;
    }
  }
  return false;
}

// The same on the right side.
bool IsJoinedAtRight(const TLDtoIL &c, const TBlock &u, const TBlock &r, TJoinWalk *walk = nullptr) {
  int i = r.StartCell.Row;
  int j = r.EndCell.Col;
  if (i < u.EndCell.Row || u.EndCell.Col < j) return false;
  while (i >= u.StartCell.Row + 1 && u.EndCell.Col >= j) {
    const int next = j + 1;
    if (CellHasVLine2(c, i, next)) {
      const int top = VLineTop(c, next, i);
      if (top == i) return false;
      if (top <= u.StartCell.Row) {
        if (walk) walk->Col = next;
        return true;
      }
      i = top;
    } else {
      if (!HLineWithoutElement(c, i, next)) return false;
      if (!OnlyVerticalBits(c, j, i + 1, r.EndCell.Row)) return false;
      if (next > u.EndCell.Col) return false;
      j = next;
      if (walk) walk->Lines.push_back({i, j});
    }
  }
  return false;
}

// A right join climbs from the lower row back to the upper block only through cells with a
// vertical line arriving from above, one in every row between, right of the upper block's
// start and at most one column past its end.
bool RowHasVLine2(const TLDtoIL &c, int row, const TBlock &upper) {
  for (int col = upper.StartCell.Col + 1; col <= upper.EndCell.Col + 1; ++col)
    if (CellHasVLine2(c, row, col)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Step 1: a parallel join with the block above

// A lower block that can be joined line by line with OR: one contact (btLD), or contacts in
// parallel (btOR) whose lines after the first are all in their parallel form. Anything else
// in a btOR block (a series contact, an inversion, ANB, ORB) would act on the upper block's
// result once its lines follow the upper block's.
bool IsFlatParallelRun(const TBlock &r) {
  if (r.BlockType == btLD) return true;
  if (r.BlockType != btOR) return false;
  return std::all_of(r.Elements.begin() + 1, r.Elements.end(), [](const std::string &element) {
    const std::string word = GetFirstWord(element);
    return IsContactMnemonic(word) && ContactMnemonicAt(word, TContactPlace::Parallel) == word;
  });
}

bool CheckORBlockAbove(const TLDtoIL &c, const TFragment &f, int d) {
  const TBlock &b = f.Blocks[d];
  if (b.StartCell.Row <= 0 || b.EndCell.Col >= LastColumn(c) || b.StartCell.Col < FirstLadderColumn) return false;
  if (!b.Finished || b.BlockType == btMRD) return false;
  const int ui = LatestUnjoinedBefore(f, d);
  if (ui < 0) return false;
  const TBlock &u = f.Blocks[ui];
  return b.StartCell.Row >= u.EndCell.Row && b.StartCell.Col >= u.StartCell.Col && u.EndCell.Col >= b.EndCell.Col &&
         IsJoinedAtLeft(c, u, b) && IsJoinedAtRight(c, u, b);
}

} // namespace

TJoin ORBlockAbove(TLDtoIL &c, TFragment &f, int d) {
  const TBlock &r = f.Blocks[d];
  if (r.EndCell.Col == LastColumn(c)) return TJoin::NotJoined;
  if (r.BlockType == btUNDEF || r.Elements.empty()) {
    c.SetCompileError(ccParallelBlock);
    return TJoin::NotJoined;
  }
  const int ui = LatestUnjoinedBefore(f, d);
  if (ui < 0) return TJoin::NotJoined;
  const TBlock &u = f.Blocks[ui];
  if (u.BlockType == btUNDEF || u.Elements.empty()) {
    c.SetCompileError(ccParallelBlock);
    return TJoin::NotJoined;
  }
  TJoinWalk left;
  TJoinWalk right;
  if (!(r.StartCell.Row >= u.EndCell.Row && r.StartCell.Col >= u.StartCell.Col && u.EndCell.Col >= r.EndCell.Col &&
        IsJoinedAtLeft(c, u, r, &left) && IsJoinedAtRight(c, u, r, &right)))
    return TJoin::NotJoined;
  const int leftJoin = left.Col;
  const int rightJoin = right.Col;
  // The lower run joins the upper block where its code begins and ends: code of the upper
  // block before the left join or after the right join would be put in parallel too. When
  // the upper block took that code in because a pair inside this one was put together first
  // (a pair nested in a pair whose left line is not the rail), that inner pair is shown.
  const bool checks = c.Options().ShapeChecks;
  for (int col = u.StartCell.Col; checks && col <= u.EndCell.Col; ++col)
    if ((col < leftJoin || col >= rightJoin) && !IsCellEmpty(c, u.StartCell.Row, col)) {
      if (const TBlock *inner = FirstPairWithin(f, u.StartCell.Row, r.EndCell.Row, leftJoin, rightJoin - 1))
        c.CurCell = inner->StartCell;
      c.RefuseShape(ccParallelBlock, TShapeRefusal::CodeOutsideParallel);
      return TJoin::Failed;
    }
  if (u.Elements.front() == "INV" || r.Elements.front() == "INV") {
    c.SetCompileError(ccParallelBlock);
    return TJoin::NotJoined;
  }
  // Right of the rail the lower block must be a branch of a branch point; look before
  // anything is combined, so a refused join leaves both blocks as they were.
  TMRDCell *mrd = nullptr;
  int mpsIndex = 0;
  if (u.StartCell.Col > FirstLadderColumn) {
    mrd = FindMRDCellOfBlock(f, r, &mpsIndex);
    if (!mrd) return TJoin::NotJoined;
    if (checks && !BranchFedByJunctionOnly(c, f, r.StartCell)) return TJoin::Failed;
  }
  // Each side's code must run by itself from its own start: a junction's result brought back
  // in it would stand over the result the other side left. When that is a later branch's
  // code (a branch beside the side's first row that its run took in as its lines), the
  // branch is shown.
  std::optional<TCell> branch;
  if (checks && (BringsBackJunction(f, u, &branch) || BringsBackJunction(f, r, &branch))) {
    if (branch) c.CurCell = *branch;
    c.RefuseShape(ccParallelBlock, TShapeRefusal::JunctionInParallel);
    return TJoin::Failed;
  }
  // A lower run of contacts in parallel is joined contact by contact (OR); any other lower
  // block runs by itself and is joined with ORB, so its inversions invert its own run.
  const bool flatLower = IsFlatParallelRun(r);
  // Both blocks are absorbed and never read again: their lines move into the new block.
  // A lower run cut short by a vertical line that leads nowhere else (a stub) goes on to the
  // pair's right line by lines alone: the pair ends there, and those lines are read.
  // A line from which a vertical line leads on is a line after a pair that the lower block
  // starts (a pair that starts a lower run, with lines alone after it; the last such line is
  // the first after the outermost of them): the block rules cannot take that pair apart, and
  // a refusal of the fragment shows that line.
  const auto leadsOn = std::find_if(right.Lines.rbegin(), right.Lines.rend(), [&c](const TCell &line) {
    return VerticalLineLeadsOn(c, line.Row, line.Col);
  });
  const bool stubsOnly = leadsOn == right.Lines.rend();
  if (!stubsOnly && !f.LineAfterPair) f.LineAfterPair = *leadsOn;
  TBlock n;
  n.StartCell = u.StartCell;
  n.EndCell = r.EndCell;
  if (stubsOnly) {
    n.EndCell.Col = std::max(r.EndCell.Col, rightJoin - 1);
    for (const TCell &line : right.Lines) f.ScannedRuns.push_back({line.Row, line.Col, line.Col});
  }
  n.Elements = std::move(f.Blocks[ui].Elements);
  auto &lower = f.Blocks[d].Elements;
  if (flatLower) {
    n.Elements.push_back(ToParallel(std::move(lower.front())));
    std::move(lower.begin() + 1, lower.end(), std::back_inserter(n.Elements));
    n.BlockType = btOR;
  } else {
    std::move(lower.begin(), lower.end(), std::back_inserter(n.Elements));
    n.Elements.emplace_back("ORB");
    n.BlockType = btORB;
  }
  lower.clear();
  n.Finished = true;
  TBlock &added = AddBlock(c, f, n.StartCell); // invalidates r and u
  n.BI = added.BI;
  added = std::move(n);
  LogBlock(c, added);
  f.Blocks[d].Join = added.BI;
  f.Blocks[ui].Join = added.BI;
  if (mrd) {
    mrd->Open = false;
    mrd->Completed = true;
    if (c.Log.Enabled()) Log(c, FormatMRDInfo(mpsIndex, *mrd));
  }
  return TJoin::Joined;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Step 2: a parallel branch below

bool ORBlockBelow(TLDtoIL &c, TFragment &f, int d, TCell &cell) {
  TBlock b; // the cells only
  b.StartCell = f.Blocks[d].StartCell;
  b.EndCell = f.Blocks[d].EndCell;
  if (b.EndCell.Row >= LastRow(c) || b.EndCell.Col >= LastColumn(c) || b.StartCell.Col < FirstLadderColumn)
    return false;
  // Without a trace (which lists every trial block) the search stops at the first row that no
  // right join can climb through: no row below it can join.
  const bool prune = !c.Log.Enabled();
  for (int row = b.EndCell.Row + 1; row <= LastRow(c); ++row) {
    if (prune && !RowHasVLine2(c, row, b)) return false;
    int s = -1;
    int e = -1;
    for (int col = b.StartCell.Col; col <= b.EndCell.Col; ++col)
      if (ContactOrHLine(c, row, col)) {
        if (s < 0) s = col;
        e = col;
      }
    if (s < 0) continue;
    for (int col = s; col <= e; ++col)
      if (!ContactOrHLine(c, row, col)) return false;
    TBlock trial = MakeTrialBlock(c, f, {row, s}, ParallelTrialBI);
    trial.EndCell = {row, e};
    if (IsJoinedAtLeft(c, b, trial) && IsJoinedAtRight(c, b, trial)) {
      cell = {row, s};
      return true;
    }
  }
  return false;
}

// A run of lines only from the cell up to a vertical line or an instruction.
bool HasLineRunAtRight(TLDtoIL &c, TFragment &f, int row, int col) {
  if (!ContactOrHLine(c, row, col)) return false;
  const TCell saved = c.CurCell;
  const TCell cell{row, col};
  c.CurCell = cell;
  if (IsBranchPoint(c, cell) && AddMPS(c, f, cell)) return false;
  if (FindMPSAt(f, cell)) return false;
  TBlock trial = MakeTrialBlock(c, f, cell, LineRunTrialBI);
  const bool finished = ScanBlock(c, f, trial);
  c.CurCell = saved;
  return finished && trial.Finished && trial.BlockType == btUNDEF;
}

// ---------------------------------------------------------------------------------------------
// Step 3: a series join with the block at the left

bool CheckANDBlockAtLeft(TFragment &f, int d) {
  const TBlock &b = f.Blocks[d];
  if (b.StartCell.Col <= FirstLadderColumn || !b.Finished || StartsAtOpenMRDCell(f, b)) return false;
  const int pi = LatestUnjoinedBefore(f, d);
  if (pi < 0) return false;
  const TBlock &p = f.Blocks[pi];
  if (StartsAtOpenMRDCell(f, p) && (b.BlockType == btApply || b.BlockType == btMRD)) return false;
  return b.StartCell.Col == p.EndCell.Col + 1 && p.StartCell.Row == b.StartCell.Row;
}

// Rows first..last of columns from..to hold no line and no element; otherwise content is the
// first cell that holds one.
bool FreeOfLinesAndElements(const TLDtoIL &c, int first, int last, int from, int to, TCell &content) {
  for (int row = first; row <= last; ++row)
    for (int col = from; col <= to; ++col)
      if (Mask(c, row, col) & LineOrElementBits) {
        content = {row, col};
        return false;
      }
  return true;
}

// Does a run that power reaches end on the vertical line that leaves the cell's left edge
// downwards, on a row below (the line is the right line of a pair)?
// From row below on, when given.
bool RunEndsOnLineBelow(TLDtoIL &c, TCell cell, int below = 0) {
  for (int row = cell.Row; VLineGoesDown(c, row, cell.Col); ++row)
    if (row + 1 >= below && ContactOrHLine(c, row + 1, cell.Col - 1) && LeftEdgeLive(c, row + 1, cell.Col - 1))
      return true;
  return false;
}

// A series join of the right block r refused over a line between its rows (code 11 at the
// cursor). The shape checks show the part that causes it; the cursor stays where it is, for
// the steps that follow in this iteration:
// - r is a run of lines that holds a branch on a vertical line right of the left block (a
//   pair in a run of several rows), and the cell below is another branch on that vertical
//   line: the block rules read the first branch as lines after the pair, and it is shown;
// - that line leaves the right line of a pair, or of a run that rises into it (a vertical
//   line leaves its left edge downwards, and a run that power reaches ends on it below): the
//   line is shown.
void RefuseContentBetweenRows(TLDtoIL &c, const TBlock &r, TCell content) {
  c.SetCompileError(ccCellContent);
  if (!c.Options().ShapeChecks || content.Col <= FirstLadderColumn) return;
  const TCell branch{r.StartCell.Row, content.Col};
  if (r.BlockType == btUNDEF && r.StartCell.Col <= branch.Col && branch.Col <= r.EndCell.Col &&
      IsBranchCell(c, branch) && IsBranchCell(c, content))
    c.ErrorCell = branch;
  else if (IsCellEmpty(c, content.Row, content.Col) && RunEndsOnLineBelow(c, content))
    c.ErrorCell = content;
}

// Every branch met walking left from an output along its row reaches that output.
void MarkBranchesLeftOf(TLDtoIL &c, TFragment &f, const TBlock &r) {
  const int row = r.StartCell.Row;
  for (int col = r.StartCell.Col - 1; col >= FirstLadderColumn && ContactOrHLine(c, row, col); --col) {
    int mpsIndex = 0;
    if (TMRDCell *mrd = FindMRDCellAt(f, {row, col}, &mpsIndex)) {
      mrd->Active = true;
      mrd->Completed = true;
      if (c.Log.Enabled()) Log(c, FormatMRDInfo(mpsIndex, *mrd));
    }
  }
}

// Not joined: a code may be set that the following steps can still replace. Failed (with a
// code): the join cannot be expressed (a right block that would start a rung and cannot); the
// fragment ends.
TJoin ANDBlockAtLeft(TLDtoIL &c, TFragment &f, int d) {
  if (StartsAtOpenMRDCell(f, f.Blocks[d])) return TJoin::NotJoined;
  const int li = LatestUnjoinedBefore(f, d);
  if (li < 0) return TJoin::NotJoined;
  const TBlock &r = f.Blocks[d];
  const TBlock &l = f.Blocks[li];
  if (r.BlockType == btApply) {
    if (StartsAtOpenMRDCell(f, l)) return TJoin::NotJoined;
    MarkBranchesLeftOf(c, f, r);
  }
  TCell content;
  if (l.EndCell.Row < r.EndCell.Row &&
      !FreeOfLinesAndElements(c, l.EndCell.Row + 1, r.EndCell.Row, l.StartCell.Col, l.EndCell.Col, content)) {
    RefuseContentBetweenRows(c, r, content);
    return TJoin::NotJoined;
  }
  if (r.EndCell.Row < l.EndCell.Row && r.BlockType == btUNDEF &&
      !FreeOfLinesAndElements(c, r.EndCell.Row + 1, l.EndCell.Row, r.StartCell.Col, r.EndCell.Col, content)) {
    RefuseContentBetweenRows(c, r, content);
    return TJoin::NotJoined;
  }
  // Lines from the right line of a pair whose lower runs the left block does not hold to a
  // vertical line that joins rows above: the lines after a pair that starts a lower run,
  // taken in series with the pair's first run alone. The block rules cannot take that pair
  // apart; a refusal of the fragment shows the first of those lines.
  if (r.BlockType == btUNDEF && !f.LineAfterPair && RunEndsOnLineBelow(c, r.StartCell, l.EndCell.Row + 1) &&
      VLineTop(c, r.EndCell.Col + 1, r.StartCell.Row) < r.StartCell.Row)
    f.LineAfterPair = r.StartCell;
  // Nothing but lines (and the markers of junctions reached by lines alone) in front: the
  // right block starts the rung.
  const bool codeInFront = HoldsCode(f, l);
  if (c.Options().ShapeChecks && !codeInFront && !StartsRung(c, f, r)) return TJoin::Failed;
  const bool output = r.BlockType == btApply;
  const bool plainSeries = r.BlockType == btUNDEF || l.BlockType == btUNDEF || IsSingleRow(r) ||
                           (l.BlockType == btMRD && l.Elements.size() == 1) || r.BlockType == btMRD ||
                           !codeInFront;
  TBlock n;
  n.StartCell = l.StartCell;
  n.EndCell = {std::max(l.EndCell.Row, r.EndCell.Row), r.EndCell.Col};
  n.Finished = true;
  // A join with an output leaves both parts unjoined, so they keep their lines; otherwise
  // both are absorbed and their lines move.
  if (output)
    n.BlockType = btApply;
  else if (r.BlockType != btUNDEF && l.BlockType != btUNDEF)
    n.BlockType = btAND;
  else
    n.BlockType = r.BlockType != btUNDEF ? r.BlockType : l.BlockType;
  // A single-row run is in series with a left block that holds code; after mere lines (drawn
  // from the rail) it still starts the block and keeps its start form.
  const bool inSeries = IsSingleRow(r) && codeInFront;
  auto &left = f.Blocks[li].Elements;
  auto &right = f.Blocks[d].Elements;
  if (output)
    n.Elements = left;
  else
    n.Elements = std::move(left);
  n.Elements.reserve(n.Elements.size() + right.size() + 1);
  for (std::size_t i = 0; i < right.size(); ++i) {
    std::string element = right[i];
    if (!output) element = std::move(right[i]);
    n.Elements.push_back(i == 0 && inSeries ? ToSeries(std::move(element)) : std::move(element));
  }
  if (!output) {
    left.clear();
    right.clear();
    if (!plainSeries) n.Elements.emplace_back("ANB");
  }
  TBlock &added = AddBlock(c, f, n.StartCell); // invalidates r and l
  n.BI = added.BI;
  added = std::move(n);
  if (output) {
    f.Blocks[d].Copied = true;
    f.Blocks[li].Copied = true;
  } else {
    f.Blocks[d].Join = added.BI;
    f.Blocks[li].Join = added.BI;
  }
  return TJoin::Joined;
}

// ---------------------------------------------------------------------------------------------
// Steps 7: complete output branches

bool TwoBranchesExist(TLDtoIL &c, const TFragment &f, int &x, int &y) {
  if (f.Blocks.size() < 3) return false;
  int count = 0;
  for (int i = 1; i < static_cast<int>(f.Blocks.size()); ++i)
    if (f.Blocks[i].Join == 0) {
      if (count == 0) x = i;
      y = i;
      ++count;
    }
  if (count == 2) return true;
  if (count >= 3) c.SetCompileError(ccFragmentError);
  return false;
}

bool CombineBranches(TLDtoIL &c, TFragment &f, int x, int y) {
  if (y < x || y >= static_cast<int>(f.Blocks.size())) return false;
  TBlock &n = AddBlock(c, f, {0, 0});
  TBlock &bx = f.Blocks[x];
  TBlock &by = f.Blocks[y];
  n.StartCell = {std::min(bx.StartCell.Row, by.StartCell.Row), std::min(bx.StartCell.Col, by.StartCell.Col)};
  n.EndCell = {std::max(bx.EndCell.Row, by.EndCell.Row), std::max(bx.EndCell.Col, by.EndCell.Col)};
  // Both branches are absorbed: their lines move.
  n.Elements = std::move(bx.Elements);
  std::move(by.Elements.begin(), by.Elements.end(), std::back_inserter(n.Elements));
  bx.Elements.clear();
  by.Elements.clear();
  n.Join = 0;
  n.BlockType = btApply;
  n.Finished = true;
  f.Blocks[x].Join = n.BI;
  f.Blocks[y].Join = n.BI;
  return true;
}

// A branch on the vertical line right of the run, beside the first row of a run below that
// holds a pair, can be read as lines of that run (the lines after its pair): the run below
// then reaches past that vertical line and never joins the run, which is left out. The branch
// is what to redraw: its first cell, when there is such a branch. The pair's block may have
// taken the branch's lines in, or stop at lines that lead into a branch of lines.
bool BranchTakenInBelow(const TLDtoIL &c, const TFragment &f, const TBlock &run, TCell &branch) {
  const int col = run.EndCell.Col + 1;
  for (std::size_t i = 1; i < f.Blocks.size(); ++i) {
    const TBlock &below = f.Blocks[i];
    if (below.BlockType == btApply || IsSingleRow(below) || below.StartCell.Row <= run.StartCell.Row ||
        below.StartCell.Col >= col)
      continue;
    const TCell cell{below.StartCell.Row, col};
    bool linesUpTo = true;
    for (int k = below.EndCell.Col + 1; linesUpTo && k <= col; ++k)
      linesUpTo = HLineWithoutElement(c, cell.Row, k);
    if (linesUpTo && IsBranchCell(c, cell) && VLineTop(c, col, cell.Row) <= run.StartCell.Row) {
      branch = cell;
      return true;
    }
  }
  return false;
}

// Every block went into a combination (or was copied into a join with an output); otherwise
// its code would be lost: code 7 at its first element. A block of lines alone that power
// reaches would lose that power where its lines meet a vertical line: code 10 at its start.
bool AllBlocksTakenIn(TLDtoIL &c, const TFragment &f) {
  for (std::size_t i = 1; i + 1 < f.Blocks.size(); ++i) {
    const TBlock &block = f.Blocks[i];
    if (block.Join >= 0 || block.Copied) continue;
    c.CurCell = block.StartCell;
    if (block.Elements.empty()) {
      if (!LeftEdgeLive(c, block.StartCell.Row, block.StartCell.Col)) continue;
      c.RefuseShape(ccParallelBlock, TShapeRefusal::BlockLeftOut);
      return false;
    }
    for (int col = block.StartCell.Col; col <= block.EndCell.Col; ++col)
      if (!IsCellEmpty(c, block.StartCell.Row, col)) {
        c.CurCell.Col = col;
        break;
      }
    if (TCell branch; BranchTakenInBelow(c, f, block, branch)) c.CurCell = branch;
    c.RefuseShape(ccFragmentError, TShapeRefusal::BlockLeftOut);
    return false;
  }
  return true;
}

int FragmentLastRow(const TFragment &f) { return std::max(f.StartCell.Row, f.Blocks.back().EndCell.Row); }

// Every element on the rows of the fragment, and every line there that power reaches, that
// leads on to an output (or is one) was read by a block scan; otherwise it is cut off from
// what the rung compiles and would be dropped, changing what that output gets: code 2 at the
// first such element, code 1 at the first such line. A contact or line whose run ends before
// any output (a dead end) changes nothing and is passed over.
bool AllCellsRead(TLDtoIL &c, const TFragment &f) {
  const int first = f.StartCell.Row;
  const int last = FragmentLastRow(f);
  // The cells the scans read, row by row.
  std::vector<std::vector<bool>> read(static_cast<std::size_t>(last - first + 1));
  for (const TCellRun &run : f.ScannedRuns) {
    if (run.Row < first || run.Row > last) continue;
    auto &cells = read[run.Row - first];
    if (cells.empty()) cells.assign(static_cast<std::size_t>(c.Grid.ColCount()), false);
    for (int col = std::max(run.FirstCol, 0); col <= run.LastCol && col < c.Grid.ColCount(); ++col) cells[col] = true;
  }
  for (int row = first; row <= last; ++row)
    for (int col = FirstLadderColumn; col < c.Grid.ColCount(); ++col) {
      const auto &cells = read[row - first];
      if (!cells.empty() && cells[col]) continue;
      const uint8_t mask = Mask(c, row, col);
      if (!(mask & cmElement) && !((mask & cmHLine) && LeftEdgeLive(c, row, col))) continue;
      if (!LeadsToOutput(c, row, col)) continue;
      c.CurCell = {row, col};
      c.RefuseShape(IsCellEmpty(c, row, col) ? ccInterruptedLines : ccNotConnected, TShapeRefusal::UnreadOutputPath);
      return false;
    }
  return true;
}

// No vertical line leads from the fragment's first row up, or from its last row down, to a
// line or element outside its rows: the rung would go on where the compiled code does not.
// Otherwise code 9 at that cell.
bool NoVerticalLineOut(TLDtoIL &c, const TFragment &f) {
  for (int col = FirstLadderColumn + 1; col < c.Grid.ColCount(); ++col)
    for (const int boundary : {FragmentLastRow(f) + 1, f.StartCell.Row})
      if (VerticalLineJoins(c, col, boundary)) {
        c.CurCell = {boundary == f.StartCell.Row ? boundary - 1 : boundary, col};
        c.RefuseShape(ccVerticalLine, TShapeRefusal::LineOutOfRung);
        return false;
      }
  return true;
}

// A new block at the cell, which the next iteration scans.
void StartBlockAt(TLDtoIL &c, TFragment &f, TCell cell) {
  c.CurCell = cell;
  AddBlock(c, f, cell);
}

enum class TStep { Next, Done, Failed };

// One iteration of the step machine on the fragment's highest block.
TStep FragmentStep(TLDtoIL &c, TFragment &f) {
  const int d = static_cast<int>(f.Blocks.size()) - 1;
  const int limit = f.MaxBlocks > 0 ? f.MaxBlocks : DefaultMaxBlocks;
  if (d > limit) {
    c.SetCompileError(ccInfiniteCycle);
    return TStep::Failed;
  }
  if (IsBranchPoint(c, c.CurCell)) AddMPS(c, f, c.CurCell);
  const bool fresh = !f.Blocks[d].Finished;
  const bool scanned = ScanBlock(c, f, f.Blocks[d]);
  if (c.ErrorCode != ccOk) return TStep::Failed;
  if (fresh) {
    const TBlock &b = f.Blocks[d];
    f.ScannedRuns.push_back({b.StartCell.Row, b.StartCell.Col, b.EndCell.Col});
  }
  LogBlock(c, f.Blocks[d]);
  if (!scanned || !f.Blocks[d].Finished) {
    c.SetCompileError(ccNotFinishedBlock);
    return TStep::Failed;
  }
  if (CheckORBlockAbove(c, f, d)) {
    Log(c, "step 1 - check ORBlockAbove");
    const TJoin join = ORBlockAbove(c, f, d);
    if (join == TJoin::Failed) return TStep::Failed;
    if (join == TJoin::Joined) {
      LogBlock(c, f.Blocks.back());
      return TStep::Next;
    }
  }
  TCell cell;
  if (ORBlockBelow(c, f, d, cell)) {
    Log(c, "step 2 - check ORBlockBelow");
    StartBlockAt(c, f, cell);
    LogBlock(c, f.Blocks.back());
    return TStep::Next;
  }
  const TCell right{f.Blocks[d].StartCell.Row, f.Blocks[d].EndCell.Col + 1};
  if (HasLineRunAtRight(c, f, right.Row, right.Col)) {
    StartBlockAt(c, f, right);
    return TStep::Next;
  }
  if (CheckANDBlockAtLeft(f, d)) {
    Log(c, "step 3 - check ANDBlockAtLeft");
    const TJoin join = ANDBlockAtLeft(c, f, d);
    if (join == TJoin::Failed) return TStep::Failed;
    if (join == TJoin::Joined) {
      LogBlock(c, f.Blocks.back());
      return TStep::Next;
    }
  }
  if (StartsAtOpenMRDCell(f, f.Blocks[d])) {
    const TJoin join = JoinMRDBlock(c, f, d);
    if (join == TJoin::Failed) return TStep::Failed;
    if (join == TJoin::Joined) {
      LogBlock(c, f.Blocks.back());
      return TStep::Next;
    }
  }
  if (ContactOrHLine(c, right.Row, right.Col) || CellHasInstruction(c, right.Row, right.Col)) {
    StartBlockAt(c, f, right);
    return TStep::Next;
  }
  // Nothing continues the block: it must be a complete output branch. A code that an earlier
  // step set (a refused parallel join, say) is the better reason and stays.
  if (!(f.Blocks[d].Finished && f.Blocks[d].BlockType == btApply)) {
    c.SetCompileErrorOnce(ccFragmentError);
    return TStep::Failed;
  }
  f.Blocks[d].Join = 0;
  int x = 0;
  int y = 0;
  if (TwoBranchesExist(c, f, x, y)) {
    Log(c, "step 7 - TwoBranchesExist - next step - CombineBranches");
    if (CombineBranches(c, f, x, y)) return TStep::Next;
    c.SetCompileError(ccFragmentError);
    return TStep::Failed;
  }
  if (GetNextMRDCell(f, cell)) {
    Log(c, "step 8 - GetNextMRDCell");
    if (c.Options().ShapeChecks && !BranchFedByJunctionOnly(c, f, cell)) return TStep::Failed;
    StartBlockAt(c, f, cell);
    return TStep::Next;
  }
  // Before the code is assembled: nothing of the rung was lost on the way (a block left out,
  // a cell no block read, a vertical line leading out of the rung's rows).
  if (c.Options().ShapeChecks && !(AllBlocksTakenIn(c, f) && AllCellsRead(c, f) && NoVerticalLineOut(c, f)))
    return TStep::Failed;
  Log(c, "step 9 - Assemble MPS");
  if (!AssembleMPS(c, f)) {
    c.SetCompileErrorOnce(ccMPSError);
    return TStep::Failed;
  }
  f.EndCell = f.Blocks.back().EndCell;
  Log(c, "step 10 - AddMarkInstruction");
  if (!AddMarkInstruction(c, f)) {
    c.SetCompileError(ccLabels);
    return TStep::Failed;
  }
  f.Done = true;
  return TStep::Done;
}

} // namespace

} // namespace LDtoILDetail

using namespace LDtoILDetail;

bool TLDtoIL::CompileFragment(TFragment &fragment) {
  AddBlock(*this, fragment, CurCell);
  TStep step = TStep::Next;
  while (step == TStep::Next) step = FragmentStep(*this, fragment);
  if (step != TStep::Failed) CurCell.Row = fragment.Blocks.back().EndCell.Row;
  // A code set on the way by a step that did not stop the fragment still fails it.
  if (step == TStep::Done && ErrorCode == ccOk) return true;
  // After a join went through the lines after a pair that starts a lower run, the block
  // rules' own refusals, the cells they left unread and the vertical lines they cut off follow
  // from that pair: the first line after it is shown. The checks that look for a shape of their
  // own keep their cell.
  const TShapeRefusal shape = Result_.Refusal;
  if (Options().ShapeChecks && fragment.LineAfterPair &&
      (shape == TShapeRefusal::None || shape == TShapeRefusal::UnreadOutputPath ||
       shape == TShapeRefusal::LineOutOfRung))
    ErrorCell = *fragment.LineAfterPair;
  return false;
}
