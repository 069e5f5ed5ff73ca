// A 64 KiB image written into the simulated bootloader over Modbus RTU at 115200 baud with
// 8 data bits, even parity and one stop bit, the bootloader pacing its replies at the line's
// character time, beside the wire time of the same frames: 11 bits a character and the
// 3.5-character gap before each frame. The bootloader is already running and takes each block
// at once, so the protocol's own waits (boot polls, readiness and acceptance waits) stay out
// and the ratio is the link's cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "BootloaderUpdate.h"
#include "DeviceLibraries.h"
#include "LinkParameters.h"
#include "SimBootloader.h"

namespace {

constexpr unsigned Baud = 115200;
constexpr TFramingRow Framing = FramingTable[0]; // 8 bits, even parity, one stop bit
constexpr double BitsPerCharacter = CharacterBits(Framing);
constexpr size_t BodySize = 64 * 1024;

class TQuietUi : public IUpdateUi {
public:
  bool Ask(TUpdateQuestion) override { return true; }
  void BeginUpdate() override {}
  void SetCaption(const std::string &) override {}
  void SetProgressRange(int, int) override {}
  void SetProgress(int) override {}
  void StepProgress() override {}
  void ShowError(const std::string &caption, const std::string &) override { Error = caption; }
  void UpdateDone() override {}
  std::string Error;
};

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(FirmwareHeaderSize + BodySize);
  image[4] = 2;  // firmware 2.0
  image[8] = 1;  // hardware 1.0
  image[12] = HeaderCheckOf(image.data());
  for (size_t i = 0; i < BodySize; ++i) image[FirmwareHeaderSize + i] = static_cast<uint8_t>(i * 31 + 7);
  return image;
}

// RTU characters of a request and its reply, each frame with the gap before it.
double WireCharacters(const TBootRequest &r) {
  constexpr double gaps = 2 * RtuFrameGapCharacters;
  switch (r.Function) {
  case 2: return 8 + 6 + gaps;
  case 4: return 8 + 5 + 2.0 * r.Count + gaps;
  case 16: return 9 + static_cast<double>(r.Data.size()) + 8 + gaps;
  default: return 8 + 8 + gaps; // 5 and 6 echo the request
  }
}

void BM_UpdateRtu64KiB(benchmark::State &state) {
  static TDeviceLibraries libraries;
  static const TBindResult bound = BindDeviceLibraries(TVK_UPDATER_LIB_DIR, libraries);
  if (!bound.Ok) {
    state.SkipWithError(bound.Message.c_str());
    return;
  }
  const auto image = Image();
  double wireSeconds = 0, runSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TSimBootloaderSettings s;
    s.StartInBoot = true;
    s.BusyReads = 0;
    s.PaceBaud = Baud;
    s.PaceCharacterBits = CharacterBits(Framing);
    TSimBootloader sim(s);
    sim.Start();
    void *handle = libraries.Tarvolink.Open(sim.SlavePath().c_str(), 0, Baud, Framing.DataBits, Framing.Parity,
                                            Framing.StopBits, 20, nullptr, nullptr);
    TQuietUi ui;
    TUpdateClock clock;
    TBootloaderUpdate update(TUpdateWorker::LocalFile, {&libraries.Tarvolink, handle, 1, 2000}, clock, ui);
    TImageInMemory source(image);
    state.ResumeTiming();

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = update.RunLocalFile(source);
    runSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    state.PauseTiming();
    if (outcome != TUpdateOutcome::Success) state.SkipWithError(("update failed: " + ui.Error).c_str());
    double characters = 0;
    for (const auto &r : sim.Requests()) characters += WireCharacters(r);
    wireSeconds += characters * BitsPerCharacter / Baud;
    libraries.Tarvolink.Close(handle);
    state.ResumeTiming();
  }
  state.counters["wire_s"] = wireSeconds / static_cast<double>(state.iterations());
  state.counters["run_s"] = runSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = wireSeconds > 0 ? runSeconds / wireSeconds : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BodySize));
}

} // namespace

BENCHMARK(BM_UpdateRtu64KiB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
