#pragma once
// Modbus ASCII framing (LRC, frame text, strict hexadecimal), the frame list, the frame sender
// and the Modbus state that the frame thread, the reply parser and the sequences share.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h" // TStrToPort

struct TSharedObjects;

// ---- Framing (pure) ------------------------------------------------------------------------

// Two's complement of the low byte of the sum of the bytes; 0 for no bytes.
uint8_t CalcLRC(const std::vector<uint8_t> &bytes);
uint8_t CalcLRC(const uint8_t *bytes, size_t count);

// ':' + two upper-case hexadecimal digits a byte + the LRC + CR LF.
std::string BuildModbusAsciiFrame(const std::vector<uint8_t> &bytes);

// Upper-case hexadecimal only: "0".."9", "A".."F". Lower case is not a hexadecimal digit here.
bool IsUpperHexDigit(char c);
// The value of text.substr(pos, count) read as upper-case hexadecimal (pos is 0-based);
// nothing when a character is missing or is not an upper-case hexadecimal digit.
std::optional<uint32_t> ReadUpperHex(std::string_view text, size_t pos, size_t count);
// value as count upper-case hexadecimal digits.
std::string UpperHex(uint32_t value, int count);

// Reply-length expectations the frame thread records for a request function (positions are
// 1-based as in the reply text). A read reply is ':' + slave, function, byte count and the
// data bytes + LRC + CR LF, that is 2 x byte count + 11 characters; a write echo is 17.
struct TReplyShape {
  uint8_t ByteCountPosition = 0; // text position of the byte count, 0 when the reply has none
  uint8_t MinReplyLength = 0;    // length before the byte count is known
  bool QuantityFromRequest = false; // read the quantity from characters 10-13 of the request
  uint16_t Quantity = 0;            // otherwise this quantity
};
// The shape for a function, nothing for a function the link does not know.
std::optional<TReplyShape> ReplyShapeFor(uint8_t function);
// Length of an exception reply (slave, function | 0x80, code).
inline constexpr size_t ExceptionReplyLength = 11;

// ---- The frame list --------------------------------------------------------------------------

// The frames the frame thread is to send; EventFrameListFree guards it between the sequence
// thread (which empties and fills it) and the frame thread (which holds it while it runs).
class TFrameList {
public:
  void Clear();
  void Append(const TStrToPort &frame);
  std::vector<TStrToPort> Frames() const;
  size_t Size() const;

private:
  mutable std::mutex Lock_;
  std::vector<TStrToPort> Frames_;
};

// ---- Modbus state ----------------------------------------------------------------------------

// A byte array written and read from several threads.
class TSharedBytes {
public:
  std::vector<uint8_t> Get() const;
  void Set(std::vector<uint8_t> bytes);
  void Clear();
  size_t Size() const;

private:
  mutable std::mutex Lock_;
  std::vector<uint8_t> Bytes_;
};

// The link state of the Modbus facade: what was asked, what was answered, whether a sequence
// runs. Written by the frame thread, the reply parser (main thread) and the sequence threads.
class TModBus {
public:
  TModBus(TSharedObjects &shared, uint8_t protocolMode, uint8_t slaveId);
  TModBus(const TModBus &) = delete;
  TModBus &operator=(const TModBus &) = delete;

  void ClearLastData() { LastData.Clear(); }
  // 2 x ReplyByteCount + MinReplyLength in ASCII, ReplyByteCount + MinReplyLength in RTU.
  int ExpectedReplyLength() const;

  TSharedObjects &Shared;

  std::atomic<uint16_t> CurrentRegister{0}; // register of the request row being sent
  std::atomic<uint8_t> ProtocolMode{0};     // 0 Modbus ASCII, 1 RTU
  std::atomic<uint8_t> SequenceFailed{0};   // a sequence ended with an error
  std::atomic<uint8_t> FailedSequenceCount{0};
  std::atomic<uint8_t> NoResponse{0};       // 1 no answer, 2 send failed
  std::atomic<bool> Busy{false};            // a command sequence is submitted or runs
  std::atomic<bool> Connecting{false};      // the connect chain runs
  std::atomic<bool> ReplyValid{false};      // the last reply passed every check
  std::atomic<uint8_t> LastFunction{0};
  std::atomic<uint16_t> LastRegister{0};
  std::atomic<int32_t> LastValue{0};
  std::atomic<uint8_t> RequestCount{0};     // quantity of the last read request, 0 after a write
  TSharedBytes LastData;                    // bytes of the last good reply, without the LRC
  std::atomic<uint8_t> ByteCountPosition{0};
  std::atomic<uint8_t> ReplyByteCount{0};
  std::atomic<uint8_t> MinReplyLength{0};
  std::atomic<uint8_t> RequestFunction{0};
  std::atomic<uint16_t> RequestAddress{0};
  std::atomic<uint16_t> RequestQuantity{0};
  std::atomic<uint8_t> SlaveId{1};          // the driver address replies must carry
  std::atomic<bool> ReadBackDataStored{false}; // the read-back stored a block (cleared per row)
};

// ---- Sending ---------------------------------------------------------------------------------

// Frames the request bytes (at least 6) as Modbus ASCII into the frame list and starts a frame
// thread for it. Mode 1 (RTU) sends nothing. False when nothing was sent.
bool SendModbusFrame(TSharedObjects &shared, uint8_t mode, bool commandFlag, std::string label,
                     const std::vector<uint8_t> &request);
// The same with time-outs the caller copied earlier (a sequence passes its own copy).
struct TLinkTimings;
bool SendModbusFrame(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, bool commandFlag,
                     std::string label, const std::vector<uint8_t> &request);
// Waits up to waitMs for EventFrameListFree, then empties the list.
bool ClearFrameList(TSharedObjects &shared, int32_t waitMs);
// Waits up to waitMs for EventFrameListFree, then appends the frame while holding it.
bool QueueFrame(TSharedObjects &shared, const TStrToPort &frame, int32_t waitMs);
