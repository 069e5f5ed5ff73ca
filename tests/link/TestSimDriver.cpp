// The simulated driver on its own: standard replies, silence where a slave stays silent, its
// request log, fault switches, pacing, and its line after a client that was killed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "KilledClient.h"
#include "SerialDevice.h"
#include "SimDriver.h"

using namespace std::chrono_literals;

namespace {

using TBytes = std::vector<uint8_t>;

// The application's end of the line, raw.
class TLineEnd {
public:
  explicit TLineEnd(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~TLineEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Writes the request and reads until CR LF or the time-out.
  std::string Exchange(const std::string &request, int timeoutMs = 300) {
    [[maybe_unused]] const ssize_t w = ::write(fd_, request.data(), request.size());
    std::string reply;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) reply.append(buf, static_cast<size_t>(n));
    }
    return reply;
  }

private:
  int fd_;
};

class SimDriverTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Sim.IsOpen());
    LoadBaseImage(Sim);
    Sim.Start();
  }
  std::string Ask(const TBytes &request, int timeoutMs = 300) { return Line.Exchange(TSimDriver::Frame(request), timeoutMs); }

  TSimDriver Sim{1};
  TLineEnd Line{Sim.SlavePath()};
};

} // namespace

TEST(SimDriverImage, StandardRepliesOfEveryFunction) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  sim.SetBit(TSimSpace::DiscreteInputs, 0x2001, true);
  sim.SetBit(TSimSpace::DiscreteInputs, 0x2007, true);
  sim.SetRegister32(TSimSpace::InputRegisters, 0x8001, 0x00030002);
  sim.SetRegister(TSimSpace::HoldingRegisters, 0x5000, 0x1234);

  EXPECT_EQ(sim.Execute({2, 0x20, 0x00, 0x00, 0x08}), (TBytes{2, 1, 0x82}));  // bits packed from bit 0
  EXPECT_EQ(sim.Execute({2, 0x20, 0x01, 0x00, 0x01}), (TBytes{2, 1, 0x01}));
  EXPECT_EQ(sim.Execute({4, 0x80, 0x01, 0x00, 0x02}), (TBytes{4, 4, 0x00, 0x02, 0x00, 0x03}));
  EXPECT_EQ(sim.Execute({3, 0x50, 0x00, 0x00, 0x01}), (TBytes{3, 2, 0x12, 0x34}));
  EXPECT_EQ(sim.Execute({5, 0xF0, 0x05, 0xFF, 0x00}), (TBytes{5, 0xF0, 0x05, 0xFF, 0x00}));
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0xF005), 1);
  EXPECT_EQ(sim.Execute({1, 0xF0, 0x05, 0x00, 0x02}), (TBytes{1, 1, 0x01}));
  EXPECT_EQ(sim.Execute({6, 0x50, 0x01, 0xAB, 0xCD}), (TBytes{6, 0x50, 0x01, 0xAB, 0xCD}));
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0x5001), 0xABCD);
  EXPECT_EQ(sim.Execute({16, 0x50, 0x02, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x00, 0x01}), (TBytes{16, 0x50, 0x02, 0x00, 0x02}));
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0x5003), 1);
  EXPECT_EQ(sim.Execute({15, 0xF0, 0x00, 0x00, 0x03, 0x01, 0x05}), (TBytes{15, 0xF0, 0x00, 0x00, 0x03}));
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0xF000), 1);
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0xF001), 0);
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0xF002), 1);
}

TEST(SimDriverImage, ExceptionRepliesAndMalformedRequests) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  EXPECT_EQ(sim.Execute({3, 0x00, 0x00, 0x00, 0x01}), (TBytes{0x83, 2}));       // no such register
  EXPECT_EQ(sim.Execute({3, 0x50, 0x00, 0x00, 0x00}), (TBytes{0x83, 3}));       // quantity 0
  EXPECT_EQ(sim.Execute({3, 0x50, 0x00, 0x00, 126}), (TBytes{0x83, 3}));        // more than 125
  EXPECT_EQ(sim.Execute({5, 0xF0, 0x05, 0x12, 0x34}), (TBytes{0x85, 3}));       // not FF00 or 0000
  EXPECT_EQ(sim.Execute({16, 0x50, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01}), (TBytes{0x90, 3})); // byte count
  EXPECT_EQ(sim.Execute({7}), (TBytes{0x87, 1}));
  EXPECT_EQ(sim.Execute({3, 0x50, 0x00, 0x00}), std::nullopt);                  // cut short
  EXPECT_EQ(sim.Execute({16, 0x50, 0x00, 0x00, 0x01, 0x02, 0x00}), std::nullopt); // data missing
  sim.SetStrictAddresses(false);
  EXPECT_EQ(sim.Execute({3, 0x00, 0x00, 0x00, 0x01}), (TBytes{3, 2, 0, 0}));
}

TEST(SimDriverImage, ReadScriptsGiveTheirValuesInTurn) {
  TSimDriver sim(1);
  sim.SetReadScript(TSimSpace::DiscreteInputs, 0xF000, {1, 0});
  EXPECT_EQ(sim.Execute({2, 0xF0, 0x00, 0x00, 0x01}), (TBytes{2, 1, 1}));
  EXPECT_EQ(sim.Execute({2, 0xF0, 0x00, 0x00, 0x01}), (TBytes{2, 1, 0}));
  EXPECT_EQ(sim.Execute({2, 0xF0, 0x00, 0x00, 0x01}), (TBytes{2, 1, 0}));
}

TEST(SimDriverImage, BaseImageCarriesItsSlaveAddress) {
  TSimDriver sim(17);
  ASSERT_TRUE(LoadModelImage(sim, "base"));
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0x8103), 17);
  EXPECT_FALSE(LoadModelImage(sim, "no such model"));
}

TEST_F(SimDriverTest, AnswersOnTheLineAndLogsTheRequest) {
  EXPECT_EQ(Line.Exchange(":0102F00100010B\r\n"), ":01020100FC\r\n");
  EXPECT_EQ(Ask({1, 6, 0x50, 0x00, 0x00, 0x07}), TSimDriver::Frame({1, 6, 0x50, 0x00, 0x00, 0x07}));
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Function, 2);
  EXPECT_EQ(requests[0].Address, 0xF001);
  EXPECT_EQ(requests[0].Count, 1);
  EXPECT_EQ(requests[0].Frame, ":0102F00100010B\r\n");
  EXPECT_EQ(requests[1].Count, 1);
  EXPECT_EQ(requests[1].Data, (TBytes{0x00, 0x07}));
}

TEST_F(SimDriverTest, StaysSilentLikeARealSlave) {
  EXPECT_EQ(Line.Exchange(":0102F00100010C\r\n", 100), "");          // bad LRC
  EXPECT_EQ(Line.Exchange(":0102f00100010B\r\n", 100), "");          // lower case
  EXPECT_EQ(Line.Exchange(":0102F001000\r\n", 100), "");             // odd digits
  EXPECT_EQ(Ask({2, 2, 0xF0, 0x01, 0x00, 0x01}, 100), "");           // another slave
  EXPECT_EQ(Ask({1, 3, 0x50, 0x00, 0x00}, 100), "");                 // malformed PDU
  EXPECT_EQ(Ask({0, 6, 0x50, 0x00, 0x00, 0x09}, 100), "");           // broadcast: done, not answered
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5000), 9);
  // Garbage before a good frame does not keep it from being answered.
  EXPECT_EQ(Line.Exchange("zz:0102F00100010B\r\n"), ":01020100FC\r\n");
}

TEST_F(SimDriverTest, FaultSwitchesHitTheMatchingRequestsOnly) {
  const TBytes read{1, 2, 0xF0, 0x01, 0x00, 0x01};
  const std::string good = ":01020100FC\r\n";
  Sim.AddFault({.Kind = TSimFaultKind::BadLrc, .Address = 0xF001, .Skip = 1, .Times = 2});
  EXPECT_EQ(Ask(read), good);            // skipped
  EXPECT_EQ(Ask(read), ":01020100FD\r\n");
  EXPECT_EQ(Ask({1, 2, 0xF0, 0x00, 0x00, 0x01}), TSimDriver::Frame({1, 2, 1, 0})); // another address
  EXPECT_EQ(Ask(read), ":01020100FD\r\n");
  EXPECT_EQ(Ask(read), good);            // used up

  const struct {
    TSimFault Fault;
    std::string Reply;
  } cases[] = {
      {{.Kind = TSimFaultKind::WrongSlave}, TSimDriver::Frame({2, 2, 1, 0})},
      {{.Kind = TSimFaultKind::WrongFunction}, TSimDriver::Frame({1, 3, 1, 0})},
      {{.Kind = TSimFaultKind::Exception, .ExceptionCode = 6}, TSimDriver::Frame({1, 0x82, 6})},
      {{.Kind = TSimFaultKind::LowerCase}, ":01020100fc\r\n"},
      {{.Kind = TSimFaultKind::ShortReply}, TSimDriver::Frame({1, 2, 1})},
      {{.Kind = TSimFaultKind::GarbageBefore, .Garbage = "??"}, "??" + good},
      {{.Kind = TSimFaultKind::SplitReply, .DelayMs = 20}, good},
      {{.Kind = TSimFaultKind::Late, .DelayMs = 30}, good},
  };
  for (const auto &c : cases) {
    Sim.AddFault(c.Fault);
    EXPECT_EQ(Ask(read), c.Reply);
  }
  Sim.AddFault({.Kind = TSimFaultKind::TwoFrames});
  EXPECT_EQ(Ask(read) + Line.Exchange("", 100), good + good);
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Function = 2});
  EXPECT_EQ(Ask(read, 100), "");
  EXPECT_EQ(Ask(read), good);
}

TEST_F(SimDriverTest, EchoOfAnotherAddressOnAWrite) {
  Sim.AddFault({.Kind = TSimFaultKind::WrongAddress});
  EXPECT_EQ(Ask({1, 6, 0x50, 0x00, 0x00, 0x01}), TSimDriver::Frame({1, 6, 0x50, 0x01, 0x00, 0x01}));
}

TEST_F(SimDriverTest, PacingTakesTheLinesCharacterTime) {
  // 1200 baud: 120 characters a second. Request 17 + reply 13 characters = 250 ms.
  Sim.SetPacing(1200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask({1, 2, 0xF0, 0x01, 0x00, 0x01}, 2000), ":01020100FC\r\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 240ms);
}

// ---- A client that ended badly -------------------------------------------------------------

namespace {

// Waits (at most 10 s, for a loaded machine) until the driver has let its line go more than
// `after` times.
bool WaitForRelease(const TSimDriver &sim, unsigned after) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (sim.LineReleases() <= after) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The line settings an opener of the path finds.
termios SettingsFound(const std::string &path) {
  termios tio{};
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    tcgetattr(fd, &tio);
    ::close(fd);
  }
  return tio;
}

bool SameSettings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

// A request and its reply through the application's serial layer; empty when none came.
std::string ExchangeOn(TSerialDevice &device, const std::string &request) {
  if (!device.Write(reinterpret_cast<const uint8_t *>(request.data()), request.size())) return {};
  std::string reply;
  while (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) {
    if (device.WaitReadable(5000) != TWaitResult::Readable) return reply;
    uint8_t buf[256];
    const long n = device.Read(buf, sizeof buf);
    if (n > 0) reply.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(n));
  }
  return reply;
}

} // namespace

// A client killed while it holds the line (the application under SIGKILL) leaves the driver as
// an adapter's last close leaves it: the next client opens it exclusively, finds the settings
// the first one found and is answered.
TEST(SimDriverClients, AClientKilledWhileItHoldsTheLineLeavesItToTheNext) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  sim.Start();
  const std::string path = sim.SlavePath();
  const termios first = SettingsFound(path); // a look that leaves nothing to let go
  const unsigned released = sim.LineReleases();
  TSerialLineSettings own;
  own.baud = 9600;
  own.stopBits = TSerialStopBits::Two;
  // The application's serial layer, killed while it holds the line.
  ASSERT_TRUE(RunAndKill([&] {
    TSerialDevice device;
    return device.Open(path) && device.Apply(own);
  }));
  ASSERT_TRUE(WaitForRelease(sim, released));
  EXPECT_TRUE(SameSettings(SettingsFound(path), first));

  TSerialDevice next;
  ASSERT_TRUE(next.Open(path)) << "errno " << next.OpenError();
  ASSERT_TRUE(next.Apply({}));
  EXPECT_EQ(ExchangeOn(next, TSimDriver::Frame({1, 3, 0x81, 0x03, 0x00, 0x01})),
            TSimDriver::Frame({1, 3, 2, 0x00, 0x01}));
}

// Only the last close lets the line go: another opener that comes and goes (the application's
// port scan) leaves the client that holds it holding it exclusively.
TEST(SimDriverClients, ALineStillHeldIsNotLetGoWhenAnotherOpenerCloses) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  sim.Start();
  const std::string path = sim.SlavePath();
  TSerialDevice holder;
  ASSERT_TRUE(holder.Open(path));
  ASSERT_TRUE(holder.Apply({}));
  for (int look = 0; look < 3; ++look) {
    TSerialDevice other;
    EXPECT_FALSE(other.Open(path));
    EXPECT_EQ(other.OpenError(), EBUSY);
  }
  // The driver has taken in every open and close so far once it has answered a request sent
  // after them.
  ASSERT_EQ(ExchangeOn(holder, TSimDriver::Frame({1, 3, 0x81, 0x03, 0x00, 0x01})), TSimDriver::Frame({1, 3, 2, 0x00, 0x01}));
  EXPECT_EQ(sim.LineReleases(), 0u);
  TSerialDevice other;
  EXPECT_FALSE(other.Open(path));
  EXPECT_EQ(other.OpenError(), EBUSY);
}
