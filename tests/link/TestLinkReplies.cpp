// Every check of the reply parser, reached through the simulated driver's fault switches.
#include "LinkTestSupport.h"

#include <chrono>
#include <thread>

namespace {

const std::vector<uint8_t> ReadHolding0{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
const std::vector<uint8_t> WriteHolding1{0x01, 0x06, 0x00, 0x01, 0x00, 0x03};
const std::string GoodRead = ":01030200AB4F\r\n";

struct TRejectCase {
  const char *Name;
  TSimFault Fault;
  std::vector<uint8_t> Request;
  std::string Line; // the received line of the rejection
};

std::string Frame(std::vector<uint8_t> bytes) { return TSimDriver::Frame(bytes); }

class LinkReplies : public LinkFixture {
protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // Each case counts the attempts exactly.
    SlowLine();
    Sim.SetRegister(TSimSpace::HoldingRegisters, 0x0000, 0x00AB);
    Sim.SetRegister(TSimSpace::HoldingRegisters, 0x0001, 0);
  }
};

} // namespace

TEST_F(LinkReplies, EachRejectedReplyIsLoggedWithItsKindAndTheNextAttemptSucceeds) {
  const std::string request = "Request cmd = 0x03; Request start address = 0x0000; Registaers number = 1\r\n";
  const TRejectCase cases[] = {
      {"wrong slave", {.Kind = TSimFaultKind::WrongSlave}, ReadHolding0,
       "Wrong response: ID error " + Frame({2, 3, 2, 0, 0xAB})},
      {"wrong function", {.Kind = TSimFaultKind::WrongFunction}, ReadHolding0,
       "Wrong response: command error" + Frame({1, 4, 2, 0, 0xAB})},
      {"exception", {.Kind = TSimFaultKind::Exception, .ExceptionCode = 2}, ReadHolding0,
       "Wrong response: Modbus error Mobas error occurred: \r\n" + request + "Error code = 2 = Illegal Data Address"},
      {"bad LRC", {.Kind = TSimFaultKind::BadLrc}, ReadHolding0, "Wrong response: error LRC:01030200AB50\r\n"},
      {"lower case", {.Kind = TSimFaultKind::LowerCase}, ReadHolding0,
       "Wrong response: error in Modbus packet:01030200ab4f\r\n"},
      {"short reply", {.Kind = TSimFaultKind::ShortReply}, ReadHolding0,
       "Wrong response: data length errore " + Frame({1, 3, 2, 0})},
      {"write echo of another address", {.Kind = TSimFaultKind::WrongAddress}, WriteHolding1,
       "Wrong response: Register address error" + Frame({1, 6, 0, 2, 0, 3})},
      {"exception to a write", {.Kind = TSimFaultKind::Exception, .ExceptionCode = 4}, WriteHolding1,
       "Wrong response: Modbus error Mobas error occurred: \r\nRequest cmd = 0x06; Request start address = "
       "0x0001; Registaers number = 1\r\nError code = 4 = Slave Device Failure"},
  };
  for (const TRejectCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Log.Clear();
    Sim.ClearRequests();
    Sim.ClearFaults();
    Sim.AddFault(c.Fault);
    ASSERT_TRUE(SendAndWait(c.Request));
    EXPECT_TRUE(Log.Has(TLogKind::Received, c.Line)) << "missing: " << c.Line;
    EXPECT_EQ(Sim.RequestCount(), 2u);
    EXPECT_TRUE(Log.Has(TLogKind::Plain, "Attempt 2=> "));
    EXPECT_TRUE(Shared->ModBus.ReplyValid);
    EXPECT_TRUE(Prompt.Messages().empty());
  }
}

TEST_F(LinkReplies, GarbageAndDoubledFramesAreReportedAndTheReplyIsTaken) {
  const struct {
    const char *Name;
    TSimFault Fault;
    std::string Line;
  } cases[] = {
      {"garbage", {.Kind = TSimFaultKind::GarbageBefore, .Garbage = "\x01zz"},
       "One or more of data packets are damaged:\x01zz" + GoodRead},
      {"two frames", {.Kind = TSimFaultKind::TwoFrames}, "One or more of data packets are damaged:" + GoodRead + GoodRead},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Log.Clear();
    Sim.ClearRequests();
    Sim.AddFault(c.Fault);
    ASSERT_TRUE(SendAndWait(ReadHolding0));
    EXPECT_TRUE(Log.Has(TLogKind::Received, c.Line));
    EXPECT_EQ(Sim.RequestCount(), 1u);
    EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  }
}

TEST_F(LinkReplies, ReplySplitOverTwoWritesIsParsedWhenItsEndArrives) {
  // The second write waits until the link holds the first as pending text, however late the
  // machine lets the port's reader run; the slow line keeps the request from going out again
  // meanwhile.
  SlowLine();
  TSimFault split{.Kind = TSimFaultKind::SplitReply, .DelayMs = 30};
  split.Hold = [this] {
    for (int i = 0; i < 400 && Log.Starting(TLogKind::Text, ":").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Sim.AddFault(split);
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  // The first half waited as pending text; the whole frame was parsed once.
  EXPECT_TRUE(Log.Has(TLogKind::Text, GoodRead));
  EXPECT_GE(Log.Starting(TLogKind::Text, ":").size(), 2u);
  EXPECT_EQ(Log.Count(TLogKind::Received, "Get state - " + GoodRead), 1u);
}

TEST_F(LinkReplies, LateReplyCountsAsNoAnswerAndIsTakenByTheNextAttempt) {
  // The reply comes 250 ms after the first attempt gave up (500 ms) and as long before the
  // second one would.
  Common.SetResponseHandleTimeout1(470);
  ASSERT_EQ(Common.ResponseTimeout(), 500);
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 750});
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Log.Count(TLogKind::Error, "No answer!"), 1u);
  EXPECT_TRUE(Log.Has(TLogKind::Plain, "Attempt 2=> "));
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_TRUE(Prompt.Messages().empty());
}

TEST_F(LinkReplies, TheSecondAnswerToARepeatedRequestLeavesTheReplyTaken) {
  // The first attempt's reply comes once the request was sent again, and the second attempt's
  // reply 250 ms after it: the first answers the request, the second nothing.
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 0, .AfterRepeat = true});
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 250});
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Sim.RequestCount(), 2u);
  // The frame thread ends with the answer; the second reply is owed to the line, and comes.
  const auto notAwaited = [this] { return Log.Starting(TLogKind::Received, ReplyErrorText(TReplyError::NotAwaited)); };
  for (int i = 0; i < 500 && notAwaited().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Dispatch.Drain();
  EXPECT_EQ(notAwaited().size(), 1u);
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  EXPECT_EQ(Shared->ModBus.LastData.Get(), (std::vector<uint8_t>{1, 3, 2, 0, 0xAB}));
}

TEST_F(LinkReplies, BlocksThatArriveBeforeTheParserRanAreKept) {
  // Two blocks handed over back to back on the main thread, before any parser pass.
  Shared->ModBus.RequestFunction = 3;
  Shared->ModBus.RequestQuantity = 1;
  Shared->ModBus.ByteCountPosition = 6;
  Shared->ModBus.MinReplyLength = 11;
  {
    std::lock_guard gate(Shared->SerialPort.ReplyGate.Lock);
    Shared->SerialPort.ReplyGate.Awaited = true; // as the frame thread does when it sends
  }
  Shared->EventPortStringName.Reset();
  Dispatch.Post([this] {
    const std::string a = ":010302", b = "00AB4F\r\n";
    ReadPort->PortRead(reinterpret_cast<const uint8_t *>(a.data()), static_cast<uint32_t>(a.size()), 0);
    ReadPort->PortRead(reinterpret_cast<const uint8_t *>(b.data()), static_cast<uint32_t>(b.size()), 0);
  });
  ASSERT_TRUE(Shared->EventPortStringName.WaitFor(2000));
  Dispatch.Drain();
  EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  EXPECT_TRUE(Log.Has(TLogKind::Text, GoodRead));
}

TEST_F(LinkReplies, ReceivedTextIsDroppedWhileTheApplicationCloses) {
  Shared->AppClosing = true;
  Dispatch.Post([this] {
    const std::string a = GoodRead;
    ReadPort->PortRead(reinterpret_cast<const uint8_t *>(a.data()), static_cast<uint32_t>(a.size()), 0);
  });
  Dispatch.Drain();
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_TRUE(ReadPort->ReceivedText().empty());
}

TEST_F(LinkReplies, AReplyReadInManyBlocksIsLoggedAsOneReceivedLine) {
  // At the line's speed the reader hands over what has come so far, often a few characters.
  Sim.SetPacing(115200);
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  EXPECT_EQ(Log.Count(TLogKind::Received, "Get state - " + GoodRead), 1u);
  EXPECT_EQ(Log.Starting(TLogKind::Received, "").size(), 1u);
  EXPECT_EQ(Log.Count(TLogKind::Text, GoodRead), 1u); // the complete frame is seen once
}
