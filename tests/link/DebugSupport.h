#pragma once
// What the debugger tests against the simulated driver share: recorders of the debugger's
// controls and page, and a fixture with the read-back program of a small test program loaded
// into TDebug, wired into the real reply dispatch.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "ReadBackSupport.h"
#include "SimMotion.h"
#include "UnitDebug.h"
#include "UnitDebugReadThread.h"

// The last value each control got.
class TDebugControls final : public IWindowControls {
public:
  void SetText(const std::string &c, const std::string &t) override { Put(Texts_, c, t); }
  void SetColor(const std::string &c, TColor color) override { Put(Colors_, c, color); }
  void SetVisible(const std::string &c, bool v) override { Put(Visible_, c, v); }
  void SetEnabled(const std::string &c, bool e) override { Put(Enabled_, c, e); }
  void SetPosition(const std::string &, int) override {}
  void SetChecked(const std::string &, bool) override {}
  void SetItemIndex(const std::string &, int) override {}
  std::string Text(const std::string &c) const { return Get(Texts_, c); }
  TColor Color(const std::string &c) const { return Get(Colors_, c); }
  bool Visible(const std::string &c) const { return Get(Visible_, c); }
  bool Enabled(const std::string &c) const { return Get(Enabled_, c); }

private:
  template <class T> void Put(std::map<std::string, T> &m, const std::string &c, T v) {
    std::lock_guard lock(Lock_);
    m[c] = v;
  }
  template <class T> T Get(const std::map<std::string, T> &m, const std::string &c) const {
    std::lock_guard lock(Lock_);
    const auto it = m.find(c);
    return it == m.end() ? T{} : it->second;
  }
  mutable std::mutex Lock_;
  std::map<std::string, std::string> Texts_;
  std::map<std::string, TColor> Colors_;
  std::map<std::string, bool> Visible_, Enabled_;
};

class TDebugViewRecorder final : public IDebugView {
public:
  void SetListingColor(TColor color) override { Set(ListingColor_, color); }
  void ShowNormalLayout() override { Add(NormalLayouts_, 1); }
  void SetCurrentInstrStr(int line) override {
    std::lock_guard lock(Lock_);
    Marked_.push_back(line);
  }
  int ListingLineCount() override { return Lines.load(); }
  void StartBreakPointTimer(int slot) override {
    std::lock_guard lock(Lock_);
    TimerSlots_.push_back(slot);
  }
  void SetStatePolling(bool) override {}
  void ShowDebugOperandValues() override { Add(PageUpdates_, 1); }
  void AppendDebugErrorLine(const std::string &line) override {
    std::lock_guard lock(Lock_);
    ErrorLines_.push_back(line);
  }
  void ShowDriverDebugState(bool) override {}

  std::vector<int> Marked() const { return Copy(Marked_); }
  std::vector<int> TimerSlots() const { return Copy(TimerSlots_); }
  std::vector<std::string> ErrorLines() const { return Copy(ErrorLines_); }
  int PageUpdates() const { return Copy(PageUpdates_); }
  TColor ListingColor() const { return Copy(ListingColor_); }
  std::atomic<int> Lines{1000};

private:
  template <class T> void Set(T &field, T v) {
    std::lock_guard lock(Lock_);
    field = v;
  }
  void Add(int &field, int n) {
    std::lock_guard lock(Lock_);
    field += n;
  }
  template <class T> T Copy(const T &field) const {
    std::lock_guard lock(Lock_);
    return field;
  }
  mutable std::mutex Lock_;
  TColor ListingColor_;
  int NormalLayouts_ = 0, PageUpdates_ = 0;
  std::vector<int> Marked_, TimerSlots_;
  std::vector<std::string> ErrorLines_;
};

// Polls the condition every 10 ms for at most timeoutMs (a failure bound, never a pace).
template <class F> bool Eventually(F condition, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The test program, read back from the simulated driver into TDebug; polling cycles of 100 ms.
class DebugFixture : public ReadBackFixture {
protected:
  static inline const std::vector<std::string> Program{"LD X0", "OUT Y0", "LD T3", "MOV K5 D100", "DMOV K7 D200", "END"};

  void SetUp() override {
    ReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    Common.TimeoutSum = 100;
    int bad = 0;
    ASSERT_TRUE(LoadSimProgram(Sim, TSimProgram::Main, Program, bad)) << bad;
    ReadBack();
    ASSERT_EQ(Reading().InstructionCount(), Program.size());
    Debug = std::make_unique<TDebug>(*Shared, DebugControls, DebugView);
    Debug->BindHooks(Shared->ModBus);
    Debug->SetInstructions(Reading().InstructionsCopy());
    DebugView.Lines = static_cast<int>(Program.size());
    SetSimRunState(Sim, true);
  }

  void TearDown() override {
    if (Debug) OnMain([&] {
        Debug->JoinDebugReadThread();
        return true;
      });
    Shared->StopThreads();
    Dispatch.Drain();
    Debug.reset();
    ReadBackFixture::TearDown();
  }

  bool Main(const std::function<bool()> &fn) { return OnMain(fn); }
  // A command as a button submits it, once the one before has left the link (a user does not
  // click twice within a round trip; the link refuses a second follower).
  bool Command(const std::function<bool()> &fn) {
    EXPECT_TRUE(Eventually([&] { return LinkFree(); }));
    const bool sent = OnMain(fn);
    EXPECT_TRUE(Eventually([&] { return !Shared->ModBus.Busy; }));
    return sent;
  }

  // No command holds the link, and no sequence a command superseded is still ending behind it
  // (on a slow machine the command may have run and ended first). Only this thread's command
  // can give a sequence a follower now, so the link cannot refuse it as a second one.
  bool LinkFree() const {
    TCriticalSectionGuard lock(Shared->ThreadLock);
    return !Shared->ModBus.Busy.load() && !Shared->PrevRWRegistersThread;
  }

  // Starts debugging as "Start debug" does and waits until the driver reports the program
  // suspended at its first instruction.
  void StartDebugging() {
    ASSERT_TRUE(Main([&] { return Debug->StartDebuggingMode(); }));
    ASSERT_TRUE(Main([&] {
      Debug->StartDebugReadThread();
      return Debug->DebugReadThreadRunning();
    }));
    ASSERT_TRUE(Eventually([&] { return Debug->DebugActive && Debug->ProgramSuspended; }));
  }

  // Requests of the driver's log since the mark.
  std::vector<TSimRequest> RequestsFrom(size_t mark) const {
    const auto all = Sim.Requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end()};
  }
  static bool Is(const TSimRequest &r, uint8_t function, uint16_t address) {
    return r.Function == function && r.Address == address;
  }
  static uint16_t Written(const TSimRequest &r) {
    return r.Data.size() >= 2 ? static_cast<uint16_t>(r.Data[0] << 8 | r.Data[1]) : 0;
  }

  TDebugControls DebugControls;
  TDebugViewRecorder DebugView;
  std::unique_ptr<TDebug> Debug;
};
