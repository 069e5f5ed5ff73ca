#pragma once
// The main thread's queue on the Qt event loop: posted work runs as queued calls on an object
// of the GUI thread; a synchronised call is a posted task the caller waits for. Once shutdown
// has begun nothing posted runs any more and a caller that still waits is released, so no
// worker blocks against the main thread's bounded shutdown waits.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "MainThreadDispatch.h"

class QObject;

class TQtMainThreadDispatch final : public IMainThreadDispatch {
public:
  // Must be created on the GUI thread; that thread is the main thread from then on.
  TQtMainThreadDispatch();
  ~TQtMainThreadDispatch() override;
  TQtMainThreadDispatch(const TQtMainThreadDispatch &) = delete;
  TQtMainThreadDispatch &operator=(const TQtMainThreadDispatch &) = delete;

  void Post(std::function<void()> fn) override;
  bool Call(std::function<void()> fn) override;
  bool IsMainThread() const override;
  void BeginShutdown() override;
  bool ShuttingDown() const override;

private:
  struct TCallState {
    bool started = false;   // the main thread has begun to run the task
    bool finished = false;  // ... and has finished it
    bool abandoned = false; // the caller was released; the task must not run any more
  };

  std::unique_ptr<QObject> Receiver_;
  const std::thread::id MainThread_;
  mutable std::mutex Mutex_;
  std::condition_variable Done_;
  bool Shutdown_ = false;
};
