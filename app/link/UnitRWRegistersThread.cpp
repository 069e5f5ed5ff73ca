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
      Timings_(TLinkTimings::From(shared.CommonDatas)), Submitted_(std::chrono::steady_clock::now()) {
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
  shared.JoinFinishedThreads();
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
  // A thread that was asked to end (the debugger's or the read-back's, as the connection ends)
  // starts nothing that would go on without it: ending the connection terminates under this
  // lock what it finds running.
  if (TLinkThread::RunningThreadTerminated()) thread->Terminate();
  shared.RWRegistersThread = thread;
  StartOn(shared.SequenceWorker, thread);
  return thread;
}

// ---- Steps -----------------------------------------------------------------------------------

bool TRWRegistersThread::StopRequested() const {
  if (Terminated() || Shared.AppClosing.load()) return true;
  return !IsCommandSequence && (Shared.ModBus.Busy.load() || Superseded.load());
}

bool TRWRegistersThread::AwaitUnlessStopped(const TEvent &event, int32_t ms) const {
  return Await(event, ms) && !StopRequested();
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

bool TRWRegistersThread::SendRegisterCommand(const TRWmbrReg &row, int32_t rowIndex) {
  {
    // Replies the line still owes an earlier request (one of an ended connection) are waited
    // for before the row's own time-out begins; the frame thread finds nothing owed then.
    std::unique_lock lock(Shared.SerialPort.ReplyGate.Lock);
    AwaitOwedReplies(Shared, lock, Timings_.ResponseTimeout, [this] { return StopRequested(); });
  }
  if (StopRequested()) return false;
  if (!Shared.SerialPort.IsOpen()) {
    Message = "No connection";
    Shared.Call([&prompt = Shared.Prompt, text = Message] { prompt.ShowMessage(text); });
    return false;
  }
  uint8_t requestCount = 0;
  const std::vector<uint8_t> bytes = BuildRowRequest(SlaveId, row, requestCount);
  Shared.ModBus.RequestCount = requestCount;
  return SendModbusFrame(Shared, Timings_, 0, IsCommandSequence, Label + " Line=" + std::to_string(rowIndex), bytes);
}

void TRWRegistersThread::Execute() {
  if (Shared.AppClosing.load()) return;
  if (WaitForPrevious) {
    // The wait counts from the submission: the sequence worker runs this one only once the one
    // it follows has ended, so it may already have used up some or all of it.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              Submitted_).count();
    const int32_t left = static_cast<int32_t>(std::max<int64_t>(int64_t{WaitTime} - waited, 0));
    bool idle = Await(Shared.EventSequenceIdle, left);
    if (Terminated()) return;
    // The one it follows has ended, but only in time when it ended within the wait.
    if (idle && Previous_ && Previous_->Ended_.load() > Submitted_ + std::chrono::milliseconds(WaitTime)) idle = false;
    Previous_.reset();
    if (!idle) {
      if (!Quiet) Shared.Log.AddLine(TLogKind::Error, "Command was not sent. The read/write thread is not ready.");
      return;
    }
    // The predecessor has ended and this one runs now: no longer idle.
    Shared.EventSequenceIdle.Reset();
  }
  if (StopRequested()) return;

  TModBus &modBus = Shared.ModBus;
  int32_t attempts = 0;
  RowIndex = 0;
  Progress = 0;
  if (modBus.Busy) ShowProgress();
  ErrorFlag = true;
  // When the current row first came back without the value it waits for.
  std::optional<std::chrono::steady_clock::time_point> repeatingSince;
  const auto line = [this] { return std::to_string(RowIndex); };

  while (RowIndex < static_cast<int32_t>(Rows.size()) && !Terminated()) {
    if (StopRequested()) return;
    if (attempts > 0) {
      Pause(RequestTimeout);
      if (StopRequested()) return;
    }
    const TRWmbrReg &row = Rows[static_cast<size_t>(RowIndex)];
    if (row.Func == 0) {
      Shared.EventResponseStored.Reset();
      Shared.EventPortStringName.Reset();
      ErrorFlag = false;
      ++RowIndex;
      continue;
    }

    if (!AwaitUnlessStopped(Shared.EventFrameThreadIdle, RequestTimeout)) {
      if (StopRequested()) return;
      SetErrorText("RW thread is not ready, line: " + line());
      if (++attempts < Timings_.ReadAttempts) continue;
      return;
    }
    if (StopRequested()) return;

    Shared.EventResponseStored.Reset();
    Shared.EventPortStringName.Reset();
    modBus.ReadBackDataStored = false;
    modBus.CurrentRegister = row.Address;
    if (!SendRegisterCommand(row, RowIndex)) {
      if (Terminated()) return;
      SetErrorText("Error sending commands sequence, line: " + line());
      modBus.NoResponse = 2;
      return;
    }
    Progress += row.Counts;
    if (modBus.Busy) ShowProgress();

    if (!AwaitUnlessStopped(Shared.EventPortStringName, RequestTimeout)) {
      if (StopRequested()) return;
      SetErrorText("No response to command sequence 1, line: " + line());
      modBus.NoResponse = 1;
      if (++attempts < Timings_.ReadAttempts) continue;
      return;
    }
    if (StopRequested()) return;

    // A write the driver confirmed: the window may follow it. A slave address it hands back
    // is where the rest of the sequence goes (the driver answers at its new address).
    if (row.Func >= 5 && Shared.Hooks.WriteConfirmed) {
      std::optional<uint8_t> slave;
      Shared.Call([&] { slave = Shared.Hooks.WriteConfirmed(row); });
      if (slave) SlaveId = *slave;
    }

    if (row.Func >= 1 && row.Func <= 4) {
      if (!AwaitUnlessStopped(Shared.EventResponseStored, RequestTimeout)) {
        if (StopRequested()) return;
        SetErrorText("No response to command sequence 2, line: " + line());
        modBus.NoResponse = 1;
        return;
      }
      if (StopRequested()) return;
      if (!modBus.ReplyValid) {
        SetErrorText("No response to command sequence 3, line: " + line());
        modBus.NoResponse = 1;
        return;
      }
      if (modBus.LastFunction != row.Func) {
        SetErrorText("Modbus received responce error, line: " + line());
        return;
      }
      ReplyRegister = row.Address;
      if (Shared.Hooks.DispatchResponse)
        Shared.Call([&dispatch = Shared.Hooks.DispatchResponse, reg = ReplyRegister] { dispatch(reg); });

      if (row.Check && modBus.LastValue != static_cast<int32_t>(row.ExpectedValue)) {
        if (row.RepeatUntilEqual) {
          // A row that waits for a value gives up when the driver has not reported it for
          // RepeatTimeout ms.
          const auto now = std::chrono::steady_clock::now();
          if (!repeatingSince) repeatingSince = now;
          if (now - *repeatingSince < std::chrono::milliseconds(RepeatTimeout)) {
            ShowProgress();
            Pause(RepeatDelay);
            attempts = 0;
            continue;
          }
        }
        SetErrorText("Data transfer not finished, line: " + line());
        ReleaseLink(false);
        return;
      }
    }
    ErrorFlag = false;
    ++RowIndex;
    attempts = 0;
    repeatingSince.reset();
  }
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

void TRWRegistersThread::Done() {
  TModBus &modBus = Shared.ModBus;
  // Only a shutdown leaves the result unshown: a sequence that the closing of the connection
  // ended (a refused driver, a line given up) shows that it failed, even when its last reply
  // had come, so no earlier "successful" stays on the panel.
  if (Terminated() && !Shared.AppClosing.load()) ErrorFlag = true;
  if (!Terminated() || !Shared.AppClosing.load()) ShowResult();
  if (IsCommandSequence) ReleaseLink(true);

  // The next step of the connect chain is decided under the lock and started on the main
  // thread after it is released.
  std::function<void()> next;
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    if (Shared.PrevRWRegistersThread.get() == this) Shared.PrevRWRegistersThread.reset();
    if (Shared.RWRegistersThread.get() == this) Shared.RWRegistersThread.reset();
    Ended_ = std::chrono::steady_clock::now();
    Shared.EventSequenceIdle.Set();
    // Only a step of the chain that runs now goes on with it: a connect's chain is never ended
    // or advanced by a step of an earlier connection that ends late.
    if (modBus.Connecting && !Shared.AppClosing.load() && Connection() == Shared.SerialPort.Connection()) {
      if (Label == "GetVersionInfo") {
        next = Shared.Hooks.GetMapsInfo;
      } else if (Label == "GetMapsInfo") {
        next = Shared.Hooks.GetInitialInformation;
      } else if (Label == "GetInitialInformation") {
        next = [&window = Shared.Window] { window.RefreshBreakPoints(); };
        modBus.Connecting = false;
      }
    }
  }
  if (next) Shared.Post(std::move(next));
}
