// The Modbus facade: the request lists it builds, register lookup by name, and submission end to
// end against the simulated driver (starting at once, following, refusing, superseding a read).
#include "LinkTestSupport.h"

#include <thread>

#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

using namespace std::chrono_literals;

namespace {

// Fields in TDC_Record order: function, address, register count, value, the valid flag (always
// true here) and the name.
TDC_Record Record(uint8_t func, uint16_t address, uint8_t count, int32_t value = 0, const char *name = "R") {
  return TDC_Record{func, address, count, value, true, name};
}

// The window call that a successful command sequence leaves.
const std::string Successful = "lblCommunicationResult=Data transfer result:  successful|0,255,0";

} // namespace

// ---- Request lists ----------------------------------------------------------------------------

TEST(ModbusFacadeLists, DirectCommandStartsWithTheRunStateCheckThenItsRows) {
  // Arguments, as the two calls show: with the run-state check, expecting STOP (true gives
  // ExpectedValue 0, false gives 1), and without read-back. The check row at 0xF001 is always
  // first. 65546 = 0x0001000A goes out low word first as {00 0A, 00 01}.
  TRegistersArray rows;
  ASSERT_TRUE(BuildDirectCommandRows(true, true, false, {Record(16, 0x5000, 2, 65546, "SET_MAX_SPEED")}, rows));
  ASSERT_EQ(rows.size(), 2u);
  TRWmbrReg check;
  check.Func = 2;
  check.Address = 0xF001;
  check.Count = 1;
  check.Counts = 0;
  check.Caption = "GET_RUN_STOP";
  check.Check = true;
  check.ExpectedValue = 0; // STOP
  EXPECT_EQ(rows[0], check);
  EXPECT_EQ(rows[1].Func, 16);
  EXPECT_EQ(rows[1].Address, 0x5000);
  EXPECT_EQ(rows[1].Count, 2);
  EXPECT_EQ(rows[1].Counts, 1);
  EXPECT_FALSE(rows[1].Check);
  EXPECT_EQ(rows[1].Data, (std::vector<uint8_t>{0x00, 0x0A, 0x00, 0x01}));

  // Expecting RUN, without the check.
  ASSERT_TRUE(BuildDirectCommandRows(false, false, false, {Record(6, 0x5004, 1, 0x1234)}, rows));
  EXPECT_FALSE(rows[0].Check);
  EXPECT_EQ(rows[0].ExpectedValue, 1);
  EXPECT_EQ(rows[1].Data, (std::vector<uint8_t>{0x12, 0x34}));
}

// With read-back, each command row is followed by a read of the same address and count: function 1
// after coil writes (5, 15), function 3 after register writes (6, 16). One check plus two pairs
// gives five rows, with Counts 1 on command rows and 0 on read-backs.
TEST(ModbusFacadeLists, ReadBackRowFollowsEachCommandRow) {
  struct TCase {
    uint8_t Func;
    uint8_t ReadBackFunc;
  };
  for (const TCase c : {TCase{5, 1}, TCase{6, 3}, TCase{15, 1}, TCase{16, 3}}) {
    SCOPED_TRACE(c.Func);
    TRegistersArray rows;
    ASSERT_TRUE(BuildDirectCommandRows(true, false, true, {Record(c.Func, 0x5010, 1, 1), Record(c.Func, 0x5011, 1, 0)},
                                       rows));
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i : {1u, 3u}) {
      EXPECT_EQ(rows[i].Func, c.Func);
      EXPECT_EQ(rows[i].Counts, 1);
      EXPECT_EQ(rows[i + 1].Func, c.ReadBackFunc);
      EXPECT_EQ(rows[i + 1].Address, rows[i].Address);
      EXPECT_EQ(rows[i + 1].Count, rows[i].Count);
      EXPECT_EQ(rows[i + 1].Counts, 0);
      EXPECT_FALSE(rows[i + 1].Check);
    }
  }
}

// A valid first record comes before each bad one. The builders return false and leave rows exactly
// as they were, so nothing from the list is kept.
TEST(ModbusFacadeLists, RecordsOfTheWrongKindBuildNothing) {
  const TRegistersArray kept{ReadRow(4, 0x1234)};
  struct TCase {
    const char *What;
    TDC_Record Rec;
    bool Command; // a direct command, else a read
  };
  const TCase cases[] = {
      {"read as a command", Record(3, 0x5000, 2), true},
      {"function 10 as a command", Record(10, 0x5048, 2), true},
      {"no function", TDC_Record{}, true},
      {"three registers", Record(16, 0x5000, 3), true},
      {"no registers", Record(6, 0x5000, 0), true},
      {"write as a read", Record(6, 0x5000, 1), false},
      {"no function as a read", TDC_Record{}, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    TRegistersArray rows = kept;
    const TDC_Records_Array records{Record(c.Command ? 6 : 3, 0x5004, 1), c.Rec};
    EXPECT_FALSE(c.Command ? BuildDirectCommandRows(true, false, true, records, rows) : BuildReadRows(records, rows));
    EXPECT_EQ(rows, kept);
  }
}

// Both fixed record lists are compared whole. BuildReadRows makes one Counts=1 row per record, in
// list order.
TEST(ModbusFacadeLists, ConnectChainReadsFixedVersionRegisters) {
  const TDC_Records_Array versions{{4, 0x8005, 2, 0, true, "GET_BOOTLOADER"},
                                   {4, 0x8003, 2, 0, true, "GET_FW"},
                                   {4, 0x8001, 2, 0, true, "GET_HW"}};
  const TDC_Records_Array maps{{4, 0x8009, 1, 0, true, "GET_CMD_LIST_VERSION"},
                               {4, 0x800A, 1, 0, true, "GET_OPERAND_LIST_VERSION"},
                               {4, 0x8007, 2, 0, true, "GET_REGMAP_VERSION"}};
  EXPECT_EQ(VersionInfoRecords(), versions);
  EXPECT_EQ(MapsInfoRecords(), maps);
  TRegistersArray rows;
  ASSERT_TRUE(BuildReadRows(versions, rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (TRWmbrReg{.Address = 0x8001, .Count = 2, .Counts = 1, .Caption = "GET_HW", .Func = 4}));
}

// Loads the device descriptions and makes the third one current. A match overwrites every field of
// the record passed in. An unknown name resets it to the invalid record named "aName", and the
// lookup respects case.
TEST(ModbusFacadeLists, FindDCRecordLooksTheNameUpInTheCurrentModel) {
  TDeviceDescriptions devices;
  devices.LoadDeviceDescriptions();
  devices.SetCurrentDevice(devices.DeviceDescriptions()[2]);

  TDC_Record record{1, 2, 3, 4, true, "old"};
  FindDCRecord("SET_MAX_SPEED", record, devices);
  EXPECT_EQ(record, (TDC_Record{16, 0x5000, 2, 100, true, "SET_MAX_SPEED"}));

  FindDCRecord("NO_SUCH_REGISTER", record, devices);
  EXPECT_EQ(record, (TDC_Record{0, 0, 0, 0, false, "aName"}));
  // Names are exact: case counts.
  FindDCRecord("set_max_speed", record, devices);
  EXPECT_FALSE(record.Valid);
  // A row models 2 to 4 add.
  EXPECT_TRUE(FindDCRecord("GET_INTERNAL_VOLTAGE_STATE", *devices.CurrentDevice()).Valid);
  EXPECT_FALSE(FindDCRecord("GET_INTERNAL_VOLTAGE_STATE", devices.DeviceDescriptions()[0]).Valid);
}

// ---- Submission end to end --------------------------------------------------------------------

namespace {

// Loads the named model image into the simulator, so reads answer with that model's values. Named
// looks each name up in the current device.
class ModbusFacade : public FacadeFixture {
protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    if (HasFatalFailure()) return;
    SlowLine(); // the cases compare the frames one by one
    ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.2"));
  }
  TModBus &ModBus() { return Shared->ModBus; }
  TDC_Record Named(const char *name) { return FindDCRecord(name, *Devices.CurrentDevice()); }
  void WaitIdle() {
    ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
    Settle();
  }
};

} // namespace

// The check frame's LRC is 0x100 - (01+02+F0+01+00+01 = 0xF5) = 0B. In the write, 65546 lands as
// 0x000A at 0x5000 and 0x0001 at 0x5001. The command turns polling off first and on again at the
// end.
TEST_F(ModbusFacade, DirectValueWithFunction16SendsLowWordFirstAfterTheRunStateCheck) {
  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandValue(true, true, false, 65546, Named("SET_MAX_SPEED")); }));
  WaitIdle();
  EXPECT_EQ(Frames(), (std::vector<std::string>{":0102F00100010B\r\n", ":01105000000204000A00018E\r\n"}));
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5000), 0x000A);
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5001), 0x0001);
  EXPECT_EQ(Window.Calls().front(), "TimerGetState=off");
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");
  EXPECT_TRUE(Window.Has(Successful));
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Log.Has(TLogKind::Plain, "...")); // the frame thread ran for the rows
}

// The check expects RUN but the driver is in STOP, so only the check frame goes out. With the
// check off (first argument false), the same record is sent.
TEST_F(ModbusFacade, RunStateThatDiffersStopsTheCommandBeforeItsRows) {
  // Expects RUN; the driver is in STOP.
  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandRecord(true, false, false, Named("SET_HARD_STOP")); }));
  WaitIdle();
  EXPECT_EQ(Frames(), std::vector<std::string>{":0102F00100010B\r\n"});
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"Data transfer not finished, line: 0"});
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");

  // Without the check the same command goes out in STOP as well.
  Sim.ClearRequests();
  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandRecord(false, false, false, Named("SET_HARD_STOP")); }));
  WaitIdle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Address, Named("SET_HARD_STOP").Address);
  EXPECT_EQ(requests[1].Function, Named("SET_HARD_STOP").Func);
}

// With RUN set, the check passes. Each write (250 = 0x00FA at 0x5004, 0 at 0x500A) is followed by
// a function 3 read-back. Only the check and the two read-backs produce replies, so there are
// three.
TEST_F(ModbusFacade, ListWithReadBackWritesThenReadsEachRegister) {
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN
  TDC_Record accel = Named("SET_ACCEL");
  accel.Value = 250;
  TDC_Record dir = Named("SET_DIR");
  dir.Value = 0;
  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandList(true, false, true, {accel, dir}); }));
  WaitIdle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].Function, 2);
  EXPECT_EQ(requests[1].Function, 6);
  EXPECT_EQ(requests[1].Data, (std::vector<uint8_t>{0x00, 0xFA}));
  EXPECT_EQ(requests[2].Function, 3);
  EXPECT_EQ(requests[2].Address, 0x5004);
  EXPECT_EQ(requests[3].Address, 0x500A);
  EXPECT_EQ(requests[4].Function, 3);
  // The read-back rows reach the device state; the writes do not.
  EXPECT_EQ(ReplyValue(3, 0x5004), 250);
  EXPECT_EQ(ReplyValue(3, 0x500A), 0);
  EXPECT_EQ(ReplyValue(2, 0xF001), 1);
  EXPECT_EQ(RepliesSoFar().size(), 3u);
}

// Three refusals: a read record sent as a command, an unknown name, and a read list holding a
// write. Each returns false before any traffic, thread, Busy flag or window call.
TEST_F(ModbusFacade, CommandOfTheWrongKindSubmitsNothing) {
  EXPECT_FALSE(OnMain([&] { return ModBus().SendDirectCommandRecord(true, false, false, Named("GET_MAX_SPEED")); }));
  EXPECT_FALSE(OnMain([&] { return ModBus().SendDirectCommandValue(true, false, false, 1, Named("NO_SUCH")); }));
  EXPECT_FALSE(OnMain([&] { return ModBus().SendReadCommand({Named("GET_MAX_SPEED"), Named("SET_MAX_SPEED")}); }));
  Settle();
  EXPECT_EQ(Sim.RequestCount(), 0u);
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_TRUE(Window.Calls().empty()); // polling stays as it was
}

// The slave id is set on the simulator, the panel and ModBus alike. Every frame carries 7, and the
// values come from the loaded model image.
TEST_F(ModbusFacade, ReadCommandReadsTheRecordsForThePanelsSlave) {
  Sim.SetSlave(7);
  PanelSlave = 7;
  ModBus().SlaveId = 7;
  const TDC_Records_Array records{Named("GET_ASCII_RTU"), Named("GET_BAUDRATE"), Named("GET_PARITY"), Named("GET_ID")};
  EXPECT_TRUE(OnMain([&] { return ModBus().SendReadCommand(records); }));
  WaitIdle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].Slave, 7);
    EXPECT_EQ(requests[i].Function, records[i].Func);
    EXPECT_EQ(requests[i].Address, records[i].Address);
  }
  EXPECT_EQ(ReplyValue(3, 0x8100), 115200);
  EXPECT_EQ(ReplyValue(3, 0x8102), 2);
  EXPECT_TRUE(Window.Has(Successful));
}

// The first command's check reply is held 350 ms. The second command therefore follows, waiting 2
// * 1610 ms for the first command's check and write rows. A third submission and a status read are
// both refused while two sequences are queued. Holding 10 at 0x5004 shows the refused value 30
// never went out.
TEST_F(ModbusFacade, SecondCommandFollowsAndAThirdIsRefused) {
  SlowLine();
  // The first command's run check is answered late, so it still runs while the test submits.
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0xF001, .DelayMs = 350});
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN
  TDC_Record first = Named("SET_ACCEL");
  first.Value = 10;
  TDC_Record second = Named("SET_DECEL");
  second.Value = 20;
  ASSERT_TRUE(OnMain([&] { return ModBus().SendDirectCommandRecord(true, false, false, first); }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  const auto running = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(running);

  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandRecord(true, false, false, second); }));
  const auto follower = Pointer(Shared->RWRegistersThread);
  EXPECT_EQ(Pointer(Shared->PrevRWRegistersThread), running);
  ASSERT_NE(follower, running);
  EXPECT_TRUE(follower->WaitForPrevious);
  EXPECT_EQ(follower->WaitTime, 2 * 1610); // the running command's two rows
  EXPECT_EQ(follower->Label, "SendDirectCommand - 2");
  EXPECT_TRUE(running->HasFollower);

  EXPECT_FALSE(OnMain([&] { return ModBus().SendDirectCommandValue(true, false, false, 30, first); }));
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{std::string(MsgCommandNotSent)});
  // A status read is refused while they run.
  EXPECT_FALSE(OnMain([&] { return ModBus().SubmitRegisterRequest(false, 1, {ReadRow(2, 0x1000, 8)}, false, "Poll"); }));
  EXPECT_EQ(Log.Errors().back(), MsgStatusNotRead);

  ASSERT_TRUE(follower->Finished() || Shared->EventSequenceIdle.WaitFor(10000));
  Settle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Address, 0x5004);
  EXPECT_EQ(requests[1].Data, (std::vector<uint8_t>{0, 10}));
  EXPECT_EQ(requests[2].Address, 0xF001);
  EXPECT_EQ(requests[3].Address, 0x5005);
  EXPECT_EQ(requests[3].Data, (std::vector<uint8_t>{0, 20}));
  EXPECT_EQ(Sim.Value(TSimSpace::HoldingRegisters, 0x5004), 10); // the refused one never went out
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_EQ(Shared->RWRegistersThread, nullptr);
  EXPECT_EQ(Shared->PrevRWRegistersThread, nullptr);
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");
}

// 770 gives a reply time-out of 800 ms, and the request time-out is 300 ms. The hold keeps the
// 0x1000 reply back until the read thread has finished. readKnown is needed because `read` is
// assigned on the test thread only after the first request arrives.
TEST_F(ModbusFacade, CommandSupersedesAStatusReadThatWaitsForAnAnswer) {
  // The status read's first row is answered only once the read has given up waiting for it
  // (request time-out 300 ms), yet well before the frame thread would ask again (reply time-out
  // 800 ms); the command that came meanwhile follows.
  Common.SetResponseHandleTimeout1(770);
  ASSERT_EQ(Common.ResponseTimeout(), 800);
  Common.SetTotalTimeout(300);
  std::shared_ptr<TRWRegistersThread> read;
  TEvent readKnown;
  TSimFault late{.Kind = TSimFaultKind::Late, .Address = 0x1000, .DelayMs = 0};
  late.Hold = [&] {
    if (readKnown.WaitFor(5000)) read->WaitFinished(5000);
  };
  Sim.AddFault(late);
  ASSERT_TRUE(OnMain([&] {
    return ModBus().SubmitRegisterRequest(false, 1, {ReadRow(2, 0x1000, 8), ReadRow(2, 0x2000, 8)}, false,
                                          "TimerGetStateTimer + tag=0");
  }));
  ASSERT_TRUE(Sim.WaitForRequests(1, 5000));
  read = Pointer(Shared->RWRegistersThread);
  readKnown.Set();
  ASSERT_TRUE(read);

  EXPECT_TRUE(OnMain([&] { return ModBus().SendDirectCommandRecord(false, false, false, Named("SET_SLOW_STOP")); }));
  EXPECT_TRUE(read->Superseded);
  EXPECT_TRUE(ModBus().Busy);
  const auto command = Pointer(Shared->RWRegistersThread);
  // The command waits twice the 300 ms request time-out, one per row of the read it supersedes.
  EXPECT_EQ(command->WaitTime, 2 * 300);

  ASSERT_TRUE(Sim.WaitForRequests(3, 5000));
  WaitIdle();
  const auto requests = Sim.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Address, 0x1000);
  EXPECT_EQ(requests[1].Address, 0xF001); // the read's second row never went out
  EXPECT_EQ(requests[2].Address, Named("SET_SLOW_STOP").Address);
  EXPECT_FALSE(Log.Has(TLogKind::Error, std::string(MsgCommandNotSent)));
  EXPECT_TRUE(Window.Has(Successful));
  EXPECT_FALSE(ModBus().Busy);
}

// ReadRegisters is called from a plain worker thread. The slave id is still read on the main
// thread, and polling is turned off first.
TEST_F(ModbusFacade, SubmissionFromAWorkerThreadReadsTheSlaveOnTheMainThread) {
  bool submitted = false;
  std::thread worker([&] { submitted = ModBus().ReadRegisters("FastReadProgFromController2 - part 1 ", {Named("GET_RUN_STOP")}); });
  worker.join();
  EXPECT_TRUE(submitted);
  WaitIdle();
  EXPECT_TRUE(SlaveReadOnMainThread);
  EXPECT_EQ(Window.Calls().front(), "TimerGetState=off");
  EXPECT_EQ(Sim.RequestCount(), 1u);
  EXPECT_EQ(ReplyValue(2, 0xF001), 0);
}

// With nothing running, a status read starts at once. Its reply (2 from the model image) is
// stored, but polling and the result label are left untouched.
TEST_F(ModbusFacade, StatusReadStartsOnlyWhenNothingRuns) {
  EXPECT_TRUE(OnMain([&] { return ModBus().SubmitRegisterRequest(false, 1, {ReadRow(4, 0x5037)}, false, "Poll"); }));
  WaitIdle();
  EXPECT_EQ(ReplyValue(4, 0x5037), 2);
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_FALSE(Window.Has("TimerGetState=off")); // a read leaves the poll timer alone
  EXPECT_FALSE(Window.Has(Successful));          // and shows no result when it succeeds
}

// The hook submits a command exactly once, while the read's only reply is being dispatched.
// Because the command's check reply is held, Busy must still be set after the read ends. The
// frames show the read (LRC 01+02+10+00+00+08 = 0x1B, giving E5) and then the command's check.
TEST_F(ModbusFacade, AStatusReadSupersededAtItsLastReplyLeavesTheLinkBusyForTheCommand) {
  // The command's reply is held, so the link is still the command's when the read has ended.
  Sim.AddFault({.Kind = TSimFaultKind::Late, .Address = 0xF001, .DelayMs = 350});
  bool submitted = false;
  OnReply = [&](uint16_t reg) {
    // The read's last reply is being dispatched: a command comes now.
    if (reg != 0x1000 || submitted) return;
    submitted = ModBus().SubmitRegisterRequest(true, 1, {ReadRow(2, 0xF001)}, true, "Command");
  };
  ASSERT_TRUE(OnMain([&] {
    return ModBus().SubmitRegisterRequest(false, 1, {ReadRow(2, 0x1000, 8)}, false, "TimerGetStateTimer + tag=0");
  }));
  const auto read = Pointer(Shared->RWRegistersThread);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->WaitFinished(10000));
  ASSERT_TRUE(Sim.WaitForRequests(2, 5000));
  Dispatch.Drain();
  EXPECT_TRUE(submitted);
  EXPECT_TRUE(ModBus().Busy) << "the superseded read released the link under the command";
  ASSERT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
  Settle();
  EXPECT_FALSE(ModBus().Busy);
  EXPECT_EQ(Frames(), (std::vector<std::string>{":010210000008E5\r\n", ":0102F00100010B\r\n"}));
}
