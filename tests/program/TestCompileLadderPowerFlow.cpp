// The compiled program against the picture: random grids drawn with the editor's operations,
// each compiled and, when it compiles, run on a small logic stack machine; every coil and box
// must get the power the picture gives it, every line must assemble, and the shape checks may
// refuse a grid but never change what the block rules write for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/CompileLadderPowerFlowCase.h"
#include "CompileLadderPrint.h"

namespace fs = std::filesystem;
using namespace LadderPowerFlow;

namespace {

// The check's verdict on the diagram; a fault fails the test with the picture and both
// listings.
TPowerFlowCheck ExpectSound(const TLadderPlainGrid &grid, const std::string &source) {
  EXPECT_EQ(CheckLadderInvariants(grid), "") << source;
  const TPowerFlowCheck check = CheckDiagram(grid);
  const std::string fault = CheckFault(check);
  EXPECT_EQ(fault, "") << source << "\n"
                       << check.Picture << "compiled (" << CompileResultMessage(check.Result) << "):\n"
                       << ListingText(check.Result.Lines) << "by the block rules ("
                       << CompileResultMessage(check.RulesResult) << "):\n"
                       << ListingText(check.RulesResult.Lines) << check.RulesReason;
  return check;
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

// Random grids: no crash, no wrong program and no malformed listing. What the shape checks
// refuse of what the block rules compile is counted by shape, with its reason.
TEST(CompileLadderPowerFlow, RandomGridsCompileAsTheirPictureShows) {
  std::mt19937 random(20261216);
  int agreeing = 0;
  int rulesCompiled = 0;
  std::map<TShapeRefusal, int> refused;
  for (int n = 0; n < 20000 && !HasFailure(); ++n) {
    std::vector<uint8_t> bytes(8 + random() % 160);
    for (uint8_t &byte : bytes) byte = static_cast<uint8_t>(random());
    const TLadderPlainGrid grid = DrawDiagram(bytes.data(), bytes.size());
    const TPowerFlowCheck check = ExpectSound(grid, "random grid " + std::to_string(n));
    agreeing += check.Verdict == TVerdict::Agrees;
    if (check.RulesResult.Code != ccOk) continue;
    ++rulesCompiled;
    if (check.Result.Code != ccOk) ++refused[check.Result.Refusal];
  }
  int total = 0;
  for (const auto &[shape, count] : refused) {
    const TNamedRefusal *named = FindNamedRefusal(shape);
    ASSERT_NE(named, nullptr) << "a refusal of what the block rules compile names no shape";
    std::printf("refused, %d of %d the block rules compile: %s (%s)\n", count, rulesCompiled, named->Name,
                named->Reason);
    total += count;
  }
  std::printf("compiled %d, agreeing with the picture %d, refused %d\n", rulesCompiled - total, agreeing, total);
  // Enough of them compile for the comparison to mean something.
  EXPECT_GE(agreeing, 2500);
}

// The inversion's run as the listing reads it: an inversion in a parallel run inverts that run,
// one after the pair's right line everything from the rail, one in a branch everything from
// the rail too. Each diagram compiles, and the program gives every output what the picture
// gives it.
TEST(CompileLadderPowerFlow, InversionInvertsItsOwnRun) {
  const TTruth x0 = 0xAAAAAAAAAAAAAAAAull;
  const TTruth x1 = 0xCCCCCCCCCCCCCCCCull;
  const TTruth x2 = 0xF0F0F0F0F0F0F0F0ull;
  struct TCase {
    const char *Picture;
    std::map<std::string, TTruth> Power;
  };
  const std::vector<TCase> cases = {
      {".|.|.|B,LD X0|V1,LD X1|INV|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X2|-|V2|.\n",
       {{"OUT\tY0", x0 & (~x1 | x2)}}},
      {".|.|.|B,LD X0|V1,LD X1|-|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X2|INV|V2|.\n",
       {{"OUT\tY0", x0 & (x1 | ~x2)}}},
      {".|.|.|B,LD X0|V1,LD X1|V1,INV|-|OUT Y0\n"
       ".|.|.|B|V2,LD X2|V2|.|.\n",
       {{"OUT\tY0", ~(x0 & (x1 | x2))}}},
      {".|.|.|B,LD X0|V1,-|-|-|OUT Y1\n"
       ".|.|.|B|V2,LD X1|INV|-|OUT Y0\n",
       {{"OUT\tY0", ~(x0 & x1)}, {"OUT\tY1", x0}}},
  };
  for (const TCase &c : cases) {
    const TLadderPlainGrid grid = GridFromPicture(c.Picture);
    TConditions conditions;
    const TOutputs outputs = DiagramOutputs(grid, conditions);
    EXPECT_EQ(outputs.Failure, "") << c.Picture;
    EXPECT_EQ(outputs.Power, c.Power) << c.Picture;
    const TPowerFlowCheck check = ExpectSound(grid, c.Picture);
    EXPECT_EQ(check.Verdict, TVerdict::Agrees) << c.Picture << CompileResultMessage(check.Result) << "\n"
                                               << ListingText(check.Result.Lines) << check.Reason;
  }
}

TEST(CompileLadderPowerFlow, FuzzCorpus) {
  if (!fs::is_directory(CorpusFolder())) GTEST_SKIP() << "no corpus at " << CorpusFolder();
  for (const auto &entry : fs::directory_iterator(CorpusFolder())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSound(DrawDiagram(bytes.data(), bytes.size()), entry.path().filename().string());
  }
}
