#pragma once
// The direct motor commands and the driver parameters, as the facade must send them: which
// registers of the current model, with which values, in which order, in which form (a list,
// one record, or one record with a value), with which run check and read-back. The windows
// read their controls, call one of the builders below and hand the result to a command sink;
// nothing here knows of any GUI toolkit.
//
// Every builder looks its registers up by name in the model it is given. A name the model's
// map lacks yields no command and no message. A value outside the limits of its register-map
// row, or outside the editor limits of the model for that kind of value, never goes out:
// the builder answers with the message to show instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "UnitCommonTypes.h"

struct TDeviceDescription;
class TDeviceState;
class IPrompt;
class IWindowControls;

// Texts shown to the user.
inline constexpr std::string_view MsgCheckParameter = "Check parameter";
inline constexpr std::string_view MsgOutOfRange = "The value is out of valid range for the device";
inline constexpr std::string_view MsgWrongParameter = "Wrong parameter";
inline constexpr std::string_view MsgParameterInvalid = "One of the parameters is invalid";
// The label of the parameter read.
inline constexpr std::string_view ReadAllParametersLabel = "btnSettingsReadAllParametersClick";

// What the Modbus facade offers for direct commands; the facade implements it, tests record.
// Each call builds one sequence whose first row reads the run state (checked against RUN, or
// STOP when expectStop is set, only when checkRunState is set) and, with readBack, reads
// every written register back. True when the sequence was handed to a sequence thread.
class IDirectCommandSink {
public:
  virtual ~IDirectCommandSink() = default;
  virtual bool SendDirectCommandList(bool checkRunState, bool expectStop, bool readBack,
                                     const TDC_Records_Array &records) = 0;
  virtual bool SendDirectCommandRecord(bool checkRunState, bool expectStop, bool readBack,
                                       const TDC_Record &record) = 0;
  virtual bool SendDirectCommandValue(bool checkRunState, bool expectStop, bool readBack, int32_t value,
                                      const TDC_Record &record) = 0;
  virtual bool ReadRegisters(const std::string &label, const TDC_Records_Array &records) = 0;
};

// The call a command makes on the sink.
enum class TDirectForm { List, Record, Value, Read };

struct TDirectCommand {
  TDirectForm Form = TDirectForm::List;
  bool CheckRunState = true;
  bool ExpectStop = false;
  bool ReadBack = false;
  TDC_Records_Array Records; // List and Read: all rows; Record and Value: exactly one
  int32_t Value = 0;         // Value form: replaces the record's value
  std::string Label;         // Read form only
  // The motion command number the list starts (0 continuous run, 1 move, 2 and 3 go to,
  // 4 go home, 5..10 go until); none for commands that start no motion.
  std::optional<uint16_t> MotionCommand;

  friend bool operator==(const TDirectCommand &, const TDirectCommand &) = default;
};

// What a user action comes to: a command to send, a message to show (and nothing sent), or
// neither (a register the model lacks, a text the action ignores).
struct TDirectOutcome {
  std::optional<TDirectCommand> Command;
  std::string Message;

  friend bool operator==(const TDirectOutcome &, const TDirectOutcome &) = default;
};

// Hands the command to the sink in its form; false when the sink refused it.
bool SubmitDirectCommand(IDirectCommandSink &sink, const TDirectCommand &command);
// Shows the outcome's message, or hands its command to the sink (none: nothing is sent).
// True when a command was handed over and accepted.
bool DeliverDirectOutcome(const TDirectOutcome &outcome, IDirectCommandSink *sink, IPrompt &prompt);

// ---- Numbers in the edits ---------------------------------------------------------------------

// An optional sign and decimal digits, nothing else, within the signed 32-bit range.
std::optional<int32_t> ParseInt32(std::string_view text);

// The classes of numeric edits and their limits in the model.
enum class TEditClass { Speed, Acceleration, Current };
struct TLimits {
  int64_t Min = 0;
  int64_t Max = 0;
};
// The class of a numeric edit by its object name; none for an edit of no class.
std::optional<TEditClass> EditClassOf(std::string_view editName);
TLimits EditClassLimits(const TDeviceDescription &device, TEditClass editClass);

// The text an edit of a class takes when it is left: a text with anything but digits (or no
// text at all) becomes "1", then the number is held within the class's limits.
std::string RepairEditText(std::string_view text, TLimits limits);
// One step of a class edit's up-down: the left-edit repair, then plus or minus one, held
// within the limits.
std::string StepEditText(std::string_view text, TLimits limits, bool up);
// One step of a position edit (displacement, coordinate): a text holding anything but '-' and
// digits, or one that is not a number, starts from "0"; a number beyond the limits starts
// from the nearer limit; the result is held within the model's position limits.
std::string StepPositionText(std::string_view text, const TDeviceDescription &device, bool up);

// The up-down's edit: every "UpDown" (any case) replaced by "Edit".
std::string EditNameForUpDown(std::string_view upDownName);

// A combo box that is left keeps a valid item: an index outside 0..7 returns to the one kept
// from the last exit. Returns the index to show; kept takes it.
int KeepValidComboItem(int itemIndex, int &kept);

// ---- The direct motor control page ------------------------------------------------------------

// The device state the page decides on, as the driver last reported it.
struct TDriveState {
  bool StateInfoValid = false; // the status display shows live data
  int32_t MaxSpeed = 0;
  uint8_t Direction = 0;       // 1 forward
  uint8_t MotorStatus = 0;     // bit 0 not energized, bit 1 stands
  uint16_t MotionCommand = 0;  // 0 continuous run
};

// What the page needs of the driver's state as the replies left it.
TDriveState DriveStateOf(const TDeviceState &state);

enum class TStopKind { HardStop, HardHiz, SlowStop, SlowHiz };

// The go-until command number (5..10) for the three track bars (positions 0 or 1).
uint8_t GoUntilCode(int risingFallingEdge, int smoothHardStop, int checkInputState);

TDirectOutcome MoveCommand(const TDeviceDescription &device, bool forward, std::string_view displacement);
TDirectOutcome GotoCoordinateCommand(const TDeviceDescription &device, bool forward, bool shortestWay,
                                     std::string_view coordinate);
TDirectOutcome GoHomeCommand(const TDeviceDescription &device, bool forward);
TDirectOutcome GoUntilCommand(const TDeviceDescription &device, int inputIndex, uint8_t code);
TDirectOutcome RunCommand(const TDeviceDescription &device, bool forward);
// lastChosenMotion: the motion command the user sent last, when known; it wins over the one
// the driver reported, which is read only now and then. Unknown state counts as standing, so
// that only the direction goes out.
TDirectOutcome ReverseCommand(const TDeviceDescription &device, const TDriveState &state,
                              std::optional<uint16_t> lastChosenMotion);
TDirectOutcome StopCommand(const TDeviceDescription &device, TStopKind kind);
TDirectOutcome SpeedStepCommand(const TDeviceDescription &device, int32_t maxSpeed, bool up);
// The run area's acceleration (or deceleration) step: the text as the driver's reply wrote it
// ("Acceleration = n", "Deceleration = n").
TDirectOutcome AccelStepCommand(const TDeviceDescription &device, bool deceleration, std::string_view text,
                                bool up);
// One value from an edit into a SET_ row (speed parameters, the panel's single values): a
// text that is not a number sends nothing and shows nothing.
TDirectOutcome ParameterValueCommand(const TDeviceDescription &device, std::string_view registerName,
                                     std::string_view text);

// ---- The driver parameter panel ---------------------------------------------------------------

// The microstep code of the panel's microstepping item (1, 1/2 .. 1/32, 1/128, 1/256), and back;
// -1 for an index outside 0..7, and for code 6 or a code above 8.
int MicrostepCodeOfItem(int itemIndex);
int MicrostepItemOfCode(int code);

TDirectOutcome MinSpeedAutoCommand(const TDeviceDescription &device, int sliderPosition);
TDirectOutcome FullStepSwitchCommand(const TDeviceDescription &device, int sliderPosition);
TDirectOutcome GoUntilInputCommand(const TDeviceDescription &device, int itemIndex);
TDirectOutcome MicrostepCommand(const TDeviceDescription &device, int itemIndex);
TDirectOutcome ErrorHandlingCommand(const TDeviceDescription &device, int bits);
TDirectOutcome WorkCurrentCommand(const TDeviceDescription &device, std::string_view text);
TDirectOutcome HoldCurrentCommand(const TDeviceDescription &device, std::string_view text);

// What the panel shows, as "Apply all parameters" takes it.
struct TPanelValues {
  std::string MaxSpeed, MinSpeed, FullStepSpeed, Accel, Decel, WorkCurrent, HoldCurrent;
  int MinSpeedAutoSlider = 0;  // sliderCMIN_SPD_EN
  int FullStepSlider = 0;      // sliderFS_SW_EN
  int CurrentSlider = 0;       // sliderCurrent_Work_ACC_DEC
  int MicrostepItem = 0;
  int GoUntilInputItem = 0;
  int ErrorBits = 0;           // bit 0 thermal, 1 software, 2 command, 3 data error
};
TDirectOutcome ApplyAllCommand(const TDeviceDescription &device, const TPanelValues &values);
TDirectOutcome ReadAllCommand(const TDeviceDescription &device);

// Shows a parameter the driver reported (a GET_ register and its value) in the panel's input
// controls, so that "Apply all parameters" writes back what the driver holds unless the user
// changes it. The device-state setters call it beside their labels. Registers without such a
// control are ignored.
void ShowReportedOnPanel(IWindowControls &controls, std::string_view getRegister, int32_t value);
