// Transactions a second through the real link (command sequences, frame thread, serial port,
// reply parser) against the simulated driver pacing at 115200 baud, side by side with
// pymodbus's serial client (Modbus ASCII) on the same paced line in the same run, and beside
// the wire limit of the same frames: request and reply characters at 11,520 characters a
// second (8N1, 10 bits a character, BenchSupport.h).
//
// Counters: link_tps, pymodbus_tps, wire_tps, link_vs_pymodbus, link_vs_wire,
// pymodbus_vs_wire. pymodbus runs from /usr/bin/python3 (Debian's python3-pymodbus and
// python3-serial, scripts/deps.sh); without it its counters stay 0 and the label says so.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "BenchSupport.h"
#include "../tests/link/RequestRows.h"

using namespace bench;

namespace {

constexpr size_t RowsPerSequence = 20;
constexpr size_t Transactions = 200;

// pymodbus's rate for the kind ("read1" or "write2") on the device, 0 when it did not run.
double PymodbusRate(const std::string &device, const std::string &kind, size_t count, std::string &note) {
  const std::string command = "/usr/bin/python3 " TVK_BENCH_DIR "/pymodbus_rate.py '" + device + "' 1 " +
                              std::to_string(count) + " " + kind + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return 0;
  std::string output;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get())) output += buffer.data();
  std::istringstream lines(output);
  std::string name;
  double rate = 0;
  unsigned failures = 0;
  if (lines >> name >> rate >> failures && name == kind) {
    if (failures > 0) note = ", pymodbus failed " + std::to_string(failures) + " requests";
    return rate;
  }
  note = ", pymodbus did not run: " + output.substr(0, output.find('\n'));
  return 0;
}

void BM_LinkTransactions(benchmark::State &state, TRWmbrReg row, std::string kind) {
  TBenchLink link("KOVA-Tovi ver.2");
  if (!link.shared->SerialPort.IsOpen()) {
    state.SkipWithError("cannot open the link");
    return;
  }
  const TRegistersArray rows(RowsPerSequence, row);
  size_t transactions = 0;
  double seconds = 0;
  for (auto _ : state) {
    link.sim.ClearRequests();
    const auto start = std::chrono::steady_clock::now();
    for (size_t done = 0; done < Transactions; done += RowsPerSequence) {
      TRWRegistersThread::Create(*link.shared, 1, rows, true, "Bench");
      link.shared->EventSequenceIdle.WaitFor(60000);
      link.shared->JoinFinishedThreads();
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    transactions += Transactions;
    if (link.sim.RequestCount() != Transactions) {
      state.SkipWithError("requests were repeated or lost");
      return;
    }
  }
  link.shared->Threads.JoinAll();
  const double rate = seconds > 0 ? static_cast<double>(transactions) / seconds : 0;
  const double wireLimit = CharactersPerSecond / static_cast<double>(WireCharacters(row));

  // The same line, now driven by pymodbus: the link lets it go first (its open is exclusive).
  link.shared->SerialPort.ClosePort();
  std::string note;
  const double pymodbus = PymodbusRate(link.sim.SlavePath(), kind, Transactions, note);

  state.counters["link_tps"] = rate;
  state.counters["pymodbus_tps"] = pymodbus;
  state.counters["wire_tps"] = wireLimit;
  state.counters["link_vs_pymodbus"] = pymodbus > 0 ? rate / pymodbus : 0;
  state.counters["link_vs_wire"] = wireLimit > 0 ? rate / wireLimit : 0;
  state.counters["pymodbus_vs_wire"] = wireLimit > 0 ? pymodbus / wireLimit : 0;
  state.SetLabel(std::to_string(WireCharacters(row)) + " wire characters a transaction" + note);
}

} // namespace

BENCHMARK_CAPTURE(BM_LinkTransactions, ReadOneRegister, RequestRow(3, 0x5000, 1), "read1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_LinkTransactions, WriteTwoRegisters, RequestRow(16, 0x5000, 2, {0, 10, 0, 1}), "write2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
