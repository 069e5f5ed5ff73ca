#pragma once
// What the end-to-end link tests share: recorders for the log, the prompt and the window, and a
// fixture that puts the link on a pseudo-terminal with the simulated driver at its far end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "MainThreadDispatch.h"
#include "OpenLinkPort.h"
#include "RequestRows.h"
#include "SimDriver.h"
#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitReadPortThread.h"
#include "UnitSharedObjects.h"

struct TRecordedLine {
  TLogKind Kind;
  std::string Text;
};

class TLogRecorder : public ILogSink {
public:
  void AddLine(TLogKind kind, const std::string &text) override {
    if (BeforeLine) BeforeLine(kind, text);
    std::lock_guard lock(Lock_);
    Lines_.push_back({kind, text});
  }
  std::vector<TRecordedLine> Lines() const {
    std::lock_guard lock(Lock_);
    return Lines_;
  }
  bool Has(TLogKind kind, const std::string &text) const { return Count(kind, text) > 0; }
  size_t Count(TLogKind kind, const std::string &text) const {
    std::lock_guard lock(Lock_);
    return std::count_if(Lines_.begin(), Lines_.end(), [&](const auto &l) { return l.Kind == kind && l.Text == text; });
  }
  // Lines of a kind that start with the prefix.
  std::vector<std::string> Starting(TLogKind kind, const std::string &prefix) const {
    std::lock_guard lock(Lock_);
    std::vector<std::string> found;
    for (const auto &l : Lines_)
      if (l.Kind == kind && l.Text.rfind(prefix, 0) == 0) found.push_back(l.Text);
    return found;
  }
  // The texts of one thread's lines in order: plain, sent and error lines.
  std::vector<std::string> FrameThreadLines() const {
    std::lock_guard lock(Lock_);
    std::vector<std::string> found;
    for (const auto &l : Lines_) {
      if (l.Kind == TLogKind::Plain) found.push_back(l.Text);
      if (l.Kind == TLogKind::Sent) found.push_back("Send: " + l.Text);
      if (l.Kind == TLogKind::Error) found.push_back("Error: " + l.Text);
    }
    return found;
  }
  std::vector<std::string> Errors() const {
    std::lock_guard lock(Lock_);
    std::vector<std::string> found;
    for (const auto &l : Lines_)
      if (l.Kind == TLogKind::Error) found.push_back(l.Text);
    return found;
  }
  void Clear() {
    std::lock_guard lock(Lock_);
    Lines_.clear();
  }
  // Runs on the thread that logs, before the line is recorded: a test may hold that thread
  // there. Set it before any link thread runs.
  std::function<void(TLogKind, const std::string &)> BeforeLine;

private:
  mutable std::mutex Lock_;
  std::vector<TRecordedLine> Lines_;
};

class TPromptRecorder : public IPrompt {
public:
  void ShowMessage(const std::string &text) override {
    std::lock_guard lock(Lock_);
    Messages_.push_back(text);
  }
  bool AskYesNo(const std::string &text) override {
    std::lock_guard lock(Lock_);
    Messages_.push_back(text);
    return Answer;
  }
  std::vector<std::string> Messages() const {
    std::lock_guard lock(Lock_);
    return Messages_;
  }
  bool Answer = true;

private:
  mutable std::mutex Lock_;
  std::vector<std::string> Messages_;
};

inline std::string ColorText(TColor c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Records every call as a line ("control=value") and keeps the captions it was given.
class TWindowRecorder : public IWindowNotifications {
public:
  void ClosePortAndResetUi() override {
    Record("ClosePortAndResetUi");
    if (OnClosePort) OnClosePort();
  }
  void RefreshBreakPoints() override {
    Record("RefreshBreakPoints");
    BreakPointsRefreshed.Set();
  }
  void SetStatePolling(bool enabled) override { Record(std::string("TimerGetState=") + (enabled ? "on" : "off")); }
  void SetStateShapeColor(TColor color) override { Record("shpState=" + ColorText(color)); }
  std::string CommunicationStateCaption() override {
    std::lock_guard lock(Lock_);
    return StateCaption_;
  }
  void SetCommunicationStateCaption(const std::string &text) override {
    {
      std::lock_guard lock(Lock_);
      StateCaption_ = text;
    }
    Record("lblCommunicationState=" + text);
  }
  void ShowCommunicationResult(const std::string &text, TColor color) override {
    Record("lblCommunicationResult=" + text + "|" + ColorText(color));
  }
  void SetCommandsTransferredCaption(const std::string &text) override { Record("lblCommandsTransfered=" + text); }
  void SetPortConnectedCaption(const std::string &text) override { Record("lblPortConnected=" + text); }
  void SetConnectButtonCaption(const std::string &text) override { Record("btnConnectComPort=" + text); }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(Lock_);
    return Calls_;
  }
  bool Has(const std::string &call) const {
    const auto calls = Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  // The last call that starts with the prefix, empty when there is none.
  std::string Last(const std::string &prefix) const {
    const auto calls = Calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return {};
  }
  void SetCaption(const std::string &text) {
    std::lock_guard lock(Lock_);
    StateCaption_ = text;
  }
  void Clear() {
    std::lock_guard lock(Lock_);
    Calls_.clear();
  }
  std::function<void()> OnClosePort;
  TEvent BreakPointsRefreshed;

private:
  void Record(std::string call) {
    std::lock_guard lock(Lock_);
    Calls_.push_back(std::move(call));
  }
  mutable std::mutex Lock_;
  std::vector<std::string> Calls_;
  std::string StateCaption_;
};

// The link on COM7 of a port folder of the test's own, the simulated driver (slave 1, base
// image) at the other end, and time-outs shrunk: ResponseTimeout 100 ms, ComPortTimeout 30 ms,
// CycleReadDelay 50 ms, TotalTimeout 100 + 130 x 2 + 50 = 410 ms.
class LinkFixture : public ::testing::Test {
protected:
  static constexpr int PortNumber = 7;

  void SetUp() override {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("tvk-link-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    setenv("TVK_PORTS_DIR", folder_.c_str(), 1);
    ASSERT_TRUE(Sim.IsOpen());
    ASSERT_TRUE(Sim.LinkAs(folder_ / ("COM" + std::to_string(PortNumber))));
    LoadBaseImage(Sim);
    Sim.Start();

    Common.SetComPortTimeoutRead(10);
    Common.SetComPortTimeoutHandle(20);
    Common.SetResponseHandleTimeout1(70);
    Common.SetCycleReadDelay(50);
    Common.SetSendAttempts(3);
    ASSERT_EQ(Common.ResponseTimeout(), 100);
    ASSERT_EQ(Common.TotalTimeout(), 410);

    Shared = std::make_unique<TSharedObjects>(Common, Dispatch, Log, Prompt, Window);
    ReadPort = std::make_unique<TReadPortThread>(*Shared);
    Shared->SerialPort.SetOnRead(ReadPort->ReceiveHandler());
    Window.OnClosePort = [this] { Shared->SerialPort.ClosePort(); };
    OpenPort();
  }

  void TearDown() override {
    Shared->StopThreads();
    Shared->SerialPort.ClosePort();
    Dispatch.Drain();
    ReadPort.reset();
    Dispatch.Drain();
    Shared.reset();
    Sim.Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // As the connect command does: 115200 baud, 7 data bits, even parity, one stop bit.
  void OpenPort() {
    OpenLinkPort(Shared->SerialPort, PortNumber);
    ASSERT_TRUE(Shared->SerialPort.IsOpen());
  }

  // Slower line for tests that count frames or attempts exactly, or hold a sequence in a wait:
  // replies up to 500 ms late still count (ResponseTimeout 500, TotalTimeout 1610), so a loaded
  // machine does not make the link send a request again.
  void SlowLine() {
    Common.SetResponseHandleTimeout1(470);
    ASSERT_EQ(Common.ResponseTimeout(), 500);
    ASSERT_EQ(Common.TotalTimeout(), 1610);
  }

  // Waits for every link thread to end and for the main thread to run what they handed it.
  void Settle() {
    Shared->Threads.JoinAll();
    Dispatch.Drain();
  }

  // A worker-thread pointer, read under ThreadLock as every reader must.
  template <class T> std::shared_ptr<T> Pointer(const std::shared_ptr<T> &pointer) {
    TCriticalSectionGuard lock(Shared->ThreadLock);
    return pointer;
  }

  // Sends one request through the frame sender and waits until the frame thread has ended.
  bool SendAndWait(const std::vector<uint8_t> &request, bool commandFlag = true) {
    Shared->EventPortStringName.Reset();
    Shared->EventResponseStored.Reset();
    const bool sent = SendModbusFrame(*Shared, 0, commandFlag, "test", request);
    Settle();
    return sent;
  }

  std::filesystem::path folder_;
  TSimDriver Sim{1};
  TCommonDatas Common;
  TLoopDispatch Dispatch;
  TLogRecorder Log;
  TPromptRecorder Prompt;
  TWindowRecorder Window;
  std::unique_ptr<TSharedObjects> Shared;
  std::unique_ptr<TReadPortThread> ReadPort;
};

// The link as the main window wires the Modbus facade: the four models loaded with the first one
// applied, the slave address read from a stand-in for the connection panel, and every dispatched
// reply recorded (as the device state would receive it).
class FacadeFixture : public LinkFixture {
protected:
  void SetUp() override {
    LinkFixture::SetUp();
    if (HasFatalFailure()) return;
    Devices.LoadDeviceDescriptions();
    Devices.SetCurrentDevice(Devices.DeviceDescriptions()[0]);
    TModBus &modBus = Shared->ModBus;
    modBus.SetDeviceDescriptions(&Devices);
    modBus.SetSlaveAddressSource([this] {
      SlaveReadOnMainThread = Dispatch.IsMainThread();
      return PanelSlave.load();
    });
    Shared->Hooks.DispatchResponse = [this](uint16_t reg) {
      TModBus &m = Shared->ModBus;
      std::lock_guard lock(RepliesLock);
      Replies.push_back({m.LastFunction.load(), reg, m.LastValue.load(), m.RequestCount.load()});
      if (OnReply) OnReply(reg);
    };
  }

  // Runs fn on the main thread and returns its result, as a button handler would.
  bool OnMain(const std::function<bool()> &fn) {
    bool result = false;
    EXPECT_TRUE(Dispatch.Call([&] { result = fn(); }));
    return result;
  }

  std::vector<std::string> Frames() const {
    std::vector<std::string> frames;
    for (const auto &r : Sim.Requests()) frames.push_back(r.Frame);
    return frames;
  }

  struct TReply {
    uint8_t Function;
    uint16_t Register;
    int32_t Value;
    uint8_t Count;
  };
  std::vector<TReply> RepliesSoFar() {
    std::lock_guard lock(RepliesLock);
    return Replies;
  }
  // The value of the reply from that register, nothing when none came.
  std::optional<int32_t> ReplyValue(uint8_t function, uint16_t reg) {
    for (const TReply &r : RepliesSoFar())
      if (r.Function == function && r.Register == reg) return r.Value;
    return std::nullopt;
  }

  TDeviceDescriptions Devices;
  std::atomic<uint8_t> PanelSlave{1};
  std::atomic<bool> SlaveReadOnMainThread{false};
  std::function<void(uint16_t)> OnReply; // on the main thread, after a reply was recorded
  std::mutex RepliesLock;
  std::vector<TReply> Replies;
};
