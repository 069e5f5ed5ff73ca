/*
 * Builds Modbus request rows from register records, submits them as sequence threads, and sends
 * single ASCII frames. The builders turn TDC_Record lists into TRWmbrReg rows: plain reads, or
 * direct commands that begin with a RUN/STOP row and may read each write back. The facade methods
 * pass these rows to Submit. Under RequestLock and ThreadLock, Submit either starts a
 * TRWRegistersThread or attaches one as the follower of the running sequence. The connect chain
 * steps go through SubmitChainStep, which clears Connecting when a step cannot be submitted.
 * StartModbusFrame puts a single ASCII frame in the frame list while EventFrameListFree allows and
 * starts a TRWThread to send it.
 */
#include "UnitModbus.h"

#include <algorithm>

#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadWriteThread.h"
#include "UnitSharedObjects.h"

// ---- Framing ---------------------------------------------------------------------------------

// The ASCII framing itself lives in platform/ModbusAsciiFraming.cpp.

std::optional<TReplyShape> ReplyShapeFor(uint8_t function) {
  switch (function) {
  case 1: case 2: case 3: case 4:
    // In ASCII a read reply's byte count follows ':' and two hex digits each of slave and
    // function, at position 6. Its minimum length is 1 + 2 + 2 + 2 + 2 (LRC) + 2 (CR LF) = 11.
    return TReplyShape{6, 11, true, 0};
  case 5: case 6:
    // A single write is echoed as ':' + slave 2 + function 2 + address 4 + value 4 + LRC 2 + CR LF
    // 2 = 17 characters, with a quantity of 1.
    return TReplyShape{0, 17, false, 1};
  case 15: case 16:
    // Multiple writes also give a 17-character echo, but with quantity 0.
    return TReplyShape{0, 17, false, 0};
  default:
    return std::nullopt;
  }
}

// ---- Frame list, shared bytes ----------------------------------------------------------------

void TFrameList::Clear() {
  // Each change holds Lock_ only for itself; EventFrameListFree, waited on in ClearFrameList and
  // QueueFrame, is what keeps the sender and the frame thread apart.
  std::lock_guard lock(Lock_);
  Frames_.clear();
}

void TFrameList::Append(const TStrToPort &frame) {
  std::lock_guard lock(Lock_);
  Frames_.push_back(frame);
}

// A copy, so the frame thread can walk the frames without holding the lock.
std::vector<TStrToPort> TFrameList::Frames() const {
  std::lock_guard lock(Lock_);
  return Frames_;
}

size_t TFrameList::Size() const {
  std::lock_guard lock(Lock_);
  return Frames_.size();
}

// The bytes are copied out under the lock, so a later Set never changes what a reader holds.
std::vector<uint8_t> TSharedBytes::Get() const {
  std::lock_guard lock(Lock_);
  return Bytes_;
}

void TSharedBytes::Set(std::vector<uint8_t> bytes) {
  std::lock_guard lock(Lock_);
  Bytes_ = std::move(bytes);
}

void TSharedBytes::Clear() {
  std::lock_guard lock(Lock_);
  Bytes_.clear();
}

size_t TSharedBytes::Size() const {
  std::lock_guard lock(Lock_);
  return Bytes_.size();
}

// ---- Request lists ---------------------------------------------------------------------------

namespace {

TDC_Record VersionRecord(const char *name, uint16_t address, uint8_t count) {
  // Function 4, value 0 and marked valid: each version register is read as an input register.
  return TDC_Record{4, address, count, 0, true, name};
}

TRWmbrReg RowOf(const TDC_Record &record) {
  TRWmbrReg row;
  row.Func = record.Func;
  row.Address = record.Address;
  row.Count = record.Count;
  row.Caption = record.Name;
  return row;
}

bool IsRead(uint8_t func) { return func >= 1 && func <= 4; }
bool IsWrite(uint8_t func) { return func == 5 || func == 6 || func == 15 || func == 16; }

// The value as 2 x count bytes: the low word, then (count 2) the high word, high byte first.
std::vector<uint8_t> ValueBytes(int32_t value, uint8_t count) {
  const auto v = static_cast<uint32_t>(value);
  // For example, value 0x12345678 with count 2 gives 0x56, 0x78, 0x12, 0x34; any other count gives
  // only 0x56, 0x78.
  std::vector<uint8_t> data{static_cast<uint8_t>(v >> 8 & 0xFF), static_cast<uint8_t>(v & 0xFF)};
  if (count == 2) data.insert(data.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16 & 0xFF)});
  return data;
}

} // namespace

TDC_Records_Array VersionInfoRecords() {
  // New arrays are built on each call, so callers may change them freely.
  return {VersionRecord("GET_BOOTLOADER", 0x8005, 2), VersionRecord("GET_FW", 0x8003, 2),
          VersionRecord("GET_HW", 0x8001, 2)};
}

TDC_Records_Array MapsInfoRecords() {
  return {VersionRecord("GET_CMD_LIST_VERSION", 0x8009, 1), VersionRecord("GET_OPERAND_LIST_VERSION", 0x800A, 1),
          VersionRecord("GET_REGMAP_VERSION", 0x8007, 2)};
}

bool BuildReadRows(const TDC_Records_Array &records, TRegistersArray &rows) {
  // Rows are built aside, so a record that is not a read leaves the caller's rows untouched.
  TRegistersArray built;
  built.reserve(records.size());
  for (const TDC_Record &record : records) {
    if (!IsRead(record.Func)) return false;
    TRWmbrReg row = RowOf(record);
    row.Counts = 1;
    built.push_back(std::move(row));
  }
  rows = std::move(built);
  return true;
}

bool BuildDirectCommandRows(bool checkRunState, bool expectStop, bool readBack, const TDC_Records_Array &records,
                            TRegistersArray &rows) {
  TRegistersArray built;
  TRWmbrReg runState;
  // This row is always first, even without checkRunState; then Check is false and only the read is
  // made.
  runState.Func = 2;
  runState.Address = RunStopAddress;
  runState.Count = 1;
  runState.Counts = 0;
  runState.Caption = "GET_RUN_STOP";
  runState.Check = checkRunState;
  runState.ExpectedValue = expectStop ? 0 : 1;
  built.push_back(runState);
  for (const TDC_Record &record : records) {
    // One record of a bad function or of a count other than 1 or 2 refuses the whole list.
    if (!IsWrite(record.Func) || (record.Count != 1 && record.Count != 2)) return false;
    TRWmbrReg command = RowOf(record);
    command.Counts = 1;
    command.Data = ValueBytes(record.Value, record.Count);
    built.push_back(command);
    if (readBack) {
      // The read-back copy keeps the command's address, count and data, and changes only the
      // function and Counts.
      TRWmbrReg back = command;
      back.Func = (record.Func == 6 || record.Func == 16) ? 3 : 1; // coils are read back as coils
      back.Counts = 0;
      built.push_back(std::move(back));
    }
  }
  rows = std::move(built);
  return true;
}

TDC_Record FindDCRecord(std::string_view Name, const TDeviceDescription &Device) {
  TDC_Record record;
  // With no such register, only the name "aName" is set and every other field keeps its default.
  record.Name = "aName";
  const TFieldDescr row = FindFieldDescr(Name, Device);
  if (row.Id == 0) return record;
  record.Name = row.DC.Name;
  record.Func = row.DC.Func;
  record.Valid = row.DC.Valid;
  record.Address = row.DC.Address;
  record.Count = row.DC.Count;
  record.Value = row.DC.Value;
  return record;
}

void FindDCRecord(std::string_view Name, TDC_Record &Record, const TDeviceDescriptions &Devices) {
  Record = FindDCRecord(Name, *Devices.CurrentDevice());
}

// ---- Modbus state ----------------------------------------------------------------------------

TModBus::TModBus(TSharedObjects &shared, uint8_t protocolMode, uint8_t slaveId) : Shared(shared) {
  ProtocolMode = protocolMode;
  SlaveId = slaveId;
}

size_t ReplyLengthFor(uint8_t protocolMode, uint32_t byteCount, uint32_t minReplyLength) {
  switch (protocolMode) {
  // For example, an ASCII read reply with byte count 4 and minimum 11 must be 19 characters long.
  case 0: return 2 * size_t{byteCount} + minReplyLength;
  case 1: return size_t{byteCount} + minReplyLength;
  default: return 0;
  }
}

int TModBus::ExpectedReplyLength() const {
  return static_cast<int>(ReplyLengthFor(ProtocolMode.load(), ReplyByteCount.load(), MinReplyLength.load()));
}

// ---- Facade ----------------------------------------------------------------------------------

void TModBus::SetSlaveAddressSource(std::function<uint8_t()> source) { SlaveAddressSource_ = std::move(source); }

uint8_t TModBus::SlaveAddress() {
  // slave starts as SlaveId, so when there is no source, or the lambda does not run through
  // Shared.Call, SlaveId is returned.
  uint8_t slave = SlaveId.load();
  const auto read = [this, &slave] {
    if (SlaveAddressSource_) slave = SlaveAddressSource_();
  };
  // The source is read only on the main thread: directly when already there, else through
  // Shared.Call.
  if (Shared.Dispatch.IsMainThread()) read();
  else Shared.Call(read);
  return slave;
}

void TModBus::SwitchStatePollingOff() {
  if (Shared.Dispatch.IsMainThread()) Shared.Window.SetStatePolling(false);
  else Shared.Post([&window = Shared.Window] { window.SetStatePolling(false); });
}

void TModBus::LogError(std::string_view text) {
  // Nothing is logged unless WriteLog is set.
  if (Shared.CommonDatas.WriteLog) Shared.Log.AddLine(TLogKind::Error, std::string(text));
}

bool TModBus::SubmitRegisterRequest(bool isCommand, uint8_t slave, const TRegistersArray &rows,
                                    bool isCommandSequence, const std::string &label) {
  return Submit(isCommand, slave, rows, isCommandSequence, label, false) != nullptr;
}

std::shared_ptr<TRWRegistersThread> TModBus::SubmitSequence(bool isCommand, uint8_t slave, const TRegistersArray &rows,
                                                            bool isCommandSequence, const std::string &label) {
  return Submit(isCommand, slave, rows, isCommandSequence, label, false);
}

std::shared_ptr<TRWRegistersThread> TModBus::Submit(bool isCommand, uint8_t slave, const TRegistersArray &rows,
                                                    bool isCommandSequence, const std::string &label,
                                                    bool chainStep) {
  // A status read never touches Busy or polling, and it is refused whenever any sequence runs.
  if (!isCommand) {
    // A status read takes the lock as well: the read-back and the debugger create sequences
    // from their own threads under it.
    TCriticalSectionGuard request(Shared.RequestLock);
    bool running;
    {
      TCriticalSectionGuard threads(Shared.ThreadLock);
      running = Shared.RWRegistersThread != nullptr;
    }
    if (running) {
      LogError(MsgStatusNotRead);
      return nullptr;
    }
    return TRWRegistersThread::Create(Shared, slave, rows, isCommandSequence, label);
  }

  // Polling is switched off and Busy is set before RequestLock is waited for.
  SwitchStatePollingOff();
  Busy = true;
  TCriticalSectionGuard request(Shared.RequestLock);
  std::shared_ptr<TRWRegistersThread> running, waiting;
  {
    TCriticalSectionGuard threads(Shared.ThreadLock);
    running = Shared.RWRegistersThread;
    waiting = Shared.PrevRWRegistersThread;
    // A sequence that ended meanwhile may have released the link (it decides under this lock):
    // the command holds it.
    Busy = true;
  }
  // With no sequence running, the command starts at once as a new sequence.
  if (!running) return TRWRegistersThread::Create(Shared, slave, rows, isCommandSequence, label);
  // Connect-chain steps pass this check, so the chain keeps going while other commands are
  // dropped.
  if (Connecting && !chainStep) {
    LogError(MsgCommandWhileConnecting);
    return nullptr; // Busy stays set until the running sequence ends
  }
  // Only one follower may wait; a second command is refused.
  if (waiting) {
    LogError(MsgCommandNotSent);
    return nullptr;
  }
  // A command sequence is waited for row by row. A read stops at its next step, which may be
  // the end of a wait of one request time-out: the follower waits two of them.
  const int32_t timeout = Shared.CommonDatas.TotalTimeout();
  // With a 500 ms time-out, a running command sequence of 6 rows gives 3000 ms and a running read
  // gives 1000 ms; an empty row list counts as one row.
  const int32_t waitTime =
      running->IsCommandSequence ? timeout * static_cast<int32_t>(std::max<size_t>(running->Rows.size(), 1))
                                 : 2 * timeout;
  // The running sequence is marked before its follower is created.
  running->Superseded = true;
  // CreateAfter gives the running sequence its follower under ThreadLock; when it has ended
  // meanwhile, the new one starts at once.
  std::shared_ptr<TRWRegistersThread> follower =
      TRWRegistersThread::CreateAfter(Shared, slave, rows, isCommandSequence, label, true, waitTime);
  // The running sequence may have ended just before it got its follower, releasing the link;
  // the command that follows holds it again.
  Busy = true;
  return follower;
}

bool TModBus::ReadRegisters(const std::string &label, const TDC_Records_Array &records) {
  TRegistersArray rows;
  // Records that are not reads leave the submission unsent and return false.
  if (!BuildReadRows(records, rows)) return false;
  return SubmitRegisterRequest(true, SlaveAddress(), rows, true, label);
}

bool TModBus::SubmitChainStep(std::string_view label, const TDC_Records_Array &records) {
  TRegistersArray rows;
  // The checks short-circuit: with a closed port, a closing application or a record that is not a
  // read, nothing is submitted and Connecting is cleared.
  const bool submitted = Shared.SerialPort.IsOpen() && !Shared.AppClosing.load() && BuildReadRows(records, rows) &&
                         Submit(true, SlaveAddress(), rows, true, std::string(label), true) != nullptr;
  if (!submitted) Connecting = false;
  return submitted;
}

bool TModBus::GetVersionInfo() {
  // Only the first step sets Connecting; the later steps keep it, and any failing step clears it.
  Connecting = true;
  return SubmitChainStep(LabelGetVersionInfo, VersionInfoRecords());
}

bool TModBus::GetMapsInfo() { return SubmitChainStep(LabelGetMapsInfo, MapsInfoRecords()); }

bool TModBus::GetInitialInformation() {
  const TDeviceDescriptions *devices = Devices_.load();
  TDC_Records_Array records;
  // Without descriptions the list stays empty, which still builds (no rows) and is submitted.
  if (devices) records = devices->CurrentDevice()->SettingsReadList;
  return SubmitChainStep(LabelGetInitialInformation, records);
}

bool TModBus::SendReadCommand(const TDC_Records_Array &records) {
  return ReadRegisters(std::string(LabelSendReadCommand), records);
}

bool TModBus::SubmitDirectCommand(bool checkRunState, bool expectStop, bool readBack,
                                  const TDC_Records_Array &records, std::string_view label) {
  TRegistersArray rows;
  if (!BuildDirectCommandRows(checkRunState, expectStop, readBack, records, rows)) return false;
  return SubmitRegisterRequest(true, SlaveAddress(), rows, true, std::string(label));
}

bool TModBus::SendDirectCommandList(bool checkRunState, bool expectStop, bool readBack,
                                    const TDC_Records_Array &records) {
  return SubmitDirectCommand(checkRunState, expectStop, readBack, records, LabelDirectCommandList);
}

bool TModBus::SendDirectCommandRecord(bool checkRunState, bool expectStop, bool readBack, const TDC_Record &record) {
  return SubmitDirectCommand(checkRunState, expectStop, readBack, {record}, LabelDirectCommandRecord);
}

bool TModBus::SendDirectCommandValue(bool checkRunState, bool expectStop, bool readBack, int32_t value,
                                     const TDC_Record &record) {
  TDC_Record withValue = record;
  // The record is copied, so the caller's record keeps its own Value.
  withValue.Value = value;
  return SubmitDirectCommand(checkRunState, expectStop, readBack, {withValue}, LabelDirectCommandValue);
}

// ---- Sending ---------------------------------------------------------------------------------

bool ClearFrameList(TSharedObjects &shared, int32_t waitMs) {
  // On a time-out the list is left as it was and false is returned.
  if (!shared.EventFrameListFree.WaitFor(waitMs)) return false;
  shared.FrameList.Clear();
  return true;
}

bool QueueFrame(TSharedObjects &shared, const TStrToPort &frame, int32_t waitMs) {
  if (!shared.EventFrameListFree.WaitFor(waitMs)) return false;
  shared.FrameList.Append(frame);
  return true;
}

bool SendModbusFrame(TSharedObjects &shared, uint8_t mode, bool commandFlag, std::string label,
                     const std::vector<uint8_t> &request) {
  // The time-outs are copied from CommonDatas at the moment of sending.
  return SendModbusFrame(shared, TLinkTimings::From(shared.CommonDatas), mode, commandFlag, std::move(label),
                         request);
}

bool SendModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, bool commandFlag,
                     std::string label, const std::vector<uint8_t> &request) {
  return StartModbusFrame(shared, timings, mode, commandFlag, std::move(label), request) != nullptr;
}

std::shared_ptr<TRWThread> StartModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode,
                                            bool commandFlag, std::string label, const std::vector<uint8_t> &request) {
  // Any mode but 0 returns before the frame list is touched.
  if (mode != 0) return nullptr; // only Modbus ASCII is spoken
  // A request under 6 bytes is refused before any framing.
  if (request.size() < 6) return nullptr;
  const std::string text = BuildModbusAsciiFrame(request);
  // The list is emptied before the frame is queued, so it holds only this frame; each step may
  // wait up to CycleReadDelay.
  if (!ClearFrameList(shared, timings.CycleReadDelay)) return nullptr;
  if (!QueueFrame(shared, TStrToPort(text.begin(), text.end()), timings.CycleReadDelay)) return nullptr;
  if (label.empty()) label = "???";
  return TRWThread::Create(shared, timings, mode, std::move(label), commandFlag);
}
