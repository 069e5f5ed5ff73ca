/*
 * Tests the platform layer under the link: a manual-reset event, a reentrant critical section, a
 * loop dispatcher, the mapping from port numbers to device paths, and a serial device opened over
 * a pseudo-terminal. The dispatcher runs posted work and synchronous calls in order on its own
 * main thread, and once shutdown has begun it drops posts and refuses calls without waiting for
 * that thread. The serial cases check that a line held exclusively, by this program or by another,
 * is never taken. They also check that a failed open leaves its reason as an errno value, which
 * the next successful open clears.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "AsOtherUser.h"
#include "CriticalSection.h"
#include "Event.h"
#include "MainThreadDispatch.h"
#include "PortNames.h"
#include "PseudoTerminal.h"
#include "SerialDevice.h"

using namespace std::chrono_literals;

TEST(Event, ManualResetStaysSetUntilReset) {
  TEvent e;
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.WaitFor(0));
  e.Set();
  EXPECT_TRUE(e.WaitFor(0));
  EXPECT_TRUE(e.WaitFor(10)); // a manual-reset event releases every wait
  e.Reset();
  // After Reset a timed wait runs out instead of returning at once.
  EXPECT_FALSE(e.WaitFor(5));
  TEvent initiallySet(true);
  EXPECT_TRUE(initiallySet.IsSet());
}

TEST(Event, WaitReleasedByAnotherThread) {
  TEvent e;
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    e.Set();
  });
  EXPECT_TRUE(e.WaitFor(5000));
  t.join();
}

TEST(CriticalSection, IsReentrant) {
  TCriticalSection cs;
  TCriticalSectionGuard outer(cs);
  TCriticalSectionGuard inner(cs);
  std::atomic<bool> otherGotIt{false};
  // TryEnter keeps the test from hanging while this thread holds the section twice, and a success
  // is left again at once.
  std::thread t([&] { otherGotIt = cs.TryEnter(); if (otherGotIt) cs.Leave(); });
  t.join();
  EXPECT_FALSE(otherGotIt);
}

TEST(LoopDispatch, RunsPostsInOrderAndCallsSynchronously) {
  TLoopDispatch loop;
  std::vector<int> order;
  loop.Post([&] { order.push_back(1); });
  loop.Post([&] { order.push_back(2); });
  int value = 0;
  // The call runs after the two earlier posts, which is why the order ends 1, 2, 3.
  EXPECT_TRUE(loop.Call([&] {
    EXPECT_TRUE(loop.IsMainThread());
    value = 3;
    order.push_back(3);
  }));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Only code run through the loop is on its main thread, not the test's own thread.
  EXPECT_FALSE(loop.IsMainThread());
}

TEST(LoopDispatch, CallReturnsAtOnceAfterShutdownBegan) {
  TLoopDispatch loop;
  TEvent release;
  // Keeps the main thread occupied, so the worker's call cannot be served before shutdown begins.
  loop.Post([&] { release.WaitFor(5000); }); // the main thread is busy
  std::atomic<bool> ran{false};
  std::atomic<int> result{-1};
  std::thread worker([&] { result = loop.Call([&] { ran = true; }) ? 1 : 0; });
  // Gives the worker time to be inside Call when shutdown begins.
  std::this_thread::sleep_for(20ms);
  loop.BeginShutdown();
  worker.join(); // must not need the busy main thread
  EXPECT_EQ(result, 0);
  release.Set();
  // With the main thread free again, work posted after shutdown still never runs.
  loop.Post([&] { ran = true; });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(loop.Call([&] { ran = true; }));
}

class PortNamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("tvk-ports-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(PortNamesTest, LinkInPortFolderWinsElseTheTable) {
  // With no link in the folder the table decides: 1 to 64 give ttyS0 to ttyS63, 65 to 128 ttyUSB,
  // 129 to 192 ttyACM, and 0 or anything from 193 gives an empty path.
  EXPECT_EQ(PortDevicePath(1, folder_), "/dev/ttyS0");
  EXPECT_EQ(PortDevicePath(64, folder_), "/dev/ttyS63");
  EXPECT_EQ(PortDevicePath(65, folder_), "/dev/ttyUSB0");
  EXPECT_EQ(PortDevicePath(128, folder_), "/dev/ttyUSB63");
  EXPECT_EQ(PortDevicePath(129, folder_), "/dev/ttyACM0");
  EXPECT_EQ(PortDevicePath(192, folder_), "/dev/ttyACM63");
  EXPECT_EQ(PortDevicePath(193, folder_), "");
  EXPECT_EQ(PortDevicePath(0, folder_), "");
  EXPECT_EQ(PortDevicePath(257, folder_), "");
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.LinkAs(folder_ / "COM200"));
  EXPECT_EQ(PortDevicePath(200, folder_), (folder_ / "COM200").string());
}

// Another program holds the line in exclusive mode (without a lock): the open is refused even
// where the system lets it through (as root), and the other program keeps its exclusive mode.
TEST(SerialDevice, LineHeldExclusivelyByAnotherProgramIsNeverTaken) {
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the terminal from
  // becoming the process's controlling terminal.
  const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(ioctl(other, TIOCEXCL), 0);
  TSerialDevice dev;
  EXPECT_FALSE(dev.Open(pty.SlavePath()));
  EXPECT_EQ(dev.OpenError(), EBUSY);
  dev.Close();
  int exclusive = 0;
  // The refused open and the Close must have left the other holder's exclusive mode in place.
  ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0);
  ASSERT_EQ(ioctl(other, TIOCNXCL), 0);
  ::close(other);
  EXPECT_TRUE(dev.Open(pty.SlavePath()));
}

TEST(SerialDevice, PseudoTerminalRoundTripAndExclusiveOpen) {
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  TSerialDevice dev;
  ASSERT_TRUE(dev.Open(pty.SlavePath()));
  EXPECT_TRUE(dev.IsPseudoTerminal());
  TSerialLineSettings line;
  line.baud = 115200;
  line.dataBits = 7;
  line.parity = TSerialParity::Even;
  EXPECT_TRUE(dev.Apply(line)); // a pseudo-terminal keeps 8N1, which is not an error
  // Applying the same settings again succeeds as well.
  EXPECT_TRUE(dev.Apply(line));
  EXPECT_EQ(dev.ModemStatus(), 0u);

  TSerialDevice second;
  // While the first device holds the line, a second open is refused.
  EXPECT_FALSE(second.Open(pty.SlavePath()));

  ASSERT_TRUE(dev.Write(reinterpret_cast<const uint8_t *>(":0103\r\n"), 7));
  EXPECT_EQ(pty.Read(1000), ":0103\r\n");

  ASSERT_TRUE(pty.Write("abc"));
  ASSERT_EQ(dev.WaitReadable(1000), TWaitResult::Readable);
  // Lets all three bytes arrive before the queue is counted.
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(dev.QueuedCount(), 3u);
  uint8_t buf[8] = {};
  EXPECT_EQ(dev.Read(buf, sizeof buf), 3);
  EXPECT_EQ(dev.WaitReadable(10), TWaitResult::Timeout);
  // Wake ends the next wait as Woken even though nothing is there to read.
  dev.Wake();
  EXPECT_EQ(dev.WaitReadable(1000), TWaitResult::Woken);

  dev.Close();
  EXPECT_TRUE(second.Open(pty.SlavePath())); // free again once closed
}

// The open says why it failed, so that the port scan can tell a device the user may not open
// from one that is missing or busy. A success clears the reason.
TEST(SerialDevice, OpenSaysWhyItFailed) {
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  const std::string line = pty.SlavePath();
  TSerialDevice holder;
  const int locker = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(locker, 0);
  const struct {
    const char *What;
    std::function<void()> Before, After;
    std::string Path;
    int Error;
  } cases[] = {
      {"missing", {}, {}, "/nonexistent/ttyX", ENOENT},
      {"no terminal", {}, {}, "/dev/null", ENOTTY},
      {"opened by this program", [&] { ASSERT_TRUE(holder.Open(line)); }, [&] { holder.Close(); }, line, EBUSY},
      {"locked by another program", [&] { ASSERT_EQ(flock(locker, LOCK_EX | LOCK_NB), 0); },
       [&] { flock(locker, LOCK_UN); }, line, EBUSY},
  };
  TSerialDevice dev;
  // Before sets up the holder and After undoes it, so every refused open is followed by a
  // successful open of the same line, which must reset OpenError to 0.
  for (const auto &c : cases) {
    if (c.Before) c.Before();
    EXPECT_FALSE(dev.Open(c.Path)) << c.What;
    EXPECT_EQ(dev.OpenError(), c.Error) << c.What;
    if (c.After) c.After();
    ASSERT_TRUE(dev.Open(line)) << "after " << c.What;
    EXPECT_EQ(dev.OpenError(), 0) << "after " << c.What;
    dev.Close();
  }
  ::close(locker);
}

// For real, as a user who may not open the line (a child dropped from root to nobody): the
// system's reason, not a busy line.
TEST(SerialDevice, OpenSaysWhenTheUserMayNotOpenTheLine) {
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  const std::string line = pty.SlavePath();
  // Mode 0600 leaves the line to its owner only, so a user dropped to nobody gets EACCES.
  ASSERT_EQ(::chmod(line.c_str(), 0600), 0);
  const auto answer = RunAsNobody([&] {
    TSerialDevice dev;
    return dev.Open(line) ? std::string("opened") : std::to_string(dev.OpenError());
  });
  // RunAsNobody gives no answer where the user cannot be switched.
  if (!answer) GTEST_SKIP() << "needs root to run as another user";
  EXPECT_EQ(*answer, std::to_string(EACCES));
}

TEST(SerialDevice, MissingDeviceDoesNotOpen) {
  TSerialDevice dev;
  EXPECT_FALSE(dev.Open("/nonexistent/ttyX"));
  EXPECT_FALSE(dev.IsOpen());
  // The open of /dev/null itself succeeds, but the device refuses it because it is not a terminal.
  EXPECT_FALSE(dev.Open("/dev/null")); // not a terminal
}
