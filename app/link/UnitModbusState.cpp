/*
 * Turns decoded Modbus replies from the device into stored values on TDeviceState and into updates
 * of named window controls. DispatchReply matches a reply's function code and starting register
 * against a fixed table and calls one setter or hook. Each setter stores its value, then paints
 * labels, shapes, positions or check boxes, or forwards to an optional StateHooks callback.
 * BindDeviceState must run before anything is painted: until then the control helpers do nothing,
 * though setters still store their values. The version setters can close the port when the
 * hardware key is unknown or the firmware is too old.
 */
#include "UnitModbusState.h"

#include <cstdio>

#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"
#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"
#include "UnitSharedObjects.h"

// ---- Versions ---------------------------------------------------------------------------------

bool ProgramReadingSupported(uint32_t firmwareVersion) {
  // True from version 1.8 upward: 1.7 gives false, while 1.8, 1.12 and 2.0 give true.
  const uint16_t major = VersionMajor(firmwareVersion);
  const uint16_t minor = VersionMinor(firmwareVersion);
  return major > 1 || (major == 1 && minor >= 8);
}

// Only major version 1 with a minor below 10 counts as outdated: 1.9 is outdated, 1.10 and 2.0 are
// not, and major 0 is not caught by this test.
bool FirmwareOutdated(uint32_t firmwareVersion) {
  return VersionMajor(firmwareVersion) == 1 && VersionMinor(firmwareVersion) < 10;
}

// The whole key is printed in decimal, then its low 16 bits as DEV_ID and its high 16 bits as
// HW_VERSION; for example 0x00020005 (131077) gives DEV_ID=5; HW_VERSION=2.
std::string UnknownDeviceMessage(uint32_t hardwareKey) {
  return "Unknown device. HW version " + std::to_string(hardwareKey) + " . DEV_ID=" +
         std::to_string(hardwareKey & 0xFFFF) + "; HW_VERSION=" + std::to_string(hardwareKey >> 16);
}

namespace {

// Uppercase hex with at least two digits: 0x5 gives "05" and 0x1A3 gives "1A3". A uint16_t needs
// at most four digits plus the terminator, so eight chars are enough.
std::string HexAtLeastTwo(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(v));
  return text;
}

// Shape names indexed by output and input number 0 to 7; SetOutputState and SetInputState
// range-check n before indexing.
const char *const OutputShapes[8] = {"shpY0", "shpY1", "shpY2", "shpY3", "shpY4", "shpY5", "shpY6", "shpY7"};
const char *const InputShapes[8] = {"shpX0", "shpX1", "shpX2", "shpX3", "shpX4", "shpX5", "shpX6", "shpX7"};

// Microstep register values and their captions; 6 and values above 8 have none.
const char *MicrostepCaption(uint8_t v) {
  // A nullptr result makes SetMicrostep leave the label with its previous caption.
  switch (v) {
  case 0: return "Microstepping: 1/1";
  case 1: return "Microstepping: 1/2";
  case 2: return "Microstepping: 1/4";
  case 3: return "Microstepping: 1/8";
  case 4: return "Microstepping: 1/16";
  case 5: return "Microstepping: 1/32";
  case 7: return "Microstepping: 1/128";
  case 8: return "Microstepping: 1/256";
  default: return nullptr;
  }
}

// Baud rates in the order of the dialog's combo box.
constexpr uint32_t BaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000, 256000};

} // namespace

// ---- Binding and window helpers ---------------------------------------------------------------

void TDeviceState::BindDeviceState(IWindowControls &controls, IDeviceStateWindow &window, IPrompt &prompt,
                                   const TDeviceDescriptions &descriptions) {
  // Only pointers are kept, so the bound objects must outlive this state. Until this runs, the
  // paint helpers do nothing, the line-settings setters skip the dialog, version checks show no
  // prompt and InReadBackSector returns false.
  Controls_ = &controls;
  Window_ = &window;
  Prompt_ = &prompt;
  Descriptions_ = &descriptions;
}

// Each paint helper forwards only when controls are bound, so any setter can be called before the
// window exists.
void TDeviceState::Text(const char *control, const std::string &text) {
  if (Controls_) Controls_->SetText(control, text);
}
void TDeviceState::Color(const char *control, TColor color) {
  if (Controls_) Controls_->SetColor(control, color);
}
void TDeviceState::Visible(const char *control, bool visible) {
  if (Controls_) Controls_->SetVisible(control, visible);
}
void TDeviceState::Position(const char *control, int position) {
  if (Controls_) Controls_->SetPosition(control, position);
}
void TDeviceState::Checked(const char *control, bool checked) {
  if (Controls_) Controls_->SetChecked(control, checked);
}
// Hands the GET_ command name and its value to ShowReportedOnPanel for the bound controls.
void TDeviceState::Reported(const char *getRegister, int32_t value) {
  if (Controls_) ShowReportedOnPanel(*Controls_, getRegister, value);
}

// ---- Inputs, outputs, run state, errors ---------------------------------------------------------

void TDeviceState::SetOutputState(int n, uint8_t s) {
  // An index outside 0 to 7 is dropped without storing. Values other than 0 and 1 are stored but
  // leave the shape's color unchanged; the dispatcher only passes 0 or 1.
  if (n < 0 || n > 7) return;
  OutputStates[static_cast<size_t>(n)] = s;
  if (s == 0) Color(OutputShapes[n], ColorSilver);
  else if (s == 1) Color(OutputShapes[n], ColorYellow);
}

// Same rules as SetOutputState, for the X inputs.
void TDeviceState::SetInputState(int n, uint8_t s) {
  if (n < 0 || n > 7) return;
  InputStates[static_cast<size_t>(n)] = s;
  if (s == 0) Color(InputShapes[n], ColorSilver);
  else if (s == 1) Color(InputShapes[n], ColorYellow);
}

// RunState is stored for any value, but values above 2 change no control.
void TDeviceState::SetRunState(uint8_t s) {
  RunState = s;
  if (s > 2) return;
  if (s == 0) {
    Color("shpRunStop", ColorGreen);
    Text("lblRunStop", "STOP mode");
  } else if (s == 1) {
    Color("shpRunStop", ColorRed);
    Text("lblRunStop", "RUN mode");
  } else {
    Color("shpRunStop", ColorWhite);
    Text("lblRunStop", "RUN/STOP");
  }
  // The warning panel shows unless state 1, and the turn-to-stop label shows unless state 0.
  Visible("pnlWarningLabel", s != 1);
  Visible("lblTurnToStopMode", s != 0);
  // State 2 hides only the send button and the program-type panel; the other program controls keep
  // whatever visibility they had.
  if (s == 2) {
    Visible("btnSendToControllerIL", false);
    Visible("pnlRgrProgType", false);
    return;
  }
  // In states 0 and 1 the five program controls are shown only in state 0, so they disappear while
  // state 1 is reported.
  const bool stop = s == 0;
  for (const char *control :
       {"btnSendToControllerIL", "btnReadFromControllerIL", "btnDebug", "pnlRgrProgType", "pnlRgrProgProtection"})
    Visible(control, stop);
}

// An index above 4 or a value above 2 is rejected before storing. Value 2 is stored but paints
// nothing.
void TDeviceState::SetErrorFlag(int n, uint8_t s) {
  if (n < 0 || n > 4 || s > 2) return;
  ErrorFlags[static_cast<size_t>(n)] = s;
  if (s == 2) return;
  const bool error = s == 1;
  const TColor color = error ? ColorRed : ColorGreen;
  switch (n) {
  case 0:
    Color("shpErrors", color);
    // Flag 0 is the summary flag; it also shows or hides the window's error indicators.
    if (Window_) {
      if (error) Window_->ShowErrorIndicators();
      else Window_->HideErrorIndicators();
    }
    Text("lblErrors", error ? "Error occurred" : "No errors");
    break;
  case 1:
    Color("shpError1", color);
    Text("lblError1", error ? "CR2032 discharged" : "CR2032 - no error");
    Visible("lblReplaceBattery", error);
    break;
  case 2:
    Color("shpError2", color);
    Text("lblError2", error ? "ROM error" : "ROM - no error");
    // The code labels show values stored earlier by SetErrorCode, so a code must arrive before its
    // flag to appear; a code read later is shown only when the flag is set again.
    if (error) Text("lblMemoryErrorCode", "code: " + std::to_string(RomErrorCode.load()));
    Visible("lblMemoryErrorCode", error);
    break;
  case 3:
    Color("shpError3", color);
    Text("lblError3", error ? "Modbus error" : "Modbus - no error");
    if (error) Text("lblModbusErrorCode", "code: " + std::to_string(ModbusErrorCode.load()));
    Visible("lblModbusErrorCode", error);
    break;
  case 4:
    Color("shpError4", color);
    Text("lblError4", error ? "Error in user program" : "User program - no error");
    if (error) {
      Text("lblUserProgramErrorLine", "line: " + std::to_string(UserProgramErrorLine.load()));
      // For example a stored code 0x1A shows as "code: 0x1A", and 0x5 as "code: 0x05".
      Text("lblUserProgramErrorCode", "code: 0x" + HexAtLeastTwo(UserProgramErrorCode.load()));
    }
    Visible("lblUserProgramErrorLine", error);
    Visible("lblUserProgramErrorCode", error);
    break;
  }
}

// Indices 0 to 3 select the ROM code, the Modbus code, the user program code and the user program
// line; any other index stores nothing. The dispatcher maps register 0xE002 + k to index k and
// 0xE084 to index 3.
void TDeviceState::SetErrorCode(int n, uint16_t v) {
  switch (n) {
  case 0: RomErrorCode = v; break;
  case 1: ModbusErrorCode = v; break;
  case 2: UserProgramErrorCode = v; break;
  case 3: UserProgramErrorLine = v; break;
  default: return;
  }
  // Only a communication code just read ends the connection: an old one, or another code
  // arriving while an old one is stored, does not.
  if (n == 1 && v != 0 && Window_) Window_->ClosePortAndResetUi();
}

// Zeroes the four stored codes without touching flags or labels.
void TDeviceState::ClearErrorCodes() {
  RomErrorCode = 0;
  ModbusErrorCode = 0;
  UserProgramErrorCode = 0;
  UserProgramErrorLine = 0;
}

// ---- Versions -----------------------------------------------------------------------------------

void TDeviceState::SetHardwareVersion(uint32_t v) {
  // An unchanged value returns at once, so a version polled again neither repaints nor repeats the
  // lookup, the prompt or the port close.
  if (v == HardwareVersion) return;
  HardwareVersion = v;
  ShowVersions();
  TDeviceDescription description;
  // A key with a description applies that device model. An unknown nonzero key shows a message and
  // runs the window's close-port handler. Key 0 with no description does nothing more.
  if (Descriptions_ && Descriptions_->SelectDescriptionByKey(description, v)) {
    if (Window_) Window_->ApplyDeviceModel(description);
  } else if (v != 0) {
    if (Prompt_) Prompt_->ShowMessage(UnknownDeviceMessage(v));
    if (Window_) Window_->btnClosePortClick();
  }
}

void TDeviceState::SetFirmwareVersion(uint32_t v) {
  if (v == FirmwareVersion) return;
  FirmwareVersion = v;
  // Outdated firmware is still stored, so the same version read again hits the early return and
  // the message appears once per change; the version label is repainted only for firmware that
  // passes.
  if (FirmwareOutdated(v)) {
    if (Prompt_) Prompt_->ShowMessage(MsgOutdatedFirmware);
    if (Window_) Window_->btnClosePortClick();
  } else {
    ShowVersions();
  }
}

void TDeviceState::SetBootloaderVersion(uint32_t v) {
  if (v == BootloaderVersion) return;
  BootloaderVersion = v;
  ShowVersions();
}

void TDeviceState::ShowVersions() {
  // Each version prints its low 16 bits, a dot, then its high 16 bits: a hardware value 0x00020005
  // shows as "HW5.2".
  const auto part = [](uint32_t v, bool high) { return std::to_string(high ? v >> 16 : v & 0xFFFF); };
  const uint32_t hw = HardwareVersion, fw = FirmwareVersion, bl = BootloaderVersion;
  Text("lblControllerVersion", "HW" + part(hw, false) + "." + part(hw, true) + "  FW" + part(fw, false) + "." +
                                   part(fw, true) + "   BL" + part(bl, false) + "." + part(bl, true));
}

void TDeviceState::SetRegMapVersion(uint32_t v) { DeviceRegMapVersion = v; }
void TDeviceState::SetCmdListVersion(uint32_t v) { DeviceCmdListVersion = v; }
void TDeviceState::SetOperandListVersion(uint32_t v) { DeviceOperandListVersion = v; }

void TDeviceState::SetMainProgProtection(uint8_t v) {
  MainProgProtection = v;
  // The protection hook gets slot 0 for the main program and slot 1 for the service program.
  if (StateHooks.SetProtectionState) StateHooks.SetProtectionState(0, v);
}

void TDeviceState::SetServiceProgProtection(uint8_t v) {
  ServiceProgProtection = v;
  if (StateHooks.SetProtectionState) StateHooks.SetProtectionState(1, v);
}

// ---- Motion settings and status -------------------------------------------------------------------

void TDeviceState::SetMaxSpeed(int32_t v) {
  // One value feeds four controls plus the reported panel.
  MaxSpeed = v;
  const std::string value = std::to_string(v);
  Text("lblSettingsMaxSpeed", "MAX_SPEED = " + value);
  Text("lblMaxSpeed", "MAX_SPEED = " + value);
  Text("pnlRun_Max_Speed", value + " pulses/sec");
  Text("EditMaxSpeed", value);
  Reported("GET_MAX_SPEED", v);
}

void TDeviceState::SetMinSpeed(int32_t v) {
  MinSpeed = v;
  const std::string value = std::to_string(v);
  Text("lblSettingsMinSpeed", "MIN_SPEED = " + value);
  Text("lblMinSpeed", "MIN_SPEED = " + value);
  Text("EditMinSpeed", value);
  Reported("GET_MIN_SPEED", v);
}

void TDeviceState::SetAccel(int32_t v) {
  Accel = v;
  const std::string value = std::to_string(v);
  Text("lblSettingsACCEL", "ACCELERATION = " + value);
  Text("lblAcceleration", "ACCELERATION = " + value);
  Text("editRun_Accel", "Acceleration = " + value);
  Text("EditAcceleration", value);
  Reported("GET_ACCEL", v);
}

void TDeviceState::SetDecel(int32_t v) {
  Decel = v;
  const std::string value = std::to_string(v);
  Text("lblSettingsDECEL", "DECELERATION = " + value);
  Text("lblDeceleration", "DECELERATION = " + value);
  Text("editRun_Decel", "Deceleration = " + value);
  Text("EditDeceleration", value);
  Reported("GET_DECEL", v);
}

void TDeviceState::SetAbsPosition(int32_t v) {
  AbsPosition = v;
  Text("lblStatePosition", "Position: " + std::to_string(v));
}

void TDeviceState::SetCurrentSpeed(uint32_t v) {
  CurrentSpeed = v;
  Text("lblCurrentSpeed", "Speed: " + std::to_string(v));
}

void TDeviceState::SetDirection(uint8_t v) {
  Direction = v;
  Text("lblStateDirection", v == 1 ? "Direction: forward" : "Direction: backward");
}

void TDeviceState::SetFullStepSpeed(int32_t v) {
  FullStepSpeed = v;
  // The up-down takes the raw register value as its position.
  Position("UpDownSettingsFullStepSpeed", v);
  Text("lblSettingsFullStepSpeed", "FULL_STEP_SPEED = " + std::to_string(v));
  Reported("GET_FS_SPEED", v);
}

void TDeviceState::SetMicrostep(uint8_t v) {
  Microstep = v;
  if (const char *caption = MicrostepCaption(v)) Text("lblSettingsMICRO", caption);
  Reported("GET_MICRO", v);
}

void TDeviceState::SetFullStepEnabled(uint8_t v) {
  FullStepEnabled = v;
  // The slider is inverted: register value 1 puts it at position 0, any other value at 1.
  Position("sliderFS_SW_EN", v == 1 ? 0 : 1);
}

void TDeviceState::SetMinSpeedAuto(uint8_t v) {
  MinSpeedAuto = v;
  // Same inverted mapping as the full-step slider.
  Position("sliderCMIN_SPD_EN", v == 1 ? 0 : 1);
}

void TDeviceState::SetGoUntilInput(uint8_t v) {
  GoUntilInput = v;
  Text("lblSettingsGOUNTIL_INPUT", "Input number for GOUNTIL command: " + std::to_string(v));
  Reported("GET_SW_INPUT", v);
}

void TDeviceState::ShowWorkCurrent() {
  // The combined caption appears only when run, acceleration and deceleration currents all match:
  // 300, 300, 300 gives "Work current = ACC/DEC current = 300", and any mismatch shows only the
  // run current.
  const uint16_t run = RunCurrent;
  if (run == AccCurrent && run == DecCurrent)
    Text("lblSettingsWORK_CURRENT", "Work current = ACC/DEC current = " + std::to_string(run));
  else
    Text("lblSettingsWORK_CURRENT", "Work current = " + std::to_string(run));
}

// Each of the three current setters repaints, so the caption follows whichever current was read
// last.
void TDeviceState::SetAccCurrent(uint16_t v) {
  AccCurrent = v;
  ShowWorkCurrent();
}

void TDeviceState::SetDecCurrent(uint16_t v) {
  DecCurrent = v;
  ShowWorkCurrent();
}

void TDeviceState::SetRunCurrent(uint16_t v) {
  RunCurrent = v;
  ShowWorkCurrent();
  // The up-down follows the driver whether or not the three currents agree; otherwise it
  // would keep the model's maximum and the next write would send that.
  Position("UpDownSettingsWORK_CURRENT", v);
  Reported("GET_RUN_CUR", v);
}

void TDeviceState::SetHoldCurrent(uint16_t v) {
  // Unlike the run current, the holding caption and up-down are both painted here directly.
  HoldCurrent = v;
  Text("lblSettingsHOLD_CURRENT", "Holding current = " + std::to_string(v));
  Position("UpDownSettingsHOLD_CURRENT", v);
  Reported("GET_HOLD_CUR", v);
}

void TDeviceState::SetErrorHandling(uint8_t v) {
  ErrorHandling = v;
  // Bits 0 to 3 map to the four check boxes and higher bits are ignored; 0x05 checks the thermal
  // and CMD boxes only.
  Checked("chbxThermal_Error", (v & 0x01) != 0);
  Checked("chbxSoftware_error", (v & 0x02) != 0);
  Checked("chbxCMD_Error", (v & 0x04) != 0);
  Checked("chbxData_Error", (v & 0x08) != 0);
}

void TDeviceState::SetMotorStatus(uint8_t v) {
  MotorStatus = v;
  // A motor status just read is live data; the link watchdog and the connect command mark the
  // display stale again. Without this the direct control page could never tell a running motor
  // from one it knows nothing about.
  StateInfoValid = true;
  // Bit 0 is inverted against the others: set paints silver and clear paints yellow.
  Color("shpStateEnergized", (v & 0x01) != 0 ? ColorSilver : ColorYellow);
  // All six status shapes go back to silver first, so a bit that has cleared since the last status
  // does not stay lit.
  for (const char *shape : {"shpStateAccel", "shpStateDecel", "shpStateConstSpeed", "shpStateStop", "shpStateBusyMove",
                            "shpStateBusyRun"})
    Color(shape, ColorSilver);
  // Bits 1 to 6, in bit order.
  const char *const bitShapes[] = {"shpStateStop", "shpStateAccel", "shpStateDecel", "shpStateConstSpeed",
                                   "shpStateBusyMove", "shpStateBusyRun"};
  // Bit b lights bitShapes[b - 1]; for example 0x12 (bits 1 and 4) lights shpStateStop and
  // shpStateConstSpeed. Bit 7 is ignored.
  for (unsigned bit = 1; bit <= 6; ++bit)
    if ((v >> bit) & 1) Color(bitShapes[bit - 1], ColorYellow);
}

void TDeviceState::SetSupplyVoltageState(bool b) {
  SupplyVoltageOk = b;
  // True paints red and false dark green; the dispatcher passes true for any nonzero reply value.
  Color("shpStateSupplyVoltage", b ? ColorRed : ColorDarkGreen);
}

void TDeviceState::SetInternalVoltageState(bool b) {
  InternalVoltageOk = b;
  Color("shpStateInternalVoltage", b ? ColorRed : ColorDarkGreen);
}

void TDeviceState::SetTargetPosition(int32_t v) { TargetPosition = v; }
void TDeviceState::SetMotionCommand(uint16_t v) { MotionCommand = v; }
void TDeviceState::SetDriverErrorCode(uint8_t v) { DriverErrorCode = v; }

// ---- The driver's own line settings (communication-parameters dialog) -----------------------------

void TDeviceState::SetRtuMode(bool b) {
  RtuMode = b;
  // The value is stored even when the window offers no dialog; only the radio button is skipped.
  IWindowControls *dialog = Window_ ? Window_->ComParametersDialog() : nullptr;
  if (!dialog) return;
  if (b) dialog->SetChecked("rbtnRTU", true);
  else dialog->SetChecked("rbtnASCII", true);
}

void TDeviceState::SetBaudRate(uint32_t v) {
  BaudRate = v;
  IWindowControls *dialog = Window_ ? Window_->ComParametersDialog() : nullptr;
  if (!dialog) return;
  // The index into BaudRates is the combo index: 9600 selects index 6. A rate not in the list
  // leaves the combo as it was.
  for (size_t i = 0; i < std::size(BaudRates); ++i)
    if (BaudRates[i] == v) {
      dialog->SetItemIndex("cbxBaudeRate", static_cast<int>(i));
      return;
    }
}

void TDeviceState::SetParity(uint8_t v) {
  Parity = v;
  IWindowControls *dialog = Window_ ? Window_->ComParametersDialog() : nullptr;
  if (!dialog) return;
  // Parity 0, 1 and 2 check a radio button; other values are stored but change nothing.
  switch (v) {
  case 0: dialog->SetChecked("rbtnNone", true); break;
  case 1: dialog->SetChecked("rbtnODD", true); break;
  case 2: dialog->SetChecked("rbtEven1Stop", true); break;
  default: break;
  }
}

void TDeviceState::SetDeviceId(uint8_t v) {
  DeviceId = v;
  IWindowControls *dialog = Window_ ? Window_->ComParametersDialog() : nullptr;
  if (dialog) dialog->SetPosition("UpDownID", v);
}

void TDeviceState::SetGoUntilCommand(uint8_t v) {
  // Values outside 5 to 10 are dropped and the previous command stays; unlike the other setters
  // nothing is stored.
  if (v >= 5 && v <= 10) GoUntilCommand = v;
}

void TDeviceState::SetStateInfoValid(bool b) {
  // Only clearing the flag asks the window to reset the state display; setting it repaints
  // nothing.
  StateInfoValid = b;
  if (!b && Window_) Window_->ResetStateDisplay();
}

// Both sector bounds are rebuilt from command descriptions on every call and are inclusive; with
// no descriptions, or either command missing, no register counts as inside.
bool TDeviceState::InReadBackSector(uint16_t reg) const {
  if (!Descriptions_) return false;
  TRWmbrReg first, last;
  if (!Descriptions_->BuildCommand(first, "GET_RW_SECTOR", 0, false, false, 0, 0)) return false;
  if (!Descriptions_->BuildCommand(last, "LAST_ADDRESS_FOR_RW_SECTOR", 0, false, false, 0, 0)) return false;
  return reg >= first.Address && reg <= last.Address;
}

// ---- Dispatch -------------------------------------------------------------------------------------

namespace {

using TState = TDeviceState;
using TReply = TDispatchedReply;

// Bit k of the reply to each of the states index = base + offset + k, when the whole range fits.
template <class Setter>
void ForEachBit(const TReply &r, int offset, int size, Setter set) {
  // The offset is the start register minus the range's base. A read at 0x1003 with count 5 sets
  // outputs 3 to 7, while count 6 would run past 8 and sets none.
  const int count = r.RequestCount;
  if (offset < 0 || offset + count > size) return;
  for (int k = 0; k < count; ++k) set(offset + k, r.Bit(static_cast<unsigned>(k)));
}

// One 0-or-1 value for a debugger flag; other values are not flags.
void Flag(const TReply &r, const std::function<void(bool)> &hook) {
  // A missing hook or a value above 1 is ignored.
  if (hook && r.Value <= 1) hook(r.Value == 1);
}

void BreakPointsActive(TState &s, const TReply &r) {
  if (!s.StateHooks.SetBreakPointActive) return;
  // Breakpoint slots 0 to 3 come from the offset against 0x6200.
  ForEachBit(r, r.Register - 0x6200, 4, [&](int slot, bool active) { s.StateHooks.SetBreakPointActive(slot, active); });
}

void ErrorCodes(TState &s, const TReply &r) {
  // The read must end by 0xE004: 0xE002 with count 3 sets indices 0, 1 and 2, while count 4 is
  // rejected. Setting stops at the first word the reply lacks.
  const int first = r.Register - 0xE002;
  if (r.Register + r.RequestCount > 0xE005) return;
  for (unsigned k = 0; k < r.RequestCount && r.HasWord(k); ++k)
    s.SetErrorCode(first + static_cast<int>(k), r.DataWord(k));
}

// The dispatch table: function, first and last start register, and what the reply does.
struct TDispatchRow {
  // Modbus function code, 1 to 4.
  uint8_t Function;
  // First and Last bound the reply's start register inclusively.
  uint16_t First;
  uint16_t Last;
  // Called with the state and the reply when a row matches.
  void (*Handle)(TState &, const TReply &);
};

// clang-format off
const TDispatchRow DispatchTable[] = {
    {1, 0x502F, 0x502F, [](TState &s, const TReply &r) { s.SetInternalVoltageState(r.Value != 0); }},  // GET_INTERNAL_VOLTAGE_STATE
    {1, 0x5030, 0x5030, [](TState &s, const TReply &r) { s.SetSupplyVoltageState(r.Value != 0); }},    // GET_SUPPLY_VOLTAGE_STATE
    {1, 0x6200, 0x6203, BreakPointsActive},                                                          // GET_BREAKPOINT_ACTIVE
    {1, 0x8100, 0x8100, [](TState &s, const TReply &r) { s.SetRtuMode(r.Byte() != 0); }},                // GET_ASCII_RTU
    {1, 0xF001, 0xF001, [](TState &s, const TReply &r) { s.SetMainProgProtection(r.Byte()); }},          // GET_MAINPROG_PROTECTION
    {1, 0xF002, 0xF002, [](TState &s, const TReply &r) { s.SetServiceProgProtection(r.Byte()); }},       // GET_SERVICEPROG_PROTECTION
    {2, 0x1000, 0x1007, [](TState &s, const TReply &r) {                                             // GET_OUTPUTS_Y0_Y7
       // Each output bit becomes state 0 or 1 for SetOutputState.
       ForEachBit(r, r.Register - 0x1000, 8, [&](int n, bool on) { s.SetOutputState(n, on); }); }},
    {2, 0x2000, 0x2007, [](TState &s, const TReply &r) {                                             // GET_INPUTS_X0_X7
       ForEachBit(r, r.Register - 0x2000, 8, [&](int n, bool on) { s.SetInputState(n, on); }); }},
    {2, 0x6000, 0x6000, [](TState &s, const TReply &r) { Flag(r, s.StateHooks.SetOperandRWError); }},    // READ_DEBUG_OPERAND_RW_ERROR
    {2, 0x6100, 0x6100, [](TState &s, const TReply &r) { Flag(r, s.StateHooks.SetDebugState); }},        // READ_DEBUG_STATE
    {2, 0x6101, 0x6101, [](TState &s, const TReply &r) { Flag(r, s.StateHooks.SetProgramSuspended); }},  // READ_DEBUG_SUSPENDED
    {2, 0xE000, 0xE004, [](TState &s, const TReply &r) {                                             // GET_ERRORS
       // Error flag bits reach SetErrorFlag as 0 or 1, so the value-2 path is never taken from
       // here.
       ForEachBit(r, r.Register - 0xE000, 5, [&](int n, bool on) { s.SetErrorFlag(n, on); }); }},
    {2, 0xF001, 0xF001, [](TState &s, const TReply &r) { s.SetRunState(r.Byte()); }},                    // GET_RUN_STOP
    {3, 0x5000, 0x5000, [](TState &s, const TReply &r) { s.SetMaxSpeed(static_cast<int32_t>(r.Value)); }},      // GET_MAX_SPEED
    {3, 0x5002, 0x5002, [](TState &s, const TReply &r) { s.SetMinSpeed(static_cast<int32_t>(r.Value)); }},      // GET_MIN_SPEED
    {3, 0x5004, 0x5004, [](TState &s, const TReply &r) { s.SetAccel(static_cast<int32_t>(r.Value)); }},         // GET_ACCEL
    {3, 0x5005, 0x5005, [](TState &s, const TReply &r) { s.SetDecel(static_cast<int32_t>(r.Value)); }},         // GET_DECEL
    {3, 0x5006, 0x5006, [](TState &s, const TReply &r) { s.SetAbsPosition(static_cast<int32_t>(r.Value)); }},   // GET_ABS_POS
    {3, 0x5009, 0x5009, [](TState &s, const TReply &r) { s.SetMicrostep(r.Byte()); }},                   // GET_MICRO
    {3, 0x500A, 0x500A, [](TState &s, const TReply &r) { s.SetDirection(r.Byte()); }},                   // GET_DIR
    {3, 0x500B, 0x500B, [](TState &s, const TReply &r) { s.SetFullStepSpeed(static_cast<int32_t>(r.Value)); }}, // GET_FS_SPEED
    {3, 0x500D, 0x500D, [](TState &s, const TReply &r) { s.SetFullStepEnabled(r.Byte()); }},             // GET_FS_SW_EN
    {3, 0x500E, 0x500E, [](TState &s, const TReply &r) { s.SetTargetPosition(static_cast<int32_t>(r.Value)); }}, // GET_TARGET_POS
    {3, 0x5010, 0x5010, [](TState &s, const TReply &r) { s.SetMotionCommand(r.Word()); }},               // GET_CMD_RUN
    {3, 0x5011, 0x5011, [](TState &s, const TReply &r) { s.SetGoUntilInput(r.Byte()); }},                // GET_SW_INPUT
    {3, 0x5012, 0x5012, [](TState &s, const TReply &r) { s.SetAccCurrent(r.Word()); }},                  // GET_ACC_CUR
    {3, 0x5013, 0x5013, [](TState &s, const TReply &r) { s.SetDecCurrent(r.Word()); }},                  // GET_DEC_CUR
    {3, 0x5014, 0x5014, [](TState &s, const TReply &r) { s.SetRunCurrent(r.Word()); }},                  // GET_RUN_CUR
    {3, 0x5015, 0x5015, [](TState &s, const TReply &r) { s.SetHoldCurrent(r.Word()); }},                 // GET_HOLD_CUR
    {3, 0x5016, 0x5016, [](TState &s, const TReply &r) { s.SetMinSpeedAuto(r.Byte()); }},                // GET_CMINSPEED
    {3, 0x5017, 0x5017, [](TState &s, const TReply &r) { s.SetErrorHandling(r.Byte()); }},               // GET_ERROR_SET_HIZ
    {3, 0x5027, 0x5027, [](TState &s, const TReply &r) { s.SetDriverErrorCode(r.Byte()); }},             // GET_ERROR_CODE
    {3, 0x6200, 0x6203, [](TState &s, const TReply &r) {                                             // GET_BREAKPOINT_LINE
       // The same registers under function 1 carry the active flags; here under function 3 they
       // carry a line, with slot 0 to 3 taken from the register offset.
       if (s.StateHooks.SetBreakPointLine) s.StateHooks.SetBreakPointLine(r.Register - 0x6200, static_cast<int32_t>(r.Value)); }},
    {3, 0x8100, 0x8100, [](TState &s, const TReply &r) { s.SetBaudRate(r.Value); }},                    // GET_BAUDRATE
    {3, 0x8102, 0x8102, [](TState &s, const TReply &r) { s.SetParity(r.Byte()); }},                      // GET_PARITY
    {3, 0x8103, 0x8103, [](TState &s, const TReply &r) { s.SetDeviceId(r.Byte()); }},                    // GET_ID
    {3, 0xF400, 0xF400, [](TState &s, const TReply &r) {                                             // READ_PROG_LINES_QTY
       // Only the low byte of the reply is passed as the line count.
       if (s.StateHooks.SetPacketLines) s.StateHooks.SetPacketLines(r.Byte()); }},
    {4, 0x5037, 0x5037, [](TState &s, const TReply &r) { s.SetMotorStatus(r.Byte()); }},                 // GET_MOTOR_STATUS
    {4, 0x5047, 0x5047, [](TState &s, const TReply &r) { s.SetCurrentSpeed(r.Value); }},                 // GET_CURRENT_SPD
    {4, 0x6002, 0x6002, [](TState &s, const TReply &r) {                                             // READ_DEBUG_OPERAND_VALUE
       if (s.StateHooks.SetOperandValue) s.StateHooks.SetOperandValue(static_cast<int32_t>(r.Value)); }},
    {4, 0x6004, 0x6004, [](TState &s, const TReply &r) {                                             // READ_DEBUG_OPERAND_SIGNAL
       if (s.StateHooks.SetOperandSignal) s.StateHooks.SetOperandSignal(r.Byte()); }},
    {4, 0x6100, 0x6100, [](TState &s, const TReply &r) {                                             // READ_DEBUG_CURRENT_INDEX
       // Register 0x6100 is read under function 2 as the debug state and here under function 4 as
       // the current index.
       if (s.StateHooks.SetCurrentIndex) s.StateHooks.SetCurrentIndex(static_cast<int32_t>(r.Value)); }},
    {4, 0x8001, 0x8001, [](TState &s, const TReply &r) { s.SetHardwareVersion(r.Value); }},              // GET_HW
    {4, 0x8003, 0x8003, [](TState &s, const TReply &r) { s.SetFirmwareVersion(r.Value); }},              // GET_FW
    {4, 0x8005, 0x8005, [](TState &s, const TReply &r) { s.SetBootloaderVersion(r.Value); }},            // GET_BOOTLOADER
    {4, 0x8007, 0x8007, [](TState &s, const TReply &r) { s.SetRegMapVersion(r.Value); }},                // GET_REGMAP_VERSION
    {4, 0x8009, 0x8009, [](TState &s, const TReply &r) { s.SetCmdListVersion(r.Value); }},               // GET_CMD_LIST_VERSION
    {4, 0x800A, 0x800A, [](TState &s, const TReply &r) { s.SetOperandListVersion(r.Value); }},           // GET_OPERAND_LIST_VERSION
    {4, 0xE002, 0xE004, ErrorCodes},                                                                 // GET_ERROR_CODES
    {4, 0xE084, 0xE084, [](TState &s, const TReply &r) {                                             // GET_USER_PROG_ERROR_LINE
       // Only a one-register read sets the line; longer reads starting here are ignored.
       if (r.RequestCount == 1) s.SetErrorCode(3, r.Word()); }},
};
// clang-format on

} // namespace

// Gathers the Modbus object's last function, register, value, data and request count into one
// reply struct for DispatchReply.
TDispatchedReply ReplyOf(const TModBus &modBus) {
  TDispatchedReply reply;
  reply.Function = modBus.LastFunction;
  reply.Register = modBus.LastRegister;
  reply.Value = static_cast<uint32_t>(modBus.LastValue.load());
  reply.Data = modBus.LastData.Get();
  reply.RequestCount = modBus.RequestCount;
  return reply;
}

void DispatchReply(TDeviceState &state, const TDispatchedReply &reply, const TCommonDatas &common) {
  // Nothing is handled while HandleResponses is off, and function codes outside 1 to 4 are
  // dropped.
  if (!common.HandleResponses) return;
  if (reply.Function < 1 || reply.Function > 4) return;
  // The first matching row wins, so at most one handler runs. Within one function code the ranges
  // do not overlap; shared registers differ only by function code.
  for (const TDispatchRow &row : DispatchTable)
    if (row.Function == reply.Function && reply.Register >= row.First && reply.Register <= row.Last) {
      row.Handle(state, reply);
      break;
    }
  // The read-back store is separate from the table: any function 3 reply whose start register lies
  // in the read-back sector is stored while ReadBackActive reports true, even if a row already
  // handled it or none matched.
  if (reply.Function == 3 && state.StateHooks.StoreReadBackData && state.StateHooks.ReadBackActive &&
      state.StateHooks.ReadBackActive() && state.InReadBackSector(reply.Register))
    state.StateHooks.StoreReadBackData(reply);
}

void DispatchResponse(TDeviceState &state, const TModBus &modBus, const TCommonDatas &common) {
  // HandleResponses is checked before the reply is built, and DispatchReply checks it again.
  if (!common.HandleResponses) return;
  DispatchReply(state, ReplyOf(modBus), common);
}

// ---- The connect chain ----------------------------------------------------------------------------

void EndConnectChain(TSharedObjects &shared) { shared.ModBus.Connecting = false; }

bool ConnectChainGoesOn(const TSharedObjects &shared) {
  // The chain goes on only while all three hold: the connecting flag is set, the serial port is
  // open and the app is not closing.
  return shared.ModBus.Connecting && shared.SerialPort.IsOpen() && !shared.AppClosing;
}
