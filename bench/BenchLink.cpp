// Transactions per second through the real link (command sequences, frame thread, serial
// port, reply parser) against the simulated driver pacing at 115200 baud 7E1, beside the wire
// limit for the same frames: request and reply characters at 11,520 characters a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "BenchSupport.h"
#include "../tests/link/RequestRows.h"

using namespace bench;

namespace {

void BM_LinkTransactions(benchmark::State &state, TRWmbrReg row) {
  TBenchLink link("KOVA-Tovi ver.2");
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

BENCHMARK_CAPTURE(BM_LinkTransactions, ReadOneRegister, RequestRow(3, 0x5000, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LinkTransactions, ReadRunStop, RequestRow(2, 0xF001, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LinkTransactions, WriteTwoRegisters, RequestRow(16, 0x5000, 2, {0, 10, 0, 1}))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
