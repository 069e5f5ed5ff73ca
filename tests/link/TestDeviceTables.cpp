// The contents of the four driver models: maps, limits, lists, interruption kinds, hardware keys
// and error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "LoadedDescriptions.h"
#include "UnitDeviceDesc.h"

namespace {

// Display names in the same order as Models(), which the first test pins; the loops below that
// pick a model by index m use these only to label failure messages.
const char *const ModelNames[] = {"KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"};

// The four descriptions, loaded once for the whole suite.
class DeviceTables : public ::testing::Test {
protected:
  // Picks a model by its load position. vector::at throws std::out_of_range for an index past the
  // last model, and gtest reports that as a failure of the running test rather than reading past
  // the end.
  static const TDeviceDescription &Model(int index) { return Tables->DeviceDescriptions().at(index); }
  // Returns the loaded vector by reference, so the range loops below walk the shared descriptions
  // without copying the vector.
  static const std::vector<TDeviceDescription> &Models() { return Tables->DeviceDescriptions(); }
  // Linear search by display name, used where a test holds a name rather than an index. If two
  // models ever shared a name, the first one in load order would win.
  static const TDeviceDescription &FindModel(const std::string &name) {
    for (const TDeviceDescription &d : Models())
      if (d.Name == name) return d;
    // Reached only when no model carries the name. The exception message is the name, so the gtest
    // failure shows which lookup missed.
    throw std::out_of_range(name);
  }

  // gtest calls this once, before the first test of the suite, so every helper above relies on
  // Tables being set by then. The pointer stays valid only as long as the object
  // LoadedDescriptions returns.
  static void SetUpTestSuite() { Tables = &LoadedDescriptions(); }
  // Null until SetUpTestSuite runs. Every test in the suite shares it and only reads through it.
  static inline const TDeviceDescriptions *Tables = nullptr;
};

// Pins both the load order and the per-model sizes. Later tests address models by position, such
// as Model(0) for model one and ModelNames[m] for labels, so a reordered list fails here first.
TEST_F(DeviceTables, ModelsInComboOrderWithTheirSizesAndVersions) {
  struct Case {
    const char *Name;
    uint32_t RegMap, CmdList, OperandList;
    size_t MapRows, PollRows;
    int32_t CurrentMin, CurrentMax;
  };
  // One row per model, in load order. The sizes agree with later tests: 114 map rows for model
  // one, plus 2, 3 and 3 extra rows, gives 116, 117 and 117; 11 poll rows, plus 1, 2 and 2 extra
  // rows, gives 12, 13 and 13.
  const Case cases[] = {
      {"KOVA-Tovi ver.2", 0x20002, 2, 1, 114, 11, 150, 1500},
      {"KOVA-Tovi ver.3", 0x30002, 2, 2, 116, 12, 150, 1500},
      {"KOVA-Brenn", 0x40002, 2, 2, 117, 13, 1000, 4200},
      {"KOVA-Cosk", 0x50002, 2, 2, 117, 13, 2800, 8000},
  };
  // Ends the test before the loop calls Model(i) for i up to 3 when fewer than four models were
  // loaded.
  ASSERT_EQ(Models().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Attaches the model name to every failure raised in this iteration.
    SCOPED_TRACE(cases[i].Name);
    const TDeviceDescription &d = Model(static_cast<int>(i));
    EXPECT_EQ(d.Name, cases[i].Name);
    EXPECT_EQ(d.RegMapVersion, cases[i].RegMap);
    EXPECT_EQ(d.CmdListVersion, cases[i].CmdList);
    EXPECT_EQ(d.OperandListVersion, cases[i].OperandList);
    EXPECT_EQ(d.RegisterMap.size(), cases[i].MapRows);
    EXPECT_EQ(d.StatePollList.size(), cases[i].PollRows);
    // Every model has the same 20 settings records; SettingsReadListOfEveryModel compares them
    // record by record.
    EXPECT_EQ(d.SettingsReadList.size(), 20u);
    EXPECT_EQ(d.CurrentMin, cases[i].CurrentMin);
    EXPECT_EQ(d.CurrentMax, cases[i].CurrentMax);
  }
}

TEST_F(DeviceTables, ValuesCommonToEveryModel) {
  // Taken by name from the instruction table rather than written as a number, so the
  // EndInstructionCode check follows any change to that table.
  const uint16_t endCode = GetInstructionCode("END");
  // A zero code would let an unset EndInstructionCode pass the comparison below, so the test stops
  // here instead.
  ASSERT_NE(endCode, 0);
  for (const TDeviceDescription &d : Models()) {
    SCOPED_TRACE(d.Name);
    EXPECT_EQ(d.DirectControlTabName, "TabSheetKOVA_Modbus_DirectControl");
    EXPECT_EQ(d.CommandRegisterText, "D376");
    EXPECT_EQ(d.MicrostepRegisterText, "D366");
    EXPECT_EQ(d.BreakPointCount, 4);
    // Gathers fourteen protocol values into one vector so a single comparison reports them all, in
    // this fixed order.
    const std::vector<int> protocol = {d.RunValue, d.StopValue, d.DebugModeValue, d.FlagSetValue,
                                       d.RomReadyValue, d.ProtectionCheckValue, d.CommandOnValue,
                                       d.CommandOffValue, d.ReadProgramValue, d.ServiceProgramValue,
                                       d.MainProgramValue, d.LinesPerPacket, d.WordsPerInstruction,
                                       d.RomStartValue};
    // Position matters. For example, the twelfth and thirteenth entries are LinesPerPacket 15 and
    // WordsPerInstruction 17, which the packet window check below multiplies.
    EXPECT_EQ(protocol, (std::vector<int>{1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 15, 17, 0}));
    EXPECT_EQ(d.MaxMainProgramLines, 28912);
    EXPECT_EQ(d.MaxServiceProgramLines, 1926);
    EXPECT_EQ(d.SpeedMin, 8);
    EXPECT_EQ(d.SpeedMax, 120000);
    EXPECT_EQ(d.AccelMax, 65535);
    EXPECT_EQ(d.AccelMin, 1);
    EXPECT_EQ(d.PositionMax, 2147483647);
    // Written as a subtraction because 2147483648 does not fit in int, so negating that literal
    // would not give an int constant.
    EXPECT_EQ(d.PositionMin, -2147483647 - 1);
    EXPECT_EQ(d.EndInstructionName, "END");
    EXPECT_EQ(d.EndInstructionCode, endCode);
    EXPECT_TRUE(d.InitInstructionTable);
    // A read-back packet covers exactly the sector window.
    const TFieldDescr first = FindFieldDescr("GET_RW_SECTOR", d);
    const TFieldDescr last = FindFieldDescr("LAST_ADDRESS_FOR_RW_SECTOR", d);
    // A packet of 15 lines at 17 words each holds 255 words. For model one the window runs from
    // 0xF401 to 0xF4FF, and 0xF4FF - 0xF401 + 1 = 255. The packet shape and the register window
    // must therefore change together.
    EXPECT_EQ(d.LinesPerPacket * d.WordsPerInstruction, last.DC.Address - first.DC.Address + 1);
    // Ties the upper bound of the line-number register to MaxMainProgramLines, 28912, for every
    // model.
    EXPECT_EQ(FindFieldDescr("WRITE_PROG_LINE_NUMBER", d).MaxValue, d.MaxMainProgramLines);
  }
}

// Every column of chosen rows, written out as the driver's register map lists them.
TEST_F(DeviceTables, ChosenMapRowsOfModelOne) {
  // Mirrors one register map row column by column. As the checks below pair them, Cnt, Acc and Grp
  // are matched against the register count, the access kind and the group; D is matched against
  // DRegister and Bits against BitWidth.
  struct Case {
    int Index;
    const char *Register;
    uint8_t Fn;
    uint16_t Address;
    uint8_t Cnt, Acc, Grp;
    int32_t Min, Max, Default;
    uint8_t Id;
    int32_t D, Bits;
    const char *Caption, *Description;
  };
  // Short aliases for the three access kinds, so each case row fits on one line.
  const uint8_t R = AccessRead, C = AccessCommand, W = AccessWrite;
  // clang-format off
  const Case cases[] = {
      {0, "", 0, 0x0000, 0, R, 6, 0, 0, 0, 0, 0, 0, "EMPTY", ""},
      {1, "SET_MAX_SPEED", 16, 0x5000, 2, W, 0, 8, 120000, 100, 1, 357, 32, "MAX SPEED", "Maximum speed, puls/sec"},
      {6, "GET_CMINSPEED", 3, 0x5016, 1, R, 0, 0, 1, 1, 18, 382, 1, "CALCULATE MIN SPEED", "Automatic calculation of min speed"},
      {11, "SPIN", 5, 0x5100, 1, C, 1, 1, 1, 1, 12, 0, 1, "SPIN", "Start motion"},
      {12, "SET_ABS_POS", 16, 0x5006, 2, W, 1, -2147483647, 2147483647, 0, 5, 363, 32, "ABS POS", "Absolute position"},
      {17, "GET_DIR", 3, 0x500A, 1, R, 1, 0, 1, 1, 8, 374, 16, "GET DIR", "Direction"},
      {19, "SET_RDIR", 6, 0x500A, 1, W, 7, 0, 1, 0, 8, 374, 16, "SET R DIR", "Backward direction"},
      {21, "GET_FS_SPEED", 3, 0x500B, 2, R, 0, 8, 120000, 100, 9, 377, 32, "FULL STEP SPEED", "Speed threshold of turning to fullstep mode "},
      {31, "CMD_GOTO_DIR", 6, 0x5010, 1, W, 1, 3, 3, 3, 12, 376, 16, "GO TO DIR POS", "Go to target position (direction according the set value)"},
      {38, "CMD_GOUNTIL_FRONT_RELEASE", 6, 0x5010, 1, W, 1, 10, 10, 10, 12, 376, 16, "GO UNTIL; FRONT_RELEASE", "Go until signal falling edge, then hard stop."},
      {41, "GET_SW_INPUT", 3, 0x5011, 1, R, 6, 0, 7, 0, 13, 375, 16, "GET INPUT NUM", "Get input number for GO UNTIL commands"},
      {48, "SET_HOLD_CUR", 6, 0x5015, 1, W, 4, 150, 1500, 1200, 17, 370, 16, "HOLD CURRENT", "Set holding phase current, mA"},
      {53, "GET_MOTOR_STATUS", 4, 0x5037, 1, R, 7, 0, 127, 0, 21, 371, 16, "GET MOTOR STATUS", "Get motor state"},
      {58, "GET_ERRORS", 2, 0xE000, 5, R, 7, 0, 31, 0, 23, 0, 16, "GET_ERRORS", "Checking errors"},
      {59, "GET_ERROR_CODES", 4, 0xE002, 3, R, 7, 0, 0, 0, 23, 0, 0, "GET_ERROR_CODES", "Checking errors - Get Error Codes"},
      {64, "SET_MAIN_SERVICE_PROG", 5, 0xF006, 1, W, 7, 0, 1, 0, 23, 0, 1, "SET_MAIN_SERVICE_PROG", "Set  program type"},
      {66, "GET_RW_SECTOR", 3, 0xF401, 123, W, 7, 0, 1, 0, 23, 0, 0, "GET_RW_SECTOR", "Get read/write block sector"},
      {67, "LAST_ADDRESS_FOR_RW_SECTOR", 3, 0xF4FF, 0, W, 7, 0, 0, 0, 23, 0, 0, "LAST_ADDRESS_FOR_RW_SECTOR", ""},
      {71, "WRITE_PROG_LINE_NUMBER", 6, 0xF100, 1, W, 7, 0, 28912, 0, 23, 0, 16, "WRITE_PROG_LINE_NUMBER", "Command line number for read/write program"},
      {83, "READ_DEBUG_OPERAND_TYPE", 6, 0x6000, 1, W, 7, 0, 255, 88, 23, 0, 16, "READ_DEBUG_OPERAND_TYPE", "Type of the operand during debugging"},
      {89, "SET_DEBUG_OPERAND_VALUE", 6, 0x6002, 2, W, 7, 0, 2147483647, 0, 23, 0, 32, "SET_DEBUG_OPERAND_VALUE", "Operand value - set during debugging"},
      {93, "SET_BREAKPOINT_ACTIVE", 5, 0x6200, 1, W, 7, 0, 65536, 1, 23, 0, 1, "SET_BREAKPOINT_ACTIVE", "Set breakpoint activity"},
      {99, "SET_BAUDRATE", 16, 0x8100, 2, W, 7, 110, 256000, 115200, 23, 0, 32, "", ""},
      {101, "SET_PARITY", 16, 0x8102, 1, W, 7, 0, 2, 2, 23, 0, 16, "", ""},
      {109, "TORQUE", 5, 0x5101, 1, C, 7, 1, 1, 1, 23, 0, 1, "TORQUE", "Apply currents"},
      {110, "GET_HW", 4, 0x8001, 2, R, 7, 0, 65535, 0, 23, 0, 32, "", ""},
      {113, "CLR_ERRORS", 5, 0xE000, 1, R, 7, 0, 1, 1, 23, 0, 1, "", ""},
  };
  // clang-format on
  const TFieldDescrArray &map = Model(0).RegisterMap;
  // Rows are picked by index, not by name, so each check also pins that row's position in the map.
  // Row 0 is the unnamed placeholder.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Index);
    // Guards map[c.Index] below. An ASSERT inside the loop ends the whole test at the first index
    // past the end.
    ASSERT_LT(static_cast<size_t>(c.Index), map.size());
    const TFieldDescr &f = map[c.Index];
    EXPECT_EQ(f.DC.Name, c.Register);
    EXPECT_EQ(f.DC.Func, c.Fn);
    EXPECT_EQ(f.DC.Address, c.Address);
    EXPECT_EQ(f.DC.Count, c.Cnt);
    EXPECT_EQ(f.Access, c.Acc);
    EXPECT_EQ(f.Group, c.Grp);
    EXPECT_EQ(f.MinValue, c.Min);
    EXPECT_EQ(f.MaxValue, c.Max);
    // The Default column is compared with DC.Value, the value field of the row's record.
    EXPECT_EQ(f.DC.Value, c.Default);
    EXPECT_EQ(f.Id, c.Id);
    EXPECT_EQ(f.DRegister, c.D);
    EXPECT_EQ(f.BitWidth, c.Bits);
    EXPECT_EQ(f.Caption, c.Caption);
    EXPECT_EQ(f.Description, c.Description);
    // Only the placeholder row 0 must be invalid; every other checked row must be valid.
    EXPECT_EQ(f.DC.Valid, c.Index != 0);
  }
}

TEST_F(DeviceTables, MapOfModelOneAsAWhole) {
  const TFieldDescrArray &map = Model(0).RegisterMap;
  std::map<int, int> perGroup;
  // Counts rows per group id. The counts 15 + 21 + 3 + 10 + 2 + 63 add up to 114, the model one
  // size pinned in the first test, so adding a row or moving one between groups shows up here.
  // Groups 2 and 5 have no rows.
  for (const TFieldDescr &f : map) ++perGroup[f.Group];
  EXPECT_EQ(perGroup, (std::map<int, int>{{0, 15}, {1, 21}, {3, 3}, {4, 10}, {6, 2}, {7, 63}}));
  // Every name but row 0's is there once.
  for (size_t i = 1; i < map.size(); ++i) {
    // Only row 0 may lack a name; the loop starts at 1 for that reason.
    EXPECT_FALSE(map[i].DC.Name.empty()) << i;
    // If two rows shared a name, the lookup could not return both of their positions, so at least
    // one of them would fail to match its own index.
    EXPECT_EQ(IndexOfFieldDescr(Model(0), map[i].DC.Name), static_cast<int>(i)) << map[i].DC.Name;
  }
  // The SET_ and GET_ rows of a parameter share Id, D operand and address.
  for (const char *parameter : {"MAX_SPEED", "MIN_SPEED", "CMINSPEED", "ACCEL", "DECEL", "ABS_POS", "MICRO",
                                "FS_SPEED", "FS_SW_EN", "TARGET_POS", "SW_INPUT", "ACC_CUR", "DEC_CUR",
                                "RUN_CUR", "HOLD_CUR", "ERROR_SET_HIZ"}) {
    // Builds the SET_ and GET_ names of each parameter; both rows must exist in model one's map.
    const TFieldDescr set = FindFieldDescr(std::string("SET_") + parameter, Model(0));
    const TFieldDescr get = FindFieldDescr(std::string("GET_") + parameter, Model(0));
    // A nonzero Id keeps two rows that both lack an Id from passing the equality check below.
    EXPECT_NE(set.Id, 0) << parameter;
    EXPECT_EQ(set.Id, get.Id) << parameter;
    EXPECT_EQ(set.DRegister, get.DRegister) << parameter;
    EXPECT_EQ(set.DC.Address, get.DC.Address) << parameter;
  }
  // The motion commands: one register, the command number as default and as the only value.
  const char *commands[] = {"CMD_RUN", "CMD_INC_MOVE", "CMD_GOTO", "CMD_GOTO_DIR", "CMD_GOHOME",
                            "CMD_GOUNTIL_SSTOP", "CMD_GOUNTIL_FRONT_SSTOP", "CMD_GOUNTIL_HARDSTOP",
                            "CMD_GOUNTIL_FRONT_HARDSTOP", "CMD_GOUNTIL_RELEASE", "CMD_GOUNTIL_FRONT_RELEASE"};
  // n runs from 0 to 10 over the eleven command names, which sit in consecutive rows 28 to 38. For
  // example, CMD_GOTO_DIR is n = 3 at row 31 with value 3, matching the row checked in
  // ChosenMapRowsOfModelOne.
  for (int n = 0; n <= 10; ++n) {
    const TFieldDescr f = FindFieldDescr(commands[n], Model(0));
    EXPECT_EQ(IndexOfFieldDescr(Model(0), commands[n]), 28 + n);
    // All eleven share register 0x5010 and differ only in value. That value is both the default
    // and the only value allowed, since the minimum equals the maximum.
    EXPECT_EQ(f.DC.Address, 0x5010);
    EXPECT_EQ(f.DC.Value, n);
    EXPECT_EQ(f.MinValue, n);
    EXPECT_EQ(f.MaxValue, n);
  }
  // Registers that share an address differ in their function.
  EXPECT_EQ(FindFieldDescr("START_DEBUG", Model(0)).DC.Func, 5);
  EXPECT_EQ(FindFieldDescr("READ_DEBUG_STATE", Model(0)).DC.Func, 2);
  EXPECT_EQ(FindFieldDescr("READ_DEBUG_CURRENT_INDEX", Model(0)).DC.Func, 4);
  for (const char *name : {"START_DEBUG", "READ_DEBUG_STATE", "READ_DEBUG_CURRENT_INDEX"})
    EXPECT_EQ(FindFieldDescr(name, Model(0)).DC.Address, 0x6100) << name;
}

// Checks TextForOne and TextForZero on every row of every model. Only the listed names carry
// texts; every other row must leave both empty.
TEST_F(DeviceTables, ValueTextsOfTheTwoValuedRows) {
  // Keyed by register name. The entry with the empty name matches row 0, whose texts are "1" and
  // "0".
  const std::map<std::string, std::pair<std::string, std::string>> texts = {
      {"", {"1", "0"}},
      {"SET_CMINSPEED", {"Enable", "Disable"}},
      {"SET_DIR", {"Forward", "Backward"}},
      {"SET_FS_SW_EN", {"Enable", "Disable"}},
      {"CLR_FS_SW_EN", {"Enable", "Disable"}},
      {"GET_FS_SW_EN", {"Enable", "Disable"}},
  };
  for (const TDeviceDescription &d : Models())
    for (const TFieldDescr &f : d.RegisterMap) {
      const auto it = texts.find(f.DC.Name);
      // A name missing from the table expects a pair of empty strings, so adding texts to any
      // other row fails this test.
      const std::pair<std::string, std::string> expected = it == texts.end() ? std::pair<std::string, std::string>{} : it->second;
      EXPECT_EQ(f.TextForOne, expected.first) << d.Name << " " << f.DC.Name;
      EXPECT_EQ(f.TextForZero, expected.second) << d.Name << " " << f.DC.Name;
    }
}

TEST_F(DeviceTables, GroupCaptionsAreSetOnLoad) {
  const std::map<int, std::string> captions = {
      {0, "Speed settings"}, {1, "Movement settings"}, {3, "Error settings"},
      {4, "Motor control parameters"}, {6, "Other settings"}, {7, ""}};
  // captions.at throws for a group id outside the six listed, which gtest reports as a failure. A
  // row placed in group 2 or 5 would therefore fail here too.
  for (const TDeviceDescription &d : Models())
    for (const TFieldDescr &f : d.RegisterMap) EXPECT_EQ(f.GroupCaption, captions.at(f.Group)) << f.DC.Name;
  // Groups 2 and 5 have captions but no rows in any map, so they are checked directly through
  // GroupCaptionOf.
  EXPECT_EQ(GroupCaptionOf(2), "Interruptions");
  EXPECT_EQ(GroupCaptionOf(5), "Info settings");
}

TEST_F(DeviceTables, LaterModelsAreModelOneWithTheirExtraRows) {
  struct Extra {
    const char *Register;
    uint8_t Fn;
    uint16_t Address;
    uint8_t Cnt, Acc, Grp;
    int32_t Min, Max, Default;
    uint8_t Id;
    int32_t D, Bits;
    const char *Caption, *Description;
  };
  // clang-format off
  const Extra extras[] = {
      {"SET_EMERGENCY_DECEL", 10, 0x5048, 2, AccessWrite, 0, 0, 2147483647, 100, 4, 385, 32, "EMERGENCY_DECEL", "Emergency Deceleration"},
      {"GET_SUPPLY_VOLTAGE_STATE", 1, 0x5030, 1, AccessRead, 7, 0, 1, 0, 23, 0, 1, "GET_SUPPLY_VOLTAGE_STATE", "Get power supply voltage state"},
      {"GET_INTERNAL_VOLTAGE_STATE", 1, 0x502F, 1, AccessRead, 7, 0, 1, 0, 23, 0, 1, "GET_INTERNAL_VOLTAGE_STATE", "Get internal voltage state"},
  };
  // clang-format on
  const TFieldDescrArray &base = Model(0).RegisterMap;
  // The number of extra rows per model index. Model two adds the first two entries of extras, and
  // models three and four add all three. With 114 base rows this gives 116, 117 and 117 rows.
  const size_t extraCount[] = {0, 2, 3, 3};
  // The only base rows a later model may change. Their limits come from that model's CurrentMin
  // and CurrentMax; every other column, the default included, must stay as in model one.
  const char *currentRows[] = {"SET_RUN_CUR", "GET_RUN_CUR", "SET_HOLD_CUR", "GET_HOLD_CUR",
                               "SET_ACC_CUR", "GET_ACC_CUR", "SET_DEC_CUR", "GET_DEC_CUR"};
  for (int m = 1; m < 4; ++m) {
    const TDeviceDescription &d = Model(m);
    SCOPED_TRACE(d.Name);
    // Checked with ASSERT so that neither loop below can index past the map.
    ASSERT_EQ(d.RegisterMap.size(), base.size() + extraCount[m]);
    for (size_t i = 0; i < base.size(); ++i) {
      // A copy of the base row, edited only in its current limits, then compared whole. Any other
      // change in a later model fails.
      TFieldDescr expected = base[i];
      // std::find compares each const char* in the list with the std::string name through
      // operator==.
      if (std::find(std::begin(currentRows), std::end(currentRows), expected.DC.Name) != std::end(currentRows)) {
        expected.MinValue = d.CurrentMin;
        expected.MaxValue = d.CurrentMax;
      }
      EXPECT_EQ(d.RegisterMap[i], expected) << i;
    }
    for (size_t k = 0; k < extraCount[m]; ++k) {
      const Extra &e = extras[k];
      const TFieldDescr &f = d.RegisterMap[base.size() + k];
      // The record fields in initializer order are function, address, count, default value, valid
      // flag and name, the same order the settings read list below uses.
      EXPECT_EQ(f.DC, (TDC_Record{e.Fn, e.Address, e.Cnt, e.Default, true, e.Register}));
      EXPECT_EQ(f.Access, e.Acc);
      EXPECT_EQ(f.Group, e.Grp);
      EXPECT_EQ(f.MinValue, e.Min);
      EXPECT_EQ(f.MaxValue, e.Max);
      EXPECT_EQ(f.Id, e.Id);
      EXPECT_EQ(f.DRegister, e.D);
      EXPECT_EQ(f.BitWidth, e.Bits);
      EXPECT_EQ(f.Caption, e.Caption);
      EXPECT_EQ(f.Description, e.Description);
    }
  }
  // The emergency deceleration row appears only from model two on. Looking it up in model one must
  // give Id 0, not the Id 4 the later models carry.
  EXPECT_EQ(FindFieldDescr("SET_EMERGENCY_DECEL", Model(0)).Id, 0);
}

TEST_F(DeviceTables, PhaseCurrentLimitsPerModelKeepTheirDefaults) {
  struct Case {
    const char *Register;
    int32_t Default;
  };
  const Case rows[] = {{"SET_RUN_CUR", 1500}, {"GET_RUN_CUR", 1500}, {"SET_HOLD_CUR", 1200}, {"GET_HOLD_CUR", 1200},
                       {"SET_ACC_CUR", 1500}, {"GET_ACC_CUR", 1500}, {"SET_DEC_CUR", 1500}, {"GET_DEC_CUR", 1500}};
  // Per model index, the same bounds the first test reads as CurrentMin and CurrentMax, so the
  // eight current rows follow those two fields.
  const int32_t limits[4][2] = {{150, 1500}, {150, 1500}, {1000, 4200}, {2800, 8000}};
  for (int m = 0; m < 4; ++m)
    for (const Case &row : rows) {
      const TFieldDescr f = FindFieldDescr(row.Register, Model(m));
      EXPECT_EQ(f.MinValue, limits[m][0]) << ModelNames[m] << " " << row.Register;
      EXPECT_EQ(f.MaxValue, limits[m][1]) << ModelNames[m] << " " << row.Register;
      // Only the limits vary by model. Each default stays at model one's value: 1500 for the run,
      // acceleration and deceleration rows, and 1200 for the hold rows.
      EXPECT_EQ(f.DC.Value, row.Default) << ModelNames[m] << " " << row.Register;
    }
}

// Twenty records, identical for every model. The four GET_BREAKPOINT_LINE reads cover 0x6200 to
// 0x6203, matching BreakPointCount 4, and the last record reads a count of 4 at 0x6200 with
// function 1.
TEST_F(DeviceTables, SettingsReadListOfEveryModel) {
  // clang-format off
  const TDC_Records_Array expected = {
      {3, 0x5000, 2, 0, true, "GET_MAX_SPEED"},
      {3, 0x5002, 2, 0, true, "GET_MIN_SPEED"},
      {3, 0x500B, 2, 0, true, "GET_FS_SPEED"},
      {3, 0x5004, 1, 0, true, "GET_ACCEL"},
      {3, 0x5005, 1, 0, true, "GET_DECEL"},
      {3, 0x5012, 1, 0, true, "GET_ACC_CUR"},
      {3, 0x5013, 1, 0, true, "GET_DEC_CUR"},
      {3, 0x5014, 1, 0, true, "GET_RUN_CUR"},
      {3, 0x5015, 1, 0, true, "GET_HOLD_CUR"},
      {3, 0x5009, 1, 0, true, "GET_MICRO"},
      {3, 0x500D, 1, 0, true, "GET_FS_SW_EN"},
      {3, 0x5016, 1, 0, true, "GET_CMINSPEED"},
      {3, 0x5011, 1, 0, true, "GET_SW_INPUT"},
      {3, 0x5017, 1, 0, true, "GET_ERROR_SET_HIZ"},
      {3, 0x5010, 1, 0, true, "GET_CMD_RUN"},
      {3, 0x6200, 1, 0, true, "GET_BREAKPOINT_LINE"},
      {3, 0x6201, 1, 0, true, "GET_BREAKPOINT_LINE"},
      {3, 0x6202, 1, 0, true, "GET_BREAKPOINT_LINE"},
      {3, 0x6203, 1, 0, true, "GET_BREAKPOINT_LINE"},
      {1, 0x6200, 4, 0, true, "GET_BREAKPOINT_ACTIVE"},
  };
  // clang-format on
  for (const TDeviceDescription &d : Models()) EXPECT_EQ(d.SettingsReadList, expected) << d.Name;
}

TEST_F(DeviceTables, StatePollListsAreUncheckedReadsInPollOrder) {
  struct Row {
    const char *Name;
    uint8_t Func;
    uint16_t Address, Count;
  };
  const std::vector<Row> model1 = {
      {"GET_OUTPUTS_Y0_Y7", 2, 0x1000, 8}, {"GET_INPUTS_X0_X7", 2, 0x2000, 8},
      {"GET_RUN_STOP", 2, 0xF001, 1},      {"GET_USER_PROG_ERROR_LINE", 4, 0xE084, 1},
      {"GET_ERROR_CODES", 4, 0xE002, 3},   {"GET_ERRORS", 2, 0xE000, 5},
      {"GET_DIR", 3, 0x500A, 1},           {"GET_ABS_POS", 3, 0x5006, 2},
      {"GET_MOTOR_STATUS", 4, 0x5037, 1},  {"GET_CURRENT_SPD", 4, 0x5047, 2},
      {"READ_DEBUG_STATE", 2, 0x6100, 1}};
  const Row supply = {"GET_SUPPLY_VOLTAGE_STATE", 1, 0x5030, 1};
  const Row internal = {"GET_INTERNAL_VOLTAGE_STATE", 1, 0x502F, 1};
  // Every model starts with model one's eleven rows in the same order. Model two appends the
  // supply voltage row, and models three and four append the supply row then the internal row,
  // giving 11, 12, 13 and 13 rows as in the first test.
  std::vector<std::vector<Row>> expected(4, model1);
  expected[1].push_back(supply);
  for (int m = 2; m < 4; ++m) expected[m].insert(expected[m].end(), {supply, internal});

  for (int m = 0; m < 4; ++m) {
    const TRegistersArray &rows = Model(m).StatePollList;
    // Checked with ASSERT so the index loop stays inside both vectors.
    ASSERT_EQ(rows.size(), expected[m].size()) << ModelNames[m];
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row &e = expected[m][i];
      // Only the name, function, address and count are set. Every other field keeps its default,
      // so the comparison also requires those defaults in the loaded poll lists.
      TRWmbrReg want;
      want.Caption = e.Name;
      want.Func = e.Func;
      want.Address = e.Address;
      want.Count = e.Count;
      EXPECT_EQ(rows[i], want) << ModelNames[m] << " row " << i;
    }
  }
}

// Every model must carry the same eight interruption kinds. The three instructions named here must
// hold the codes the instruction table gives their names.
TEST_F(DeviceTables, InterruptionKindsAndTheirInstructions) {
  // The captions must match character for character, including their doubled spaces, because the
  // comparison is by value.
  const std::vector<TSingleInterruption> kinds = {
      {"Add comm. interruption", 0, 0, 0, "I"},
      {"Add timed  interruption", 1, 100, 3, "I"},
      {"Add external  interruption", 1000, 1007, 1, "I"},
      {"Add driver  interruption", 2000, 2001, 1, "I"},
      {"Enable interruptions", 0, 0, 4, "EI"},
      {"Disable interruptions", 0, 0, 4, "DI"},
      {"End of interruption handler", 0, 0, 4, "IRET"},
      {"End of main program", 0, 0, 4, "FEND"},
  };
  for (const TDeviceDescription &d : Models()) {
    SCOPED_TRACE(d.Name);
    EXPECT_EQ(d.Interruptions.Kinds, kinds);
    EXPECT_EQ(d.Interruptions.FendInstruction.Name, "FEND");
    EXPECT_EQ(d.Interruptions.IInstruction.Name, "I");
    EXPECT_EQ(d.Interruptions.IretInstruction.Name, "IRET");
    EXPECT_EQ(d.Interruptions.IInstruction.Code, GetInstructionCode("I"));
    EXPECT_EQ(d.Interruptions.FendInstruction.Code, GetInstructionCode("FEND"));
    EXPECT_EQ(d.Interruptions.IretInstruction.Code, GetInstructionCode("IRET"));
  }
}

// Eight keys in table order. Keys 0x20001 and 0x30001 both select the first model, and each later
// model has two keys.
TEST_F(DeviceTables, HardwareKeysSelectTheirModels) {
  const std::pair<uint32_t, const char *> rows[] = {
      {0x20001, "KOVA-Tovi ver.2"}, {0x30001, "KOVA-Tovi ver.2"}, {0x2, "KOVA-Tovi ver.3"},
      {0x10002, "KOVA-Tovi ver.3"}, {0x3, "KOVA-Brenn"},          {0x10003, "KOVA-Brenn"},
      {0x4, "KOVA-Cosk"},           {0x10004, "KOVA-Cosk"}};
  const auto &table = Tables->DeviceHWTable();
  // Each entry must name its model twice, once as ModelName and once in the attached description.
  // The attached map must also have the same row count as the loaded model of that name.
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].Key, rows[i].first) << i;
    EXPECT_EQ(table[i].ModelName, rows[i].second) << i;
    EXPECT_EQ(table[i].Device.Name, rows[i].second) << i;
    EXPECT_EQ(table[i].Device.RegisterMap.size(), FindModel(rows[i].second).RegisterMap.size()) << i;
  }
}

// Every error text, kind and code as the drivers document them.
TEST_F(DeviceTables, EveryErrorTextOfEveryModel) {
  struct Case {
    uint8_t Kind;
    uint16_t Code;
    const char *Text;
  };
  // clang-format off
  const Case cases[] = {
      {3, 0x0001, "Read protection for the main program has not been set"},
      {3, 0x0002, "Read protection for the service program has not been set"},
      {3, 0x0003, "Failed to erase the main program sector"},
      {3, 0x0004, "Failed to erase the service program sector"},
      {3, 0x0005, "Failed to write the instruction to the main program"},
      {3, 0x0006, "Failed to write the instruction to the service program"},
      {2, 0x0001, "Memory allocation error"},
      {2, 0x0002, "Checksum error"},
      {2, 0x0003, "An error occurred while receiving and processing a broadcast packet"},
      {2, 0x0004, "Frame size mismatch"},
      {2, 0x0005, "Function error (0Fh). Not all bits have been overwritten"},
      {2, 0x0006, "Function error (10h). Not all registers have been overwritten"},
      {2, 0x0007, "Function error (17h). Not all registers have been overwritten"},
      {2, 0x0008, "Lost frame due to DMA error"},
      {2, 0x0009, "Lost frame due to overflowing frame processing stack"},
      {1, 0x1000, "Internal error, single collision at the current value. The signal type of the operand is unknown"},
      {1, 0x1001, "Internal error, unknown type of single collision"},
      {1, 0x1002, "Group collision internal error. The type of operand signal for level collision is not defined"},
      {1, 0x1003, "Group collision internal error. The type of operand signal for inverse level collision is not defined"},
      {1, 0x1004, "Group collision internal error. Unknown collision type"},
      {1, 0x1005, "Internal error, signal type in case of level collision is not identified"},
      {1, 0x1006, "Internal error, signal type when inverted level collision is not identified"},
      {1, 0x1007, "Internal error, type of signal collision is not identified"},
      {1, 0x2000, "Processing of LD-type commands, the instruction code has changed"},
      {1, 0x2001, "The type of the main signal is not identified"},
      {1, 0x2002, "LD instruction, stack overflow"},
      {1, 0x2003, "Incorrect operand, instruction OUT"},
      {1, 0x2004, "A command END/FEND was received during interruption processing"},
      {1, 0x2005, "Instruction SET can not be applied to operand C"},
      {1, 0x2006, "Instruction SET can not be applied to operand T"},
      {1, 0x2007, "Instruction SET can not be applied to operand D"},
      {1, 0x2008, "Instruction SET can not be applied to operand A"},
      {1, 0x2009, "Instruction SET can not be applied to operand B"},
      {1, 0x200A, "Incorrect operand, instruction SET/RST"},
      {1, 0x200B, "Processing of AND-type command when removing the signal from the output stack. Unknown collision type"},
      {1, 0x200C, "Processing of AND-type command, the instruction code has changed"},
      {1, 0x200D, "Processing of OR-type command, the instruction code has changed"},
      {1, 0x200E, "Unknown signal in the output stack with ANB command"},
      {1, 0x200F, "Applying of ANB instruction error. There are not entries in the output stack, and there is only one entry in the main stack."},
      {1, 0x2010, "There are not entries in the main stack when the ANB instruction is applied"},
      {1, 0x2011, "The absence of at least two elements in the main stack for applying the ORB instruction"},
      {1, 0x2012, "Unknown command"},
      {1, 0x2013, "Brunching stack overflow, instruction MPS"},
      {1, 0x2014, "Signal type is not recognized when assigning selector, instructions MRD, MPP"},
      {1, 0x2015, "Main stack overflow, instructions MRD, MPP"},
      {1, 0x2016, "Brunching stack is empty, instructions MRD, MPP"},
      {1, 0x2017, "Stack overflow, instruction NEXT"},
      {1, 0x2018, "Instruction CJ/CJP, index operand A is out of range"},
      {1, 0x2019, "Instruction CJ/CJP, index operand B is out of range"},
      {1, 0x201A, "Instruction CJ/CJP, unknown index operand"},
      {1, 0x201B, "Instruction CJ/CJP, the requested pointer does not exist"},
      {1, 0x201C, "Operand is out of range, instructions CJ/CJP"},
      {1, 0x201D, "Incorrect operand type, instructions CJ/CJP"},
      {1, 0x201E, "Instruction CALL/CALLP, index operand A is out of range"},
      {1, 0x201F, "Instruction CALL/CALLP, index operand B is out of range"},
      {1, 0x2020, "Instruction CALL/CALLP, unknown index operand"},
      {1, 0x2021, "Instruction CALL/CALLP, stack overflow"},
      {1, 0x2022, "Instruction CALL/CALLP, the requested mark does not exist"},
      {1, 0x2023, "Operand is out of range, instructions CALL/CALLP"},
      {1, 0x2024, "Incorrect operand type, instructions CALL/CALLP"},
      {1, 0x2025, "There are no return points in the stack, instruction SRET"},
      {1, 0x2026, "Instruction IRET, main stack is not empty"},
      {1, 0x2027, "Instruction IRET, brunching stack is not empty"},
      {1, 0x2028, "Instruction IRET, cycles stack is not empty"},
      {1, 0x2029, "Instruction IRET, subprogram stack is not empty"},
      {1, 0x202A, "A command IRET was received in the main program"},
      {1, 0x202B, "Instruction TMR, the first argument is not typical"},
      {1, 0x202C, "Instruction CNT, the first argument is not typical"},
      {1, 0x202D, "Instruction INV, unknown signal type"},
      {1, 0x202E, "Instruction INC/DEC, incorrect operand"},
      {1, 0x202F, "Instruction MOV/BMOV/FMOV, incorrect type of destination operand"},
      {1, 0x2030, "Instruction CMP, type of 3d operand is incorrect"},
      {1, 0x2031, "Instruction ZCP, type of 3d operand is incorrect"},
      {1, 0x2032, "Instruction ZRST, operand type is incorrect"},
      {1, 0x2033, "Instruction ZRST, operands are not of the same type"},
      {1, 0x2034, "Instruction LD#, main signal type not recognized"},
      {1, 0x2035, "Instruction LD#, stack overflow"},
      {1, 0x2036, "Instruction DIV, division by zero of an integer"},
      {1, 0x2037, "Instruction ADD/SUB/MUL/DIV/WAND/WOR/WXOR, type of 3d operand is incorrect"},
      {1, 0x2038, "Instruction NEG/ABS, incorrect operand type"},
      {1, 0x2039, "Instruction XCH, data type of 1st operand is incorrect"},
      {1, 0x203A, "Instruction XCH, data type of 2d  operand is incorrect"},
      {1, 0x203B, "Instruction ROR/ROL, data type of 1st operand is incorrect"},
      {1, 0x203C, "Instruction FLT, type of 2d operand is incorrect"},
      {1, 0x203D, "Instruction INT, type of 2d operand is incorrect"},
      {1, 0x203E, "Instruction PWM, the third operand is not applicable for PWM signal output"},
      {1, 0x203F, "Instruction PWM, type of 3d operand is incorrect"},
      {1, 0x2040, "Instruction DECMP, type of 2d operand is incorrect"},
      {1, 0x2041, "Instruction DECMP, type of 1st operand is incorrect"},
      {1, 0x2042, "Instruction DECMP, type of 3d operand is incorrect"},
      {1, 0x2043, "Instruction DEZCP, type of 2d operand is incorrect"},
      {1, 0x2044, "Instruction DEZCP, type of 1st operand is incorrect"},
      {1, 0x2045, "Instruction DEZCP, type of 3d operand is incorrect"},
      {1, 0x2046, "Instruction DECO, type of 2d operand is incorrect"},
      {1, 0x2047, "Instruction ENCO, type of 2d operand is incorrect"},
      {1, 0x2048, "Instruction SUM, type of 2d operand is incorrect"},
      {1, 0x2049, "Instruction BON, type of 2d operand is incorrect"},
      {1, 0x204A, "Instruction SQR, negative value"},
      {1, 0x204B, "Instruction SQR, type of 2d operand is incorrect"},
      {1, 0x204C, "Instruction POW, type of 3d operand is incorrect"},
      {1, 0x204D, "Instruction DEDIV, divide by zero"},
      {1, 0x204E, "Instruction DEADD/DESUB/DEMUL/DEDIV/DEPOW, type of 2d operand is incorrect"},
      {1, 0x204F, "Instruction DEADD/DESUB/DEMUL/DEDIV/DEPOW, type of 1st operand is incorrect"},
      {1, 0x2050, "Instruction DEADD/DESUB/DEMUL/DEDIV/DEPOW, type of 3d operand is incorrect"},
      {1, 0x2051, "Instruction DESQR negative value"},
      {1, 0x2052, "Instruction DESQR, type of 2d operand is incorrect"},
      {1, 0x2053, "Instruction DESQR, type of 1st operand is incorrect"},
      {1, 0x2054, "Instruction TRD, incorrect operand type"},
      {1, 0x2055, "Instruction TWR, incorrect operand type"},
      {1, 0x2056, "Instruction END, main stack is not empty"},
      {1, 0x2057, "Instruction END, brunching stack is not empty"},
      {1, 0x2058, "Instruction END, cycles stack is not empty"},
      {1, 0x2059, "Instruction END, subprograms stack is not empty"},
      {1, 0x205A, "Instruction TWR, incorrect time format"},
      {1, 0x3000, "Stacks are empty, no signal value"},
      {1, 0x3001, "The main stack is empty, no signal value"},
      {1, 0x3003, "The index register value is out of range"},
      {1, 0x3004, "Index of operand X is out of range"},
      {1, 0x3005, "Index of operand Y is out of range"},
      {1, 0x3006, "Index of operand M is out of range"},
      {1, 0x3007, "Index of operand C is out of range"},
      {1, 0x3008, "Index of operand T is out of range"},
      {1, 0x3009, "Index of operand A/B is out of range"},
      {1, 0x300A, "Index of operand D is out of range"},
      {1, 0x300B, "Index of operand P is out of range"},
      {1, 0x300C, "Index of operand I is out of range"},
      {1, 0x300D, "Unknown operand type"},
      {1, 0x300E, "FLOAT number is used with 16-bit instruction"},
      {1, 0x300F, "Impossible to get the operand value"},
      {1, 0x3010, "Getting operand value - incorrect operand type"},
      {1, 0x3011, "Getting token of operand  - incorrect operand type"},
      {1, 0x3012, "Prescan – index P is ut of range"},
      {1, 0x3013, "Prescan. Unable to create a new timed interruption, limit on quantity exceeded"},
      {1, 0x3014, "Prescan – index I is ut of range"},
      {1, 0x3015, "Prescan error, unknown command detected"},
      {1, 0x4000, "Switch interruptions queue overflow"},
      {1, 0x4001, "Timed interruptions queue overflow TIM0"},
      {1, 0x4002, "Timed interruptions queue overflow TIM1"},
      {1, 0x4003, "Timed interruptions queue overflow TIM2"},
      {1, 0x4004, "Timed interruptions queue overflow TIM3"},
      {1, 0x4005, "External interruptions queue overflow IN0"},
      {1, 0x4006, "External interruptions queue overflow IN1"},
      {1, 0x4007, "External interruptions queue overflow IN2"},
      {1, 0x4008, "External interruptions queue overflow IN3"},
      {1, 0x4009, "External interruptions queue overflow IN4"},
      {1, 0x400A, "External interruptions queue overflow IN5"},
      {1, 0x400B, "External interruptions queue overflow IN6"},
      {1, 0x400C, "External interruptions queue overflow IN7"},
      {1, 0x400D, "Driver interruptions queue overflow"},
      {1, 0x400E, "Motor status change interruption queue overflow"},
      {1, 0x5000, "Power supply + 5V - short circuit"},
  };
  // clang-format on
  EXPECT_EQ(std::size(cases), 151u);
  for (const TDeviceDescription &d : Models()) {
    SCOPED_TRACE(d.Name);
    ASSERT_EQ(d.Errors.size(), 3u);
    // Pairs each error kind with the register its group reports: kind 3 with 0xE002, kind 2 with
    // 0xE003 and kind 1 with 0xE004.
    const std::pair<uint8_t, uint16_t> groups[] = {{3, 0xE002}, {2, 0xE003}, {1, 0xE004}};
    // 6 + 9 + 136 = 151, the case count checked above, so next ends exactly at the last case.
    const size_t sizes[] = {6, 9, 136};
    // Cases are listed in group order, kind 3 then 2 then 1. One cursor walks through them across
    // all three groups, so both the order of the groups and the order of codes inside each group
    // are checked.
    size_t next = 0;
    for (size_t g = 0; g < 3; ++g) {
      EXPECT_EQ(d.Errors[g].Kind, groups[g].first);
      EXPECT_EQ(d.Errors[g].Register, groups[g].second);
      // Checked with ASSERT so cases[next++] never runs past the table.
      ASSERT_EQ(d.Errors[g].Codes.size(), sizes[g]);
      for (const TErrorCode &code : d.Errors[g].Codes) {
        const Case &c = cases[next++];
        // Also catches a case row listed under the wrong group, since its kind must match the
        // group being walked.
        EXPECT_EQ(c.Kind, d.Errors[g].Kind);
        EXPECT_EQ(code.Code, c.Code);
        EXPECT_EQ(code.Text, c.Text) << std::hex << c.Code;
        // The lookup by kind and code must give the same text as the stored list.
        EXPECT_EQ(DeviceErrorText(d, c.Kind, c.Code), c.Text) << std::hex << c.Code;
      }
    }
  }
}

// A code resolves only inside its own kind. 0x0005 has texts under kinds 2 and 3 but none under
// kind 1. 0x3002 falls in the gap between 0x3001 and 0x3003. 0x205B and 0x000A are one past the
// last codes of their runs. 0x0000 lies below kind 3's first code. Kinds 4 and 0 have no group at
// all.
TEST_F(DeviceTables, ErrorCodesOutsideTheirGroupAreUndefined) {
  struct Case {
    uint8_t Kind;
    uint16_t Code;
    const char *Text;
  };
  const Case cases[] = {
      {1, 0x2036, "Instruction DIV, division by zero of an integer"},
      {1, 0x5000, "Power supply + 5V - short circuit"},
      {2, 0x0005, "Function error (0Fh). Not all bits have been overwritten"},
      {3, 0x0005, "Failed to write the instruction to the main program"},
      {1, 0x0005, "undefined"},
      {1, 0x3002, "undefined"},
      {1, 0x205B, "undefined"},
      {2, 0x000A, "undefined"},
      {3, 0x0000, "undefined"},
      {4, 0x0001, "undefined"},
      {0, 0x0001, "undefined"},
  };
  // Every model must give the same answer for each case.
  for (const TDeviceDescription &d : Models())
    for (const Case &c : cases) EXPECT_EQ(DeviceErrorText(d, c.Kind, c.Code), c.Text) << d.Name << " " << std::hex << c.Code;
}

} // namespace
