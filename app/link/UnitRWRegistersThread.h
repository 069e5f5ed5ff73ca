#pragma once
// The command-sequence thread: sends a labelled list of register requests row by row, waits for
// the frame thread and the replies, checks what came back, has read replies dispatched to the
// device state, repeats rows that wait for a value, and shows its progress and result. Each one
// is a job of the shared objects' sequence worker (TLinkWorker), run in submission order on one
// persistent system thread rather than on a thread of its own.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitSharedObjects.h"

class TRWThread;

// The request bytes of one row (slave, function, address, then by function); the quantity the
// row reports as RequestCount comes back in requestCount.
std::vector<uint8_t> BuildRowRequest(uint8_t slave, const TRWmbrReg &row, uint8_t &requestCount);

class TRWRegistersThread : public TLinkThread {
public:
  // Starts a sequence at once and makes it the running one (RWRegistersThread), under
  // ThreadLock. The caller has decided under RequestLock that none runs. The same as
  // CreateAfter without a wait for the one before.
  static std::shared_ptr<TRWRegistersThread> Create(TSharedObjects &shared, uint8_t slave, const TRegistersArray &rows,
                                                    bool isCommandSequence, std::string label);
  // Starts a sequence that waits up to waitTime ms for the running one to end, under
  // ThreadLock: the running one is marked superseded, gets a follower and becomes
  // PrevRWRegistersThread; the new one becomes RWRegistersThread. When none runs any more the
  // new one simply starts.
  static std::shared_ptr<TRWRegistersThread> CreateAfter(TSharedObjects &shared, uint8_t slave,
                                                         const TRegistersArray &rows, bool isCommandSequence,
                                                         std::string label, bool waitForPrevious, int32_t waitTime);

  // True when asked to end, when the application closes, or (read sequences only) when a
  // command is under way or replaced this sequence.
  bool StopRequested() const;

  // Fields in the original order.
  const bool WaitForPrevious;
  const int32_t WaitTime;
  std::atomic<bool> ErrorFlag{false};
  std::string ErrorText;
  std::string Message;
  int32_t RowIndex = 0;
  int32_t Progress = 0;
  uint16_t ReplyRegister = 0;
  const bool IsCommandSequence;
  std::atomic<bool> Superseded{false};
  const int32_t RequestTimeout; // ms, per wait of a row
  const int32_t RepeatDelay;    // ms, between repeats of a row that waits for a value
  const int32_t RepeatTimeout;  // ms, how long a row that waits for a value repeats
  const bool Quiet;
  uint8_t SlaveId; // the driver's address; a confirmed change of it moves it
  std::atomic<bool> HasFollower{false};
  const TRegistersArray Rows;
  const std::string Label;

protected:
  void Execute() override;
  void Done() override;

private:
  // How one pass over the current row ended: the row is done (the next one follows), the same
  // row goes out again, or the sequence ends.
  enum class TStep { Done, Again, End };
  // How a wait of a row ended: what it waited for came, it did not come in time, or the
  // sequence is to stop (StopRequested) whatever came.
  enum class TWait { Set, TimedOut, Stopped };

  TRWRegistersThread(TSharedObjects &shared, uint8_t slave, const TRegistersArray &rows, bool isCommandSequence,
                     std::string label, bool waitForPrevious, int32_t waitTime);

  // A follower waits for the sequence it follows to end within WaitTime; false when it is not
  // to run (it was ended, or the one before did not end in time: logged).
  bool TakeTurn();
  // One pass over the row: a repeat's pause, the wait for the frame thread, the request, the
  // answer, and for a read the reply and its value.
  TStep RunRow(const TRWmbrReg &row);
  // The rest of a pass once the row's answer came: the write confirmed, the read reply taken.
  TStep TakeAnswer(const TRWmbrReg &row);
  // A read row's reply: stored, valid, of the row's function; dispatched; its value checked.
  TStep TakeReadReply(const TRWmbrReg &row);
  // A checked value that differs: the row is repeated while it may wait for the value, else
  // the sequence ends unfinished.
  TStep ValueDiffers(const TRWmbrReg &row);
  TStep RowDone();
  // The error line of the row; the row goes out again while it has attempts left.
  TStep Retry(const std::string &text, uint8_t noResponse = 0);
  // The error line of the row; the sequence ends.
  TStep Fail(const std::string &text, uint8_t noResponse = 0);

  // Builds the row's request and starts its frame thread; nothing when the sequence is to stop,
  // the port is closed (a message box "No connection") or the frame was not taken.
  std::shared_ptr<TRWThread> SendRegisterCommand(const TRWmbrReg &row, int32_t rowIndex);
  TWait AwaitStep(const TEvent &event, int32_t ms) const;
  // The row's answer: it may come as long as the row's frame thread tries, and the row waits
  // for it RequestTimeout from when that thread's first attempt could go out (the thread first
  // lets come what the line still owed), so it gives up only after its frame thread has.
  TWait AwaitAnswer(const TRWThread &frame) const;
  void SetErrorText(const std::string &text);
  void ShowProgress();
  void ShowResult();
  void SetStatePolling(bool enabled);
  // The link is free for the next command (ModBus.Busy cleared) and the status polling goes on,
  // unless a follower takes the link over (unlessFollowed) or the connection has ended.
  void ReleaseLink(bool unlessFollowed);
  // The connect chain's step that follows this one, when this one is a step of it.
  std::function<void()> NextChainStep() const;

  const TLinkTimings Timings_;
  const int32_t FrameBound_; // ms, longer than a frame thread runs once its attempts begin
  const std::chrono::steady_clock::time_point Submitted_; // a follower's wait counts from here
  std::shared_ptr<TRWRegistersThread> Previous_;          // the sequence a follower waits for
  std::atomic<std::chrono::steady_clock::time_point> EndedAt_{}; // when it set EventSequenceIdle
  int32_t Attempts_ = 0; // of the current row
  // When the current row first came back without the value it waits for.
  std::optional<std::chrono::steady_clock::time_point> RepeatingSince_;
};
