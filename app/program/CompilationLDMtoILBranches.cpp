// Branch points and their markers: a junction where a vertical line leaves the rung downwards
// to further branches is recorded with its branch cells; each branch is compiled as an output
// branch led by a marker "MRDs<branch point>r<branch>"; four passes then drop the markers of
// branches that do not need the saved result and turn the others into MPS, MRD ... MRD, MPP.
// Last, the labels of the fragment's rows are put in front of its code.
#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <map>

#include "CompilationLDMtoILInternal.h"
#include "LadderGridModel.h"

namespace LDtoILDetail {

namespace {

constexpr std::string_view MarkerTag = "MRD";
constexpr std::string_view ActiveTag = "active";
constexpr std::string_view DeletedTag = "_DEL";

void Log(TLDtoIL &c, std::string_view line) {
  if (c.Log.Enabled()) c.Log.Add(line);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string MarkerText(int mps, int mrd) { return "MRDs" + std::to_string(mps) + "r" + std::to_string(mrd); }

bool ParseNumber(std::string_view text, int &value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && text.front() != '-' && text.front() != '+';
}

// Every "active" removed, in any case.
std::string WithoutActive(std::string_view text) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = i + ActiveTag.size() <= text.size();
    for (std::size_t k = 0; match && k < ActiveTag.size(); ++k)
      match = std::tolower(static_cast<unsigned char>(text[i + k])) == ActiveTag[k];
    if (match) {
      i += ActiveTag.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

bool CollectMRDCells(const TLDtoIL &c, TMPS &mps) {
  mps.MRDCells.clear();
  TMRDCell own;
  own.Row = mps.Cell.Row;
  own.Col = mps.Cell.Col;
  mps.MRDCells.push_back(own);
  const int col = mps.Cell.Col;
  for (int row = mps.Cell.Row + 1; row < c.Grid.RowCount(); ++row) {
    if (IsBranchCell(c, {row, col})) {
      TMRDCell branch;
      branch.Row = row;
      branch.Col = col;
      branch.Index = static_cast<int>(mps.MRDCells.size());
      mps.MRDCells.push_back(branch);
      mps.LastCell = {row, col};
    }
    // The walk goes on while the vertical line continues through the cell.
    if (!(LayerContains(c, row, col, "VLine1") && LayerContains(c, row, col, "VLine2"))) break;
  }
  return mps.MRDCells.size() > 1;
}

// Is the cell's left edge reached from the rail by lines alone? Walking left along its row
// every cell must be a line without element, up to the rail or up to the branch cell of an
// earlier branch point whose own junction is reached so. Vertical lines met on the way only
// bring more power to an edge that has all of it already.
bool ReachedByLinesAlone(const TLDtoIL &c, TFragment &f, TCell cell) {
  for (int col = cell.Col - 1; col >= FirstLadderColumn; --col) {
    if (!ContactOrHLine(c, cell.Row, col) || !IsCellEmpty(c, cell.Row, col)) return false;
    if (col == FirstLadderColumn) return true;
    int mpsIndex = 0;
    const TMRDCell *branch = FindMRDCellAt(f, {cell.Row, col}, &mpsIndex);
    if (branch && branch->Index > 0 && f.MPSList[mpsIndex].FromRail) return true;
  }
  return false;
}

// The first cell of the block's row, from its start, that holds an element.
TCell FirstElementCell(const TLDtoIL &c, const TBlock &block) {
  for (int col = block.StartCell.Col; col <= block.EndCell.Col; ++col)
    if (!IsCellEmpty(c, block.StartCell.Row, col)) return {block.StartCell.Row, col};
  return block.StartCell;
}

// A label line: the mnemonic of a label instruction ("P", "I"), one blank and its number.
bool IsLabelLine(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank + 1 == text.size()) return false;
  const TInstructions instruction = FindInstructionByName(text.substr(0, blank));
  if (instruction.Code == 0 || instruction.LDKind != ldLabel) return false;
  const std::string_view number = text.substr(blank + 1);
  return std::all_of(number.begin(), number.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// ---------------------------------------------------------------------------------------------
// Marker passes

// One marker of a block's elements.
struct TMarker {
  std::size_t Pos = 0; // element position in the source
  int Mps = 0;
  int Mrd = 0;
  std::string NewText;
  bool Flag = false;
};

// Every marker of the elements, parsed; false (code 12) when one does not parse.
bool ReadMarkers(TLDtoIL &c, const std::vector<std::string> &elements, std::vector<TMarker> &markers) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!IsMarker(elements[i])) continue;
    TMarker marker;
    marker.Pos = i;
    marker.NewText = elements[i];
    if (!ParseMRDMarker(elements[i], marker.Mps, marker.Mrd)) {
      c.SetCompileError(ccMPSError);
      return false;
    }
    markers.push_back(std::move(marker));
  }
  return true;
}

// The markers' indices grouped per branch point, in element order.
std::map<int, std::vector<std::size_t>> GroupByMPS(const std::vector<TMarker> &markers) {
  std::map<int, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < markers.size(); ++i) groups[markers[i].Mps].push_back(i);
  return groups;
}

// The source's elements with each marker replaced by its new text, leaving out "_DEL".
std::vector<std::string> ApplyMarkers(const std::vector<std::string> &elements, const std::vector<TMarker> &markers) {
  std::vector<std::string> result = elements;
  std::vector<bool> deleted(elements.size(), false);
  for (const TMarker &marker : markers) {
    result[marker.Pos] = marker.NewText;
    deleted[marker.Pos] = Contains(marker.NewText, DeletedTag);
  }
  std::vector<std::string> kept;
  kept.reserve(result.size());
  for (std::size_t i = 0; i < result.size(); ++i)
    if (!deleted[i]) kept.push_back(std::move(result[i]));
  return kept;
}

// The markers that stay form groups that nest like the logic stack they stand for: a branch
// point's markers all come while it is the innermost open one (the first saves, the last
// drops the saved result).
bool MarkersNest(const std::vector<TMarker> &markers) {
  std::map<int, std::size_t> last; // branch point -> position of its last staying marker
  for (const TMarker &marker : markers)
    if (!Contains(marker.NewText, DeletedTag)) last[marker.Mps] = marker.Pos;
  std::vector<int> open;
  for (const TMarker &marker : markers) {
    if (Contains(marker.NewText, DeletedTag)) continue;
    if (open.empty() || open.back() != marker.Mps) {
      if (std::find(open.begin(), open.end(), marker.Mps) != open.end()) return false;
      open.push_back(marker.Mps);
    }
    if (last[marker.Mps] == marker.Pos) open.pop_back();
  }
  return true;
}

// A branch point whose junction is reached by lines alone, or with one marker only, loses its
// markers; the markers of branches that reach an output along their row are tagged "active".
bool DeleteSingleMRD(TLDtoIL &c, TFragment &f, const TBlock &source, TBlock &target) {
  std::vector<TMarker> markers;
  if (!ReadMarkers(c, source.Elements, markers)) return false;
  for (TMarker &marker : markers) {
    if (marker.Mps < 0 || marker.Mps >= static_cast<int>(f.MPSList.size()) || marker.Mrd < 0 ||
        marker.Mrd >= static_cast<int>(f.MPSList[marker.Mps].MRDCells.size())) {
      c.SetCompileError(ccMPSError);
      return false;
    }
    if (f.MPSList[marker.Mps].MRDCells[marker.Mrd].Active) marker.NewText += ActiveTag;
  }
  for (const auto &[mps, group] : GroupByMPS(markers)) {
    // A junction reached by lines alone has no result to save.
    if (f.MPSList[mps].FromRail) {
      for (std::size_t i : group) markers[i].NewText += DeletedTag;
      continue;
    }
    // A lone marker pairs with nothing. Every other marker stays, whether its branch reaches
    // an output along its row or not: the branch after it needs the junction's result back
    // (a branch that runs into a parallel join above still leaves a different result), and
    // the marker of the first branch is where that result is saved. The passes that follow
    // drop the markers that are truly not needed.
    if (group.size() <= 1)
      for (std::size_t i : group) markers[i].NewText += DeletedTag;
  }
  if (c.Options().ShapeChecks && !MarkersNest(markers)) {
    c.RefuseShape(ccMPSError, TShapeRefusal::BranchesCross);
    return false;
  }
  target.Elements = ApplyMarkers(source.Elements, markers);
  return true;
}

// Two markers in a row lead a branch without code: the second goes and the branches of both
// branch points are numbered anew as one. All renaming goes through the markers' positions,
// so a new name never meets an old one that is still to be renamed.
bool ReduceEmptyMRD(TLDtoIL &c, TFragment &, const TBlock &source, TBlock &target) {
  const auto &elements = source.Elements;
  if (elements.empty() || (elements.size() == 1 && IsConditionalInstruction(GetFirstWord(elements.front())))) {
    c.SetCompileError(ccIncorrectFragment);
    return false;
  }
  std::vector<TMarker> markers;
  if (!ReadMarkers(c, elements, markers)) return false;
  std::vector<std::string> work = elements;
  std::vector<bool> deleted(work.size(), false);
  for (;;) {
    std::size_t i = work.size();
    for (std::size_t k = work.size() - 1; k >= 1; --k)
      if (IsMarker(work[k]) && IsMarker(work[k - 1])) {
        i = k;
        break;
      }
    if (i == work.size()) break;
    const auto at = [&markers](std::size_t pos) {
      return std::find_if(markers.begin(), markers.end(), [pos](const TMarker &m) { return m.Pos == pos; });
    };
    const auto second = at(i);
    const auto first = at(i - 1);
    if (second == markers.end() || first == markers.end()) break;
    const int a1 = second->Mps;
    const int a2 = first->Mps;
    work[i] = std::string(DeletedTag);
    deleted[i] = true;
    markers.erase(second);
    int k = 0;
    for (TMarker &marker : markers)
      if (marker.Mps == a1 || marker.Mps == a2) {
        marker.Mps = a2;
        marker.Mrd = k++;
        marker.NewText = MarkerText(marker.Mps, marker.Mrd);
      }
    for (const TMarker &marker : markers) work[marker.Pos] = marker.NewText;
  }
  target.Elements.clear();
  for (std::size_t i = 0; i < work.size(); ++i)
    if (!deleted[i]) target.Elements.push_back(std::move(work[i]));
  return true;
}

// A marker followed only by outputs up to the next marker needs no saved result; such markers
// go, and a branch point left with fewer than two markers loses them all.
bool DeleteNeedLessMRD(TLDtoIL &c, TFragment &, const TBlock &source, TBlock &target) {
  const auto &elements = source.Elements;
  std::vector<TMarker> markers;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (IsMarker(elements[i])) {
      TMarker marker;
      marker.Pos = i;
      marker.NewText = elements[i];
      marker.Flag = true;
      if (!ParseMRDMarker(elements[i], marker.Mps, marker.Mrd) || i + 1 == elements.size()) {
        c.SetCompileError(ccMPSError);
        return false;
      }
      markers.push_back(std::move(marker));
    } else if (!markers.empty() && !IsOutputLine(elements[i])) {
      markers.back().Flag = false;
    }
  }
  const auto groups = GroupByMPS(markers);
  for (const auto &[mps, group] : groups)
    if (group.size() == 1) {
      c.SetCompileError(ccMPSError);
      return false;
    }
  for (const auto &entry : groups) {
    const std::vector<std::size_t> &group = entry.second;
    // The flag of the branch point's entry b; false for an entry that is not there.
    const auto flag = [&](int mrd) {
      for (std::size_t i : group)
        if (markers[i].Mrd == mrd) return markers[i].Flag;
      return false;
    };
    int last = 0;
    for (std::size_t i : group) last = std::max(last, markers[i].Mrd);
    for (std::size_t i : group) {
      const int b = markers[i].Mrd;
      const bool needless = (b == 0 && markers[i].Flag) || (b > 0 && flag(b - 1) && markers[i].Flag) ||
                            (b == last && flag(b - 1));
      if (needless) markers[i].NewText = std::string(DeletedTag);
    }
    const auto kept = std::count_if(group.begin(), group.end(),
                                    [&](std::size_t i) { return Contains(markers[i].NewText, MarkerTag); });
    if (kept < 2)
      for (std::size_t i : group) markers[i].NewText = std::string(DeletedTag);
  }
  target.Elements = ApplyMarkers(elements, markers);
  return true;
}

// The most branch points open at the same time: a group is open from its first marker to its
// last.
int MaxOpenGroups(const std::vector<TMarker> &markers, const std::map<int, std::vector<std::size_t>> &groups) {
  std::map<std::size_t, int> change; // element position -> groups opened (+) / closed (-) there
  for (const auto &[mps, group] : groups) {
    change[markers[group.front()].Pos] += 1;
    change[markers[group.back()].Pos + 1] -= 1;
  }
  int open = 0;
  int most = 0;
  for (const auto &[pos, delta] : change) {
    open += delta;
    most = std::max(most, open);
  }
  return most;
}

// The remaining markers of each branch point become "MPS", "MRD" ... "MRD", "MPP".
bool RenameMRD(TLDtoIL &c, TFragment &, const TBlock &source, TBlock &target) {
  std::vector<TMarker> markers;
  if (!ReadMarkers(c, source.Elements, markers)) return false;
  const auto groups = GroupByMPS(markers);
  for (const auto &[mps, group] : groups) {
    int highest = 0;
    for (std::size_t i : group) highest = std::max(highest, markers[i].Mrd);
    if (highest + 1 < 2) {
      c.SetCompileError(ccMPSError);
      return false;
    }
  }
  if (MaxOpenGroups(markers, groups) > MaxOpenBranchPoints) {
    c.SetCompileError(ccMPSError);
    return false;
  }
  for (const auto &[mps, group] : groups) {
    std::vector<std::size_t> byMrd = group;
    std::stable_sort(byMrd.begin(), byMrd.end(),
                     [&](std::size_t x, std::size_t y) { return markers[x].Mrd < markers[y].Mrd; });
    for (std::size_t k = 0; k < byMrd.size(); ++k) {
      if (k == 0) {
        markers[byMrd[k]].NewText = "MPS";
        continue;
      }
      markers[byMrd[k]].NewText = "MPP";
      if (k >= 2) markers[byMrd[k - 1]].NewText = "MRD";
    }
  }
  target.Elements = ApplyMarkers(source.Elements, markers);
  return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Branch points

bool IsBranchPoint(const TLDtoIL &c, TCell cell) {
  return cell.Col > FirstLadderColumn && CellHasVLine1(c, cell.Row, cell.Col) && ContactOrHLine(c, cell.Row, cell.Col) &&
         ContactOrHLine(c, cell.Row, cell.Col - 1) && !CellHasVLine2(c, cell.Row, cell.Col);
}

bool IsBranchCell(const TLDtoIL &c, TCell cell) {
  return LayerContains(c, cell.Row, cell.Col, "VLine2") && ContactOrHLine(c, cell.Row, cell.Col);
}

bool AddMPS(TLDtoIL &c, TFragment &f, TCell cell) {
  // One branch point per cell, however often the walk comes back to it.
  if (FindMPSAt(f, cell)) return false;
  TMPS mps;
  mps.Cell = cell;
  if (!CollectMRDCells(c, mps)) return false;
  mps.FromRail = ReachedByLinesAlone(c, f, cell);
  mps.Index = static_cast<int>(f.MPSList.size());
  f.MPSList.push_back(std::move(mps));
  if (c.Log.Enabled()) c.Log.Add(FormatMPSInfo(f.MPSList.back()));
  return true;
}

TMPS *FindMPSAt(TFragment &f, TCell cell) {
  for (auto it = f.MPSList.rbegin(); it != f.MPSList.rend(); ++it)
    if (it->Cell == cell) return &*it;
  return nullptr;
}

TMRDCell *FindMRDCellAt(TFragment &f, TCell cell, int *mpsIndex) {
  for (auto mps = f.MPSList.rbegin(); mps != f.MPSList.rend(); ++mps)
    for (auto it = mps->MRDCells.rbegin(); it != mps->MRDCells.rend(); ++it)
      if (it->Row == cell.Row && it->Col == cell.Col) {
        if (mpsIndex) *mpsIndex = mps->Index;
        return &*it;
      }
  return nullptr;
}

TMRDCell *FindMRDCellOfBlock(TFragment &f, const TBlock &block, int *mpsIndex) {
  for (auto mps = f.MPSList.rbegin(); mps != f.MPSList.rend(); ++mps)
    for (TMRDCell &cell : mps->MRDCells)
      if (cell.Row == block.StartCell.Row && cell.Col == block.StartCell.Col) {
        if (mpsIndex) *mpsIndex = mps->Index;
        return &cell;
      }
  return nullptr;
}

bool StartsAtOpenMRDCell(TFragment &f, const TBlock &block) {
  const TMRDCell *cell = FindMRDCellOfBlock(f, block);
  return cell && cell->Open;
}

bool IsRailMarker(const TFragment &f, std::string_view element) {
  int mps = 0;
  int mrd = 0;
  if (!IsMarker(element) || !ParseMRDMarker(element, mps, mrd)) return false;
  return mps < static_cast<int>(f.MPSList.size()) && f.MPSList[mps].FromRail;
}

bool BringsBackJunction(const TFragment &f, const TBlock &block, std::optional<TCell> *branch) {
  if (f.MPSList.empty()) return false; // no junction, no marker
  for (std::size_t i = 0; i < block.Elements.size(); ++i) {
    const std::string &element = block.Elements[i];
    int mps = 0;
    int mrd = 0;
    if (!IsMarker(element) || IsRailMarker(f, element) || !ParseMRDMarker(element, mps, mrd)) continue;
    if (mps >= static_cast<int>(f.MPSList.size())) return true;
    // The first branch's marker saves the result where it stands; it is harmful only at the
    // block's start, where it would stand for code the block does not run itself.
    if (mrd == 0 && i > 0) continue;
    // A marker stays only beside another one of its branch point: one that leads another
    // branch, or a branch still to come.
    const TMPS &junction = f.MPSList[mps];
    for (const TMRDCell &cell : junction.MRDCells)
      if (cell.Index != mrd && (cell.Marked || cell.Open)) {
        if (branch && mrd > 0 && mrd < static_cast<int>(junction.MRDCells.size()))
          *branch = TCell{junction.MRDCells[mrd].Row, junction.MRDCells[mrd].Col};
        return true;
      }
  }
  return false;
}

bool HoldsCode(const TFragment &f, const TBlock &block) {
  return std::any_of(block.Elements.begin(), block.Elements.end(),
                     [&f](const std::string &element) { return !IsRailMarker(f, element); });
}

bool StartsRung(TLDtoIL &c, const TFragment &f, const TBlock &block) {
  const auto first = std::find_if(block.Elements.begin(), block.Elements.end(),
                                  [&f](const std::string &element) { return !IsRailMarker(f, element); });
  if (first == block.Elements.end() || IsMarker(*first)) return true;
  const std::string word = GetFirstWord(*first);
  if (IsContactMnemonic(word) || !IsConditionalInstruction(word)) return true;
  c.CurCell = FirstElementCell(c, block);
  c.RefuseShape(word == "INV" ? ccINVPosition : ccIncorrectFragment, TShapeRefusal::RungWithoutCondition);
  return false;
}

bool BranchFedByJunctionOnly(TLDtoIL &c, const TFragment &f, TCell branch) {
  const int left = branch.Col - 1;
  if (left < FirstLadderColumn || !ContactOrHLine(c, branch.Row, left) || !LeftEdgeLive(c, branch.Row, left))
    return true;
  for (std::size_t i = 1; i < f.Blocks.size(); ++i) {
    const TBlock &block = f.Blocks[i];
    if ((block.Join > 0 || block.Copied) && block.StartCell.Row == branch.Row && block.StartCell.Col <= left &&
        left <= block.EndCell.Col)
      return true;
  }
  c.CurCell = branch;
  c.RefuseShape(ccVerticalLine, TShapeRefusal::BranchFedFromLeft);
  return false;
}

namespace {

// Does a run start on the vertical line that leaves the row at column left downwards and go
// by contacts and lines to the one that leaves it at column right (a lower run of a pair
// between the two)?
bool LowerRunBetween(const TLDtoIL &c, int row, int left, int right) {
  for (int r = row; VLineGoesDown(c, r, left); ++r) {
    int col = left;
    while (col < right && ContactOrHLine(c, r + 1, col)) ++col;
    if (col == right && VLineTop(c, right, r + 1) <= row) return true;
  }
  return false;
}

// The first cell of a pair on the branch's row between the branch cell and column last (the
// right line of the pair at column last at the latest). False when there is none.
bool PairOnBranchRow(const TLDtoIL &c, TCell branch, int last, TCell &first) {
  for (int left = branch.Col + 1; left < last; ++left)
    for (int right = left + 1; right <= last; ++right)
      if (LowerRunBetween(c, branch.Row, left, right)) {
        first = {branch.Row, left};
        return true;
      }
  return false;
}

} // namespace

// A branch leaves its junction for good: no vertical line right of the junction may join
// what the branches above it hold with what this branch and those below hold. Otherwise
// code 9 (BranchesJoinedAgain) at the line's cell on the branch's row. The runs that the line
// joins are then the runs of a pair whose left line is the junction's, not the rail; when
// they hold a pair (one already put together, or one on the branch's row), that nesting is
// what the blocks cannot take apart, and the inner pair's first cell is shown instead.
bool BranchStaysApart(TLDtoIL &c, const TFragment &f, const TMPS &mps, const TMRDCell &branch) {
  for (int col = mps.Cell.Col + 1; col < c.Grid.ColCount(); ++col)
    if (VerticalLineJoins(c, col, branch.Row)) {
      int bottom = branch.Row;
      while (VLineGoesDown(c, bottom, col)) ++bottom;
      c.CurCell = {branch.Row, col};
      if (const TBlock *inner = FirstPairWithin(f, mps.Cell.Row, bottom, mps.Cell.Col, col - 1))
        c.CurCell = inner->StartCell;
      else if (TCell first; PairOnBranchRow(c, {branch.Row, branch.Col}, col, first))
        c.CurCell = first;
      c.RefuseShape(ccVerticalLine, TShapeRefusal::BranchesJoinedAgain);
      return false;
    }
  return true;
}

TJoin JoinMRDBlock(TLDtoIL &c, TFragment &f, int d) {
  int mpsIndex = 0;
  TMRDCell *mrd = FindMRDCellOfBlock(f, f.Blocks[d], &mpsIndex);
  if (!f.Blocks[d].Finished || !mrd || !mrd->Open) return TJoin::NotJoined;
  // A branch of a junction reached by lines alone starts a rung: its code keeps the form it
  // has at the start of a rung, and nothing is combined with a saved result.
  const bool fromRail = f.MPSList[mpsIndex].FromRail;
  const bool checks = c.Options().ShapeChecks;
  if (checks && mrd->Index > 0 && !BranchStaysApart(c, f, f.MPSList[mpsIndex], *mrd)) return TJoin::Failed;
  if (checks && fromRail && !StartsRung(c, f, f.Blocks[d])) return TJoin::Failed;
  const TCell start = f.Blocks[d].StartCell;
  const TCell end = f.Blocks[d].EndCell;
  TBlock &n = AddBlock(c, f, start);
  n.EndCell = end;
  n.Elements.emplace_back();
  // The branch's block is absorbed: its lines move.
  auto &lines = f.Blocks[d].Elements;
  std::move(lines.begin(), lines.end(), std::back_inserter(n.Elements));
  lines.clear();
  if (n.Elements.size() > 1 && !fromRail) {
    if (start.Row == end.Row)
      n.Elements[1] = ToSeries(std::move(n.Elements[1]));
    else
      n.Elements.emplace_back("ANB");
  }
  n.BlockType = btMRD;
  n.Finished = true;
  f.Blocks[d].Join = n.BI;
  mrd->Open = false;
  mrd->Completed = true;
  mrd->Marked = true;
  if (c.Log.Enabled()) Log(c, FormatMRDInfo(mpsIndex, *mrd));
  n.Elements.front() = MarkerText(mpsIndex, mrd->Index);
  return TJoin::Joined;
}

bool GetNextMRDCell(TFragment &f, TCell &cell) {
  for (auto mps = f.MPSList.rbegin(); mps != f.MPSList.rend(); ++mps) {
    if (mps->AllCompleted()) continue;
    for (const TMRDCell &mrd : mps->MRDCells)
      if (!mrd.Completed) {
        cell = {mrd.Row, mrd.Col};
        return true;
      }
    return false;
  }
  return false;
}

bool IsMarker(std::string_view element) { return Contains(element, MarkerTag); }

bool ParseMRDMarker(std::string_view text, int &mps, int &mrd) {
  mps = -1;
  mrd = -1;
  const std::string t = WithoutActive(text);
  if (!t.starts_with(MarkerTag) || t.size() <= 6) return false;
  if (t.find('s') != 3) return false;
  const std::size_t r = t.find('r');
  if (r == std::string::npos || r < 5) return false;
  int a = 0;
  int b = 0;
  if (!ParseNumber(std::string_view(t).substr(4, r - 4), a) || !ParseNumber(std::string_view(t).substr(r + 1), b))
    return false;
  mps = a;
  mrd = b;
  return true;
}

bool AssembleMPS(TLDtoIL &c, TFragment &f) {
  using TPass = std::function<bool(TLDtoIL &, TFragment &, const TBlock &, TBlock &)>;
  static const std::pair<const char *, TPass> Passes[] = {
      {"Delete single MRD", DeleteSingleMRD},
      {"Reduce Empty MRD", ReduceEmptyMRD},
      {"Delete NeedLess MRD", DeleteNeedLessMRD},
      {"Rename MRD", RenameMRD},
  };
  for (const auto &[name, pass] : Passes) {
    const TCell start = f.Blocks.back().StartCell;
    const TCell end = f.Blocks.back().EndCell;
    const uint8_t type = f.Blocks.back().BlockType;
    TBlock &target = AddBlock(c, f, start);
    target.BlockType = type;
    target.EndCell = end;
    const TBlock &source = f.Blocks[f.Blocks.size() - 2];
    if (!pass(c, f, source, target)) return false;
    target.Finished = source.Finished;
    target.Join = 0;
    Log(c, name);
    if (c.Log.Enabled()) c.Log.Add(FormatBlockInfo(target));
  }
  return true;
}

bool AddMarkInstruction(TLDtoIL &c, TFragment &f) {
  if (f.Blocks.size() == 1) {
    c.SetCompileError(ccIncorrectFragment);
    return false;
  }
  // The labels of the rows from the one after the previous fragment down to this one's end.
  int firstRow = 0;
  for (std::size_t i = 1; i < c.Fragments.size(); ++i)
    if (&c.Fragments[i] == &f) firstRow = c.Fragments[i - 1].EndCell.Row + 1;
  const TCell start = f.Blocks.back().StartCell;
  const TCell end = f.Blocks.back().EndCell;
  const uint8_t type = f.Blocks.back().BlockType;
  TBlock &n = AddBlock(c, f, start);
  n.BlockType = type;
  n.EndCell = end;
  const TBlock &last = f.Blocks[f.Blocks.size() - 2];
  for (int row = firstRow; row <= f.EndCell.Row && row < c.Grid.RowCount(); ++row) {
    uint8_t kind = 0;
    if (!GetCellElementKind(c.Grid, row, LabelColumn, kind) || kind != ckLabel) continue;
    std::string label = c.Grid.CellText(LabelColumn, row);
    if (!IsLabelLine(label)) {
      c.CurCell = {row, LabelColumn};
      return false;
    }
    n.Elements.push_back(std::move(label));
  }
  n.Elements.insert(n.Elements.end(), last.Elements.begin(), last.Elements.end());
  n.Finished = last.Finished;
  n.Join = 0;
  Log(c, "Add Mark Instructions");
  if (c.Log.Enabled()) c.Log.Add(FormatBlockInfo(n));
  return true;
}

} // namespace LDtoILDetail
