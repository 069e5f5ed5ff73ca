// The direct motor commands and the parameter writes and reads: for each user action the exact
// registers, values, order, form, run check and read-back that reach the facade; the limits
// of each model; the repair of the numeric edits.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LinkInterfaces.h"
#include "LoadedDescriptions.h"
#include "RecordingSink.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"

namespace {

class DirectCommands : public ::testing::Test {
protected:
  // Returns a reference into the loaded descriptions by position, and the tests use indices 0 to
  // 3. Because `.at` throws `std::out_of_range` for an index that was not loaded, such a case
  // fails with an exception instead of reading past the end.
  static const TDeviceDescription &Model(int index) { return LoadedDescriptions().DeviceDescriptions().at(index); }
};

using motortest::Apply;
using motortest::CmdRun;
using motortest::FDir;
using motortest::R;
using motortest::RDir;
using motortest::Target;
using motortest::Torque;
using motortest::TRecordingSink;

// Builds an expected list-form command. The motion code defaults to empty, which is how the
// current lists are expected. The motion lists pass the same code that their command row carries:
// move gives CMD_INC_MOVE and motion 1, go home gives 4.
TDirectCommand List(TDC_Records_Array rows, bool readBack, std::optional<uint16_t> motion = {}) {
  TDirectCommand c;
  c.Form = TDirectForm::List;
  c.ReadBack = readBack;
  c.Records = std::move(rows);
  c.MotionCommand = motion;
  return c;
}
// Builds an expected single-row command. This is the form the stops and the full-step switch are
// expected to give. Run check is left at the struct's default.
TDirectCommand Record(TDC_Record row, bool readBack) {
  TDirectCommand c;
  c.Form = TDirectForm::Record;
  c.ReadBack = readBack;
  c.Records = {std::move(row)};
  return c;
}
// Builds an expected value-form command, with read-back always on. The run check stays on unless
// `false` is passed, and only the error-handling case passes `false`.
TDirectCommand Value(TDC_Record row, int32_t value, bool check = true) {
  TDirectCommand c;
  c.Form = TDirectForm::Value;
  c.CheckRunState = check;
  c.ReadBack = true;
  c.Records = {std::move(row)};
  c.Value = value;
  return c;
}
// `Sends` is an outcome with a command and no message, and `Shows` is one with a message and no
// command. An outcome that is empty in both, written `TDirectOutcome{}`, marks an action that is
// silently refused.
TDirectOutcome Sends(TDirectCommand c) { return {std::move(c), {}}; }
TDirectOutcome Shows(std::string_view text) { return {std::nullopt, std::string(text)}; }

// A state that the reverse action treats as a running motor. Direction 1 is reversed with RDir and
// direction 0 with FDir, and MotionCommand 0 is the same code the continuous run carries.
TDriveState Running(uint8_t direction) {
  TDriveState s;
  s.StateInfoValid = true;
  s.Direction = direction;
  s.MotorStatus = 0x40; // energized, running
  s.MotionCommand = 0;
  return s;
}

// Panel texts as typed, each within model 0's rows. Work current 1500 is model 0's highest, and
// acceleration 1000 is its row's maximum, so apply all passes unless a case changes one field.
TPanelValues PanelDefaults() {
  TPanelValues v;
  v.MaxSpeed = "1000";
  v.MinSpeed = "100";
  v.FullStepSpeed = "1000";
  v.Accel = "1000";
  v.Decel = "1000";
  v.WorkCurrent = "1500";
  v.HoldCurrent = "1200";
  return v;
}

// Each case runs one user action on model 0 and compares the whole outcome: rows in order, form,
// run check, read-back, motion code, or the message shown.
TEST_F(DirectCommands, EachActionSendsItsRowsInOrderWithItsFormAndFlags) {
  using Action = std::function<TDirectOutcome(const TDeviceDescription &)>;
  struct Case {
    const char *Name;
    Action Run;
    TDirectOutcome Expected;
  };
  // Same as a forward run except for status 0x02, which reverse treats as a motor standing still.
  // It therefore sends only the new direction, not a new run.
  const TDriveState standing = [] {
    TDriveState s = Running(1);
    s.MotorStatus = 0x02;
    return s;
  }();
  // Panel positions that apply all turns into register values. Microstep item 6 becomes code 7,
  // full-step slider 1 becomes SET_FS_SW_EN 0, and min-speed-auto slider 0 becomes SET_CMINSPEED
  // 1. Input item 3 and error bits 9 pass through unchanged.
  TPanelValues fine = PanelDefaults();
  fine.MicrostepItem = 6; // 1/128
  fine.GoUntilInputItem = 3;
  fine.ErrorBits = 9;
  fine.FullStepSlider = 1;
  fine.MinSpeedAutoSlider = 0;
  TPanelValues accelTooHigh = PanelDefaults();
  accelTooHigh.Accel = "2000";
  // 65537 would become 1 if cut to 16 bits, and 1 fits, so the expected out-of-range message shows
  // the whole parsed value is checked before any narrowing.
  TPanelValues wrapsTo16Bits = PanelDefaults();
  wrapsTo16Bits.Decel = "65537";
  // A text that does not parse gives the general invalid message, which names no register, unlike
  // the range failures.
  TPanelValues notANumber = PanelDefaults();
  notANumber.HoldCurrent = "12x";

  // The cases cover motion lists, reverse, stops, speed and acceleration steps, parameter edits,
  // panel switches, currents, apply all and read all. A case whose expected outcome is
  // `TDirectOutcome{}` must send nothing and show nothing.
  const Case cases[] = {
      // Motion lists: run check, no read-back.
      {"move forward", [](auto &d) { return MoveCommand(d, true, "250"); },
       Sends(List({FDir, Target(250), R("CMD_INC_MOVE", 6, 0x5010, 1, 1), Apply}, false, 1))},
      {"move backward", [](auto &d) { return MoveCommand(d, false, "-7"); },
       Sends(List({RDir, Target(-7), R("CMD_INC_MOVE", 6, 0x5010, 1, 1), Apply}, false, 1))},
      {"move with a bad number", [](auto &d) { return MoveCommand(d, true, "12a"); }, Shows("Check parameter")},
      {"move beyond the target row", [](auto &d) { return MoveCommand(d, true, "-2147483648"); },
       Shows("The value is out of valid range for the device")},
      {"go to, shortest way", [](auto &d) { return GotoCoordinateCommand(d, true, true, "1000"); },
       Sends(List({Target(1000), R("CMD_GOTO", 6, 0x5010, 1, 2), Apply}, false, 2))},
      {"go to forward", [](auto &d) { return GotoCoordinateCommand(d, true, false, "1000"); },
       Sends(List({FDir, Target(1000), R("CMD_GOTO_DIR", 6, 0x5010, 1, 3), Apply}, false, 3))},
      {"go to backward", [](auto &d) { return GotoCoordinateCommand(d, false, false, "5"); },
       Sends(List({RDir, Target(5), R("CMD_GOTO_DIR", 6, 0x5010, 1, 3), Apply}, false, 3))},
      {"go to with a bad number", [](auto &d) { return GotoCoordinateCommand(d, true, false, ""); },
       Shows("Check parameter")},
      {"go home forward", [](auto &d) { return GoHomeCommand(d, true); },
       Sends(List({FDir, R("CMD_GOHOME", 6, 0x5010, 1, 4), Apply}, false, 4))},
      {"go home backward", [](auto &d) { return GoHomeCommand(d, false); },
       Sends(List({RDir, R("CMD_GOHOME", 6, 0x5010, 1, 4), Apply}, false, 4))},
      {"go until input 3, code 8", [](auto &d) { return GoUntilCommand(d, 3, 8); },
       Sends(List({R("SET_SW_INPUT", 6, 0x5011, 1, 3), R("CMD_GOUNTIL_SSTOP", 6, 0x5010, 1, 8), Apply}, false, 8))},
      {"run forward", [](auto &d) { return RunCommand(d, true); }, Sends(List({FDir, CmdRun, Apply}, false, 0))},
      {"run backward", [](auto &d) { return RunCommand(d, false); }, Sends(List({RDir, CmdRun, Apply}, false, 0))},
      // Reverse: read-back on.
      {"reverse a continuous run forward", [](auto &d) { return ReverseCommand(d, Running(1), 0); },
       Sends(List({RDir, CmdRun, Apply}, true, 0))},
      {"reverse a continuous run backward", [](auto &d) { return ReverseCommand(d, Running(0), std::nullopt); },
       Sends(List({FDir, CmdRun, Apply}, true, 0))},
      {"reverse while the motor stands", [=](auto &d) { return ReverseCommand(d, standing, 0); },
       Sends(List({RDir}, true))},
      {"reverse during a finite move", [](auto &d) { return ReverseCommand(d, Running(1), 1); },
       Sends(List({RDir}, true))},
      {"reverse after a move the driver still reports as a run",
       [](auto &d) { return ReverseCommand(d, Running(1), uint16_t{3}); }, Sends(List({RDir}, true))},
      {"reverse after a run the driver still reports as a move",
       [](auto &d) {
         // The driver still reports a finite move, but the last motion sent was a run (0). A full
         // reversed run is expected, so the third argument, not the state's MotionCommand, decides
         // between reissuing a run and only flipping direction.
         TDriveState s = Running(1);
         s.MotionCommand = 1;
         return ReverseCommand(d, s, uint16_t{0});
       },
       Sends(List({RDir, CmdRun, Apply}, true, 0))},
      {"reverse with the motor not energized",
       [](auto &d) {
         // Status 0x01 is treated as a motor that is not energized, so only the direction row is
         // sent even though a run was the last motion.
         TDriveState s = Running(1);
         s.MotorStatus = 0x01;
         return ReverseCommand(d, s, 0);
       },
       Sends(List({RDir}, true))},
      {"reverse before any state arrived",
       [](auto &d) {
         // With StateInfoValid false the rest of the state is ignored, and reverse falls back to
         // sending just the direction.
         TDriveState s = Running(1);
         s.StateInfoValid = false;
         return ReverseCommand(d, s, 0);
       },
       Sends(List({RDir}, true))},
      // Stops: one record, run check, no read-back.
      {"hard stop", [](auto &d) { return StopCommand(d, TStopKind::HardStop); },
       Sends(Record(R("SET_HARD_STOP", 5, 0x5102, 1, 1), false))},
      {"hard hiz", [](auto &d) { return StopCommand(d, TStopKind::HardHiz); },
       Sends(Record(R("SET_HARD_HIZ", 5, 0x5103, 1, 1), false))},
      {"slow stop", [](auto &d) { return StopCommand(d, TStopKind::SlowStop); },
       Sends(Record(R("SET_SLOW_STOP", 5, 0x5104, 1, 1), false))},
      {"slow hiz", [](auto &d) { return StopCommand(d, TStopKind::SlowHiz); },
       Sends(Record(R("SET_SLOW_HIZ", 5, 0x5105, 1, 1), false))},
      // Speed steps and speed parameters: one value with read-back.
      {"speed up", [](auto &d) { return SpeedStepCommand(d, 1000, true); },
       Sends(Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 1100))},
      {"speed down", [](auto &d) { return SpeedStepCommand(d, 1000, false); },
       Sends(Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 900))},
      {"speed up at the top", [](auto &d) { return SpeedStepCommand(d, 119901, true); }, TDirectOutcome{}},
      {"speed up to the top", [](auto &d) { return SpeedStepCommand(d, 119900, true); },
       Sends(Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 120000))},
      {"speed down below the minimum", [](auto &d) { return SpeedStepCommand(d, 100, false); }, TDirectOutcome{}},
      {"acceleration up", [](auto &d) { return AccelStepCommand(d, false, "Acceleration = 10", true); },
       Sends(Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 11))},
      {"deceleration down, any case", [](auto &d) { return AccelStepCommand(d, true, "DECELERATION = 10", false); },
       Sends(Value(R("SET_DECEL", 6, 0x5005, 1, 100), 9))},
      {"acceleration held at the row's 1000",
       [](auto &d) { return AccelStepCommand(d, false, "Acceleration = 1000", true); },
       Sends(Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 1000))},
      {"deceleration held at the minimum", [](auto &d) { return AccelStepCommand(d, true, "Deceleration = 1", false); },
       Sends(Value(R("SET_DECEL", 6, 0x5005, 1, 100), 1))},
      {"acceleration text that is no number", [](auto &d) { return AccelStepCommand(d, false, "Acceleration = ", true); },
       TDirectOutcome{}},
      {"max speed from its edit", [](auto &d) { return ParameterValueCommand(d, "SET_MAX_SPEED", "5000"); },
       Sends(Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 5000))},
      {"min speed from its edit", [](auto &d) { return ParameterValueCommand(d, "SET_MIN_SPEED", "8"); },
       Sends(Value(R("SET_MIN_SPEED", 16, 0x5002, 2, 100), 8))},
      {"full-step speed from its edit", [](auto &d) { return ParameterValueCommand(d, "SET_FS_SPEED", "2500"); },
       Sends(Value(R("SET_FS_SPEED", 16, 0x500B, 2, 100), 2500))},
      {"deceleration from its edit", [](auto &d) { return ParameterValueCommand(d, "SET_DECEL", "1000"); },
       Sends(Value(R("SET_DECEL", 6, 0x5005, 1, 100), 1000))},
      {"acceleration 1001 against the row's 1000",
       [](auto &d) { return ParameterValueCommand(d, "SET_ACCEL", "1001"); },
       Shows("The value is out of valid range for the device")},
      {"speed parameter that is no number", [](auto &d) { return ParameterValueCommand(d, "SET_MAX_SPEED", "1x"); },
       TDirectOutcome{}},
      // Panel switches and single values.
      {"automatic min speed on", [](auto &d) { return MinSpeedAutoCommand(d, 0); },
       Sends(Value(R("SET_CMINSPEED", 6, 0x5016, 1, 1), 1))},
      {"automatic min speed off", [](auto &d) { return MinSpeedAutoCommand(d, 1); },
       Sends(Value(R("SET_CMINSPEED", 6, 0x5016, 1, 1), 0))},
      {"full-step switching on", [](auto &d) { return FullStepSwitchCommand(d, 0); },
       Sends(Record(R("SET_FS_SW_EN", 6, 0x500D, 1, 1), true))},
      {"full-step switching off", [](auto &d) { return FullStepSwitchCommand(d, 1); },
       Sends(Record(R("CLR_FS_SW_EN", 6, 0x500D, 1, 0), true))},
      {"go-until input", [](auto &d) { return GoUntilInputCommand(d, 7); },
       Sends(Value(R("SET_SW_INPUT", 6, 0x5011, 1, 0), 7))},
      {"microstep 1/32", [](auto &d) { return MicrostepCommand(d, 5); },
       Sends(Value(R("SET_MICRO", 6, 0x5009, 1, 0), 5))},
      {"microstep 1/128", [](auto &d) { return MicrostepCommand(d, 6); },
       Sends(Value(R("SET_MICRO", 6, 0x5009, 1, 0), 7))},
      {"microstep 1/256", [](auto &d) { return MicrostepCommand(d, 7); },
       Sends(Value(R("SET_MICRO", 6, 0x5009, 1, 0), 8))},
      {"microstep without an item", [](auto &d) { return MicrostepCommand(d, -1); }, Shows("Wrong parameter")},
      {"de-energizing on thermal and data errors, whatever the run state",
       [](auto &d) { return ErrorHandlingCommand(d, 9); },
       Sends(Value(R("SET_ERROR_SET_HIZ", 6, 0x5017, 1, 3), 9, false))},
      {"work current", [](auto &d) { return WorkCurrentCommand(d, "1500"); },
       Sends(List({R("SET_RUN_CUR", 6, 0x5014, 1, 1500), R("SET_ACC_CUR", 6, 0x5012, 1, 1500),
                   R("SET_DEC_CUR", 6, 0x5013, 1, 1500), Torque},
                  true))},
      {"work current below the row", [](auto &d) { return WorkCurrentCommand(d, "149"); },
       Shows("The value is out of valid range for the device")},
      {"work current that is no number", [](auto &d) { return WorkCurrentCommand(d, ""); }, TDirectOutcome{}},
      {"holding current", [](auto &d) { return HoldCurrentCommand(d, "700"); },
       Sends(List({R("SET_HOLD_CUR", 6, 0x5015, 1, 700), Torque}, true))},
      {"holding current above the row", [](auto &d) { return HoldCurrentCommand(d, "1501"); },
       Shows("The value is out of valid range for the device")},
      // Apply all and read all.
      {"apply all", [=](auto &d) { return ApplyAllCommand(d, fine); },
       Sends(List({R("SET_MAX_SPEED", 16, 0x5000, 2, 1000), R("SET_MIN_SPEED", 16, 0x5002, 2, 100),
                   R("SET_FS_SPEED", 16, 0x500B, 2, 1000), R("SET_ACCEL", 6, 0x5004, 1, 1000),
                   R("SET_DECEL", 6, 0x5005, 1, 1000), R("SET_ACC_CUR", 6, 0x5012, 1, 1500),
                   R("SET_DEC_CUR", 6, 0x5013, 1, 1500), R("SET_RUN_CUR", 6, 0x5014, 1, 1500),
                   R("SET_HOLD_CUR", 6, 0x5015, 1, 1200), Torque, R("SET_MICRO", 6, 0x5009, 1, 7),
                   R("SET_FS_SW_EN", 6, 0x500D, 1, 0), R("SET_CMINSPEED", 6, 0x5016, 1, 1),
                   R("SET_SW_INPUT", 6, 0x5011, 1, 3), R("SET_ERROR_SET_HIZ", 6, 0x5017, 1, 9)},
                  true))},
      {"apply all with an acceleration of 2000", [=](auto &d) { return ApplyAllCommand(d, accelTooHigh); },
       Shows("The value is out of valid range for the device: SET_ACCEL")},
      {"apply all with a deceleration that only fits in its low 16 bits",
       [=](auto &d) { return ApplyAllCommand(d, wrapsTo16Bits); },
       Shows("The value is out of valid range for the device: SET_DECEL")},
      {"apply all with a text that is no number", [=](auto &d) { return ApplyAllCommand(d, notANumber); },
       Shows("One of the parameters is invalid")},
      {"read all", [](auto &d) { return ReadAllCommand(d); },
       [] {
         // Read all uses the read form with no run check. The label names the request for the
         // sink. There are 15 GET rows, ending with GET_CMD_RUN, and the submit test counts them
         // again.
         TDirectCommand c;
         c.Form = TDirectForm::Read;
         c.CheckRunState = false;
         c.Label = "btnSettingsReadAllParametersClick";
         c.Records = {R("GET_MAX_SPEED", 3, 0x5000, 2, 100), R("GET_MIN_SPEED", 3, 0x5002, 2, 100),
                      R("GET_FS_SPEED", 3, 0x500B, 2, 100),  R("GET_ACCEL", 3, 0x5004, 1, 100),
                      R("GET_DECEL", 3, 0x5005, 1, 100),     R("GET_ACC_CUR", 3, 0x5012, 1, 1500),
                      R("GET_DEC_CUR", 3, 0x5013, 1, 1500),  R("GET_RUN_CUR", 3, 0x5014, 1, 1500),
                      R("GET_HOLD_CUR", 3, 0x5015, 1, 1200), R("GET_MICRO", 3, 0x5009, 1, 0),
                      R("GET_FS_SW_EN", 3, 0x500D, 1, 1),    R("GET_CMINSPEED", 3, 0x5016, 1, 1),
                      R("GET_SW_INPUT", 3, 0x5011, 1, 0),    R("GET_ERROR_SET_HIZ", 3, 0x5017, 1, 3),
                      R("GET_CMD_RUN", 3, 0x5010, 1, 0)};
         return Sends(c);
       }()},
  };
  // SCOPED_TRACE adds the case name to any failure, so one broken action is identified without
  // stopping the remaining cases.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Run(Model(0)), c.Expected);
  }
}

// The three track bar positions map to go-until codes 5 to 10. Rising edge with smooth or hard and
// check or no check gives 5 to 8, and the falling edge gives only 9 or 10.
TEST_F(DirectCommands, GoUntilCodeFollowsTheThreeTrackBars) {
  // rising/falling, smooth/hard, check/no check -> code
  EXPECT_EQ(GoUntilCode(0, 0, 0), 5);
  EXPECT_EQ(GoUntilCode(0, 0, 1), 6);
  EXPECT_EQ(GoUntilCode(0, 1, 0), 7);
  EXPECT_EQ(GoUntilCode(0, 1, 1), 8);
  // With the first bar at 1 the smooth/hard bar has no effect, so both of its positions must give
  // the same code.
  for (int smoothHard : {0, 1}) {
    EXPECT_EQ(GoUntilCode(1, smoothHard, 0), 9);
    EXPECT_EQ(GoUntilCode(1, smoothHard, 1), 10);
  }
}

// For each loaded model, the lowest and highest current are accepted by both the work and the
// holding action, and one step beyond either is refused. Apply all must follow the same limits.
TEST_F(DirectCommands, CurrentLimitsAndApplyAllFollowEachModel) {
  struct Case {
    int Model;
    const char *Below, *Lowest, *Highest, *Above;
  };
  const Case cases[] = {
      {0, "149", "150", "1500", "1501"},
      {1, "149", "150", "1500", "1501"},
      {2, "999", "1000", "4200", "4201"},
      {3, "2799", "2800", "8000", "8001"},
  };
  for (const Case &c : cases) {
    // Each case takes its own model, so the limits come from that model's rows, not from model 0.
    const TDeviceDescription &d = Model(c.Model);
    SCOPED_TRACE(d.Name);
    for (const char *fits : {c.Lowest, c.Highest}) {
      EXPECT_TRUE(WorkCurrentCommand(d, fits).Command) << fits;
      EXPECT_TRUE(HoldCurrentCommand(d, fits).Command) << fits;
    }
    // Just below and just above the limits both give the plain out-of-range message, with no
    // register name, for single actions.
    for (const char *outside : {c.Below, c.Above}) {
      EXPECT_EQ(WorkCurrentCommand(d, outside), Shows(MsgOutOfRange)) << outside;
      EXPECT_EQ(HoldCurrentCommand(d, outside), Shows(MsgOutOfRange)) << outside;
    }
    // Work current at the top and holding current at the bottom together pass apply all, which
    // proves both ends are inclusive there too.
    TPanelValues values = PanelDefaults();
    values.WorkCurrent = c.Highest;
    values.HoldCurrent = c.Lowest;
    EXPECT_TRUE(ApplyAllCommand(d, values).Command);
    // In apply all, the message names the first register that failed, here the holding current
    // row.
    values.HoldCurrent = c.Below;
    EXPECT_EQ(ApplyAllCommand(d, values), Shows("The value is out of valid range for the device: SET_HOLD_CUR"));
    // Holding current is restored first, so the only fault left is the work current that is one
    // above the limit.
    values.HoldCurrent = c.Lowest;
    values.WorkCurrent = c.Above;
    // The acceleration and deceleration currents follow the work current and are checked first.
    EXPECT_EQ(ApplyAllCommand(d, values), Shows("The value is out of valid range for the device: SET_ACC_CUR"));
  }
}

// Each case types a text into a named edit of one model. It checks the text left after leaving the
// edit and after one up or down arrow. Steps start from the repaired value and stay within the
// edit class limits.
TEST_F(DirectCommands, EditsAreRepairedAndHeldWithinEachModelsLimits) {
  struct Case {
    int Model;
    const char *Edit;
    const char *Text;
    const char *Left;     // after the edit is left
    const char *StepUp;   // after its up arrow
    const char *StepDown; // after its down arrow
  };
  // Worked examples for max speed on model 0. "12x" is not a number and becomes the minimum 8, so
  // up gives 9 and down stays at 8. "200000" is clamped to 120000, where up holds and down gives
  // 119999.
  const Case cases[] = {
      {0, "EditMaxSpeed", "12x", "8", "9", "8"},
      {0, "EditMaxSpeed", "200000", "120000", "120000", "119999"},
      {0, "EditSettingsMinSpeed", "500", "500", "501", "499"},
      {0, "EditSettingsFullStepSpeed", "", "8", "9", "8"},
      {0, "EditAcceleration", "-5", "1", "2", "1"},
      {0, "EditSettingsDECEL", "99999999999", "65535", "65535", "65534"},
      {0, "EditSettingsWORK_CURRENT", "100", "150", "151", "150"},
      {1, "EditSettingsHOLD_CURRENT", "1600", "1500", "1500", "1499"},
      {2, "EditSettingsWORK_CURRENT", "1500", "1500", "1501", "1499"},
      {2, "EditSettingsHOLD_CURRENT", "4300", "4200", "4200", "4199"},
      {3, "EditSettingsWORK_CURRENT", "1500", "2800", "2801", "2800"},
      {3, "EditSettingsHOLD_CURRENT", "9000", "8000", "8000", "7999"},
      {3, "EditSettingsACCEL", "a1", "1", "2", "1"},
  };
  for (const Case &c : cases) {
    const TDeviceDescription &d = Model(c.Model);
    SCOPED_TRACE(d.Name + " " + c.Edit + " \"" + c.Text + "\"");
    // ASSERT_TRUE leaves the whole test at the first edit name without a class, so later cases in
    // this table are not checked.
    auto editClass = EditClassOf(c.Edit);
    ASSERT_TRUE(editClass);
    const TLimits limits = EditClassLimits(d, *editClass);
    EXPECT_EQ(RepairEditText(c.Text, limits), c.Left);
    EXPECT_EQ(StepEditText(c.Text, limits, true), c.StepUp);
    EXPECT_EQ(StepEditText(c.Text, limits, false), c.StepDown);
  }
  // "007" parses as 7, below the minimum 8, and is rewritten. "0100" parses as 100, within range,
  // and is left exactly as typed, leading zero included.
  EXPECT_EQ(RepairEditText("007", {8, 120000}), "8");
  EXPECT_EQ(RepairEditText("0100", {8, 120000}), "0100");
  // Edit names are matched exactly, case included. A name outside the known classes, such as the
  // move value edit, gives no class.
  EXPECT_FALSE(EditClassOf("editMoveValue"));
  EXPECT_FALSE(EditClassOf("editsettingsmaxspeed"));
}

// Position steps treat text that does not parse ("12a", "-", "1-2", empty) as 0, giving 1 and -1.
// They hold the result within the 32-bit signed range, and an overlong number is taken as the top.
TEST_F(DirectCommands, PositionStepsRepairTheTextAndHoldThePositionRange) {
  const TDeviceDescription &d = Model(0);
  struct Case {
    const char *Text, *Up, *Down;
  };
  const Case cases[] = {
      {"0", "1", "-1"},
      {"-41", "-40", "-42"},
      {"12a", "1", "-1"},
      {"-", "1", "-1"},
      {"1-2", "1", "-1"},
      {"", "1", "-1"},
      {"2147483647", "2147483647", "2147483646"},
      {"-2147483648", "-2147483647", "-2147483648"},
      {"99999999999", "2147483647", "2147483646"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StepPositionText(c.Text, d, true), c.Up);
    EXPECT_EQ(StepPositionText(c.Text, d, false), c.Down);
  }
}

// ParseInt32 accepts only an optional sign followed by decimal digits within the 32-bit signed
// range. Spaces, hex, exponents, a lone sign and 2147483648 all give an empty result.
TEST(DirectCommandHelpers, NumbersUpDownNamesCombosAndMicrosteps) {
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32("+12"), 12);
  for (const char *bad : {"", "-", "+", " 1", "1 ", "0x10", "$10", "2147483648", "1e3", "99999999999999999999"})
    EXPECT_FALSE(ParseInt32(bad)) << bad;

  // The leading "UpDown", in any letter case, is swapped for "Edit" and the rest of the name is
  // kept as it was.
  EXPECT_EQ(EditNameForUpDown("UpDownMaxSpeed"), "EditMaxSpeed");
  EXPECT_EQ(EditNameForUpDown("UpDownSettingsWORK_CURRENT"), "EditSettingsWORK_CURRENT");
  EXPECT_EQ(EditNameForUpDown("updownRunACCEL"), "EditRunACCEL");

  // `kept` holds the last valid combo item. A valid index (5) is stored and returned, and an
  // invalid one (-1 or 8) returns the stored item and leaves it unchanged.
  int kept = 2;
  EXPECT_EQ(KeepValidComboItem(5, kept), 5);
  EXPECT_EQ(kept, 5);
  EXPECT_EQ(KeepValidComboItem(-1, kept), 5);
  EXPECT_EQ(KeepValidComboItem(8, kept), 5);

  // Items 0 to 7 map to codes 0 to 5, then 7 and 8, skipping code 6. The map must work both ways,
  // so code 6, code 9 and item 8 each give -1.
  const int codes[] = {0, 1, 2, 3, 4, 5, 7, 8};
  for (int item = 0; item < 8; ++item) {
    EXPECT_EQ(MicrostepCodeOfItem(item), codes[item]);
    EXPECT_EQ(MicrostepItemOfCode(codes[item]), item);
  }
  EXPECT_EQ(MicrostepCodeOfItem(8), -1);
  EXPECT_EQ(MicrostepItemOfCode(6), -1);
  EXPECT_EQ(MicrostepItemOfCode(9), -1);
}

// A model whose map holds only a few registers.
TDeviceDescription SmallModel() {
  using motortest::MapRow;
  // Starts from a bare model and replaces only its register map, so any action needing a row
  // absent from this map has nothing to send. The acceleration current row's upper limit is set to
  // 1400, below the run current's 1500.
  TDeviceDescription d = motortest::BareModel();
  d.RegisterMap = {TFieldDescr{},
                   MapRow(1, R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 8, 120000),
                   MapRow(1, R("GET_MAX_SPEED", 3, 0x5000, 2, 100), 8, 120000),
                   MapRow(8, FDir, 0, 1),
                   MapRow(12, CmdRun, 0, 0),
                   MapRow(16, R("SET_RUN_CUR", 6, 0x5014, 1, 1500), 150, 1500),
                   MapRow(16, R("SET_ACC_CUR", 6, 0x5012, 1, 1500), 150, 1400),
                   MapRow(16, R("SET_DEC_CUR", 6, 0x5013, 1, 1500), 150, 1500),
                   MapRow(23, Torque, 1, 1)};
  return d;
}

// Every action listed needs at least one register this map lacks. Each must return an empty
// outcome, with no partial command and no message.
TEST(DirectCommandsSmallModel, ARegisterTheMapLacksSendsNothingAndShowsNothing) {
  const TDeviceDescription d = SmallModel();
  const TDriveState running = Running(0);
  const std::function<TDirectOutcome()> lacking[] = {
      [&] { return MoveCommand(d, true, "10"); },                 // no SET_TARGET_POS
      [&] { return GotoCoordinateCommand(d, true, true, "10"); }, // no CMD_GOTO
      [&] { return GoHomeCommand(d, true); },
      [&] { return GoUntilCommand(d, 0, 5); },
      [&] { return RunCommand(d, true); }, // no APPLY_CMD
      [&] { return ReverseCommand(d, running, 0); }, // no APPLY_CMD
      [&] { return StopCommand(d, TStopKind::HardStop); },
      [&] { return StopCommand(d, TStopKind::SlowHiz); },
      [&] { return AccelStepCommand(d, false, "Acceleration = 5", true); },
      [&] { return ParameterValueCommand(d, "SET_MIN_SPEED", "100"); },
      [&] { return MinSpeedAutoCommand(d, 0); },
      [&] { return FullStepSwitchCommand(d, 0); },
      [&] { return GoUntilInputCommand(d, 1); },
      [&] { return MicrostepCommand(d, 1); },
      [&] { return ErrorHandlingCommand(d, 3); },
      [&] { return HoldCurrentCommand(d, "500"); },
      [&] { return ApplyAllCommand(d, PanelDefaults()); },
  };
  // A failure prints the action's position in the array, since these cases carry no names.
  for (size_t i = 0; i < std::size(lacking); ++i) EXPECT_EQ(lacking[i](), TDirectOutcome{}) << "action " << i;

  // What the map holds still works; the read leaves out the registers the map lacks.
  EXPECT_EQ(ParameterValueCommand(d, "SET_MAX_SPEED", "300"), Sends(Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 300)));
  // Read all keeps only the GET rows that the map holds, here just GET_MAX_SPEED.
  const TDirectOutcome read = ReadAllCommand(d);
  ASSERT_TRUE(read.Command);
  EXPECT_EQ(read.Command->Records, (TDC_Records_Array{R("GET_MAX_SPEED", 3, 0x5000, 2, 100)}));
  // A row with limits of its own: the acceleration current row allows only up to 1400.
  EXPECT_EQ(WorkCurrentCommand(d, "1450"), Shows(MsgOutOfRange));
  EXPECT_TRUE(WorkCurrentCommand(d, "1400").Command);
}

// Submitting passes each command to the sink in its own form. The flags, records, value and label
// must arrive unchanged.
TEST_F(DirectCommands, SubmitCallsTheSinkInTheCommandsForm) {
  TRecordingSink sink;
  EXPECT_TRUE(SubmitDirectCommand(sink, *RunCommand(Model(0), true).Command));
  EXPECT_TRUE(SubmitDirectCommand(sink, *StopCommand(Model(0), TStopKind::HardStop).Command));
  EXPECT_TRUE(SubmitDirectCommand(sink, *ErrorHandlingCommand(Model(0), 9).Command));
  EXPECT_TRUE(SubmitDirectCommand(sink, *ReadAllCommand(Model(0)).Command));
  // With Accept false, submit returns false, but the sink still records the call, so all five
  // calls are counted below.
  sink.Accept = false;
  EXPECT_FALSE(SubmitDirectCommand(sink, *SpeedStepCommand(Model(0), 500, true).Command));

  ASSERT_EQ(sink.Calls.size(), 5u);
  EXPECT_EQ(sink.Calls[0].Form, "List");
  EXPECT_TRUE(sink.Calls[0].Check);
  EXPECT_FALSE(sink.Calls[0].Stop);
  EXPECT_FALSE(sink.Calls[0].ReadBack);
  EXPECT_EQ(sink.Calls[0].Records, (TDC_Records_Array{FDir, CmdRun, Apply}));
  EXPECT_EQ(sink.Calls[1].Form, "Record");
  EXPECT_EQ(sink.Calls[1].Records, (TDC_Records_Array{R("SET_HARD_STOP", 5, 0x5102, 1, 1)}));
  EXPECT_EQ(sink.Calls[2].Form, "Value");
  EXPECT_FALSE(sink.Calls[2].Check);
  EXPECT_TRUE(sink.Calls[2].ReadBack);
  EXPECT_EQ(sink.Calls[2].Value, 9);
  EXPECT_EQ(sink.Calls[3].Form, "Read");
  EXPECT_EQ(sink.Calls[3].Label, "btnSettingsReadAllParametersClick");
  EXPECT_EQ(sink.Calls[3].Records.size(), 15u);
  EXPECT_EQ(sink.Calls[4].Form, "Value");
  // The speed step from 500 upward adds the step of 100, so the value sent is 600.
  EXPECT_EQ(sink.Calls[4].Value, 600);
}

// Records what the panel is told to show.
class TRecordingControls final : public IWindowControls {
public:
  // Records each text write as "control text value", so the test can compare the panel writes in
  // order.
  void SetText(const std::string &c, const std::string &t) override { Writes.push_back(c + " text " + t); }
  void SetColor(const std::string &, TColor) override {}
  void SetVisible(const std::string &, bool) override {}
  void SetEnabled(const std::string &, bool) override {}
  void SetPosition(const std::string &, int) override {}
  void SetChecked(const std::string &, bool) override {}
  // Combo writes are recorded as "control item index". The setters that record nothing are left
  // out of the comparison.
  void SetItemIndex(const std::string &c, int i) override { Writes.push_back(c + " item " + std::to_string(i)); }
  std::vector<std::string> Writes;
};

// Parameters reported by the driver are shown in the panel's inputs. GET_MICRO 7 is shown as item
// 6, while GET_MICRO 6, GET_SW_INPUT 9, GET_ACC_CUR and GET_CMD_RUN produce no write at all.
TEST(DirectCommandsPanel, ReportedParametersReachThePanelsInputs) {
  TRecordingControls controls;
  const std::pair<const char *, int32_t> reports[] = {
      {"GET_MAX_SPEED", 2500}, {"GET_MIN_SPEED", 50},  {"GET_FS_SPEED", 900}, {"GET_ACCEL", 300},
      {"GET_DECEL", 400},      {"GET_RUN_CUR", 1200},  {"GET_HOLD_CUR", 600}, {"GET_MICRO", 7},
      {"GET_MICRO", 6},        {"GET_SW_INPUT", 4},    {"GET_SW_INPUT", 9},   {"GET_ACC_CUR", 1000},
      {"GET_CMD_RUN", 1},
  };
  // Reports are shown one at a time in array order, and the expected writes must follow that same
  // order.
  for (const auto &[name, value] : reports) ShowReportedOnPanel(controls, name, value);
  EXPECT_EQ(controls.Writes, (std::vector<std::string>{
                                 "EditSettingsMaxSpeed text 2500", "EditSettingsMinSpeed text 50",
                                 "EditSettingsFullStepSpeed text 900", "EditSettingsACCEL text 300",
                                 "EditSettingsDECEL text 400", "EditSettingsWORK_CURRENT text 1200",
                                 "EditSettingsHOLD_CURRENT text 600", "cbxSettingsMicrostepping item 6",
                                 "cbxSettingsGOUNTIL_INPUT item 4"}));
}

} // namespace
