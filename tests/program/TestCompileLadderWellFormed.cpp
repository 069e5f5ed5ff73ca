// Well-formed diagrams drawn from a tree, laid out as a user draws them: every one compiles,
// and its program gives every output, in every state of its conditions, the power that the
// tree gives it and that the picture shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CompileLadderPrint.h"
#include "WellFormedLadder.h"

using namespace WellFormedLadder;

namespace {

// The fixed seed at 262 feeds the generator. A failure is reported with its index n among these
// diagrams, next to the tree, the picture and the listing.
constexpr int Diagrams = 10000;
// Fewer of a shape than this in a run and the generator has stopped drawing it.
constexpr int LeastOfEachShape = 300;

bool IsLabelLine(const std::string &line) {
  return FindInstructionByName(GetFirstWord(line)).LDKind == ldLabel;
}

// Prints the 64-bit truth as 16 hex digits with leading zeros, so an expected and a got value line
// up digit by digit in a failure message. The 20-byte buffer holds the 16 digits and the
// terminator.
std::string Truth(TTruth truth) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(truth));
  return text;
}

// Where the outputs' power differs, empty when nowhere.
std::string ComparePower(const std::map<std::string, TTruth> &expected, const std::map<std::string, TTruth> &got,
                         const std::string &what) {
  // First pass: every output the tree powers must be in got with the same truth. It returns at the
  // first one missing or different.
  for (const auto &[line, truth] : expected) {
    const auto found = got.find(line);
    if (found == got.end()) return what + " has no \"" + line + "\"";
    if (found->second != truth)
      return what + " gives \"" + line + "\" " + Truth(found->second) + " where the tree gives " + Truth(truth);
  }
  // Second pass: anything in got that the tree lacks is also a fault. So the result is empty only
  // when both maps have the same keys and the same truths.
  for (const auto &entry : got)
    if (!expected.contains(entry.first)) return what + " has \"" + entry.first + "\", which the tree has not";
  return {};
}

// What is wrong with the diagram's compilation, empty when nothing.
std::string Fault(const TDiagram &d, const TLadderPlainGrid &grid, std::string &listing) {
  // The checks run in order. Grid invariants come first, then compilation, then the shape of the
  // fragments, then the power. Later steps index compiler.Fragments, so each step is reached only
  // after the one before has passed.
  if (const std::string broken = CheckLadderInvariants(grid); !broken.empty()) return "a broken grid: " + broken;
  TCommonDatas common;
  TLDtoIL compiler(grid, common);
  const TCompileResult result = compiler.CompileLadder();
  // The listing is filled before the code check so that the caller can print it even for a refused
  // diagram.
  listing = ListingText(result.Lines);
  if (result.Code != ccOk)
    return "refused with code " + std::to_string(result.Code) + " at row " + std::to_string(result.Cell.Row) +
           ", column " + std::to_string(result.Cell.Col) + ": " + CompileResultMessage(result);
  // Exactly one fragment per rung. The loop below pairs fragment i with rung i and relies on this
  // count.
  if (result.FragmentCount != static_cast<int>(d.Rungs.size()))
    return std::to_string(result.FragmentCount) + " fragments for " + std::to_string(d.Rungs.size()) + " rungs";
  if (const std::string line = LadderPowerFlow::MalformedLine(result.Lines); !line.empty()) return line;
  for (std::size_t i = 0; i < d.Rungs.size(); ++i) {
    // The last block's lines are taken as the fragment's program. The same lines are run at 253.
    const std::vector<std::string> &code = compiler.Fragments[i].Blocks.back().Elements;
    const std::string &label = d.Rungs[i].Label;
    if (!label.empty() && (code.empty() || code.front() != label))
      return "fragment " + std::to_string(i + 1) + " does not start with its label \"" + label + "\"";
    if (label.empty() && !code.empty() && IsLabelLine(code.front()))
      return "fragment " + std::to_string(i + 1) + " starts with a label it has not";
  }
  // One conditions object goes to the tree, the picture and the program, so all three are worked
  // out in the same condition states.
  TConditions conditions;
  const std::map<std::string, TTruth> expected = TreePower(d, ConditionTruths(d, conditions));
  const LadderPowerFlow::TOutputs picture = LadderPowerFlow::DiagramOutputs(grid, conditions);
  // The picture is read before the program is run, so a grid the power reader cannot follow is
  // reported apart from a wrong program.
  if (!picture.Failure.empty()) return "the picture cannot be read: " + picture.Failure;
  if (std::string fault = ComparePower(expected, picture.Power, "the picture"); !fault.empty()) return fault;
  // One TOutputs gathers the outputs of every fragment. The comparison at 256 therefore covers the
  // whole diagram, not one rung.
  LadderPowerFlow::TOutputs compiled;
  for (const TFragment &fragment : compiler.Fragments)
    if (!LadderPowerFlow::RunFragment(fragment.Blocks.back().Elements, conditions, compiled))
      return "the program does not run: " + compiled.Failure;
  return ComparePower(expected, compiled.Power, "the program");
}

} // namespace

TEST(CompileLadderWellFormed, EveryDiagramCompilesAsItsTreeGives) {
  TGenerator generator(20261216);
  // One counter per shape. shapes.test(s) adds 0 or 1, so a diagram counts once for each shape it
  // holds.
  std::array<int, static_cast<std::size_t>(TShape::Count)> drawn{};
  for (int n = 0; n < Diagrams; ++n) {
    const TDiagram diagram = generator.Draw();
    std::vector<std::string> refusals;
    const TLadderPlainGrid grid = LayOut(diagram, refusals);
    // ASSERT ends the test at the first refusal or fault, so the messages describe the first
    // failing diagram only.
    ASSERT_TRUE(refusals.empty()) << "diagram " << n << ": the editor refused to draw " << refusals.front() << "\n"
                                  << LadderPicture(grid);
    std::string listing;
    const std::string fault = Fault(diagram, grid, listing);
    ASSERT_EQ(fault, "") << "diagram " << n << ": " << TreeText(diagram) << LadderPicture(grid) << "listing:\n"
                         << listing;
    const TShapes shapes = ShapesOf(diagram);
    for (std::size_t s = 0; s < drawn.size(); ++s) drawn[s] += shapes.test(s);
  }
  // After all diagrams, each shape must have appeared in at least LeastOfEachShape of them, or the
  // run is taken to have barely tested it.
  for (std::size_t s = 0; s < drawn.size(); ++s) {
    const TShape shape = static_cast<TShape>(s);
    std::printf("%5d of %d diagrams: %s\n", drawn[s], Diagrams, ShapeName(shape));
    EXPECT_GE(drawn[s], LeastOfEachShape) << "the generator hardly draws " << ShapeName(shape);
  }
}
