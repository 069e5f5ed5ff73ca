// The Qt main-thread queue: posted work and synchronised calls run on the GUI thread in order,
// and once shutdown has begun no worker is left waiting for the GUI thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "QtMainThreadDispatch.h"

namespace {

// Runs the GUI thread's queue until done() holds or the time is up.
template <class F> bool ProcessUntil(F done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TEST(QtMainThreadDispatch, PostedWorkRunsOnTheGuiThreadInOrder) {
  TQtMainThreadDispatch dispatch;
  EXPECT_TRUE(dispatch.IsMainThread());
  std::vector<int> order;
  std::atomic<bool> onGui{true};
  std::thread worker([&] {
    EXPECT_FALSE(dispatch.IsMainThread());
    for (int i = 0; i < 100; ++i)
      dispatch.Post([&, i] {
        onGui = onGui && dispatch.IsMainThread();
        order.push_back(i);
      });
  });
  worker.join();
  EXPECT_TRUE(order.empty()); // nothing runs until the GUI thread gets to it
  ASSERT_TRUE(ProcessUntil([&] { return order.size() == 100; }));
  EXPECT_TRUE(onGui);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(QtMainThreadDispatch, PostFromTheGuiThreadIsQueuedToo) {
  TQtMainThreadDispatch dispatch;
  bool ran = false;
  dispatch.Post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(ProcessUntil([&] { return ran; }));
}

TEST(QtMainThreadDispatch, CallRunsOnTheGuiThreadAndWaits) {
  TQtMainThreadDispatch dispatch;
  std::vector<int> order;
  auto result = std::async(std::launch::async, [&] {
    dispatch.Post([&] { order.push_back(1); });
    const bool called = dispatch.Call([&] {
      EXPECT_TRUE(dispatch.IsMainThread());
      order.push_back(2);
    });
    order.push_back(3); // the call has finished: the GUI thread touches order no more
    return called;
  });
  ASSERT_TRUE(ProcessUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(result.get());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QtMainThreadDispatch, CallOnTheGuiThreadRunsAtOnce) {
  TQtMainThreadDispatch dispatch;
  bool ran = false;
  EXPECT_TRUE(dispatch.Call([&] { ran = true; }));
  EXPECT_TRUE(ran);
}

TEST(QtMainThreadDispatch, AfterShutdownNothingRunsAndCallReturnsAtOnce) {
  TQtMainThreadDispatch dispatch;
  bool posted = false;
  dispatch.Post([&] { posted = true; }); // queued before, dropped after
  dispatch.BeginShutdown();
  EXPECT_TRUE(dispatch.ShuttingDown());
  dispatch.Post([&] { posted = true; });
  bool called = true;
  std::atomic<bool> ran{false};
  std::thread worker([&] { called = dispatch.Call([&] { ran = true; }); });
  worker.join(); // returns without the GUI thread doing anything
  EXPECT_FALSE(called);
  QCoreApplication::processEvents();
  EXPECT_FALSE(posted);
  EXPECT_FALSE(ran);
}

TEST(QtMainThreadDispatch, ShutdownReleasesACallThatIsAlreadyWaiting) {
  TQtMainThreadDispatch dispatch;
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  bool called = true;
  std::thread worker([&] {
    called = dispatch.Call([&] { ran = true; });
    returned = true;
  });
  // The GUI thread is busy elsewhere (as in a bounded shutdown wait) and never runs the call.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  dispatch.BeginShutdown();
  worker.join();
  EXPECT_FALSE(called);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran); // the abandoned task never runs afterwards
}

TEST(QtMainThreadDispatch, ACallThatHasStartedIsWaitedFor) {
  TQtMainThreadDispatch dispatch;
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> returned{false};
  bool called = false;
  std::thread worker([&] {
    called = dispatch.Call([&] {
      inside = true;
      // Shutdown begins while the task runs; the caller must not return before it ends.
      dispatch.BeginShutdown();
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_FALSE(returned);
      finished = true;
    });
    returned = true;
  });
  ASSERT_TRUE(ProcessUntil([&] { return inside.load(); }));
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(called);
}

TEST(QtMainThreadDispatch, ManyWorkersCallingAtOnceAllComplete) {
  TQtMainThreadDispatch dispatch;
  std::atomic<int> done{0};
  int counter = 0; // touched on the GUI thread only
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) dispatch.Call([&] { ++counter; });
      ++done;
    });
  ASSERT_TRUE(ProcessUntil([&] { return done == 8; }));
  for (auto &w : workers) w.join();
  EXPECT_EQ(counter, 400);
}

} // namespace
