#pragma once
// The frame thread: writes the queued frames to the serial port with up to SendAttempts
// attempts each, waits for the answer after each attempt, logs the exchange, and closes the
// connection when every attempt failed. Each one is a job of the shared objects' frame worker
// (TLinkWorker), which runs them one after another on one persistent system thread instead of
// starting a thread per frame; its waits and attempts are those of a thread of its own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "UnitSharedObjects.h"

// What a frame asks for, read back from its text.
struct TRequestInFlight {
  uint8_t Function = 0;
  uint16_t Address = 0;
  uint16_t Value = 0;       // characters 10-13: quantity, or the value written
  bool HasShape = false;    // a function whose reply the link knows
  TReplyShape Shape;
  uint16_t Quantity = 0;
};

class TRWThread : public TLinkThread {
public:
  // Creates a frame thread for the frames in the frame list and starts it on the frame worker.
  static std::shared_ptr<TRWThread> Create(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode,
                                           std::string label, bool commandFlag);

  // Set once the thread's first attempt may go out (what the line still owed has come, or can
  // no longer come): a sequence counts its wait for the answer from here.
  const TEvent &AttemptsBegin() const { return AttemptsBegin_; }

  const bool CommandFlag;        // a command sequence's frame; a status read's is logged "Get state - "
  const uint8_t Mode;            // 0 Modbus ASCII
  std::string FrameText;         // the frame as logged
  std::string LogLine;           // the last plain log line
  const int32_t ResponseTimeout; // ms, wait for an answer per attempt
  const int32_t SendErrorPause;  // ms, pause after a failed send
  const int32_t SendAttempts;
  const bool Quiet;              // no log output at all
  const std::string Label;

protected:
  void Execute() override;
  void Done() override;

private:
  TRWThread(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, std::string label, bool commandFlag);
  // How a frame's attempt, or all of its attempts, ended.
  enum class TSendOutcome {
    Sent,     // the attempt went out and waits for its reply
    NotSent,  // the port refused the frame
    Answered, // a reply to the request was taken
    Failed,   // every attempt failed
    Ended,    // the thread was terminated (its connection ended): nothing more is done for it
  };
  // Lets the reader take the answer, then writes the frame when the modem lines are quiet.
  bool SendFrame(const TStrToPort &frame);
  void LogPlain(const std::string &line);
  // Sends the frame until it is answered, every attempt failed or the thread is terminated.
  TSendOutcome SendWithAttempts(const TStrToPort &frame, const TRequestInFlight &request);
  // The one wait for what the line owes, before anything new goes out. The last request that
  // went out may still be owed replies: to its other attempts when it went out more than once,
  // to the attempt still waiting when its connection ended. Read replies carry no address, so
  // one of them would be taken for the next request. Waits, with the port's ReplyGate.Lock held
  // in lock, until every attempt's reply came, the last one can no longer come (three response
  // time-outs after it went out) or the thread is terminated (Terminate
  // wakes this wait); what comes meanwhile the parser takes for nothing and logs. Not the
  // closing flag: a frame thread that left the wait for it would send its request on the way
  // out. A reply later than that wait is taken as the next request's answer.
  void AwaitOwedReplies(std::unique_lock<std::mutex> &lock);
  // Opens an attempt, lets the parser take a reply to the request and sends the frame, all
  // under the port's ReplyGate.Lock. The first attempt waits for the replies an earlier request
  // is still owed (AwaitOwedReplies) and records the request in ModBus; a repeated attempt
  // keeps what came, since it answers an earlier attempt of the same request. Answered when a
  // reply to an earlier attempt was taken meanwhile, Ended when the thread was terminated, else
  // Sent or NotSent.
  TSendOutcome SendAttempt(int32_t attempt, const TRequestInFlight &request, const TStrToPort &frame);
  // No request waits any more: a reply that still comes answers nothing.
  void CloseAttempt();

  TEvent AttemptsBegin_{false};
};
