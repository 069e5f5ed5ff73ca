// One cycle of the debug polling thread through the real link against the simulated driver
// pacing at 115200 baud, its program running under the debugger, with 0, 4 and 12 watched
// operands: the cycle's time beside its frames' wire time (8N1, 10 bits a character,
// BenchSupport.h) plus the cycle's own sleep (200 ms after the status requests).
//
// Counters: cycle_ms, frames_ms (wire time of the cycle's requests and replies), sleeps_ms,
// vs_frames_and_sleeps, rows (requests a cycle).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../tests/link/NullWindows.h"
#include "BenchSupport.h"
#include "SimMotion.h"
#include "SimProgramRead.h"
#include "UnitDebug.h"
#include "UnitDebugReadThread.h"
#include "UnitModbusState.h"

using namespace bench;

namespace {

class TNullDebugView final : public IDebugView {
public:
  void SetListingColor(TColor) override {}
  void ShowNormalLayout() override {}
  void SetCurrentInstrStr(int) override {}
  int ListingLineCount() override { return 1000; }
  void StartBreakPointTimer(int) override {}
  void SetStatePolling(bool) override {}
  void ShowDebugOperandValues() override {}
  void AppendDebugErrorLine(const std::string &) override {}
  void ShowDriverDebugState(bool) override {}
};

template <class F> bool WaitUntil(F condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Every cycle reads the current instruction once, in its main requests (the status requests
// read the RUN/STOP input again, so that one does not mark a cycle).
bool IsCycleStart(const TSimRequest &r) { return r.Function == 4 && r.Address == 0x6100; }

void BM_DebugCycle(benchmark::State &state) {
  const int watched = static_cast<int>(state.range(0));
  TBenchLink link("KOVA-Tovi ver.2");
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  int bad = 0;
  if (!LoadSimProgram(link.sim, TSimProgram::Main, {"LD X0", "OUT Y0", "MOV K5 D100", "END"}, bad)) {
    state.SkipWithError("the program does not assemble");
    return;
  }
  SetSimRunState(link.sim, true);
  TNullControls controls;
  TNullStateWindow stateWindow;
  TModBus &modBus = link.shared->ModBus;
  modBus.BindDeviceState(controls, stateWindow, link.prompt, link.devices);
  link.shared->Hooks.DispatchResponse = [&link](uint16_t) {
    DispatchResponse(link.shared->ModBus, link.shared->ModBus, link.common);
  };
  TNullDebugView view;
  TDebug debug(*link.shared, controls, view);
  debug.BindHooks(modBus);

  // Debugging, the program running, the watch list of D0.. (value only: six rows each).
  const auto onMain = [&](auto fn) {
    bool result = false;
    link.dispatch.Call([&] { result = fn(); });
    return result;
  };
  const auto linkFree = [&] { return !modBus.Busy.load(); };
  onMain([&] {
    TCriticalSectionGuard lock(debug.DebugReadLock);
    for (int k = 0; k < watched; ++k) debug.Operands.push_back({'D', static_cast<uint16_t>(k), 0, 1, true, false});
    return true;
  });
  bool ready = onMain([&] { return debug.StartDebuggingMode(); }) && WaitUntil(linkFree, 10000);
  ready = ready && onMain([&] {
            debug.StartDebugReadThread();
            return debug.DebugReadThreadRunning();
          });
  ready = ready && WaitUntil([&] { return debug.DebugActive && debug.ProgramSuspended; }, 20000);
  ready = ready && onMain([&] { return debug.DebugResumeProgram(); }) && WaitUntil(linkFree, 10000) &&
          WaitUntil([&] { return !debug.ProgramSuspended; }, 20000);
  if (!ready) {
    state.SkipWithError("the driver did not run under the debugger");
    onMain([&] {
      debug.JoinDebugReadThread();
      return true;
    });
    return;
  }

  constexpr size_t Cycles = 5;
  double seconds = 0, wireSeconds = 0;
  size_t rows = 0;
  for (auto _ : state) {
    // From one cycle's current-instruction read to the same read Cycles later.
    const auto starts = [&] {
      size_t n = 0;
      for (const TSimRequest &r : link.sim.Requests()) n += IsCycleStart(r);
      return n;
    };
    const size_t first = starts() + 1;
    if (!WaitUntil([&] { return starts() >= first; }, 30000)) break;
    const auto start = std::chrono::steady_clock::now();
    if (!WaitUntil([&] { return starts() >= first + Cycles; }, 60000)) break;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<TSimRequest> all = link.sim.Requests();
    // The requests from the first-th of those reads up to the one Cycles later.
    size_t wire = 0, seen = 0;
    rows = 0;
    for (const TSimRequest &r : all) {
      if (IsCycleStart(r)) ++seen;
      if (seen >= first + Cycles) break;
      if (seen < first) continue;
      wire += WireCharacters(r);
      ++rows;
    }
    wireSeconds = static_cast<double>(wire) / CharactersPerSecond;
  }
  onMain([&] {
    debug.JoinDebugReadThread();
    return true;
  });

  const double cycle = seconds / Cycles, frames = wireSeconds / Cycles, sleeps = DebugStatusPause / 1000.0;
  state.counters["cycle_ms"] = 1000 * cycle;
  state.counters["frames_ms"] = 1000 * frames;
  state.counters["sleeps_ms"] = 1000 * sleeps;
  state.counters["vs_frames_and_sleeps"] = frames + sleeps > 0 ? cycle / (frames + sleeps) : 0;
  state.counters["rows"] = static_cast<double>(rows) / Cycles;
  state.SetLabel(std::to_string(watched) + " watched operands");
}

} // namespace

BENCHMARK(BM_DebugCycle)->Arg(0)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
