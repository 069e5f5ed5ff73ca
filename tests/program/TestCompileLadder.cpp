// The ladder compiler against golden cases: each file under ladder/ holds a diagram in the
// plain grid's picture form and what compiling it must give, either the listing (as the
// instruction-list editor receives it) or the result code, the cell where it was set and the
// compile command's message.
//
// Case file:
//   # comments
//   max-blocks: 100            (optional; MaxBlocksInFragment)
//   grid:
//   .|.|.|B,LD X0|-|OUT Y0     (picture rows)
//   listing:                   (lines, tab-separated as compiled)
//   LD<tab>X0
//   or:
//   code: 7
//   cell: 0 7                  (row, column)
//   message: Complilation failed - ...
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CompilationLDMtoIL.h"
#include "CompileLadderPrint.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace fs = std::filesystem;

namespace {

// Ninja names sources relative to the build folder, two folders above the test program.
fs::path CaseFolder() {
  fs::path file(__FILE__);
  if (file.is_relative()) file = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / file;
  return file.parent_path() / "ladder";
}

struct TGoldenCase {
  std::string Name;
  std::string Picture;
  int MaxBlocks = 1000;
  bool HasListing = false;
  std::vector<std::string> Listing;
  int Code = 0;
  TCell Cell;
  std::string Message;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

TGoldenCase ReadCase(const fs::path &path) {
  TGoldenCase golden;
  golden.Name = path.stem().string();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (section != "listing" && (line.empty() || line.front() == '#')) continue;
    if (line == "grid:" || line == "listing:") {
      section = line.substr(0, line.size() - 1);
      golden.HasListing = golden.HasListing || section == "listing";
      continue;
    }
    const auto value = [&line](std::string_view key) { return line.substr(key.size()); };
    if (line.starts_with("max-blocks: ")) {
      golden.MaxBlocks = std::stoi(value("max-blocks: "));
    } else if (line.starts_with("code: ")) {
      golden.Code = std::stoi(value("code: "));
      section.clear();
    } else if (line.starts_with("cell: ")) {
      std::istringstream cell(value("cell: "));
      cell >> golden.Cell.Row >> golden.Cell.Col;
    } else if (line.starts_with("message: ")) {
      golden.Message = value("message: ");
    } else if (section == "grid") {
      golden.Picture += line + "\n";
    } else if (section == "listing") {
      if (!line.empty()) golden.Listing.push_back(line);
    } else {
      ADD_FAILURE() << path << ": line not understood: " << line;
    }
  }
  return golden;
}

std::vector<TGoldenCase> AllCases() {
  std::vector<fs::path> paths;
  for (const auto &entry : fs::directory_iterator(CaseFolder()))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<TGoldenCase> cases;
  for (const fs::path &path : paths) cases.push_back(ReadCase(path));
  return cases;
}

std::string Visible(const std::string &line) {
  std::string text;
  for (char ch : line) text += ch == '\t' ? std::string("\\t") : std::string(1, ch);
  return text;
}

// A line diff of expected against actual ("-" only expected, "+" only actual).
std::string LineDiff(const std::vector<std::string> &expected, const std::vector<std::string> &actual) {
  const std::size_t n = expected.size();
  const std::size_t m = actual.size();
  std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::string diff;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      diff += "  " + Visible(expected[i++]) + "\n";
      ++j;
    } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
      diff += "+ " + Visible(actual[j++]) + "\n";
    } else {
      diff += "- " + Visible(expected[i++]) + "\n";
    }
  }
  return diff;
}

// logFolder: with a trace into that folder.
TCompileResult Compile(const ILadderGrid &grid, int maxBlocks, const fs::path &logFolder = {}) {
  TCommonDatas common;
  common.MaxBlocksInFragment = maxBlocks;
  common.AddCompilationInfoToLog = !logFolder.empty();
  TLDtoIL compiler(grid, common, logFolder);
  return compiler.CompileLadder();
}

fs::path TraceFolder() {
  return fs::temp_directory_path() / ("tvk-compile-golden-" + std::to_string(::getpid()));
}

} // namespace

TEST(CompileLadder, GoldenCases) {
  const std::vector<TGoldenCase> cases = AllCases();
  ASSERT_FALSE(cases.empty()) << "no case files in " << CaseFolder();
  for (const TGoldenCase &golden : cases) {
    SCOPED_TRACE(golden.Name);
    std::string error;
    TLadderPlainGrid grid;
    ASSERT_TRUE(ParseLadderPicture(golden.Picture, grid, &error)) << error;
    const TCompileResult result = Compile(grid, golden.MaxBlocks);
    // Tracing changes nothing of the outcome (the trace follows every trial the compiler makes).
    const TCompileResult traced = Compile(grid, golden.MaxBlocks, TraceFolder());
    EXPECT_EQ(traced.Code, result.Code);
    EXPECT_EQ(traced.Cell, result.Cell);
    EXPECT_EQ(traced.Lines, result.Lines);
    if (golden.HasListing) {
      const std::vector<std::string> listing = CompiledListing(result);
      EXPECT_EQ(result.Code, ccOk) << CompileResultMessage(result) << " at row " << result.Cell.Row << " column "
                                   << result.Cell.Col;
      EXPECT_EQ(listing, golden.Listing) << "listing differs:\n" << LineDiff(golden.Listing, listing);
      if (!golden.Message.empty()) {
        EXPECT_EQ(CompileResultMessage(result), golden.Message);
      }
    } else {
      EXPECT_EQ(result.Code, golden.Code) << CompileResultMessage(result);
      if (golden.Code > 0) {
        EXPECT_EQ(result.Cell, golden.Cell) << "failing cell row " << result.Cell.Row << " column " << result.Cell.Col;
        EXPECT_TRUE(result.Lines.empty());
      }
      EXPECT_EQ(CompileResultMessage(result), golden.Message);
    }
  }
  std::error_code error;
  fs::remove_all(TraceFolder(), error);
}
