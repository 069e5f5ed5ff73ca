// Register lookups, request rows, hardware keys and the current model.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "LoadedDescriptions.h"
#include "UnitDeviceDesc.h"

namespace {

// Fixture shared by the lookup tests. SetUpTestSuite stores the address of the descriptions that
// LoadedDescriptions() returns, once before the first test, and every test reads models through
// Model. Tables stays null until then, so Model can only be used inside a test body.
class DeviceLookup : public ::testing::Test {
protected:
  // at() throws std::out_of_range for an index past the loaded models, which fails the test
  // instead of reading outside the table. The tests use indices 0 to 3.
  static const TDeviceDescription &Model(int index) { return Tables->DeviceDescriptions().at(index); }

  static void SetUpTestSuite() { Tables = &LoadedDescriptions(); }
  // Not owned: it points at the object whose reference LoadedDescriptions() returns, so that
  // object has to outlive the suite.
  static inline const TDeviceDescriptions *Tables = nullptr;
};

// Name lookup is exact and case-sensitive: the lower-case name, a trailing space and a prefix all
// miss. A hit copies the whole row, including Id 1 and the DC record of function 16, address
// 0x5000, two registers.
TEST_F(DeviceLookup, FindFieldDescrByExactName) {
  const TFieldDescr found = FindFieldDescr("SET_MAX_SPEED", Model(0));
  EXPECT_EQ(found.Id, 1);
  EXPECT_EQ(found.DC, (TDC_Record{16, 0x5000, 2, 100, true, "SET_MAX_SPEED"}));
  EXPECT_EQ(found.Caption, "MAX SPEED");

  // Each miss must give a default-constructed TFieldDescr, so a caller can compare against
  // TFieldDescr{} or test DC.Valid.
  for (const char *missing : {"set_max_speed", "SET_MAX_SPEED ", "SET_MAX", "NO_SUCH_REGISTER"}) {
    const TFieldDescr none = FindFieldDescr(missing, Model(0));
    EXPECT_EQ(none, TFieldDescr{}) << missing;
    EXPECT_FALSE(none.DC.Valid);
  }
  // The empty name finds the EMPTY row, which counts as nothing found.
  const TFieldDescr empty = FindFieldDescr("", Model(0));
  // Unlike a miss, this result is not equal to TFieldDescr{}, because it carries the EMPTY
  // caption. Only DC.Valid being false marks it, so DC.Valid is the one test that covers both
  // cases.
  EXPECT_EQ(empty.Id, 0);
  EXPECT_EQ(empty.Caption, "EMPTY");
  EXPECT_FALSE(empty.DC.Valid);
}

// Arguments come model first, the reverse of FindFieldDescr. The result is the row index, and 0
// stands both for not found and for the EMPTY row. Model 0 has no GET_INTERNAL_VOLTAGE_STATE while
// model 2 holds it at 116, and an empty description gives 0 as well.
TEST_F(DeviceLookup, IndexOfFieldDescr) {
  EXPECT_EQ(IndexOfFieldDescr(Model(0), "SET_MAX_SPEED"), 1);
  EXPECT_EQ(IndexOfFieldDescr(Model(0), "CLR_ERRORS"), 113);
  EXPECT_EQ(IndexOfFieldDescr(Model(2), "GET_INTERNAL_VOLTAGE_STATE"), 116);
  EXPECT_EQ(IndexOfFieldDescr(Model(0), "GET_INTERNAL_VOLTAGE_STATE"), 0);
  EXPECT_EQ(IndexOfFieldDescr(Model(0), ""), 0);
  EXPECT_EQ(IndexOfFieldDescr(TDeviceDescription{}, "SET_MAX_SPEED"), 0);
}

// Both lookups compare exactly and return the first matching row. A D-register key is "D" followed
// by the decimal number; lower case or a bare number misses. D385 exists in model 1 but not in
// model 0, so the same key can hit or miss depending on the model.
TEST_F(DeviceLookup, CaptionAndDOperandLookupsTakeTheFirstRow) {
  EXPECT_EQ(FindFieldDescrByCaption(Model(0), "MAX SPEED").DC.Name, "SET_MAX_SPEED");
  EXPECT_EQ(FindFieldDescrByCaption(Model(0), "FULL STEP ENABLE").DC.Name, "SET_FS_SW_EN");
  EXPECT_EQ(FindFieldDescrByCaption(Model(0), "max speed"), TFieldDescr{});
  // Rows without a caption are not found by the empty one.
  EXPECT_EQ(FindFieldDescrByCaption(Model(0), ""), TFieldDescr{});

  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "D376").DC.Name, "CMD_MOVE_RUN");
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "D357").DC.Name, "SET_MAX_SPEED");
  // D0 hits the EMPTY row rather than missing, so this returns Id 0 and caption EMPTY instead of
  // TFieldDescr{}.
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "D0").Caption, "EMPTY");
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "D0").Id, 0);
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "D385"), TFieldDescr{});
  EXPECT_EQ(FindFieldDescrByDRegister(Model(1), "D385").DC.Name, "SET_EMERGENCY_DECEL");
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "d376"), TFieldDescr{});
  EXPECT_EQ(FindFieldDescrByDRegister(Model(0), "376"), TFieldDescr{});
}

// The data bytes of the request rows: each register high byte first, a 32-bit value low word
// first, a coil as 00 then the value's low byte.
TEST_F(DeviceLookup, BuildDeviceCommandRows) {
  struct Case {
    const char *Name;
    int64_t Value;
    bool Ok;
    uint8_t Func;
    uint16_t Address, Count;
    std::vector<uint8_t> Data;
  };
  // 100000 is 0x000186A0, so the low word goes first as 86 A0, then 00 01; 0x12345678 gives 56 78
  // 12 34. -1 and 4294967295 both give FF FF FF FF, so a 32-bit row takes -2147483648 to
  // 4294967295 and refuses one past either end. Single-register rows keep the low 16 bits: 0x10002
  // gives 00 02 and 70000 (0x11170) gives 11 70. A coil keeps the low byte, so 256 sends 00 00.
  // Read functions 1 to 4 carry no data and ignore the value.
  const Case cases[] = {
      {"SET_MAX_SPEED", 100000, true, 16, 0x5000, 2, {0x86, 0xA0, 0x00, 0x01}},
      {"SET_ABS_POS", -1, true, 16, 0x5006, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"SET_ABS_POS", -2147483648LL, true, 16, 0x5006, 2, {0x00, 0x00, 0x80, 0x00}},
      {"SET_ABS_POS", 4294967295LL, true, 16, 0x5006, 2, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"SET_ABS_POS", 0x12345678, true, 16, 0x5006, 2, {0x56, 0x78, 0x12, 0x34}},
      {"SET_ABS_POS", 4294967296LL, false, 0, 0, 0, {}},
      {"SET_ABS_POS", -2147483649LL, false, 0, 0, 0, {}},
      {"SET_BAUDRATE", 115200, true, 16, 0x8100, 2, {0xC2, 0x00, 0x00, 0x01}},
      {"SET_PARITY", 0x10002, true, 16, 0x8102, 1, {0x00, 0x02}},
      {"SET_ACCEL", 0x1234, true, 6, 0x5004, 1, {0x12, 0x34}},
      {"SET_ACCEL", 70000, true, 6, 0x5004, 1, {0x11, 0x70}},
      {"SET_RW_SECTOR", 0xABCD, true, 6, 0xF401, 123, {0xAB, 0xCD}},
      {"SPIN", 1, true, 5, 0x5100, 1, {0x00, 0x01}},
      {"SPIN", 0, true, 5, 0x5100, 1, {0x00, 0x00}},
      {"SPIN", 256, true, 5, 0x5100, 1, {0x00, 0x00}},
      {"START_DEBUG", 1, true, 5, 0x6100, 1, {0x00, 0x01}},
      {"GET_MAX_SPEED", 7, true, 3, 0x5000, 2, {}},
      {"GET_ERRORS", 0, true, 2, 0xE000, 5, {}},
      {"GET_MAINPROG_PROTECTION", 0, true, 1, 0xF001, 1, {}},
      {"GET_ERROR_CODES", 0, true, 4, 0xE002, 3, {}},
      {"", 0, false, 0, 0, 0, {}},
      {"NO_SUCH_REGISTER", 0, false, 0, 0, 0, {}},
      {"set_max_speed", 0, false, 0, 0, 0, {}},
  };
  // Each case starts from a fresh row with Label set. This shows that a build leaves Label alone
  // and that a refused build leaves the whole row as it was. The trailing arguments pass no check,
  // no repeat, expected value 0 and one count.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Value));
    TRWmbrReg row;
    row.Label = "kept";
    const TRWmbrReg before = row;
    ASSERT_EQ(BuildDeviceCommand(row, c.Name, c.Value, false, false, 0, 1, Model(0)), c.Ok);
    if (!c.Ok) {
      EXPECT_EQ(row, before);
      continue;
    }
    EXPECT_EQ(row.Func, c.Func);
    EXPECT_EQ(row.Address, c.Address);
    // Count comes from the table row, not from the data: SET_RW_SECTOR is function 6 with two data
    // bytes, yet its count is 123.
    EXPECT_EQ(row.Count, c.Count);
    EXPECT_EQ(row.Data, c.Data);
    // Caption is set to the register name that was looked up.
    EXPECT_EQ(row.Caption, c.Name);
    EXPECT_EQ(row.Label, "kept");
  }
}

// The four arguments after the value land in Check, RepeatUntilEqual, ExpectedValue and Counts.
// The second build on the same row resets all four, so nothing from the first build survives in
// them.
TEST_F(DeviceLookup, BuildDeviceCommandCarriesTheCheckFields) {
  TRWmbrReg row;
  ASSERT_TRUE(BuildDeviceCommand(row, "GET_ROM_STATE", 0, true, true, 7, 0, Model(0)));
  EXPECT_TRUE(row.Check);
  EXPECT_TRUE(row.RepeatUntilEqual);
  EXPECT_EQ(row.ExpectedValue, 7);
  EXPECT_EQ(row.Counts, 0);
  ASSERT_TRUE(BuildDeviceCommand(row, "SET_ACCEL", 5, false, false, 0, 1, Model(0)));
  EXPECT_FALSE(row.Check);
  EXPECT_FALSE(row.RepeatUntilEqual);
  EXPECT_EQ(row.ExpectedValue, 0);
  EXPECT_EQ(row.Counts, 1);
}

// The accepted cases above use only functions 1 to 6 and 16. A row with any of the codes listed
// here, including function 10 from model 1's own table, is refused even though its name is found.
// The same row object is reused across the refused calls.
TEST_F(DeviceLookup, RowsNoRequestPathSendsAreRefused) {
  TRWmbrReg row;
  // Function 10: offered to the editors only.
  EXPECT_FALSE(BuildDeviceCommand(row, "SET_EMERGENCY_DECEL", 100, false, false, 0, 1, Model(1)));
  TDeviceDescription odd;
  for (uint8_t func : {0, 7, 10, 15, 17, 255}) {
    TFieldDescr f;
    f.Id = 1;
    // This is a one-row register map whose single row has Id 1 and the function under test. The
    // name ODD always resolves, so the function code alone decides the refusal.
    f.DC = {func, 0x100, 1, 0, true, "ODD"};
    odd.RegisterMap = {f};
    EXPECT_FALSE(BuildDeviceCommand(row, "ODD", 1, false, false, 0, 1, odd)) << int(func);
  }
  // The voltage states exist from the third model on only for the internal one.
  const bool internalState[] = {false, false, true, true};
  // The arrays are indexed by model. A model that lacks the row refuses the build and returns
  // false, just as for an unknown name.
  const bool supplyState[] = {false, true, true, true};
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(BuildDeviceCommand(row, "GET_INTERNAL_VOLTAGE_STATE", 0, true, false, 1, 0, Model(m)), internalState[m]) << m;
    EXPECT_EQ(BuildDeviceCommand(row, "GET_SUPPLY_VOLTAGE_STATE", 0, true, false, 1, 0, Model(m)), supplyState[m]) << m;
  }
}

// A listed key copies its model whole into d, which the test checks through row 1's group caption;
// several keys map to one model. Any other key, including 0 and all ones, returns false and leaves
// d untouched, as the kept Name shows.
TEST_F(DeviceLookup, SelectDescriptionByKey) {
  const std::pair<uint32_t, const char *> found[] = {
      {0x20001, "KOVA-Tovi ver.2"}, {0x30001, "KOVA-Tovi ver.2"}, {0x2, "KOVA-Tovi ver.3"},
      {0x10002, "KOVA-Tovi ver.3"}, {0x3, "KOVA-Brenn"},          {0x10003, "KOVA-Brenn"},
      {0x4, "KOVA-Cosk"},           {0x10004, "KOVA-Cosk"}};
  for (const auto &[key, name] : found) {
    TDeviceDescription d;
    ASSERT_TRUE(Tables->SelectDescriptionByKey(d, key)) << std::hex << key;
    EXPECT_EQ(d.Name, name);
    EXPECT_FALSE(d.RegisterMap.empty());
    EXPECT_EQ(d.RegisterMap[1].GroupCaption, "Speed settings");
  }
  for (uint32_t key : {0u, 1u, 0x10001u, 0x20002u, 0x5u, 0x20004u, 0xFFFFFFFFu}) {
    TDeviceDescription d;
    d.Name = "unchanged";
    EXPECT_FALSE(Tables->SelectDescriptionByKey(d, key)) << std::hex << key;
    EXPECT_EQ(d.Name, "unchanged");
  }
}

// Groups are scanned in order by their kind. A matching group with an empty code list ends the
// search with "undefined", even when a later group of the same kind holds the code. A matching
// group that lacks the code lets the search go on. Within a group the first duplicate wins, and an
// empty description gives "undefined".
TEST_F(DeviceLookup, DeviceErrorTextStopsAtAnEmptyMatchingGroup) {
  TDeviceDescription d;
  d.Errors = {{1, 0xE004, {}}, {1, 0xE005, {{5, "later group"}}}, {2, 0xE003, {{5, "kind two"}}}};
  EXPECT_EQ(DeviceErrorText(d, 1, 5), "undefined");
  EXPECT_EQ(DeviceErrorText(d, 2, 5), "kind two");
  d.Errors = {{1, 0xE004, {{4, "first"}}}, {1, 0xE005, {{5, "second"}, {5, "duplicate"}}}};
  EXPECT_EQ(DeviceErrorText(d, 1, 5), "second");
  EXPECT_EQ(DeviceErrorText(TDeviceDescription{}, 1, 5), "undefined");
}

// ---------------------------------------------------------------------------------------------
// The current model

TEST(CurrentDevice, EmptyUntilAModelIsApplied) {
  // After loading, CurrentDevice is not null but holds a description with an empty name. Until
  // SetCurrentDevice applies a model, builds fail, lookups miss and error texts are "undefined".
  // After that, the wrappers answer for the applied model alone.
  TDeviceDescriptions tables;
  tables.LoadDeviceDescriptions();
  ASSERT_NE(tables.CurrentDevice(), nullptr);
  EXPECT_TRUE(tables.CurrentDevice()->Name.empty());
  TRWmbrReg row;
  EXPECT_FALSE(tables.BuildCommand(row, "SET_MAX_SPEED", 1, false, false, 0, 1));
  EXPECT_EQ(tables.FindFieldDescr("SET_MAX_SPEED"), TFieldDescr{});
  EXPECT_EQ(tables.DeviceErrorText(1, 0x2036), "undefined");

  tables.SetCurrentDevice(tables.DeviceDescriptions()[2]);
  EXPECT_EQ(tables.CurrentDevice()->Name, "KOVA-Brenn");
  ASSERT_TRUE(tables.BuildCommand(row, "GET_INTERNAL_VOLTAGE_STATE", 0, true, false, 1, 0));
  EXPECT_EQ(row.Address, 0x502F);
  EXPECT_EQ(tables.FindFieldDescr("SET_RUN_CUR").MaxValue, 4200);
  EXPECT_EQ(tables.FindFieldDescrByCaption("WORK CURRENT").DC.Name, "SET_RUN_CUR");
  EXPECT_EQ(tables.FindFieldDescrByDRegister("D385").DC.Name, "SET_EMERGENCY_DECEL");
  EXPECT_EQ(tables.DeviceErrorText(1, 0x2036), "Instruction DIV, division by zero of an integer");

  // A snapshot taken before a replacement stays whole.
  const auto before = tables.CurrentDevice();
  // CurrentDevice hands out a pointer-like snapshot. The test expects the old snapshot to keep its
  // name and 117 rows after the replacement, while new calls see model 0, which refuses the
  // internal voltage state.
  tables.SetCurrentDevice(tables.DeviceDescriptions()[0]);
  EXPECT_EQ(before->Name, "KOVA-Brenn");
  EXPECT_EQ(before->RegisterMap.size(), 117u);
  EXPECT_FALSE(tables.BuildCommand(row, "GET_INTERNAL_VOLTAGE_STATE", 0, true, false, 1, 0));
}

// A reader thread takes snapshots in a loop while this thread replaces the model 400 times,
// cycling through four models. Each snapshot is checked against the map and poll sizes listed for
// its own name, so a snapshot mixing two models counts as torn. The join comes before the final
// check, so every increment has landed.
TEST(CurrentDevice, ReadersSeeOneModelWholeWhileItIsReplaced) {
  TDeviceDescriptions tables;
  tables.LoadDeviceDescriptions();
  const auto &models = tables.DeviceDescriptions();
  tables.SetCurrentDevice(models[0]);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    // Map and poll sizes of each model, which a torn description would mix up.
    const std::map<std::string, std::pair<size_t, size_t>> sizes = {
        {"KOVA-Tovi ver.2", {114, 11}}, {"KOVA-Tovi ver.3", {116, 12}},
        {"KOVA-Brenn", {117, 13}}, {"KOVA-Cosk", {117, 13}}};
    while (!stop.load()) {
      const auto d = tables.CurrentDevice();
      const auto it = sizes.find(d->Name);
      if (it == sizes.end() || d->RegisterMap.size() != it->second.first ||
          d->StatePollList.size() != it->second.second)
        ++torn;
      // The build result is discarded because models 0 and 1 refuse this register. The call only
      // exercises the current model while it is being replaced.
      TRWmbrReg row;
      (void)tables.BuildCommand(row, "GET_INTERNAL_VOLTAGE_STATE", 0, false, false, 0, 0);
    }
  });
  for (int i = 0; i < 400; ++i) tables.SetCurrentDevice(models[i % 4]);
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

TEST(CurrentDevice, InstallsTheInterruptionRangesOfTheModel) {
  {
    TDeviceDescriptions tables;
    tables.LoadDeviceDescriptions();
    tables.SetCurrentDevice(tables.DeviceDescriptions()[3]);
    const auto provider = GetInterruptionProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->InterruptionInstructionCode(), GetInstructionCode("I"));
    std::vector<std::tuple<std::string, int32_t, int32_t>> ranges;
    for (const TInterruptionRange &r : provider->InterruptionRanges())
      ranges.emplace_back(r.Mnemonic, r.FirstIndex, r.LastIndex);
    const std::vector<std::tuple<std::string, int32_t, int32_t>> expected = {
        {"I", 0, 0}, {"I", 1, 100}, {"I", 1000, 1007}, {"I", 2000, 2001},
        {"EI", 0, 0}, {"DI", 0, 0}, {"IRET", 0, 0}, {"FEND", 0, 0}};
    EXPECT_EQ(ranges, expected);
    // The operand check of the program model now follows the model.
    const uint16_t code = GetInstructionCode("I");
    EXPECT_TRUE(CheckSingleOperand({OpTypeEmpty, 1007, OpTypeNull, 0}, 1, code));
    EXPECT_FALSE(CheckSingleOperand({OpTypeEmpty, 1008, OpTypeNull, 0}, 1, code));
    EXPECT_TRUE(CheckSingleOperand({OpTypeEmpty, 2001, OpTypeNull, 0}, 1, code));
    EXPECT_FALSE(CheckSingleOperand({OpTypeEmpty, 101, OpTypeNull, 0}, 1, code));
  }
  EXPECT_EQ(GetInterruptionProvider(), nullptr);
}

// Loading calls the filler hook once per model, four times in all. It also gives each model a copy
// of the decoder hook, which the test checks by its stored target type. The decoder is never
// called here; its 34-byte test only gives it a body. One more call through the current model's
// filler raises the count to five.
TEST(LoadDeviceDescriptions, RunsTheTableFillerOncePerModelAndSharesTheDecoder) {
  int fills = 0;
  TDeviceHooks hooks;
  hooks.InitInstructionTable = [&] {
    ++fills;
    FillInstructionTable();
  };
  hooks.DecodeProgramInstruction = [](TDebugInstruction &, std::span<const uint8_t> data) {
    return data.size() == 34;
  };
  TDeviceDescriptions tables;
  tables.LoadDeviceDescriptions(hooks);
  EXPECT_EQ(fills, 4);
  for (const TDeviceDescription &d : tables.DeviceDescriptions()) {
    ASSERT_TRUE(d.InitInstructionTable);
    ASSERT_TRUE(d.DecodeProgramInstruction);
    EXPECT_EQ(d.DecodeProgramInstruction.target_type(), hooks.DecodeProgramInstruction.target_type());
  }
  // Applying a model rebuilds the table through the model's own filler.
  tables.SetCurrentDevice(tables.DeviceDescriptions()[1]);
  tables.CurrentDevice()->InitInstructionTable();
  EXPECT_EQ(fills, 5);
}

} // namespace
