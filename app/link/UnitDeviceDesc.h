#pragma once
// Everything that differs between the driver models: one TDeviceDescription per model (register
// map with limits and texts, settings-read and status-poll lists, error tables, interruption
// kinds, editor limits, protocol values and the two instruction hooks), the table of hardware
// keys, the current model, and the lookups that turn a register name into a request row.
//
// The descriptions are built once at start-up and never changed; every lookup returns copies.
// TDeviceDescriptions holds them together with the current model, which it replaces whole in
// one step, so a worker thread that reads it meanwhile sees either the old or the new model.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "UnitCommonTypes.h"

struct TDebugInstruction;

// ---------------------------------------------------------------------------------------------
// Records

// Parameter groups of the register map.
enum : uint8_t {
  GroupSpeedSettings = 0,
  GroupMovementSettings = 1,
  GroupInterruptions = 2,
  GroupErrorSettings = 3,
  GroupMotorControl = 4,
  GroupInfoSettings = 5,
  GroupOtherSettings = 6,
  GroupInternal = 7, // internal registers; no caption
};

// Access kinds of a register-map row.
enum : uint8_t { AccessRead = 0, AccessCommand = 1, AccessWrite = 2 };

// One row of a model's register map. The default-constructed row is the empty one (Id 0).
struct TFieldDescr {
  uint8_t Id = 0;         // parameter number; the SET_, GET_ and command rows of one share it
  int32_t DRegister = 0;  // D operand that mirrors the parameter in the user program; 0 none
  int32_t BitWidth = 0;   // 32, 16, 1 or 0
  TDC_Record DC;
  std::string Caption;
  std::string Description;
  int32_t MinValue = 0;
  int32_t MaxValue = 0;
  uint8_t Group = 0;
  uint8_t Access = 0;
  std::string GroupCaption; // set when the descriptions are loaded
  std::string TextForOne;   // names of the values 1 and 0 of a two-valued parameter
  std::string TextForZero;

  friend bool operator==(const TFieldDescr &, const TFieldDescr &) = default;
};

using TFieldDescrArray = std::vector<TFieldDescr>;

// One entry of the interruption menu of the ladder editor.
struct TSingleInterruption {
  std::string Caption;
  int32_t FirstIndex = 0; // range of the I operand the entry adds
  int32_t LastIndex = 0;
  uint8_t Kind = 0;       // 0 communication, 3 timed, 1 external or driver, 4 plain instruction
  std::string Mnemonic;

  friend bool operator==(const TSingleInterruption &, const TSingleInterruption &) = default;
};

struct TInterruptions {
  std::vector<TSingleInterruption> Kinds;
  TInstructions FendInstruction; // instruction-table rows of "FEND", "I" and "IRET"
  TInstructions IInstruction;
  TInstructions IretInstruction;
};

// One group of driver error codes.
struct TDeviceErrors {
  uint8_t Kind = 0;       // 1 user-program run-time, 2 communication, 3 program memory
  uint16_t Register = 0;  // the driver register that holds the group's code
  std::vector<TErrorCode> Codes;

  friend bool operator==(const TDeviceErrors &, const TDeviceErrors &) = default;
};

// The read-back decoder: one instruction record out of the bytes of one read-back instruction.
using TDecodeProgramInstruction =
    std::function<bool(TDebugInstruction &instruction, std::span<const uint8_t> data)>;

// One driver model.
struct TDeviceDescription {
  std::string Name;
  std::string CommandRegisterText;   // "D376"
  std::string MicrostepRegisterText; // "D366"
  TFieldDescrArray RegisterMap;
  TDC_Records_Array SettingsReadList;
  TRegistersArray StatePollList;
  int32_t BreakPointCount = 0;
  uint32_t RegMapVersion = 0;
  uint32_t CmdListVersion = 0;
  uint32_t OperandListVersion = 0;
  std::string DirectControlTabName;
  std::function<void()> InitInstructionTable; // fills the instruction table for the model
  TInterruptions Interruptions;
  std::vector<TDeviceErrors> Errors;
  // Protocol values the read-back, the debugger and the window adjustment compare with.
  uint8_t RunValue = 0;
  uint8_t StopValue = 0;
  uint8_t DebugModeValue = 0;
  uint8_t FlagSetValue = 0;
  uint8_t RomReadyValue = 0;
  uint8_t ProtectionCheckValue = 0;
  uint8_t CommandOnValue = 0;
  uint8_t CommandOffValue = 0;
  uint8_t ReadProgramValue = 0;
  uint8_t ServiceProgramValue = 0;
  uint8_t MainProgramValue = 0;
  uint8_t LinesPerPacket = 0;
  uint8_t WordsPerInstruction = 0;
  uint8_t RomStartValue = 0;
  int32_t MaxMainProgramLines = 0;
  int32_t MaxServiceProgramLines = 0;
  int32_t SpeedMin = 0;
  int32_t SpeedMax = 0;
  int32_t AccelMax = 0;
  int32_t AccelMin = 0;
  int32_t CurrentMin = 0;
  int32_t CurrentMax = 0;
  int32_t PositionMax = 0;
  int32_t PositionMin = 0;
  std::string EndInstructionName;
  uint16_t EndInstructionCode = 0;
  TDecodeProgramInstruction DecodeProgramInstruction;
};

// One row of the hardware table: the GET_HW value (device id in the low 16 bits, hardware
// version in the high 16 bits) and the model it identifies.
struct TDevice_HW {
  uint32_t Key = 0;
  TDeviceDescription Device;
  std::string ModelName;
};

inline constexpr int DeviceModelCount = 4;
inline constexpr int DeviceHWCount = 8;

// What the model builders plug into every description.
struct TDeviceHooks {
  std::function<void()> InitInstructionTable = FillInstructionTable;
  TDecodeProgramInstruction DecodeProgramInstruction;
};

// ---------------------------------------------------------------------------------------------
// Lookups on one description

// First map row whose register name equals Name (exact, case-sensitive); the empty row when none.
TFieldDescr FindFieldDescr(std::string_view Name, const TDeviceDescription &Description);
// First map row with that caption; the empty row when none or Caption is empty.
TFieldDescr FindFieldDescrByCaption(const TDeviceDescription &Description, std::string_view Caption);
// First map row for which "D" + DRegister equals Text ("D376"); the empty row when none.
TFieldDescr FindFieldDescrByDRegister(const TDeviceDescription &Description, std::string_view Text);
// Index of the first row with that register name; 0 when none (row 0 is the EMPTY row).
int IndexOfFieldDescr(const TDeviceDescription &Description, std::string_view Name);

// Fills one request row from the register named Name. False, and Row untouched, for a name not
// in the map, a value outside -2147483648..4294967295, or a function that is not a read (1..4),
// a single coil (5), a single register (6) or several registers (16). Label is left alone.
bool BuildDeviceCommand(TRWmbrReg &Row, std::string_view Name, int64_t Value, bool Check,
                        bool RepeatUntilEqual, uint8_t ExpectedValue, uint8_t Counts,
                        const TDeviceDescription &Description);

// The text of a driver error code; "undefined" when the description has none.
std::string DeviceErrorText(const TDeviceDescription &Description, uint8_t Kind, uint16_t Code);

// The caption of a parameter group; empty for the internal registers and unknown groups.
std::string GroupCaptionOf(uint8_t Group);

// ---------------------------------------------------------------------------------------------
// The interruption ranges the operand check of the program model reads

// The model's interruption kinds as the operand check wants them, with the code word of the
// model's "I" instruction.
std::shared_ptr<const IInterruptionProvider> MakeInterruptionProvider(const TDeviceDescription &Description);

// ---------------------------------------------------------------------------------------------
// The four models, their hardware keys and the current model

class TDeviceDescriptions {
public:
  // Empty tables; the current model is the empty description until one is applied.
  TDeviceDescriptions();
  // Removes the interruption ranges it installed.
  ~TDeviceDescriptions();
  TDeviceDescriptions(const TDeviceDescriptions &) = delete;
  TDeviceDescriptions &operator=(const TDeviceDescriptions &) = delete;

  // Builds the four models in combo-box order, sets every row's group caption and fills the
  // hardware table. Runs the instruction-table filler once per model. Call once, before the
  // worker threads start.
  void LoadDeviceDescriptions(const TDeviceHooks &hooks = {});

  // "KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk" (empty before loading).
  const std::vector<TDeviceDescription> &DeviceDescriptions() const { return Descriptions; }
  const std::array<TDevice_HW, DeviceHWCount> &DeviceHWTable() const { return HWTable; }

  // The selected or detected model, never null. A snapshot: later replacements leave it alone.
  std::shared_ptr<const TDeviceDescription> CurrentDevice() const;
  // Replaces the current model whole and installs its interruption ranges for the operand
  // check. Main thread only.
  void SetCurrentDevice(TDeviceDescription Description);
  void SetCurrentDevice(std::shared_ptr<const TDeviceDescription> Description);

  // First hardware row with that key: copies its description and returns true; false and
  // Description unchanged otherwise.
  bool SelectDescriptionByKey(TDeviceDescription &Description, uint32_t Key) const;

  // The lookups on the current model.
  TFieldDescr FindFieldDescr(std::string_view Name) const;
  TFieldDescr FindFieldDescrByCaption(std::string_view Caption) const;
  TFieldDescr FindFieldDescrByDRegister(std::string_view Text) const;
  bool BuildCommand(TRWmbrReg &Row, std::string_view Name, int64_t Value, bool Check,
                    bool RepeatUntilEqual, uint8_t ExpectedValue, uint8_t Counts) const;
  std::string DeviceErrorText(uint8_t Kind, uint16_t Code) const;

private:
  std::vector<TDeviceDescription> Descriptions;
  std::array<TDevice_HW, DeviceHWCount> HWTable;
  mutable std::mutex CurrentLock; // held only to copy or swap the pointer
  std::shared_ptr<const TDeviceDescription> Current;
  std::shared_ptr<const IInterruptionProvider> InstalledProvider;
};
