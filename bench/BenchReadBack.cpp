// Reading a 1,000-instruction program back through the real link (read-back thread, command
// sequences, frame thread, serial port, reply parser, reply dispatch, decoder) from the
// simulated driver pacing at 115200 baud, beside the wire time of the same requests and replies
// at 11,520 characters a second (8N1, 10 bits a character, BenchSupport.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/link/NullWindows.h"
#include "BenchSupport.h"
#include "SimProgramRead.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"

using namespace bench;

namespace {

// The read-back counts as whole only when the listing has one line more than this number of
// instructions.
constexpr int Instructions = 1000;

// Only the end of the read-back matters here.
class TEndView final : public IReadBackView {
public:
  void ShowReadingState(bool) override {}
  void AppendListingLine(const std::string &) override {}
  // Keeps the size of the last listing shown, which the loop compares with Instructions + 1.
  void ShowReadProgram(const TReadProgramListing &listing) override { Lines = listing.Listing.size(); }
  void SetProgramReadingCounter(int) override {}
  void SetPageControlEnabled(bool) override {}
  // Ended is what the benchmark thread waits on; it is reset before each read so that an earlier
  // end does not count.
  void ReadBackEnded() override { Ended.Set(); }
  bool DebugModeOn() override { return false; }
  TEvent Ended;
  size_t Lines = 0;
};

void BM_ReadBackProgram(benchmark::State &state) {
  TBenchLink link("KOVA-Tovi ver.2");
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  int bad = 0;
  if (!LoadSimProgram(link.sim, TSimProgram::Main, ProgramLines(Instructions), bad)) {
    state.SkipWithError("the program does not assemble");
    return;
  }
  TNullControls controls;
  TNullStateWindow stateWindow;
  TModBus &modBus = link.shared->ModBus;
  modBus.BindDeviceState(controls, stateWindow, link.prompt, link.devices);
  BindReadBackHooks(*link.shared);
  // Each reply goes to DispatchResponse with the link's ModBus as both arguments; the number
  // passed to the hook is ignored.
  link.shared->Hooks.DispatchResponse = [&link](uint16_t) {
    DispatchResponse(link.shared->ModBus, link.shared->ModBus, link.common);
  };

  TEndView view;
  double seconds = 0, wireSeconds = 0;
  int reads = 0;
  for (auto _ : state) {
    link.sim.ClearRequests();
    view.Ended.Reset();
    const auto start = std::chrono::steady_clock::now();
    bool created = false;
    // A null thread from Create leaves created false, and the run is skipped.
    link.dispatch.Call([&] { created = TPacketReadThread::Create(*link.shared, view, false, 1) != nullptr; });
    if (!created || !view.Ended.WaitFor(600000)) {
      state.SkipWithError("the read-back did not run");
      return;
    }
    // The clock stops at the end of the read-back, before the threads are joined and the dispatch
    // queue is drained, so that clean-up is not timed.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    link.shared->Threads.JoinAll();
    link.dispatch.Drain();
    ++reads;
    if (modBus.FastReading.ReadResult != ReadResultSuccess || view.Lines != Instructions + 1u) {
      state.SkipWithError("the program did not read back whole");
      return;
    }
    // Counts the request and reply characters of every request since ClearRequests; for example,
    // 23,040 characters give 2 s at 11,520 a second.
    size_t wire = 0;
    for (const TSimRequest &r : link.sim.Requests()) wire += WireCharacters(r);
    // This is overwritten rather than summed, so it holds the last read only.
    wireSeconds = static_cast<double>(wire) / CharactersPerSecond;
  }
  const double perRead = reads > 0 ? seconds / reads : 0;
  state.counters["readback_s"] = perRead;
  state.counters["wire_s"] = wireSeconds;
  state.counters["vs_wire"] = wireSeconds > 0 ? perRead / wireSeconds : 0;
  state.counters["requests"] = static_cast<double>(link.sim.RequestCount());
  state.SetLabel("1000 instructions, " + std::to_string(link.sim.ProgramRead().PacketsStarted()) + " packets");
}

} // namespace

// There is one read, in real time, because the work runs on threads other than the benchmark's.
BENCHMARK(BM_ReadBackProgram)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
