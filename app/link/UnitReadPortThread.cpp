#include "UnitReadPortThread.h"

#include "UnitCommonDatas.h"
#include "UnitModbus.h"
#include "UnitSharedObjects.h"

// ---- Texts -----------------------------------------------------------------------------------

const char *ReplyErrorText(TReplyError kind) {
  switch (kind) {
  case TReplyError::ModbusException: return "Wrong response: Modbus error ";
  case TReplyError::Terminator: return "Wrong response - wrong terminated symbols ";
  case TReplyError::Length: return "Wrong response: data length errore ";
  case TReplyError::SlaveId: return "Wrong response: ID error ";
  case TReplyError::RegisterAddress: return "Wrong response: Register address error";
  case TReplyError::Command: return "Wrong response: command error";
  case TReplyError::Packet: return "Wrong response: error in Modbus packet";
  case TReplyError::Lrc: return "Wrong response: error LRC";
  case TReplyError::NotAwaited: return "Wrong response: no request waits for it ";
  case TReplyError::None: break;
  }
  return "";
}

const char *ModbusExceptionName(uint32_t code) {
  static constexpr const char *names[] = {
      "",
      " = Illegal Function",
      " = Illegal Data Address",
      " = Illegal Data Value",
      " = Slave Device Failure",
      " = Acknowledge",
      " = Slave Device Busy",
      " = Negative Acknowledge",
      " = Memory Parity Error",
  };
  return code < std::size(names) ? names[code] : "";
}

std::string ModbusErrorText(const TReplyExpectation &request, const std::string &frame) {
  std::string text = "Mobas error occurred: \r\n";
  text += "Request cmd = 0x" + UpperHex(request.RequestFunction, 2);
  text += "; Request start address = 0x" + UpperHex(request.RequestAddress, 4);
  text += "; Registaers number = " + std::to_string(request.RequestQuantity) + "\r\n";
  if (const auto code = ReadUpperHex(frame, 5, 2))
    text += "Error code = " + std::to_string(*code) + ModbusExceptionName(*code);
  return text;
}

// ---- The parser ------------------------------------------------------------------------------

namespace {

bool IsReadFunction(uint32_t f) { return f >= 1 && f <= 4; }
bool IsWriteFunction(uint32_t f) { return f == 5 || f == 6 || f == 15 || f == 16; }

// The byte count a read reply must carry: two bytes a register, one byte for every eight bits.
uint32_t ReadByteCount(uint32_t function, uint32_t quantity) {
  return function <= 2 ? (quantity + 7) / 8 : 2 * quantity;
}

} // namespace

std::optional<TReplyLength> ReplyLengthOf(const TReplyExpectation &request, const std::string &frame) {
  TReplyLength shape;
  if (request.ByteCountPosition == 0) {
    shape.ByteCount = 0;
  } else if (request.ByteCountPosition + 1u < frame.size()) {
    const auto count = ReadUpperHex(frame, request.ByteCountPosition - 1u, 2);
    if (!count) return std::nullopt;
    shape.ByteCount = static_cast<uint8_t>(*count);
  }
  shape.Expected = ReplyLengthFor(request.ProtocolMode, shape.ByteCount.value_or(0), request.MinReplyLength);
  return shape;
}

TParseOutcome TReplyParser::Parse(const std::string &receivedText, const TReplyExpectation &request, bool writeLog,
                                  std::vector<TParserLogLine> &log) {
  TParseOutcome out;
  auto logLine = [&](TLogKind kind, std::string text) {
    if (writeLog) log.push_back({kind, std::move(text)});
  };

  PendingText_ = receivedText;
  logLine(TLogKind::Text, PendingText_);
  if (PendingText_.find(':') == std::string::npos) {
    // No frame can start in it: keeping it would log it again with every block that follows.
    PendingText_.clear();
    return out;
  }

  const size_t last = PendingText_.rfind(':');
  if (last != 0) {
    logLine(TLogKind::Received, "One or more of data packets are damaged:" + PendingText_);
    for (size_t at = PendingText_.find("\r\n"); at < last; at = PendingText_.find("\r\n", at + 2))
      ++out.FramesEnded;
    PendingText_.erase(0, last);
  }
  const size_t end = PendingText_.find("\r\n");
  if (end == std::string::npos) {
    if (PendingText_.size() > LongestReplyLength) PendingText_.clear(); // no reply is that long
    return out;
  }

  const std::string frame = PendingText_.substr(0, end + 2);
  PendingText_.erase(0, end + 2);
  ++out.FramesEnded;
  logLine(TLogKind::Received, (request.Busy ? "" : "Get state - ") + frame);

  const auto reject = [&](TReplyError kind) {
    out.Result = TParseResult::Rejected;
    out.Error = kind;
    if (kind == TReplyError::ModbusException)
      logLine(TLogKind::Received, ReplyErrorText(kind) + ModbusErrorText(request, frame));
    else
      logLine(TLogKind::Received, ReplyErrorText(kind) + receivedText);
    return out;
  };

  // A frame that comes while no request waits (a late reply to an attempt given up, or to a
  // connection that has ended) answers nothing, whatever its shape.
  if (!request.Awaited) return reject(TReplyError::NotAwaited);

  const size_t length = frame.size();
  if (length < 2 || frame.compare(length - 2, 2, "\r\n") != 0) return reject(TReplyError::Terminator);
  // Slave, function and LRC at the least: otherwise the LRC would be read as the function.
  if (length < ShortestFrameLength) return reject(TReplyError::Length);

  // An exception reply is shorter than any answer; it is judged by its own length so that it is
  // reported as the exception it is.
  const auto leadFunction = ReadUpperHex(frame, 3, 2);
  const bool exception = leadFunction && *leadFunction >= 0x80;
  if (exception ? length != ExceptionReplyLength : length < request.MinReplyLength)
    return reject(TReplyError::Length);

  const auto slave = ReadUpperHex(frame, 1, 2);
  if (!slave) return reject(TReplyError::Packet);
  if (*slave != request.SlaveId) return reject(TReplyError::SlaveId);

  const auto function = ReadUpperHex(frame, 3, 2);
  if (!function) return reject(TReplyError::Packet);
  if (*function >= 0x80) return reject(TReplyError::ModbusException);
  if (*function != request.RequestFunction) return reject(TReplyError::Command);

  uint16_t reg = 0;
  if (IsReadFunction(*function)) {
    reg = request.CurrentRegister;
  } else if (IsWriteFunction(*function)) {
    const auto address = ReadUpperHex(frame, 5, 4);
    if (!address) return reject(TReplyError::Packet);
    if (*address != request.RequestAddress) return reject(TReplyError::RegisterAddress);
    reg = static_cast<uint16_t>(*address);
  }

  const std::optional<TReplyLength> shape = ReplyLengthOf(request, frame);
  if (!shape) return reject(TReplyError::Packet);
  out.ReplyByteCount = shape->ByteCount;
  const uint32_t byteCount = shape->ByteCount.value_or(0);
  // The reply must have exactly the length its byte count calls for: a missing byte would
  // otherwise be made up from the LRC.
  if (length != shape->Expected) return reject(TReplyError::Length);

  // The reply must answer the request in flight: a read reply carries the byte count of the
  // quantity asked for, a write echo the value or quantity written. Reads carry no address, so
  // this is what tells a late reply to another request apart.
  if (IsReadFunction(*function) && request.ByteCountPosition != 0 &&
      byteCount != ReadByteCount(*function, request.RequestQuantity))
    return reject(TReplyError::Length);
  if (IsWriteFunction(*function)) {
    const auto echoed = ReadUpperHex(frame, 9, 4);
    if (!echoed) return reject(TReplyError::Packet);
    if (*echoed != request.RequestValue) return reject(TReplyError::Packet);
  }

  // Between ':' and CR LF stand whole bytes only: an odd digit would be dropped unseen.
  if (length < 6 || (length - 3) % 2 != 0) return reject(TReplyError::Packet);
  const auto lrc = ReadUpperHex(frame, length - 4, 2);
  if (!lrc) return reject(TReplyError::Packet);

  std::vector<uint8_t> data;
  data.reserve(length / 2);
  for (size_t i = 2; i < length - 4; i += 2) { // 1-based positions i, i + 1
    const auto byte = ReadUpperHex(frame, i - 1, 2);
    if (!byte) return reject(TReplyError::Packet);
    data.push_back(static_cast<uint8_t>(*byte));
  }
  if (CalcLRC(data) != *lrc) return reject(TReplyError::Lrc);

  out.Result = TParseResult::Accepted;
  out.Function = static_cast<uint8_t>(*function);
  out.Register = reg;
  if (IsReadFunction(*function)) {
    const uint32_t bc = data.size() >= 3 ? data[2] : 0;
    if (bc == 0 || data.size() < 4) {
      out.Value = 0;
    } else {
      uint32_t v = data[3];
      if (bc > 1 && data.size() >= 5) v = v * 256 + data[4];
      if (bc == 4 && data.size() >= 7) v += (static_cast<uint32_t>(data[5]) * 256 + data[6]) * 65536u;
      if (bc > 4) v = 0;
      out.Value = static_cast<int32_t>(v);
      out.ValueStored = true;
    }
  }
  out.Data = std::move(data);
  return out;
}

// ---- The port reader thread ------------------------------------------------------------------

TReadPortThread::TReadPortThread(TSharedObjects &shared) : Shared(shared) {}

TReadPortThread::~TReadPortThread() {
  Terminate();
  {
    std::lock_guard gate(Gate_->Lock);
    Gate_->Alive = false;
  }
  Shared.EventReadPortThreadDone.Set();
}

void TReadPortThread::Terminate() { Terminated_ = true; }

TComPort::TOnRead TReadPortThread::ReceiveHandler() {
  // The port's reader holds ReplyGate.Lock while it runs this.
  return [this, gate = Gate_](const uint8_t *buffer, uint32_t count, uint32_t /*errors*/) {
    std::lock_guard alive(gate->Lock);
    if (gate->Alive) Receive(buffer, count);
  };
}

void TReadPortThread::DropDiscardedText() {
  const uint32_t discards = Shared.SerialPort.DiscardCount();
  if (discards == SeenDiscards_) return;
  SeenDiscards_ = discards;
  ReceivedText_.clear();
  HandedOver_ = false;
  Parser_.ClearPendingText();
}

void TReadPortThread::PortRead(const uint8_t *buffer, uint32_t count, uint32_t /*errors*/) {
  std::lock_guard gate(Shared.SerialPort.ReplyGate.Lock);
  Receive(buffer, count);
}

void TReadPortThread::Receive(const uint8_t *buffer, uint32_t count) {
  if (Shared.AppClosing.load()) return;
  // What was kept from before the port's last discard belongs to an earlier attempt.
  DropDiscardedText();
  // A block that comes before the last one was parsed is added to it, so nothing is lost.
  if (!HandedOver_) ReceivedText_ = Parser_.PendingText();
  ReceivedText_.append(reinterpret_cast<const char *>(buffer), count);
  HandedOver_ = true;
  if (!Terminated_.load()) Parse();
}

void TReadPortThread::WriteLog(const std::vector<TParserLogLine> &lines) {
  for (const TParserLogLine &line : lines) Shared.Log.AddLine(line.Kind, line.Text);
}

void TReadPortThread::Parse() {
  // The frame thread opens an attempt under ReplyGate.Lock, so a reply is judged against the
  // request it was received for, and none is taken once a newer attempt has discarded it.
  TReplyGate &gate = Shared.SerialPort.ReplyGate;
  DropDiscardedText();
  if (!HandedOver_) { // nothing arrived since the last pass, or it was discarded
    Shared.SerialPort.EventReadReady.Set();
    return;
  }
  HandedOver_ = false;

  TModBus &modBus = Shared.ModBus;
  TReplyExpectation request;
  request.SlaveId = modBus.SlaveId;
  request.RequestFunction = modBus.RequestFunction;
  request.RequestAddress = modBus.RequestAddress;
  request.RequestQuantity = modBus.RequestQuantity;
  request.CurrentRegister = modBus.CurrentRegister;
  request.ByteCountPosition = modBus.ByteCountPosition;
  request.MinReplyLength = modBus.MinReplyLength;
  request.ProtocolMode = modBus.ProtocolMode;
  request.Busy = modBus.Busy;
  request.RequestValue = gate.RequestValue;
  request.Awaited = gate.Awaited;

  std::vector<TParserLogLine> lines;
  const TParseOutcome out = Parser_.Parse(ReceivedText_, request, Shared.CommonDatas.WriteLog, lines);
  WriteLog(lines);
  if (out.FramesEnded > 0) {
    gate.RepliesSeen += out.FramesEnded;
    gate.ReplySeen.notify_all();
  }
  if (!request.Awaited) {
    // Nothing waits for it (a late reply to an attempt that was given up): dropped, logged,
    // and the state of the reply that was taken stays as it is.
    Shared.SerialPort.EventReadReady.Set();
    return;
  }
  if (out.ReplyByteCount) modBus.ReplyByteCount = *out.ReplyByteCount;

  switch (out.Result) {
  case TParseResult::Waiting:
    break;
  case TParseResult::Rejected:
    modBus.ClearLastData();
    break;
  case TParseResult::Accepted:
    gate.Awaited = false; // a second answer to the same request is not taken for the next one
    modBus.ReplyValid = true;
    modBus.LastFunction = out.Function;
    modBus.LastRegister = out.Register;
    modBus.LastData.Set(out.Data);
    if (out.Value) modBus.LastValue = *out.Value;
    if (out.ValueStored) Shared.EventResponseStored.Set();
    break;
  }
  Shared.SerialPort.EventReadReady.Set();
  if (out.Result == TParseResult::Accepted) Shared.EventPortStringName.Set();
}
