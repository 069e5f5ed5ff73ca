// Compiling a ladder diagram of 1,000 rungs (series rungs, parallel rungs and branch rungs
// with two or three outputs, in turn), and one rung of many contacts in parallel at the rail.
// Each prints its time against its aim (25 ms for the 1,000 rungs, 100 ms for 4,999 contacts
// in parallel); the many-contacts case also its time per contact and its ratio to the
// 500-contact case's, which stays near 1 while the compiler is linear in the rung's rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "CompilationLDMtoIL.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace {

constexpr int Rungs = 1000;
constexpr int Columns = 12; // ladder columns 3..11

class TDiagramBuilder {
public:
  explicit TDiagramBuilder(TLadderPlainGrid &grid) : Grid(grid) {}

  void Set(int row, int col, const std::string &kinds, const std::string &text = "") {
    Grid.LDCells(row, col).Layers[0] = (col == 3 ? "CommonBus;" : "") + kinds;
    Grid.SetCellText(col, row, text);
  }
  void Lines(int row, int from, int to) {
    for (int col = from; col <= to; ++col) Set(row, col, "HLine;");
  }
  std::string Next(char letter) { return letter + std::to_string(Counter++ % 100); }

  // contacts and a comparison in series, the coil
  int Series(int row) {
    Set(row, 3, "LD;", Next('X'));
    Set(row, 4, "LDI;", Next('M'));
    Set(row, 5, "LDP;", Next('X'));
    Set(row, 6, "TransStart;", "LD=");
    Set(row, 7, "TransOperand1;", "D0");
    Set(row, 8, "TransOperand2;TransEnd;", "K5");
    Lines(row, 9, 10);
    Set(row, 11, "OUT;", Next('Y'));
    return 1;
  }
  // two contacts in parallel at the rail, a pair in the middle, a contact, the coil
  int Parallel(int row) {
    Set(row, 3, "LD;", Next('X'));
    Set(row + 1, 3, "LDI;", Next('X'));
    Set(row, 4, "VLine1;LD;", Next('M'));
    Set(row + 1, 4, "VLine2;LD;", Next('M'));
    Set(row, 5, "VLine1;HLine;");
    Set(row + 1, 5, "VLine2;");
    Set(row, 6, "LD;", Next('X'));
    Lines(row, 7, 8);
    Set(row, 9, "InstrStart;", "MOV");
    Set(row, 10, "InstrOperand1;", "K5");
    Set(row, 11, "InstrOperand2;InstrEnd;", "D" + std::to_string(Counter % 300));
    return 2;
  }
  // a branch point with `outputs` branches
  int Branch(int row, int outputs) {
    Set(row, 3, "LD;", Next('X'));
    Set(row, 4, "VLine1;LD;", Next('X'));
    Lines(row, 5, 10);
    Set(row, 11, "OUT;", Next('Y'));
    for (int b = 1; b < outputs; ++b) {
      Set(row + b, 4, (b + 1 < outputs ? "VLine1;VLine2;LD;" : "VLine2;LD;"), Next('M'));
      Lines(row + b, 5, 10);
      Set(row + b, 11, "OUT;", Next('Y'));
    }
    return outputs;
  }

private:
  TLadderPlainGrid &Grid;
  int Counter = 0;
};

int RowsOf(int rung) {
  switch (rung % 4) {
  case 0: return 1;
  case 1: return 2;
  case 2: return 2;
  default: return 3;
  }
}

TLadderPlainGrid &Diagram() {
  static TLadderPlainGrid grid = [] {
    int rows = 0;
    for (int rung = 0; rung < Rungs; ++rung) rows += RowsOf(rung);
    TLadderPlainGrid g(rows, Columns);
    TDiagramBuilder builder(g);
    int row = 0;
    for (int rung = 0; rung < Rungs; ++rung) {
      switch (rung % 4) {
      case 0: row += builder.Series(row); break;
      case 1: row += builder.Parallel(row); break;
      case 2: row += builder.Branch(row, 2); break;
      default: row += builder.Branch(row, 3); break;
      }
    }
    return g;
  }();
  return grid;
}

// Compiles the grid once an iteration; the mean time of one compilation, in seconds. Fails the
// run unless the grid compiles to the number of fragments.
double MeanCompileSeconds(benchmark::State &state, const TLadderPlainGrid &grid, const TCommonDatas &common,
                          int fragments) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TLDtoIL compiler(grid, common);
    TCompileResult result = compiler.CompileLadder();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.Code != ccOk || result.FragmentCount != fragments)
      state.SkipWithError(CompileResultMessage(result).c_str());
    benchmark::DoNotOptimize(result);
  }
  return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
}

void BM_CompileLadder1000Rungs(benchmark::State &state) {
  const TCommonDatas common;
  state.counters["of_aim_25ms"] = MeanCompileSeconds(state, Diagram(), common, Rungs) / 0.025;
  state.counters["rungs/s"] = benchmark::Counter(Rungs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileLadder1000Rungs)->Unit(benchmark::kMillisecond);

// One rung: n contacts in parallel at the rail, joined by the vertical line on the coil's left
// edge (a grid of two ladder columns).
TLadderPlainGrid ParallelContacts(int n) {
  constexpr int CoilColumn = 4;
  TLadderPlainGrid g(n, CoilColumn + 1);
  TDiagramBuilder builder(g);
  for (int row = 0; row < n; ++row) {
    builder.Set(row, 3, "LD;", "X" + std::to_string(row % 64));
    builder.Set(row, CoilColumn, row == 0 ? "VLine1;OUT;" : row + 1 < n ? "VLine1;VLine2;" : "VLine2;", row == 0 ? "Y0" : "");
  }
  return g;
}

double &PerContactAt500() {
  static double seconds = 0;
  return seconds;
}

void BM_CompileParallelContacts(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  TCommonDatas common;
  common.MaxBlocksInFragment = 10000;
  const double seconds = MeanCompileSeconds(state, ParallelContacts(n), common, 1);
  const double perContact = seconds / n;
  if (n == 500) PerContactAt500() = perContact;
  state.counters["us/contact"] = perContact * 1e6;
  if (PerContactAt500() > 0) state.counters["ratio_to_500"] = perContact / PerContactAt500();
  if (n == 4999) state.counters["of_aim_100ms"] = perContact * n / 0.1;
}
BENCHMARK(BM_CompileParallelContacts)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4999)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
