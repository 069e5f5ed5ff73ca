#include "UnitModbus.h"

#include "UnitReadWriteThread.h"
#include "UnitSharedObjects.h"

// ---- Framing ---------------------------------------------------------------------------------

uint8_t CalcLRC(const uint8_t *bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<uint8_t>((256 - (sum % 256)) % 256);
}

uint8_t CalcLRC(const std::vector<uint8_t> &bytes) { return CalcLRC(bytes.data(), bytes.size()); }

std::string UpperHex(uint32_t value, int count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i) {
    text[static_cast<size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string BuildModbusAsciiFrame(const std::vector<uint8_t> &bytes) {
  std::string frame;
  frame.reserve(bytes.size() * 2 + 5);
  frame += ':';
  for (uint8_t b : bytes) frame += UpperHex(b, 2);
  frame += UpperHex(CalcLRC(bytes), 2);
  frame += "\r\n";
  return frame;
}

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::optional<uint32_t> ReadUpperHex(std::string_view text, size_t pos, size_t count) {
  if (count == 0 || count > 8 || pos > text.size() || text.size() - pos < count) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (!IsUpperHexDigit(c)) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return value;
}

std::optional<TReplyShape> ReplyShapeFor(uint8_t function) {
  switch (function) {
  case 1: case 2: case 3: case 4:
    return TReplyShape{6, 11, true, 0};
  case 5: case 6:
    return TReplyShape{0, 17, false, 1};
  case 15: case 16:
    return TReplyShape{0, 17, false, 0};
  default:
    return std::nullopt;
  }
}

// ---- Frame list, shared bytes ----------------------------------------------------------------

void TFrameList::Clear() {
  std::lock_guard lock(Lock_);
  Frames_.clear();
}

void TFrameList::Append(const TStrToPort &frame) {
  std::lock_guard lock(Lock_);
  Frames_.push_back(frame);
}

std::vector<TStrToPort> TFrameList::Frames() const {
  std::lock_guard lock(Lock_);
  return Frames_;
}

size_t TFrameList::Size() const {
  std::lock_guard lock(Lock_);
  return Frames_.size();
}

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

// ---- Modbus state ----------------------------------------------------------------------------

TModBus::TModBus(TSharedObjects &shared, uint8_t protocolMode, uint8_t slaveId) : Shared(shared) {
  ProtocolMode = protocolMode;
  SlaveId = slaveId;
}

int TModBus::ExpectedReplyLength() const {
  switch (ProtocolMode.load()) {
  case 0: return 2 * ReplyByteCount.load() + MinReplyLength.load();
  case 1: return ReplyByteCount.load() + MinReplyLength.load();
  default: return 0;
  }
}

// ---- Sending ---------------------------------------------------------------------------------

bool ClearFrameList(TSharedObjects &shared, int32_t waitMs) {
  if (!shared.EventFrameListFree.WaitFor(waitMs)) return false;
  shared.FrameList.Clear();
  return true;
}

bool QueueFrame(TSharedObjects &shared, const TStrToPort &frame, int32_t waitMs) {
  if (!shared.EventFrameListFree.WaitFor(waitMs)) return false;
  shared.EventFrameListFree.Reset();
  shared.FrameList.Append(frame);
  shared.EventFrameListFree.Set();
  return true;
}

bool SendModbusFrame(TSharedObjects &shared, uint8_t mode, bool commandFlag, std::string label,
                     const std::vector<uint8_t> &request) {
  return SendModbusFrame(shared, TLinkTimings::From(shared.CommonDatas), mode, commandFlag, std::move(label),
                         request);
}

bool SendModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, bool commandFlag,
                     std::string label, const std::vector<uint8_t> &request) {
  if (mode != 0) return false; // only Modbus ASCII is spoken
  if (request.size() < 6) return false;
  const std::string text = BuildModbusAsciiFrame(request);
  if (!ClearFrameList(shared, timings.CycleReadDelay)) return false;
  if (!QueueFrame(shared, TStrToPort(text.begin(), text.end()), timings.CycleReadDelay)) return false;
  if (label.empty()) label = "???";
  TRWThread::Create(shared, timings, mode, std::move(label), commandFlag);
  return true;
}
