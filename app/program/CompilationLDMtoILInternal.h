#pragma once
// The compiler's pieces as its own units see them: the block scan and step machine
// (CompilationLDMtoILScan.cpp) and the branch points, marker passes and labels
// (CompilationLDMtoILBranches.cpp). Every routine works on the compiler's context, the
// TLDtoIL of the run, passed by reference.
#include <string>
#include <string_view>

#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILContactForms.h"

namespace LDtoILDetail {

// ---- grid shortcuts --------------------------------------------------------------------------
uint8_t Mask(const TLDtoIL &c, int row, int col);
bool ContactOrHLine(const TLDtoIL &c, int row, int col);
bool LayerContains(const TLDtoIL &c, int row, int col, std::string_view name);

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

// ---- block scan and steps ----------------------------------------------------------------------
bool ScanBlock(TLDtoIL &c, TFragment &f, TBlock &block);
// Step 1: block d joined in parallel below the latest unjoined block before it.
bool ORBlockAbove(TLDtoIL &c, TFragment &f, int d);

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
bool JoinMRDBlock(TLDtoIL &c, TFragment &f, int d);
bool GetNextMRDCell(TFragment &f, TCell &cell);
bool ParseMRDMarker(std::string_view text, int &mps, int &mrd);
bool IsMarker(std::string_view element);
bool AssembleMPS(TLDtoIL &c, TFragment &f);
bool AddMarkInstruction(TLDtoIL &c, TFragment &f);

} // namespace LDtoILDetail
