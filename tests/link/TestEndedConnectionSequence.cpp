// A command sequence of a connection that has ended, still finishing while the next connection
// has begun: what it does on its way out does not touch the new connection's link.
#include "LinkTestSupport.h"

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

namespace {

class EndedConnectionSequence : public FacadeFixture {};

// A link thread that submits a read once it is let go, as the read-back submits its next part
// and the debug polling its next read.
class TLateSubmitter : public TLinkThread {
public:
  static std::shared_ptr<TLateSubmitter> StartNew(TSharedObjects &shared) {
    std::shared_ptr<TLateSubmitter> thread(new TLateSubmitter(shared));
    Start(thread);
    return thread;
  }
  TEvent Go{false};
  std::shared_ptr<TRWRegistersThread> Submitted;

private:
  explicit TLateSubmitter(TSharedObjects &shared) : TLinkThread(shared) {}
  void Execute() override {
    Go.WaitFor(10000);
    if (!Shared.ModBus.SubmitRegisterRequest(true, 1, {RequestRow(4, 0x5047, 2)}, true, "late read")) return;
    TCriticalSectionGuard lock(Shared.ThreadLock);
    Submitted = Shared.RWRegistersThread;
  }
};

// The thread was told to end (the connection is ending) but had already passed its last look at
// that: the sequence it submits then starts ended and puts nothing on the line.
TEST_F(EndedConnectionSequence, ASequenceSubmittedByAThreadToldToEndStartsEnded) {
  const std::shared_ptr<TLateSubmitter> submitter = TLateSubmitter::StartNew(*Shared);
  submitter->Terminate();
  submitter->Go.Set();
  ASSERT_TRUE(submitter->WaitFinished(10000));
  ASSERT_TRUE(submitter->Submitted);
  EXPECT_TRUE(submitter->Submitted->Terminated());
  ASSERT_TRUE(submitter->Submitted->WaitFinished(10000));
  EXPECT_EQ(Sim.RequestCount(), 0u);
}

TEST_F(EndedConnectionSequence, DoesNotFreeTheLinkForTheNextConnectionsCommand) {
  SlowLine();
  // The command's echo never comes: its sequence waits for it when the connection ends.
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Function = 6;
  Sim.AddFault(silent);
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
  Shared->EndLinkThreads();
  Shared->SerialPort.ClosePort();
  Shared->SerialPort.DisownConnection();
  OpenPort();
  Shared->ModBus.Busy = true; // as the new connection's command sets it
  hold.Set();
  ASSERT_TRUE(old->WaitFinished(10000));
  Dispatch.Drain();
  EXPECT_TRUE(Shared->ModBus.Busy);
  EXPECT_FALSE(Window.Has("TimerGetState=on"));
}

} // namespace
