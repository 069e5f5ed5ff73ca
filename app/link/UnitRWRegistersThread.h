#pragma once
// The command-sequence thread: sends a labelled list of register requests row by row, waits for
// the frame thread and the replies, checks what came back, has read replies dispatched to the
// device state, repeats rows that wait for a value, and shows its progress and result. Each one
// is a job of the shared objects' sequence worker (TLinkWorker), run in submission order on one
// persistent system thread rather than on a thread of its own.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"
#include "UnitSharedObjects.h"

// The request bytes of one row (slave, function, address, then by function); the quantity the
// row reports as RequestCount comes back in requestCount.
std::vector<uint8_t> BuildRowRequest(uint8_t slave, const TRWmbrReg &row, uint8_t &requestCount);

class TRWRegistersThread : public TLinkThread {
public:
  // Starts a sequence at once and makes it the running one (RWRegistersThread), under
  // ThreadLock. The caller has decided under RequestLock that none runs.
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
  TRWRegistersThread(TSharedObjects &shared, uint8_t slave, const TRegistersArray &rows, bool isCommandSequence,
                     std::string label, bool waitForPrevious, int32_t waitTime);
  static void Launch(const std::shared_ptr<TRWRegistersThread> &thread);

  bool SendRegisterCommand(const TRWmbrReg &row, int32_t rowIndex);
  void SetErrorText(const std::string &text);
  void ShowProgress();
  void ShowResult();
  void SetStatePolling(bool enabled);
  // The link is free for the next command (ModBus.Busy cleared) and the status polling goes on,
  // unless a follower takes the link over (unlessFollowed) or the connection has ended.
  void ReleaseLink(bool unlessFollowed);
  // Waits for the event; false on a time-out and when the sequence is to stop.
  bool AwaitUnlessStopped(const TEvent &event, int32_t ms) const;

  const TLinkTimings Timings_;
  const std::chrono::steady_clock::time_point Submitted_; // a follower's wait counts from here
  std::shared_ptr<TRWRegistersThread> Previous_;          // the sequence a follower waits for
  std::atomic<std::chrono::steady_clock::time_point> Ended_{}; // when it set EventSequenceIdle
};
