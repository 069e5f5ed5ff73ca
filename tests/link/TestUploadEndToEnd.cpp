// The program upload end to end: the rows the upload builds go through the Modbus facade, the
// sequence thread and the serial line into the simulated driver's program memory. The driver's
// memory must hold, line by line, the bytes the line assembler gives; the driver must see the
// protocol's requests in order, busy reads repeated until the memory is idle; a driver in RUN,
// one that reports a write error and one that stops answering end the upload as a failure.
#include "LinkTestSupport.h"

#include <cstdio>
#include <map>

#include "HexText.h"
#include "UnitModbus.h"
#include "UnitProgramUpload.h"

namespace {

const std::string Successful = "lblCommunicationResult=Data transfer result:  successful|0,255,0";
const std::string Failed = "lblCommunicationResult=Data transfer result: failed |255,0,0";

// Instructions of several kinds, an index register, a label and a jump to it, with comments
// and blank lines between them.
const std::vector<std::string> Program{
    "LD X0 // start",
    "AND M5B7",
    "",
    "P 5",
    "  OUT Y0 ; lamp",
    "// a comment line",
    "MOV K5@A3 D10B7",
    "\tTMR T0 K100",
    "CJ P5",
    "END",
};

// What the driver must store for each instruction line, in order.
std::vector<std::vector<uint8_t>> Assembled(const std::vector<std::string> &lines) {
  std::vector<std::vector<uint8_t>> program;
  for (const std::string &line : lines) {
    uint8_t code = 0;
    if (!IsInstructionLine(line, code)) continue;
    TStrToPort bytes;
    EXPECT_EQ(AssembleILLine(InstructionPartOf(line), bytes), AsmOk) << line;
    EXPECT_EQ(bytes.size(), EncodedInstructionSize) << line;
    program.push_back(bytes);
  }
  return program;
}

// One request as the driver logs it: function, address, quantity and written bytes.
std::string Request(int function, uint16_t address, uint16_t count, const std::vector<uint8_t> &data = {}) {
  char head[32];
  std::snprintf(head, sizeof head, "%02d %04X x%u", function, address, count);
  return data.empty() ? std::string(head) : std::string(head) + " " + Hex(data);
}

std::string Request(const TSimRequest &r) { return Request(r.Function, r.Address, r.Count, r.Data); }

const std::vector<uint8_t> On{0xFF, 0x00};
const std::vector<uint8_t> Off{0x00, 0x00};

struct TExpectedUpload {
  bool Service = false;
  bool Protection = false;
  int BusyReads = 0; // busy answers of the memory state after the start and after each store
};

// The requests of an upload as the driver must see them: the head that puts the memory into
// write mode, five requests an instruction, the protection coil.
std::vector<std::string> ExpectedRequests(const std::vector<std::vector<uint8_t>> &program, const TExpectedUpload &how) {
  std::vector<std::string> log;
  const auto waitIdle = [&](int busy) {
    for (int i = 0; i <= busy; ++i) log.push_back(Request(2, 0xF000, 1));
  };
  log.push_back(Request(2, 0xF001, 1));                        // in STOP?
  log.push_back(Request(5, 0xF005, 1, On));                    // write
  log.push_back(Request(5, 0xF006, 1, how.Service ? On : Off)); // which program
  waitIdle(0);
  log.push_back(Request(5, 0xF003, 1, On)); // start of the write
  waitIdle(how.BusyReads);
  log.push_back(Request(2, 0xE000, 1));
  for (size_t j = 0; j < program.size(); ++j) {
    log.push_back(Request(6, 0xF100, 1, {static_cast<uint8_t>(j >> 8), static_cast<uint8_t>(j & 0xFF)}));
    log.push_back(Request(16, 0xF300, 21, program[j]));
    log.push_back(Request(5, 0xF000, 1, On)); // store
    waitIdle(how.BusyReads);
    log.push_back(Request(2, 0xE000, 1));
  }
  if (how.Protection) log.push_back(Request(5, how.Service ? 0xF002 : 0xF001, 1, Off));
  return log;
}

class UploadEndToEnd : public FacadeFixture {
protected:
  void SetUp() override {
    FacadeFixture::SetUp();
    if (HasFatalFailure()) return;
    SlowLine(); // the cases compare the driver's requests one by one
    ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.2"));
  }

  TSimProgramMemory &Memory() { return Sim.ProgramMemory(); }

  // Builds the rows as the upload button does and submits them as its one command sequence.
  TProgramUpload Upload(const std::vector<std::string> &lines, TProgramKind program = TProgramKind::Main,
                        bool protection = false) {
    const std::shared_ptr<const TDeviceDescription> device = Devices.CurrentDevice();
    TProgramUploadOptions options;
    options.Program = program;
    options.ReadingProtection = protection;
    options.MaxInstructions = ProgramMemoryLines(*device, program);
    TProgramUpload upload = BuildProgramUpload(lines, options, RegisterLookupOf(*device));
    EXPECT_EQ(upload.Status, TProgramUploadStatus::Ready) << upload.Message;
    EXPECT_TRUE(OnMain([&] {
      TModBus &modBus = Shared->ModBus;
      return modBus.SubmitRegisterRequest(true, modBus.SlaveAddress(), upload.Rows, true,
                                          std::string(ProgramUploadLabel));
    }));
    EXPECT_TRUE(Shared->EventSequenceIdle.WaitFor(20000));
    Settle();
    return upload;
  }

  std::vector<std::string> Requests() const {
    std::vector<std::string> log;
    for (const TSimRequest &r : Sim.Requests()) log.push_back(Request(r));
    return log;
  }

  // The stored program as a list, by line.
  std::map<uint16_t, std::string> Stored(TSimProgram program) {
    std::map<uint16_t, std::string> lines;
    for (const auto &[line, bytes] : Memory().Lines(program)) lines[line] = Hex(bytes);
    return lines;
  }
  static std::map<uint16_t, std::string> Lines(const std::vector<std::vector<uint8_t>> &program, size_t count) {
    std::map<uint16_t, std::string> lines;
    for (size_t j = 0; j < count && j < program.size(); ++j) lines[static_cast<uint16_t>(j)] = Hex(program[j]);
    return lines;
  }

  void ExpectFailedWithoutSuccess() {
    EXPECT_TRUE(Window.Has(Failed));
    EXPECT_FALSE(Window.Has(Successful));
    EXPECT_EQ(Shared->ModBus.SequenceFailed, 1);
    EXPECT_EQ(Shared->ModBus.FailedSequenceCount, 1);
    EXPECT_FALSE(Shared->ModBus.Busy);
  }
};

} // namespace

TEST_F(UploadEndToEnd, TheDriverStoresEachInstructionExactlyAsAssembled) {
  const auto program = Assembled(Program);
  ASSERT_EQ(program.size(), 8u);
  const TProgramUpload upload = Upload(Program);
  ASSERT_EQ(upload.Rows.size(), 7u + 5u * 8u);

  EXPECT_EQ(Requests(), ExpectedRequests(program, {}));
  EXPECT_EQ(Stored(TSimProgram::Main), Lines(program, program.size()));
  EXPECT_TRUE(Memory().Lines(TSimProgram::Service).empty());
  EXPECT_EQ(Memory().WritesStarted(), 1);
  // No protection asked for: the new program can be read back.
  EXPECT_EQ(Sim.Value(TSimSpace::Coils, 0xF001), 1);

  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Window.Has(Successful));
  EXPECT_EQ(Window.Last("lblCommandsTransfered"), "lblCommandsTransfered=Commands transferred: 8");
  EXPECT_EQ(Window.Calls().front(), "TimerGetState=off");
  EXPECT_EQ(Window.Last("TimerGetState"), "TimerGetState=on");
  EXPECT_EQ(Shared->ModBus.SequenceFailed, 0);
  EXPECT_FALSE(Shared->ModBus.Busy);
  EXPECT_TRUE(Prompt.Messages().empty());
}

TEST_F(UploadEndToEnd, ServiceProgramWithProtectionWaitsOutTheBusyMemory) {
  Memory().SetBusyReads(2);
  const std::vector<std::string> lines{"LD X1", "OUT Y1", "END"};
  const auto program = Assembled(lines);
  Upload(lines, TProgramKind::Service, true);

  EXPECT_EQ(Requests(), ExpectedRequests(program, {.Service = true, .Protection = true, .BusyReads = 2}));
  EXPECT_EQ(Memory().BusyReadsServed(), 2 * (1 + 3));
  EXPECT_EQ(Stored(TSimProgram::Service), Lines(program, program.size()));
  EXPECT_TRUE(Memory().Lines(TSimProgram::Main).empty());
  EXPECT_EQ(Sim.Value(TSimSpace::Coils, 0xF002), 0); // protected
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(Window.Has(Successful));
  EXPECT_EQ(Window.Last("lblCommandsTransfered"), "lblCommandsTransfered=Commands transferred: 3");
}

TEST_F(UploadEndToEnd, ASecondUploadReplacesTheWholeProgram) {
  Upload(Program);
  Sim.ClearRequests();
  const std::vector<std::string> shorter{"LD X2", "END"};
  Upload(shorter);
  const auto program = Assembled(shorter);
  EXPECT_EQ(Requests(), ExpectedRequests(program, {}));
  EXPECT_EQ(Stored(TSimProgram::Main), Lines(program, program.size()));
}

TEST_F(UploadEndToEnd, ADriverInRunGetsNothingWritten) {
  Sim.SetBit(TSimSpace::DiscreteInputs, 0xF001, true);
  Upload(Program);
  EXPECT_EQ(Requests(), std::vector<std::string>{Request(2, 0xF001, 1)});
  EXPECT_EQ(Memory().WritesStarted(), 0);
  EXPECT_TRUE(Memory().Lines(TSimProgram::Main).empty());
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"Data transfer not finished, line: 0"});
  ExpectFailedWithoutSuccess();
}

TEST_F(UploadEndToEnd, AWriteErrorEndsTheUploadAtThatInstruction) {
  const auto program = Assembled(Program);
  Memory().FailStoreOf(TSimProgram::Main, 2);
  Upload(Program);

  // Everything up to the error check after the third instruction, nothing after it.
  std::vector<std::string> expected = ExpectedRequests(program, {});
  expected.resize(7 + 5 * 3);
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(Stored(TSimProgram::Main), Lines(program, 2));
  EXPECT_EQ(Sim.Value(TSimSpace::InputRegisters, 0xE002), 5); // failed to write to the main program
  EXPECT_EQ(Log.Errors(), std::vector<std::string>{"Data transfer not finished, line: 21"});
  EXPECT_EQ(Window.Last("lblCommandsTransfered"), "lblCommandsTransfered=Commands transferred: 3");
  ExpectFailedWithoutSuccess();
}

TEST_F(UploadEndToEnd, ADriverThatStopsAnsweringMidUploadFailsAndClosesTheLine) {
  // The frame thread gives up after its three waits; the sequence's own wait ends well after.
  Common.SetTotalTimeout(Common.TotalTimeout() + 1000);
  const auto program = Assembled(Program);
  // Silent from the instruction window of the third instruction on (row 18).
  Sim.AddFault({.Kind = TSimFaultKind::NoAnswer, .Skip = 18, .Times = -1});
  Upload(Program);

  std::vector<std::string> expected = ExpectedRequests(program, {});
  expected.resize(18);
  for (int attempt = 0; attempt < 3; ++attempt) expected.push_back(Request(16, 0xF300, 21, program[2]));
  EXPECT_EQ(Requests(), expected);
  // The window reached the driver but was never stored.
  EXPECT_EQ(Stored(TSimProgram::Main), Lines(program, 2));

  const auto errors = Log.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "No answer!"), 3);
  EXPECT_EQ(errors.back(), "No response to command sequence 1, line: 18");
  EXPECT_EQ(Prompt.Messages(),
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
  EXPECT_FALSE(Shared->SerialPort.IsOpen());
  EXPECT_TRUE(Window.Has("btnConnectComPort=Connect"));
  EXPECT_EQ(Window.Last("lblCommunicationState"), "lblCommunicationState=Not Connected");
  EXPECT_EQ(Window.Last("lblCommandsTransfered"), "lblCommandsTransfered=Commands transferred: 3");
  ExpectFailedWithoutSuccess();
}

// ---- The simulated program memory on its own --------------------------------------------------

namespace {

// A request PDU: function, address, then the value or the quantity and the data.
std::vector<uint8_t> Pdu(uint8_t function, uint16_t address, uint16_t value, const std::vector<uint8_t> &data = {}) {
  std::vector<uint8_t> pdu{function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  if (function == 16) {
    pdu.push_back(static_cast<uint8_t>(data.size()));
    pdu.insert(pdu.end(), data.begin(), data.end());
  }
  return pdu;
}

// The value of a one-bit read.
int Bit(TSimDriver &sim, uint16_t address) {
  const auto reply = sim.Execute(Pdu(2, address, 1));
  return reply && reply->size() == 3 ? (*reply)[2] & 1 : -1;
}

} // namespace

TEST(SimProgramMemory, StoresOnlyInAStartedWriteAndReportsTheRest) {
  TSimDriver sim;
  LoadBaseImage(sim);
  std::vector<uint8_t> window(42);
  for (size_t i = 0; i < window.size(); ++i) window[i] = static_cast<uint8_t>(i + 1);
  const auto store = [&](uint16_t line) {
    sim.Execute(Pdu(6, 0xF100, line));
    sim.Execute(Pdu(16, 0xF300, 21, window));
    sim.Execute(Pdu(5, 0xF000, 0xFF00));
  };

  // Not in write mode: the store is refused with the write error of the main program.
  store(0);
  EXPECT_TRUE(sim.ProgramMemory().Lines(TSimProgram::Main).empty());
  EXPECT_EQ(Bit(sim, 0xE000), 1);
  EXPECT_EQ(sim.Value(TSimSpace::InputRegisters, 0xE002), 5);

  LoadBaseImage(sim); // errors cleared
  sim.ProgramMemory().SetBusyReads(1);
  sim.Execute(Pdu(5, 0xF005, 0xFF00)); // write
  sim.Execute(Pdu(5, 0xF006, 0x0000)); // main
  sim.Execute(Pdu(5, 0xF003, 0xFF00)); // start
  EXPECT_EQ(Bit(sim, 0xF000), 1);
  EXPECT_EQ(Bit(sim, 0xF000), 0);
  store(7);
  EXPECT_EQ(Bit(sim, 0xF000), 1);
  EXPECT_EQ(Bit(sim, 0xF000), 0);
  EXPECT_EQ(Bit(sim, 0xE000), 0);
  EXPECT_EQ(sim.ProgramMemory().Line(TSimProgram::Main, 7), window);

  // Beyond the main program's 28912 lines.
  store(28912);
  EXPECT_EQ(Bit(sim, 0xE000), 1);
  EXPECT_FALSE(sim.ProgramMemory().Line(TSimProgram::Main, 28912));
  EXPECT_EQ(sim.ProgramMemory().Stores(), 1);
  EXPECT_EQ(Bit(sim, 0xF000), 1);
  EXPECT_EQ(Bit(sim, 0xF000), 0);

  // A test's own setting of the busy input stays.
  sim.ProgramMemory().SetBusyReads(0);
  store(8);
  sim.SetBit(TSimSpace::DiscreteInputs, 0xF000, true);
  EXPECT_EQ(Bit(sim, 0xF000), 1);
  EXPECT_EQ(Bit(sim, 0xF000), 1);
}
