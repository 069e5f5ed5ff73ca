#pragma once
// The compiler's pieces as its own units see them: the block scan and step machine
// (CompilationLDMtoILScan.cpp) and the branch points, marker passes and labels
// (CompilationLDMtoILBranches.cpp). Every routine works on the compiler's context, the
// TLDtoIL of the run, passed by reference.
#include <optional>
#include <string>
#include <string_view>

#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILContactForms.h"

namespace LDtoILDetail {

// ---- grid shortcuts --------------------------------------------------------------------------
// The cell queries of the grid on the connection masks, each cell's mask read once per run.
uint8_t Mask(const TLDtoIL &c, int row, int col);
bool ContactOrHLine(const TLDtoIL &c, int row, int col);
bool CellHasVLine1(const TLDtoIL &c, int row, int col);
bool CellHasVLine2(const TLDtoIL &c, int row, int col);
bool IsCellEmpty(const TLDtoIL &c, int row, int col);
bool CellHasInstruction(const TLDtoIL &c, int row, int col);
bool LayerContains(const TLDtoIL &c, int row, int col, std::string_view name);
// Does the vertical line on the left edge of the column go on from the row into the row below
// (leaving the row downwards and arriving in the next from above)? In the first ladder column
// the rail joins every row with the next.
bool VLineGoesDown(const TLDtoIL &c, int row, int col);
// Does something that matters meet the left edge of the cell: a line or element that starts
// there and leads on to an output, or one ending there (the cell left of it) that power
// reaches? A dead end that starts there changes nothing the program writes.
bool MeetsLeftEdge(TLDtoIL &c, int row, int col);
// Does the vertical line on the left edge of the cell lead from its row to something that
// matters (MeetsLeftEdge) on another row? False without a vertical line there.
bool VerticalLineLeadsOn(TLDtoIL &c, int row, int col);
// Does the vertical line on the left edge of column col that crosses from row boundary - 1
// into row boundary join something above the crossing with something below it?
bool VerticalLineJoins(TLDtoIL &c, int col, int boundary);
// The highest row that a climb from the row reaches up the vertical line on the left edge of
// the column: every row passed has the line arriving from above, and the row above it the line
// leaving downwards. The row itself when no line leads up from it.
int VLineTop(const TLDtoIL &c, int col, int row);
// Can power from the rail reach the left edge of the cell (left to right through lines and
// contacts, along vertical lines)? False outside the ladder columns.
bool LeftEdgeLive(TLDtoIL &c, int row, int col);
// Does the cell lead on to an output: is it one (a coil's or an instruction box's cell), or
// does its right edge reach one, left to right through lines and contacts and along vertical
// lines? What leads to no output changes nothing that the program writes. False outside the
// ladder columns.
bool LeadsToOutput(TLDtoIL &c, int row, int col);

// ---- blocks ------------------------------------------------------------------------------------
// Appends a block at the cell (BI = its index) and logs it.
TBlock &AddBlock(TLDtoIL &c, TFragment &f, TCell cell);
// A trial block that is never stored.
TBlock MakeTrialBlock(TLDtoIL &c, const TFragment &f, TCell cell, int bi);
// The latest block before index d whose Join is negative; -1 when none (block 0 never counts).
int LatestUnjoinedBefore(const TFragment &f, int d);
// A contact line in its series form ("LD" X0 gives "AND" X0, "LDI" "ANI", "OR=" "AND=");
// any other line unchanged.
std::string ToSeries(std::string element);
// A contact line in its parallel form ("LD" X0 gives "OR" X0, "LDI" "ORI", "AND=" "OR=");
// any other line unchanged.
std::string ToParallel(std::string element);
bool IsSingleRow(const TBlock &b);
// The first pair that the blocks put together (the first block of several rows without an
// output: a pair inside another is put together before the pair around it) whose first cell
// lies in rows firstRow..lastRow and columns firstCol..lastCol; nullptr when there is none.
const TBlock *FirstPairWithin(const TFragment &f, int firstRow, int lastRow, int firstCol, int lastCol);

// ---- block scan and steps ----------------------------------------------------------------------
// What a combining step did. NotJoined may leave a code that the following steps can still
// replace; Failed ends the fragment.
enum class TJoin { Joined, NotJoined, Failed };

bool ScanBlock(TLDtoIL &c, TFragment &f, TBlock &block);
// Step 1: block d joined in parallel below the latest unjoined block before it.
TJoin ORBlockAbove(TLDtoIL &c, TFragment &f, int d);

// ---- branch points ----------------------------------------------------------------------------
bool IsBranchPoint(const TLDtoIL &c, TCell cell);
bool IsBranchCell(const TLDtoIL &c, TCell cell);
// Records a branch point at the cell; true when a new one was recorded (and logged).
bool AddMPS(TLDtoIL &c, TFragment &f, TCell cell);
TMPS *FindMPSAt(TFragment &f, TCell cell);
// Searching the branch points last to first and each one's cells last to first.
TMRDCell *FindMRDCellAt(TFragment &f, TCell cell, int *mpsIndex = nullptr);
// The MRD cell at the block's start: branch points last to first, cells first to last.
// Also gives the branch point's index.
TMRDCell *FindMRDCellOfBlock(TFragment &f, const TBlock &block, int *mpsIndex = nullptr);
bool StartsAtOpenMRDCell(TFragment &f, const TBlock &block);
// A marker of a branch point whose junction is reached from the rail by lines alone.
bool IsRailMarker(const TFragment &f, std::string_view element);
// Would the block's code bring back a junction's result (a marker that will stay, of a branch
// point not reached by lines alone with another branch led or still to be led by its marker:
// any marker of a later branch, or one at the block's start)? When it is a later branch's
// marker, branch (if given) gets that branch's first cell.
bool BringsBackJunction(const TFragment &f, const TBlock &block, std::optional<TCell> *branch = nullptr);
// Does the block hold code, anything but the markers of such branch points?
bool HoldsCode(const TFragment &f, const TBlock &block);
// Code that nothing stands in front of starts a rung: its first line must be a contact or an
// instruction that needs no condition ("FEND"). An inversion there is refused with code 5 at
// its cell, an output with code 14 at its cell (RungWithoutCondition).
bool StartsRung(TLDtoIL &c, const TFragment &f, const TBlock &block);
// A branch leaves the junction's vertical line at its branch cell; when the cell left of it
// leads into the same line, that run must have been combined in front of the junction (a
// parallel block that the line joins). Otherwise code 9 at the branch cell (BranchFedFromLeft).
bool BranchFedByJunctionOnly(TLDtoIL &c, const TFragment &f, TCell branch);
// Block d, a branch of a branch point, led by its marker. Failed (with a code) when the
// branch starts a rung of its own and cannot.
TJoin JoinMRDBlock(TLDtoIL &c, TFragment &f, int d);
bool GetNextMRDCell(TFragment &f, TCell &cell);
bool ParseMRDMarker(std::string_view text, int &mps, int &mrd);
bool IsMarker(std::string_view element);
bool AssembleMPS(TLDtoIL &c, TFragment &f);
bool AddMarkInstruction(TLDtoIL &c, TFragment &f);

} // namespace LDtoILDetail
