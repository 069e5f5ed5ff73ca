#pragma once
// The driver's state as the replies report it, and the reply dispatcher that feeds it.
//
// TDeviceState holds what the driver last told us (inputs, outputs, run state, errors,
// versions, motion settings, its own line settings) and one setter per piece. Each setter
// stores its value and shows it on the window through the interfaces it is bound to: the
// main window's controls by name, the communication-parameters dialog's controls while that
// dialog is open, message boxes, and a few main-window routines. Three setters end the
// connection: a freshly read communication error code, an unknown hardware key and an
// outdated firmware.
//
// DispatchResponse hands one good read reply to the setter that its function code and start
// register name. The debugger's and the program read-back's parts of the dispatch go through
// the hooks of TDeviceStateHooks; a hook that is not set is ignored.
//
// Everything here runs on the main thread. Worker threads read the fields (the read-back and
// the debug poll read RunState, the window reads FirmwareVersion), so each field is atomic and
// written whole.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LinkInterfaces.h"

class TCommonDatas;
class TDeviceDescriptions;
class TModBus;
struct TDeviceDescription;
struct TSharedObjects;

inline constexpr TColor ColorDarkGreen{0, 128, 0};

// The main window's routines that the device state calls. The main window implements it;
// tests record the calls.
class IDeviceStateWindow {
public:
  virtual ~IDeviceStateWindow() = default;
  // Makes the description the current model and adjusts the window to it.
  virtual void ApplyDeviceModel(const TDeviceDescription &description) = 0;
  // Ends the connection of a refused driver, as every end of a connection does
  // (TSharedObjects::EndConnection), and puts the connection controls back.
  virtual void btnClosePortClick() = 0;
  // Ends the connection the driver reported a communication error on, the same way.
  virtual void ClosePortAndResetUi() = 0;
  // The error shapes and labels of the left panel.
  virtual void HideErrorIndicators() = 0;
  virtual void ShowErrorIndicators() = 0;
  // Puts the status display back to "no data".
  virtual void ResetStateDisplay() = 0;
  // The controls of the communication-parameters dialog while it is open, null otherwise.
  virtual IWindowControls *ComParametersDialog() = 0;
};

// One good read reply as the dispatcher sees it, taken from the Modbus state at once so that
// a later frame cannot change it halfway.
struct TDispatchedReply {
  uint8_t Function = 0;      // the reply's function code
  uint16_t Register = 0;     // the request's start register
  uint32_t Value = 0;        // first register, plus the second x 65536 for a 4-byte reply;
                             // bit reads: the first data byte
  std::vector<uint8_t> Data; // slave, function, byte count, data
  uint8_t RequestCount = 0;  // the quantity the request asked for

  uint8_t Byte() const { return static_cast<uint8_t>(Value & 0xFF); }
  uint16_t Word() const { return static_cast<uint16_t>(Value & 0xFFFF); }
  // Bit k of the first data byte; false when the reply carries no data byte.
  bool Bit(unsigned k) const { return Data.size() > 3 && k < 8 && ((Data[3] >> k) & 1) != 0; }
  // Big-endian data word k (0-based), when the reply holds it.
  bool HasWord(unsigned k) const { return Data.size() >= 5 + 2 * size_t{k}; }
  uint16_t DataWord(unsigned k) const {
    return static_cast<uint16_t>(Data[3 + 2 * size_t{k}] << 8 | Data[4 + 2 * size_t{k}]);
  }
};

// Where the debugger's and the read-back's replies go. Empty hooks are ignored.
struct TDeviceStateHooks {
  // Break-point slot 0..3: the slot's state with Active replaced (Line kept).
  std::function<void(int slot, bool active)> SetBreakPointActive;
  // Break-point slot 0..3: the slot's state with Line replaced (Active kept).
  std::function<void(int slot, int32_t line)> SetBreakPointLine;
  std::function<void(bool error)> SetOperandRWError;
  std::function<void(bool debugging)> SetDebugState;
  std::function<void(bool suspended)> SetProgramSuspended;
  std::function<void(int32_t value)> SetOperandValue;
  std::function<void(uint8_t signal)> SetOperandSignal;
  std::function<void(int32_t index)> SetCurrentIndex;

  // Program read-back: the line count of the packet being read (READ_PROG_LINES_QTY).
  std::function<void(uint8_t lines)> SetPacketLines;
  // Program read-back: the protection coil of the main (program 0) or the service (1)
  // program was read; the read-back takes it when it is reading that program.
  std::function<void(uint8_t program, uint8_t protection)> SetProtectionState;
  // Program read-back: whether a read-back runs, and where a block of its sector goes.
  std::function<bool()> ReadBackActive;
  std::function<void(const TDispatchedReply &reply)> StoreReadBackData;
};

// Firmware versions: the major number in the low word, the minor in the high word.
inline uint16_t VersionMajor(uint32_t version) { return static_cast<uint16_t>(version & 0xFFFF); }
inline uint16_t VersionMinor(uint32_t version) { return static_cast<uint16_t>(version >> 16); }
// The driver can have its program read back: firmware 1.8 or later, (major, minor) compared
// as a pair. False before the firmware was read (0).
bool ProgramReadingSupported(uint32_t firmwareVersion);
// The firmware is too old to work with: 1.0 to 1.9.
bool FirmwareOutdated(uint32_t firmwareVersion);

inline constexpr const char *MsgOutdatedFirmware =
    "The controller has an outdated software version. Please update the firmware to the latest one. "
    "The firmware update can be done online using the utility \"KOVA updater\".";
// "Unknown device. HW version 327681 . DEV_ID=1; HW_VERSION=5" for the key 0x50001.
std::string UnknownDeviceMessage(uint32_t hardwareKey);

class TDeviceState {
public:
  TDeviceState() = default;
  TDeviceState(const TDeviceState &) = delete;
  TDeviceState &operator=(const TDeviceState &) = delete;

  // What the setters show themselves on. Until bound they only store.
  void BindDeviceState(IWindowControls &controls, IDeviceStateWindow &window, IPrompt &prompt,
                       const TDeviceDescriptions &descriptions);
  TDeviceStateHooks StateHooks;

  // ---- Fields, all zero at the start -------------------------------------------------------
  std::array<std::atomic<uint8_t>, 8> OutputStates{}; // Y0..Y7: 0 off, 1 on, 2 unknown
  std::array<std::atomic<uint8_t>, 8> InputStates{};  // X0..X7: the same
  std::atomic<uint8_t> RunState{0};                   // 0 STOP, 1 RUN, 2 unknown
  // 0 any error, 1 backup battery, 2 program memory, 3 communication, 4 user program;
  // each 0 no error, 1 error, 2 unknown.
  std::array<std::atomic<uint8_t>, 5> ErrorFlags{};
  std::atomic<uint32_t> HardwareVersion{0};   // low word device id, high word hardware version
  std::atomic<uint32_t> FirmwareVersion{0};   // low word major, high word minor
  std::atomic<uint32_t> BootloaderVersion{0}; // low word major, high word minor
  std::atomic<uint32_t> DeviceRegMapVersion{0};
  std::atomic<uint32_t> DeviceCmdListVersion{0};
  std::atomic<uint32_t> DeviceOperandListVersion{0};
  std::atomic<int32_t> MaxSpeed{0};
  std::atomic<int32_t> MinSpeed{0};
  std::atomic<int32_t> Accel{0};
  std::atomic<int32_t> Decel{0};
  std::atomic<int32_t> AbsPosition{0};
  std::atomic<int32_t> TargetPosition{0};
  std::atomic<uint8_t> Direction{0};
  std::atomic<int32_t> FullStepSpeed{0};
  std::atomic<uint8_t> Microstep{0};
  std::atomic<uint8_t> FullStepEnabled{0};
  std::atomic<uint8_t> GoUntilInput{0};
  std::atomic<uint16_t> AccCurrent{0}; // mA
  std::atomic<uint16_t> DecCurrent{0};
  std::atomic<uint16_t> RunCurrent{0};
  std::atomic<uint16_t> HoldCurrent{0};
  std::atomic<uint8_t> MinSpeedAuto{0};
  std::atomic<uint8_t> ErrorHandling{0};
  std::atomic<uint8_t> DriverErrorCode{0};
  std::atomic<uint16_t> MotionCommand{0};
  std::atomic<uint8_t> MotorStatus{0}; // bit field, see SetMotorStatus
  // The voltage coils: true (1) reports a fault and shows red, in spite of the names.
  std::atomic<bool> SupplyVoltageOk{false};
  std::atomic<bool> InternalVoltageOk{false};
  std::atomic<uint32_t> CurrentSpeed{0};
  std::atomic<bool> StateInfoValid{false}; // the status display shows live data
  std::atomic<bool> RtuMode{false};        // the driver's own line protocol: true RTU, false ASCII
  std::atomic<uint32_t> BaudRate{0};
  std::atomic<uint8_t> Parity{0};   // 0 none with 2 stop bits, 1 odd, 2 even
  std::atomic<uint8_t> DeviceId{0}; // the driver's own slave address as read back
  std::atomic<uint8_t> MainProgProtection{0};
  std::atomic<uint8_t> ServiceProgProtection{0};
  std::atomic<uint8_t> GoUntilCommand{0}; // GO_UNTIL command number 5..10
  std::atomic<uint16_t> RomErrorCode{0};         // register 0xE002
  std::atomic<uint16_t> ModbusErrorCode{0};      // register 0xE003
  std::atomic<uint16_t> UserProgramErrorLine{0}; // register 0xE084
  std::atomic<uint16_t> UserProgramErrorCode{0}; // register 0xE004

  // ---- Setters ------------------------------------------------------------------------------
  void SetOutputState(int n, uint8_t s);
  void SetInputState(int n, uint8_t s);
  void SetRunState(uint8_t s);
  void SetErrorFlag(int n, uint8_t s);
  // n 0 program memory, 1 communication, 2 user-program code, 3 user-program line. A non-zero
  // communication code ends the connection (ClosePortAndResetUi).
  void SetErrorCode(int n, uint16_t v);
  // The four error codes back to 0; the connect command calls it, so that a code a driver
  // once reported does not outlive the connection.
  void ClearErrorCodes();
  void SetHardwareVersion(uint32_t v);
  void SetFirmwareVersion(uint32_t v);
  void SetBootloaderVersion(uint32_t v);
  void ShowVersions();
  void SetRegMapVersion(uint32_t v);
  void SetCmdListVersion(uint32_t v);
  void SetOperandListVersion(uint32_t v);
  void SetMainProgProtection(uint8_t v);
  void SetServiceProgProtection(uint8_t v);
  void SetMaxSpeed(int32_t v);
  void SetMinSpeed(int32_t v);
  void SetAccel(int32_t v);
  void SetDecel(int32_t v);
  void SetAbsPosition(int32_t v);
  void SetCurrentSpeed(uint32_t v);
  void SetDirection(uint8_t v);
  void SetFullStepSpeed(int32_t v);
  void SetMicrostep(uint8_t v);
  void SetFullStepEnabled(uint8_t v);
  void SetMinSpeedAuto(uint8_t v);
  void SetGoUntilInput(uint8_t v);
  void SetAccCurrent(uint16_t v);
  void SetDecCurrent(uint16_t v);
  void SetRunCurrent(uint16_t v);
  void SetHoldCurrent(uint16_t v);
  void SetErrorHandling(uint8_t v);
  void SetMotorStatus(uint8_t v);
  void SetSupplyVoltageState(bool b);
  void SetInternalVoltageState(bool b);
  void SetTargetPosition(int32_t v);
  void SetMotionCommand(uint16_t v);
  void SetDriverErrorCode(uint8_t v);
  void SetRtuMode(bool b);
  void SetBaudRate(uint32_t v);
  void SetParity(uint8_t v);
  void SetDeviceId(uint8_t v);
  void SetGoUntilCommand(uint8_t v);
  void SetStateInfoValid(bool b);

  // Whether a start register lies in the program window that the read-back reads, as the
  // current model's GET_RW_SECTOR and LAST_ADDRESS_FOR_RW_SECTOR rows give it.
  bool InReadBackSector(uint16_t reg) const;

private:
  void Text(const char *control, const std::string &text);
  void Color(const char *control, TColor color);
  void Visible(const char *control, bool visible);
  void Position(const char *control, int position);
  void Checked(const char *control, bool checked);
  // A reported parameter into the parameter panel's input control, so that "Apply all
  // parameters" writes back what the driver holds.
  void Reported(const char *getRegister, int32_t value);
  void ShowWorkCurrent();

  IWindowControls *Controls_ = nullptr;
  IDeviceStateWindow *Window_ = nullptr;
  IPrompt *Prompt_ = nullptr;
  const TDeviceDescriptions *Descriptions_ = nullptr;
};

// ---- Dispatch -----------------------------------------------------------------------------------

// The reply fields of the Modbus state as they are now.
TDispatchedReply ReplyOf(const TModBus &modBus);
// Hands the reply to the setter that its function and start register name (nothing for other
// pairs, and nothing at all while HandleResponses is off).
void DispatchReply(TDeviceState &state, const TDispatchedReply &reply, const TCommonDatas &common);
// The same with the reply the Modbus state holds; what the sequences' DispatchResponse hook runs.
void DispatchResponse(TDeviceState &state, const TModBus &modBus, const TCommonDatas &common);

// ---- The connect chain ----------------------------------------------------------------------------

// Ends a running connect chain: clears ModBus.Connecting, so that no step of it follows. Main
// thread; the end of a connection does it first (TSharedObjects::EndConnection).
void EndConnectChain(TSharedObjects &shared);
// Whether a finished chain step may start the next one: the chain still runs, the port is open
// and the application is not closing. The GetMapsInfo and GetInitialInformation hooks check it.
bool ConnectChainGoesOn(const TSharedObjects &shared);
