#pragma once
// The reply parser and what receives the port's blocks for it. Received blocks are collected
// into a pending text; whenever new text has arrived the parser cuts out one Modbus ASCII
// frame, checks it against what the frame thread asked for, stores the reply in ModBus and
// signals the answer events. All of it runs on the serial port's reader thread, under the
// port's ReplyGate.Lock (TComPort::SetOnRead), not on the main thread as a message
// handler would: a reply is judged in the same step as it is read, against the attempt that
// is open at that moment, and the main thread's load never holds an answer back past its
// time-out. What a reply changes on screen reaches the window through the sequences' calls
// to the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ComPort.h"
#include "LinkInterfaces.h"

struct TSharedObjects;

// ---- The parser (pure) -----------------------------------------------------------------------

// What the reply must answer: the request the frame thread recorded.
struct TReplyExpectation {
  uint8_t SlaveId = 1;
  uint8_t RequestFunction = 0;
  uint16_t RequestAddress = 0;
  uint16_t RequestQuantity = 0;
  uint16_t CurrentRegister = 0; // the register of the row being sent (read replies carry none)
  uint8_t ByteCountPosition = 0;
  uint8_t MinReplyLength = 0;
  uint8_t ProtocolMode = 0;
  bool Busy = false; // a command sequence runs; otherwise replies are logged as status reads
  // The request's second word as a write echoes it: the value (functions 5, 6) or the
  // quantity (15, 16).
  uint16_t RequestValue = 0;
  // A request waits for its reply. A reply that comes when none waits (a late one, or the
  // second answer to a repeated request) is discarded.
  bool Awaited = true;
};

// Rejection kinds and their log texts.
enum class TReplyError : int {
  None = 0,
  ModbusException = 1,
  Terminator = 2,
  Length = 3,
  SlaveId = 4,
  RegisterAddress = 5,
  Command = 6,
  Packet = 7,
  Lrc = 8,
  NotAwaited = 9, // a reply, but no request waits for it
};
const char *ReplyErrorText(TReplyError kind);
// " = Illegal Function" ... for codes 1 to 8, empty for others.
const char *ModbusExceptionName(uint32_t code);
// The report of an exception reply: the request, then the exception code of the frame.
std::string ModbusErrorText(const TReplyExpectation &request, const std::string &frame);

// A reply's length as the shape of its request gives it: the byte count at ByteCountPosition
// (0 when the shape has none; none read when the reply ends before it) and the length the reply
// must have with it. Nothing when the byte count's characters are not hexadecimal. The parser
// judges every reply by it.
struct TReplyLength {
  std::optional<uint8_t> ByteCount; // as read from the reply
  size_t Expected = 0;
};
std::optional<TReplyLength> ReplyLengthOf(const TReplyExpectation &request, const std::string &frame);

enum class TParseResult {
  Waiting,  // no complete frame yet: the text stays pending
  Rejected, // a frame failed a check
  Accepted, // a frame passed every check
};

struct TParseOutcome {
  TParseResult Result = TParseResult::Waiting;
  TReplyError Error = TReplyError::None;
  std::optional<uint8_t> ReplyByteCount; // the byte count, once read
  // Replies that ended in the text this pass consumed: the frame cut out, and every frame in
  // the damaged text dropped before it.
  uint32_t FramesEnded = 0;
  // Accepted replies:
  uint8_t Function = 0;
  uint16_t Register = 0;
  std::vector<uint8_t> Data; // every byte from the slave address to the last data byte
  std::optional<int32_t> Value; // read replies: the value (0 for a byte count of 0)
  bool ValueStored = false;     // read replies with data: EventResponseStored is to be set
};

// A log line the parser wants written (kind and text), in order.
struct TParserLogLine {
  TLogKind Kind;
  std::string Text;
};

// The longest reply a request can have: ':', slave, function, byte count, 255 data bytes,
// LRC, CR LF. A frame start with more text than this and no CR LF can never become a reply.
inline constexpr size_t LongestReplyLength = 1 + 2 * (3 + 255) + 2 + 2;
// The shortest frame that holds a slave address, a function and an LRC.
inline constexpr size_t ShortestFrameLength = 1 + 2 + 2 + 2 + 2;

// The parser with the text it keeps between hand-overs. One frame is parsed per call. Text
// without a frame start (':') is logged once and dropped.
class TReplyParser {
public:
  // receivedText: the pending text followed by what arrived since. writeLog: log lines wanted.
  TParseOutcome Parse(const std::string &receivedText, const TReplyExpectation &request, bool writeLog,
                      std::vector<TParserLogLine> &log);
  const std::string &PendingText() const { return PendingText_; }
  void ClearPendingText() { PendingText_.clear(); }

private:
  std::string PendingText_;
};

// ---- The port reader thread ------------------------------------------------------------------

// Receives the blocks and runs the parser on each one as it comes, on the serial port's reader
// thread itself (ReceiveHandler): the text of a reply is collected there, and only a complete
// frame wakes the side that waits for it. Its state is guarded by the port's ReplyGate.Lock.
class TReadPortThread {
public:
  explicit TReadPortThread(TSharedObjects &shared);
  // No parser pass runs after this; sets EventReadPortThreadDone.
  ~TReadPortThread();
  TReadPortThread(const TReadPortThread &) = delete;
  TReadPortThread &operator=(const TReadPortThread &) = delete;

  // Hands a block over from any thread (it takes ReplyGate.Lock): collects it and parses.
  void PortRead(const uint8_t *buffer, uint32_t count, uint32_t errors);
  // The receive handler for TComPort::SetOnRead: the same, run by the port's reader thread.
  TComPort::TOnRead ReceiveHandler();
  // No further parser pass is started.
  void Terminate();

  // Read only while no block is handed over.
  const std::string &PendingText() const { return Parser_.PendingText(); }
  const std::string &ReceivedText() const { return ReceivedText_; }

private:
  // Both with ReplyGate.Lock held.
  void Receive(const uint8_t *buffer, uint32_t count);
  void Parse();
  void LogReceived(const std::string &text);
  void WriteLog(const std::vector<TParserLogLine> &lines);
  // Forgets what was received before the serial port last discarded its input.
  void DropDiscardedText();

  struct TGate {
    std::mutex Lock;
    bool Alive = true;
  };

  TSharedObjects &Shared;
  TReplyParser Parser_;
  std::string ReceivedText_;
  bool HandedOver_ = false;   // ReceivedText_ holds text not yet parsed
  uint32_t SeenDiscards_ = 0; // the port's discard count the text belongs to

  std::atomic<bool> Terminated_{false};
  std::shared_ptr<TGate> Gate_ = std::make_shared<TGate>();
};
