#include "UnitRWRegistersThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include "UnitCommonDatas.h"
#include "UnitModbus.h"
#include "UnitReadWriteThread.h"

std::vector<uint8_t> BuildRowRequest(uint8_t slave, const TRWmbrReg &row, uint8_t &requestCount) {
  const auto high = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  const auto low = [](uint16_t v) { return static_cast<uint8_t>(v & 0xFF); };
  const auto dataAt = [&](size_t i) -> uint8_t { return i < row.Data.size() ? row.Data[i] : 0; };
  std::vector<uint8_t> bytes{slave, row.Func, high(row.Address), low(row.Address)};
  requestCount = 0;
  switch (row.Func) {
  case 1: case 2: case 3: case 4:
    bytes.insert(bytes.end(), {high(row.Count), low(row.Count)});
    requestCount = low(row.Count);
    break;
  case 5:
    bytes.insert(bytes.end(), {static_cast<uint8_t>(dataAt(1) != 0 ? 0xFF : 0x00), 0x00});
    break;
  case 6:
    bytes.insert(bytes.end(), {dataAt(0), dataAt(1)});
    break;
  case 15: case 16: {
    std::vector<uint8_t> data = row.Data;
    if (data.size() % 2 != 0) data.push_back(0);
    bytes.insert(bytes.end(), {high(row.Count), low(row.Count), static_cast<uint8_t>(data.size())});
    const size_t wanted = 2u * row.Count;
    data.resize(wanted, 0); // zero-filled where Data is shorter, cut where it is longer
    bytes.insert(bytes.end(), data.begin(), data.end());
    break;
  }
  default:
    bytes.insert(bytes.end(), {0, 0});
    break;
  }
  return bytes;
}

// ---- Creation --------------------------------------------------------------------------------

TRWRegistersThread::TRWRegistersThread(TSharedObjects &shared, uint8_t slave, const TRegistersArray &rows,
                                       bool isCommandSequence, std::string label, bool waitForPrevious,
                                       int32_t waitTime)
    : TLinkThread(shared), WaitForPrevious(waitForPrevious), WaitTime(waitTime), IsCommandSequence(isCommandSequence),
      RequestTimeout(shared.CommonDatas.TotalTimeout()), RepeatDelay(shared.CommonDatas.CycleReadDelay()),
      RepeatTimeout(shared.CommonDatas.RepeatUntilEqualTimeout),
      Quiet(!shared.CommonDatas.WriteLog), SlaveId(slave), Rows(rows), Label(std::move(label)),
      Timings_(TLinkTimings::From(shared.CommonDatas)),
      FrameBound_(Timings_.SendAttempts * (Timings_.ResponseTimeout + Timings_.ComPortTimeout) + Timings_.TotalTimeout),
      Submitted_(std::chrono::steady_clock::now()) {
  Superseded = isCommandSequence; // no effect on a command sequence
  HasFollower = false;
  Shared.EventSequenceIdle.Reset();
  Shared.ModBus.SequenceFailed = 0;
  ErrorFlag = false;
  ErrorText.clear();
}

std::shared_ptr<TRWRegistersThread> TRWRegistersThread::Create(TSharedObjects &shared, uint8_t slave,
                                                               const TRegistersArray &rows, bool isCommandSequence,
                                                               std::string label) {
  return CreateAfter(shared, slave, rows, isCommandSequence, std::move(label), false, 1);
}

std::shared_ptr<TRWRegistersThread> TRWRegistersThread::CreateAfter(TSharedObjects &shared, uint8_t slave,
                                                                    const TRegistersArray &rows,
                                                                    bool isCommandSequence, std::string label,
                                                                    bool waitForPrevious, int32_t waitTime) {
  TCriticalSectionGuard lock(shared.ThreadLock);
  // A sequence still in RWRegistersThread has not cleared itself yet, so it will signal
  // EventSequenceIdle when it ends. When none is left there is nothing to wait for.
  const std::shared_ptr<TRWRegistersThread> running = shared.RWRegistersThread;
  const bool follow = waitForPrevious && running;
  if (follow) {
    running->Superseded = true;
    running->HasFollower = true;
    shared.PrevRWRegistersThread = running;
  }
  std::shared_ptr<TRWRegistersThread> thread(
      new TRWRegistersThread(shared, slave, rows, isCommandSequence, std::move(label), follow, waitTime));
  if (follow) thread->Previous_ = running;
  shared.RWRegistersThread = thread;
  Launch(thread, &shared.SequenceWorker);
  return thread;
}

// ---- The sequence ------------------------------------------------------------------------------

void TRWRegistersThread::Execute() {
  if (Shared.AppClosing.load() || !TakeTurn() || StopRequested()) return;
  RowIndex = 0;
  Progress = 0;
  if (Shared.ModBus.Busy) ShowProgress();
  ErrorFlag = true;
  while (RowIndex < static_cast<int32_t>(Rows.size()) && !Terminated())
    if (RunRow(Rows[static_cast<size_t>(RowIndex)]) == TStep::End) return;
  // Ended from outside (the connection was closed) before its last row: not a success.
  if (RowIndex < static_cast<int32_t>(Rows.size())) {
    ErrorFlag = true;
    return;
  }
  // A read that a command superseded while its last row was answered leaves the link to that
  // command: the busy mark is the command's until it has run.
  if (StopRequested()) return;
  ReleaseLink(false);
}

bool TRWRegistersThread::TakeTurn() {
  if (!WaitForPrevious) return true;
  // The wait counts from the submission: the sequence worker runs this one only once the one
  // it follows has ended, so it may already have used up some or all of it.
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Submitted_).count();
  const int32_t left = static_cast<int32_t>(std::max<int64_t>(int64_t{WaitTime} - waited, 0));
  bool idle = Await(Shared.EventSequenceIdle, left);
  if (Terminated()) return false;
  // The one it follows has ended, but only in time when it ended within the wait.
  if (idle && Previous_ && Previous_->EndedAt_.load() > Submitted_ + std::chrono::milliseconds(WaitTime)) idle = false;
  Previous_.reset();
  if (!idle) {
    if (!Quiet) Shared.Log.AddLine(TLogKind::Error, std::string(MsgCommandNotSent));
    return false;
  }
  // The predecessor has ended and this one runs now: no longer idle.
  Shared.EventSequenceIdle.Reset();
  return true;
}

TRWRegistersThread::TStep TRWRegistersThread::RunRow(const TRWmbrReg &row) {
  if (StopRequested()) return TStep::End;
  if (Attempts_ > 0 && (!Pause(RequestTimeout) || StopRequested())) return TStep::End;
  if (row.Func == 0) {
    Shared.EventResponseStored.Reset();
    Shared.EventPortStringName.Reset();
    return RowDone();
  }
  switch (AwaitStep(Shared.EventFrameThreadIdle, RequestTimeout)) {
  case TWait::Stopped: return TStep::End;
  case TWait::TimedOut: return Retry("RW thread is not ready, line: ");
  case TWait::Set: break;
  }
  TModBus &modBus = Shared.ModBus;
  Shared.EventResponseStored.Reset();
  Shared.EventPortStringName.Reset();
  modBus.ReadBackDataStored = false;
  modBus.CurrentRegister = row.Address;
  const std::shared_ptr<TRWThread> frame = SendRegisterCommand(row, RowIndex);
  if (!frame) return Terminated() ? TStep::End : Fail("Error sending commands sequence, line: ", 2);
  Progress += row.Counts;
  if (modBus.Busy) ShowProgress();
  switch (AwaitAnswer(*frame)) {
  case TWait::Stopped: return TStep::End;
  case TWait::TimedOut: return Retry("No response to command sequence 1, line: ", 1);
  case TWait::Set: break;
  }
  return TakeAnswer(row);
}

TRWRegistersThread::TStep TRWRegistersThread::TakeAnswer(const TRWmbrReg &row) {
  // A write the driver confirmed: the window may follow it. A slave address it hands back is
  // where the rest of the sequence goes (the driver answers at its new address).
  if (row.Func >= 5 && Shared.Hooks.WriteConfirmed) {
    std::optional<uint8_t> slave;
    Shared.Call([&] { slave = Shared.Hooks.WriteConfirmed(row); });
    if (slave) SlaveId = *slave;
  }
  if (row.Func >= 1 && row.Func <= 4) return TakeReadReply(row);
  return RowDone();
}

TRWRegistersThread::TStep TRWRegistersThread::TakeReadReply(const TRWmbrReg &row) {
  switch (AwaitStep(Shared.EventResponseStored, RequestTimeout)) {
  case TWait::Stopped: return TStep::End;
  case TWait::TimedOut: return Fail("No response to command sequence 2, line: ", 1);
  case TWait::Set: break;
  }
  TModBus &modBus = Shared.ModBus;
  if (!modBus.ReplyValid) return Fail("No response to command sequence 3, line: ", 1);
  if (modBus.LastFunction != row.Func) return Fail("Modbus received responce error, line: ");
  ReplyRegister = row.Address;
  if (Shared.Hooks.DispatchResponse)
    Shared.Call([&dispatch = Shared.Hooks.DispatchResponse, reg = ReplyRegister] { dispatch(reg); });
  if (row.Check && modBus.LastValue != static_cast<int32_t>(row.ExpectedValue)) return ValueDiffers(row);
  return RowDone();
}

TRWRegistersThread::TStep TRWRegistersThread::ValueDiffers(const TRWmbrReg &row) {
  if (row.RepeatUntilEqual) {
    // A row that waits for a value gives up when the driver has not reported it for
    // RepeatTimeout ms.
    const auto now = std::chrono::steady_clock::now();
    if (!RepeatingSince_) RepeatingSince_ = now;
    if (now - *RepeatingSince_ < std::chrono::milliseconds(RepeatTimeout)) {
      ShowProgress();
      Pause(RepeatDelay);
      Attempts_ = 0;
      return TStep::Again;
    }
  }
  SetErrorText("Data transfer not finished, line: " + std::to_string(RowIndex));
  ReleaseLink(false);
  return TStep::End;
}

TRWRegistersThread::TStep TRWRegistersThread::RowDone() {
  ErrorFlag = false;
  ++RowIndex;
  Attempts_ = 0;
  RepeatingSince_.reset();
  return TStep::Done;
}

TRWRegistersThread::TStep TRWRegistersThread::Retry(const std::string &text, uint8_t noResponse) {
  SetErrorText(text + std::to_string(RowIndex));
  if (noResponse) Shared.ModBus.NoResponse = noResponse;
  return ++Attempts_ < Timings_.ReadAttempts ? TStep::Again : TStep::End;
}

TRWRegistersThread::TStep TRWRegistersThread::Fail(const std::string &text, uint8_t noResponse) {
  SetErrorText(text + std::to_string(RowIndex));
  if (noResponse) Shared.ModBus.NoResponse = noResponse;
  return TStep::End;
}

// ---- Steps -----------------------------------------------------------------------------------

bool TRWRegistersThread::StopRequested() const {
  if (Terminated() || Shared.AppClosing.load()) return true;
  return !IsCommandSequence && (Shared.ModBus.Busy.load() || Superseded.load());
}

TRWRegistersThread::TWait TRWRegistersThread::AwaitStep(const TEvent &event, int32_t ms) const {
  const bool set = Await(event, ms);
  if (StopRequested()) return TWait::Stopped;
  return set ? TWait::Set : TWait::TimedOut;
}

TRWRegistersThread::TWait TRWRegistersThread::AwaitAnswer(const TRWThread &frame) const {
  // The frame thread waits no longer than three response time-outs for what the line owes.
  Await(frame.AttemptsBegin(), 3 * Timings_.ResponseTimeout + FrameBound_); // the answer's wait counts from here
  if (StopRequested()) return TWait::Stopped;
  if (Await(Shared.EventPortStringName, RequestTimeout)) return StopRequested() ? TWait::Stopped : TWait::Set;
  if (StopRequested()) return TWait::Stopped;
  // The row has waited its time. The frame thread may still be trying (its attempts outlast
  // the row's time-out, or a loaded machine held it up): what it logs and does at its end comes
  // before the row's time-out, whichever thread the machine runs first.
  AwaitFinished(frame, FrameBound_);
  return StopRequested() ? TWait::Stopped : TWait::TimedOut;
}

void TRWRegistersThread::SetErrorText(const std::string &text) {
  ErrorText = text;
  if (!text.empty()) ErrorFlag = true;
  if (!Quiet) Shared.Log.AddLine(TLogKind::Error, text);
}

void TRWRegistersThread::SetStatePolling(bool enabled) {
  Shared.Call([&window = Shared.Window, enabled] { window.SetStatePolling(enabled); });
}

void TRWRegistersThread::ShowProgress() {
  const int32_t progress = Progress;
  // Posted: the sequence does not wait for the display, and the displays keep their order.
  Shared.Post([&window = Shared.Window, progress] {
    window.SetStateShapeColor(ColorYellow);
    std::string caption = window.CommunicationStateCaption();
    if (caption.find("........") != std::string::npos) caption = "Data transferring";
    else caption += ".";
    window.SetCommunicationStateCaption(caption);
    window.SetCommandsTransferredCaption("Commands transferred: " + std::to_string(progress));
  });
}

void TRWRegistersThread::ShowResult() {
  const bool failed = ErrorFlag.load();
  const bool command = IsCommandSequence;
  Shared.Call([&shared = Shared, failed, command] {
    IWindowNotifications &window = shared.Window;
    // A failure is counted on the main thread, where the watchdog reads the counts and a
    // connect resets them, and only while the sequence's connection lasts: the sequences of an
    // ended connection count nothing against the next one.
    if (failed) {
      TModBus &modBus = shared.ModBus;
      modBus.FailedSequenceCount = static_cast<uint8_t>(modBus.FailedSequenceCount + 1);
      modBus.SequenceFailed = 1;
    }
    window.SetStateShapeColor(ColorGreen);
    if (failed) {
      window.SetStateShapeColor(ColorRed);
      window.ShowCommunicationResult("Data transfer result: failed ", ColorRed);
    } else if (command) {
      window.ShowCommunicationResult("Data transfer result:  successful", ColorGreen);
    }
    if (shared.SerialPort.IsOpen()) {
      window.SetCommunicationStateCaption("Com port ready");
    } else {
      window.SetCommunicationStateCaption("Not Connected");
      window.SetStateShapeColor(ColorWhite);
      window.SetPortConnectedCaption("");
    }
    if (failed && !command) window.SetStatePolling(false);
  });
}

std::shared_ptr<TRWThread> TRWRegistersThread::SendRegisterCommand(const TRWmbrReg &row, int32_t rowIndex) {
  if (StopRequested()) return nullptr;
  if (!Shared.SerialPort.IsOpen()) {
    Message = "No connection";
    Shared.Call([&prompt = Shared.Prompt, text = Message] { prompt.ShowMessage(text); });
    return nullptr;
  }
  uint8_t requestCount = 0;
  const std::vector<uint8_t> bytes = BuildRowRequest(SlaveId, row, requestCount);
  Shared.ModBus.RequestCount = requestCount;
  return StartModbusFrame(Shared, Timings_, 0, IsCommandSequence, Label + " Line=" + std::to_string(rowIndex), bytes);
}

void TRWRegistersThread::ReleaseLink(bool unlessFollowed) {
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    // Whether a follower came is decided under this lock, where submission gives it one. Only
    // while its connection lasts: a command of a later connection holds the link now.
    if ((unlessFollowed && HasFollower) || Connection() != Shared.SerialPort.Connection()) return;
    Shared.ModBus.Busy = false;
  }
  SetStatePolling(true);
}

std::function<void()> TRWRegistersThread::NextChainStep() const {
  if (Label == LabelGetVersionInfo) return Shared.Hooks.GetMapsInfo;
  if (Label == LabelGetMapsInfo) return Shared.Hooks.GetInitialInformation;
  if (Label == LabelGetInitialInformation)
    return [&shared = Shared] {
      shared.ModBus.Connecting = false;
      shared.Window.RefreshBreakPoints();
    };
  return {};
}

void TRWRegistersThread::Done() {
  // A sequence the end of its connection cut short did not succeed, even when its last reply
  // had come: after a refused driver or a line given up it shows so, and no earlier
  // "successful" stays on the panel. After the user's end and at shutdown its connection is
  // disowned, and nothing of this reaches the window.
  if (Terminated()) ErrorFlag = true;
  ShowResult();
  if (IsCommandSequence) ReleaseLink(true);
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    if (Shared.PrevRWRegistersThread.get() == this) Shared.PrevRWRegistersThread.reset();
    if (Shared.RWRegistersThread.get() == this) Shared.RWRegistersThread.reset();
    EndedAt_ = std::chrono::steady_clock::now();
    Shared.EventSequenceIdle.Set();
  }
  // The connect chain goes on with its next step, whether or not this one succeeded, on the
  // main thread, while the chain runs and this sequence's connection lasts (Post): a chain is
  // never advanced or ended by a step of an earlier connection that ends late.
  if (const std::function<void()> next = NextChainStep())
    Shared.Post([&modBus = Shared.ModBus, next] {
      if (modBus.Connecting) next();
    });
}
