// Transactions per second through the real link (command sequences, frame thread, serial
// port, reply parser) against the simulated driver pacing at 115200 baud 7E1, beside the wire
// limit for the same frames: request and reply characters at 11,520 characters a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "MainThreadDispatch.h"
#include "SimDriver.h"
#include "UnitCommonDatas.h"
#include "UnitModbus.h"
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
  void ShowCommunicationResult(const std::string &, TColor) override {}
  void SetCommandsTransferredCaption(const std::string &) override {}
  void SetPortConnectedCaption(const std::string &) override {}
  void SetConnectButtonCaption(const std::string &) override {}
};

constexpr unsigned Baud = 115200;
constexpr double CharactersPerSecond = Baud / 10.0; // 10 bits a character at 7E1

// One link on a pseudo-terminal with the paced driver at the other end.
struct TBenchLink {
  TBenchLink() {
    folder = std::filesystem::temp_directory_path() / ("tvk-bench-" + std::to_string(::getpid()));
    setenv("TVK_PORTS_DIR", folder.c_str(), 1);
    sim.LinkAs(folder / "COM9");
    LoadBaseImage(sim);
    sim.SetPacing(Baud);
    sim.Start();
    common.WriteLog = false;
    shared = std::make_unique<TSharedObjects>(common, dispatch, log, prompt, window);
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
  std::unique_ptr<TSharedObjects> shared;
  std::unique_ptr<TReadPortThread> readPort;
};

TRWmbrReg Row(uint8_t func, uint16_t address, uint16_t count, std::vector<uint8_t> data = {}) {
  TRWmbrReg row;
  row.Func = func;
  row.Address = address;
  row.Count = count;
  row.Data = std::move(data);
  return row;
}

// Characters on the wire for one row: the request frame and the driver's reply.
size_t WireCharacters(const TRWmbrReg &row) {
  uint8_t count = 0;
  const size_t request = BuildModbusAsciiFrame(BuildRowRequest(1, row, count)).size();
  const size_t reply = row.Func <= 4 ? 11 + 2 * (row.Func <= 2 ? (row.Count + 7) / 8 : 2 * row.Count) : 17;
  return request + reply;
}

void BM_LinkTransactions(benchmark::State &state, TRWmbrReg row) {
  TBenchLink link;
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  constexpr size_t RowsPerSequence = 20;
  const TRegistersArray rows(RowsPerSequence, row);
  size_t transactions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    TRWRegistersThread::Create(*link.shared, 1, rows, true, "Bench");
    link.shared->EventSequenceIdle.WaitFor(60000);
    link.shared->JoinFinishedThreads();
    transactions += RowsPerSequence;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  link.shared->Threads.JoinAll();
  const double rate = seconds > 0 ? static_cast<double>(transactions) / seconds : 0;
  const double wireLimit = CharactersPerSecond / static_cast<double>(WireCharacters(row));
  state.counters["link_tps"] = rate;
  state.counters["wire_tps"] = wireLimit;
  state.counters["ratio"] = wireLimit > 0 ? rate / wireLimit : 0;
  if (link.sim.RequestCount() != transactions) state.SkipWithError("requests were repeated or lost");
  state.SetLabel("wire characters a transaction: " + std::to_string(WireCharacters(row)));
}

} // namespace

BENCHMARK_CAPTURE(BM_LinkTransactions, ReadOneRegister, Row(3, 0x5000, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LinkTransactions, ReadRunStop, Row(2, 0xF001, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LinkTransactions, WriteTwoRegisters, Row(16, 0x5000, 2, {0, 10, 0, 1}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
