#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ComPort.h"
#include "PseudoTerminal.h"
#include "UnitCommonDatas.h"

using namespace std::chrono_literals;

namespace {

// A driver-side pty linked as COM12 in a port folder of the test's own.
class ComPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tvk-comport-" + std::to_string(::getpid()));
    setenv("TVK_PORTS_DIR", folder_.c_str(), 1);
    ASSERT_TRUE(pty_.LinkAs(folder_ / "COM12"));
    port_.SetPortNumber(12);
    port_.SetOnRead([this](const uint8_t *buf, uint32_t count, uint32_t) {
      // On the port's reader thread.
      EXPECT_NE(std::this_thread::get_id(), testThread_);
      std::lock_guard lock(mutex_);
      blocks_.emplace_back(reinterpret_cast<const char *>(buf), count);
    });
  }
  void TearDown() override {
    port_.ClosePort();
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> Blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
  }
  // Waits until a block has been delivered, or the time passed.
  bool WaitForBlocks(size_t n, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Blocks().size() >= n) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  std::filesystem::path folder_;
  TPseudoTerminal pty_;
  TCommonDatas common_;
  TComPort port_{common_};
  const std::thread::id testThread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<std::string> blocks_;
};

} // namespace

TEST_F(ComPortTest, OpensPortTwelveThroughItsLinkWithTheLinkLineFormat) {
  port_.SetBaudIndex(12);
  port_.SetByteSize(2);
  port_.SetParity(2);
  port_.SetStopBits(0);
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.DevicePath(), (folder_ / "COM12").string());
  EXPECT_EQ(port_.BaudIndex(), 12);
  EXPECT_EQ(port_.ByteSizeIndex(), 2);
  EXPECT_EQ(port_.Parity(), 2);
  EXPECT_TRUE(port_.ApplySettings()); // again, on an open pseudo-terminal
  EXPECT_EQ(port_.GetModemStatus(), 0u);

  const std::string frame = ":010300000001FB\r\n";
  ASSERT_TRUE(port_.Write(reinterpret_cast<const uint8_t *>(frame.data()), frame.size()));
  EXPECT_EQ(pty_.Read(1000), ":010300000001FB\r\n");
}

TEST_F(ComPortTest, SecondOpenOfTheSamePortIsRefused) {
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  TComPort other(common_);
  other.SetPortNumber(12);
  other.OpenPort();
  EXPECT_FALSE(other.IsOpen());
}

TEST_F(ComPortTest, MissingPortStaysClosed) {
  port_.SetPortNumber(250); // no link, no device
  port_.OpenPort();
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(ComPortTest, BlockIsReadOnlyAfterReadReadyAndSingleCharacterIsOneBlock) {
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  // The reader's start signals the event once, so the first block comes on its own.
  ASSERT_TRUE(pty_.Write("A"));
  ASSERT_TRUE(WaitForBlocks(1, 2000));
  EXPECT_EQ(Blocks(), std::vector<std::string>{"A"});

  // Nobody signals now: what arrives stays queued.
  ASSERT_TRUE(pty_.Write("BC"));
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(Blocks().size(), 1u);

  port_.EventReadReady.Set();
  ASSERT_TRUE(WaitForBlocks(2, 2000));
  EXPECT_EQ(Blocks()[1], "BC");
  EXPECT_FALSE(port_.EventReadReady.IsSet()); // the reader reset it before reading
}

TEST_F(ComPortTest, InBufSizeOnlyChangesWhileClosedAndLimitsABlock) {
  port_.SetInBufSize(0);
  EXPECT_EQ(port_.InBufSize(), 1000u);
  port_.SetInBufSize(4);
  EXPECT_EQ(port_.InBufSize(), 4u);
  port_.OpenPort();
  port_.SetInBufSize(50);
  EXPECT_EQ(port_.InBufSize(), 4u);

  ASSERT_TRUE(pty_.Write("0123456789"));
  ASSERT_TRUE(WaitForBlocks(1, 2000));
  EXPECT_EQ(Blocks()[0], "0123");
}

TEST_F(ComPortTest, ClosingEndsTheReaderAndDeliversNothingMore) {
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  const auto start = std::chrono::steady_clock::now();
  port_.ClosePort();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(port_.IsOpen());
  ASSERT_TRUE(pty_.Write("late"));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Blocks().empty());

  // Open again: a new reader, which takes the first block at once. What came while the port
  // was closed belongs to no one on the new connection.
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  ASSERT_TRUE(pty_.Write("x"));
  ASSERT_TRUE(WaitForBlocks(1, 2000));
  EXPECT_EQ(Blocks(), std::vector<std::string>{"x"});
}

TEST_F(ComPortTest, ChangingThePortNumberWhileOpenReopens) {
  TPseudoTerminal other;
  ASSERT_TRUE(other.LinkAs(folder_ / "COM3"));
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  port_.SetPortNumber(3);
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.DevicePath(), (folder_ / "COM3").string());
}

TEST_F(ComPortTest, DiscardDropsWhatWasQueuedAndCountsItself) {
  port_.OpenPort();
  ASSERT_TRUE(port_.IsOpen());
  // The reader may read the first block by itself; this one is handed over.
  ASSERT_TRUE(pty_.Write("first"));
  ASSERT_TRUE(WaitForBlocks(1, 5000));
  // Nothing lets the reader read again: the next text stays queued until it is discarded.
  ASSERT_TRUE(pty_.Write("stale"));
  const uint32_t before = port_.DiscardCount();
  size_t dropped = 0;
  for (int i = 0; i < 1000 && dropped < 5; ++i) {
    {
      std::lock_guard gate(port_.ReplyGate.Lock);
      dropped += port_.DiscardInput();
    }
    if (dropped < 5) std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(dropped, 5u);
  EXPECT_GT(port_.DiscardCount(), before);
  port_.EventReadReady.Set();
  ASSERT_TRUE(pty_.Write("fresh"));
  ASSERT_TRUE(WaitForBlocks(2, 5000));
  EXPECT_EQ(Blocks(), (std::vector<std::string>{"first", "fresh"}));
}
