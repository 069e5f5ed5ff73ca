/*
 * Polls the driver while the debugger runs. Each cycle reads run state, debug state, suspension
 * and current index. While the program runs under the debugger, it then reads operand values, and
 * finally the device's status registers. Each read is a short sequence created under RequestLock,
 * and only while no other sequence runs and no command is pending. Replies reach TDebug through
 * the main thread's setters; this thread only records which operand is being read, marks entries
 * as read and posts page refreshes and error lines to the main thread. It stops when terminated,
 * when the application closes or when the port closes, and Done then unregisters it from TDebug.
 */
#include "UnitDebugReadThread.h"

#include <algorithm>
#include <cstdint>

#include "Commands.h"
#include "UnitCommonDatas.h"
#include "UnitDebug.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

namespace {

// Names the device lacks are skipped, so the list may be shorter or empty; an empty list makes
// RunRead return NotStarted.
TRegistersArray ReadRows(const TDeviceDescription &device, std::initializer_list<const char *> names) {
  TRegistersArray rows;
  for (const char *name : names) {
    TRWmbrReg row;
    if (BuildDeviceCommand(row, name, 0, false, false, 0, 0, device)) rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace

std::shared_ptr<TDebugReadThread> TDebugReadThread::Create(TSharedObjects &shared, TDebug &debug, uint8_t slave) {
  const TDeviceDescriptions *devices = shared.ModBus.DeviceDescriptions();
  // Without device descriptions no thread is made and null is returned.
  if (!devices) return nullptr;
  const auto device = devices->CurrentDevice();
  TRegistersArray main = ReadRows(*device, {"GET_RUN_STOP", "READ_DEBUG_STATE", "READ_DEBUG_SUSPENDED", "READ_DEBUG_CURRENT_INDEX"});
  // The status registers polled in step 6 are the device's StatePollList.
  std::shared_ptr<TDebugReadThread> thread(new TDebugReadThread(shared, debug, slave, std::move(main), device->StatePollList));
  Launch(thread);
  return thread;
}

// Both waits are at least 1 ms. LogErrors is taken once here, so a later change of WriteLog does
// not reach a running thread.
TDebugReadThread::TDebugReadThread(TSharedObjects &shared, TDebug &debug, uint8_t slave, TRegistersArray mainRequests,
                                   TRegistersArray additional)
    : TLinkThread(shared), MainRequests(std::move(mainRequests)), AdditionalRequests(std::move(additional)),
      CycleDelay(std::max<int32_t>(shared.CommonDatas.TimeoutSum, 1)),
      FrameWait(std::max<int32_t>(shared.CommonDatas.TotalTimeout(), 1)), LogErrors(shared.CommonDatas.WriteLog),
      SlaveId(slave), Debug_(debug) {}

TRegistersArray TDebugReadThread::OperandRows(const TDeviceDescription &device, const TDebugOperand &operand,
                                              bool is32Bit) {
  const char letter = operand.Letter;
  const bool value = OperandHasValue(letter), signal = OperandHasSignal(letter);
  // An operand kind with neither value nor signal has nothing to read; ReadOperand treats the
  // empty list as success.
  if (!value && !signal) return {};
  struct TSpec {
    const char *Name;
    int64_t Value;
  };
  // Order matters: three selection rows, the read request with the on value, the error flag, then
  // value and/or signal.
  std::vector<TSpec> specs = {{"READ_DEBUG_OPERAND_SIZE", is32Bit ? 1 : 0},
                              {"READ_DEBUG_OPERAND_TYPE", static_cast<unsigned char>(letter)},
                              {"READ_DEBUG_OPERAND_INDEX", operand.Number},
                              {"READ_DEBUG_OPERAND_REQUEST", device.CommandOnValue},
                              {"READ_DEBUG_OPERAND_RW_ERROR", 0}};
  if (value) specs.push_back({"READ_DEBUG_OPERAND_VALUE", 0});
  if (signal) specs.push_back({"READ_DEBUG_OPERAND_SIGNAL", 0});
  TRegistersArray rows;
  for (const TSpec &spec : specs) {
    TRWmbrReg row;
    // One register the device lacks empties the whole list, so that operand is passed over as
    // having nothing to read.
    if (!BuildDeviceCommand(row, spec.Name, spec.Value, false, false, 0, 0, device)) return {};
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- Steps ------------------------------------------------------------------------------------

bool TDebugReadThread::Stopping() const {
  return Terminated() || Shared.AppClosing.load() || !Shared.SerialPort.IsOpen();
}

bool TDebugReadThread::Sleep(int32_t ms) const { return Pause(ms) && !Stopping(); }

bool TDebugReadThread::LinkBusy() const {
  bool running = false;
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    running = Shared.RWRegistersThread != nullptr;
  }
  return running || Shared.ModBus.Busy.load();
}

bool TDebugReadThread::WaitEvent(const TEvent &event, int32_t ms) const {
  // Stopping is checked before and after the wait, so a wait ended by a stop counts as failed.
  return !Stopping() && Await(event, ms) && !Stopping();
}

bool TDebugReadThread::WaitForIdle() const {
  // Two tries give the link up to 2 × CycleDelay to go idle.
  return WaitEvent(Shared.EventSequenceIdle, CycleDelay) || WaitEvent(Shared.EventSequenceIdle, CycleDelay);
}

TDebugReadThread::TRun TDebugReadThread::RunRead(const TRegistersArray &rows, const char *label) {
  if (rows.empty()) return TRun::NotStarted;
  std::shared_ptr<TRWRegistersThread> sequence;
  {
    // The check and the creation share RequestLock, so no other submitter that takes it can start
    // a sequence in between.
    TCriticalSectionGuard request(Shared.RequestLock);
    if (Stopping() || LinkBusy()) return TRun::NotStarted;
    sequence = TRWRegistersThread::Create(Shared, SlaveId, rows, false, label);
  }
  if (!sequence) return TRun::NotStarted;
  // Example: CycleDelay 50 and 4 rows give up to 400 ms.
  const int64_t wait = 2 * int64_t{CycleDelay} * static_cast<int64_t>(rows.size());
  // Woken by the sequence's end itself, so the next step follows its last frame at once.
  if (AwaitFinished(*sequence, static_cast<int>(std::min<int64_t>(wait, INT32_MAX))) || sequence->Finished())
    return TRun::Ended;
  // An unfinished sequence is not cancelled here; the result only says whether the thread is
  // stopping.
  return Stopping() ? TRun::Stopped : TRun::TimedOut;
}

bool TDebugReadThread::ReadOperand(const TDebugOperand &operand, bool is32Bit, bool instruction, int32_t index) {
  const TDeviceDescriptions *devices = Shared.ModBus.DeviceDescriptions();
  const TRegistersArray rows = OperandRows(*devices->CurrentDevice(), operand, is32Bit);
  if (rows.empty()) return true; // nothing to read for this type
  if (!WaitForIdle() || LinkBusy()) {
    Sleep(CycleDelay);
    return false;
  }
  {
    // Set before the read so that the main thread's SetOperandValue and SetOperandSignal put the
    // replies into this entry; ValueRead is cleared until the read succeeds.
    TCriticalSectionGuard lock(Debug_.DebugReadLock);
    Debug_.OperandIndex = index;
    Debug_.ReadingInstrOperands = instruction;
    Debug_.CurrentOperand.Letter = operand.Letter;
    Debug_.CurrentOperand.Number = operand.Number;
    Debug_.CurrentOperand.ValueRead = false;
  }
  switch (RunRead(rows, instruction ? LabelDebugInstrOperands : LabelDebugWatchedOperands)) {
  case TRun::Ended: break;
  case TRun::TimedOut:
    ReportError(MsgOperandTimeout);
    Sleep(CycleDelay);
    return false;
  case TRun::NotStarted:
  case TRun::Stopped:
    Sleep(CycleDelay);
    return false;
  }
  // An error is reported and fails the read, without the pause the other failures take.
  if (Debug_.OperandRWError) {
    ReportError(MsgOperandError);
    return false;
  }
  TCriticalSectionGuard lock(Debug_.DebugReadLock);
  Debug_.CurrentOperand.ValueRead = true;
  const auto k = static_cast<size_t>(index);
  // The entry must still hold the same operand, since the list or current index may have changed
  // during the read.
  const auto same = [&](const TDebugOperand &op) { return op.Letter == operand.Letter && op.Number == operand.Number; };
  if (instruction) {
    const int32_t current = Debug_.CurrentIndex;
    if (current >= 0 && static_cast<size_t>(current) < Debug_.Instructions.size()) {
      auto &operands = Debug_.Instructions[static_cast<size_t>(current)].Operands;
      if (k < operands.size() && same(operands[k])) operands[k].ValueRead = true;
    }
  } else if (k < Debug_.Operands.size() && same(Debug_.Operands[k])) {
    Debug_.Operands[k].ValueRead = true;
  }
  return true;
}

void TDebugReadThread::ReadInstructionOperands(bool &failed) {
  // Only an index within the program read back has operands to read.
  const std::optional<TDebugInstruction> instruction = Debug_.InstructionAt(Debug_.CurrentIndex);
  if (!instruction) return;
  const auto &operands = instruction->Operands;
  for (size_t k = 0; k < operands.size() && !Stopping(); ++k)
    if (!ReadOperand(operands[k], instruction->Instruction.DWord, true, static_cast<int32_t>(k))) failed = true;
  SyncUpdateDebugPage();
}

void TDebugReadThread::ReadWatchedOperands(bool &failed) {
  for (size_t k = 0; !Stopping(); ++k) {
    TDebugOperand entry;
    {
      TCriticalSectionGuard lock(Debug_.DebugReadLock);
      if (k >= Debug_.Operands.size()) break;
      // Each entry is copied under the lock and the bound is checked per step, so the watch list
      // may change between reads.
      entry = Debug_.Operands[k];
    }
    if (!entry.Active) continue;
    if (LinkBusy()) {
      Sleep(CycleDelay);
      failed = true;
      continue;
    }
    if (!ReadOperand(entry, entry.Is32Bit, false, static_cast<int32_t>(k))) {
      failed = true;
      continue;
    }
    // Each successful read posts its own page update.
    SyncUpdateDebugPage();
  }
}

void TDebugReadThread::Execute() {
  // refresh starts true, so the first debugging pass reads all operands.
  bool refresh = true, failed = false;
  while (!Stopping()) {
    // 2. A command is pending: leave the link to it.
    bool busy = false;
    {
      TCriticalSectionGuard lock(Debug_.DebugReadLock);
      busy = Shared.ModBus.Busy.load();
    }
    if (busy) {
      Sleep(CycleDelay);
      continue;
    }
    // 3. The frame thread and any sequence done.
    WaitEvent(Shared.EventFrameThreadIdle, FrameWait); // the outcome does not matter
    if (!WaitForIdle() || LinkBusy()) {
      Sleep(CycleDelay);
      continue;
    }
    // 4. Run state, debug state, suspension, current instruction.
    if (RunRead(MainRequests, LabelDebugMainRequests) != TRun::Ended) {
      Sleep(CycleDelay);
      continue;
    }
    // 5. Operands while the program runs under the debugger.
    const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
    // Operands are read only while debugging and while RunState equals the device's RunValue.
    if (Debug_.DebugActive && Shared.ModBus.RunState.load() == device->RunValue) {
      {
        TCriticalSectionGuard lock(Debug_.DebugReadLock);
        // A refresh asked for by the main thread is taken and cleared in one step.
        refresh = refresh || Debug_.RefreshNeeded;
        Debug_.RefreshNeeded = false;
      }
      if (Debug_.ProgramSuspended && refresh) {
        if (LinkBusy()) {
          Sleep(CycleDelay);
          continue;
        }
        ReadInstructionOperands(failed);
      }
      // While suspended, watched operands are reread only on a refresh; while running, they are
      // read every pass.
      if (!Debug_.ProgramSuspended || refresh) ReadWatchedOperands(failed);
      // A failed pass carries a refresh into the next one. Example: a timed-out operand while
      // suspended makes the next pass read all operands again.
      refresh = failed;
      failed = false;
      // A pass without a failure ends the repetition: the next error is shown again.
      if (!refresh) LastReported_.clear();
    }
    // 6. The model's status registers.
    if (LinkBusy()) {
      Sleep(CycleDelay);
      continue;
    }
    if (!WaitForIdle()) {
      Sleep(CycleDelay);
      continue;
    }
    switch (RunRead(AdditionalRequests, LabelDebugAdditionalRequests)) {
    // After the status registers are read, the thread waits DebugStatusPause; any other result
    // waits CycleDelay.
    case TRun::Ended: Sleep(DebugStatusPause); break;
    default: Sleep(CycleDelay); break;
    }
  }
}

// This clears ReadThread_ in TDebug if it still points at this thread.
void TDebugReadThread::Done() { Debug_.DebugReadThreadEnded(this); }

void TDebugReadThread::ReportError(const std::string &text) {
  // With logging off nothing is kept, not even LogText.
  if (!LogErrors) return;
  LogText = text;
  // A repeating error is shown once, as a comment line that an upload skips.
  if (text == LastReported_) return;
  LastReported_ = text;
  // The line runs on the main thread only if the TDebug's life token can still be locked.
  Shared.Post([token = Debug_.LifeToken(), &debug = Debug_, line = "// " + text] {
    if (token.lock()) debug.View.AppendDebugErrorLine(line);
  });
}

void TDebugReadThread::SyncUpdateDebugPage() {
  // Like error lines, the refresh is skipped once the TDebug is gone.
  Shared.Post([token = Debug_.LifeToken(), &debug = Debug_] {
    if (token.lock()) debug.View.ShowDebugOperandValues();
  });
}
