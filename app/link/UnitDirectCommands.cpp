/*
 * Builds the direct motor commands and the driver parameter writes as TDirectOutcome values, and
 * hands them to an IDirectCommandSink. Each builder looks its registers up by name in the given
 * device description through Row or Record. It checks values against the row's limits and the
 * model's editor limits with ValueFits, then packs the records into one of four forms.
 * SubmitDirectCommand turns each form into exactly one sink call. The numeric-edit helpers repair,
 * step and clamp typed text, and map panel items to register codes and back, with no state beyond
 * static tables and the caller's kept combo index.
 */
#include "UnitDirectCommands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <limits>

#include "LinkInterfaces.h"
#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"

namespace {

// 64-bit copies of the int32 bounds, so ParseInt32 can compare its 64-bit accumulator against them
// without overflow.
constexpr int64_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t Int32Max = std::numeric_limits<int32_t>::max();

// The map row of a register; none when the model's map lacks the name.
std::optional<TFieldDescr> Row(const TDeviceDescription &device, std::string_view name) {
  TFieldDescr row = FindFieldDescr(name, device);
  // A row with Id 0 counts as absent, so every builder turns a missing name into Nothing() rather
  // than using a default row.
  if (row.Id == 0) return std::nullopt;
  return row;
}

// The register as a direct command carries it, with the map's own value.
std::optional<TDC_Record> Record(const TDeviceDescription &device, std::string_view name) {
  auto row = Row(device, name);
  if (!row) return std::nullopt;
  // Only the DC record is kept, with the map's own value; callers that must check limits use Row
  // instead.
  return row->DC;
}

// The model's editor limits for the value a SET_ row takes; none for rows without such limits.
std::optional<TLimits> ModelLimitsFor(const TDeviceDescription &device, std::string_view name) {
  static constexpr std::array<std::string_view, 3> Speeds{"SET_MAX_SPEED", "SET_MIN_SPEED", "SET_FS_SPEED"};
  static constexpr std::array<std::string_view, 2> Accels{"SET_ACCEL", "SET_DECEL"};
  static constexpr std::array<std::string_view, 4> Currents{"SET_RUN_CUR", "SET_HOLD_CUR", "SET_ACC_CUR",
                                                            "SET_DEC_CUR"};
  auto in = [name](const auto &names) { return std::find(names.begin(), names.end(), name) != names.end(); };
  if (in(Speeds)) return EditClassLimits(device, TEditClass::Speed);
  if (in(Accels)) return EditClassLimits(device, TEditClass::Acceleration);
  if (in(Currents)) return EditClassLimits(device, TEditClass::Current);
  // The target position has no edit class; its limits come straight from the model's position
  // range.
  if (name == "SET_TARGET_POS") return TLimits{device.PositionMin, device.PositionMax};
  return std::nullopt;
}

// The value lies within the row's limits and the model's limits for that kind of value.
bool ValueFits(const TDeviceDescription &device, const TFieldDescr &row, int64_t value) {
  // The row's limits and the model's limits must both hold. For example, a row allowing 0..65535
  // under model speed limits 15..15600 rejects 20000 at the model check.
  if (value < row.MinValue || value > row.MaxValue) return false;
  if (auto model = ModelLimitsFor(device, row.DC.Name)) return value >= model->Min && value <= model->Max;
  return true;
}

// The tightest limits for a value of this row: the row's and the model's together.
TLimits RowLimits(const TDeviceDescription &device, const TFieldDescr &row) {
  TLimits limits{row.MinValue, row.MaxValue};
  // Intersects the row's and the model's ranges. The result can be empty (Min > Max), which
  // AccelStepCommand tests before clamping.
  if (auto model = ModelLimitsFor(device, row.DC.Name)) {
    limits.Min = std::max(limits.Min, model->Min);
    limits.Max = std::min(limits.Max, model->Max);
  }
  return limits;
}

// Max is applied before Min, so with inverted limits {10, 5} a value of 7 becomes 5 and then 10:
// the result is Min.
int64_t Clamp(int64_t value, TLimits limits) {
  if (value > limits.Max) value = limits.Max;
  if (value < limits.Min) value = limits.Min;
  return value;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits with an optional leading '-', held at a bound far beyond 32 bits when longer.
std::optional<int64_t> ParseSaturated(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Unlike ParseInt32, a '+' sign is not accepted, and "-" alone or empty text gives nullopt.
  if (text.empty() || !AllDigits(text)) return std::nullopt;
  // 2^40 lies far outside the int32 range, so an overlong digit string still fails any 32-bit
  // limit check. Because value never exceeds 2^40 before the multiply, value * 10 + 9 cannot
  // overflow int64.
  constexpr int64_t Bound = int64_t{1} << 40;
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > Bound) {
      value = Bound;
      break;
    }
  }
  return negative ? -value : value;
}

// Send carries only a command, Show only a message, and Nothing neither; DeliverDirectOutcome acts
// on whichever is set.
TDirectOutcome Send(TDirectCommand command) { return {std::move(command), {}}; }
TDirectOutcome Show(std::string_view message) { return {std::nullopt, std::string(message)}; }
TDirectOutcome Nothing() { return {}; }

// MotionCommand is not passed to the sink by SubmitDirectCommand; it stays on the command for
// whoever inspects the outcome.
TDirectCommand ListCommand(TDC_Records_Array records, bool readBack, std::optional<uint16_t> motion = {}) {
  TDirectCommand command;
  command.Form = TDirectForm::List;
  command.ReadBack = readBack;
  command.Records = std::move(records);
  command.MotionCommand = motion;
  return command;
}

TDirectCommand RecordCommand(TDC_Record record, bool readBack) {
  TDirectCommand command;
  command.Form = TDirectForm::Record;
  command.ReadBack = readBack;
  command.Records = {std::move(record)};
  return command;
}

// The Value form sends the record together with a separate value, which the sink writes in place
// of the record's own value.
TDirectCommand ValueCommand(TDC_Record record, int32_t value, bool readBack, bool checkRunState = true) {
  TDirectCommand command;
  command.Form = TDirectForm::Value;
  command.CheckRunState = checkRunState;
  command.ReadBack = readBack;
  command.Records = {std::move(record)};
  command.Value = value;
  return command;
}

// A SET_ row with a value that must fit its limits, in the Value form with read-back.
TDirectOutcome CheckedValue(const TDeviceDescription &device, std::string_view name, int64_t value,
                            bool checkRunState = true) {
  // A missing row yields no message. The range check runs on the 64-bit value before the narrowing
  // cast below.
  auto row = Row(device, name);
  if (!row) return Nothing();
  if (!ValueFits(device, *row, value)) return Show(MsgOutOfRange);
  return Send(ValueCommand(row->DC, static_cast<int32_t>(value), true, checkRunState));
}

// A motion list: the direction row (when named), the target with its value (when given), the
// motion command, then APPLY_CMD.
TDirectOutcome MotionList(const TDeviceDescription &device, std::string_view direction,
                          std::optional<int32_t> target, std::string_view motion,
                          std::optional<int32_t> motionValue = {}) {
  // Records are appended in the order they must be written: direction, target, motion command,
  // then APPLY_CMD.
  TDC_Records_Array records;
  if (!direction.empty()) {
    auto row = Record(device, direction);
    if (!row) return Nothing();
    records.push_back(*row);
  }
  std::optional<TFieldDescr> targetRow;
  if (target) {
    targetRow = Row(device, "SET_TARGET_POS");
    if (!targetRow) return Nothing();
    // The target value goes into this copy of the row, so ValueFits below is still checked against
    // the row's limits.
    targetRow->DC.Value = *target;
    records.push_back(targetRow->DC);
  }
  auto command = Record(device, motion);
  auto apply = Record(device, "APPLY_CMD");
  if (!command || !apply) return Nothing();
  // GoUntilCommand passes its 5..10 code here, replacing the map's value of the motion record.
  if (motionValue) command->Value = *motionValue;
  // The motion number is read after any override and before the record is moved into the list.
  const auto motionNumber = static_cast<uint16_t>(command->Value);
  records.push_back(std::move(*command));
  records.push_back(std::move(*apply));
  // The range check comes after every lookup, so a missing register yields Nothing() before any
  // out-of-range message. Motion lists go out without read-back.
  if (targetRow && !ValueFits(device, *targetRow, *target)) return Show(MsgOutOfRange);
  return Send(ListCommand(std::move(records), false, motionNumber));
}

std::string_view DirectionRow(bool forward) { return forward ? "SET_FDIR" : "SET_RDIR"; }

// The currents and TORQUE: every current row takes the value, which must fit each row.
TDirectOutcome CurrentList(const TDeviceDescription &device, std::string_view text,
                           std::initializer_list<std::string_view> currents) {
  // Text that is not an int32 sends nothing and shows nothing.
  auto value = ParseInt32(text);
  if (!value) return Nothing();
  TDC_Records_Array records;
  for (std::string_view name : currents) {
    auto row = Row(device, name);
    if (!row) return Nothing();
    // One row out of range stops the whole list, so no partial set of currents is sent.
    if (!ValueFits(device, *row, *value)) return Show(MsgOutOfRange);
    row->DC.Value = *value;
    records.push_back(row->DC);
  }
  // TORQUE goes last with the map's own value, and the list asks for read-back.
  auto torque = Record(device, "TORQUE");
  if (!torque) return Nothing();
  records.push_back(std::move(*torque));
  return Send(ListCommand(std::move(records), true));
}

// Removes every non-overlapping match, scanning left to right. Lowering byte by byte keeps lowText
// the same length as text, so positions match. An empty pattern returns the text unchanged. For
// example, "ACCELERATION = 250" with pattern "Acceleration = " gives "250".
std::string RemoveEveryIgnoringCase(std::string_view text, std::string_view pattern) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string lowText = lower(text);
  const std::string lowPattern = lower(pattern);
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!lowPattern.empty() && lowText.compare(pos, lowPattern.size(), lowPattern) == 0) {
      pos += lowPattern.size();
    } else {
      result.push_back(text[pos++]);
    }
  }
  return result;
}

} // namespace

// Record and Value forms need exactly one record; any other count returns false without calling
// the sink. The Read form passes only the label and records, not the run-check or read-back flags.
bool SubmitDirectCommand(IDirectCommandSink &sink, const TDirectCommand &command) {
  switch (command.Form) {
  case TDirectForm::List:
    return sink.SendDirectCommandList(command.CheckRunState, command.ExpectStop, command.ReadBack, command.Records);
  case TDirectForm::Record:
    if (command.Records.size() != 1) return false;
    return sink.SendDirectCommandRecord(command.CheckRunState, command.ExpectStop, command.ReadBack,
                                        command.Records.front());
  case TDirectForm::Value:
    if (command.Records.size() != 1) return false;
    return sink.SendDirectCommandValue(command.CheckRunState, command.ExpectStop, command.ReadBack, command.Value,
                                       command.Records.front());
  case TDirectForm::Read:
    return sink.ReadRegisters(command.Label, command.Records);
  }
  // Reached only for a Form value outside the four enumerators.
  return false;
}

bool DeliverDirectOutcome(const TDirectOutcome &outcome, IDirectCommandSink *sink, IPrompt &prompt) {
  // The message is shown first and independently, so a null sink still shows it; a Show outcome
  // carries no command and returns false.
  if (!outcome.Message.empty()) prompt.ShowMessage(outcome.Message);
  if (!outcome.Command || !sink) return false;
  return SubmitDirectCommand(*sink, *outcome.Command);
}

// ---- Numbers in the edits ---------------------------------------------------------------------

std::optional<int32_t> ParseInt32(std::string_view text) {
  bool negative = false;
  // Either sign is accepted, but a lone sign leaves empty text and gives nullopt.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !AllDigits(text)) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    // The loop stops once the magnitude passes 2^31, so long digit strings cannot overflow.
    // Allowing Int32Max + 1 lets "-2147483648" through. "2147483648" passes the loop and fails the
    // range check after the sign is applied.
    if (value > Int32Max + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < Int32Min || value > Int32Max) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<TEditClass> EditClassOf(std::string_view editName) {
  // Maps edit object names to their class; the scan returns the first exact, case-sensitive match.
  static constexpr std::array<std::pair<std::string_view, TEditClass>, 11> Classes{{
      {"EditSettingsMaxSpeed", TEditClass::Speed},
      {"EditSettingsMinSpeed", TEditClass::Speed},
      {"EditSettingsFullStepSpeed", TEditClass::Speed},
      {"EditMaxSpeed", TEditClass::Speed},
      {"EditMinSpeed", TEditClass::Speed},
      {"EditSettingsACCEL", TEditClass::Acceleration},
      {"EditSettingsDECEL", TEditClass::Acceleration},
      {"EditAcceleration", TEditClass::Acceleration},
      {"EditDeceleration", TEditClass::Acceleration},
      {"EditSettingsWORK_CURRENT", TEditClass::Current},
      {"EditSettingsHOLD_CURRENT", TEditClass::Current},
  }};
  for (const auto &[name, editClass] : Classes)
    if (name == editName) return editClass;
  return std::nullopt;
}

TLimits EditClassLimits(const TDeviceDescription &device, TEditClass editClass) {
  switch (editClass) {
  case TEditClass::Speed: return {device.SpeedMin, device.SpeedMax};
  case TEditClass::Acceleration: return {device.AccelMin, device.AccelMax};
  case TEditClass::Current: return {device.CurrentMin, device.CurrentMax};
  }
  // Reached only for a value outside the enum, giving the empty range {0, 0}.
  return {};
}

std::string RepairEditText(std::string_view text, TLimits limits) {
  // Only plain digits survive, so a minus sign also turns the text into "1". For example, "abc"
  // with limits 15..15600 becomes "1" and then "15". Text already in range is returned as typed,
  // leading zeros included.
  std::string repaired = (text.empty() || !AllDigits(text)) ? std::string("1") : std::string(text);
  // The repaired text is non-empty and all digits, so ParseSaturated always has a value here.
  const int64_t value = *ParseSaturated(repaired);
  if (value > limits.Max) return std::to_string(limits.Max);
  if (value < limits.Min) return std::to_string(limits.Min);
  return repaired;
}

std::string StepEditText(std::string_view text, TLimits limits, bool up) {
  // The result is re-formatted, so leading zeros vanish. For example, "15600" stepped up with Max
  // 15600 gives 15601, clamped back to "15600".
  const int64_t value = *ParseSaturated(RepairEditText(text, limits));
  return std::to_string(Clamp(value + (up ? 1 : -1), limits));
}

std::string StepPositionText(std::string_view text, const TDeviceDescription &device, bool up) {
  const TLimits limits{device.PositionMin, device.PositionMax};
  // A '-' is allowed anywhere here, but ParseSaturated then rejects text such as "1-2", which
  // starts from 0.
  const bool clean = std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
  // The start is clamped before stepping. With limits -1000..1000, "5000" stepped up starts at
  // 1000, goes to 1001 and is held at "1000". A start of 0 outside the limits moves to the nearer
  // limit.
  const int64_t start = Clamp(clean ? ParseSaturated(text).value_or(0) : 0, limits);
  return std::to_string(Clamp(start + (up ? 1 : -1), limits));
}

std::string EditNameForUpDown(std::string_view upDownName) {
  std::string result;
  size_t pos = 0;
  const std::string_view pattern = "updown";
  while (pos < upDownName.size()) {
    // A match needs the whole pattern to fit; each character is lowered and compared to the
    // lower-case pattern. For example, "UpDownSettingsMaxSpeed" becomes "EditSettingsMaxSpeed".
    bool match = pos + pattern.size() <= upDownName.size();
    for (size_t i = 0; match && i < pattern.size(); ++i)
      match = std::tolower(static_cast<unsigned char>(upDownName[pos + i])) == pattern[i];
    if (match) {
      result += "Edit";
      pos += pattern.size();
    } else {
      result.push_back(upDownName[pos++]);
    }
  }
  return result;
}

int KeepValidComboItem(int itemIndex, int &kept) {
  // An out-of-range index falls back to kept, and kept then takes the returned index, so each
  // valid choice becomes the new fallback.
  if (itemIndex < 0 || itemIndex > 7) itemIndex = kept;
  kept = itemIndex;
  return itemIndex;
}

// ---- The direct motor control page ------------------------------------------------------------

uint8_t GoUntilCode(int risingFallingEdge, int smoothHardStop, int checkInputState) {
  // With the edge bar set the code is 9 or 10, and smoothHardStop is ignored. Otherwise the code
  // is 5, plus 2 for smoothHardStop, plus 1 when checkInputState is set. For example, (0, 1, 1)
  // gives 8.
  const uint8_t noCheck = checkInputState != 0 ? 1 : 0;
  if (risingFallingEdge != 0) return static_cast<uint8_t>(9 + noCheck);
  return static_cast<uint8_t>(5 + (smoothHardStop != 0 ? 2 : 0) + noCheck);
}

TDirectOutcome MoveCommand(const TDeviceDescription &device, bool forward, std::string_view displacement) {
  auto value = ParseInt32(displacement);
  // Unlike ParameterValueCommand, bad text here shows MsgCheckParameter.
  if (!value) return Show(MsgCheckParameter);
  return MotionList(device, DirectionRow(forward), *value, "CMD_INC_MOVE");
}

TDirectOutcome GotoCoordinateCommand(const TDeviceDescription &device, bool forward, bool shortestWay,
                                     std::string_view coordinate) {
  auto value = ParseInt32(coordinate);
  if (!value) return Show(MsgCheckParameter);
  // Only forward with shortest way uses CMD_GOTO without a direction row; backward always sends
  // the direction with CMD_GOTO_DIR.
  if (forward && shortestWay) return MotionList(device, {}, *value, "CMD_GOTO");
  return MotionList(device, DirectionRow(forward), *value, "CMD_GOTO_DIR");
}

TDirectOutcome GoHomeCommand(const TDeviceDescription &device, bool forward) {
  return MotionList(device, DirectionRow(forward), std::nullopt, "CMD_GOHOME");
}

TDirectOutcome GoUntilCommand(const TDeviceDescription &device, int inputIndex, uint8_t code) {
  // The order of failures is: a missing input row gives Nothing, then a failed MotionList outcome
  // is returned as it is, then the input index is range-checked.
  auto input = Row(device, "SET_SW_INPUT");
  if (!input) return Nothing();
  TDirectOutcome outcome = MotionList(device, {}, std::nullopt, "CMD_GOUNTIL_SSTOP", code);
  if (!outcome.Command) return outcome;
  if (!ValueFits(device, *input, inputIndex)) return Show(MsgOutOfRange);
  input->DC.Value = inputIndex;
  auto &records = outcome.Command->Records;
  // The input row goes in front, so the list writes input, motion command, then APPLY_CMD.
  records.insert(records.begin(), input->DC);
  return outcome;
}

TDirectOutcome RunCommand(const TDeviceDescription &device, bool forward) {
  return MotionList(device, DirectionRow(forward), std::nullopt, "CMD_RUN");
}

TDirectOutcome ReverseCommand(const TDeviceDescription &device, const TDriveState &state,
                              std::optional<uint16_t> lastChosenMotion) {
  // The header marks Direction 1 as forward, so 1 picks SET_RDIR and any other value picks
  // SET_FDIR.
  auto direction = Record(device, state.Direction == 1 ? "SET_RDIR" : "SET_FDIR");
  if (!direction) return Nothing();
  const uint16_t motion = lastChosenMotion.value_or(state.MotionCommand);
  // The motor counts as turning only when the state is valid, status bits 0 and 1 are both clear,
  // and the motion is 0. For example, MotorStatus 0x02 sends only the direction row.
  const bool turnsContinuously =
      state.StateInfoValid && (state.MotorStatus & 0x03) == 0 && motion == 0;
  if (!turnsContinuously) return Send(ListCommand({std::move(*direction)}, true));
  auto run = Record(device, "CMD_RUN");
  auto apply = Record(device, "APPLY_CMD");
  if (!run || !apply) return Nothing();
  const auto runNumber = static_cast<uint16_t>(run->Value);
  // A continuous run is restarted with CMD_RUN and APPLY_CMD, so the new direction takes effect at
  // once.
  return Send(ListCommand({std::move(*direction), std::move(*run), std::move(*apply)}, true, runNumber));
}

TDirectOutcome StopCommand(const TDeviceDescription &device, TStopKind kind) {
  std::string_view name;
  switch (kind) {
  case TStopKind::HardStop: name = "SET_HARD_STOP"; break;
  case TStopKind::HardHiz: name = "SET_HARD_HIZ"; break;
  case TStopKind::SlowStop: name = "SET_SLOW_STOP"; break;
  case TStopKind::SlowHiz: name = "SET_SLOW_HIZ"; break;
  }
  auto record = Record(device, name);
  if (!record) return Nothing();
  // Stops go out in the Record form with no read-back.
  return Send(RecordCommand(std::move(*record), false));
}

TDirectOutcome SpeedStepCommand(const TDeviceDescription &device, int32_t maxSpeed, bool up) {
  auto row = Row(device, "SET_MAX_SPEED");
  if (!row) return Nothing();
  // The step is 100 and is computed in 64 bits. A step past the model's speed limit sends nothing
  // rather than clamping. For example, 15550 stepped up with SpeedMax 15600 gives 15650, and
  // nothing is sent.
  const int64_t value = int64_t{maxSpeed} + (up ? 100 : -100);
  if (up ? value > device.SpeedMax : value < device.SpeedMin) return Nothing();
  if (!ValueFits(device, *row, value)) return Nothing();
  return Send(ValueCommand(row->DC, static_cast<int32_t>(value), true));
}

TDirectOutcome AccelStepCommand(const TDeviceDescription &device, bool deceleration, std::string_view text,
                                bool up) {
  // Strips the label from the reply text in any case before parsing. Unlike SpeedStepCommand,
  // stepping past a limit clamps and still sends.
  auto value = ParseInt32(RemoveEveryIgnoringCase(text, deceleration ? "Deceleration = " : "Acceleration = "));
  if (!value) return Nothing();
  auto row = Row(device, deceleration ? "SET_DECEL" : "SET_ACCEL");
  if (!row) return Nothing();
  const TLimits limits = RowLimits(device, *row);
  // An empty intersection of row and model limits sends nothing.
  if (limits.Min > limits.Max) return Nothing();
  const int64_t stepped = Clamp(int64_t{*value} + (up ? 1 : -1), limits);
  return Send(ValueCommand(row->DC, static_cast<int32_t>(stepped), true));
}

TDirectOutcome ParameterValueCommand(const TDeviceDescription &device, std::string_view registerName,
                                     std::string_view text) {
  auto value = ParseInt32(text);
  // Bad text sends nothing and shows nothing.
  if (!value) return Nothing();
  return CheckedValue(device, registerName, *value);
}

// ---- The driver parameter panel ---------------------------------------------------------------

int MicrostepCodeOfItem(int itemIndex) {
  if (itemIndex < 0 || itemIndex > 7) return -1;
  // Items 0..5 map to codes 0..5, and items 6 and 7 map to codes 7 and 8, skipping code 6;
  // MicrostepItemOfCode reverses this.
  return itemIndex < 6 ? itemIndex : itemIndex + 1;
}

int MicrostepItemOfCode(int code) {
  if (code >= 0 && code <= 5) return code;
  if (code == 7 || code == 8) return code - 1;
  return -1;
}

TDirectOutcome MinSpeedAutoCommand(const TDeviceDescription &device, int sliderPosition) {
  // Slider position 0 writes 1; any other position writes 0.
  return CheckedValue(device, "SET_CMINSPEED", sliderPosition == 0 ? 1 : 0);
}

TDirectOutcome FullStepSwitchCommand(const TDeviceDescription &device, int sliderPosition) {
  // Selects the set or clear record with no value, in the Record form with read-back.
  // ApplyAllCommand instead writes SET_FS_SW_EN with a value.
  auto record = Record(device, sliderPosition == 0 ? "SET_FS_SW_EN" : "CLR_FS_SW_EN");
  if (!record) return Nothing();
  return Send(RecordCommand(std::move(*record), true));
}

TDirectOutcome GoUntilInputCommand(const TDeviceDescription &device, int itemIndex) {
  return CheckedValue(device, "SET_SW_INPUT", itemIndex);
}

TDirectOutcome MicrostepCommand(const TDeviceDescription &device, int itemIndex) {
  const int code = MicrostepCodeOfItem(itemIndex);
  if (code < 0) return Show(MsgWrongParameter);
  return CheckedValue(device, "SET_MICRO", code);
}

TDirectOutcome ErrorHandlingCommand(const TDeviceDescription &device, int bits) {
  // Error-handling bits go out without the run-state check.
  return CheckedValue(device, "SET_ERROR_SET_HIZ", bits, false);
}

TDirectOutcome WorkCurrentCommand(const TDeviceDescription &device, std::string_view text) {
  // The work current goes into the run, acceleration and deceleration currents; the hold current
  // goes into one row.
  return CurrentList(device, text, {"SET_RUN_CUR", "SET_ACC_CUR", "SET_DEC_CUR"});
}

TDirectOutcome HoldCurrentCommand(const TDeviceDescription &device, std::string_view text) {
  return CurrentList(device, text, {"SET_HOLD_CUR"});
}

TDirectOutcome ApplyAllCommand(const TDeviceDescription &device, const TPanelValues &values) {
  // Every number is checked whole against the limits: nothing is cut to 16 bits first.
  auto maxSpeed = ParseInt32(values.MaxSpeed);
  auto minSpeed = ParseInt32(values.MinSpeed);
  auto fullStep = ParseInt32(values.FullStepSpeed);
  auto accel = ParseInt32(values.Accel);
  auto decel = ParseInt32(values.Decel);
  auto work = ParseInt32(values.WorkCurrent);
  auto hold = ParseInt32(values.HoldCurrent);
  if (!maxSpeed || !minSpeed || !fullStep || !accel || !decel || !work || !hold) return Show(MsgParameterInvalid);

  // Slider 0 makes the acceleration and deceleration currents follow the work current; otherwise
  // they take 1500, still checked against the limits.
  const int32_t accDecCurrent = values.CurrentSlider == 0 ? *work : 1500;
  // The array order is the order in which the registers are written.
  const std::pair<std::string_view, int32_t> rows[] = {
      {"SET_MAX_SPEED", *maxSpeed},
      {"SET_MIN_SPEED", *minSpeed},
      {"SET_FS_SPEED", *fullStep},
      {"SET_ACCEL", *accel},
      {"SET_DECEL", *decel},
      {"SET_ACC_CUR", accDecCurrent},
      {"SET_DEC_CUR", accDecCurrent},
      {"SET_RUN_CUR", *work},
      {"SET_HOLD_CUR", *hold},
      {"TORQUE", 0},
      {"SET_MICRO", MicrostepCodeOfItem(values.MicrostepItem)},
      {"SET_FS_SW_EN", values.FullStepSlider == 0 ? 1 : 0},
      {"SET_CMINSPEED", values.MinSpeedAutoSlider == 0 ? 1 : 0},
      {"SET_SW_INPUT", values.GoUntilInputItem},
      {"SET_ERROR_SET_HIZ", values.ErrorBits},
  };
  TDC_Records_Array records;
  for (const auto &[name, value] : rows) {
    auto row = Row(device, name);
    if (!row) return Nothing();
    // TORQUE keeps its map value unchecked. Any other row out of range aborts the whole list, and
    // the message names the register.
    if (name != "TORQUE") {
      if (!ValueFits(device, *row, value)) return Show(std::string(MsgOutOfRange) + ": " + std::string(name));
      row->DC.Value = value;
    }
    records.push_back(row->DC);
  }
  // The list goes out with read-back and the default run-state check.
  return Send(ListCommand(std::move(records), true));
}

TDirectOutcome ReadAllCommand(const TDeviceDescription &device) {
  static constexpr std::array<std::string_view, 15> Names{
      "GET_MAX_SPEED", "GET_MIN_SPEED", "GET_FS_SPEED",  "GET_ACCEL",    "GET_DECEL",
      "GET_ACC_CUR",   "GET_DEC_CUR",   "GET_RUN_CUR",   "GET_HOLD_CUR", "GET_MICRO",
      "GET_FS_SW_EN",  "GET_CMINSPEED", "GET_SW_INPUT",  "GET_ERROR_SET_HIZ", "GET_CMD_RUN"};
  TDirectCommand command;
  command.Form = TDirectForm::Read;
  // The read goes out without the run-state check; the label identifies the read to the sink.
  command.CheckRunState = false;
  command.Label = std::string(ReadAllParametersLabel);
  // Names the model lacks are skipped silently; only a model with none of them yields Nothing().
  for (std::string_view name : Names)
    if (auto record = Record(device, name)) command.Records.push_back(std::move(*record));
  if (command.Records.empty()) return Nothing();
  return Send(std::move(command));
}

void ShowReportedOnPanel(IWindowControls &controls, std::string_view getRegister, int32_t value) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> Edits{{
      {"GET_MAX_SPEED", "EditSettingsMaxSpeed"},
      {"GET_MIN_SPEED", "EditSettingsMinSpeed"},
      {"GET_FS_SPEED", "EditSettingsFullStepSpeed"},
      {"GET_ACCEL", "EditSettingsACCEL"},
      {"GET_DECEL", "EditSettingsDECEL"},
      {"GET_RUN_CUR", "EditSettingsWORK_CURRENT"},
      {"GET_HOLD_CUR", "EditSettingsHOLD_CURRENT"},
  }};
  // The seven numeric edits take the value as decimal text, and a match returns at once.
  for (const auto &[name, edit] : Edits) {
    if (name == getRegister) {
      controls.SetText(std::string(edit), std::to_string(value));
      return;
    }
  }
  if (getRegister == "GET_MICRO") {
    const int item = MicrostepItemOfCode(value);
    // A combo box changes only when the code maps to a valid item; any other register is ignored.
    if (item >= 0) controls.SetItemIndex("cbxSettingsMicrostepping", item);
  } else if (getRegister == "GET_SW_INPUT") {
    if (value >= 0 && value <= 7) controls.SetItemIndex("cbxSettingsGOUNTIL_INPUT", value);
  }
}

TDriveState DriveStateOf(const TDeviceState &state) {
  // Copies only the five fields that the reverse and speed decisions use.
  TDriveState drive;
  drive.StateInfoValid = state.StateInfoValid;
  drive.MaxSpeed = state.MaxSpeed;
  drive.Direction = state.Direction;
  drive.MotorStatus = state.MotorStatus;
  drive.MotionCommand = state.MotionCommand;
  return drive;
}
