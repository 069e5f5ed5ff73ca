// Debugging and the end of a connection, through the real main window against the simulated
// driver paced at 115200 baud, which turns to RUN while it debugs and back to STOP after: the
// user's Disconnect at any moment of debugging (right after "Start debug", among "Next" and
// "Resume" presses, while a debug read is answered late) leaves the driver no longer debugging,
// and the next Connect offers "Upload", "Download" and "Debug" again; a driver that does not
// answer the end of debugging holds the Disconnect no longer than the link's own time-outs;
// quitting ends debugging as the Disconnect does. A driver found debugging by a Connect (the line
// was lost while debugging, or the driver debugged before the program started) shows the
// debugger's tool bar, whose "Stop debug" and "Exit debug" end it.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "MainWindowOnSim.h"
#include "../link/RequestRows.h"
#include "SimMotion.h"
#include "UnitDebug.h"
#include "WidgetFit.h"

namespace {

using namespace mainwindowtest;
using namespace std::chrono_literals;

constexpr int Port = 41;
const std::string Model = "KOVA-Tovi ver.3";

std::vector<std::string> Program() {
  std::vector<std::string> lines;
  for (int k = 0; k < 12; ++k)
    for (const char *line : {"LD X0", "OUT Y0", "LD T3", "MOV K5 D100"}) lines.emplace_back(line);
  lines.emplace_back("END");
  return lines;
}

// A fault of the driver for the requests of that function at that address (every request
// when neither is given).
TSimFault Fault(TSimFaultKind kind, std::optional<uint8_t> function, std::optional<uint16_t> address, int delayMs = 50,
                int times = 1) {
  TSimFault fault;
  fault.Kind = kind;
  fault.Function = function;
  fault.Address = address;
  fault.DelayMs = delayMs;
  fault.Times = times;
  return fault;
}

bool IsEndOfDebugging(const TSimRequest &r) {
  return r.Function == 5 && r.Address == 0x6100 && r.Data == std::vector<uint8_t>{0x00, 0x00};
}

class DebuggingAndTheConnection : public ::testing::Test {
protected:
  void SetUp() override {
    ShowWindowForDebugging(*Sim, Program(), App);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TILEditorPage &Page() { return *Main().ILEditorPage; }
  TDebuggerPage &Dbg() { return *Main().DebuggerPage(); }
  TDebug &Back() { return Dbg().Debug(); }

  void Connect() {
    App->ConnectTo(Port);
    Main().sPageControl1->setCurrentWidget(&Page());
  }
  void Disconnect() { App->Click(Main().btnConnectComPort); }
  bool LinkFree() {
    TCriticalSectionGuard lock(App->Shared().ThreadLock);
    return !App->ModBus().Busy.load() && !App->Shared().PrevRWRegistersThread;
  }
  // The page of a driver in STOP that is not debugging.
  bool OffersProgramCommands() {
    return Main().btnDebug->isVisible() && Main().btnReadFromControllerIL->isVisible() &&
           Main().btnSendToControllerIL->isVisible() && Page().pnlILPToolBar->isVisible() &&
           Dbg().pnlDebugTools->isHidden();
  }
  // "Debug" reads the program back in STOP; "Start debug" once the debug tool bar is there.
  void StartDebugging() {
    TVK_WAIT_UNTIL(OffersProgramCommands(), 10000);
    Main().btnDebug->click();
    TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && Main().sPageControl1->isEnabled() && LinkFree(), 30000);
    Dbg().btnStartDebug->click();
  }
  void EnterDebugging() {
    ASSERT_NO_FATAL_FAILURE(StartDebugging());
    TVK_WAIT_UNTIL(Back().DebugActive && Back().ProgramSuspended && Sim->Debug().Debugging() && LinkFree(), 10000);
  }
  size_t EndsOfDebuggingSince(size_t mark) const {
    const std::vector<TSimRequest> requests = Sim->Requests();
    size_t ends = 0;
    for (size_t i = mark; i < requests.size(); ++i) ends += IsEndOfDebugging(requests[i]) ? 1 : 0;
    return ends;
  }
  void ExpectNotConnected(const std::string &when) {
    SCOPED_TRACE(when);
    EXPECT_FALSE(App->Shared().SerialPort.IsOpen());
    EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
    EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
    EXPECT_TRUE(Dbg().pnlDebugTools->isHidden());
    EXPECT_FALSE(Back().DebugMode);
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, Model);
  std::unique_ptr<TApplication> App;
};

// ---- The user's Disconnect while debugging ----------------------------------------------------

class DisconnectWhileDebugging : public DebuggingAndTheConnection {
protected:
  // Runs the event loop for ms, doing step() whenever it says it is due.
  void RunFor(std::chrono::milliseconds ms, const std::function<void()> &step = {}) {
    const auto end = std::chrono::steady_clock::now() + ms;
    while (std::chrono::steady_clock::now() < end) {
      if (step) step();
      QTest::qWait(1);
    }
  }
};

enum class TMoment { AfterStartDebug, AmongNextAndResume, DebugReadInFlight };

TEST_F(DisconnectWhileDebugging, TheDriverLeavesDebuggingAtEveryMomentAndTheNextConnectOffersTheProgramAgain) {
  Connect();
  std::mt19937 random(4417u);
  const std::vector<TMoment> moments{TMoment::AfterStartDebug, TMoment::AmongNextAndResume,
                                     TMoment::DebugReadInFlight};
  for (int cycle = 0; cycle < 12; ++cycle) {
    const TMoment moment = moments[static_cast<size_t>(cycle) % moments.size()];
    const auto ms = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random));
    std::string when = "cycle " + std::to_string(cycle) + ", ";
    if (moment == TMoment::AfterStartDebug) {
      when += "Disconnect " + std::to_string(ms.count()) + " ms after \"Start debug\"";
      ASSERT_NO_FATAL_FAILURE(StartDebugging());
      RunFor(ms);
    } else if (moment == TMoment::AmongNextAndResume) {
      when += "Disconnect " + std::to_string(ms.count()) + " ms into \"Next\" and \"Resume\" presses";
      ASSERT_NO_FATAL_FAILURE(EnterDebugging());
      // A user's clicks, each some tens of milliseconds after the one before.
      auto due = std::chrono::steady_clock::now();
      RunFor(ms, [&] {
        if (std::chrono::steady_clock::now() < due) return;
        QPushButton *button = std::uniform_int_distribution<int>(0, 2)(random) == 0 ? Dbg().btnDebugSuspendResume
                                                                                     : Dbg().btnDebugNext;
        if (button->isEnabled()) button->click();
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random));
      });
    } else {
      when += "Disconnect while a debug read is answered late";
      ASSERT_NO_FATAL_FAILURE(EnterDebugging());
      // The polling's read of the current instruction (input register 0x6100) is answered
      // 200 ms late.
      const size_t before = Sim->RequestCount();
      Sim->AddFault(Fault(TSimFaultKind::Late, 4, 0x6100, 200));
      TVK_WAIT_UNTIL(Sim->RequestCount() > before && Sim->Requests().back().Function == 4 &&
                         Sim->Requests().back().Address == 0x6100,
                     10000);
    }
    SCOPED_TRACE(when);
    const size_t mark = Sim->RequestCount();
    Disconnect();
    ExpectNotConnected(when);
    // Ended on the driver before the port closed.
    EXPECT_FALSE(Sim->Debug().Debugging());
    EXPECT_GE(EndsOfDebuggingSince(mark), 1u);
    Sim->ClearFaults();
    ASSERT_TRUE(Sim->WaitQuiet(10000));
    EXPECT_FALSE(Sim->Debug().Debugging());

    Connect();
    TVK_WAIT_UNTIL(OffersProgramCommands(), 10000);
    EXPECT_TRUE(App->Prompt->Messages.empty());
    if (HasFailure()) return; // one cycle's story is enough
  }
}

TEST_F(DisconnectWhileDebugging, ADriverThatDoesNotAnswerTheEndHoldsTheDisconnectOnlyForTheLinksTimeOuts) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
  // The driver takes the end of debugging but its echo never comes.
  Sim->AddFault(Fault(TSimFaultKind::NoAnswer, 5, 0x6100, 0, -1));
  const size_t mark = Sim->RequestCount();
  QElapsedTimer clock;
  clock.start();
  Disconnect();
  const qint64 elapsed = clock.elapsed();
  ExpectNotConnected("the end of debugging unanswered");
  EXPECT_GE(EndsOfDebuggingSince(mark), 1u);
  const TCommonDatas &c = *Main().CommonDatas;
  // The Disconnect waited for the echo at least one reply time-out, and no longer than the
  // link's attempts of one request row, each with its waits for the frame thread, the reply and
  // the pause after it (and some slack for a loaded machine).
  EXPECT_GE(elapsed, c.ResponseTimeout());
  EXPECT_LE(elapsed, std::max(c.ReadAttempts(), 1) * 3 * c.TotalTimeout() + 2000);
}

TEST_F(DisconnectWhileDebugging, TheEndWaitsItsTurnBehindACommandAlreadyWaiting) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
  // "Next" is answered late, and "Resume" waits behind it when the Disconnect comes.
  Sim->AddFault(Fault(TSimFaultKind::Late, 5, 0x6102, 300));
  Dbg().btnDebugNext->click();
  Dbg().btnDebugSuspendResume->click(); // "Resume"
  {
    TCriticalSectionGuard lock(App->Shared().ThreadLock);
    ASSERT_TRUE(App->Shared().PrevRWRegistersThread) << "no command waits behind \"Next\"";
  }
  const size_t mark = Sim->RequestCount();
  Disconnect();
  ExpectNotConnected("\"Resume\" waiting behind \"Next\"");
  EXPECT_FALSE(Sim->Debug().Debugging());
  EXPECT_EQ(EndsOfDebuggingSince(mark), 1u);
}

TEST_F(DisconnectWhileDebugging, TheEndWaitsBehindASlowCommandOfManyRows) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
  // A command of eight reads, each answered 250 ms late, within its row's wait of 400 ms: the
  // command takes longer than the three request time-outs of one row, and the end of debugging
  // waits behind all of it.
  Main().CommonDatas->SetTotalTimeout(400);
  constexpr int rows = 8;
  Sim->AddFault(Fault(TSimFaultKind::Late, 3, 0x5000, 250, rows));
  const size_t mark = Sim->RequestCount();
  ASSERT_TRUE(App->ModBus().SubmitRegisterRequest(true, 1, TRegistersArray(rows, ReadRow(3, 0x5000, 2)), true,
                                                  "slow command"));
  TVK_WAIT_UNTIL(Sim->RequestCount() > mark && Sim->Requests().back().Function == 3, 10000);
  Disconnect();
  ExpectNotConnected("behind a slow command");
  EXPECT_FALSE(Sim->Debug().Debugging());
  EXPECT_EQ(EndsOfDebuggingSince(mark), 1u);
}

TEST_F(DisconnectWhileDebugging, OnceTheDriverEndedItTheNextConnectionHasNoDebuggingToEnd) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
  Disconnect();
  ASSERT_FALSE(Sim->Debug().Debugging());
  ASSERT_TRUE(Sim->WaitQuiet(10000));
  Connect();
  // Before the status polling has read the debug state again.
  const size_t mark = Sim->RequestCount();
  Disconnect();
  ExpectNotConnected("right after the Connect");
  EXPECT_EQ(EndsOfDebuggingSince(mark), 0u);
}

TEST_F(DisconnectWhileDebugging, QuittingWhileDebuggingEndsItAsTheDisconnectDoes) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
  const size_t mark = Sim->RequestCount();
  Main().close();
  EXPECT_FALSE(Sim->Debug().Debugging());
  EXPECT_EQ(EndsOfDebuggingSince(mark), 1u);
}

// ---- A driver found debugging ------------------------------------------------------------------

enum class TFoundBy { DebuggingBeforeTheStart, LineLostWhileDebugging };

struct TFoundCase {
  TFoundBy By;
  const char *Button; // the tool bar's button that ends it
  const char *Name;
  friend void PrintTo(const TFoundCase &c, std::ostream *out) { *out << c.Name; }
};

class DebuggerFoundDebugging : public DebuggingAndTheConnection,
                               public ::testing::WithParamInterface<TFoundCase> {};

TEST_P(DebuggerFoundDebugging, TheToolBarEndsDebuggingAndThePageOffersTheProgramAgain) {
  const TFoundCase &c = GetParam();
  if (c.By == TFoundBy::DebuggingBeforeTheStart) {
    // Debugging was switched on before this program started: the driver debugs in RUN.
    ASSERT_TRUE(Sim->Execute({0x05, 0x61, 0x00, 0xFF, 0x00}).has_value());
    ASSERT_TRUE(Sim->Debug().Debugging());
    Connect();
  } else {
    Connect();
    ASSERT_NO_FATAL_FAILURE(EnterDebugging());
    // The line goes: nothing is answered until the link gives it up and closes the port.
    Sim->AddFault(Fault(TSimFaultKind::NoAnswer, std::nullopt, std::nullopt, 0, -1));
    TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 30000);
    Sim->ClearFaults();
    ASSERT_TRUE(Sim->WaitQuiet(10000));
    ASSERT_TRUE(Sim->Debug().Debugging());
    App->Prompt->Messages.clear();
    Connect();
  }
  // The instruction-list page of a driver in RUN offers nothing of the program; the debugger's
  // tool bar says that it debugs.
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible(), 10000);
  EXPECT_TRUE(Page().pnlILPToolBar->isHidden());
  EXPECT_FALSE(Main().btnDebug->isVisible());
  EXPECT_FALSE(Back().DebugMode);
  EXPECT_EQ(Dbg().btnStartDebug->text().toStdString(), TxtStopDebug);
  EXPECT_TRUE(Dbg().btnStartDebug->isEnabled());
  EXPECT_TRUE(Dbg().btnExitDebugMode->isEnabled());
  // Stepping needs the program read back.
  EXPECT_FALSE(Dbg().btnDebugNext->isEnabled());
  EXPECT_FALSE(Dbg().btnDebugSuspendResume->isEnabled());
  const auto problems = widgetfit::WindowProblems(Main());
  EXPECT_TRUE(problems.empty()) << "the page of a driver found debugging:" << widgetfit::Joined(problems);

  TVK_WAIT_UNTIL(LinkFree(), 10000);
  QPushButton *button = Dbg().pnlDebugTools->findChild<QPushButton *>(QString::fromLatin1(c.Button));
  ASSERT_NE(button, nullptr) << c.Button;
  App->Click(button);
  TVK_WAIT_UNTIL(!Sim->Debug().Debugging(), 10000);
  TVK_WAIT_UNTIL(OffersProgramCommands() && !Back().DebugActive, 10000);
  EXPECT_TRUE(App->Prompt->Messages.empty());
  // And the program can be debugged again.
  ASSERT_NO_FATAL_FAILURE(EnterDebugging());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DebuggerFoundDebugging,
    ::testing::Values(TFoundCase{TFoundBy::DebuggingBeforeTheStart, "btnStartDebug", "BeforeTheStartStopDebug"},
                      TFoundCase{TFoundBy::DebuggingBeforeTheStart, "btnExitDebugMode", "BeforeTheStartExitDebug"},
                      TFoundCase{TFoundBy::LineLostWhileDebugging, "btnStartDebug", "LineLostStopDebug"}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
