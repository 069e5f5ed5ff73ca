#include "UnitSharedObjects.h"

#include <algorithm>

#include "UnitCommonDatas.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadWriteThread.h"

TLinkTimings TLinkTimings::From(const TCommonDatas &common) {
  TLinkTimings t;
  t.ResponseTimeout = common.ResponseTimeout();
  t.ComPortTimeout = common.ComPortTimeout();
  t.SendAttempts = common.SendAttempts();
  t.CycleReadDelay = common.CycleReadDelay();
  t.TotalTimeout = common.TotalTimeout();
  t.ReadAttempts = common.ReadAttempts();
  t.Quiet = !common.WriteLog;
  return t;
}

// ---- Threads ---------------------------------------------------------------------------------

namespace {
// The link thread whose Execute or Done runs on this system thread.
thread_local const TLinkThread *RunningLinkThread = nullptr;
} // namespace

TLinkThread::TLinkThread(TSharedObjects &shared)
    : Shared(shared), Connection_(RunningConnection().value_or(shared.SerialPort.Connection())) {}

std::optional<uint32_t> TLinkThread::RunningConnection() {
  if (!RunningLinkThread) return std::nullopt;
  return RunningLinkThread->Connection_;
}

void TLinkThread::Terminate() {
  Terminated_.Set();
  {
    std::lock_guard lock(WaitLock_);
    if (Waiting_) Waiting_->Wake();
  }
  // A frame thread may wait for owed replies, under the reply gate rather than on an event;
  // at shutdown the port may still be open, and nothing else would wake it.
  Shared.SerialPort.ReplyGate.Wake();
}

bool TLinkThread::Await(const TEvent &event, int ms) const {
  {
    std::lock_guard lock(WaitLock_);
    Waiting_ = &event;
  }
  const bool set = event.WaitFor(ms, [this] { return Terminated(); });
  std::lock_guard lock(WaitLock_);
  Waiting_ = nullptr;
  return set;
}

bool TLinkThread::Pause(int ms) const { return !Terminated_.WaitFor(ms); }

TLinkThread::~TLinkThread() {
  // The list joins a thread before it lets it go; this is only a safety net.
  if (Thread_.joinable()) {
    if (Thread_.get_id() == std::this_thread::get_id()) Thread_.detach();
    else Thread_.join();
  }
}

void TLinkThread::Join() {
  if (IsCurrentThread()) return;
  Ended_.WaitFor(-1);
  if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id()) Thread_.join();
}

void TLinkThread::Launch(const std::shared_ptr<TLinkThread> &thread, TLinkWorker *worker) {
  if (RunningLinkThread && RunningLinkThread->Terminated()) thread->Terminate();
  thread->Shared.Threads.Add(thread);
  if (worker) {
    worker->Run(thread);
    return;
  }
  TLinkThread *self = thread.get();
  self->Thread_ = std::thread([self] { self->Run(); });
}

void TLinkThread::Run() {
  RunningOn_.store(std::this_thread::get_id());
  const TLinkThread *outer = RunningLinkThread;
  RunningLinkThread = this;
  Execute();
  Done();
  RunningLinkThread = outer;
  RunningOn_.store(std::thread::id());
  Finished_.store(true);
  Ended_.Set();
}

// ---- Workers ---------------------------------------------------------------------------------

void TLinkWorker::Run(std::shared_ptr<TLinkThread> thread) {
  std::lock_guard lock(Lock_);
  Queue_.push_back(std::move(thread));
  if (!Running_) {
    Running_ = true;
    Thread_ = std::thread([this] { Loop(); });
  }
  Wake_.notify_one();
}

void TLinkWorker::Loop() {
  std::unique_lock lock(Lock_);
  for (;;) {
    Wake_.wait(lock, [this] { return !Queue_.empty() || Stopping_; });
    if (Queue_.empty()) return; // stopping, and nothing left to run
    std::shared_ptr<TLinkThread> next = std::move(Queue_.front());
    Queue_.pop_front();
    lock.unlock();
    next->Run();
    next.reset();
    lock.lock();
  }
}

void TLinkWorker::Stop() {
  std::lock_guard stop(StopLock_);
  {
    std::lock_guard lock(Lock_);
    if (!Running_ || Thread_.get_id() == std::this_thread::get_id()) return;
    Stopping_ = true;
    Wake_.notify_one();
  }
  // Running_ stays set meanwhile, so nothing else touches Thread_.
  Thread_.join();
  std::lock_guard lock(Lock_);
  Stopping_ = false;
  Running_ = false;
  // Handed over after the loop had found its queue empty: start it again.
  if (!Queue_.empty()) {
    Running_ = true;
    Thread_ = std::thread([this] { Loop(); });
  }
}

void TLinkThreadList::Add(std::shared_ptr<TLinkThread> thread) {
  JoinFinished();
  std::lock_guard lock(Lock_);
  Threads_.push_back(std::move(thread));
}

void TLinkThreadList::JoinFinished() {
  std::vector<std::shared_ptr<TLinkThread>> finished;
  {
    std::lock_guard lock(Lock_);
    auto split = std::stable_partition(Threads_.begin(), Threads_.end(),
                                       [](const auto &t) { return !t->Finished() || t->IsCurrentThread(); });
    finished.assign(std::make_move_iterator(split), std::make_move_iterator(Threads_.end()));
    Threads_.erase(split, Threads_.end());
  }
  for (auto &t : finished) t->Join();
}

void TLinkThreadList::JoinAll() {
  for (;;) {
    std::vector<std::shared_ptr<TLinkThread>> others;
    {
      std::lock_guard lock(Lock_);
      auto split = std::stable_partition(Threads_.begin(), Threads_.end(),
                                         [](const auto &t) { return t->IsCurrentThread(); });
      others.assign(std::make_move_iterator(split), std::make_move_iterator(Threads_.end()));
      Threads_.erase(split, Threads_.end());
    }
    if (others.empty()) return;
    // A thread that ends may still start another (the next frame of a sequence): go round
    // until none is left.
    for (auto &t : others) t->Join();
  }
}

void TLinkThreadList::TerminateThoseEndingWithTheConnection() {
  std::vector<std::shared_ptr<TLinkThread>> threads;
  {
    std::lock_guard lock(Lock_);
    threads = Threads_;
  }
  for (const auto &thread : threads)
    if (!thread->Finished() && thread->EndsWithItsConnection()) thread->Terminate();
}

void TLinkThreadList::TerminateAll() {
  std::vector<std::shared_ptr<TLinkThread>> threads;
  {
    std::lock_guard lock(Lock_);
    threads = Threads_;
  }
  for (const auto &thread : threads) thread->Terminate();
}

size_t TLinkThreadList::Count() const {
  std::lock_guard lock(Lock_);
  return Threads_.size();
}

// ---- Shared objects --------------------------------------------------------------------------

TSharedObjects::TSharedObjects(TCommonDatas &commonDatas, IMainThreadDispatch &dispatch, ILogSink &log,
                               IPrompt &prompt, IWindowNotifications &window)
    : CommonDatas(commonDatas), Dispatch(dispatch), Log(log), Prompt(prompt), Window(window),
      SerialPort(commonDatas), ModBus(*this, 0, 1) {
  // The connect chain goes on through the facade; tests may hook in their own steps.
  Hooks.GetMapsInfo = [this] { ModBus.GetMapsInfo(); };
  Hooks.GetInitialInformation = [this] { ModBus.GetInitialInformation(); };
  // A number change of the open port ends its connection as any end does; the main window puts
  // its own end of a connection in place.
  SerialPort.SetConnectionEnd([this] { EndConnection(TConnectionEnd::PortChange); });
}

TSharedObjects::~TSharedObjects() {
  if (Dispatch.IsMainThread()) Dispatch.BeginShutdown();
  StopThreads();
  // The port's reader hands blocks to the parser, which uses ModBus: it ends before ModBus goes.
  SerialPort.ClosePort();
  std::lock_guard lock(Guard_->Lock);
  Guard_->Alive = false;
}

// A link thread's request runs only while its connection lasts: the connection changes on the
// main thread only (a connect opens the port, the user's disconnect disowns it), so what a
// thread of an ended connection still asks for is dropped there, in order with the change.
void TSharedObjects::Post(std::function<void()> fn) {
  Dispatch.Post([guard = Guard_, fn = std::move(fn), connection = TLinkThread::RunningConnection(),
                 port = &SerialPort] {
    std::lock_guard lock(guard->Lock);
    if (guard->Alive && (!connection || *connection == port->Connection())) fn();
  });
}

bool TSharedObjects::Call(std::function<void()> fn) { return CallFor(TLinkThread::RunningConnection(), fn); }

bool TSharedObjects::CallWhateverTheConnection(std::function<void()> fn) { return CallFor(std::nullopt, fn); }

bool TSharedObjects::CallFor(std::optional<uint32_t> connection, const std::function<void()> &fn) {
  bool ran = false;
  Dispatch.Call([guard = Guard_, &fn, &ran, connection, &port = SerialPort] {
    std::lock_guard lock(guard->Lock);
    if (!guard->Alive || (connection && *connection != port.Connection())) return;
    fn();
    ran = true;
  });
  return ran;
}

void TSharedObjects::EndConnection(TConnectionEnd reason) {
  EndConnectChain(*this);
  if (!EndedByTheUser(reason)) TPacketReadThread::EndRunningForClosingPort(*this);
  EndLinkThreads();
  SerialPort.ClosePort();
  if (EndedByTheUser(reason)) SerialPort.DisownConnection();
}

void TSharedObjects::EndLinkThreads() {
  TCriticalSectionGuard lock(ThreadLock);
  Threads.TerminateThoseEndingWithTheConnection();
  // Let go: the next connection's first sequence neither follows them nor is refused for them.
  RWRegistersThread.reset();
  PrevRWRegistersThread.reset();
  // A sequence of an ended connection no longer frees the link at its end (that would free it
  // for the next connection's command): the end frees it here.
  ModBus.Busy = false;
}

void TSharedObjects::StopThreads() {
  SerialPort.DisownConnection();
  Threads.TerminateAll();
  Threads.JoinAll();
  FrameWorker.Stop();
  SequenceWorker.Stop();
}
