// A reply the simulated driver still owes an ended connection, against the next connection's
// first request: the connection ends (the user's disconnect, or the link giving the line up)
// while a request waits for its reply, the port opens again at once, and the new request goes
// out. A read reply names no register, so nothing could tell the old reply from the new
// request's: the new request waits until the old one's replies came or can no longer come, and
// is then answered by the driver on its first attempt with its own value.
#include "LinkTestSupport.h"

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr uint16_t SpeedRegister = 0x5047;      // a status read, two input registers
constexpr uint16_t BootloaderRegister = 0x8005; // the connect chain's first read, the same shape
constexpr uint32_t Speed = 0x0000ABCD;
constexpr uint32_t Bootloader = 0x00030001;

const std::vector<uint8_t> SpeedRead{1, 4, 0x50, 0x47, 0, 2};
const std::vector<uint8_t> BootloaderRead{1, 4, 0x80, 0x05, 0, 2};
const std::vector<uint8_t> AccelWrite{1, 6, 0x50, 0x04, 0x01, 0x2C};

enum class TEnd {
  UserDisconnect, // the connection ends while the request waits for its first reply
  AfterRetry,     // ... while its second attempt waits, both replies still owed
  LinkGivesUp,    // every attempt went unanswered: the link closed the port itself
};

struct THeldCase {
  const char *Name;
  std::vector<uint8_t> Held; // the old connection's request, whose replies are held
  TSimFault Fault;
  TEnd End;
  friend void PrintTo(const THeldCase &c, std::ostream *out) { *out << c.Name; }
};

TSimFault LateReply(std::optional<uint8_t> function, std::optional<uint16_t> address, int delayMs,
                    bool afterRepeat = false) {
  TSimFault fault;
  fault.Kind = TSimFaultKind::Late;
  fault.Function = function;
  fault.Address = address;
  fault.DelayMs = delayMs;
  fault.AfterRepeat = afterRepeat;
  return fault;
}

class HeldReplyAcrossConnections : public LinkFixture, public ::testing::WithParamInterface<THeldCase> {
protected:
  void SetUp() override {
    LinkFixture::SetUp();
    if (HasFatalFailure()) return;
    // Replies up to a second late still count: the held reply comes well inside one response
    // time-out, so the old connection's request would have taken it, and so would the new one.
    Common.SetResponseHandleTimeout1(970);
    ASSERT_EQ(Common.ResponseTimeout(), 1000);
    // Each reply comes out at the pace of the real line, one after the other.
    Sim.SetPacing(115200);
    Sim.SetRegister32(TSimSpace::InputRegisters, SpeedRegister, Speed);
    Sim.SetRegister32(TSimSpace::InputRegisters, BootloaderRegister, Bootloader);
  }

  // Waits until the frame thread has sent its request n times.
  bool SentTimes(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      if (Log.Starting(TLogKind::Sent, "").size() >= n) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The user's disconnect, as the window ends the connection.
  void Disconnect() { Shared->EndConnection(TConnectionEnd::UserDisconnect); }

  // A status read the driver never answers goes out, the connection ends while it waits, and
  // the next one begins: the read's reply is owed to it.
  void EndWhileAReadWaitsAndConnectAgain() {
    TSimFault silent;
    silent.Kind = TSimFaultKind::NoAnswer;
    silent.Address = SpeedRegister;
    Sim.AddFault(silent);
    Submit(SpeedRead);
    ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
    Disconnect();
    OpenPort();
  }

  // Starts the request without waiting for it.
  void Submit(const std::vector<uint8_t> &request) {
    Shared->EventPortStringName.Reset();
    Shared->EventResponseStored.Reset();
    ASSERT_TRUE(SendModbusFrame(*Shared, 0, true, "test", request));
  }

  // The log of the new connection: before its request went out, only the old replies it
  // dropped; from then on no trouble at all.
  void ExpectAnsweredAtOnce(const std::vector<TRecordedLine> &lines) {
    const std::string dropped = ReplyErrorText(TReplyError::NotAwaited);
    std::string log;
    bool sent = false, trouble = false;
    for (const TRecordedLine &line : lines) {
      log += line.Text + "\n";
      sent = sent || line.Kind == TLogKind::Sent;
      if (!sent && (line.Text.rfind(dropped, 0) == 0 || line.Text.find("damaged") != std::string::npos)) continue;
      for (const char *mark : {"Attempt", "No answer", "Wrong response", "damaged", "failed", "Error"})
        if (line.Text.find(mark) != std::string::npos) trouble = true;
    }
    EXPECT_TRUE(sent) << log;
    EXPECT_FALSE(trouble) << log;
  }
};

TEST_P(HeldReplyAcrossConnections, IsNotTheNextConnectionsFirstAnswer) {
  const THeldCase &c = GetParam();
  Sim.AddFault(c.Fault);
  const size_t before = Sim.RequestCount();
  Submit(c.Held);
  switch (c.End) {
  case TEnd::UserDisconnect:
    ASSERT_TRUE(Sim.WaitForRequests(before + 1, 5000));
    Disconnect();
    break;
  case TEnd::AfterRetry:
    ASSERT_TRUE(SentTimes(2));
    Disconnect();
    break;
  case TEnd::LinkGivesUp:
    for (int i = 0; i < 1000 && Shared->SerialPort.IsOpen(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(Shared->SerialPort.IsOpen());
    ASSERT_EQ(Log.Starting(TLogKind::Sent, "").size(), 3u);
    break;
  }
  // The next Connect at once, without waiting for the line to be quiet.
  OpenPort();
  Log.Clear();
  Submit(BootloaderRead);
  Settle();
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(static_cast<uint32_t>(Shared->ModBus.LastValue.load()), Bootloader);
  ExpectAnsweredAtOnce(Log.Lines());
  // The driver got the new request once, after everything of the old one.
  const std::vector<TSimRequest> requests = Sim.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Address, BootloaderRegister);
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const TSimRequest &r) { return r.Address == BootloaderRegister; }),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HeldReplyAcrossConnections,
    ::testing::Values(
        // The connect chain's first read behind a status read of the same shape.
        THeldCase{"ChainReadBehindStatusRead", SpeedRead, LateReply(4, SpeedRegister, 800), TEnd::UserDisconnect},
        // A read behind a write's echo.
        THeldCase{"ReadBehindWriteEcho", AccelWrite, LateReply(6, std::nullopt, 800), TEnd::UserDisconnect},
        // The status read sent twice: the replies to both attempts are owed.
        THeldCase{"ReadBehindARetriedRead", SpeedRead, LateReply(4, SpeedRegister, 1600, true), TEnd::AfterRetry},
        // The first attempt's reply comes after the link gave the line up; the others follow it.
        THeldCase{"ReadAfterTheLinkGaveUp", SpeedRead, LateReply(4, SpeedRegister, 4000), TEnd::LinkGivesUp}),
    [](const auto &info) { return std::string(info.param.Name); });

// With a single send attempt a sequence row waits little longer than one response time-out:
// the replies the line still owes are waited for before that wait begins, so the next
// connection's first row is answered at its first try, also when the old reply comes after the
// row's own time-out would have passed.
class HeldReplyBeforeARow : public HeldReplyAcrossConnections {};

TEST_F(HeldReplyBeforeARow, DoesNotCountAgainstTheRowsTime) {
  Common.SetSendAttempts(1);
  ASSERT_LT(Common.TotalTimeout(), 1500);
  Sim.AddFault(LateReply(4, SpeedRegister, 1500));
  Submit(SpeedRead);
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  Disconnect();
  OpenPort();
  Log.Clear();
  ASSERT_TRUE(Shared->ModBus.SubmitRegisterRequest(true, 1, {RequestRow(4, BootloaderRegister, 2)}, true, "chain read"));
  const std::shared_ptr<TRWRegistersThread> sequence = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(sequence);
  Settle();
  EXPECT_FALSE(sequence->ErrorFlag.load()) << sequence->ErrorText;
  EXPECT_EQ(static_cast<uint32_t>(Shared->ModBus.LastValue.load()), Bootloader);
  ExpectAnsweredAtOnce(Log.Lines());
  const std::vector<TSimRequest> requests = Sim.Requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const TSimRequest &r) { return r.Address == BootloaderRegister; }),
            1);
}

// A connection that owed nothing: the next one's first request goes out at once, not after the
// old request's reply window.
class NothingOwedAcrossConnections : public HeldReplyAcrossConnections {};

TEST_F(NothingOwedAcrossConnections, TheNextConnectionsFirstRequestGoesOutAtOnce) {
  Submit(SpeedRead);
  Settle();
  ASSERT_EQ(static_cast<uint32_t>(Shared->ModBus.LastValue.load()), Speed);
  Disconnect();
  OpenPort();
  const size_t before = Sim.RequestCount();
  const auto connected = std::chrono::steady_clock::now();
  Submit(BootloaderRead);
  ASSERT_TRUE(Sim.WaitForRequests(before + 1, 5000));
  // Three response time-outs would be 3 s.
  EXPECT_LT(std::chrono::steady_clock::now() - connected, 1500ms);
  Settle();
  EXPECT_EQ(static_cast<uint32_t>(Shared->ModBus.LastValue.load()), Bootloader);
}

// A connection that ends while its first request still waits for the replies the one before was
// owed: that request never goes out, also not once a later connection has the port.
class EndedWhileWaitingForOwedReplies : public HeldReplyAcrossConnections {};

TEST_F(EndedWhileWaitingForOwedReplies, ItsRequestNeverGoesOut) {
  ASSERT_NO_FATAL_FAILURE(EndWhileAReadWaitsAndConnectAgain());
  // Waits up to three response time-outs (3 s) for the speed reply that never comes.
  Submit(BootloaderRead);
  std::this_thread::sleep_for(500ms); // well inside the wait
  Disconnect();
  OpenPort();
  Settle();
  // Let a frame that went out reach the driver. The quiet mark comes back through the line's
  // far end, which an open port would read first: the port is closed for it.
  Disconnect();
  ASSERT_TRUE(Sim.WaitQuiet(5000));
  for (const TSimRequest &r : Sim.Requests()) EXPECT_NE(r.Address, BootloaderRegister);
}

// The link is shut down while a request waits for the replies the connection before was owed:
// that wait ends at once, not when those replies could no longer come.
class ShutDownWhileWaitingForOwedReplies : public HeldReplyAcrossConnections {};

TEST_F(ShutDownWhileWaitingForOwedReplies, EndsTheWaitAtOnce) {
  // The wait for the owed replies would last three response time-outs: 30 s.
  Common.SetResponseHandleTimeout1(9970);
  ASSERT_EQ(Common.ResponseTimeout(), 10000);
  ASSERT_NO_FATAL_FAILURE(EndWhileAReadWaitsAndConnectAgain());
  Log.Clear();
  Submit(BootloaderRead);
  // The new request's frame thread has begun; it is given time to reach its wait (the checks
  // below hold wherever it is by then).
  for (int i = 0; i < 1000 && !Log.Has(TLogKind::Plain, "..."); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Log.Has(TLogKind::Plain, "..."));
  std::this_thread::sleep_for(200ms);
  TEvent stopped;
  std::thread stopper([&] {
    Shared->StopThreads();
    stopped.Set();
  });
  EXPECT_TRUE(stopped.WaitFor(10000));
  stopper.join();
  // Nor did the request go out on the way: the shutdown sends nothing.
  Shared->SerialPort.ClosePort();
  ASSERT_TRUE(Sim.WaitQuiet(5000));
  for (const TSimRequest &r : Sim.Requests()) EXPECT_NE(r.Address, BootloaderRegister);
}

// The limit of the wait for what the line owes. Modbus ASCII marks no reply with its request, so
// a reply is told from the next request's answer only by when it comes: the next connection's
// first request waits until three response time-outs (here 3 s) after the old request last went
// out. A reply within that wait never reaches the new connection; a reply later than it that
// comes before the new request's own answer is taken as that answer. Each case sends the old
// request once, ends the connection while its reply is held, and at once reads the same
// register on the next connection, whose value the driver has changed meanwhile.
class ReplyLaterThanTheOwedWait : public HeldReplyAcrossConnections {
protected:
  static constexpr uint32_t OldSpeed = 0x00001111;
  static constexpr uint32_t NewSpeed = 0x00002222;

  // The new connection's answer to the speed read.
  uint32_t ReconnectAndReadAgain(const TSimFault &heldReply) {
    Common.SetSendAttempts(1);
    Sim.SetRegister32(TSimSpace::InputRegisters, SpeedRegister, OldSpeed);
    Sim.AddFault(heldReply);
    Submit(SpeedRead);
    EXPECT_TRUE(Sim.WaitForRequests(1, 5000));
    Sim.SetRegister32(TSimSpace::InputRegisters, SpeedRegister, NewSpeed);
    Disconnect();
    OpenPort();
    Log.Clear();
    Submit(SpeedRead);
    Settle();
    EXPECT_TRUE(Shared->ModBus.ReplyValid);
    return static_cast<uint32_t>(Shared->ModBus.LastValue.load());
  }
};

TEST_F(ReplyLaterThanTheOwedWait, AReplyWithinTheWaitNeverReachesTheNextConnection) {
  // Half-way through the wait.
  EXPECT_EQ(ReconnectAndReadAgain(LateReply(4, SpeedRegister, 1500)), NewSpeed);
  ExpectAnsweredAtOnce(Log.Lines());
}

TEST_F(ReplyLaterThanTheOwedWait, AReplyLaterThanTheWaitIsTakenAsTheNextConnectionsAnswer) {
  // 3.5 s after the old request, and not before the new one has come in: it comes before the
  // driver answers the new one.
  EXPECT_EQ(ReconnectAndReadAgain(LateReply(4, SpeedRegister, 3500, true)), OldSpeed);
  // The new request's own answer comes after it and answers nothing.
  const auto answeringNothing = [this] { return Log.Starting(TLogKind::Received, ReplyErrorText(TReplyError::NotAwaited)); };
  for (int i = 0; i < 500 && answeringNothing().empty(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(answeringNothing().size(), 1u);
}

} // namespace
