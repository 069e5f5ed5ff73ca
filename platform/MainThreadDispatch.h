#pragma once
// The main thread's queue: posted messages and synchronised calls from worker threads.
// The GUI implements it on its event loop; tests use TLoopDispatch.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class IMainThreadDispatch {
public:
  virtual ~IMainThreadDispatch() = default;
  // Queues fn for the main thread and returns at once.
  virtual void Post(std::function<void()> fn) = 0;
  // Runs fn on the main thread and returns when it has run (at once when called on the
  // main thread). Once shutdown has begun it returns false at once without running fn.
  virtual bool Call(std::function<void()> fn) = 0;
  virtual bool IsMainThread() const = 0;
  // From now on Call returns at once; posted work that has not run is dropped.
  virtual void BeginShutdown() = 0;
  virtual bool ShuttingDown() const = 0;
};

// A main thread of its own: a loop thread that runs what is posted or called, in order.
class TLoopDispatch : public IMainThreadDispatch {
public:
  TLoopDispatch();
  ~TLoopDispatch() override;

  void Post(std::function<void()> fn) override;
  bool Call(std::function<void()> fn) override;
  bool IsMainThread() const override;
  void BeginShutdown() override;
  bool ShuttingDown() const override;
  // Blocks until everything queued before this call has run (from a thread other than the loop).
  void Drain();

private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  struct TCallState {
    bool started = false;
    bool finished = false;
  };
  struct TItem {
    std::function<void()> fn;
    std::shared_ptr<TCallState> call; // set for a synchronised call
  };
  std::deque<TItem> queue_;
  bool stopping_ = false;
  bool shutdown_ = false;
  unsigned long long queued_ = 0;
  unsigned long long ran_ = 0;
  std::thread thread_;
};
