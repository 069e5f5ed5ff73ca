#include "ComPort.h"

#include <algorithm>

#include "PortNames.h"
#include "UnitCommonDatas.h"

// The reader: waits for received characters, then for EventReadReady, then reads one block and
// hands it to the receive handler at once. In normal mode it goes straight back to waiting for
// the descriptor, so each block is handed over as soon as it is read; slow mode pauses
// ComPortTimeoutRead ms after each block.
class TComPort::TReadThread {
public:
  TReadThread(TComPort &port)
      : Port_(port), Buffer_(port.InBufSize_), TimeoutRead_(port.Common_.ComPortTimeoutRead()),
        TimeoutHandle_(port.Common_.ComPortTimeoutHandle()), SlowMode_(port.Common_.SlowMode) {
    // The first block may be read without waiting for a send.
    Port_.EventReadReady.Set();
    Thread_ = std::thread([this] { Execute(); });
  }

  ~TReadThread() { Terminate(); }

  // Asks the thread to end and waits for it; a block it read meanwhile is not handed over.
  void Terminate() {
    Terminated_.store(true);
    Stop_.Set();
    Port_.Device_.Wake();
    if (Thread_.joinable()) Thread_.join();
  }

private:
  void Execute();
  // After a failed wait: do not spin on a descriptor that keeps failing.
  void Pause() { Stop_.WaitFor(SlowMode_ ? TimeoutRead_ : 10); }
  // Reads a block and runs the receive handler (when there is one) on it, both under
  // ReplyGate.Lock.
  void ReadAndHandOver(const TOnRead *handler, size_t queued);

  TComPort &Port_;
  std::vector<uint8_t> Buffer_;
  const int32_t TimeoutRead_;
  const int32_t TimeoutHandle_;
  const bool SlowMode_;
  std::atomic<bool> Terminated_{false};
  TEvent Stop_;
  std::thread Thread_;
};

void TComPort::TReadThread::Execute() {
  TSerialDevice &device = Port_.Device_;
  while (!Terminated_.load()) {
    const TWaitResult wait = device.WaitReadable(-1);
    if (Terminated_.load()) break;
    if (wait != TWaitResult::Readable) {
      // A device that hung up keeps failing; do not spin on it.
      if (wait == TWaitResult::Failed) Pause();
      continue;
    }
    const size_t queued = device.QueuedCount();
    const bool ready = Port_.WaitFullBuffer_.load() ? queued >= Buffer_.size() : queued > 0;
    if (!ready) {
      Pause();
      continue;
    }
    if (Port_.EventReadReady.WaitFor(TimeoutHandle_)) {
      Port_.EventReadReady.Reset();
      std::shared_ptr<TOnRead> handler;
      {
        std::lock_guard lock(Port_.OnReadLock_);
        handler = Port_.OnRead_;
      }
      ReadAndHandOver(handler.get(), queued); // without a handler the block is dropped
    }
    if (SlowMode_) Pause();
  }
}

void TComPort::TReadThread::ReadAndHandOver(const TOnRead *handler, size_t queued) {
  std::lock_guard gate(Port_.ReplyGate.Lock);
  std::lock_guard lock(Port_.ReadLock_);
  std::fill(Buffer_.begin(), Buffer_.end(), 0);
  const long n = Port_.Device_.Read(Buffer_.data(), std::min(Buffer_.size(), queued));
  if (n > 0) {
    if (handler && *handler && !Terminated_.load()) (*handler)(Buffer_.data(), static_cast<uint32_t>(n), 0);
  } else if (n == 0) {
    // What was queued was discarded before this read (a sender clears the input, then signals
    // and writes): nothing was handed over, so the next block may still be read. Taking the
    // signal here would leave that block unread until the next send.
    Port_.EventReadReady.Set();
  }
}

TComPort::TComPort(const TCommonDatas &common) : Common_(common) {}

TComPort::~TComPort() { ClosePort(); }

bool TComPort::IsOpen() const {
  std::lock_guard lock(DeviceLock_);
  return Device_.IsOpen();
}

void TComPort::OpenPort() {
  {
    std::lock_guard gate(ReplyGate.Lock);
    std::lock_guard lock(DeviceLock_);
    if (Device_.IsOpen()) return;
    const std::string path = PortDevicePath(PortNumber_);
    if (path.empty() || !Device_.Open(path)) return;
    DevicePath_ = path;
    Connection_.fetch_add(1);
  }
  if (!ApplySettings()) {
    // A real port that refuses 115200 7E1 cannot carry the link.
    std::lock_guard lock(DeviceLock_);
    Device_.Close();
    DevicePath_.clear();
    return;
  }
  {
    // What came while the port was closed answers nothing of this connection (a reply still on
    // its way when the last one ended), nor does what the parser kept from then: the one drop
    // of what came for an ended request. What comes later, while no request waits, the parser
    // takes for nothing.
    std::lock_guard gate(ReplyGate.Lock);
    DiscardInput();
  }
  if (!ReadThread_) ReadThread_ = std::make_unique<TReadThread>(*this);
}

void TComPort::ClosePort() {
  if (!IsOpen()) return;
  // The reader is woken and joined before the descriptor goes, so it never reads a
  // descriptor that was closed or reused under it.
  ReadThread_.reset();
  {
    std::lock_guard gate(ReplyGate.Lock);
    std::lock_guard lock(DeviceLock_);
    Device_.Close();
    DevicePath_.clear();
    // No reply comes any more.
    ReplyGate.Awaited = false;
  }
}

void TComPort::SetPortNumber(int n) {
  if (n == PortNumber_) return;
  const bool wasOpen = IsOpen();
  if (wasOpen && ConnectionEnd_) {
    ConnectionEnd_();
    PortNumber_ = n;
    return;
  }
  if (wasOpen) ClosePort();
  PortNumber_ = n;
  if (wasOpen) OpenPort();
}

void TComPort::SetConnectionEnd(std::function<void()> end) { ConnectionEnd_ = std::move(end); }

void TComPort::SetBaudIndex(uint8_t index) {
  if (index == BaudIndex_) return;
  BaudIndex_ = index;
  ApplySettings();
}

void TComPort::SetByteSize(uint8_t index) {
  if (index == ByteSizeIndex_) return;
  ByteSizeIndex_ = index;
  ApplySettings();
}

void TComPort::SetParity(uint8_t parity) {
  if (parity == Parity_) return;
  Parity_ = parity;
  ApplySettings();
}

void TComPort::SetStopBits(uint8_t stopBits) {
  if (stopBits == StopBits_) return;
  StopBits_ = stopBits;
  ApplySettings();
}

void TComPort::SetInBufSize(uint32_t n) {
  if (IsOpen() || n == 0) return;
  InBufSize_ = n;
}

bool TComPort::ApplySettings() {
  std::lock_guard lock(DeviceLock_);
  if (!Device_.IsOpen()) return false;
  if (BaudIndex_ >= std::size(ComPortBaudTable) || ByteSizeIndex_ > 3 || Parity_ > 4 || StopBits_ > 2) return false;
  TSerialLineSettings settings;
  settings.baud = ComPortBaudTable[BaudIndex_];
  settings.dataBits = ByteSizeIndex_ + 5;
  settings.parity = static_cast<TSerialParity>(Parity_);
  settings.stopBits = static_cast<TSerialStopBits>(StopBits_);
  return Device_.Apply(settings);
}

bool TComPort::Write(const uint8_t *buffer, size_t count) {
  std::lock_guard lock(DeviceLock_);
  return Device_.Write(buffer, count);
}

size_t TComPort::DiscardInput() {
  std::lock_guard read(ReadLock_);
  size_t dropped = 0;
  {
    std::lock_guard lock(DeviceLock_);
    uint8_t sink[256];
    // Bounded, so a line that never stops talking cannot hold the sender here.
    for (int i = 0; i < 256 && Device_.IsOpen() && Device_.QueuedCount() > 0; ++i) {
      const long n = Device_.Read(sink, sizeof sink);
      if (n <= 0) break;
      dropped += static_cast<size_t>(n);
      ReplyGate.RepliesSeen += static_cast<uint32_t>(std::count(sink, sink + n, '\n'));
    }
  }
  DiscardCount_.fetch_add(1);
  return dropped;
}

uint32_t TComPort::GetModemStatus() const {
  std::lock_guard lock(DeviceLock_);
  return Device_.ModemStatus();
}

void TComPort::SetOnRead(TOnRead handler) {
  std::lock_guard lock(OnReadLock_);
  OnRead_ = std::make_shared<TOnRead>(std::move(handler));
}

void TComPort::ClearOnRead() {
  std::lock_guard lock(OnReadLock_);
  OnRead_.reset();
}

std::string TComPort::DevicePath() const {
  std::lock_guard lock(DeviceLock_);
  return DevicePath_;
}
