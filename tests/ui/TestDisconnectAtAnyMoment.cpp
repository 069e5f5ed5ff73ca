// The user's Disconnect at any moment of an exchange, through the real main window against the
// simulated driver paced at 115200 baud: in the connect chain, while the state is polled, in a
// direct command, an upload, a read-back and while debugging. After each, the window reads "not
// connected" as one state, and the next Connect identifies the driver on a clean link: no
// attempt, failure, message or stale reply of the old connection reaches it. The moments are
// drawn from a fixed seed per activity; the moments that chance seldom hits (a reply cut in half,
// a reply held back, a line being given up) are made to happen by the simulated driver.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "MainWindowOnSim.h"
#include "SimMotion.h"
#include "UnitDebug.h"
#include "UnitDeviceDesc.h"
#include "UnitPacketReading.h"
#include "UnitReadPortThread.h"

namespace {

using namespace mainwindowtest;
using namespace std::chrono_literals;

constexpr int Port = 31;
const std::string Model = "KOVA-Tovi ver.3";
const std::vector<std::string> Program{"LD X0", "OUT Y0", "LD T3", "MOV K5 D100", "DMOV K7 D200", "END"};

// What a log line of the old connection, or a failure of the new one, looks like.
bool LinkTrouble(const QString &line) {
  for (const char *mark : {"Error", "Attempt", "Wrong response", "damaged", "not ready", "failed", "No answer",
                           "No response"})
    if (line.contains(QLatin1String(mark), Qt::CaseInsensitive)) return true;
  return false;
}

enum class TActivity { ConnectChain, StatusPolling, DirectCommand, Upload, ReadBack, Debugging };

struct TActivityCase {
  TActivity Activity;
  const char *Name;
  int Cycles;
  int LatestMs; // the Disconnect comes at a moment from 0 to this many ms into the activity
  friend void PrintTo(const TActivityCase &c, std::ostream *out) { *out << c.Name; }
};

class DisconnectOnSim : public ::testing::Test {
protected:
  void SetUp() override {
    ShowWindowForDebugging(*Sim, Program, App);
    if (HasFatalFailure()) return;
    // The link watchdog blanks the state display after three of its ticks without a status
    // request, counting across a Disconnect and the next Connect (the time of an upload, of a
    // command, of the closed port): a tick between the end of the connect chain and the first
    // status poll would turn the state shape white just as the checks read it. No case here is
    // about the watchdog, so it does not tick.
    Main().TimerResetStateInfo->setInterval(24 * 3600 * 1000);
    App->ConnectTo(Port);
    ASSERT_TRUE(Main().ProgramReadingSupported);
    Versions = Text(Main().lblControllerVersion);
    Hardware = Main().DeviceState().HardwareVersion;
    ASSERT_NE(Hardware, 0u);
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TILEditorPage &Page() { return *Main().ILEditorPage; }
  TDebuggerPage &Dbg() { return *Main().DebuggerPage(); }

  void Disconnect() { App->Click(Main().btnConnectComPort); }

  // Runs the event loop for ms, doing step() (a user's next click) whenever it says it is due.
  void RunFor(std::chrono::milliseconds ms, const std::function<void()> &step = {}) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
      if (step) step();
      QTest::qWait(1);
    }
  }

  // The window after a Disconnect, and still after everything the old connection had under
  // way has ended.
  void ExpectNotConnected(const std::string &when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(App->Shared().SerialPort.IsOpen());
    EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
    EXPECT_FALSE(Main().ConnectButtonDisconnects());
    EXPECT_TRUE(Text(Main().lblPortConnected).empty());
    EXPECT_TRUE(Main().lblPortConnected->isHidden());
    EXPECT_TRUE(Main().lblControllerVersion->isHidden());
    EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
    EXPECT_EQ(Main().shpState->BrushColor(), ColorWhite);
    EXPECT_FALSE(Main().cbxPortNumber->isHidden());
    EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
    EXPECT_EQ(App->Prompt->Messages, std::vector<std::string>{});
  }

  bool OldConnectionEnded() {
    TSharedObjects &shared = App->Shared();
    {
      TCriticalSectionGuard lock(shared.ThreadLock);
      if (!shared.EventFrameThreadIdle.IsSet() || shared.RWRegistersThread || shared.PrevRWRegistersThread ||
          shared.PacketReadThread)
        return false;
    }
    return !Dbg().Debug().DebugReadThreadRunning();
  }

  // Connect, and the driver identified on a clean link. oldRepliesDropped: replies the old
  // connection was owed may come in after the Connect; they are dropped as answering nothing.
  void ConnectAndExpectIdentified(const std::string &when, bool oldRepliesDropped = false) {
    SCOPED_TRACE(when);
    // What the old connection logged before now is shown first (the log window takes its lines
    // in the order they were written).
    QCoreApplication::processEvents();
    const qsizetype logged = App->Logs->Lines().size();
    const size_t requests = Sim->RequestCount();
    App->SelectPort(Port);
    App->Click(Main().btnConnectComPort);
    ASSERT_TRUE(App->Shared().SerialPort.IsOpen());
    TVK_WAIT_UNTIL(!App->ModBus().Connecting && !App->ModBus().Busy, 20000);
    QTest::qWait(1);
    EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");
    EXPECT_TRUE(Main().ConnectButtonDisconnects());
    EXPECT_EQ(Text(Main().lblPortConnected), "COM" + std::to_string(Port) + " connected");
    EXPECT_FALSE(Main().lblPortConnected->isHidden());
    EXPECT_EQ(Text(Main().lblControllerVersion), Versions);
    EXPECT_FALSE(Main().lblControllerVersion->isHidden());
    EXPECT_EQ(Main().DeviceState().HardwareVersion, Hardware);
    EXPECT_EQ(Main().cbxDeviceModel->currentText().toStdString(), Model);
    EXPECT_FALSE(Main().cbxDeviceModel->isEnabled());
    EXPECT_EQ(Text(Main().lblCommunicationResult), "Data transfer result:  successful");
    EXPECT_EQ(Main().shpState->BrushColor(), ColorGreen);
    EXPECT_EQ(App->Prompt->Messages, std::vector<std::string>{});
    const QStringList lines = App->Logs->Lines().mid(logged);
    // Before the first request went out only the old replies it dropped; from then on nothing.
    const QString dropped = QString::fromLatin1(ReplyErrorText(TReplyError::NotAwaited));
    bool requestSent = false;
    const bool trouble = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
      requestSent = requestSent || line.contains(QLatin1String("Send: "));
      const bool drop = line.contains(dropped) || line.contains(QLatin1String("damaged"));
      return LinkTrouble(line) && !(oldRepliesDropped && !requestSent && drop);
    });
    std::string received;
    for (const TSimRequest &r : Sim->Requests()) received += r.Frame;
    EXPECT_FALSE(trouble) << "the new connection's log:\n" << lines.join('\n').toStdString() << "\nthe driver got:\n" << received.substr(received.size() > 600 ? received.size() - 600 : 0);
    // The chain's requests, every one answered the first time: the version step first.
    const std::vector<TSimRequest> sent = Sim->Requests();
    ASSERT_GT(sent.size(), requests);
    EXPECT_EQ(sent[requests].Function, 4);
    EXPECT_EQ(sent[requests].Address, 0x8005);
  }

  // Starts the activity at once and returns what is still to be clicked as it goes on.
  std::function<void()> Start(TActivity activity) {
    switch (activity) {
    case TActivity::ConnectChain:
      App->SelectPort(Port);
      App->Click(Main().btnConnectComPort);
      return {};
    case TActivity::StatusPolling:
      return {};
    case TActivity::DirectCommand:
      Main().btnClearErrorsClick();
      return {};
    case TActivity::Upload: {
      Main().sPageControl1->setCurrentWidget(&Page());
      QStringList lines;
      for (const std::string &line : Program) lines.push_back(QString::fromStdString(line));
      Page().RichEditILP->setPlainText(lines.join('\n'));
      Page().btnSendToControllerIL->click();
      return {};
    }
    case TActivity::ReadBack:
      Main().sPageControl1->setCurrentWidget(&Page());
      Page().RichEditILP->clear();
      Main().btnReadFromControllerIL->click();
      return {};
    case TActivity::Debugging:
      Main().sPageControl1->setCurrentWidget(&Page());
      SetSimRunState(*Sim, false);
      Main().btnDebug->click();
      // Debugging starts as soon as the read-back has shown the debug tools.
      return [this, started = false]() mutable {
        if (started || !Dbg().pnlDebugTools->isVisible() || !Dbg().btnStartDebug->isEnabled() || App->ModBus().Busy)
          return;
        started = true;
        Dbg().btnStartDebug->click();
      };
    }
    return {};
  }

  void DisconnectAndReconnect(TActivity activity, std::chrono::milliseconds moment, bool drainFirst,
                              const std::string &when) {
    const std::function<void()> step = Start(activity);
    RunFor(moment, step);
    Disconnect();
    ExpectNotConnected(when + ", right after the Disconnect");
    // A reply on its way when the line went has arrived, as it would by the time a user clicks.
    ASSERT_TRUE(Sim->WaitQuiet(10000));
    if (drainFirst) {
      TVK_WAIT_UNTIL(OldConnectionEnded(), 20000);
      QTest::qWait(5);
      ExpectNotConnected(when + ", once the old connection's work has ended");
    }
    ConnectAndExpectIdentified(when);
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, Model);
  std::unique_ptr<TApplication> App;
  std::string Versions;
  uint32_t Hardware = 0;
};

class DisconnectAtAnyMoment : public DisconnectOnSim, public ::testing::WithParamInterface<TActivityCase> {};

TEST_P(DisconnectAtAnyMoment, LeavesOneStateAndTheNextConnectIdentifiesTheDriver) {
  const TActivityCase &c = GetParam();
  std::mt19937 random(static_cast<unsigned>(c.Activity) * 7919u + 17u);
  for (int cycle = 0; cycle < c.Cycles; ++cycle) {
    const auto moment = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, c.LatestMs)(random));
    const bool drainFirst = std::uniform_int_distribution<int>(0, 1)(random) == 1;
    // The chain's cycle starts from a closed port; the others from an idle connection.
    if (c.Activity == TActivity::ConnectChain) {
      Disconnect();
      ASSERT_TRUE(Sim->WaitQuiet(10000));
    }
    const std::string when = std::string(c.Name) + " cycle " + std::to_string(cycle) + ", Disconnect at " +
                             std::to_string(moment.count()) + " ms";
    ASSERT_NO_FATAL_FAILURE(DisconnectAndReconnect(c.Activity, moment, drainFirst, when));
    if (HasFailure()) return; // one cycle's story is enough
  }
}

INSTANTIATE_TEST_SUITE_P(Activities, DisconnectAtAnyMoment,
                         ::testing::Values(TActivityCase{TActivity::ConnectChain, "ConnectChain", 60, 300},
                                           TActivityCase{TActivity::StatusPolling, "StatusPolling", 50, 400},
                                           TActivityCase{TActivity::DirectCommand, "DirectCommand", 50, 80},
                                           TActivityCase{TActivity::Upload, "Upload", 40, 400},
                                           TActivityCase{TActivity::ReadBack, "ReadBack", 40, 500},
                                           TActivityCase{TActivity::Debugging, "Debugging", 40, 1200}),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- Moments the driver holds on to -----------------------------------------------------------

class DisconnectAtAHeldMoment : public DisconnectOnSim {};

// The poll row the status polling asks first.
uint16_t FirstPollAddress(TFormMain &main) { return main.DeviceDescriptions->CurrentDevice()->StatePollList.at(0).Address; }

TEST_F(DisconnectAtAHeldMoment, AReplyCutInHalfIsNotTheNextConnectionsAnswer) {
  // The driver writes the first half of a status reply, and the rest only after the Disconnect.
  TSimFault split;
  split.Kind = TSimFaultKind::SplitReply;
  split.Times = -1;
  split.DelayMs = 300;
  Sim->AddFault(split);
  const qsizetype logged = App->Logs->Lines().size();
  TVK_WAIT_UNTIL(App->Logs->Lines().mid(logged).filter(QStringLiteral(":01")).size() > 0, 10000);
  Disconnect();
  ExpectNotConnected("a status reply half received");
  Sim->ClearFaults();
  ASSERT_TRUE(Sim->WaitQuiet(10000));
  ConnectAndExpectIdentified("after a status reply half received");
}

TEST_F(DisconnectAtAHeldMoment, AReplyHeldBackIsNotTheNextConnectionsAnswer) {
  // The driver answers the command only after the Disconnect.
  TSimFault late;
  late.Kind = TSimFaultKind::Late;
  late.DelayMs = 300;
  late.Function = 5;
  Sim->AddFault(late);
  const size_t before = Sim->RequestCount();
  Main().btnClearErrorsClick();
  TVK_WAIT_UNTIL(Sim->RequestCount() > before && Sim->Requests().back().Function == 5, 10000);
  Disconnect();
  ExpectNotConnected("a command's reply held back");
  ASSERT_TRUE(Sim->WaitQuiet(10000));
  ConnectAndExpectIdentified("after a command's reply held back");
}

TEST_F(DisconnectAtAHeldMoment, ALineBeingGivenUpEndsQuietly) {
  // The driver has stopped answering: the Disconnect comes between the attempts, before the
  // frame thread would give the line up.
  Main().CommonDatas->SetResponseTimeout(200);
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Times = -1;
  silent.Address = FirstPollAddress(Main());
  Sim->AddFault(silent);
  const qsizetype logged = App->Logs->Lines().size();
  TVK_WAIT_UNTIL(App->Logs->Lines().mid(logged).filter(QStringLiteral("Attempt 2")).size() > 0, 10000);
  Disconnect();
  ExpectNotConnected("between the attempts of a request nobody answers");
  Sim->ClearFaults();
  ASSERT_TRUE(Sim->WaitQuiet(10000));
  // Longer than what was left of the attempts and the sequence's own waits.
  TVK_WAIT_UNTIL(OldConnectionEnded(), 20000);
  QTest::qWait(50);
  ExpectNotConnected("once the given-up request's time has run out");
  ConnectAndExpectIdentified("after a line being given up");
}

TEST_F(DisconnectAtAHeldMoment, AConnectWhileTheOldFrameStillWaitsTakesNoneOfItsAttempts) {
  // The Disconnect comes while a request waits for its reply, and Connect follows at once: the old
  // frame's attempts are not the new connection's. Its first request waits only until the old
  // reply can no longer come, and is answered on its first attempt.
  Main().CommonDatas->SetResponseTimeout(2000);
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Address = FirstPollAddress(Main());
  Sim->AddFault(silent);
  const size_t before = Sim->RequestCount();
  TVK_WAIT_UNTIL(Sim->RequestCount() > before && Sim->Requests().back().Address == silent.Address, 10000);
  Disconnect();
  ASSERT_TRUE(Sim->WaitQuiet(10000));
  ConnectAndExpectIdentified("while the old frame waits 2 s for its reply");
}

// A reply the driver still owes the old connection when the user disconnects and connects again
// at once, without the line having gone quiet: the chain's first read (the bootloader version,
// the same function and reply length as a speed read) and a read behind a write's echo. The new
// connection waits until the old reply came and drops it.
struct THeldReplyCase {
  const char *Name;
  std::optional<uint8_t> Function;
  std::optional<uint16_t> Address;
  bool Command; // the held request is a direct command's write
  friend void PrintTo(const THeldReplyCase &c, std::ostream *out) { *out << c.Name; }
};

class ConnectAtOnceWithAReplyHeld : public DisconnectOnSim, public ::testing::WithParamInterface<THeldReplyCase> {};

TEST_P(ConnectAtOnceWithAReplyHeld, TheOldReplyIsNotTheNewConnectionsAnswer) {
  const THeldReplyCase &c = GetParam();
  TSimFault late;
  late.Kind = TSimFaultKind::Late;
  late.DelayMs = 400;
  late.Function = c.Function;
  late.Address = c.Address;
  Sim->AddFault(late);
  const size_t before = Sim->RequestCount();
  if (c.Command) Main().btnClearErrorsClick();
  const auto held = [&] {
    const std::vector<TSimRequest> requests = Sim->Requests();
    return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(std::min(before, requests.size())),
                       requests.end(), [&](const TSimRequest &r) {
                         return (!c.Function || r.Function == *c.Function) && (!c.Address || r.Address == *c.Address);
                       });
  };
  TVK_WAIT_UNTIL(held(), 10000);
  Disconnect();
  ExpectNotConnected(std::string(c.Name) + ", right after the Disconnect");
  ConnectAndExpectIdentified(std::string(c.Name) + ", connected again at once", true);
  // Polling goes on after the chain.
  const size_t polled = Sim->RequestCount();
  TVK_WAIT_UNTIL(Sim->RequestCount() >= polled + 3, 10000);
  EXPECT_EQ(App->Prompt->Messages, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConnectAtOnceWithAReplyHeld,
                         ::testing::Values(THeldReplyCase{"ChainReadBehindSpeedRead", 4, 0x5047, false},
                                           THeldReplyCase{"ChainReadBehindWriteEcho", 5, std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
