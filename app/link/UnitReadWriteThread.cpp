/*
 * Sends every frame in the shared frame list in turn, each with a bounded number of attempts, and
 * waits for the reply the port reader accepts. Each attempt is opened under ReplyGate.Lock, so the
 * reader always judges a reply against the request that is recorded there. Before a request's
 * first attempt, the thread waits for the replies still owed to the previous request. A request
 * that gets no answer after all attempts ends the list, and the main thread then closes the port.
 * EventFrameThreadIdle is reset on construction and set again in Done, so it stays reset for as
 * long as the thread exists.
 */
#include "UnitReadWriteThread.h"

#include <chrono>

#include "UnitCommonDatas.h"

TRWThread::TRWThread(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode, std::string label,
                     bool commandFlag)
    : TLinkThread(shared), CommandFlag(commandFlag), Mode(mode), ResponseTimeout(timings.ResponseTimeout),
      SendErrorPause(timings.ComPortTimeout), SendAttempts(timings.SendAttempts), Quiet(timings.Quiet),
      Label(std::move(label)) {
  // The frame list is held with it (EventFrameListFree).
  Shared.EventFrameThreadIdle.Reset();
}

std::shared_ptr<TRWThread> TRWThread::Create(TSharedObjects &shared, const TLinkTimings &timings, uint8_t mode,
                                             std::string label, bool commandFlag) {
  // Launched on FrameWorker under ThreadLock, so it runs as a queued job and not on a thread of
  // its own.
  std::shared_ptr<TRWThread> thread(new TRWThread(shared, timings, mode, std::move(label), commandFlag));
  TCriticalSectionGuard lock(shared.ThreadLock);
  Launch(thread, &shared.FrameWorker);
  return thread;
}

void TRWThread::LogPlain(const std::string &line) {
  // LogLine keeps the last line even when Quiet or termination keeps it out of the log; the
  // failure message shows it.
  LogLine = line;
  if (!Terminated() && !Quiet) Shared.Log.AddLine(TLogKind::Plain, line);
}

bool TRWThread::SendFrame(const TStrToPort &frame) {
  Shared.SerialPort.EventReadReady.Set();
  // A nonzero modem status counts as a frame that was not sent, and the attempt then pauses before
  // the next one.
  if (Shared.SerialPort.GetModemStatus() != 0) return false;
  return Shared.SerialPort.Write(frame.data(), frame.size());
}

TRWThread::TSendOutcome TRWThread::SendAttempt(int32_t attempt, const TRequestInFlight &request,
                                               const TStrToPort &frame) {
  TReplyGate &gate = Shared.SerialPort.ReplyGate;
  std::unique_lock lock(gate.Lock);
  const bool first = attempt == 0;
  if (first) {
    // Counters are reset only after this wait, so replies owed to the previous request are not
    // counted against this one.
    AwaitOwedReplies(lock);
    AttemptsBegin_.Set();
  }
  // The connection ends (the thread is terminated) before its port closes, and the close takes
  // this lock: nothing goes out for an ended connection.
  if (Terminated()) return TSendOutcome::Ended;
  // The reader clears Awaited when it accepts a reply. A cleared Awaited here means a late reply
  // to an earlier attempt was accepted, so no further attempt goes out.
  if (!first && !gate.Awaited) return TSendOutcome::Answered; // the late reply to an earlier attempt was taken
  if (first) {
    gate.RepliesSeen = 0;
    gate.AttemptsSent = 0;
    TModBus &modBus = Shared.ModBus;
    modBus.RequestFunction = request.Function;
    modBus.RequestAddress = request.Address;
    modBus.ReplyByteCount = 0;
    if (request.HasShape) {
      modBus.ByteCountPosition = request.Shape.ByteCountPosition;
      modBus.MinReplyLength = request.Shape.MinReplyLength;
      modBus.RequestQuantity = request.Quantity;
    }
    gate.RequestValue = request.Value;
  }
  gate.Awaited = true;
  if (!first) LogPlain("Attempt " + std::to_string(attempt + 1) + "=> ");
  if (!SendFrame(frame)) return TSendOutcome::NotSent;
  ++gate.AttemptsSent;
  gate.LastSent = std::chrono::steady_clock::now();
  if (!Quiet) Shared.Log.AddLine(TLogKind::Sent, FrameText);
  return TSendOutcome::Sent;
}

void TRWThread::AwaitOwedReplies(std::unique_lock<std::mutex> &lock) {
  TReplyGate &gate = Shared.SerialPort.ReplyGate;
  // The condition-variable wait releases the gate lock so that the reader can parse. For example,
  // with ResponseTimeout 500 the wait lasts at most until 1500 ms after the last frame was sent.
  const auto deadline = gate.LastSent + 3 * std::chrono::milliseconds(ResponseTimeout);
  gate.ReplySeen.wait_until(lock, deadline, [&] {
    return gate.RepliesSeen >= gate.AttemptsSent || Terminated();
  });
}

void TRWThread::CloseAttempt() {
  TReplyGate &gate = Shared.SerialPort.ReplyGate;
  std::lock_guard lock(gate.Lock);
  // From now on, a late reply to any attempt is rejected as NotAwaited and leaves ModBus
  // unchanged.
  gate.Awaited = false;
}

TRWThread::TSendOutcome TRWThread::SendWithAttempts(const TStrToPort &frame, const TRequestInFlight &request) {
  for (int32_t attempt = 0; attempt < SendAttempts; ++attempt) {
    const TSendOutcome outcome = SendAttempt(attempt, request, frame);
    // A write that fails still uses up one attempt. With SendAttempts set to 3, three such
    // failures end in Failed.
    if (outcome == TSendOutcome::NotSent) {
      LogPlain("Error sending command");
      if (!Pause(SendErrorPause)) return TSendOutcome::Ended;
      continue;
    }
    if (outcome != TSendOutcome::Sent) return outcome;
    if (Await(Shared.EventPortStringName, ResponseTimeout)) return TSendOutcome::Answered;
    if (Terminated()) return TSendOutcome::Ended;
    if (!Quiet) Shared.Log.AddLine(TLogKind::Error, "No answer!");
    LogPlain("No answer to command");
  }
  return TSendOutcome::Failed;
}

void TRWThread::Execute() {
  const std::vector<TStrToPort> frames = Shared.FrameList.Frames();
  if (frames.empty()) {
    LogPlain("No data for transfer");
    return;
  }
  TModBus &modBus = Shared.ModBus;
  for (const TStrToPort &frame : frames) {
    if (Shared.AppClosing.load() || !Shared.SerialPort.IsOpen()) return;
    LogPlain("...");
    if (Terminated()) return;
    // A frame of fewer than 11 characters cannot hold ':', slave, function and address, and it
    // ends the whole list rather than only itself.
    if (frame.size() < 11) {
      LogPlain("Wrong data for transfer");
      return;
    }
    modBus.ClearLastData();
    modBus.ReplyValid = false;

    // What was asked, read back from the frame text (0-based: ':' is at 0).
    const std::string text(frame.begin(), frame.end());
    const auto function = ReadUpperHex(text, 3, 2);
    const auto address = ReadUpperHex(text, 5, 4);
    if (!function || !address) {
      LogPlain("Wrong Modbus Command");
      return;
    }
    const auto shape = ReplyShapeFor(static_cast<uint8_t>(*function));
    std::optional<uint32_t> quantity;
    if (shape) {
      // The quantity is read from the request's second word at position 9, or taken fixed from the
      // reply shape.
      quantity = shape->QuantityFromRequest ? ReadUpperHex(text, 9, 4) : std::optional<uint32_t>(shape->Quantity);
      if (!quantity) {
        LogPlain("Wrong Modbus Command");
        return;
      }
    }
    TRequestInFlight request;
    request.Function = static_cast<uint8_t>(*function);
    request.Address = static_cast<uint16_t>(*address);
    request.Value = static_cast<uint16_t>(ReadUpperHex(text, 9, 4).value_or(0));
    request.HasShape = shape.has_value();
    if (shape) {
      request.Shape = *shape;
      request.Quantity = static_cast<uint16_t>(*quantity);
    }

    // FrameText drops the leading ':' and is logged at each attempt that is sent.
    FrameText = (CommandFlag ? "" : "Get state - ") + text.substr(1);
    const TSendOutcome outcome = SendWithAttempts(frame, request);
    // The replies the request's other attempts are still owed, the next request waits for.
    CloseAttempt();
    if (outcome == TSendOutcome::Ended) return;
    if (outcome == TSendOutcome::Failed) {
      // Terminate comes first so that no later frame goes out. The line is copied because the call
      // runs later, on the main thread.
      Terminate();
      LogPlain("Communication failed. Port disconnected");
      const std::string line = LogLine;
      Shared.Call([&shared = Shared, line] {
        shared.Window.ClosePortAndResetUi();
        shared.Prompt.ShowMessage("Wrong connection or data transfer error: " + line);
        shared.Window.SetConnectButtonCaption("Connect");
      });
      return;
    }
  }
}

void TRWThread::Done() {
  // The frame list is free again with it (EventFrameListFree).
  Shared.EventFrameThreadIdle.Set();
}
