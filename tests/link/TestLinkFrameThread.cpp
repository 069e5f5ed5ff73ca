// The frame sender and the frame thread against the simulated driver.
#include "LinkTestSupport.h"

#include "UnitReadWriteThread.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

const std::vector<uint8_t> ReadHolding0{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};

class LinkFrameThread : public LinkFixture {
protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // The cases count the attempts exactly.
    SlowLine();
    Sim.SetRegister(TSimSpace::HoldingRegisters, 0x0000, 0x00AB);
  }
  void StartFrameThread() {
    TRWThread::Create(*Shared, TLinkTimings::From(Common), 0, "test", true);
    Settle();
  }
};

} // namespace

TEST_F(LinkFrameThread, AnsweredRequestIsSentOnceAndStoredAsTheReply) {
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  ASSERT_EQ(Sim.RequestCount(), 1u);
  EXPECT_EQ(Sim.Requests()[0].Frame, ":010300000001FB\r\n");
  EXPECT_TRUE(Shared->EventPortStringName.IsSet());
  EXPECT_TRUE(Shared->EventResponseStored.IsSet());
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(Shared->ModBus.LastData.Get(), (std::vector<uint8_t>{1, 3, 2, 0x00, 0xAB}));
  EXPECT_EQ(Shared->ModBus.LastValue, 0xAB);
  EXPECT_EQ(Shared->ModBus.RequestFunction, 3);
  EXPECT_EQ(Shared->ModBus.RequestAddress, 0);
  EXPECT_EQ(Shared->ModBus.RequestQuantity, 1);
  EXPECT_EQ(Shared->ModBus.ByteCountPosition, 6);
  EXPECT_EQ(Shared->ModBus.MinReplyLength, 11);
  EXPECT_EQ(Shared->ModBus.ReplyByteCount, 2);

  EXPECT_EQ(Log.FrameThreadLines(), (std::vector<std::string>{"...", "Send: 010300000001FB\r\n"}));
  EXPECT_TRUE(Log.Has(TLogKind::Text, ":01030200AB4F\r\n"));
  EXPECT_TRUE(Log.Has(TLogKind::Received, "Get state - :01030200AB4F\r\n"));
  EXPECT_TRUE(Prompt.Messages().empty());

  // The frame thread has ended and the events are idle again.
  EXPECT_TRUE(Shared->EventFrameThreadIdle.IsSet());
  EXPECT_TRUE(Shared->EventFrameListFree.IsSet());
}

TEST_F(LinkFrameThread, StatusReadFramesAreLoggedAsGetState) {
  ASSERT_TRUE(SendAndWait(ReadHolding0, false));
  EXPECT_TRUE(Log.Has(TLogKind::Sent, "Get state - 010300000001FB\r\n"));
}

TEST_F(LinkFrameThread, UnansweredFrameIsSentThreeTimesThenThePortIsClosed) {
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = -1});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms); // three waits of ResponseTimeout

  EXPECT_EQ(Sim.RequestCount(), 3u);
  const std::string sent = "Send: 010300000001FB\r\n";
  EXPECT_EQ(Log.FrameThreadLines(),
            (std::vector<std::string>{"...", sent, "Error: No answer!", "No answer to command", "Attempt 2=> ", sent,
                                      "Error: No answer!", "No answer to command", "Attempt 3=> ", sent,
                                      "Error: No answer!", "No answer to command"}));
  EXPECT_FALSE(Log.Has(TLogKind::Plain, "Communication failed. Port disconnected"));
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
  EXPECT_EQ(Window.Calls(), (std::vector<std::string>{"ClosePortAndResetUi", "btnConnectComPort=Connect"}));
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
  EXPECT_FALSE(Shared->ModBus.ReplyValid);
}

TEST_F(LinkFrameThread, SecondAttemptAnswersAndNothingFails) {
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer});
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Sim.RequestCount(), 2u);
  EXPECT_TRUE(Log.Has(TLogKind::Plain, "Attempt 2=> "));
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_TRUE(Prompt.Messages().empty());
  EXPECT_TRUE(Shared->SerialPort.IsOpen());
}

// The reply to the first attempt comes after its wait ran out, before the second attempt goes
// out: it answers the request, which is not sent again.
TEST_F(LinkFrameThread, AReplyTakenBetweenTheAttemptsAnswersTheRequest) {
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 2000}); // far beyond the wait of 500 ms
  // The frame thread is held where it has given the first attempt up, until the reply was taken.
  Log.BeforeLine = [this](TLogKind kind, const std::string &text) {
    if (kind == TLogKind::Error && text == "No answer!") Shared->EventPortStringName.WaitFor(10000);
  };
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_FALSE(Log.Has(TLogKind::Plain, "Attempt 2=> "));
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_TRUE(Prompt.Messages().empty());
  EXPECT_TRUE(Shared->SerialPort.IsOpen());
}

// The driver answers the last attempt only after the link has given the request up, while the
// main thread has not yet closed the port: that reply answers nothing.
TEST_F(LinkFrameThread, AReplyAfterTheRequestWasGivenUpAnswersNothing) {
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = 2});
  Sim.AddFault({.Kind = TSimFaultKind::Late, .DelayMs = 2000}); // far beyond the wait of 500 ms
  // The main thread is held until the reply was received, so the port is still open for it.
  TEvent hold;
  Dispatch.Post([&hold] { hold.WaitFor(10000); });
  Shared->EventPortStringName.Reset();
  Shared->EventResponseStored.Reset();
  ASSERT_TRUE(SendModbusFrame(*Shared, 0, true, "test", ReadHolding0));
  ASSERT_TRUE(Sim.WaitForRequests(3, 5000));
  for (int i = 0; i < 1000 && Log.Starting(TLogKind::Received, "").empty(); ++i) std::this_thread::sleep_for(10ms);
  hold.Set();
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 3u);
  EXPECT_EQ(Log.Starting(TLogKind::Received, ReplyErrorText(TReplyError::NotAwaited)).size(), 1u);
  EXPECT_FALSE(Shared->EventPortStringName.IsSet());
  EXPECT_FALSE(Shared->EventResponseStored.IsSet());
  EXPECT_FALSE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
}

TEST_F(LinkFrameThread, ShortRequestsAndRtuSendNothing) {
  EXPECT_FALSE(SendModbusFrame(*Shared, 0, true, "x", {1, 3, 0, 0, 0}));
  EXPECT_FALSE(SendModbusFrame(*Shared, 1, true, "x", ReadHolding0));
  Settle();
  EXPECT_EQ(Shared->Threads.Count(), 0u);
  EXPECT_TRUE(Shared->EventFrameThreadIdle.IsSet());
  EXPECT_TRUE(Shared->FrameList.Frames().empty());
  EXPECT_FALSE(Sim.WaitForRequests(1, 50));
}

TEST_F(LinkFrameThread, BusyFrameListRefusesTheFrameAfterCycleReadDelay) {
  Shared->EventFrameListFree.Reset();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendModbusFrame(*Shared, 0, true, "x", ReadHolding0));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
  EXPECT_EQ(Shared->Threads.Count(), 0u);
}

TEST_F(LinkFrameThread, EmptyShortAndUnreadableFramesEndTheThread) {
  StartFrameThread();
  EXPECT_TRUE(Log.Has(TLogKind::Plain, "No data for transfer"));

  Log.Clear();
  Shared->FrameList.Append(TStrToPort{':', '0', '1', '0', '3', '\r', '\n'});
  StartFrameThread();
  EXPECT_EQ(Log.FrameThreadLines(), (std::vector<std::string>{"...", "Wrong data for transfer"}));

  Log.Clear();
  Shared->FrameList.Clear();
  const std::string bad = ":01G300000001FB\r\n";
  Shared->FrameList.Append(TStrToPort(bad.begin(), bad.end()));
  StartFrameThread();
  EXPECT_EQ(Log.FrameThreadLines(), (std::vector<std::string>{"...", "Wrong Modbus Command"}));
  EXPECT_FALSE(Sim.WaitForRequests(1, 50));
}

TEST_F(LinkFrameThread, ClosedPortSendsNothing) {
  Shared->SerialPort.ClosePort();
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_TRUE(Prompt.Messages().empty());
}

TEST_F(LinkFrameThread, NothingIsLoggedWhenLoggingIsOff) {
  Common.WriteLog = false;
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer});
  ASSERT_TRUE(SendAndWait(ReadHolding0));
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
}

TEST_F(LinkFrameThread, WriteFramesRecordTheirEchoShape) {
  Sim.SetRegister(TSimSpace::HoldingRegisters, 0x0001, 0);
  ASSERT_TRUE(SendAndWait({0x01, 0x06, 0x00, 0x01, 0x00, 0x03}));
  EXPECT_EQ(Sim.Requests().at(0).Frame, ":010600010003F5\r\n");
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x0001), 3);
  EXPECT_EQ(Shared->ModBus.ByteCountPosition, 0);
  EXPECT_EQ(Shared->ModBus.MinReplyLength, 17);
  EXPECT_EQ(Shared->ModBus.RequestQuantity, 1);
  EXPECT_TRUE(Shared->ModBus.ReplyValid);
  EXPECT_EQ(Shared->ModBus.LastRegister, 0x0001);
  EXPECT_FALSE(Shared->EventResponseStored.IsSet());
}
