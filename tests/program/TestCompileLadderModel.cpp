// The ladder compiler beyond the golden cases: the block limit, the marker passes on crafted
// blocks, branch-point bookkeeping, the messages, and the debug log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILInternal.h"
#include "CompileLadderPrint.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace fs = std::filesystem;

namespace {

// Writes the kind list into layer 0 and the text of one cell. LDCells takes row then column, but
// SetCellText takes column then row, so callers of this helper always pass the row first.
void SetCell(TLadderPlainGrid &grid, int row, int col, const std::string &kinds, const std::string &text = "") {
  grid.LDCells(row, col).Layers[0] = kinds;
  grid.SetCellText(col, row, text);
}

// n contacts in parallel at the rail, then the coil.
TLadderPlainGrid ParallelAtRail(int n) {
  // Builds an n-row, 8-column grid with a contact on rail column 3 of every row. Column 4 holds a
  // vertical line whose top cell also carries the horizontal line on: for n = 3 the cells read
  // VLine1;HLine, VLine1;VLine2 and VLine2. With n = 1, column 4 stays as the constructor left it.
  TLadderPlainGrid grid(n, 8);
  for (int row = 0; row < n; ++row) {
    SetCell(grid, row, 3, "CommonBus;LD;", "X" + std::to_string(row % 8));
    if (n > 1) SetCell(grid, row, 4, row == 0 ? "VLine1;HLine;" : row == n - 1 ? "VLine2;" : "VLine1;VLine2;");
  }
  SetCell(grid, 0, 5, "HLine;");
  SetCell(grid, 0, 6, "HLine;");
  SetCell(grid, 0, 7, "OUT;", "Y0");
  return grid;
}

TCompileResult Compile(const ILadderGrid &grid, int maxBlocks = 1000) {
  TCommonDatas common;
  common.MaxBlocksInFragment = maxBlocks;
  TLDtoIL compiler(grid, common);
  return compiler.CompileLadder();
}

// Reads the whole file in binary, so the CR LF line ends that the log test checks reach the string
// unchanged. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own under the temporary folder, removed afterwards.
class TTempFolder {
public:
  // The name joins the steady clock's tick count with the gtest random seed, so folders made at
  // different ticks get different names. create_directories throws if the folder cannot be made.
  TTempFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    Path = fs::temp_directory_path() / ("tvk-compile-" + std::to_string(stamp) + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(Path);
  }
  ~TTempFolder() {
    std::error_code error;
    fs::remove_all(Path, error);
  }
  fs::path Path;
};

// ---- the marker passes on a crafted fragment -------------------------------------------------

struct TPassRun {
  bool Ok = false;
  int Code = 0;
  std::vector<std::string> Elements;
};

// A fragment whose branch points each have `cells` active branches, and whose last block holds
// the elements; runs the four passes.
TPassRun RunPasses(int mpsCount, int cells, const std::vector<std::string> &elements) {
  // The grid exists only so that a compiler object can be built. The fragment, its branch points
  // and its last block are filled in by hand below, and no cell is compiled.
  TLadderPlainGrid grid(2, 8);
  TCommonDatas common;
  TLDtoIL c(grid, common);
  c.AddFragment(0);
  TFragment &f = c.Fragments.back();
  // Branch point m gets Index m and branches 0 to cells-1, each already active and completed, so
  // the markers MRDs<m>r<k> in the elements refer to them. A marker whose m or k lies outside
  // these ranges is the unknown case of FaultyMarkersAndFragments.
  for (int m = 0; m < mpsCount; ++m) {
    TMPS mps;
    mps.Index = m;
    for (int k = 0; k < cells; ++k) {
      TMRDCell cell;
      cell.Index = k;
      cell.Active = true;
      cell.Completed = true;
      mps.MRDCells.push_back(cell);
    }
    f.MPSList.push_back(mps);
  }
  // The last block starts on the rail column, finished and of type btApply. Its Join is 0, rather
  // than the -1 that ParallelJoinRightOfTheRailNeedsABranch finds on blocks added but never
  // joined.
  TBlock &last = LDtoILDetail::AddBlock(c, f, {0, 3});
  last.Elements = elements;
  last.BlockType = btApply;
  last.Finished = true;
  last.Join = 0;
  TPassRun run;
  run.Ok = LDtoILDetail::AssembleMPS(c, f);
  run.Code = c.ErrorCode;
  run.Elements = f.Blocks.back().Elements;
  return run;
}

std::string Marker(int mps, int mrd) { return "MRDs" + std::to_string(mps) + "r" + std::to_string(mrd); }

// n branch points, each opened before the next one and closed after it.
std::vector<std::string> NestedGroups(int n) {
  // For n = 2 the list is LD X0, MRDs0r0, AND X1, MRDs1r0, AND X2, OUT Y0, MRDs1r1, AND M1, OUT
  // Y2, MRDs0r1, AND M0, OUT Y1. Point 1 opens and closes inside point 0, so at OUT Y0 all n
  // points are open at once.
  std::vector<std::string> elements = {"LD\tX0"};
  for (int k = 0; k < n; ++k) {
    elements.push_back(Marker(k, 0));
    elements.push_back("AND\tX" + std::to_string(k + 1));
  }
  elements.push_back("OUT\tY0");
  for (int k = n - 1; k >= 0; --k) {
    elements.push_back(Marker(k, 1));
    elements.push_back("AND\tM" + std::to_string(k));
    elements.push_back("OUT\tY" + std::to_string(k + 1));
  }
  return elements;
}

// n branch points one after the other.
std::vector<std::string> SequentialGroups(int n) {
  // Each point's two branches come before the next point's first marker, so no more than one point
  // is open at a time. For n = 1 the list is LD X0, MRDs0r0, AND M0, OUT Y0, MRDs0r1, AND M1, OUT
  // Y1.
  std::vector<std::string> elements = {"LD\tX0"};
  for (int k = 0; k < n; ++k)
    for (int b = 0; b < 2; ++b) {
      elements.push_back(Marker(k, b));
      elements.push_back("AND\tM" + std::to_string(2 * k + b));
      elements.push_back("OUT\tY" + std::to_string(2 * k + b));
    }
  return elements;
}

long Count(const std::vector<std::string> &elements, const std::string &line) {
  return std::count(elements.begin(), elements.end(), line);
}

} // namespace

TEST(CompileLadderLimits, BlockLimitIsTheSetting) {
  // Each parallel contact costs two blocks; 499 of them need about a thousand.
  const TLadderPlainGrid big = ParallelAtRail(499);
  // With room for 10000 blocks the 499 rows compile to one LD, 498 ORs and one OUT, 500 lines in
  // all. The second line ORs row 1's X1.
  const TCompileResult withRoom = Compile(big, 10000);
  ASSERT_EQ(withRoom.Code, ccOk) << CompileResultMessage(withRoom);
  EXPECT_EQ(withRoom.Lines.size(), 500u);
  EXPECT_EQ(withRoom.Lines[1], "OR\tX1");

  // Sixty rows need about 120 blocks at two per contact, so they compile within 1000 but hit a
  // limit of 100. The overrun is reported as ccInfiniteCycle. rfind at position 0 matches only at
  // the start, making the message check a prefix test.
  const TLadderPlainGrid small = ParallelAtRail(60);
  EXPECT_EQ(Compile(small, 1000).Code, ccOk);
  const TCompileResult limited = Compile(small, 100);
  EXPECT_EQ(limited.Code, ccInfiniteCycle);
  EXPECT_EQ(CompileResultMessage(limited).rfind("Complilation failed - infinite cycle - Fragment #1 row #", 0), 0u);
}

TEST(CompileLadderPasses, OpenBranchPointsNotTheirNumbersAreLimited) {
  const TPassRun eight = RunPasses(8, 2, NestedGroups(8));
  ASSERT_TRUE(eight.Ok) << eight.Code;
  EXPECT_EQ(Count(eight.Elements, "MPS"), 8);
  EXPECT_EQ(Count(eight.Elements, "MPP"), 8);

  const TPassRun nine = RunPasses(9, 2, NestedGroups(9));
  EXPECT_FALSE(nine.Ok);
  EXPECT_EQ(nine.Code, ccMPSError);

  // Twelve branch points, never more than one open: the high numbers are no reason to refuse.
  const TPassRun sequential = RunPasses(12, 2, SequentialGroups(12));
  ASSERT_TRUE(sequential.Ok) << sequential.Code;
  EXPECT_EQ(Count(sequential.Elements, "MPS"), 12);
  EXPECT_EQ(Count(sequential.Elements, "MPP"), 12);
}

TEST(CompileLadderPasses, EmptyBranchesMergeAndRenumber) {
  // Branch point 0 with an empty branch right before branch point 1's first marker, and two
  // empty branches in a row later on: every marker left is renamed consistently.
  const std::vector<std::string> elements = {
      "LD\tX0",   Marker(0, 0), Marker(1, 0), "AND\tX1", "OUT\tY0", Marker(1, 1), "AND\tX2",
      "OUT\tY1",  Marker(0, 1), Marker(0, 2), "AND\tX3", "OUT\tY2", Marker(0, 3), "AND\tX4",
      "OUT\tY3",
  };
  // Two branch points of four branches each. The expected output has one MPS, two MRD and one MPP,
  // so the two markers in a row at the start and the two in a row later each leave a single
  // instruction.
  const TPassRun run = RunPasses(2, 4, elements);
  ASSERT_TRUE(run.Ok) << run.Code;
  const std::vector<std::string> expected = {
      "LD\tX0",  "MPS",     "AND\tX1", "OUT\tY0", "MRD",     "AND\tX2", "OUT\tY1", "MRD",
      "AND\tX3", "OUT\tY2", "MPP",     "AND\tX4", "OUT\tY3",
  };
  EXPECT_EQ(run.Elements, expected);
}

TEST(CompileLadderPasses, FaultyMarkersAndFragments) {
  struct TCase {
    const char *Name;
    std::vector<std::string> Elements;
    int Code;
  };
  const TCase cases[] = {
      {"marker of an unknown branch point", {"LD\tX0", Marker(5, 0), "OUT\tY0", Marker(5, 1), "OUT\tY1"}, ccMPSError},
      {"marker of an unknown branch", {"LD\tX0", Marker(0, 7), "OUT\tY0", Marker(0, 1), "OUT\tY1"}, ccMPSError},
      {"fourth character not s", {"LD\tX0", "MRDx0r1", "OUT\tY0"}, ccMPSError},
      {"six characters", {"LD\tX0", "MRDs01", "OUT\tY0"}, ccMPSError},
      {"number too large", {"LD\tX0", "MRDs99999999999r0", "OUT\tY0"}, ccMPSError},
      {"a lone output", {"OUT\tY0"}, ccIncorrectFragment},
      {"nothing at all", {}, ccIncorrectFragment},
  };
  for (const TCase &c : cases) {
    const TPassRun run = RunPasses(1, 2, c.Elements);
    EXPECT_FALSE(run.Ok) << c.Name;
    EXPECT_EQ(run.Code, c.Code) << c.Name;
  }
  // FEND alone is accepted and left as it is, unlike the lone OUT above.
  const TPassRun fend = RunPasses(1, 2, {"FEND"});
  EXPECT_TRUE(fend.Ok);
  EXPECT_EQ(fend.Elements, std::vector<std::string>{"FEND"});
}

TEST(CompileLadderPasses, MarkerParsing) {
  int a = 0;
  int b = 0;
  // A marker parses as digits after MRDs, an r, then digits. Text after the second number is
  // allowed, as MRDs0r1ACTIVE shows.
  EXPECT_TRUE(LDtoILDetail::ParseMRDMarker("MRDs12r3", a, b));
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 3);
  EXPECT_TRUE(LDtoILDetail::ParseMRDMarker("MRDs0r1ACTIVE", a, b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // Each bad form, including a minus sign and a prefix before MRD, is rejected and sets the first
  // number to -1, overwriting the 0 left by the previous successful parse. The second number is
  // not checked here.
  for (const char *bad : {"MRDt0r1", "MRDs0r", "MRDsr01", "MRDs01", "MPS", "MRDs-1r2", "xMRDs0r1"}) {
    EXPECT_FALSE(LDtoILDetail::ParseMRDMarker(bad, a, b)) << bad;
    EXPECT_EQ(a, -1) << bad;
  }
}

TEST(CompileLadderBranchPoints, OneBranchPointPerCell) {
  // Row 0 has vertical lines leaving columns 4 and 5 and row 1 ends both, so each of the cells
  // {0,4} and {0,5} starts a two-branch point.
  TLadderPlainGrid grid = GridFromPicture(".|.|.|B,LD X0|V1,-|V1,-|OUT Y0\n"
                                          ".|.|.|B|V2,LD X1|V2,LD X2|OUT Y1\n");
  TCommonDatas common;
  TLDtoIL c(grid, common);
  c.AddFragment(0);
  TFragment &f = c.Fragments.back();
  ASSERT_TRUE(LDtoILDetail::IsBranchPoint(c, {0, 4}));
  EXPECT_TRUE(LDtoILDetail::AddMPS(c, f, {0, 4}));
  EXPECT_TRUE(LDtoILDetail::AddMPS(c, f, {0, 5}));
  EXPECT_FALSE(LDtoILDetail::AddMPS(c, f, {0, 4})); // not only the last one is looked at
  EXPECT_FALSE(LDtoILDetail::AddMPS(c, f, {0, 5}));
  // Two adds succeeded, numbered 0 and 1 in the order they were added. Point 0's second branch
  // lies on row 1, and its LastCell is the lower end of its vertical line at {1,4}.
  ASSERT_EQ(f.MPSList.size(), 2u);
  EXPECT_EQ(f.MPSList[1].Index, 1);
  ASSERT_EQ(f.MPSList[0].MRDCells.size(), 2u);
  EXPECT_EQ(f.MPSList[0].MRDCells[1].Row, 1);
  EXPECT_EQ(f.MPSList[0].LastCell, (TCell{1, 4}));
  EXPECT_FALSE(LDtoILDetail::IsBranchPoint(c, {0, 3})); // the rail column is no branch point
}

// Right of the rail a parallel join needs the lower block to be a branch of a branch point;
// without one both blocks stay as they were.
TEST(CompileLadderBranchPoints, ParallelJoinRightOfTheRailNeedsABranch) {
  // Row 0 has X0 on the rail, then X1 after the left line in column 4, whose right line is in
  // column 5. Row 1 has X2 after the same left line, so X1 and X2 form a pair that does not start
  // at the rail.
  const TLadderPlainGrid grid = GridFromPicture(".|.|.|B,LD X0|V1,LD X1|V1,-|OUT Y0\n"
                                                ".|.|.|B|V2,LD X2|V2|.\n");
  TCommonDatas common;
  TLDtoIL c(grid, common);
  c.AddFragment(0);
  TFragment &f = c.Fragments.back();
  const auto addRun = [&](TCell cell, const char *element) {
    TBlock &b = LDtoILDetail::AddBlock(c, f, cell);
    b.Elements = {element};
    b.BlockType = btLD;
    b.Finished = true;
  };
  addRun({0, 4}, "LD\tX1");
  addRun({1, 4}, "LD\tX2");
  // Blocks 1 and 2 are the two runs; block 0 is the one AddFragment leaves. With no branch point
  // recorded, the join is refused without touching either block or setting an error.
  EXPECT_EQ(LDtoILDetail::ORBlockAbove(c, f, 2), LDtoILDetail::TJoin::NotJoined);
  EXPECT_EQ(f.Blocks.size(), 3u);
  EXPECT_EQ(f.Blocks[1].Join, -1);
  EXPECT_EQ(f.Blocks[2].Join, -1);
  EXPECT_EQ(f.Blocks[1].Elements, std::vector<std::string>{"LD\tX1"});
  EXPECT_EQ(c.ErrorCode, ccOk);

  // Once {0,4} is a branch point the join succeeds. A new block 3 holds both loads as LD then OR,
  // both runs point to it through Join, and the lower run's branch is marked completed and closed.
  ASSERT_TRUE(LDtoILDetail::AddMPS(c, f, {0, 4}));
  ASSERT_EQ(LDtoILDetail::ORBlockAbove(c, f, 2), LDtoILDetail::TJoin::Joined);
  ASSERT_EQ(f.Blocks.size(), 4u);
  EXPECT_EQ(f.Blocks[3].Elements, (std::vector<std::string>{"LD\tX1", "OR\tX2"}));
  EXPECT_EQ(f.Blocks[3].BlockType, btOR);
  EXPECT_EQ(f.Blocks[1].Join, 3);
  EXPECT_EQ(f.Blocks[2].Join, 3);
  const TMRDCell &branch = f.MPSList[0].MRDCells[1];
  EXPECT_TRUE(branch.Completed);
  EXPECT_FALSE(branch.Open);
}

TEST(CompileLadderMessages, EveryCode) {
  const std::vector<std::pair<int, std::string>> texts = {
      {1, "Complilation failed - interrupted lines"},
      {2, "Complilation failed - not connected instruction"},
      {3, "Complilation failed - not finished block"},
      {4, "Complilation failed - interrupted instruction"},
      {5, "Complilation failed - incorrect position of INV command"},
      {6, "Complilation failed - incorrect Block Type"},
      {7, "Complilation failed - fragment error, fragment #"},
      {8, "Complilation failed - incorrect instruction position"},
      {9, "Complilation failed - incorrect vertical line"},
      {10, "Complilation failed - incorrect parallel block"},
      {11, "Complilation failed - incorrect cell content"},
      {12, "Complilation failed - MPS error"},
      {13, "Complilation failed - infinite cycle"},
      {14, "Complilation failed - Incorrect Fragment"},
      {15, "Compilation failed"},
      {16, "Compilation failed"},
  };
  for (const auto &[code, text] : texts) EXPECT_EQ(CompileCodeText(code), text) << code;

  // A default result gives the empty-table message and no listing, and a fragment count alone
  // gives the success message. A failing code with Cell {4, 6} reports 4 as both numbers, leaves
  // the column 6 out and yields no listing.
  TCompileResult result;
  EXPECT_EQ(CompileResultMessage(result), "Table is empty");
  EXPECT_TRUE(CompiledListing(result).empty());
  result.FragmentCount = 3;
  EXPECT_EQ(CompileResultMessage(result), "Complilation successfull - 3 fragments");
  result.Code = 15;
  result.Cell = {4, 6};
  EXPECT_EQ(CompileResultMessage(result), "Compilation failed - Fragment #4 row #4");
  EXPECT_TRUE(CompiledListing(result).empty());
}

TEST(CompileLadderLog, TraceInTheLogFolder) {
  TTempFolder temp;
  const fs::path folder = CompilationLogFolder(temp.Path.string(), "/nowhere");
  EXPECT_EQ(folder, temp.Path / "logs");
  EXPECT_EQ(CompilationLogFolder("", "/etc/tvk"), fs::path("/etc/tvk") / "logs");
  ASSERT_TRUE(TCompileDebugLog::Restart(folder));

  // X0 is on the rail in row 0, then the vertical line in column 4 splits into X2 to Y0 and X1 to
  // Y1. The trace therefore passes through a branch point and its assembly.
  const TLadderPlainGrid grid = GridFromPicture(".|.|.|B,LD X0|V1,LD X2|-|-|OUT Y0\n"
                                                ".|.|.|B|V2,LD X1|-|-|OUT Y1\n");
  TCommonDatas common;
  common.AddCompilationInfoToLog = true;
  TLDtoIL compiler(grid, common, folder);
  const TCompileResult result = compiler.CompileLadder();
  ASSERT_EQ(result.Code, ccOk);

  const std::string log = ReadFile(folder / "debug.log");
  // The log starts with Compilation start and holds each listed piece somewhere. Among them are
  // the state of branch point 0 before its branches are walked and the final btApply block whose
  // second element is MPS.
  EXPECT_EQ(log.rfind("Compilation start\r\n", 0), 0u);
  for (const char *line : {"\r\nStart new block: BI:0 #-1 StartCol-0 StartRow-0\r\n",
                           "\r\nStart new block: BI:1 #0 StartCol-3 StartRow-0\r\n", "\r\nElem[0]: LD\tX0\r\n",
                           "\r\nMPSInfo: MPS[0]: \r\n active = false\r\n assembled = false\r\n completed = false\r\n"
                           "    MRD[0][0]: row=0  col=4; not active ; not completed ; open \r\n"
                           "    MRD[0][1]: row=1  col=4; not active ; not completed ; open \r\n\r\n",
                           "\r\nBlockInfo: block[1]:\r\n StartCell r0 c3\r\n EndCell r0 c3\r\n Join -1\r\n"
                           " BlockType = btLD\r\n Elem[0] = LD\tX0\r\n finished = true\r\n\r\n",
                           "\r\nstep 3 - check ANDBlockAtLeft\r\n", "\r\nstep 8 - GetNextMRDCell\r\n",
                           "\r\nstep 7 - TwoBranchesExist - next step - CombineBranches\r\n",
                           "\r\nstep 9 - Assemble MPS\r\n", "\r\nDelete single MRD\r\n", "\r\nReduce Empty MRD\r\n",
                           "\r\nDelete NeedLess MRD\r\n", "\r\nRename MRD\r\n", "\r\nstep 10 - AddMarkInstruction\r\n",
                           "\r\nAdd Mark Instructions\r\n", " BlockType = btApply\r\n Elem[0] = LD\tX0\r\n Elem[1] = MPS\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("\n\n"), std::string::npos); // every line ends in CR LF
}

TEST(CompileLadderLog, UnwritableLogNeverStopsACompilation) {
  TTempFolder temp;
  const fs::path file = temp.Path / "a-file";
  // The temporary stream writes and closes within this statement, so a plain file stands where the
  // parent of the log folder must be, and logs cannot be created under it.
  std::ofstream(file) << "x";
  const TLadderPlainGrid grid = GridFromPicture(".|.|.|B,LD X0|LD X1|OUT Y0\n");
  EXPECT_FALSE(TCompileDebugLog::Restart(file / "logs"));
  TCommonDatas common;
  common.AddCompilationInfoToLog = true;
  TLDtoIL compiler(grid, common, file / "logs");
  const TCompileResult result = compiler.CompileLadder();
  EXPECT_EQ(result.Code, ccOk);
  EXPECT_EQ(result.Lines, (std::vector<std::string>{"LD\tX0", "AND\tX1", "OUT\tY0"}));
  EXPECT_FALSE(compiler.Log.Enabled());

  // Switched off, no file appears.
  common.AddCompilationInfoToLog = false;
  // With logging off and a folder that could be written to, no debug.log appears.
  TLDtoIL quiet(grid, common, temp.Path);
  EXPECT_EQ(quiet.CompileLadder().Code, ccOk);
  EXPECT_FALSE(fs::exists(temp.Path / "debug.log"));
}
