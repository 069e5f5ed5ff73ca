// Uploading a 1,000-instruction program through the real link (upload rows, command sequence,
// frame thread, serial port, reply parser) into the simulated driver's program memory, the
// driver pacing at 115200 baud, beside the wire time of the same frames: every request and every
// reply at 11,520 characters a second (8N1, 10 bits a character, BenchSupport.h), nothing else.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "UnitProgramUpload.h"

using namespace bench;

namespace {

constexpr int Instructions = 1000;

void BM_UploadProgram(benchmark::State &state) {
  TBenchLink link("KOVA-Tovi ver.2");
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  const std::shared_ptr<const TDeviceDescription> device = link.devices.CurrentDevice();
  TProgramUploadOptions options;
  options.MaxInstructions = ProgramMemoryLines(*device, TProgramKind::Main);
  const TProgramUpload upload = BuildProgramUpload(ProgramLines(Instructions), options, RegisterLookupOf(*device));
  if (upload.Status != TProgramUploadStatus::Ready || upload.InstructionCount != Instructions) {
    state.SkipWithError("the program does not assemble");
    return;
  }
  size_t wire = 0;
  for (const TRWmbrReg &row : upload.Rows) wire += WireCharacters(row);
  const double wireSeconds = static_cast<double>(wire) / CharactersPerSecond;

  double seconds = 0;
  int uploads = 0;
  for (auto _ : state) {
    link.sim.ClearRequests();
    link.window.Result.clear();
    const auto start = std::chrono::steady_clock::now();
    link.shared->ModBus.SubmitRegisterRequest(true, 1, upload.Rows, true, std::string(ProgramUploadLabel));
    link.shared->EventSequenceIdle.WaitFor(600000);
    link.shared->Threads.JoinAll();
    link.dispatch.Drain();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++uploads;
    if (link.window.Result != "Data transfer result:  successful" ||
        link.sim.RequestCount() != upload.Rows.size() ||
        link.sim.ProgramMemory().Lines(TSimProgram::Main).size() != static_cast<size_t>(Instructions)) {
      state.SkipWithError("the upload failed or repeated requests");
      return;
    }
  }
  const double perUpload = uploads > 0 ? seconds / uploads : 0;
  state.counters["upload_s"] = perUpload;
  state.counters["wire_s"] = wireSeconds;
  state.counters["vs_wire"] = wireSeconds > 0 ? perUpload / wireSeconds : 0;
  state.counters["rows"] = static_cast<double>(upload.Rows.size());
  state.SetLabel("1000 instructions, " + std::to_string(wire) + " wire characters");
}

} // namespace

BENCHMARK(BM_UploadProgram)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
