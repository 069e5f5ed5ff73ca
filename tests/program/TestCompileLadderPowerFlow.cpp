// The compiled program against the picture: random diagrams drawn with the editor's
// operations, each compiled and, when it compiles, run on a small logic stack machine; every
// coil and box must get the power the picture gives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/CompileLadderPowerFlowCase.h"

namespace fs = std::filesystem;
using namespace LadderPowerFlow;

namespace {

std::string Listing(const TCompileResult &result) {
  std::string text;
  for (const std::string &line : result.Lines) {
    for (char ch : line) text += ch == '\t' ? ' ' : ch;
    text += '\n';
  }
  return text;
}

TVerdict ExpectAgrees(const TLadderPlainGrid &grid, const std::string &source) {
  EXPECT_EQ(CheckLadderInvariants(grid), "") << source;
  const TPowerFlowCheck check = CheckDiagram(grid);
  EXPECT_NE(check.Verdict, TVerdict::Disagrees) << source << "\n"
                                                << check.Picture << "compiled:\n"
                                                << Listing(check.Result) << check.Reason;
  return check.Verdict;
}

// The folder of the fuzz target's committed inputs.
fs::path CorpusFolder() {
  fs::path file(__FILE__);
  if (file.is_relative()) file = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / file;
  return file.parent_path().parent_path().parent_path() / "fuzz" / "corpus" / "FuzzCompileLadderPowerFlow";
}

TOutputs RunLines(const std::vector<std::string> &lines) {
  TConditions conditions;
  TOutputs outputs;
  RunFragment(lines, conditions, outputs);
  return outputs;
}

} // namespace

// The machine itself: what it refuses and what it works out.
TEST(CompileLadderPowerFlow, StackMachine) {
  const TTruth x0 = 0xAAAAAAAAAAAAAAAAull; // the first condition met
  const TTruth x1 = 0xCCCCCCCCCCCCCCCCull;
  struct TCase {
    std::vector<std::string> Lines;
    std::string Failure;
    TTruth Y0 = 0;
  };
  const std::vector<TCase> cases = {
      {{"LD\tX0", "AND\tX1", "OUT\tY0"}, "", x0 & x1},
      {{"LD\tX0", "ORI\tX1", "OUT\tY0"}, "", x0 | ~x1},
      {{"LD\tX0", "LD\tX1", "ORB", "INV", "OUT\tY0"}, "", ~(x0 | x1)},
      {{"LD\tX0", "MPS", "AND\tX1", "OUT\tY1", "MPP", "OUT\tY0"}, "", x0},
      {{"P 1", "LD=\tD0\tK5", "AND\tX1", "OUT\tY0"}, "", x0 & x1},
      {{"MPS", "AND\tX0", "OUT\tY0", "MPP"}, "\"OUT\tY0\": an output without a condition"},
      {{"OUT\tY0"}, "\"OUT\tY0\": an output without a condition"},
      {{"LD\tX0", "ANB", "OUT\tY0"}, "\"ANB\": no block to combine with"},
      {{"LD\tX0", "MPP", "OUT\tY0"}, "\"MPP\": nothing saved"},
      {{"LD\tX0", "MPS", "OUT\tY0"}, "\"OUT\tY0\": a saved result is left over"},
      {{"LD\tX0", "OUT\tY0", "OUT\tY0"}, "\"OUT\tY0\": the output is written twice"},
      {{"LD\tX0", "END"}, "\"END\": a line the machine does not know"},
  };
  for (const TCase &c : cases) {
    const TOutputs outputs = RunLines(c.Lines);
    EXPECT_EQ(outputs.Failure, c.Failure) << c.Lines.front();
    if (c.Failure.empty()) {
      EXPECT_EQ(outputs.Power.at("OUT\tY0"), c.Y0) << c.Lines.front();
    }
  }
}

// The picture's power: through lines, contacts and comparisons, inverted, along vertical lines.
TEST(CompileLadderPowerFlow, PicturePower) {
  const TLadderPlainGrid grid = GridFromPicture(".|.|.|B,LD X0|V1,-|INV|-|OUT Y0\n"
                                                ".|.|.|B,LDI X1|V2,TS AND=|T1 D0|T2,TE K5|OUT Y1\n"
                                                ".|.|.|B,-|-|-|IS MOV|I1,IE K1\n");
  TConditions conditions;
  const TOutputs outputs = DiagramOutputs(grid, conditions);
  const TTruth x0 = 0xAAAAAAAAAAAAAAAAull;
  const TTruth x1 = 0xCCCCCCCCCCCCCCCCull;
  const TTruth compare = 0xF0F0F0F0F0F0F0F0ull;
  EXPECT_EQ(outputs.Failure, "");
  EXPECT_EQ(outputs.Power.at("OUT\tY0"), ~(x0 | ~x1));
  EXPECT_EQ(outputs.Power.at("OUT\tY1"), (x0 | ~x1) & compare);
  EXPECT_EQ(outputs.Power.at("MOV\tK1"), Always);
}

TEST(CompileLadderPowerFlow, RandomDiagramsDoWhatTheirPictureShows) {
  std::mt19937 random(20261216);
  int agreeing = 0;
  for (int n = 0; n < 20000 && !HasFailure(); ++n) {
    std::vector<uint8_t> bytes(8 + random() % 160);
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random());
    const TLadderPlainGrid grid = DrawDiagram(bytes.data(), bytes.size());
    agreeing += ExpectAgrees(grid, "random diagram " + std::to_string(n)) == TVerdict::Agrees;
  }
  // Enough of them compile for the comparison to mean something.
  EXPECT_GE(agreeing, 2000);
}

TEST(CompileLadderPowerFlow, FuzzCorpus) {
  if (!fs::is_directory(CorpusFolder())) GTEST_SKIP() << "no corpus at " << CorpusFolder();
  for (const auto &entry : fs::directory_iterator(CorpusFolder())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectAgrees(DrawDiagram(bytes.data(), bytes.size()), entry.path().filename().string());
  }
}
