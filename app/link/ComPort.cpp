#include "ComPort.h"

#include <algorithm>

#include "PortNames.h"
#include "UnitCommonDatas.h"

// The reader: waits for received characters, then for EventReadReady, then reads one block
// and hands it over: to a reader-thread handler at once, or as a copy posted to the main
// thread. In normal mode it goes straight back to waiting for the descriptor, so each block is
// handed over as soon as it is read; slow mode pauses ComPortTimeoutRead ms after each block.
class TComPort::TReadThread {
public:
  TReadThread(TComPort &port)
      : Port_(port), Buffer_(port.InBufSize_), TimeoutRead_(port.Common_.ComPortTimeoutRead()),
        TimeoutHandle_(port.Common_.ComPortTimeoutHandle()), SlowMode_(port.Common_.SlowMode),
        Alive_(std::make_shared<std::atomic<bool>>(true)) {
    // The first block may be read without waiting for a send.
    Port_.EventReadReady.Set();
    Thread_ = std::thread([this] { Execute(); });
  }

  ~TReadThread() { Terminate(); }

  // Asks the thread to end and waits for it; a block it read meanwhile is not delivered.
  void Terminate() {
    Alive_->store(false);
    Terminated_.store(true);
    Stop_.Set();
    Port_.Device_.Wake();
    if (Thread_.joinable()) Thread_.join();
  }

private:
  void Execute();
  // After a failed wait: do not spin on a descriptor that keeps failing.
  void Pause() { Stop_.WaitFor(SlowMode_ ? TimeoutRead_ : 10); }
  void DoRead(uint32_t count, uint32_t errors, uint32_t discards);
  // Reads a block and runs the reader-thread handler on it, both under ReplyGate.Lock.
  void ReadAndHandOver(const TOnRead &handler, size_t queued);

  TComPort &Port_;
  std::vector<uint8_t> Buffer_;
  const int32_t TimeoutRead_;
  const int32_t TimeoutHandle_;
  const bool SlowMode_;
  std::shared_ptr<std::atomic<bool>> Alive_;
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
        handler = Port_.ReaderOnRead_;
      }
      if (handler && *handler) {
        ReadAndHandOver(*handler, queued);
        if (SlowMode_) Pause();
        continue;
      }
      std::lock_guard lock(Port_.ReadLock_);
      std::fill(Buffer_.begin(), Buffer_.end(), 0);
      const long n = device.Read(Buffer_.data(), std::min(Buffer_.size(), queued));
      if (n > 0) DoRead(static_cast<uint32_t>(n), 0, Port_.DiscardCount_->load());
      // What was queued was discarded before this read (a sender clears the input, then signals
      // and writes): nothing went to the main thread, so the next block may still be read. Taking
      // the signal here would leave that block unread until the next send.
      else if (n == 0) Port_.EventReadReady.Set();
    }
    if (SlowMode_) Pause();
  }
}

void TComPort::TReadThread::ReadAndHandOver(const TOnRead &handler, size_t queued) {
  std::lock_guard gate(Port_.ReplyGate.Lock);
  std::lock_guard lock(Port_.ReadLock_);
  std::fill(Buffer_.begin(), Buffer_.end(), 0);
  const long n = Port_.Device_.Read(Buffer_.data(), std::min(Buffer_.size(), queued));
  if (n > 0) {
    if (Alive_->load()) handler(Buffer_.data(), static_cast<uint32_t>(n), 0);
  } else if (n == 0) {
    // Discarded before this read: nothing was handed over, so the next block may be read.
    Port_.EventReadReady.Set();
  }
}

void TComPort::TReadThread::DoRead(uint32_t count, uint32_t errors, uint32_t discards) {
  std::shared_ptr<TOnRead> onRead;
  {
    std::lock_guard lock(Port_.OnReadLock_);
    onRead = Port_.OnRead_;
  }
  if (!onRead || !*onRead) return;
  auto block = std::make_shared<std::vector<uint8_t>>(Buffer_.begin(), Buffer_.begin() + count);
  Port_.Dispatch_.Post([onRead, block, errors, discards, alive = Alive_, port = &Port_] {
    // The port lives while its reader is alive; both end on the main thread.
    if (!alive->load()) return;
    std::lock_guard gate(port->ReplyGate.Lock);
    if (discards != port->DiscardCount_->load()) return; // read before the input was discarded
    (*onRead)(block->data(), static_cast<uint32_t>(block->size()), errors);
  });
}

TComPort::TComPort(const TCommonDatas &common, IMainThreadDispatch &dispatch)
    : Common_(common), Dispatch_(dispatch) {}

TComPort::~TComPort() { ClosePort(); }

bool TComPort::IsOpen() const {
  std::lock_guard lock(DeviceLock_);
  return Device_.IsOpen();
}

void TComPort::OpenPort() {
  {
    std::lock_guard lock(DeviceLock_);
    if (Device_.IsOpen()) return;
    const std::string path = PortDevicePath(PortNumber_);
    if (path.empty() || !Device_.Open(path)) return;
    DevicePath_ = path;
  }
  if (!ApplySettings()) {
    // A real port that refuses 115200 7E1 cannot carry the link.
    std::lock_guard lock(DeviceLock_);
    Device_.Close();
    DevicePath_.clear();
    return;
  }
  if (!ReadThread_) ReadThread_ = std::make_unique<TReadThread>(*this);
}

void TComPort::ClosePort() {
  if (!IsOpen()) return;
  // The reader is woken and joined before the descriptor goes, so it never reads a
  // descriptor that was closed or reused under it.
  ReadThread_.reset();
  {
    std::lock_guard lock(DeviceLock_);
    Device_.Close();
    DevicePath_.clear();
  }
  // No reply comes any more: a sender waiting for owed replies looks again.
  { std::lock_guard gate(ReplyGate.Lock); }
  ReplyGate.ReplySeen.notify_all();
}

void TComPort::SetPortNumber(int n) {
  if (n == PortNumber_) return;
  const bool wasOpen = IsOpen();
  if (wasOpen) ClosePort();
  PortNumber_ = n;
  if (wasOpen) OpenPort();
}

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

bool TComPort::Write(const std::string &text) {
  return Write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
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
  DiscardCount_->fetch_add(1);
  return dropped;
}

uint32_t TComPort::GetModemStatus() const {
  std::lock_guard lock(DeviceLock_);
  return Device_.ModemStatus();
}

void TComPort::SetOnRead(TOnRead onRead) {
  std::lock_guard lock(OnReadLock_);
  OnRead_ = std::make_shared<TOnRead>(std::move(onRead));
  ReaderOnRead_.reset();
}

void TComPort::SetOnRead(TReaderHandler handler) {
  std::lock_guard lock(OnReadLock_);
  ReaderOnRead_ = std::make_shared<TOnRead>(std::move(handler.OnRead));
  OnRead_.reset();
}

std::string TComPort::DevicePath() const {
  std::lock_guard lock(DeviceLock_);
  return DevicePath_;
}
