/*
 * Runs work on the thread that built the dispatch by queuing lambdas to Receiver_, a QObject
 * created there. Post only queues. Call also waits on Done_ for a per-call TCallState guarded by
 * Mutex_. BeginShutdown sets Shutdown_ under Mutex_ and wakes every waiter, so queued tasks skip
 * their work and callers whose task has not begun return false.
 */
#include "QtMainThreadDispatch.h"

#include <QMetaObject>
#include <QObject>

TQtMainThreadDispatch::TQtMainThreadDispatch()
    : Receiver_(std::make_unique<QObject>()), MainThread_(std::this_thread::get_id()) {}

TQtMainThreadDispatch::~TQtMainThreadDispatch() {
  // Setting the flag first means any task still run before the receiver goes finds Shutdown_ set
  // and skips its work.
  BeginShutdown();
  // Deleting the receiver discards whatever is still queued for it.
  Receiver_.reset();
}

void TQtMainThreadDispatch::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(Mutex_);
    if (Shutdown_) return;
  }
  QMetaObject::invokeMethod(
      Receiver_.get(),
      [this, fn = std::move(fn)] {
        // The flag is checked again when the task runs, because shutdown may begin while it waits
        // in the queue.
        if (!ShuttingDown()) fn();
      },
      Qt::QueuedConnection);
}

bool TQtMainThreadDispatch::Call(std::function<void()> fn) {
  // On the main thread the task runs at once: queuing it and waiting would block the very loop
  // that has to run it.
  if (IsMainThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<TCallState>();
  {
    std::lock_guard lock(Mutex_);
    if (Shutdown_) return false;
  }
  QMetaObject::invokeMethod(
      Receiver_.get(),
      [this, state, fn = std::move(fn)] {
        {
          std::lock_guard lock(Mutex_);
          if (Shutdown_ || state->abandoned) return;
          state->started = true;
        }
        fn();
        {
          std::lock_guard lock(Mutex_);
          state->finished = true;
        }
        Done_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(Mutex_);
  // A task that has started is always waited for: it may refer to the caller's frame.
  Done_.wait(lock, [&] { return state->finished || (Shutdown_ && !state->started); });
  // abandoned keeps a task that is still queued from running after its caller has returned false.
  if (!state->finished) state->abandoned = true;
  return state->finished;
}

bool TQtMainThreadDispatch::IsMainThread() const { return std::this_thread::get_id() == MainThread_; }

void TQtMainThreadDispatch::BeginShutdown() {
  {
    std::lock_guard lock(Mutex_);
    Shutdown_ = true;
  }
  Done_.notify_all();
}

bool TQtMainThreadDispatch::ShuttingDown() const {
  std::lock_guard lock(Mutex_);
  return Shutdown_;
}
