// Assembling and decoding a program of 30,000 instruction-list lines.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Commands.h"

namespace {

constexpr int ProgramLines = 30000;

// A fixed interruption model with one instruction code and four ranges; InstallModel installs it
// before any line is assembled or decoded.
class TBenchModel : public IInterruptionProvider {
public:
  uint16_t InterruptionInstructionCode() const override { return 0x6031; }
  const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }
  std::vector<TInterruptionRange> Ranges = {{"I", 0, 0}, {"I", 1, 100}, {"I", 1000, 1007}, {"I", 2000, 2001}};
};

// A program that mixes contacts, coils, boxes, comparisons, labels and constants of every kind.
const std::vector<std::string> &Program() {
  // Built on the first call only, so neither benchmark's timing includes building the program.
  static const std::vector<std::string> program = [] {
    static const char *const lines[] = {
        "LD\tX0",           "ANI\tM17A2",          "OR\tT5",           "OUT\tY7",
        "LDP\tX17",         "MOV\tK100\tD10",      "DMOV\tK-100000\tD20", "MOV\tF-1.5@A0\tD30",
        "ADD\tD0\tK1\tD0",  "ZCP\tK1\tK20\tD3\tY4", "LD>=\tD100\tK50",  "AND<>\tHFFFF\tD1B3",
        "CJ\tP5",           "P\t5",                "TMR\tT0\tK100",    "CNT\tC1\tK10",
        "MPS",              "MRD",                 "MPP",              "SPIN",
        "DEADD\tF0.25\tD4\tD6", "BMOV\tD0\tD100\tK10", "INC\tD5A1",     "END",
    };
    std::vector<std::string> result;
    result.reserve(ProgramLines);
    for (int i = 0; i < ProgramLines; ++i) result.emplace_back(lines[i % std::size(lines)]);
    return result;
  }();
  return program;
}

void InstallModel() {
  // The static makes the install happen on the first call only, so both benchmarks can call
  // InstallModel.
  static const bool installed = [] {
    SetInterruptionProvider(std::make_shared<TBenchModel>());
    return true;
  }();
  (void)installed;
}

void BM_AssembleProgram(benchmark::State &state) {
  InstallModel();
  const auto &program = Program();
  TStrToPort bytes;
  // Every iteration assembles all 30,000 lines into the one bytes buffer; a line other than AsmOk
  // marks the run failed, and the loop goes on.
  for (auto _ : state) {
    for (const std::string &line : program) {
      const int result = AssembleILLine(line, bytes);
      benchmark::DoNotOptimize(result);
      if (result != AsmOk) state.SkipWithError("a line did not assemble");
    }
  }
  // The rate counter multiplies 30,000 by the iterations and divides by the time, giving lines per
  // second.
  state.counters["lines/s"] = benchmark::Counter(ProgramLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssembleProgram)->Unit(benchmark::kMillisecond);

void BM_DecodeProgram(benchmark::State &state) {
  InstallModel();
  std::vector<TStrToPort> encoded;
  // The lines are encoded before the timed loop, so only decoding and turning the result back into
  // text are measured.
  for (const std::string &line : Program()) {
    TStrToPort bytes;
    AssembleILLine(line, bytes);
    encoded.push_back(std::move(bytes));
  }
  for (auto _ : state) {
    for (const TStrToPort &bytes : encoded) {
      TSingleInstruction decoded;
      if (!DecodeStrToPort(bytes, decoded)) state.SkipWithError("a line did not decode");
      std::string text = SingleInstructionToText(decoded);
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["lines/s"] = benchmark::Counter(ProgramLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeProgram)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
