/*
 * Runs queued work on its own thread, in order. Post and Call push onto one deque under one mutex;
 * Loop pops each item and runs it with the mutex released; done_ tells Call and Drain that an item
 * was taken. After shutdown, items are still popped and counted but not run.
 */
#include "MainThreadDispatch.h"

TLoopDispatch::TLoopDispatch() : thread_([this] { Loop(); }) {}

TLoopDispatch::~TLoopDispatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    shutdown_ = true;
  }
  wake_.notify_all();
  done_.notify_all();
  thread_.join();
}

void TLoopDispatch::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (shutdown_) return;
    queue_.push_back({std::move(fn), nullptr});
    ++queued_;
  }
  wake_.notify_one();
}

bool TLoopDispatch::Call(std::function<void()> fn) {
  // On the loop thread, waiting would never end, so fn runs directly.
  if (IsMainThread()) {
    fn();
    return true;
  }
  std::unique_lock lock(mutex_);
  if (shutdown_) return false;
  auto state = std::make_shared<TCallState>();
  queue_.push_back({std::move(fn), state});
  ++queued_;
  wake_.notify_one();
  // A call that has started is always waited for: fn may refer to the caller's frame.
  done_.wait(lock, [&] { return state->finished || (shutdown_ && !state->started); });
  // Marking a call that never started as started keeps the loop from running it after Call has
  // returned false.
  if (!state->started) state->started = true; // the loop must not run it any more
  return state->finished;
}

bool TLoopDispatch::IsMainThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void TLoopDispatch::BeginShutdown() {
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
  }
  done_.notify_all();
}

bool TLoopDispatch::ShuttingDown() const {
  std::lock_guard lock(mutex_);
  return shutdown_;
}

void TLoopDispatch::Drain() {
  std::unique_lock lock(mutex_);
  const auto target = queued_;
  // ran_ also counts dropped items, so a drain still ends after shutdown.
  done_.wait(lock, [&] { return ran_ >= target || stopping_ || (shutdown_ && queue_.empty()); });
}

void TLoopDispatch::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Reached only when stopping_ is set and the queue is empty, so the destructor's join waits
    // until the queue has been emptied.
    if (queue_.empty()) return;
    TItem item = std::move(queue_.front());
    queue_.pop_front();
    bool run = !shutdown_;
    if (item.call) {
      run = run && !item.call->started;
      if (run) item.call->started = true;
    }
    if (run) {
      lock.unlock();
      item.fn();
      lock.lock();
    }
    if (item.call && run) item.call->finished = true;
    ++ran_;
    done_.notify_all();
  }
}
