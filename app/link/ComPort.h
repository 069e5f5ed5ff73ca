#pragma once
// The application's serial port and its reader thread. The reader reads a block only after
// EventReadReady was signalled, and hands each block over on the reader thread itself, with
// ReplyGate.Lock held, to the receive handler (the reply parser's, TReadPortThread). A port
// that received its blocks through a message loop would leave a block read but not yet parsed
// while the sender opens the next attempt; handing over in the same step as the read closes
// that gap and wakes no other thread for a block.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Event.h"
#include "SerialDevice.h"

class TCommonDatas;

// Which request a reply may answer, shared by the frame thread and the reply parser. The frame
// thread opens each attempt under Lock; the parser accepts a reply only while an attempt is open
// and closes it with the reply it accepts. A reply that comes while none is open answers nothing.
//
// A request may still be owed replies after it was answered (it was sent more than once) or
// after its connection ended (it went out without its answer): the replies that came are
// counted (every frame the parser cut out, every reply the port dropped at an open), and the
// next request's first attempt waits for the rest before it goes out. What is counted outlasts
// the connection, since the line does: the next connection's first request waits for the
// replies the last one was still owed.
struct TReplyGate {
  std::mutex Lock;
  std::condition_variable ReplySeen; // RepliesSeen grew, or a waiter is to look again
  bool Awaited = false;      // an attempt is open: a request waits for its reply
  uint16_t RequestValue = 0; // the request's second word, as a write echoes it
  uint32_t RepliesSeen = 0;  // replies that ended since the request's first attempt
  uint32_t AttemptsSent = 0; // attempts of that request that went out
  std::chrono::steady_clock::time_point LastSent; // when the last of them went out

  // Makes a waiter for owed replies look at its stop condition again. The lock is taken between
  // the change of that condition and the notification, so a waiter that has just found it false
  // is already waiting when notified (no test can hit that gap; without the lock it is there).
  void Wake() {
    { std::lock_guard lock(Lock); }
    ReplySeen.notify_all();
  }
};

// Baud table: index -> bits per second.
inline constexpr unsigned ComPortBaudTable[] = {110, 300, 600, 1200, 2400, 4800, 9600,
                                                14400, 19200, 38400, 56000, 57600, 115200};

class TComPort {
public:
  // Receive callback: buffer, byte count, error bits. Runs on the reader thread.
  using TOnRead = std::function<void(const uint8_t *buffer, uint32_t count, uint32_t errors)>;

  explicit TComPort(const TCommonDatas &common);
  ~TComPort();
  TComPort(const TComPort &) = delete;
  TComPort &operator=(const TComPort &) = delete;

  bool IsOpen() const;
  void Open() { OpenPort(); }
  void Close() { ClosePort(); }
  void OpenPort();
  void ClosePort();

  // A number change while open ends the connection: through the owner's end of a connection
  // when one is set (SetConnectionEnd), which closes the port, and the port stays closed until
  // the owner opens it again as it begins any connection; without one the port closes and opens
  // again on the new number.
  void SetPortNumber(int n);
  void SetConnectionEnd(std::function<void()> end);
  int PortNumber() const { return PortNumber_; }
  void SetBaudIndex(uint8_t index);
  void SetByteSize(uint8_t index); // data bits - 5
  void SetParity(uint8_t parity);  // 0 none, 1 odd, 2 even, 3 mark, 4 space
  void SetStopBits(uint8_t stopBits); // 0 one, 1 one and a half, 2 two
  uint8_t BaudIndex() const { return BaudIndex_; }
  uint8_t ByteSizeIndex() const { return ByteSizeIndex_; }
  uint8_t Parity() const { return Parity_; }
  uint8_t StopBits() const { return StopBits_; }
  void SetInBufSize(uint32_t n); // only while closed and n > 0
  uint32_t InBufSize() const { return InBufSize_; }
  void SetWaitFullBuffer(bool value) { WaitFullBuffer_ = value; }
  bool WaitFullBuffer() const { return WaitFullBuffer_; }
  // Applies the line settings while open; false when the device refused them.
  bool ApplySettings();

  // Writes the whole buffer; true when every byte went out.
  bool Write(const uint8_t *buffer, size_t count);
  // The connection the port serves: a new one begins with every open, and when the user's end
  // of a connection disowns the one that was (DisownConnection). Each open also drops what the
  // device received while it was closed and what the parser kept of an earlier connection, and
  // no request waits for a reply until the first attempt on it opens one.
  uint32_t Connection() const { return Connection_.load(); }
  void DisownConnection() { Connection_.fetch_add(1); }
  // CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80; 0 when none is active or the query fails.
  uint32_t GetModemStatus() const;

  // The receive handler: the reader runs it itself, right after the read and with
  // ReplyGate.Lock held, so a block is judged against the attempt open when it was read.
  void SetOnRead(TOnRead handler);
  // No block is handed over any more (a block being handed over meanwhile still is).
  void ClearOnRead();
  // The device path of the open port (empty while closed).
  std::string DevicePath() const;

  // Drops what was received and not yet parsed: the device's input queue, and (through
  // DiscardCount) what the parser kept of earlier blocks. Call with ReplyGate.Lock held. Every reply
  // end (LF) among the dropped bytes counts in ReplyGate.RepliesSeen. Returns the number of
  // bytes dropped from the device's queue. Each open does it.
  size_t DiscardInput();
  // How often the input was discarded: text received under an older count is stale.
  uint32_t DiscardCount() const { return DiscardCount_.load(); }

  // Paces the reader: set by the frame sender and the reply parser, reset by the reader.
  TEvent EventReadReady;
  TReplyGate ReplyGate;

private:
  class TReadThread;

  const TCommonDatas &Common_;
  // The port's locks, always taken in this order: ReplyGate.Lock (which request a reply
  // answers), then ReadLock_ (a block's read and its hand-over, against DiscardInput), then
  // DeviceLock_ (the device's open and close, against writes and queries). OnReadLock_ is
  // taken alone.
  mutable std::mutex DeviceLock_;
  TSerialDevice Device_;
  std::string DevicePath_;
  std::unique_ptr<TReadThread> ReadThread_;
  std::shared_ptr<TOnRead> OnRead_; // runs on the reader thread
  std::mutex OnReadLock_;
  std::mutex ReadLock_;
  std::function<void()> ConnectionEnd_; // the owner's end of a connection, or none
  std::atomic<uint32_t> DiscardCount_{0};
  uint8_t BaudIndex_ = 12;
  uint8_t ByteSizeIndex_ = 3;
  uint8_t Parity_ = 0;
  uint8_t StopBits_ = 0;
  uint32_t InBufSize_ = 1000;
  std::atomic<bool> WaitFullBuffer_{false};
  int PortNumber_ = 1;
  std::atomic<uint32_t> Connection_{0};

  friend class TReadThread;
};
