#pragma once
// The ladder-to-instruction-list compiler. The diagram is cut into fragments (a rung with its
// parallel branches and branch outputs); each fragment is read in blocks (runs of cells of one
// row) that are combined in series, in parallel and as output branches until one block holds
// the fragment's code; branch points become MPS/MRD/MPP lines or vanish, and the labels of the
// fragment's rows are put in front.
//
// The compiler only reads the grid (through the ladder-grid queries and the instruction table)
// and never moves the grid's current cell: it returns its result code, the cell where that code
// was set, and the lines. Main thread only, one compilation per object.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CompilationLDMtoILLog.h"
#include "LadderGrid.h"

class TCommonDatas;

// A cell of the grid, row first.
struct TCell {
  int Row = 0;
  int Col = 0;
  friend bool operator==(const TCell &, const TCell &) = default;
};

// Result codes of the compiler.
enum TCompileCode : int {
  ccOk = 0,
  ccInterruptedLines = 1,      // a run breaks off: the next cell holds nothing a rung runs
                               // through; or a line on a rung's rows is cut off from it
  ccNotConnected = 2,          // an element or a label that no rung takes in, on a row of no
                               // rung or on a rung's own rows
  ccNotFinishedBlock = 3,      // a block starts or continues on a cell without connections
  ccInterruptedInstruction = 4, // the operand cells of an instruction lie beyond the last column
  ccINVPosition = 5,           // an inversion starts the rung: nothing stands before it
  ccBlockType = 6,             // not produced
  ccFragmentError = 7,         // the rung has no output where it ends, or its branches do not combine
  ccInstructionPosition = 8,   // not produced
  ccVerticalLine = 9,          // a branch leaves a vertical line that a run from the left
                               // also leads into, and that run is not combined in front of
                               // the junction; a vertical line right of a junction joins a
                               // branch with the branches above it again; or a vertical line
                               // leads from the rung's rows to a line or element above or
                               // below them
  ccParallelBlock = 10,        // a parallel block without code, or one that starts with INV
  ccCellContent = 11,          // a line or element between the rows of a series combination; an
                               // element cell that is no element (a start cell that names no
                               // instruction of its kind, an operand cell without its start
                               // cell), an element whose operand text is empty, or a cell
                               // where an operand belongs that is no operand cell of its
                               // instruction
  ccMPSError = 12,             // branch markers that do not form MPS ... MPP groups
  ccInfiniteCycle = 13,        // the fragment's block limit was exceeded
  ccIncorrectFragment = 14,    // the fragment's code is empty or a lone instruction that needs a condition
  ccLabels = 15,               // the labels could not be added: a label cell that holds no
                               // label line ("P" or "I", a blank and the number)
};

// Block types.
enum TBlockType : uint8_t {
  btUNDEF = 0, // nothing but lines so far
  btApply = 1, // ends in an output: a complete condition-and-output sequence
  btOR = 2,    // a parallel combination with a plain contact run below (joined with OR)
  btORB = 3,   // a parallel combination joined with ORB
  btAND = 4,   // a series run or series combination
  btLD = 5,    // a run that starts with a contact
  btMRD = 6,   // a branch of a branch point, led by its marker line
};

// What the shape checks refused: the diagrams that the block rules would compile to something
// other than the picture shows, or of which they would drop a part silently.
enum class TShapeRefusal : uint8_t {
  None,
  UnconnectedElement,    // an element on a row that starts no rung (code 2)
  LabelAfterLastRung,    // a label below the last rung (code 2)
  UnreadOutputPath,      // a line or element on the rung's rows that no run reads and that
                         // leads on to an output (code 1 or 2)
  LineOutOfRung,         // a vertical line from the rung's rows to rows outside it (code 9)
  BranchFedFromLeft,     // a run that leads into a branch's vertical line from the left (code 9)
  BranchesJoinedAgain,   // a vertical line right of a junction that joins its branches (code 9)
  CodeOutsideParallel,   // upper code before a parallel pair's left or after its right line (code 10)
  JunctionInParallel,    // a junction's saved result brought back inside a parallel run (code 10)
  BlockLeftOut,          // a block that no combination took in (code 7 or 10)
  BranchesCross,         // branch points whose markers do not nest (code 12)
  RungWithoutCondition,  // code that starts a rung behind lines alone with an inversion or an
                         // output (code 5 or 14)
};

// Trial blocks are never stored; these indices mark them.
inline constexpr int LineRunTrialBI = 10000;
inline constexpr int ParallelTrialBI = 20000;
// Branch points that may be open at the same time (the driver's logic stack).
inline constexpr int MaxOpenBranchPoints = 8;

struct TBlock {
  int BI = 0;                        // index in the fragment's Blocks
  std::vector<std::string> Elements; // instruction-list lines, in order
  TCell StartCell;
  TCell EndCell;                     // the row grows when blocks below are combined in
  bool Finished = false;
  uint8_t BlockType = btUNDEF;
  int Join = -1; // -1 not combined; 0 a complete output branch; else the absorbing block's BI
  bool Copied = false; // its lines were copied into a series join with an output
};

// One branch of a branch point.
struct TMRDCell {
  int Row = 0;
  int Col = 0;
  bool Completed = false; // the branch has been compiled
  bool Active = false;    // the branch reaches an output along its row
  bool Open = true;       // cleared once the branch's block has been marked
  bool Marked = false;    // the branch's block is led by its marker (not joined in parallel)
  int Index = 0;          // position in the branch point's MRDCells
};

// A branch point: the rung splits into branches going down a vertical line.
struct TMPS {
  int Index = 0; // position in the fragment's MPSList
  TCell Cell;    // top of the vertical line
  std::vector<TMRDCell> MRDCells; // 0 the branch point's own cell, then the branches top down
  TCell LastCell;                 // the lowest branch cell
  bool Assembled = false;
  // The junction is reached from the rail by lines alone: there is no result to save, each
  // branch starts a rung of its own and the branch point's markers all go.
  bool FromRail = false;

  bool AllActive() const;
  bool AllCompleted() const;
};

// The cells of one row that a block scan read, first to last column.
struct TCellRun {
  int Row = 0;
  int FirstCol = 0;
  int LastCol = 0;
};

struct TFragment {
  TCell StartCell;
  TCell EndCell; // its row is the lowest row the fragment's code covers
  bool Done = false;
  std::vector<TMPS> MPSList;
  std::vector<TBlock> Blocks; // 0 is a finished dummy block; the last holds the code when Done
  int MaxBlocks = 1000;
  std::vector<TCellRun> ScannedRuns; // what the block scans read, trial scans left out
  // The first line after a pair that starts a lower run with lines alone after it, where a
  // parallel join walked those lines to reach the block above or a series join took them in
  // with the pair's first run alone; none when no join did.
  std::optional<TCell> LineAfterPair;
};

// How a compilation runs.
struct TCompileOptions {
  // The shape checks (TShapeRefusal) refuse what the block rules would compile to something
  // other than the picture shows. Off, the block rules decide, which the tests compare with;
  // an element on a row that starts no rung and a label below the last rung, which no fragment
  // takes in, are refused either way (UnconnectedElement, LabelAfterLastRung).
  bool ShapeChecks = true;
};

// What a compilation hands back.
struct TCompileResult {
  int Code = ccOk;
  TCell Cell;                     // where the code was set (meaningful when Code > 0)
  int FragmentCount = 0;          // fragments compiled without error
  std::vector<std::string> Lines; // the code of every fragment, in order (on success)
  std::string LastInstruction;    // the last of those lines; empty without fragments
  TShapeRefusal Refusal = TShapeRefusal::None; // which shape check set Code, if one did
};

class TLDtoIL {
public:
  // logFolder: where "debug.log" goes when common.AddCompilationInfoToLog is set (see
  // CompilationLogFolder); an empty path writes no log.
  TLDtoIL(const ILadderGrid &grid, const TCommonDatas &common, const std::filesystem::path &logFolder = {});
  TLDtoIL(const TLDtoIL &) = delete;
  TLDtoIL &operator=(const TLDtoIL &) = delete;

  // Compiles the whole grid once; the outcome is also left in the fields below.
  TCompileResult CompileLadder(const TCompileOptions &options = {});

  // ---- the state of the run, read and written by the row walk, the block scan and the passes
  const ILadderGrid &Grid;
  int ErrorCode = ccOk;
  TCell ErrorCell;       // the cursor when ErrorCode was last set
  std::vector<TFragment> Fragments;
  TCell CurCell;         // the cursor of the row walk and the block scan
  int FragmentCount = 0;
  std::string LastInstruction;
  int MaxBlocksInFragment = 1000;
  TCompileDebugLog Log;
  // For every row, which left edges of its cells (and its right end) power from the rail can
  // reach, left to right through lines and contacts and along vertical lines; worked out on
  // first use.
  std::vector<std::vector<bool>> LiveEdges;
  // For every row, which left edges of its cells lead on to an output (a coil or a box), left
  // to right through lines and contacts and along vertical lines; worked out on first use.
  std::vector<std::vector<bool>> OutputEdges;
  // For every column, how far up a vertical line on its left edge leads from each row (see
  // VLineTop); worked out row by row as asked, so a long line is climbed once.
  mutable std::vector<std::vector<int>> VLineTops;
  // The connection mask of every cell, read once (-1: not yet read).
  mutable std::vector<int16_t> Masks;

  // ErrorCode := code; for code > 0 the failing cell is the cursor now. The last call wins.
  void SetCompileError(int code);
  // SetCompileError unless a code is already set.
  void SetCompileErrorOnce(int code);
  // The options of the compilation that runs.
  const TCompileOptions &Options() const { return Options_; }
  // A shape check refuses: the code (SetCompileError, at the cursor) and the shape together.
  void RefuseShape(int code, TShapeRefusal shape);
  void AddFragment(int row);
  bool CompileFragment(TFragment &fragment);

private:
  bool CheckUnconnectedRow(int row);
  bool CheckLabelsAfter(int firstRow);

  TCompileOptions Options_;
  TCompileResult Result_; // what CompileLadder hands back, filled as the run goes
};

// The compile command's message for a result: "Table is empty", "Complilation successfull - "
// + count + " fragments", or the code's text followed by " - Fragment #" + n + " row #" + row.
std::string CompileResultMessage(const TCompileResult &result);
// The text of a result code alone ("Complilation failed - interrupted lines"); "Compilation
// failed" for 15 and any unknown code.
std::string CompileCodeText(int code);
// The program as the instruction-list editor receives it: the lines, then "END" unless the
// last line already is "END". Empty for a failed compilation or no fragment.
std::vector<std::string> CompiledListing(const TCompileResult &result);
// The folder of the compiler's "debug.log": the folder of the communication logs ("logs"
// under the configured log path, else beside the settings file).
std::filesystem::path CompilationLogFolder(const std::string &logPath, const std::filesystem::path &settingsFolder);
