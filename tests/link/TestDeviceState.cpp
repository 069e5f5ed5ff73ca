// The device state and the reply dispatcher: what each reply does to the state and to the
// window, the version checks, the setters that end the connection, and the dispatch of real
// replies from the simulated driver over a pseudo-terminal.
#include "LinkTestSupport.h"

#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"
#include "UnitRWRegistersThread.h"

namespace {

using TCalls = std::vector<std::string>;

// One log of calls for controls, dialog, prompt and main-window routines, so that their order
// shows. Recorded from the test thread and from the dispatch loop.
class TCallLog {
public:
  // Appends under the lock, since both the dispatch loop and the test thread log calls.
  void Add(std::string call) {
    std::lock_guard lock(Lock_);
    Calls_.push_back(std::move(call));
  }
  // Returns a copy taken under the lock, so callers can iterate it without holding the lock while
  // other threads keep adding.
  TCalls Calls() const {
    std::lock_guard lock(Lock_);
    return Calls_;
  }
  // Counts exact string matches in a copy, so a call logged after the copy is taken is not
  // counted.
  size_t Count(const std::string &call) const {
    const TCalls calls = Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  void Clear() {
    std::lock_guard lock(Lock_);
    Calls_.clear();
  }

private:
  // Mutable so the const readers can lock it.
  mutable std::mutex Lock_;
  TCalls Calls_;
};

// Turns each control setter into one log line: prefix, control, ".", property, "=", value.
// Booleans are written as 1 or 0, and colors go through ColorText, which the expected strings show
// as r,g,b. The prefix separates dialog controls ("dialog.") from main-window ones (empty).
class TControlsRecorder : public IWindowControls {
public:
  TControlsRecorder(TCallLog &log, std::string prefix) : Log_(log), Prefix_(std::move(prefix)) {}
  void SetText(const std::string &c, const std::string &t) override { Add(c, "text", t); }
  void SetColor(const std::string &c, TColor color) override { Add(c, "color", ColorText(color)); }
  void SetVisible(const std::string &c, bool v) override { Add(c, "visible", v ? "1" : "0"); }
  void SetEnabled(const std::string &c, bool v) override { Add(c, "enabled", v ? "1" : "0"); }
  void SetPosition(const std::string &c, int p) override { Add(c, "position", std::to_string(p)); }
  void SetChecked(const std::string &c, bool v) override { Add(c, "checked", v ? "1" : "0"); }
  void SetItemIndex(const std::string &c, int i) override { Add(c, "item", std::to_string(i)); }

private:
  void Add(const std::string &control, const char *what, const std::string &value) {
    Log_.Add(Prefix_ + control + "." + what + "=" + value);
  }
  TCallLog &Log_;
  std::string Prefix_;
};

// Logs each message and question. AskYesNo always answers yes, so no test here takes the "no"
// branch.
class TStatePromptRecorder : public IPrompt {
public:
  explicit TStatePromptRecorder(TCallLog &log) : Log_(log) {}
  void ShowMessage(const std::string &text) override { Log_.Add("message=" + text); }
  bool AskYesNo(const std::string &text) override {
    Log_.Add("ask=" + text);
    return true;
  }

private:
  TCallLog &Log_;
};

// Logs each window routine. Both close routines also run OnClosePort when it is set, which the
// link fixture uses to end the connection; in the plain fixture it is empty, so a close is only
// logged. ComParametersDialog returns the dialog recorder only while DialogOpen is true, and null
// otherwise.
class TStateWindowRecorder : public IDeviceStateWindow {
public:
  TStateWindowRecorder(TCallLog &log, IWindowControls &dialog) : Log_(log), Dialog_(dialog) {}
  void ApplyDeviceModel(const TDeviceDescription &d) override { Log_.Add("ApplyDeviceModel=" + d.Name); }
  void btnClosePortClick() override {
    Log_.Add("btnClosePortClick");
    if (OnClosePort) OnClosePort();
  }
  void ClosePortAndResetUi() override {
    Log_.Add("ClosePortAndResetUi");
    if (OnClosePort) OnClosePort();
  }
  void HideErrorIndicators() override { Log_.Add("HideErrorIndicators"); }
  void ShowErrorIndicators() override { Log_.Add("ShowErrorIndicators"); }
  void ResetStateDisplay() override { Log_.Add("ResetStateDisplay"); }
  IWindowControls *ComParametersDialog() override { return DialogOpen ? &Dialog_ : nullptr; }

  bool DialogOpen = false;
  std::function<void()> OnClosePort;

private:
  TCallLog &Log_;
  IWindowControls &Dialog_;
};

// The window side of the device state: controls, dialog, prompt and main window on one log.
struct TStateWindowSide {
  // Members are built in declaration order. Log comes first because every recorder keeps a
  // reference to it, and Dialog comes before Window, which keeps a reference to Dialog.
  TCallLog Log;
  TControlsRecorder Controls{Log, ""};
  TControlsRecorder Dialog{Log, "dialog."};
  TStatePromptRecorder Prompt{Log};
  TStateWindowRecorder Window{Log, Dialog};
  TDeviceDescriptions Descriptions;

  // The descriptions are loaded but no model is applied, so lookups through the current model miss
  // until a test calls SetCurrentDevice.
  TStateWindowSide() { Descriptions.LoadDeviceDescriptions(); }
  // Hands the recorders and descriptions to the state. A state that never gets this call only
  // stores values, as UnboundStateOnlyStores checks.
  void Bind(TDeviceState &state) { state.BindDeviceState(Controls, Window, Prompt, Descriptions); }
};

// Replies as the parser leaves them: slave 1, the function, the byte count, the data.
TDispatchedReply BitReply(uint8_t function, uint16_t reg, uint8_t count, uint8_t bits) {
  // The fields are in this order: function, register, value, raw bytes, request count. Value is
  // the bit byte itself, and the raw bytes are slave 1, the function, byte count 1 and the bits.
  // Count tells how many bits of that byte the request asked for.
  return {function, reg, bits, {1, function, 1, bits}, count};
}

TDispatchedReply WordReply(uint8_t function, uint16_t reg, std::vector<uint16_t> words) {
  // The byte count is two per word, and each word is appended high byte first.
  TDispatchedReply r{function, reg, 0, {1, function, static_cast<uint8_t>(2 * words.size())},
                     static_cast<uint8_t>(words.size())};
  for (uint16_t w : words) {
    r.Data.push_back(static_cast<uint8_t>(w >> 8));
    r.Data.push_back(static_cast<uint8_t>(w & 0xFF));
  }
  // Value follows the driver's word order: one word is taken as is, and two words put the first in
  // the low half, so {0x86A0, 0x0001} gives 0x000186A0, which is 100000. Three or more words leave
  // Value at 0, so such replies can only be read from Data.
  if (words.size() == 1) r.Value = words[0];
  if (words.size() == 2) r.Value = words[0] + (uint32_t{words[1]} << 16);
  return r;
}

TDispatchedReply WriteEcho(uint8_t function, uint16_t reg, uint16_t value) {
  // A write echo carries the register and the written value, each high byte first, with a request
  // count of 0. The cases expect it to change nothing.
  return {function, reg, 0, {1, function, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}, 0};
}

// Packs major into the low half and minor into the high half: Version(1, 10) is 0x000A0001. The
// labels print it as major.minor.
uint32_t Version(uint16_t major, uint16_t minor) { return uint32_t{minor} << 16 | major; }

// SetUp binds State to the recorders, and Dispatch passes every reply through DispatchReply with
// the shared Common.
class DeviceState : public ::testing::Test {
protected:
  void SetUp() override { Side.Bind(State); }
  void Dispatch(const TDispatchedReply &reply) { DispatchReply(State, reply, Common); }
  TCalls Calls() const { return Side.Log.Calls(); }

  TStateWindowSide Side;
  TDeviceState State;
  TCommonDatas Common;
};

// ---- The dispatch table ---------------------------------------------------------------------------

struct TDispatchCase {
  const char *Name;
  TDispatchedReply Reply;
  TCalls Expected;
};

// These are the expected colors as r,g,b text. Silver shows an output or input that is off and
// Yellow one that is on, as in the 0x81 case below, where only Y0 and Y7 light.
const std::string Silver = "192,192,192", Yellow = "255,255,0", Red = "255,0,0", Green = "0,255,0";

// Each case pairs a reply with the exact calls it must cause on a fresh, bound state with the
// dialog open; an empty list means the reply is only stored or ignored. Bit replies map bit 0 to
// the first register, so 0x06 from X5 gives X5 off and X6 and X7 on. A bit reply reaching past Y7
// (Y6 to Y8) shows nothing at all, not even the part that fits.
std::vector<TDispatchCase> DispatchCases() {
  // Microstep values 4 and 8 select items 4 and 7, and 6 selects none. Full step on sets its
  // slider to 0 and off sets it to 1. 0x05 checks the first and third error-handling boxes. Baud
  // rates 115200 and 110 select items 11 and 0, and an unlisted rate selects none. A motor status
  // reply first greys every indicator and then lights the set ones, so shpStateStop appears twice
  // for 0x03. Position reads signed (-1) and speed unsigned (4294967295).
  return {
      {"internal voltage fault", BitReply(1, 0x502F, 1, 1), {"shpStateInternalVoltage.color=255,0,0"}},
      {"supply voltage fine", BitReply(1, 0x5030, 1, 0), {"shpStateSupplyVoltage.color=0,128,0"}},
      {"driver speaks RTU", BitReply(1, 0x8100, 1, 1), {"dialog.rbtnRTU.checked=1"}},
      {"driver speaks ASCII", BitReply(1, 0x8100, 1, 0), {"dialog.rbtnASCII.checked=1"}},
      {"main program protection: stored only", BitReply(1, 0xF001, 1, 1), {}},
      {"eight outputs",
       BitReply(2, 0x1000, 8, 0x81),
       {"shpY0.color=" + Yellow, "shpY1.color=" + Silver, "shpY2.color=" + Silver, "shpY3.color=" + Silver,
        "shpY4.color=" + Silver, "shpY5.color=" + Silver, "shpY6.color=" + Silver, "shpY7.color=" + Yellow}},
      {"two outputs from Y3", BitReply(2, 0x1003, 2, 0x01), {"shpY3.color=" + Yellow, "shpY4.color=" + Silver}},
      {"outputs past Y7 are refused whole", BitReply(2, 0x1006, 3, 0x07), {}},
      {"one input", BitReply(2, 0x2000, 1, 0x01), {"shpX0.color=" + Yellow}},
      {"inputs from X5", BitReply(2, 0x2005, 3, 0x06),
       {"shpX5.color=" + Silver, "shpX6.color=" + Yellow, "shpX7.color=" + Yellow}},
      {"run state RUN",
       BitReply(2, 0xF001, 1, 1),
       {"shpRunStop.color=" + Red, "lblRunStop.text=RUN mode", "pnlWarningLabel.visible=0",
        "lblTurnToStopMode.visible=1", "btnSendToControllerIL.visible=0", "btnReadFromControllerIL.visible=0",
        "btnDebug.visible=0", "pnlRgrProgType.visible=0", "pnlRgrProgProtection.visible=0"}},
      {"max speed, two registers",
       WordReply(3, 0x5000, {0x86A0, 0x0001}),
       {"lblSettingsMaxSpeed.text=MAX_SPEED = 100000", "lblMaxSpeed.text=MAX_SPEED = 100000",
        "pnlRun_Max_Speed.text=100000 pulses/sec", "EditMaxSpeed.text=100000",
        "EditSettingsMaxSpeed.text=100000"}},
      {"min speed", WordReply(3, 0x5002, {50, 0}),
       {"lblSettingsMinSpeed.text=MIN_SPEED = 50", "lblMinSpeed.text=MIN_SPEED = 50", "EditMinSpeed.text=50",
        "EditSettingsMinSpeed.text=50"}},
      {"acceleration", WordReply(3, 0x5004, {300}),
       {"lblSettingsACCEL.text=ACCELERATION = 300", "lblAcceleration.text=ACCELERATION = 300",
        "editRun_Accel.text=Acceleration = 300", "EditAcceleration.text=300",
        "EditSettingsACCEL.text=300"}},
      {"deceleration", WordReply(3, 0x5005, {400}),
       {"lblSettingsDECEL.text=DECELERATION = 400", "lblDeceleration.text=DECELERATION = 400",
        "editRun_Decel.text=Deceleration = 400", "EditDeceleration.text=400",
        "EditSettingsDECEL.text=400"}},
      {"negative position", WordReply(3, 0x5006, {0xFFFF, 0xFFFF}), {"lblStatePosition.text=Position: -1"}},
      {"microstep 1/16", WordReply(3, 0x5009, {4}),
       {"lblSettingsMICRO.text=Microstepping: 1/16", "cbxSettingsMicrostepping.item=4"}},
      {"microstep 1/256", WordReply(3, 0x5009, {8}),
       {"lblSettingsMICRO.text=Microstepping: 1/256", "cbxSettingsMicrostepping.item=7"}},
      {"microstep 6 leaves the label and the combo", WordReply(3, 0x5009, {6}), {}},
      {"direction forward", WordReply(3, 0x500A, {1}), {"lblStateDirection.text=Direction: forward"}},
      {"direction backward", WordReply(3, 0x500A, {0}), {"lblStateDirection.text=Direction: backward"}},
      {"full-step speed", WordReply(3, 0x500B, {0xD4C0, 0x0001}),
       {"UpDownSettingsFullStepSpeed.position=120000", "lblSettingsFullStepSpeed.text=FULL_STEP_SPEED = 120000",
        "EditSettingsFullStepSpeed.text=120000"}},
      {"full step switched on", WordReply(3, 0x500D, {1}), {"sliderFS_SW_EN.position=0"}},
      {"full step switched off", WordReply(3, 0x500D, {0}), {"sliderFS_SW_EN.position=1"}},
      {"target position: stored only", WordReply(3, 0x500E, {10, 0}), {}},
      {"go-until input", WordReply(3, 0x5011, {3}),
       {"lblSettingsGOUNTIL_INPUT.text=Input number for GOUNTIL command: 3", "cbxSettingsGOUNTIL_INPUT.item=3"}},
      {"go-until input without an item leaves the combo", WordReply(3, 0x5011, {9}),
       {"lblSettingsGOUNTIL_INPUT.text=Input number for GOUNTIL command: 9"}},
      {"hold current", WordReply(3, 0x5015, {1200}),
       {"lblSettingsHOLD_CURRENT.text=Holding current = 1200", "UpDownSettingsHOLD_CURRENT.position=1200",
        "EditSettingsHOLD_CURRENT.text=1200"}},
      {"automatic min speed off", WordReply(3, 0x5016, {0}), {"sliderCMIN_SPD_EN.position=1"}},
      {"error handling bits 0 and 2", WordReply(3, 0x5017, {0x05}),
       {"chbxThermal_Error.checked=1", "chbxSoftware_error.checked=0", "chbxCMD_Error.checked=1",
        "chbxData_Error.checked=0"}},
      {"baud rate 115200", WordReply(3, 0x8100, {0xC200, 0x0001}), {"dialog.cbxBaudeRate.item=11"}},
      {"baud rate 110", WordReply(3, 0x8100, {110, 0}), {"dialog.cbxBaudeRate.item=0"}},
      {"unknown baud rate", WordReply(3, 0x8100, {1000, 0}), {}},
      {"parity odd", WordReply(3, 0x8102, {1}), {"dialog.rbtnODD.checked=1"}},
      {"parity none", WordReply(3, 0x8102, {0}), {"dialog.rbtnNone.checked=1"}},
      {"parity 3", WordReply(3, 0x8102, {3}), {}},
      {"driver address", WordReply(3, 0x8103, {17}), {"dialog.UpDownID.position=17"}},
      {"motor status: hold and energized bit",
       WordReply(4, 0x5037, {0x03}),
       {"shpStateEnergized.color=" + Silver, "shpStateAccel.color=" + Silver, "shpStateDecel.color=" + Silver,
        "shpStateConstSpeed.color=" + Silver, "shpStateStop.color=" + Silver, "shpStateBusyMove.color=" + Silver,
        "shpStateBusyRun.color=" + Silver, "shpStateStop.color=" + Yellow}},
      {"motor status: accelerating, busy",
       WordReply(4, 0x5037, {0x24}),
       {"shpStateEnergized.color=" + Yellow, "shpStateAccel.color=" + Silver, "shpStateDecel.color=" + Silver,
        "shpStateConstSpeed.color=" + Silver, "shpStateStop.color=" + Silver, "shpStateBusyMove.color=" + Silver,
        "shpStateBusyRun.color=" + Silver, "shpStateAccel.color=" + Yellow, "shpStateBusyMove.color=" + Yellow}},
      {"speed shown unsigned", WordReply(4, 0x5047, {0xFFFF, 0xFFFF}), {"lblCurrentSpeed.text=Speed: 4294967295"}},
      {"bootloader version", WordReply(4, 0x8005, {2, 1}), {"lblControllerVersion.text=HW0.0  FW0.0   BL2.1"}},
      {"register-map version: stored only", WordReply(4, 0x8007, {5, 0}), {}},
      {"error codes: stored only", WordReply(4, 0xE002, {1, 0, 0x2036}), {}},
      {"a register nobody reads", WordReply(3, 0x5001, {7}), {}},
      {"coil write echo", WriteEcho(5, 0x8100, 0xFF00), {}},
      {"register write echo", WriteEcho(6, 0x5000, 100), {}},
      {"multiple write echo", WriteEcho(16, 0x5000, 2), {}},
      {"an unknown function", WordReply(7, 0x5000, {1}), {}},
  };
}

} // namespace

TEST_F(DeviceState, EachReplyGoesToItsSetterAndShowsExactly) {
  for (const TDispatchCase &c : DispatchCases()) {
    SCOPED_TRACE(c.Name);
    // The dialog is opened so the dialog setters show, and the log is cleared before each case so
    // only this reply's calls are compared. Side is rebound to each new state; the fixture's State
    // stays bound as well but receives nothing.
    Side.Window.DialogOpen = true;
    Side.Log.Clear();
    TDeviceState state; // fresh: the versions only show on a change
    Side.Bind(state);
    DispatchReply(state, c.Reply, Common);
    EXPECT_EQ(Side.Log.Calls(), c.Expected);
  }
}

// These replies are dispatched in sequence on one state, and then every stored field is checked.
// The same words can store differently: {0xFFFF, 0xFFFF} is -1 at 0x5006 but 0xFFFFFFFF at 0x5047.
// Three words from 0xE002 fill the ROM, Modbus and user-program codes in that order, and one word
// at 0xE084 fills the error line.
TEST_F(DeviceState, RepliesStoreTheirValues) {
  Dispatch(BitReply(2, 0x1000, 8, 0x81));
  Dispatch(BitReply(2, 0xF001, 1, 1));
  Dispatch(WordReply(3, 0x5006, {0xFFFF, 0xFFFF}));
  Dispatch(WordReply(3, 0x500E, {10, 0}));
  Dispatch(WordReply(3, 0x5010, {0x0105}));
  Dispatch(WordReply(3, 0x5027, {9}));
  Dispatch(WordReply(4, 0x5047, {0xFFFF, 0xFFFF}));
  Dispatch(WordReply(4, 0x8007, {5, 0}));
  Dispatch(WordReply(4, 0x8009, {6}));
  Dispatch(WordReply(4, 0x800A, {7}));
  Dispatch(BitReply(1, 0xF001, 1, 1));
  Dispatch(BitReply(1, 0xF002, 1, 0));
  Dispatch(WordReply(3, 0x8102, {2}));
  Dispatch(WordReply(3, 0x8103, {17}));
  Dispatch(WordReply(4, 0xE002, {1, 0, 0x2036}));
  Dispatch(WordReply(4, 0xE084, {12}));
  EXPECT_EQ(State.OutputStates[0], 1);
  EXPECT_EQ(State.OutputStates[1], 0);
  EXPECT_EQ(State.OutputStates[7], 1);
  EXPECT_EQ(State.RunState, 1);
  EXPECT_EQ(State.AbsPosition, -1);
  EXPECT_EQ(State.TargetPosition, 10);
  EXPECT_EQ(State.MotionCommand, 0x0105);
  EXPECT_EQ(State.DriverErrorCode, 9);
  EXPECT_EQ(State.CurrentSpeed, 0xFFFFFFFFu);
  EXPECT_EQ(State.DeviceRegMapVersion, 5u);
  EXPECT_EQ(State.DeviceCmdListVersion, 6u);
  EXPECT_EQ(State.DeviceOperandListVersion, 7u);
  EXPECT_EQ(State.MainProgProtection, 1);
  EXPECT_EQ(State.ServiceProgProtection, 0);
  EXPECT_EQ(State.Parity, 2);
  EXPECT_EQ(State.DeviceId, 17);
  EXPECT_EQ(State.RomErrorCode, 1);
  EXPECT_EQ(State.ModbusErrorCode, 0);
  EXPECT_EQ(State.UserProgramErrorCode, 0x2036);
  EXPECT_EQ(State.UserProgramErrorLine, 12);
}

TEST_F(DeviceState, ErrorCodeRepliesMustFitTheirWindow) {
  // From 0xE003 the codes are the communication and the user-program code.
  Dispatch(WordReply(4, 0xE003, {0, 0x2001}));
  EXPECT_EQ(State.RomErrorCode, 0);
  EXPECT_EQ(State.UserProgramErrorCode, 0x2001);
  // Past 0xE004 nothing is taken; a line reply of two registers neither.
  Dispatch(WordReply(4, 0xE003, {0, 0x2002, 0x2003}));
  Dispatch(WordReply(4, 0xE084, {3, 0}));
  EXPECT_EQ(State.UserProgramErrorCode, 0x2001);
  EXPECT_EQ(State.UserProgramErrorLine, 0);
  // A reply shorter than its request gives what it holds.
  TDispatchedReply shortReply = WordReply(4, 0xE002, {4});
  // The reply holds one word though three were requested, and that word goes to the first code,
  // the one at 0xE002.
  shortReply.RequestCount = 3;
  Dispatch(shortReply);
  EXPECT_EQ(State.RomErrorCode, 4);
}

TEST_F(DeviceState, ErrorFlagsShowEachErrorWithItsCode) {
  State.SetErrorCode(0, 3);
  State.SetErrorCode(2, 0x2036);
  State.SetErrorCode(3, 7);
  Side.Log.Clear();
  // Bits 0, 1 and 4.
  Dispatch(BitReply(2, 0xE000, 5, 0x13));
  EXPECT_EQ(Calls(), (TCalls{"shpErrors.color=" + Red, "ShowErrorIndicators", "lblErrors.text=Error occurred",
                             "shpError1.color=" + Red, "lblError1.text=CR2032 discharged", "lblReplaceBattery.visible=1",
                             "shpError2.color=" + Green, "lblError2.text=ROM - no error", "lblMemoryErrorCode.visible=0",
                             "shpError3.color=" + Green, "lblError3.text=Modbus - no error",
                             "lblModbusErrorCode.visible=0", "shpError4.color=" + Red,
                             "lblError4.text=Error in user program", "lblUserProgramErrorLine.text=line: 7",
                             "lblUserProgramErrorCode.text=code: 0x2036", "lblUserProgramErrorLine.visible=1",
                             "lblUserProgramErrorCode.visible=1"}));
  EXPECT_EQ(State.ErrorFlags[0], 1);
  EXPECT_EQ(State.ErrorFlags[1], 1);
  EXPECT_EQ(State.ErrorFlags[2], 0);
  EXPECT_EQ(State.ErrorFlags[3], 0);
  EXPECT_EQ(State.ErrorFlags[4], 1);

  Side.Log.Clear();
  // Single setters redraw only their own row. Setting code 2 to 5 draws nothing by itself; the
  // following SetErrorFlag(4, 1) redraws the user-program row with the new code, padded to two hex
  // digits as 0x05. Clearing flag 0 turns the summary green and hides the indicators.
  State.SetErrorFlag(2, 1);
  State.SetErrorFlag(0, 0);
  State.SetErrorCode(2, 5);
  State.SetErrorFlag(4, 1);
  EXPECT_EQ(Calls(), (TCalls{"shpError2.color=" + Red, "lblError2.text=ROM error", "lblMemoryErrorCode.text=code: 3",
                             "lblMemoryErrorCode.visible=1", "shpErrors.color=" + Green, "HideErrorIndicators",
                             "lblErrors.text=No errors", "shpError4.color=" + Red,
                             "lblError4.text=Error in user program", "lblUserProgramErrorLine.text=line: 7",
                             "lblUserProgramErrorCode.text=code: 0x05", "lblUserProgramErrorLine.visible=1",
                             "lblUserProgramErrorCode.visible=1"}));
  Side.Log.Clear();
  // Value 2 on an error flag is stored but draws nothing.
  State.SetErrorFlag(3, 2);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(State.ErrorFlags[3], 2);
}

// Out-of-range input is dropped before anything is stored or shown. That covers outputs above 7 or
// below 0, input 200, error flags 5 and -3, error code index 4, and flag value 3. For outputs and
// inputs, value 2 is stored but draws nothing.
TEST_F(DeviceState, IndexedSettersCheckTheIndexBeforeStoring) {
  State.SetOutputState(8, 1);
  State.SetOutputState(-1, 1);
  State.SetInputState(200, 1);
  State.SetErrorFlag(5, 1);
  State.SetErrorFlag(-3, 1);
  State.SetErrorFlag(1, 3);
  State.SetErrorCode(4, 9);
  EXPECT_TRUE(Calls().empty());
  for (const auto &s : State.OutputStates) EXPECT_EQ(s, 0);
  for (const auto &s : State.InputStates) EXPECT_EQ(s, 0);
  for (const auto &s : State.ErrorFlags) EXPECT_EQ(s, 0);
  // Unknown (2) is stored and shows nothing.
  State.SetOutputState(7, 2);
  State.SetInputState(0, 2);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(State.OutputStates[7], 2);
  EXPECT_EQ(State.InputStates[0], 2);
}

// 0 is STOP: green, with the program buttons and panels shown. 2 is an undefined state: white,
// both labels shown, and only two of the program controls hidden. 3 is rejected with no calls.
TEST_F(DeviceState, RunStateStopAndUnknown) {
  State.SetRunState(0);
  EXPECT_EQ(Calls(), (TCalls{"shpRunStop.color=" + Green, "lblRunStop.text=STOP mode", "pnlWarningLabel.visible=1",
                             "lblTurnToStopMode.visible=0", "btnSendToControllerIL.visible=1",
                             "btnReadFromControllerIL.visible=1", "btnDebug.visible=1", "pnlRgrProgType.visible=1",
                             "pnlRgrProgProtection.visible=1"}));
  Side.Log.Clear();
  State.SetRunState(2);
  EXPECT_EQ(Calls(), (TCalls{"shpRunStop.color=255,255,255", "lblRunStop.text=RUN/STOP", "pnlWarningLabel.visible=1",
                             "lblTurnToStopMode.visible=1", "btnSendToControllerIL.visible=0",
                             "pnlRgrProgType.visible=0"}));
  Side.Log.Clear();
  State.SetRunState(3);
  EXPECT_TRUE(Calls().empty());
}

// The label depends on all three currents. When the run, acceleration and deceleration currents
// agree, it names the ACC/DEC current; otherwise it shows only the run current. SetRunCurrent also
// moves the up-down and the edit, while SetAccCurrent and SetDecCurrent only rewrite the label.
// Trace: run 1500 gives plain text, acc 1500 keeps it plain because dec is still 2000, and dec
// 1500 makes it combined.
TEST_F(DeviceState, WorkCurrentLabelAndUpDownFollowTheDriver) {
  State.SetAccCurrent(2000);
  State.SetDecCurrent(2000);
  Side.Log.Clear();
  State.SetRunCurrent(2000);
  // The up-down takes the driver's value also when the three agree.
  EXPECT_EQ(Calls(), (TCalls{"lblSettingsWORK_CURRENT.text=Work current = ACC/DEC current = 2000",
                             "UpDownSettingsWORK_CURRENT.position=2000", "EditSettingsWORK_CURRENT.text=2000"}));
  Side.Log.Clear();
  State.SetRunCurrent(1500);
  State.SetAccCurrent(1500);
  EXPECT_EQ(Calls(), (TCalls{"lblSettingsWORK_CURRENT.text=Work current = 1500",
                             "UpDownSettingsWORK_CURRENT.position=1500", "EditSettingsWORK_CURRENT.text=1500",
                             "lblSettingsWORK_CURRENT.text=Work current = 1500"}));
  Side.Log.Clear();
  State.SetDecCurrent(1500);
  EXPECT_EQ(Calls(), (TCalls{"lblSettingsWORK_CURRENT.text=Work current = ACC/DEC current = 1500"}));
}

// DialogOpen is false here, so ComParametersDialog returns null. The replies must still store RTU
// mode, baud rate, parity and address, with no calls at all.
TEST_F(DeviceState, DialogSettersOnlyStoreWhileTheDialogIsClosed) {
  Dispatch(BitReply(1, 0x8100, 1, 1));
  Dispatch(WordReply(3, 0x8100, {0xC200, 0x0001}));
  Dispatch(WordReply(3, 0x8102, {1}));
  Dispatch(WordReply(3, 0x8103, {9}));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(State.RtuMode);
  EXPECT_EQ(State.BaudRate, 115200u);
  EXPECT_EQ(State.Parity, 1);
  EXPECT_EQ(State.DeviceId, 9);
}

TEST_F(DeviceState, GoUntilCommandAndStateInfo) {
  // 4 and 11 are refused and keep the previous value, while 5 and 10 are stored. Marking the state
  // info valid draws nothing; marking it invalid resets the display.
  State.SetGoUntilCommand(4);
  EXPECT_EQ(State.GoUntilCommand, 0);
  State.SetGoUntilCommand(5);
  State.SetGoUntilCommand(11);
  EXPECT_EQ(State.GoUntilCommand, 5);
  State.SetGoUntilCommand(10);
  EXPECT_EQ(State.GoUntilCommand, 10);

  State.SetStateInfoValid(true);
  EXPECT_TRUE(Calls().empty());
  State.SetStateInfoValid(false);
  EXPECT_EQ(Calls(), (TCalls{"ResetStateDisplay"}));
  EXPECT_FALSE(State.StateInfoValid);
}

TEST_F(DeviceState, AMotorStatusReplyMakesTheStateLive) {
  EXPECT_FALSE(State.StateInfoValid);
  // A max-speed reply does not make the state live. The input-register reply at 0x5037 sets
  // StateInfoValid and stores the motor status.
  Dispatch(WordReply(3, 0x5000, {1000, 0}));
  EXPECT_FALSE(State.StateInfoValid);
  Dispatch(WordReply(4, 0x5037, {0x50}));
  EXPECT_TRUE(State.StateInfoValid);
  EXPECT_EQ(State.MotorStatus, 0x50);
  State.SetStateInfoValid(false);
  EXPECT_FALSE(State.StateInfoValid);
}

TEST_F(DeviceState, NothingIsDispatchedWhileResponsesAreNotHandled) {
  // With HandleResponses false, the dispatcher neither stores, draws nor calls hooks, even for the
  // run state, debug flag, hardware key and error codes.
  Common.HandleResponses = false;
  int hooked = 0;
  State.StateHooks.SetDebugState = [&](bool) { ++hooked; };
  Dispatch(BitReply(2, 0xF001, 1, 1));
  Dispatch(BitReply(2, 0x6100, 1, 1));
  Dispatch(WordReply(4, 0x8001, {3, 1}));
  Dispatch(WordReply(4, 0xE002, {0, 5, 0}));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(hooked, 0);
  EXPECT_EQ(State.RunState, 0);
  EXPECT_EQ(State.HardwareVersion, 0u);
  EXPECT_EQ(State.ModbusErrorCode, 0);
}

TEST_F(DeviceState, UnboundStateOnlyStores) {
  // This state is never bound, so no recorder sees anything, yet the values are still stored. {1,
  // 5} at 0x8001 becomes 0x50001 with the first word low, and the unknown key is stored with no
  // window to report to.
  TDeviceState state;
  DispatchReply(state, WordReply(4, 0x8001, {1, 5}), Common);
  DispatchReply(state, WordReply(4, 0xE002, {0, 5, 0}), Common);
  DispatchReply(state, WordReply(3, 0x5000, {100, 0}), Common);
  EXPECT_EQ(state.HardwareVersion, 0x50001u);
  EXPECT_EQ(state.ModbusErrorCode, 5);
  EXPECT_EQ(state.MaxSpeed, 100);
}

// ---- Versions -----------------------------------------------------------------------------------------

TEST_F(DeviceState, HardwareKeySelectsTheModel) {
  // {3, 1} stores 0x10003 and prints HW3.1, and the known key applies its model after the label.
  // The same key again draws nothing, since label and model follow a change of the version.
  Dispatch(WordReply(4, 0x8001, {3, 1}));
  EXPECT_EQ(Calls(), (TCalls{"lblControllerVersion.text=HW3.1  FW0.0   BL0.0", "ApplyDeviceModel=KOVA-Brenn"}));
  EXPECT_EQ(State.HardwareVersion, 0x10003u);
  Side.Log.Clear();
  Dispatch(WordReply(4, 0x8001, {3, 1}));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceState, UnknownHardwareKeyDisconnectsOnce) {
  // 0x50001 is 327681. The message splits it into DEV_ID from the low half (1) and HW_VERSION from
  // the high half (5), and the port close follows. The repeated reply is silent because the value
  // has not changed. All ones give 65535 for both halves.
  Dispatch(WordReply(4, 0x8001, {1, 5}));
  EXPECT_EQ(Calls(), (TCalls{"lblControllerVersion.text=HW1.5  FW0.0   BL0.0",
                             "message=Unknown device. HW version 327681 . DEV_ID=1; HW_VERSION=5",
                             "btnClosePortClick"}));
  Side.Log.Clear();
  Dispatch(WordReply(4, 0x8001, {1, 5}));
  EXPECT_TRUE(Calls().empty());
  // The disconnect clears the versions again: no model, no message.
  State.SetHardwareVersion(0);
  EXPECT_EQ(Calls(), (TCalls{"lblControllerVersion.text=HW0.0  FW0.0   BL0.0"}));
  EXPECT_EQ(UnknownDeviceMessage(0xFFFFFFFFu), "Unknown device. HW version 4294967295 . DEV_ID=65535; HW_VERSION=65535");
}

TEST_F(DeviceState, OutdatedFirmwareDisconnects) {
  // Outdated firmware shows the message and closes the port without updating the label, yet the
  // version is still stored. 1.10, 2.0 and 0.5 each pass with just the label, and setting 0.5
  // again draws nothing.
  Dispatch(WordReply(4, 0x8003, {1, 9}));
  EXPECT_EQ(Calls(), (TCalls{"message=The controller has an outdated software version. Please update the firmware to "
                             "the latest one. The firmware update can be done online using the utility \"KOVA "
                             "updater\".",
                             "btnClosePortClick"}));
  EXPECT_EQ(State.FirmwareVersion, Version(1, 9));
  for (uint32_t fine : {Version(1, 10), Version(2, 0), Version(0, 5)}) {
    Side.Log.Clear();
    State.SetFirmwareVersion(fine);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls().at(0).rfind("lblControllerVersion.text=", 0), 0u);
  }
  EXPECT_EQ(Calls(), (TCalls{"lblControllerVersion.text=HW0.0  FW0.5   BL0.0"}));
  Side.Log.Clear();
  State.SetFirmwareVersion(Version(0, 5));
  EXPECT_TRUE(Calls().empty());
}

// Program reading needs 1.8 or later, and any minor is accepted from major 2 on. The outdated
// check hits major 1 below minor 10, but not 1.10, 2.0 or the cleared value 0.
TEST(DeviceStateVersions, ProgramReadingNeedsFirmwareOneEightOrLater) {
  struct TCase {
    uint16_t Major, Minor;
    bool Supported;
  };
  for (const TCase &c : {TCase{0, 0, false}, TCase{0, 9, false}, TCase{1, 7, false}, TCase{1, 8, true},
                         TCase{1, 10, true}, TCase{2, 0, true}, TCase{2, 7, true}, TCase{2, 8, true},
                         TCase{3, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.Major) + "." + std::to_string(c.Minor));
    EXPECT_EQ(ProgramReadingSupported(Version(c.Major, c.Minor)), c.Supported);
  }
  EXPECT_TRUE(FirmwareOutdated(Version(1, 0)));
  EXPECT_TRUE(FirmwareOutdated(Version(1, 9)));
  EXPECT_FALSE(FirmwareOutdated(Version(1, 10)));
  EXPECT_FALSE(FirmwareOutdated(Version(2, 0)));
  EXPECT_FALSE(FirmwareOutdated(0));
}

// ---- The communication error code -------------------------------------------------------------------

TEST_F(DeviceState, OnlyAFreshCommunicationCodeEndsTheConnection) {
  // One reply from 0xE002 with a communication code: one disconnect, all three codes stored.
  Dispatch(WordReply(4, 0xE002, {1, 5, 0x2036}));
  // OnClosePort is unset in this fixture, so the close is only logged.
  EXPECT_EQ(Side.Log.Count("ClosePortAndResetUi"), 1u);
  EXPECT_EQ(State.ModbusErrorCode, 5);
  EXPECT_EQ(State.UserProgramErrorCode, 0x2036);
  // The stored code is not judged again by the other codes.
  Side.Log.Clear();
  Dispatch(WordReply(4, 0xE084, {12}));
  // Setting the ROM code directly does not close the port either.
  State.SetErrorCode(0, 2);
  EXPECT_TRUE(Calls().empty());
  // The next connect starts clean, and a driver that has cleared its error stays connected.
  State.ClearErrorCodes();
  EXPECT_EQ(State.RomErrorCode, 0);
  EXPECT_EQ(State.ModbusErrorCode, 0);
  EXPECT_EQ(State.UserProgramErrorCode, 0);
  EXPECT_EQ(State.UserProgramErrorLine, 0);
  Dispatch(WordReply(4, 0xE084, {3}));
  Dispatch(WordReply(4, 0xE002, {0, 0, 0}));
  EXPECT_TRUE(Calls().empty());
  // One that still reports it is dropped again.
  Dispatch(WordReply(4, 0xE002, {0, 5, 0}));
  EXPECT_EQ(Calls(), (TCalls{"ClosePortAndResetUi"}));
}

// ---- Debugger and read-back hooks ---------------------------------------------------------------------

TEST_F(DeviceState, DebuggerRepliesGoToTheHooks) {
  // Coils from 0x6200 set breakpoint slots, so 0x05 over four bits gives slots 0 to 3 as 1,0,1,0,
  // and 0x6203 with one bit sets slot 3 alone. Holding register 0x6201 gives slot 1's line.
  // Discrete inputs 0x6000, 0x6100 and 0x6101 give the read/write error, debug and suspended
  // flags. Input registers 0x6002 (two words, signed, so -2), 0x6004 and 0x6100 give value, signal
  // and index. The window sees none of it.
  TCalls hooked;
  auto &h = State.StateHooks;
  h.SetBreakPointActive = [&](int slot, bool a) { hooked.push_back("active " + std::to_string(slot) + "=" + (a ? "1" : "0")); };
  h.SetBreakPointLine = [&](int slot, int32_t l) { hooked.push_back("line " + std::to_string(slot) + "=" + std::to_string(l)); };
  h.SetOperandRWError = [&](bool e) { hooked.push_back(std::string("rw error=") + (e ? "1" : "0")); };
  h.SetDebugState = [&](bool d) { hooked.push_back(std::string("debug=") + (d ? "1" : "0")); };
  h.SetProgramSuspended = [&](bool s) { hooked.push_back(std::string("suspended=") + (s ? "1" : "0")); };
  h.SetOperandValue = [&](int32_t v) { hooked.push_back("value=" + std::to_string(v)); };
  h.SetOperandSignal = [&](uint8_t s) { hooked.push_back("signal=" + std::to_string(s)); };
  h.SetCurrentIndex = [&](int32_t i) { hooked.push_back("index=" + std::to_string(i)); };

  Dispatch(BitReply(1, 0x6200, 4, 0x05));
  Dispatch(BitReply(1, 0x6202, 3, 0x07)); // slots 2..4: past the last slot, refused whole
  Dispatch(BitReply(1, 0x6203, 1, 0x01));
  Dispatch(WordReply(3, 0x6201, {120}));
  Dispatch(BitReply(2, 0x6000, 1, 1));
  Dispatch(BitReply(2, 0x6100, 1, 0));
  Dispatch(BitReply(2, 0x6101, 1, 1));
  Dispatch(BitReply(2, 0x6101, 8, 0x02)); // not a flag value
  Dispatch(WordReply(4, 0x6002, {0xFFFE, 0xFFFF}));
  Dispatch(WordReply(4, 0x6004, {1}));
  Dispatch(WordReply(4, 0x6100, {42}));
  EXPECT_EQ(hooked, (TCalls{"active 0=1", "active 1=0", "active 2=1", "active 3=0", "active 3=1", "line 1=120",
                            "rw error=1", "debug=0", "suspended=1", "value=-2", "signal=1", "index=42"}));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DeviceState, ReadBackRepliesGoToTheReadBack) {
  // Model 0 is applied so the read-back sector exists. The first block at 0xF401 comes while
  // ReadBackActive is false and is dropped. With reading on, 0xF400 gives the number of packet
  // lines, and blocks from 0xF401 to 0xF4FF are stored while 0xF500 is not. Coils 0xF001 and
  // 0xF002 report protection for programs 0 and 1.
  Side.Descriptions.SetCurrentDevice(Side.Descriptions.DeviceDescriptions().at(0));
  bool reading = false;
  TCalls hooked;
  auto &h = State.StateHooks;
  h.ReadBackActive = [&] { return reading; };
  h.StoreReadBackData = [&](const TDispatchedReply &r) { hooked.push_back("store " + UpperHex(r.Register, 4)); };
  h.SetPacketLines = [&](uint8_t n) { hooked.push_back("lines=" + std::to_string(n)); };
  h.SetProtectionState = [&](uint8_t program, uint8_t v) {
    hooked.push_back("protection " + std::to_string(program) + "=" + std::to_string(v));
  };

  Dispatch(WordReply(3, 0xF401, {1, 2}));
  reading = true;
  Dispatch(WordReply(3, 0xF400, {15}));
  Dispatch(WordReply(3, 0xF401, {1, 2}));
  Dispatch(WordReply(3, 0xF4FF, {1}));
  Dispatch(WordReply(3, 0xF500, {1}));
  Dispatch(WordReply(4, 0xF401, {1})); // only holding-register blocks
  Dispatch(BitReply(1, 0xF001, 1, 1));
  Dispatch(BitReply(1, 0xF002, 1, 0));
  EXPECT_EQ(hooked, (TCalls{"lines=15", "store F401", "store F4FF", "protection 0=1", "protection 1=0"}));
}

TEST_F(DeviceState, ReadBackSectorComesFromTheCurrentModel) {
  // Before a model is applied there is no sector.
  EXPECT_FALSE(State.InReadBackSector(0xF401));
  Side.Descriptions.SetCurrentDevice(Side.Descriptions.DeviceDescriptions().at(2));
  // For model 2 the sector runs from 0xF401 to 0xF4FF inclusive.
  EXPECT_FALSE(State.InReadBackSector(0xF400));
  EXPECT_TRUE(State.InReadBackSector(0xF401));
  EXPECT_TRUE(State.InReadBackSector(0xF4FF));
  EXPECT_FALSE(State.InReadBackSector(0xF500));
}

// ---- End to end, against the simulated driver ----------------------------------------------------------

namespace {

// The link to the simulated driver with the device state bound as the main window binds it: its
// dispatcher installed in the sequences, and a disconnect that ends the connect chain and the
// link threads, then closes the port. On the slow line, as every case counts requests, replies or chain steps
// exactly and a request sent again would spoil the count.
class DeviceStateLink : public LinkFixture {
protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // If the base SetUp failed fatally, nothing more is set up, so the test body runs against an
    // unbound state.
    if (HasFatalFailure()) return;
    SlowLine();
    Side.Bind(State);
    // Both close routines of the window recorder reach here, so either one ends the connection as
    // a lost link.
    Side.Window.OnClosePort = [this] {
      Shared->EndConnection(TConnectionEnd::LinkLost);
    };
    // The uint16_t argument is ignored; the hook dispatches from the ModBus state the link keeps.
    Shared->Hooks.DispatchResponse = [this](uint16_t) { DispatchResponse(State, Shared->ModBus, Common); };
    // This hook is the chain's next step. It counts every call, and separately the calls for which
    // ConnectChainGoesOn allows the chain to continue.
    Shared->Hooks.GetMapsInfo = [this] {
      ++ChainSteps;
      if (ConnectChainGoesOn(*Shared)) ++ChainStepsTaken;
    };
  }

  // Starts a register thread for the rows under the given label and waits, with a limit of 10000,
  // for the sequence to go idle. The ASSERT ends the test if it never does. Settle runs before the
  // test reads the state.
  void RunSequence(const TRegistersArray &rows, const std::string &label) {
    TRWRegistersThread::Create(*Shared, 1, rows, true, label);
    ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
    Settle();
  }

  // The first step of the connect chain.
  void GetVersionInfo() {
    // Connecting is set as the connect chain would have it, so the version replies can end the
    // chain. The rows run bootloader, firmware, then hardware key.
    Shared->ModBus.Connecting = true;
    RunSequence({ReadRow(4, 0x8005, 2), ReadRow(4, 0x8003, 2), ReadRow(4, 0x8001, 2)}, "GetVersionInfo");
  }

  size_t Messages(const std::string &text) { return Side.Log.Count("message=" + text); }

  TStateWindowSide Side;
  TDeviceState State;
  // These are atomic because the hooks may run on the dispatch loop rather than the test thread.
  std::atomic<int> ChainSteps{0};
  std::atomic<int> ChainStepsTaken{0};
};

} // namespace

TEST_F(DeviceStateLink, StatusRepliesFromTheDriverReachTheState) {
  // The simulator gets outputs Y2 and Y5 on, error bits 0 and 1, a 32-bit max speed and position,
  // a speed and three error codes whose communication code is 0.
  for (uint16_t a = 0; a < 8; ++a) Sim.SetBit(TSimSpace::DiscreteInputs, 0x1000 + a, a == 2 || a == 5);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xE000, true);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xE001, true);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xE002, false);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xE003, false);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xE004, false);
  Sim.SetRegister32(TSimSpace::HoldingRegisters, 0x5000, 100000);
  // This is -250 as a 32-bit pattern, which the state must read back signed.
  Sim.SetRegister32(TSimSpace::HoldingRegisters, 0x5006, static_cast<uint32_t>(-250));
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x5047, 3000);
  Sim.SetRegister(TSimSpace::InputRegisters, 0xE002, 6);
  Sim.SetRegister(TSimSpace::InputRegisters, 0xE003, 0);
  Sim.SetRegister(TSimSpace::InputRegisters, 0xE004, 0x2036);

  RunSequence({ReadRow(2, 0x1000, 8), ReadRow(2, 0xE000, 5), ReadRow(3, 0x5000, 2), ReadRow(3, 0x5006, 2), ReadRow(4, 0x5047, 2),
               ReadRow(4, 0xE002, 3)},
              "Status");

  // Six rows must give exactly six requests, since the slow line sends none twice.
  ASSERT_EQ(Sim.RequestCount(), 6u);
  const uint8_t expectedOutputs[8] = {0, 0, 1, 0, 0, 1, 0, 0};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(State.OutputStates[i], expectedOutputs[i]) << "Y" << i;
  EXPECT_EQ(State.ErrorFlags[0], 1);
  EXPECT_EQ(State.ErrorFlags[1], 1);
  EXPECT_EQ(State.ErrorFlags[4], 0);
  EXPECT_EQ(State.MaxSpeed, 100000);
  EXPECT_EQ(State.AbsPosition, -250);
  EXPECT_EQ(State.CurrentSpeed, 3000u);
  EXPECT_EQ(State.RomErrorCode, 6);
  EXPECT_EQ(State.UserProgramErrorCode, 0x2036);
  const TCalls calls = Side.Log.Calls();
  // Each call is looked up on its own, because the full list depends on every reply in the
  // sequence.
  for (const std::string &call : TCalls{"shpY2.color=" + Yellow, "shpY3.color=" + Silver, "lblErrors.text=Error occurred",
        "lblError1.text=CR2032 discharged", "EditMaxSpeed.text=100000", "EditSettingsMaxSpeed.text=100000",
        "lblStatePosition.text=Position: -250",
        "lblCurrentSpeed.text=Speed: 3000"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
  // With a zero communication code the port stays open.
  EXPECT_EQ(Side.Log.Count("ClosePortAndResetUi"), 0u);
  EXPECT_TRUE(Shared->SerialPort.IsOpen());
}

TEST_F(DeviceStateLink, KnownDriverIsIdentifiedAndTheChainGoesOn) {
  // Versions arrive bootloader, firmware, then hardware, so the model is applied by the last reply
  // and the label shows all three.
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8005, Version(2, 1));
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8003, Version(1, 10));
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8001, 0x10003);
  GetVersionInfo();
  EXPECT_EQ(Side.Log.Count("ApplyDeviceModel=KOVA-Brenn"), 1u);
  EXPECT_EQ(Side.Log.Calls().back(), "ApplyDeviceModel=KOVA-Brenn");
  EXPECT_EQ(Side.Log.Count("lblControllerVersion.text=HW3.1  FW1.10   BL2.1"), 1u);
  EXPECT_EQ(State.FirmwareVersion, Version(1, 10));
  // The known model lets the chain take its next step once, and Connecting stays set.
  EXPECT_EQ(ChainStepsTaken, 1);
  EXPECT_TRUE(Shared->ModBus.Connecting);
}

TEST_F(DeviceStateLink, OutdatedFirmwareStopsTheChainAtOnce) {
  // The firmware check closes the port at the second reply, so the key is never read, no model is
  // applied and no chain step runs. The disconnect clears Connecting.
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8003, Version(1, 9));
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8001, 0x10003);
  GetVersionInfo();
  // The hardware row after the firmware row never goes out, and no step follows.
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Address, 0x8003);
  EXPECT_EQ(Messages(MsgOutdatedFirmware), 1u);
  EXPECT_EQ(Prompt.Messages(), TCalls{}); // no "No connection" box
  EXPECT_EQ(ChainSteps, 0);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
  EXPECT_EQ(Side.Log.Count("ApplyDeviceModel=KOVA-Brenn"), 0u);
}

TEST_F(DeviceStateLink, UnknownDriverStopsTheChain) {
  // The key is the last row, so all three requests go out before the unknown key ends the chain.
  // 0x50001 gives the same message as in the test without the driver.
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8003, Version(1, 10));
  Sim.SetRegister32(TSimSpace::InputRegisters, 0x8001, 0x50001);
  GetVersionInfo();
  EXPECT_EQ(Sim.RequestCount(), 3u);
  EXPECT_EQ(Messages("Unknown device. HW version 327681 . DEV_ID=1; HW_VERSION=5"), 1u);
  EXPECT_EQ(Prompt.Messages(), TCalls{}); // no "No connection" box
  EXPECT_EQ(ChainSteps, 0);
  EXPECT_FALSE(Shared->ModBus.Connecting);
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
}

TEST_F(DeviceStateLink, CommunicationErrorDisconnectsOnlyWhileTheDriverReportsIt) {
  // Communication code 4 at 0xE003 closes the port through OnClosePort, which ends the connection.
  Sim.SetRegister(TSimSpace::InputRegisters, 0xE003, 4);
  RunSequence({ReadRow(4, 0xE002, 3)}, "Status");
  EXPECT_EQ(Side.Log.Count("ClosePortAndResetUi"), 1u);
  EXPECT_FALSE(Shared->SerialPort.IsOpen());

  // The driver has cleared its error; the next connect clears the stored code and stays up
  // through the error-line row that comes before the codes.
  Sim.SetRegister(TSimSpace::InputRegisters, 0xE003, 0);
  Side.Log.Clear();
  // The first run closed the port, so it is opened again before the second sequence.
  OpenPort();
  State.ClearErrorCodes();
  RunSequence({ReadRow(4, 0xE084, 1), ReadRow(4, 0xE002, 3)}, "Status");
  EXPECT_EQ(Side.Log.Count("ClosePortAndResetUi"), 0u);
  EXPECT_TRUE(Shared->SerialPort.IsOpen());
  EXPECT_EQ(State.ModbusErrorCode, 0);
}
