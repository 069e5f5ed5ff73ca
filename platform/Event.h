#pragma once
// Manual-reset event: set, reset, timed wait, is-set. Always process-local.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TEvent {
public:
  explicit TEvent(bool initiallySet = false) : set_(initiallySet) {}
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or timeoutMs passed; a negative time-out waits for ever.
  // True when the event was set: a Set releases every thread waiting at that moment, even when
  // a Reset follows before the waiter gets to run.
  bool WaitFor(int timeoutMs) const;
  // The same wait, given up (false) as soon as giveUp() holds. giveUp is checked when the wait
  // begins and after every wake; whoever makes it hold calls Wake afterwards.
  bool WaitFor(int timeoutMs, const std::function<bool()> &giveUp) const;
  // Makes every waiter look at its giveUp again; the event itself stays as it is.
  void Wake() const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_;
  unsigned long long sets_ = 0; // counts Set calls, so a Set that was reset again still releases
};
