// The link's part of the end of a connection, whatever the reason: every thread of the
// connection is told to end before the port closes, and however long a connection polls, the
// link keeps no more threads than run.
#include "LinkTestSupport.h"

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

namespace {

using ConnectionEnd = FacadeFixture;

// A link thread of the connection that notes whether the port was still open when the end of the
// connection told it to end, then ends.
class TPortWatcher : public TLinkThread {
public:
  static std::shared_ptr<TPortWatcher> StartNew(TSharedObjects &shared) {
    std::shared_ptr<TPortWatcher> thread(new TPortWatcher(shared));
    TCriticalSectionGuard lock(shared.ThreadLock);
    Launch(thread);
    return thread;
  }
  bool EndsWithItsConnection() const override {
    if (Terminated()) return true;
    PortOpenWhenTold = Shared.SerialPort.IsOpen();
    Told = true;
    return true;
  }
  mutable std::atomic<bool> Told{false};
  mutable std::atomic<bool> PortOpenWhenTold{false};

private:
  explicit TPortWatcher(TSharedObjects &shared) : TLinkThread(shared) {}
  void Execute() override {
    TEvent never{false};
    Await(never, 20000);
  }
};

// A thread still running on the closing port could send, fail or take a reply for the ended
// connection: the end tells every thread first, and only then closes the port.
TEST_F(ConnectionEnd, EveryThreadIsToldToEndWhileThePortIsStillOpen) {
  for (const TConnectionEnd reason : {TConnectionEnd::UserDisconnect, TConnectionEnd::RefusedDriver,
                                      TConnectionEnd::LinkLost, TConnectionEnd::PortChange, TConnectionEnd::Quit}) {
    SCOPED_TRACE(static_cast<int>(reason));
    OpenPort();
    const auto watcher = TPortWatcher::StartNew(*Shared);
    ASSERT_TRUE(OnMain([&] {
      Shared->EndConnection(reason);
      return true;
    }));
    ASSERT_TRUE(watcher->WaitFinished(10000));
    EXPECT_TRUE(watcher->Told);
    EXPECT_TRUE(watcher->PortOpenWhenTold);
    EXPECT_FALSE(Shared->SerialPort.IsOpen());
  }
}

// A change of the open port's number ends the connection as every other end does: its threads
// are ended, not left to find the port closed under them.
TEST_F(ConnectionEnd, APortNumberChangeWhileOpenEndsTheConnection) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = -1});
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, {ReadRow(2, 0xF001)}, true, "command"); }));
  const std::shared_ptr<TRWRegistersThread> sequence = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(sequence);
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  ASSERT_TRUE(OnMain([&] {
    Shared->SerialPort.SetPortNumber(PortNumber + 1);
    return true;
  }));
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
  EXPECT_EQ(Shared->SerialPort.PortNumber(), PortNumber + 1);
  EXPECT_TRUE(sequence->Terminated());
  ASSERT_TRUE(sequence->WaitFinished(10000));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_FALSE(Shared->ModBus.Busy);
}

// Every status read and every frame is a link thread; each is joined once it has ended, when the
// next is started, so a connection that polls for as long as it lasts holds no more of them
// than run at a time.
TEST_F(ConnectionEnd, LongPollingKeepsNoMoreThreadsThanRun) {
  size_t most = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(false, 1, {ReadRow(2, 0xF001)}, false, "poll"); }));
    ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
    ASSERT_TRUE(Shared->EventFrameThreadIdle.WaitFor(10000));
    most = std::max(most, Shared->Threads.Count());
  }
  EXPECT_EQ(Sim.RequestCount(), 60u);
  // The sequence and its frame of this round, and those of the last one, not yet joined.
  EXPECT_LE(most, 4u);
}

// The user ends the connection while a command waits for its answer and connects again before
// the command's thread has ended (it is still to show its end on the main thread): the new
// connection's first status read goes out, not refused for the ended command.
TEST_F(ConnectionEnd, TheNextConnectionsFirstReadIsNotRefusedForAnEndedCommand) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = 1});
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, {ReadRow(2, 0xF001)}, true, "command"); }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  EXPECT_TRUE(OnMain([&] {
    Shared->EndConnection(TConnectionEnd::UserDisconnect);
    OpenLinkPort(Shared->SerialPort, PortNumber);
    return Shared->ModBus.SubmitRegisterRequest(false, 1, {ReadRow(2, 0xF001)}, false, "poll");
  }));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 2u);
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{});
}

// The line is given up while a command waits its turn behind another: the command never went out,
// and the panel shows the transfer failed, never "successful".
TEST_F(ConnectionEnd, ACommandThatWaitedItsTurnWhenTheLineWasGivenUpShowsItFailed) {
  SlowLine();
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Times = -1});
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, {ReadRow(2, 0xF001)}, true, "first"); }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, {ReadRow(2, 0xF002)}, true, "second"); }));
  Window.Clear();
  ASSERT_TRUE(OnMain([&] {
    Shared->EndConnection(TConnectionEnd::LinkLost);
    return true;
  }));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 1u);
  const auto calls = Window.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string &c) { return c.find("successful") != std::string::npos; }),
            0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "lblCommunicationResult=Data transfer result: failed |255,0,0"), 2);
}

} // namespace
