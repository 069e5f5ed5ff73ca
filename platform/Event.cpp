/*
 * A flag guarded by one mutex, with a condition variable that Set and Wake notify.
 */
#include "Event.h"

void TEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
    ++sets_;
  }
  changed_.notify_all();
}

void TEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool TEvent::WaitFor(int timeoutMs) const {
  return WaitFor(timeoutMs, [] { return false; });
}

bool TEvent::WaitFor(int timeoutMs, const std::function<bool()> &giveUp) const {
  std::unique_lock lock(mutex_);
  // Counting Sets from this point lets a Set that is followed by a Reset still release this
  // waiter.
  const unsigned long long start = sets_;
  bool gaveUp = false;
  const auto released = [&] {
    if (set_ || sets_ != start) return true;
    gaveUp = giveUp();
    return gaveUp;
  };
  const bool woken = timeoutMs < 0 ? (changed_.wait(lock, released), true)
                                   : changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), released);
  return woken && !gaveUp;
}

void TEvent::Wake() const {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}
