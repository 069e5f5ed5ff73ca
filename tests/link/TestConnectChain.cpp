// The connect chain end to end against each model of the simulated driver: the versions, the
// map versions, then the current model's settings, frame by frame, each step started by the end
// of the one before.
#include "LinkTestSupport.h"

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

// Every frame of a connect to slave 1, in order: "GetVersionInfo" (bootloader, firmware,
// hardware), "GetMapsInfo" (command list, operand list, register map) and
// "GetInitialInformation" (the fifteen settings, four break-point lines, the break-point coils).
const std::vector<std::string> ConnectFrames = {
    ":01048005000274\r\n", ":01048003000276\r\n", ":01048001000278\r\n",
    ":01048009000171\r\n", ":0104800A000170\r\n", ":01048007000272\r\n",
    ":010350000002AA\r\n", ":010350020002A8\r\n", ":0103500B00029F\r\n", ":010350040001A7\r\n",
    ":010350050001A6\r\n", ":01035012000199\r\n", ":01035013000198\r\n", ":01035014000197\r\n",
    ":01035015000196\r\n", ":010350090001A2\r\n", ":0103500D00019E\r\n", ":01035016000195\r\n",
    ":0103501100019A\r\n", ":01035017000194\r\n", ":0103501000019B\r\n",
    ":01036200000199\r\n", ":01036201000198\r\n", ":01036202000197\r\n", ":01036203000196\r\n",
    ":01016200000498\r\n",
};

const std::string Successful = "lblCommunicationResult=Data transfer result:  successful|0,255,0";

struct TChainCase {
  std::string SimModel;
  uint32_t HardwareKey;
  uint32_t Firmware;
  uint32_t RegMapVersion;
  uint16_t OperandListVersion;
  std::string SelectedModel; // what the key selects; empty: no model has it
};

class ConnectChain : public FacadeFixture {
protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    if (HasFatalFailure()) return;
    // As the hardware check does: a known key applies its model on the main thread.
    OnReply = [this](uint16_t reg) {
      if (reg != 0x8001 || Shared->ModBus.LastFunction != 4) return;
      TDeviceDescription found;
      if (Devices.SelectDescriptionByKey(found, static_cast<uint32_t>(Shared->ModBus.LastValue.load())))
        Devices.SetCurrentDevice(std::move(found));
    };
  }

  void Connect() {
    ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
    EXPECT_TRUE(Shared->ModBus.Connecting);
    ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(10000));
    Settle();
  }
};

class ConnectChainPerModel : public ConnectChain, public ::testing::WithParamInterface<TChainCase> {};

} // namespace

TEST_P(ConnectChainPerModel, ReadsVersionsMapsAndSettingsFrameByFrame) {
  const TChainCase &c = GetParam();
  SlowLine(); // frame by frame: no request may go out twice
  ASSERT_TRUE(LoadModelImage(Sim, c.SimModel));
  Connect();

  EXPECT_EQ(Frames(), ConnectFrames);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Prompt.Messages().empty());
  const auto calls = Window.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), Successful), 3);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RefreshBreakPoints"), 1);
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");

  // What the replies hand the device state.
  EXPECT_EQ(ReplyValue(4, 0x8001), static_cast<int32_t>(c.HardwareKey));
  EXPECT_EQ(ReplyValue(4, 0x8003), static_cast<int32_t>(c.Firmware));
  EXPECT_EQ(ReplyValue(4, 0x8005), 0x00030001); // bootloader 1.3
  EXPECT_EQ(ReplyValue(4, 0x8007), static_cast<int32_t>(c.RegMapVersion));
  EXPECT_EQ(ReplyValue(4, 0x8009), 2);
  EXPECT_EQ(ReplyValue(4, 0x800A), c.OperandListVersion);
  EXPECT_EQ(ReplyValue(3, 0x5000), 100);
  EXPECT_EQ(ReplyValue(3, 0x500B), 100);
  EXPECT_EQ(ReplyValue(3, 0x5014), 1500);
  EXPECT_EQ(ReplyValue(3, 0x5015), 1200);
  EXPECT_EQ(ReplyValue(3, 0x500D), 1);
  EXPECT_EQ(ReplyValue(3, 0x5016), 1);
  EXPECT_EQ(ReplyValue(3, 0x5017), 3);
  EXPECT_EQ(ReplyValue(1, 0x6200), 0);
  EXPECT_EQ(RepliesSoFar().size(), ConnectFrames.size());

  // The simulated driver's key means the model the application's hardware table names.
  EXPECT_EQ(Devices.CurrentDevice()->Name, c.SelectedModel.empty() ? "KOVA-Tovi ver.2" : c.SelectedModel);
  TDeviceDescription found;
  EXPECT_EQ(Devices.SelectDescriptionByKey(found, c.HardwareKey), !c.SelectedModel.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Models, ConnectChainPerModel,
    ::testing::Values(TChainCase{"KOVA-Tovi ver.2", 0x20001, 0xA0001, 0x20002, 1, "KOVA-Tovi ver.2"},
                      TChainCase{"KOVA-Tovi ver.3", 0x10002, 0xA0001, 0x30002, 2, "KOVA-Tovi ver.3"},
                      TChainCase{"KOVA-Brenn", 0x10003, 0xA0001, 0x40002, 2, "KOVA-Brenn"},
                      TChainCase{"KOVA-Cosk", 0x10004, 0xA0001, 0x50002, 2, "KOVA-Cosk"},
                      TChainCase{"unknown-hw", 0x50001, 0xA0001, 0x30002, 2, ""},
                      // Firmware 1.9: the firmware check refuses it.
                      TChainCase{"old-firmware", 0x10002, 0x90001, 0x30002, 2, "KOVA-Tovi ver.3"}),
    [](const auto &info) {
      std::string name = info.param.SimModel;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(ConnectChain, GoesOnAfterAFailedStep) {
  ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Brenn"));
  // The firmware reply comes after the sequence has given up on it (one attempt of 200 ms), and
  // before the frame thread would ask again (500 ms).
  SlowLine();
  Common.SetTotalTimeout(200);
  Common.SetReadAttempts(1);
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0x8003, .DelayMs = 350});
  Connect();
  const auto frames = Frames();
  // "GetVersionInfo" ends at its second row; the chain goes on.
  ASSERT_EQ(frames.size(), ConnectFrames.size() - 1);
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 2),
            std::vector<std::string>(ConnectFrames.begin(), ConnectFrames.begin() + 2));
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 2, frames.end()),
            std::vector<std::string>(ConnectFrames.begin() + 3, ConnectFrames.end()));
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"No response to command sequence 1, line: 1"});
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
}

TEST_F(ConnectChain, EndsQuietlyWhenTheConnectionWasClosedDuringAStep) {
  ASSERT_TRUE(LoadModelImage(Sim, "unknown-hw"));
  // As the hardware check does with a key no model has: it closes the port.
  OnReply = [this](uint16_t reg) {
    if (reg == 0x8001) Window.ClosePortAndResetUi();
  };
  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  Settle();
  Settle(); // the next step was handed to the main thread by the ending sequence
  EXPECT_EQ(Frames(), std::vector<std::string>(ConnectFrames.begin(), ConnectFrames.begin() + 3));
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_TRUE(Prompt.Messages().empty()); // no "No connection" for the steps that were left out
  EXPECT_FALSE(Window.Has("RefreshBreakPoints"));
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
}

// The driver is refused at its hardware key and the user connects again at once, while the
// refused connection's step is still ending: that step neither advances nor ends the new
// connection's chain, which reads every frame once, in order.
TEST_F(ConnectChain, AStepOfAnEndedConnectionLeavesTheNextConnectionsChainAlone) {
  SlowLine();
  ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.3"));
  const std::function<void(uint16_t)> selectModel = OnReply;
  bool reconnected = false;
  // On the main thread, while the first step waits for it to take the hardware key.
  OnReply = [&](uint16_t reg) {
    selectModel(reg);
    if (reg != 0x8001 || reconnected) return;
    reconnected = true;
    Shared->EndConnection(TConnectionEnd::RefusedDriver);
    OpenPort();
    Sim.ClearRequests();
    EXPECT_TRUE(Shared->ModBus.GetVersionInfo());
  };
  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(10000));
  Settle();
  ASSERT_TRUE(reconnected);
  EXPECT_EQ(Frames(), ConnectFrames);
  const auto calls = Window.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "RefreshBreakPoints"), 1);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_TRUE(Log.Errors().empty());
}

TEST_F(ConnectChain, CommandDuringTheChainIsDroppedAndTheChainGoesOn) {
  SlowLine();
  ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.3"));
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0x8005, .DelayMs = 200});
  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));

  const TDC_Record stop = FindDCRecord("SET_HARD_STOP", *Devices.CurrentDevice());
  ASSERT_TRUE(stop.Valid);
  EXPECT_FALSE(OnMain([&] { return Shared->ModBus.SendDirectCommandRecord(false, false, false, stop); }));
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{std::string(MsgCommandWhileConnecting)});

  ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(10000));
  Settle();
  EXPECT_EQ(Frames(), ConnectFrames);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_FALSE(Shared->ModBus.Busy);
}

TEST_F(ConnectChain, StepFollowsASequenceStillRunningInsteadOfBeingDropped) {
  SlowLine();
  ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.3"));
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0xF001, .DelayMs = 200});
  // A read of an earlier connection is still winding down when connect is pressed.
  TRWmbrReg row;
  row.Func = 2;
  row.Address = 0xF001;
  row.Count = 1;
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, {row}, true, "Earlier"); }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  ASSERT_TRUE(Window.BreakPointsRefreshed.WaitFor(10000));
  Settle();
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), ConnectFrames.size() + 1);
  EXPECT_EQ(frames[0], ":0102F00100010B\r\n");
  EXPECT_EQ(std::vector<std::string>(frames.begin() + 1, frames.end()), ConnectFrames);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_TRUE(Log.Errors().empty());
}

TEST(SimModelPresets, EveryModelAndTheTwoRefusedOnesCanBeServed) {
  EXPECT_EQ(SimModelNames(), (std::vector<std::string>{"base", "KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn",
                                                       "KOVA-Cosk", "unknown-hw", "old-firmware"}));
  TSimDriver sim(1);
  EXPECT_FALSE(LoadModelImage(sim, "KOVA-Tovi"));
  ASSERT_TRUE(LoadModelImage(sim, "KOVA-Tovi ver.2"));
  // Only the models whose map has them answer the voltage-state coils.
  EXPECT_FALSE(sim.Value(TSimSpace::Coils, 0x5030));
  ASSERT_TRUE(LoadModelImage(sim, "KOVA-Cosk"));
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0x5030), 0);
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0x502F), 0);
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0x8103), 1);
}

// ---- Late replies --------------------------------------------------------------------------

namespace {

// Rows the driver answers late, each followed by a row of another reply shape: GET_HW (two
// registers, then one), GET_OPERAND_LIST_VERSION (one register, then two), the third setting
// (two registers, then one) and the last break-point line (a register, then the coils).
const uint16_t LateRows[] = {0x8001, 0x800A, 0x500B, 0x6203};

class LateRepliesPerModel : public ConnectChain, public ::testing::WithParamInterface<TChainCase> {
protected:
  void SetUp() override {
    ConnectChain::SetUp();
    if (HasFatalFailure()) return;
    // The application's own time-outs: 180 ms an attempt, 800 ms a row.
    Common.SetComPortTimeoutRead(30);
    Common.SetComPortTimeoutHandle(50);
    Common.SetResponseHandleTimeout1(100);
    Common.SetCycleReadDelay(100);
    Common.SetSendAttempts(3); // the total time-out follows
    ASSERT_EQ(Common.ResponseTimeout(), 180);
    ASSERT_EQ(Common.TotalTimeout(), 800);
  }
};

} // namespace

TEST_P(LateRepliesPerModel, IdentifyTheDriverExactlyAndShowTheRetries) {
  const TChainCase &c = GetParam();
  ASSERT_TRUE(LoadModelImage(Sim, c.SimModel));
  // What a connect without late replies hands the device state.
  Connect();
  const auto onTime = RepliesSoFar();
  ASSERT_EQ(onTime.size(), ConnectFrames.size());
  const std::string onTimeModel = Devices.CurrentDevice()->Name;

  {
    std::lock_guard lock(RepliesLock);
    Replies.clear();
  }
  Devices.SetCurrentDevice(Devices.DeviceDescriptions()[0]);
  Sim.ClearRequests();
  Log.Clear();
  Window.Clear();
  Window.BreakPointsRefreshed.Reset();
  // Each late reply comes 200 ms after its request, when the link has given up on it and asked
  // again; the driver then answers the repeated request as well.
  for (uint16_t row : LateRows) Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = row, .DelayMs = 200, .AfterRepeat = true});
  Connect();

  // Model, versions and settings exactly as before, each row's reply handed over once.
  const auto late = RepliesSoFar();
  ASSERT_EQ(late.size(), onTime.size());
  for (size_t i = 0; i < late.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(late[i].Function, onTime[i].Function);
    EXPECT_EQ(late[i].Register, onTime[i].Register);
    EXPECT_EQ(late[i].Value, onTime[i].Value);
  }
  EXPECT_EQ(Devices.CurrentDevice()->Name, onTimeModel);
  EXPECT_EQ(ReplyValue(4, 0x8001), static_cast<int32_t>(c.HardwareKey));
  EXPECT_EQ(ReplyValue(4, 0x8003), static_cast<int32_t>(c.Firmware));

  // The request log: every late row asked twice in a row, everything else once, in order.
  std::vector<std::string> expected;
  for (const std::string &frame : ConnectFrames) {
    expected.push_back(frame);
    for (uint16_t row : LateRows)
      if (frame.substr(5, 4) == UpperHex(row, 4)) expected.push_back(frame);
  }
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(Log.Count(TLogKind::Plain, "Attempt 2=> "), std::size(LateRows));
  EXPECT_EQ(Log.Errors(), std::vector<std::string>(std::size(LateRows), "No answer!"));
  EXPECT_TRUE(Prompt.Messages().empty());
  const auto calls = Window.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), Successful), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Models, LateRepliesPerModel,
    ::testing::Values(TChainCase{"KOVA-Tovi ver.2", 0x20001, 0xA0001, 0x20002, 1, "KOVA-Tovi ver.2"},
                      TChainCase{"KOVA-Tovi ver.3", 0x10002, 0xA0001, 0x30002, 2, "KOVA-Tovi ver.3"},
                      TChainCase{"KOVA-Brenn", 0x10003, 0xA0001, 0x40002, 2, "KOVA-Brenn"},
                      TChainCase{"KOVA-Cosk", 0x10004, 0xA0001, 0x50002, 2, "KOVA-Cosk"}),
    [](const auto &info) {
      std::string name = info.param.SimModel;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// ---- A connect that fails ------------------------------------------------------------------

TEST_F(ConnectChain, AConnectThatFailsShowsFailedInRedNotAnEarlierSuccess) {
  SlowLine(); // the first connect is counted frame by frame
  ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Brenn"));
  // As the main window does when the frame thread gives the line up.
  Window.OnClosePort = [this] {
    Shared->EndConnection(TConnectionEnd::LinkLost);
  };
  Connect();
  ASSERT_EQ(Window.Last("lblCommunicationResult"), Successful);

  // Connect again with a slave address no driver answers to.
  OpenPort();
  Shared->ModBus.SlaveId = 2;
  PanelSlave = 2;
  Window.Clear();
  ASSERT_TRUE(OnMain([this] { return Shared->ModBus.GetVersionInfo(); }));
  // The frame thread gives up after its three attempts and ends the chain; the sequence ends
  // after its own wait.
  for (int i = 0; i < 2000 && Shared->ModBus.Connecting; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(Shared->ModBus.Connecting);
  Settle();
  EXPECT_EQ(Sim.RequestCount() - ConnectFrames.size(), 0u); // nothing of slave 2 is logged
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
  EXPECT_EQ(Window.Last("lblCommunicationResult"), "lblCommunicationResult=Data transfer result: failed |255,0,0");
  EXPECT_FALSE(Window.Has(Successful));
  EXPECT_EQ(Window.Last("shpState"), "shpState=255,255,255");
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
}
