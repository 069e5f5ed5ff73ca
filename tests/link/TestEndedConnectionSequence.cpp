// A command sequence of a connection that has ended, still finishing while the next connection
// has begun: what it does on its way out does not touch the new connection's link.
#include "LinkTestSupport.h"

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadWriteThread.h"

namespace {

class EndedConnectionSequence : public FacadeFixture {
protected:
  // A slow line, and a command's echo never comes: its sequence waits for it when the
  // connection ends.
  void SilenceWriteEchoes() {
    SlowLine();
    TSimFault silent;
    silent.Kind = TSimFaultKind::NoAnswer;
    silent.Function = 6;
    Sim.AddFault(silent);
  }
};

// A link thread that hands the link its work once it is let go, as the read-back submits its
// next part, the debug polling its next read and a sequence its next frame.
class TLateStarter : public TLinkThread {
public:
  static std::shared_ptr<TLateStarter> StartNew(TSharedObjects &shared, std::function<void()> work) {
    std::shared_ptr<TLateStarter> thread(new TLateStarter(shared, std::move(work)));
    TCriticalSectionGuard lock(shared.ThreadLock);
    Launch(thread);
    return thread;
  }
  TEvent Go{false};

private:
  TLateStarter(TSharedObjects &shared, std::function<void()> work) : TLinkThread(shared), Work_(std::move(work)) {}
  void Execute() override {
    Go.WaitFor(10000);
    Work_();
  }
  std::function<void()> Work_;
};

// The thread was told to end (the connection is ending) but had already passed its last look at
// that: what it starts then starts ended and puts nothing on the line.
TEST_F(EndedConnectionSequence, WhatAThreadToldToEndStartsStartsEnded) {
  struct TCase {
    const char *Name;
    // Hands the link its work; what it started, nothing when it was not handed over.
    std::function<std::shared_ptr<TLinkThread>(TSharedObjects &)> Work;
  };
  const TCase cases[] = {
      {"a sequence",
       [](TSharedObjects &shared) -> std::shared_ptr<TLinkThread> {
         return shared.ModBus.SubmitSequence(true, 1, {RequestRow(4, 0x5047, 2)}, true, "late read");
       }},
      {"a frame",
       [](TSharedObjects &shared) -> std::shared_ptr<TLinkThread> {
         return StartModbusFrame(shared, TLinkTimings::From(shared.CommonDatas), 0, false, "late frame",
                                 {1, 4, 0x50, 0x47, 0, 2});
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    std::shared_ptr<TLinkThread> started;
    const auto starter = TLateStarter::StartNew(*Shared, [&] { started = c.Work(*Shared); });
    starter->Terminate();
    starter->Go.Set();
    ASSERT_TRUE(starter->WaitFinished(10000));
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->Terminated());
    ASSERT_TRUE(started->WaitFinished(10000));
    Settle();
    EXPECT_EQ(Sim.RequestCount(), 0u);
  }
}

TEST_F(EndedConnectionSequence, DoesNotFreeTheLinkForTheNextConnectionsCommand) {
  SilenceWriteEchoes();
  ASSERT_TRUE(OnMain([this] {
    return Shared->ModBus.SubmitRegisterRequest(true, 1, {RequestRow(6, 0x5004, 1, {0x01, 0x2C})}, true, "command");
  }));
  const std::shared_ptr<TRWRegistersThread> old = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(old);
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));

  // The main thread is held, so the old sequence's last report to it is still to come when the
  // next connection has begun and its command holds the link.
  TEvent hold;
  Dispatch.Post([&hold] { hold.WaitFor(10000); });
  Shared->EndConnection(TConnectionEnd::UserDisconnect);
  OpenPort();
  Shared->ModBus.Busy = true; // as the new connection's command sets it
  hold.Set();
  ASSERT_TRUE(old->WaitFinished(10000));
  Dispatch.Drain();
  EXPECT_TRUE(Shared->ModBus.Busy);
  EXPECT_FALSE(Window.Has("TimerGetState=on"));
}

// The user's disconnect comes while the main thread is still busy, and a command's sequence has
// reports for it under way: its progress, posted, and its result, waited for. Once the
// connection has ended neither reaches the window, nor is the sequence counted as failed.
TEST_F(EndedConnectionSequence, ReportsNothingToTheWindowOnceItsConnectionHasEnded) {
  SilenceWriteEchoes();
  // The main thread submits the command and is then held: whatever the sequence hands it comes
  // after the disconnect.
  TEvent hold;
  std::atomic<bool> submitted{false};
  Dispatch.Post([&] {
    submitted = Shared->ModBus.SubmitRegisterRequest(true, 1, {RequestRow(6, 0x5004, 1, {0x01, 0x2C})}, true,
                                                      "command");
    hold.WaitFor(10000);
  });
  // The frame went out, so the sequence has shown its progress.
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  const std::shared_ptr<TRWRegistersThread> old = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(old);
  Window.Clear();
  Shared->EndConnection(TConnectionEnd::UserDisconnect);
  hold.Set();
  ASSERT_TRUE(old->WaitFinished(10000));
  Dispatch.Drain();
  EXPECT_TRUE(submitted);
  EXPECT_EQ(Window.Calls(), std::vector<std::string>{});
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 0);
}

} // namespace
