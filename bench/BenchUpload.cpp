// Uploading a 1,000-instruction program through the real link (upload rows, command sequence,
// frame thread, serial port, reply parser) into the simulated driver's program memory, the
// driver pacing at 115200 baud 7E1, beside the wire time of the same frames: every request and
// every reply at 11,520 characters a second, nothing else.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "MainThreadDispatch.h"
#include "SimDriver.h"
#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitProgramUpload.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadPortThread.h"
#include "UnitSharedObjects.h"

namespace {

class TNullLog : public ILogSink {
public:
  void AddLine(TLogKind, const std::string &) override {}
};
class TNullPrompt : public IPrompt {
public:
  void ShowMessage(const std::string &) override {}
  bool AskYesNo(const std::string &) override { return true; }
};
class TNullWindow : public IWindowNotifications {
public:
  void ClosePortAndResetUi() override {}
  void RefreshBreakPoints() override {}
  void SetStatePolling(bool) override {}
  void SetStateShapeColor(TColor) override {}
  std::string CommunicationStateCaption() override { return {}; }
  void SetCommunicationStateCaption(const std::string &) override {}
  void ShowCommunicationResult(const std::string &text, TColor) override { Result = text; }
  void SetCommandsTransferredCaption(const std::string &) override {}
  void SetPortConnectedCaption(const std::string &) override {}
  void SetConnectButtonCaption(const std::string &) override {}
  std::string Result;
};

constexpr unsigned Baud = 115200;
constexpr double CharactersPerSecond = Baud / 10.0; // 10 bits a character at 7E1
constexpr int Instructions = 1000;

// A program of 1,000 instructions of several kinds, ending in END.
std::vector<std::string> ProgramLines() {
  const char *const body[] = {"LD X0", "AND M5B7", "OUT Y0", "MOV K5@A3 D10B7", "TMR T0 K100", "LDI X1", "CJ P5",
                              "P 5"};
  std::vector<std::string> lines;
  for (int i = 0; i + 1 < Instructions; ++i) lines.emplace_back(body[i % std::size(body)]);
  lines.emplace_back("END");
  return lines;
}

// Characters on the wire for one row: the request frame and the driver's reply.
size_t WireCharacters(const TRWmbrReg &row) {
  uint8_t count = 0;
  const size_t request = BuildModbusAsciiFrame(BuildRowRequest(1, row, count)).size();
  const size_t reply = row.Func <= 4 ? 11 + 2 * (row.Func <= 2 ? (row.Count + 7) / 8 : 2 * row.Count) : 17;
  return request + reply;
}

// One link on a pseudo-terminal with the paced driver at the other end, the model's register
// map loaded for the upload rows.
struct TBenchLink {
  TBenchLink() {
    folder = std::filesystem::temp_directory_path() / ("tvk-bench-upload-" + std::to_string(::getpid()));
    setenv("TVK_PORTS_DIR", folder.c_str(), 1);
    sim.LinkAs(folder / "COM9");
    LoadModelImage(sim, "KOVA-Tovi ver.2");
    sim.SetPacing(Baud);
    sim.Start();
    common.WriteLog = false;
    devices.LoadDeviceDescriptions();
    devices.SetCurrentDevice(devices.DeviceDescriptions()[0]);
    shared = std::make_unique<TSharedObjects>(common, dispatch, log, prompt, window);
    shared->ModBus.SetDeviceDescriptions(&devices);
    readPort = std::make_unique<TReadPortThread>(*shared);
    shared->SerialPort.SetOnRead(readPort->ReceiveHandler());
    shared->SerialPort.SetPortNumber(9);
    shared->SerialPort.SetBaudIndex(12);
    shared->SerialPort.SetByteSize(2);
    shared->SerialPort.SetParity(2);
    shared->SerialPort.SetStopBits(0);
    shared->SerialPort.OpenPort();
  }
  ~TBenchLink() {
    shared->StopThreads();
    shared->SerialPort.ClosePort();
    dispatch.Drain();
    readPort.reset();
    dispatch.Drain();
    shared.reset();
    sim.Stop();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  TSimDriver sim{1};
  TCommonDatas common;
  TLoopDispatch dispatch;
  TNullLog log;
  TNullPrompt prompt;
  TNullWindow window;
  TDeviceDescriptions devices;
  std::unique_ptr<TSharedObjects> shared;
  std::unique_ptr<TReadPortThread> readPort;
};

void BM_UploadProgram(benchmark::State &state) {
  TBenchLink link;
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  const std::shared_ptr<const TDeviceDescription> device = link.devices.CurrentDevice();
  TProgramUploadOptions options;
  options.MaxInstructions = ProgramMemoryLines(*device, TProgramKind::Main);
  const TProgramUpload upload = BuildProgramUpload(ProgramLines(), options, RegisterLookupOf(*device));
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
  state.counters["ratio"] = wireSeconds > 0 ? perUpload / wireSeconds : 0;
  state.counters["rows"] = static_cast<double>(upload.Rows.size());
  state.SetLabel("1000 instructions, " + std::to_string(wire) + " wire characters");
}

} // namespace

BENCHMARK(BM_UploadProgram)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
