#pragma once
// Well-formed ladder diagrams drawn from a tree: rungs of series elements; parallel pairs
// nested several deep, with runs of different lengths; branch points with outputs on two,
// three and more rows, and branches inside branches; inversions inside runs, after a pair and
// in a branch; contacts of every form and comparisons wherever a contact may stand; coils and
// boxes; labels; several rungs. Each tree is laid out in the grid with the editor's own
// operations, the way a user draws it (elements left to right, every output in the last
// column, vertical lines last), and the tree tells, without the compiler, what power every
// output gets.
//
// The power: a run of a pair starts afresh at the pair's left line, and an inversion inverts
// what its own run has passed so far, as the listing's INV inverts its own block; at the rail
// and in a branch that is everything from the rail.
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/CompileLadderPowerFlowCase.h"

namespace WellFormedLadder {

using LadderPowerFlow::Always;
using LadderPowerFlow::TConditions;
using LadderPowerFlow::TTruth;

// ---- the tree ---------------------------------------------------------------------------------

// What a contact tests: an input as it is or inverted (LD, LDI), an edge (LDP, LDF) or a
// comparison of two operands.
struct TCondition {
  enum class TKind { Input, Edge, Comparison } Kind = TKind::Input;
  std::string Mnemonic; // an edge's "LDP" or "LDF"; a comparison's start form ("LD=", "DLD>")
  std::string Operand1; // "X3"; a comparison's first operand
  std::string Operand2; // a comparison's second operand
};

struct TRun;

struct TItem {
  enum class TKind { Contact, Comparison, Inversion, Line, Parallel } Kind = TKind::Line;
  int Condition = -1;   // contacts and comparisons: index into the diagram's conditions
  bool Inverse = false; // an input contact written LDI
  std::string Written;  // a comparison's mnemonic as written in the grid, in any of its forms
  std::vector<TRun> Runs; // a pair's runs, top to bottom
};

struct TRun {
  std::vector<TItem> Items;
};

struct TBranch;

// A coil ("OUT" Y5) or a box ("MOV" K5 D0).
struct TOutput {
  std::string Mnemonic;
  std::vector<std::string> Operands;
  std::string Line() const {
    std::string line = Mnemonic;
    for (const std::string &operand : Operands) line += "\t" + operand;
    return line;
  }
};

// What follows a run: an output, or a branch point whose branches go down a vertical line.
struct TTail {
  TOutput Output;                // when there are no branches
  std::vector<TBranch> Branches; // the first goes on along the junction's row
  // The branches below the first start only below the rows of the run in front (else right
  // below the branch above, beside the run's lower rows).
  bool BelowTheRun = false;
};

struct TBranch {
  TRun Run;
  TTail Tail;
};

struct TRung {
  std::string Label; // "P 3", or empty
  bool LabelOnGapRow = false; // on the empty row in front of the rung
  int GapRows = 0;            // empty rows in front of the rung
  TBranch Body;
};

// A contact's mnemonic: an edge's own, else LD or, inverted, LDI.
inline std::string ContactMnemonic(const TCondition &condition, const TItem &contact) {
  if (condition.Kind == TCondition::TKind::Edge) return condition.Mnemonic;
  return contact.Inverse ? "LDI" : "LD";
}

struct TDiagram {
  std::vector<TCondition> Conditions; // at most six, so truth tables cover every state
  std::vector<TRung> Rungs;
  int ExtraColumns = 0; // columns of lines in front of every output beyond those needed
};

// ---- the shapes drawn ---------------------------------------------------------------------------

enum class TShape : int {
  SeriesRung,            // a rung of three or more elements in series and nothing else
  ParallelAtRail,        // a pair whose left line is the rail
  ParallelMidRung,       // a pair after a contact
  ThreeOrMoreRuns,       // a pair of three or more runs
  SeriesRunsInParallel,  // two runs of a pair, each of two or more elements in series
  UnequalRuns,           // runs of a pair of different lengths
  NestedThreeDeep,       // a pair inside a pair inside a pair
  NestedOnTheRail,       // a pair at the rail at the start of the upper run of a pair at the rail
  NestedAfterContact,    // a pair after a contact in a run of a pair
  NestedStartsLowerRun,  // a pair at the rail at the start of a lower run of a pair at the rail
  NestedOnTheRightLine,  // a pair after a contact that ends a run of a pair on that pair's right line
  NestedAloneAfterContact, // a pair that, with lines alone after it, makes up the upper run of a
                           // pair whose left line is not the rail
  BranchTwoOutputs,      // a branch point with two branches
  BranchThreeOrMore,     // a branch point with three or more branches
  BranchInBranch,        // a branch point on a branch
  BranchAfterParallel,   // a branch point on a pair's right line
  BranchBelowTheRun,     // branches that start below the rows of the run in front
  BranchBesideNested,    // branches that start beside the rows of a run that nests pairs
  BranchBesideNestedLowerRun, // on the right line of a pair, beside a lower run that holds a pair
  InversionInSeries,     // an inversion in a rung's own run
  InversionInUpperRun,   // in the upper run of a pair
  InversionInLowerRun,   // in a lower run of a pair
  InversionInNestedRun,  // in a run of a pair inside a pair
  InversionAfterParallel, // straight after a pair
  InversionInBranch,     // in a branch
  ContactLD,
  ContactLDI,
  ContactLDP,
  ContactLDF,
  ComparisonAtRail,      // a comparison that starts a rung
  ComparisonInSeries,    // a comparison after a contact in a run
  ComparisonInLowerRun,  // a comparison that starts a lower run of a pair
  ComparisonInBranch,    // a comparison that starts a branch
  Box,                   // an instruction box as the output
  Label,                 // a label in front of a rung
  SeveralRungs,
  Count
};

inline const char *ShapeName(TShape shape) {
  static constexpr std::array<const char *, static_cast<std::size_t>(TShape::Count)> Names = {
      "a rung of elements in series",
      "a parallel pair at the rail",
      "a parallel pair in the middle of a rung",
      "a parallel pair of three or more runs",
      "a parallel pair of two series runs",
      "runs of different lengths",
      "parallel pairs nested three deep",
      "a pair at the rail starting a pair's upper run",
      "a pair after a contact inside a pair",
      "a pair at the rail starting a pair's lower run",
      "a pair ending a run on the outer pair's right line",
      "a pair alone in the upper run of a pair after a contact",
      "a branch point with two outputs",
      "a branch point with three or more outputs",
      "a branch point inside a branch",
      "a branch point right after a parallel pair",
      "branches below the rows of the run in front",
      "branches beside the rows of a run that nests pairs",
      "branches beside a pair's lower run that holds a pair",
      "an inversion in a rung's series run",
      "an inversion in a pair's upper run",
      "an inversion in a pair's lower run",
      "an inversion in a nested pair's run",
      "an inversion right after a pair",
      "an inversion in a branch",
      "an LD contact",
      "an LDI contact",
      "an LDP contact",
      "an LDF contact",
      "a comparison starting a rung",
      "a comparison in series",
      "a comparison starting a lower run",
      "a comparison starting a branch",
      "a box",
      "a label",
      "several rungs",
  };
  return Names[static_cast<std::size_t>(shape)];
}

using TShapes = std::bitset<static_cast<std::size_t>(TShape::Count)>;

namespace Detail {

inline void Mark(TShapes &shapes, TShape shape) { shapes.set(static_cast<std::size_t>(shape)); }

inline int RunLength(const TRun &run); // in cells

inline int ItemLength(const TItem &item) {
  switch (item.Kind) {
  case TItem::TKind::Comparison: return 3;
  case TItem::TKind::Parallel: {
    int length = 0;
    for (const TRun &run : item.Runs) length = std::max(length, RunLength(run));
    return length;
  }
  default: return 1;
  }
}

inline int RunLength(const TRun &run) {
  int length = 0;
  for (const TItem &item : run.Items) length += ItemLength(item);
  return length;
}

// Does a pair of the run hold a pair?
inline bool NestsPairs(const TRun &run) {
  for (const TItem &item : run.Items)
    if (item.Kind == TItem::TKind::Parallel)
      for (const TRun &inner : item.Runs)
        for (const TItem &innerItem : inner.Items)
          if (innerItem.Kind == TItem::TKind::Parallel) return true;
  return false;
}

inline int RunRows(const TRun &run);
inline std::vector<int> BranchRows(const TRun &run, const TTail &tail);

// The runs that a pair's picture shows: where a pair alone makes up one of its runs and reaches
// its right line, the picture shows that pair's runs there.
inline void ShownRuns(const TItem &pair, int length, std::vector<const TRun *> &runs) {
  for (const TRun &run : pair.Runs)
    if (run.Items.size() == 1 && run.Items.front().Kind == TItem::TKind::Parallel && ItemLength(run.Items.front()) == length)
      ShownRuns(run.Items.front(), length, runs);
    else
      runs.push_back(&run);
}

inline bool IsPair(const TItem &item) { return item.Kind == TItem::TKind::Parallel; }

// Does the run meet a contact, a comparison or an inversion before a vertical line or its end?
inline bool StartsWithElement(const TRun &run) {
  const auto element = std::find_if(run.Items.begin(), run.Items.end(), [](const TItem &item) { return item.Kind != TItem::TKind::Line; });
  return element != run.Items.end() && !IsPair(*element);
}

// Rows counted from the junction's row, and how many runs the pair's picture shows.
struct TNestingRows {
  int Top = 0;
  int Bottom = 0;
  std::size_t Runs = 0;
};

// From the first lower run of the pair that ends the run that holds a pair down to the run's
// last row; none when no lower run holds one, or when the run does not end in a pair (its
// branches then start right of the pair's right line).
inline std::optional<TNestingRows> NestingLowerRows(const TRun &run) {
  if (run.Items.empty() || !IsPair(run.Items.back())) return std::nullopt;
  const TItem &pair = run.Items.back();
  std::vector<const TRun *> runs;
  ShownRuns(pair, ItemLength(pair), runs);
  TNestingRows rows{RunRows(*runs.front()), RunRows(run) - 1, runs.size()};
  std::size_t k = 1;
  for (; k < runs.size() && std::none_of(runs[k]->Items.begin(), runs[k]->Items.end(), IsPair); ++k)
    rows.Top += RunRows(*runs[k]);
  if (k == runs.size()) return std::nullopt;
  return rows;
}

// The branches that start on the right line of the pair that ends the run, beside those rows,
// and meet a vertical line or their output before any contact or inversion: their lines meet the
// nested pair's, which the block rules do not tell apart from the branch's. With two runs that is
// a branch on the last run's first row; with more runs, any branch beside those rows.
inline std::vector<std::size_t> BranchLinesMeetingNestedPair(const TRun &run, const TTail &tail) {
  std::vector<std::size_t> meeting;
  const std::optional<TNestingRows> rows = NestingLowerRows(run);
  if (tail.BelowTheRun || !rows) return meeting;
  const int bottom = rows->Runs == 2 ? rows->Top : rows->Bottom;
  const std::vector<int> tops = BranchRows(run, tail);
  for (std::size_t k = 1; k < tops.size(); ++k)
    if (tops[k] >= rows->Top && tops[k] <= bottom && !StartsWithElement(tail.Branches[k].Run)) meeting.push_back(k);
  return meeting;
}

// Where a run stands.
struct TRunPlace {
  int Depth = 0;          // how many pairs hold the run (0 for a rung's or a branch's own run)
  bool LowerRun = false;  // a run of a pair below its first
  bool InBranch = false;
  bool AtRail = false;    // the run's left line is the rail
  int PairLength = 0;     // the length of the pair whose run it is
};

// The pairs and what stands in them.
inline void MarkRun(const TDiagram &d, const TRun &run, const TRunPlace &place, TShapes &shapes) {
  const int depth = place.Depth;
  const bool lowerRun = place.LowerRun;
  for (std::size_t i = 0; i < run.Items.size(); ++i) {
    const TItem &item = run.Items[i];
    const bool first = i == 0;
    switch (item.Kind) {
    case TItem::TKind::Contact: {
      const TCondition &condition = d.Conditions[static_cast<std::size_t>(item.Condition)];
      if (condition.Kind == TCondition::TKind::Edge)
        Mark(shapes, condition.Mnemonic == "LDP" ? TShape::ContactLDP : TShape::ContactLDF);
      else
        Mark(shapes, item.Inverse ? TShape::ContactLDI : TShape::ContactLD);
      break;
    }
    case TItem::TKind::Comparison:
      if (!first) Mark(shapes, TShape::ComparisonInSeries);
      else if (lowerRun) Mark(shapes, TShape::ComparisonInLowerRun);
      break;
    case TItem::TKind::Inversion:
      if (depth >= 2) Mark(shapes, TShape::InversionInNestedRun);
      if (depth >= 1) Mark(shapes, lowerRun ? TShape::InversionInLowerRun : TShape::InversionInUpperRun);
      if (depth == 0) Mark(shapes, place.InBranch ? TShape::InversionInBranch : TShape::InversionInSeries);
      if (!first && run.Items[i - 1].Kind == TItem::TKind::Parallel) Mark(shapes, TShape::InversionAfterParallel);
      break;
    case TItem::TKind::Line: break;
    case TItem::TKind::Parallel: {
      if (depth + 1 >= 3) Mark(shapes, TShape::NestedThreeDeep);
      if (item.Runs.size() >= 3) Mark(shapes, TShape::ThreeOrMoreRuns);
      int series = 0;
      for (const TRun &inner : item.Runs) {
        series += inner.Items.size() >= 2;
        if (RunLength(inner) != ItemLength(item)) Mark(shapes, TShape::UnequalRuns);
      }
      if (depth >= 1) {
        if (!first) Mark(shapes, TShape::NestedAfterContact);
        else if (!place.AtRail) Mark(shapes, TShape::NestedAloneAfterContact);
        else Mark(shapes, lowerRun ? TShape::NestedStartsLowerRun : TShape::NestedOnTheRail);
        if (!first && i + 1 == run.Items.size() && RunLength(run) == place.PairLength)
          Mark(shapes, TShape::NestedOnTheRightLine);
      }
      if (series >= 2) Mark(shapes, TShape::SeriesRunsInParallel);
      for (std::size_t k = 0; k < item.Runs.size(); ++k)
        MarkRun(d, item.Runs[k], {depth + 1, k > 0, place.InBranch, place.AtRail && first, ItemLength(item)}, shapes);
      break;
    }
    }
  }
}

inline void MarkBranch(const TDiagram &d, const TBranch &branch, bool isBranch, int branchDepth, TShapes &shapes) {
  MarkRun(d, branch.Run, {.InBranch = isBranch, .AtRail = !isBranch}, shapes);
  const TTail &tail = branch.Tail;
  if (tail.Branches.empty()) {
    if (tail.Output.Mnemonic != "OUT") Mark(shapes, TShape::Box);
    return;
  }
  Mark(shapes, tail.Branches.size() == 2 ? TShape::BranchTwoOutputs : TShape::BranchThreeOrMore);
  if (branchDepth > 0) Mark(shapes, TShape::BranchInBranch);
  if (!branch.Run.Items.empty() && branch.Run.Items.back().Kind == TItem::TKind::Parallel)
    Mark(shapes, TShape::BranchAfterParallel);
  if (tail.BelowTheRun) Mark(shapes, TShape::BranchBelowTheRun);
  else if (const std::vector<int> tops = BranchRows(branch.Run, tail); NestsPairs(branch.Run) && tops[1] < RunRows(branch.Run)) {
    Mark(shapes, TShape::BranchBesideNested);
    const std::optional<TNestingRows> rows = NestingLowerRows(branch.Run);
    if (rows && std::any_of(tops.begin() + 1, tops.end(), [&](int row) { return row >= rows->Top && row <= rows->Bottom; }))
      Mark(shapes, TShape::BranchBesideNestedLowerRun);
  }
  for (const TBranch &inner : tail.Branches) {
    if (!inner.Run.Items.empty() && inner.Run.Items.front().Kind == TItem::TKind::Comparison)
      Mark(shapes, TShape::ComparisonInBranch);
    MarkBranch(d, inner, true, branchDepth + 1, shapes);
  }
}

} // namespace Detail

// The shapes the diagram holds.
inline TShapes ShapesOf(const TDiagram &d) {
  TShapes shapes;
  if (d.Rungs.size() >= 2) Detail::Mark(shapes, TShape::SeveralRungs);
  for (const TRung &rung : d.Rungs) {
    if (!rung.Label.empty()) Detail::Mark(shapes, TShape::Label);
    const TRun &run = rung.Body.Run;
    if (!run.Items.empty() && run.Items.front().Kind == TItem::TKind::Comparison)
      Detail::Mark(shapes, TShape::ComparisonAtRail);
    int elements = 0;
    bool plain = rung.Body.Tail.Branches.empty();
    for (const TItem &item : run.Items) {
      elements += item.Kind != TItem::TKind::Line;
      plain = plain && item.Kind != TItem::TKind::Parallel;
      if (item.Kind == TItem::TKind::Parallel)
        Detail::Mark(shapes, &item == &run.Items.front() ? TShape::ParallelAtRail : TShape::ParallelMidRung);
    }
    if (plain && elements >= 3) Detail::Mark(shapes, TShape::SeriesRung);
    Detail::MarkBranch(d, rung.Body, false, 0, shapes);
  }
  return shapes;
}

// ---- drawing the tree at random -----------------------------------------------------------------

class TGenerator {
public:
  explicit TGenerator(uint32_t seed) : Random(seed) {}

  TDiagram Draw() {
    TDiagram d;
    DrawConditions(d);
    Diagram = &d;
    Outputs = 0;
    const int rungs = Pick(100) < 60 ? 1 : Pick(100) < 65 ? 2 : 3;
    for (int i = 0; i < rungs; ++i) {
      TRung rung;
      rung.GapRows = i > 0 && Pick(4) == 0 ? 1 : 0;
      if (Pick(5) == 0) {
        rung.Label = "P " + std::to_string(Labels++ % 32);
        rung.LabelOnGapRow = rung.GapRows > 0 && Pick(2) == 0;
      }
      rung.Body.Run = DrawRun(TPlace::Rung, 0, 14);
      rung.Body.Tail = DrawTail(rung.Body.Run, 0, 20 - Detail::RunLength(rung.Body.Run));
      d.Rungs.push_back(std::move(rung));
    }
    d.ExtraColumns = Pick(3);
    Diagram = nullptr;
    return d;
  }

private:
  // MidUpperRun and MidRun: the upper and the other runs of a pair whose left line is not the rail.
  enum class TPlace { Rung, Branch, RailUpperRun, RailLowerRun, MidUpperRun, MidRun };

  int Pick(int n) { return static_cast<int>(Random() % static_cast<uint32_t>(n)); }

  // Six conditions out of inputs, edges and comparisons.
  void DrawConditions(TDiagram &d) {
    static constexpr std::array<const char *, 8> Comparisons = {"LD=", "LD>", "LD<", "LD<>", "LD<=", "LD>=", "DLD=", "LD&"};
    std::vector<int> inputs = {0, 1, 2, 3, 4, 5, 6, 7};
    std::shuffle(inputs.begin(), inputs.end(), Random);
    std::size_t nextInput = 0;
    for (int i = 0; i < LadderPowerFlow::MaxConditions; ++i) {
      TCondition condition;
      const int kind = Pick(10);
      if (kind < 5 || i == 0) {
        condition.Operand1 = "X" + std::to_string(inputs[nextInput++]);
      } else if (kind < 7) {
        condition.Kind = TCondition::TKind::Edge;
        condition.Mnemonic = Pick(2) == 0 ? "LDP" : "LDF";
        condition.Operand1 = "X1" + std::to_string(i); // X1i: no input of the plain ones
      } else {
        condition.Kind = TCondition::TKind::Comparison;
        condition.Mnemonic = Comparisons[static_cast<std::size_t>(Pick(static_cast<int>(Comparisons.size())))];
        condition.Operand1 = condition.Mnemonic[0] == 'D' ? "D1" + std::to_string(2 * i) : "D" + std::to_string(i);
        condition.Operand2 = "K" + std::to_string(5 + i);
      }
      d.Conditions.push_back(condition);
    }
  }

  TItem DrawCondition(bool comparisonAllowed) {
    TItem item;
    const int index = Pick(static_cast<int>(Diagram->Conditions.size()));
    const TCondition &condition = Diagram->Conditions[static_cast<std::size_t>(index)];
    if (condition.Kind == TCondition::TKind::Comparison && !comparisonAllowed) return DrawCondition(false);
    item.Condition = index;
    if (condition.Kind == TCondition::TKind::Comparison) {
      item.Kind = TItem::TKind::Comparison;
      // Written in any of its forms: the compiler writes the form its place needs.
      static constexpr std::array<const char *, 3> Forms = {"LD", "AND", "OR"};
      const std::string &start = condition.Mnemonic;
      const std::size_t at = start.find("LD");
      item.Written = start.substr(0, at) + Forms[static_cast<std::size_t>(Pick(3))] + start.substr(at + 2);
    } else {
      item.Kind = TItem::TKind::Contact;
      item.Inverse = condition.Kind == TCondition::TKind::Input && Pick(3) == 0;
    }
    return item;
  }

  // A run of items in at most budget cells. A rung's run and a pair's runs start with a
  // contact or a comparison, or with a pair; a branch's first cell is a contact, a comparison, a
  // line or an inversion, and may be all of the run. Pairs nest as the block rules read them:
  // - a pair whose left line is the rail (at the rail, or starting a run of such a pair) holds
  //   pairs anywhere in its runs: at the start of a run, up to four deep, after a contact, and
  //   ending a run on its right line; a pair that starts a lower run has an element after it;
  // - a pair whose left line is not the rail (after a contact) holds a pair only at the start of
  //   its upper run, with lines alone after it (the pair's own upper run again, up to three deep).
  // railDepth: how many pairs at the rail hold the run; for the runs of a pair after a contact
  // -1, one less for each such pair at the start of an upper run.
  TRun DrawRun(TPlace place, int railDepth, int budget) {
    TRun run;
    const bool inPair = place != TPlace::Rung && place != TPlace::Branch;
    const bool railRun = place == TPlace::Rung || place == TPlace::RailUpperRun || place == TPlace::RailLowerRun;
    const int wanted = 1 + Pick(inPair ? 3 : 4);
    int used = 0;
    for (int n = 0; n < wanted && used < budget; ++n) {
      const bool first = run.Items.empty();
      TItem item;
      const int pick = Pick(100);
      // A pair in a pair's run keeps a cell after it: for a line, which ends it on a line of its
      // own, or, at the start of a lower run, for the element that must follow it.
      const int after = inPair ? 1 : 0;
      const bool fits = budget - used >= 1 + after;
      const bool railPair = first && railRun && railDepth < 4;
      const bool alonePair = first && place == TPlace::MidUpperRun && railDepth > -3;
      const bool midPair = !first && place != TPlace::MidUpperRun && place != TPlace::MidRun;
      const int pairs = !fits ? 0 : railPair ? (place == TPlace::Rung ? 35 : 45) : alonePair ? 30 : midPair ? 22 : 0;
      if (first && place == TPlace::Branch) {
        if (pick < 15) item.Kind = TItem::TKind::Line;
        else if (pick < 22) item.Kind = TItem::TKind::Inversion;
        else item = DrawCondition(used + 3 <= budget);
      } else if (pick < pairs) {
        // Two pairs in a row stand apart, with a line between them.
        if (!first && run.Items.back().Kind == TItem::TKind::Parallel && used + 2 + after <= budget) {
          run.Items.emplace_back();
          ++used;
        }
        item = DrawPair(railPair ? railDepth + 1 : alonePair ? railDepth - 1 : -1, budget - used - after);
        if (item.Runs.empty()) item = DrawCondition(false);
      } else if (!first && pick < 52) {
        item.Kind = TItem::TKind::Inversion;
      } else if (!first && pick < 58) {
        item.Kind = TItem::TKind::Line;
      } else {
        item = DrawCondition(used + 3 <= budget);
      }
      const int length = Detail::ItemLength(item);
      if (used + length > budget) break;
      used += length;
      const bool pair = item.Kind == TItem::TKind::Parallel;
      run.Items.push_back(std::move(item));
      if (pair && first && place == TPlace::RailLowerRun) {
        run.Items.push_back(DrawCondition(false));
        ++used;
      }
      if (pair && first && place == TPlace::MidUpperRun) break;
      // A pair at the rail often ends the rung's run, so that branches start on its right line.
      if (pair && first && place == TPlace::Rung && Pick(3) == 0) break;
    }
    if (place != TPlace::Branch && run.Items.empty()) run.Items.push_back(DrawCondition(false));
    // A pair that ends a pair's run ends it on a line of its own, or on the pair's right line
    // when no run of the pair is longer.
    if (inPair && run.Items.back().Kind == TItem::TKind::Parallel && Pick(2) == 0) run.Items.emplace_back();
    return run;
  }

  // A pair of two to four runs, each at most budget cells; none when the budget is too short.
  // railDepth: as DrawRun takes it for the pair's runs; below 0 for a pair after a contact.
  TItem DrawPair(int railDepth, int budget) {
    TItem pair;
    if (budget < 1) return pair;
    pair.Kind = TItem::TKind::Parallel;
    const int pick = Pick(100);
    const int runs = pick < 78 ? 2 : pick < 96 ? 3 : 4;
    for (int k = 0; k < runs; ++k) {
      const TPlace place = railDepth < 0 ? (k == 0 ? TPlace::MidUpperRun : TPlace::MidRun)
                                         : (k == 0 ? TPlace::RailUpperRun : TPlace::RailLowerRun);
      pair.Runs.push_back(DrawRun(place, railDepth, std::min(budget, 7)));
    }
    return pair;
  }

  // An output, or a branch point with two to four branches in at most budget cells.
  TTail DrawTail(const TRun &run, int branchDepth, int budget) {
    TTail tail;
    const bool endsInPair = !run.Items.empty() && run.Items.back().Kind == TItem::TKind::Parallel;
    const int chance = branchDepth == 0 ? (endsInPair ? 55 : 35) : branchDepth == 1 ? 25 : 0;
    if (run.Items.empty() || budget < 4 || Pick(100) >= chance) {
      tail.Output = DrawOutput();
      return tail;
    }
    const int pick = Pick(100);
    const int branches = pick < 55 ? 2 : pick < 85 ? 3 : 4;
    tail.BelowTheRun = Pick(4) == 0;
    for (int k = 0; k < branches; ++k) {
      TBranch branch;
      branch.Run = Pick(6) == 0 ? TRun{} : DrawRun(TPlace::Branch, 0, std::min(budget - 2, 6));
      branch.Tail = DrawTail(branch.Run, branchDepth + 1, budget - Detail::RunLength(branch.Run));
      tail.Branches.push_back(std::move(branch));
    }
    // Branches whose lines would meet a nested pair's start below the pair's rows, or begin with
    // a contact.
    const std::vector<std::size_t> meeting = Detail::BranchLinesMeetingNestedPair(run, tail);
    if (!meeting.empty() && Pick(4) == 0) tail.BelowTheRun = true;
    else
      for (const std::size_t k : meeting) {
        std::vector<TItem> &items = tail.Branches[k].Run.Items;
        items.insert(items.begin(), DrawCondition(false));
      }
    return tail;
  }

  TOutput DrawOutput() {
    const int n = Outputs++;
    const int pick = Pick(100);
    if (pick < 12) return {"MOV", {"K" + std::to_string(n), "D" + std::to_string(20 + n % 8)}};
    if (pick < 20) return {"ADD", {"D1", "K" + std::to_string(n), "D" + std::to_string(40 + n % 8)}};
    return {"OUT", {LadderPowerFlow::OutputOperand('Y', n)}};
  }

  std::mt19937 Random;
  TDiagram *Diagram = nullptr;
  int Outputs = 0;
  int Labels = 0;
};

// ---- laying the tree out with the editor's operations ---------------------------------------------

namespace Detail {

inline int RunRows(const TRun &run);

inline int ItemRows(const TItem &item) {
  if (item.Kind != TItem::TKind::Parallel) return 1;
  int rows = 0;
  for (const TRun &run : item.Runs) rows += RunRows(run);
  return rows;
}

inline int RunRows(const TRun &run) {
  int rows = 1;
  for (const TItem &item : run.Items) rows = std::max(rows, ItemRows(item));
  return rows;
}

inline int OutputCells(const TOutput &output) { return 1 + static_cast<int>(output.Mnemonic == "OUT" ? 0 : output.Operands.size()); }

// The branches' first rows, relative to the junction's row.
inline std::vector<int> BranchRows(const TBranch &branch) { return BranchRows(branch.Run, branch.Tail); }

inline int BranchRowCount(const TBranch &branch) {
  const int runRows = RunRows(branch.Run);
  if (branch.Tail.Branches.empty()) return runRows;
  const std::vector<int> tops = BranchRows(branch);
  return std::max(runRows, tops.back() + BranchRowCount(branch.Tail.Branches.back()));
}

inline std::vector<int> BranchRows(const TRun &run, const TTail &tail) {
  std::vector<int> tops;
  int top = 0;
  for (const TBranch &inner : tail.Branches) {
    if (tops.size() == 1 && tail.BelowTheRun) top = std::max(top, RunRows(run));
    tops.push_back(top);
    top += BranchRowCount(inner);
  }
  return tops;
}

// Cells from the run's start to the end of its outputs: a branch point stands where its run
// ends; an output needs a line in front when nothing else stands there (an empty branch) or a
// pair's right line does.
inline int BranchLength(const TBranch &branch) {
  const int run = RunLength(branch.Run);
  if (!branch.Tail.Branches.empty()) {
    int longest = 0;
    for (const TBranch &inner : branch.Tail.Branches) longest = std::max(longest, BranchLength(inner));
    return run + longest;
  }
  const bool line = branch.Run.Items.empty() || branch.Run.Items.back().Kind == TItem::TKind::Parallel;
  return run + (line ? 1 : 0) + OutputCells(branch.Tail.Output);
}

class TLayout {
public:
  TLayout(const TDiagram &d, TLadderPlainGrid &grid) : D(d), Grid(grid) {}

  void Run(const TRun &run, int row, int col) {
    for (const TItem &item : run.Items) {
      Item(item, row, col);
      col += ItemLength(item);
    }
  }

  void Branch(const TBranch &branch, int row, int col) {
    Run(branch.Run, row, col);
    const int end = col + RunLength(branch.Run);
    if (branch.Tail.Branches.empty()) {
      Place(row, end, Instruction(branch.Tail.Output.Mnemonic), branch.Tail.Output.Operands);
      return;
    }
    const std::vector<int> tops = BranchRows(branch);
    for (std::size_t k = 0; k < tops.size(); ++k) Branch(branch.Tail.Branches[k], row + tops[k], end);
    VerticalLine(row, row + tops.back(), end);
  }

  // The vertical lines, drawn after every element, as a user closes the pairs and branches.
  void DrawVerticalLines() {
    for (const auto &[row, col] : Lines) {
      const bool drawn = InsertVerticalLine(Grid, row, col);
      if (!drawn) Refusals.push_back("a vertical line at row " + std::to_string(row) + ", column " + std::to_string(col));
    }
  }

  std::vector<std::string> Refusals; // what the editor refused to draw

private:
  static const TInstructions &Instruction(std::string_view name) { return LadderPowerFlow::Instruction(name); }

  void Place(int row, int col, const TInstructions &instruction, const std::vector<std::string> &operands) {
    Grid.LDRow = row;
    Grid.LDCol = col;
    std::array<std::string, 4> ops;
    for (std::size_t i = 0; i < operands.size() && i < ops.size(); ++i) ops[i] = operands[i];
    if (!InsertInstruction(Grid, instruction, ops[0], ops[1], ops[2], ops[3]))
      Refusals.push_back(instruction.Name + " at row " + std::to_string(row) + ", column " + std::to_string(col));
  }

  void Item(const TItem &item, int row, int col) {
    switch (item.Kind) {
    case TItem::TKind::Contact: {
      const TCondition &condition = D.Conditions[static_cast<std::size_t>(item.Condition)];
      Place(row, col, Instruction(ContactMnemonic(condition, item)), {condition.Operand1});
      break;
    }
    case TItem::TKind::Comparison: {
      const TCondition &condition = D.Conditions[static_cast<std::size_t>(item.Condition)];
      Place(row, col, Instruction(item.Written), {condition.Operand1, condition.Operand2});
      break;
    }
    case TItem::TKind::Inversion:
      if (!InsertInversion(Grid, row, col)) Refusals.push_back("INV at row " + std::to_string(row));
      break;
    case TItem::TKind::Line: HLine(row, col); break;
    case TItem::TKind::Parallel: {
      const int length = ItemLength(item);
      int top = row;
      int lastTop = row;
      for (const TRun &run : item.Runs) {
        Run(run, top, col);
        for (int c = col + RunLength(run); c < col + length; ++c) HLine(top, c);
        lastTop = top;
        top += RunRows(run);
      }
      if (col > FirstLadderColumn) VerticalLine(row, lastTop, col);
      VerticalLine(row, lastTop, col + length);
      break;
    }
    }
  }

  void HLine(int row, int col) {
    if (!InsertHorizontalLine(Grid, row, col)) Refusals.push_back("a line at row " + std::to_string(row));
  }

  // A vertical line on the left edge of the column from row top down to row bottom.
  void VerticalLine(int top, int bottom, int col) {
    for (int row = top; row < bottom; ++row) Lines.emplace_back(row, col);
  }

  const TDiagram &D;
  TLadderPlainGrid &Grid;
  std::vector<std::pair<int, int>> Lines;
};

} // namespace Detail

// The diagram in a grid as wide as its longest rung needs (plus its extra columns), drawn
// with the editor's operations; refusals lists what the editor refused to draw.
inline TLadderPlainGrid LayOut(const TDiagram &d, std::vector<std::string> &refusals) {
  int length = 0;
  int rows = 0;
  for (const TRung &rung : d.Rungs) {
    length = std::max(length, Detail::BranchLength(rung.Body));
    rows += rung.GapRows + Detail::BranchRowCount(rung.Body);
  }
  TLadderPlainGrid grid(rows + 1, FirstLadderColumn + length + d.ExtraColumns);
  Detail::TLayout layout(d, grid);
  int row = 0;
  for (const TRung &rung : d.Rungs) {
    row += rung.GapRows;
    if (!rung.Label.empty()) {
      grid.LDRow = rung.LabelOnGapRow ? row - 1 : row;
      grid.LDCol = LabelColumn;
      const std::size_t blank = rung.Label.find(' ');
      if (!InsertInstruction(grid, LadderPowerFlow::Instruction(rung.Label.substr(0, blank)), rung.Label.substr(blank + 1),
                             "", "", ""))
        refusals.push_back("the label " + rung.Label);
    }
    layout.Branch(rung.Body, row, FirstLadderColumn);
    row += Detail::BranchRowCount(rung.Body);
  }
  layout.DrawVerticalLines();
  refusals.insert(refusals.end(), layout.Refusals.begin(), layout.Refusals.end());
  return grid;
}

// ---- the power the tree gives -----------------------------------------------------------------------

// The key under which the picture's and the program's check name the condition.
inline std::string ConditionKey(const TCondition &condition) {
  switch (condition.Kind) {
  case TCondition::TKind::Input: return condition.Operand1;
  case TCondition::TKind::Edge: return condition.Mnemonic + "\t" + condition.Operand1;
  case TCondition::TKind::Comparison: return condition.Mnemonic + "\t" + condition.Operand1 + "\t" + condition.Operand2;
  }
  return {};
}

// The truth table of every condition, registered in conditions in the diagram's order.
inline std::vector<TTruth> ConditionTruths(const TDiagram &d, TConditions &conditions) {
  std::vector<TTruth> truths;
  for (const TCondition &condition : d.Conditions) truths.push_back(conditions.Of(ConditionKey(condition)).value_or(0));
  return truths;
}

namespace Detail {

inline TTruth RunPower(const TRun &run, TTruth power, const std::vector<TTruth> &truths) {
  for (const TItem &item : run.Items) switch (item.Kind) {
    case TItem::TKind::Contact:
    case TItem::TKind::Comparison: {
      const TTruth truth = truths[static_cast<std::size_t>(item.Condition)];
      power &= item.Inverse ? ~truth : truth;
      break;
    }
    case TItem::TKind::Inversion: power = ~power; break;
    case TItem::TKind::Line: break;
    case TItem::TKind::Parallel: {
      TTruth any = 0;
      for (const TRun &inner : item.Runs) any |= RunPower(inner, Always, truths);
      power &= any;
      break;
    }
    }
  return power;
}

inline void BranchPower(const TBranch &branch, TTruth power, const std::vector<TTruth> &truths,
                        std::map<std::string, TTruth> &outputs) {
  power = RunPower(branch.Run, power, truths);
  if (branch.Tail.Branches.empty()) outputs[branch.Tail.Output.Line()] = power;
  for (const TBranch &inner : branch.Tail.Branches) BranchPower(inner, power, truths, outputs);
}

} // namespace Detail

// What every output (its line) gets in every state.
inline std::map<std::string, TTruth> TreePower(const TDiagram &d, const std::vector<TTruth> &truths) {
  std::map<std::string, TTruth> outputs;
  for (const TRung &rung : d.Rungs) Detail::BranchPower(rung.Body, Always, truths, outputs);
  return outputs;
}

// ---- the tree as text, for failure messages ----------------------------------------------------------
//
// A rung a line: items separated by ", ", a pair in brackets with its runs separated by " | ",
// a branch point's branches in square brackets separated by " ; ", "->" before an output.

namespace Detail {

inline std::string TreeText(const TDiagram &d, const TRun &run);

inline std::string ItemText(const TDiagram &d, const TItem &item) {
  switch (item.Kind) {
  case TItem::TKind::Contact: {
    const TCondition &c = d.Conditions[static_cast<std::size_t>(item.Condition)];
    return ContactMnemonic(c, item) + " " + c.Operand1;
  }
  case TItem::TKind::Comparison: {
    const TCondition &c = d.Conditions[static_cast<std::size_t>(item.Condition)];
    return item.Written + " " + c.Operand1 + " " + c.Operand2;
  }
  case TItem::TKind::Inversion: return "INV";
  case TItem::TKind::Line: return "-";
  case TItem::TKind::Parallel: {
    std::string text = "(";
    for (std::size_t k = 0; k < item.Runs.size(); ++k) text += (k ? " | " : "") + TreeText(d, item.Runs[k]);
    return text + ")";
  }
  }
  return {};
}
inline std::string TreeText(const TDiagram &d, const TRun &run) {
  std::string text;
  for (const TItem &item : run.Items) text += (text.empty() ? "" : ", ") + ItemText(d, item);
  return text;
}

inline std::string TreeText(const TDiagram &d, const TBranch &b) {
  std::string text = TreeText(d, b.Run);
  if (b.Tail.Branches.empty()) return text + " -> " + b.Tail.Output.Line();
  text += " [";
  for (std::size_t k = 0; k < b.Tail.Branches.size(); ++k) text += (k ? " ; " : "") + TreeText(d, b.Tail.Branches[k]);
  return text + "]";
}

} // namespace Detail

inline std::string TreeText(const TDiagram &d) {
  std::string text;
  for (const TRung &r : d.Rungs) text += Detail::TreeText(d, r.Body) + "\n";
  return text;
}

} // namespace WellFormedLadder
