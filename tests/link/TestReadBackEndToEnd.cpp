// The program read-back end to end: a program uploaded into the simulated driver (or given to it
// as text) is read back packet by packet over the pseudo-terminal and listed line for line in
// the assembler's normal form, with its counts; the driver's refusals and faults end the
// read-back with their result, their log line and nothing wrong in the listing.
#include "ReadBackSupport.h"

#include <atomic>
#include <cstdio>

#include "HexText.h"
#include "SimMotion.h"
#include "SimProgramRead.h"
#include "UnitRWRegistersThread.h"

namespace {

// What the listing shows first when a read-back ends with result 5 (no data, or not all of it).
std::vector<std::string> ResultFiveLines() {
  return {"//Program reading error.",
          "//Unable to read the program. Update settings in the application file \"tvk-program-modbus.txt\"",
          "//The program was not read completely."};
}

// A program of every operand kind, index registers, labels and jumps: 44 instructions, so three
// packets, the last one partial, ending in END.
std::vector<std::string> LongProgram() {
  std::vector<std::string> lines{
      "LD X17 // first",  "AND M5B7",        "OR Y7",          "ANI T3",         "ORI C65",
      "OUT Y0",           "",                "P 5",            "LDP X0A1",       "MOV K-5@A3 D10B7",
      "MOV H1F@B0 D11",   "MOV F-1.5 D12",   "DMOV HFFFFFFFF D20", "DMOV K-2147483647 D22",
      "TMR T0 K100",      "CNT C1 D5",       "BMOV D0 D100 K3", "ADD A1 B2 D30",  "CJ P5",
      "SET M1",           "RST D4A2",        "CMP K1 D1 M10",  "ZCP K1 K9 D2 Y3", "INC D7",
      "FLT D8 D9",        "DEADD F0.25 D1 D2", "LD= X1 K7",    "AND> D1 H0A",    "MPS",
      "MRD",              "MPP",             "INV",            "FOR K3",         "NEXT",
      "I 50",            "FEND",            "NOP",            "DCNT C2 K70000", "ZRST M0 M9",
      "WAND K255 D1 D2",  "DIV D1 K2 D3",    "// comment only", "LDF X1",        "SUB D1 D2 D3",
      "OUT M127",         "END",
  };
  return lines;
}

std::string Request(const TSimRequest &r) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d %04X x%u", r.Function, r.Address, r.Count);
  return r.Data.empty() ? std::string(text) : std::string(text) + " " + Hex(r.Data);
}

class ReadBackEndToEnd : public ReadBackFixture {
protected:
  std::vector<std::string> Requests() const {
    std::vector<std::string> log;
    for (const TSimRequest &r : Sim.Requests()) log.push_back(Request(r));
    return log;
  }
  // The listing of a successful read-back of the lines.
  static std::vector<std::string> Expected(const std::vector<std::string> &lines) {
    std::vector<std::string> listing = NormalForm(lines);
    const size_t n = listing.size();
    listing.push_back("//Totally " + std::to_string(n) + (n == 1 ? " command was" : " commands were") +
                      " read from the controller");
    return listing;
  }
  void LoadProgram(const std::vector<std::string> &lines, TSimProgram program = TSimProgram::Main) {
    int bad = 0;
    ASSERT_TRUE(LoadSimProgram(Sim, program, lines, bad)) << "line " << bad;
  }
  // No "No connection" box of a sequence that went on after the end.
  void ExpectNoSequenceBox() {
    for (const std::string &m : Prompt.Messages()) EXPECT_NE(m, "No connection");
  }
  void ExpectQuietEnd(bool lineDropped = false) {
    if (lineDropped) ExpectNoSequenceBox();
    else EXPECT_EQ(Prompt.Messages(), std::vector<std::string>{});
    EXPECT_FALSE(Shared->ModBus.Busy);
    EXPECT_FALSE(Reading().Reading);
    const auto calls = View.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "sPageControl1=off");
    EXPECT_EQ(calls[calls.size() - 2], "sPageControl1=on");
    EXPECT_EQ(calls.back(), "ended");
    const auto reading = std::find(calls.rbegin(), calls.rend(), "reading=off");
    EXPECT_NE(reading, calls.rend());
    EXPECT_EQ(std::find(calls.rbegin(), reading, "reading=on"), reading) << "the reading state stays on";
  }
};

} // namespace

TEST_F(ReadBackEndToEnd, AnUploadedProgramReadsBackLineForLine) {
  const std::vector<std::string> program = LongProgram();
  ASSERT_TRUE(Upload(program));
  Sim.ClearRequests();
  ReadBack();

  const std::vector<std::string> expected = Expected(program);
  ASSERT_EQ(expected.size(), 45u);
  EXPECT_EQ(View.Listing(), expected);
  EXPECT_EQ(Reading().ReadResult, ReadResultSuccess);
  EXPECT_TRUE(Reading().EndFound);
  EXPECT_EQ(View.Counter(), 44);
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 3);
  EXPECT_EQ(Reading().InstructionCount(), 44u);
  ExpectQuietEnd();
  EXPECT_TRUE(Log.Errors().empty());

  // Part 1, then per packet: memory idle, first line, line count, start, idle, count, three
  // sector reads covering the window.
  const std::vector<std::string> part1{"02 F001 x1", "05 F005 x1 0000", "01 F001 x1", "05 F006 x1 0000",
                                       "02 F000 x1"};
  std::vector<std::string> expectedRequests = part1;
  for (int packet = 0; packet < 3; ++packet) {
    const std::vector<std::string> part2{"02 F000 x1", "06 F100 x1 00" + Hex({static_cast<uint8_t>(15 * packet)}),
                                         "06 F400 x1 000F", "05 F007 x1 FF00", "02 F000 x1", "03 F400 x1",
                                         "03 F401 x123", "03 F47C x123", "03 F4F7 x9"};
    expectedRequests.insert(expectedRequests.end(), part2.begin(), part2.end());
  }
  EXPECT_EQ(Requests(), expectedRequests);
}

TEST_F(ReadBackEndToEnd, TwentyInstructionsCountTheLinesOfBothPackets) {
  std::vector<std::string> program;
  for (int i = 0; i < 19; ++i) program.push_back("LD X" + std::to_string(i % 8));
  program.push_back("END");
  LoadProgram(program);
  ReadBack();
  EXPECT_EQ(View.Listing(), Expected(program));
  EXPECT_EQ(View.Listing().back(), "//Totally 20 commands were read from the controller");
  EXPECT_EQ(Reading().ConvertedCount, 5);
  EXPECT_EQ(Reading().TotalLines - Reading().PacketLines, 15);
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 2);
}

TEST_F(ReadBackEndToEnd, EndAloneIsOneCommand) {
  LoadProgram({"END"});
  ReadBack();
  EXPECT_EQ(View.Listing(), (std::vector<std::string>{"END", "//Totally 1 command was read from the controller"}));
}

TEST_F(ReadBackEndToEnd, TheServiceProgramIsChosenAndReadBack) {
  LoadProgram({"LD X1", "OUT Y1", "END"}, TSimProgram::Service);
  LoadProgram({"LD X2", "END"}, TSimProgram::Main);
  ReadBack(true);
  EXPECT_EQ(View.Listing(), Expected({"LD X1", "OUT Y1", "END"}));
  const auto requests = Requests();
  ASSERT_GE(requests.size(), 5u);
  EXPECT_EQ(requests[2], "01 F002 x1");
  EXPECT_EQ(requests[3], "05 F006 x1 FF00");
}

TEST_F(ReadBackEndToEnd, ADriverInRunIsNotRead) {
  LoadProgram({"LD X1", "END"});
  SetSimRunState(Sim, true);
  ReadBack();
  EXPECT_TRUE(View.Listing().empty());
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Reading impossible. Change the controller to STOP mode"}));
  EXPECT_EQ(Reading().ReadResult, ReadResultNone);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"02 F001 x1"}));
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 0);
  ExpectQuietEnd();
}

TEST_F(ReadBackEndToEnd, AProtectedProgramGivesItsResultLine) {
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service" : "main");
    Log.Clear();
    LoadProgram({"LD X1", "END"}, service ? TSimProgram::Service : TSimProgram::Main);
    Sim.SetBit(TSimSpace::Coils, service ? 0xF002 : 0xF001, false);
    ReadBack(service);
    EXPECT_EQ(View.Listing(),
              (std::vector<std::string>{"//Program reading error. The user program is protected against reading."}));
    EXPECT_EQ(PlainLog(),
              (std::vector<std::string>{"Main program is protected or unable to read. Reading is impossible."}));
    EXPECT_EQ(Reading().ReadResult, ReadResultProtected);
    EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 0);
  }
}

TEST_F(ReadBackEndToEnd, ProgramReadModeRefusedEndsAfterPartOne) {
  LoadProgram({"LD X1", "END"});
  // The memory never reports the read mode started: the program choice is not confirmed.
  Sim.SetReadScript(TSimSpace::DiscreteInputs, 0xF000, {1});
  ReadBack();
  EXPECT_TRUE(View.Listing().empty());
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed"}));
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 0);
  ExpectQuietEnd();
}

TEST_F(ReadBackEndToEnd, AShortSectorReplyFailsThePacket) {
  LoadProgram({"LD X1", "OUT Y1", "END"});
  Sim.ProgramRead().SetShortSectorReply(true);
  ReadBack();
  EXPECT_EQ(View.Listing(), ResultFiveLines());
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed"}));
  EXPECT_EQ(Reading().ReadResult, ReadResultNoData);
  EXPECT_EQ(Reading().InstructionCount(), 0u);
  // The link finds the short reply malformed and gives the line up (its own message box).
  ExpectQuietEnd(true);
}

// The link gives the line up and closes the port under the read-back, as the main window does
// it: the read-back still ends with its result line, and nothing more is sent.
struct TClosedPortCase {
  const char *Name;
  const char *Fault;
  size_t Decoded; // instructions of the packets read before the fault
};

class ReadBackOnAClosingPort : public ReadBackEndToEnd, public ::testing::WithParamInterface<TClosedPortCase> {};

TEST_P(ReadBackOnAClosingPort, StillListsItsResultLine) {
  const TClosedPortCase &c = GetParam();
  std::vector<std::string> program;
  for (int i = 0; i < 20; ++i) program.push_back("OUT Y" + std::to_string(i % 8));
  program.push_back("END");
  LoadProgram(program);
  std::string error;
  ASSERT_TRUE(ApplySimReadFault(Sim.ProgramRead(), c.Fault, error)) << error;
  // A sequence's own wait for a reply outlasts the frame thread's attempts by far: the link gives
  // the line up while the read-back still waits for its packet.
  Common.SetTotalTimeout(5000);
  std::atomic<bool> closedWhileReading{false};
  Window.OnClosePort = [this, &closedWhileReading] {
    closedWhileReading = TPacketReadThread::Running(*Shared);
    TPacketReadThread::EndRunningForClosingPort(*Shared);
    Shared->SerialPort.ClosePort();
  };
  ReadBack();
  EXPECT_TRUE(closedWhileReading);
  EXPECT_FALSE(Shared->SerialPort.IsOpen());

  std::vector<std::string> expected = ResultFiveLines();
  const auto first = NormalForm(std::vector<std::string>(program.begin(), program.begin() + c.Decoded));
  expected.insert(expected.end(), first.begin(), first.end());
  EXPECT_EQ(View.Listing(), expected);
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed"}));
  EXPECT_EQ(Reading().ReadResult, ReadResultNoData);
  EXPECT_EQ(Reading().InstructionCount(), c.Decoded);
  ExpectQuietEnd(true);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadBackOnAClosingPort,
                         ::testing::Values(TClosedPortCase{"ShortSectorReply", "short-sector", 0},
                                           TClosedPortCase{"SilenceFromTheSecondPacket", "silent-from=2", 15}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ReadBackEndToEnd, LabelsReadBackAsTheyWereUploaded) {
  const std::vector<std::string> program{"P 0", "LD X1", "CJ P31", "P 31", "I 2001", "OUT Y1", "I 0", "FEND", "END"};
  ASSERT_TRUE(Upload(program));
  // The driver hands each label back as the upload wrote it: the number, no letter.
  const auto stored = Sim.ProgramMemory().Lines(TSimProgram::Main);
  ASSERT_EQ(stored.size(), program.size());
  EXPECT_EQ(Hex(TSimProgramRead::RecordOf(stored.at(3))).substr(0, 20), "6051" "001F000000000000");
  ReadBack();
  EXPECT_EQ(View.Listing(), Expected(program));
  EXPECT_EQ(Reading().ReadResult, ReadResultSuccess);
  const auto instructions = Reading().InstructionsCopy();
  ASSERT_EQ(instructions.size(), program.size());
  ASSERT_EQ(instructions[4].Operands.size(), 1u);
  EXPECT_EQ(instructions[4].Operands[0].Number, 2001);
  ExpectQuietEnd();
}

TEST_F(ReadBackEndToEnd, ALinesCountOfZeroDecodesNothing) {
  LoadProgram({"LD X1", "OUT Y1", "END"});
  Sim.ProgramRead().SetWrongLinesCount(0);
  ReadBack();
  EXPECT_EQ(View.Listing(), (std::vector<std::string>{"//Program reading error. There is not end of the user program."}));
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed - no END instruction"}));
  EXPECT_EQ(Reading().ReadResult, ReadResultNoEnd);
  // The walk stops at the first short packet instead of going through the whole memory.
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 1);
}

TEST_F(ReadBackEndToEnd, AShortLinesCountListsWhatItCovers) {
  LoadProgram({"LD X1", "OUT Y1", "LD X2", "OUT Y2", "END"});
  Sim.ProgramRead().SetWrongLinesCount(2);
  ReadBack();
  EXPECT_EQ(View.Listing(), (std::vector<std::string>{"//Program reading error. There is not end of the user program.",
                                                      "LD\tX1", "OUT\tY1"}));
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 1);
}

TEST_F(ReadBackEndToEnd, AMemoryBusyForEverEndsTheReadBackAndItsSequence) {
  LoadProgram({"LD X1", "END"});
  Sim.ProgramRead().SetRomBusyForever(true);
  ReadBack();
  EXPECT_EQ(Reading().ReadResult, ReadResultNoData);
  EXPECT_EQ(View.Listing().front(), "//Program reading error.");
  EXPECT_EQ(Reading().InstructionCount(), 0u);
  ExpectQuietEnd();
  // Nothing polls the driver any more.
  EXPECT_EQ(Pointer(Shared->RWRegistersThread), nullptr);
  const size_t requests = Sim.RequestCount();
  EXPECT_FALSE(Sim.WaitForRequests(requests + 1, 600));
}

TEST_F(ReadBackEndToEnd, APacketNotReadInTimeListsItsResult) {
  LoadProgram({"LD X1", "END"});
  Sim.ProgramRead().SetRomBusyForever(true);
  // The row that waits for the memory would go on far beyond the read-back's wait for the packet.
  Common.RepeatUntilEqualTimeout = 120000;
  ReadBack();
  EXPECT_EQ(View.Listing(), ResultFiveLines());
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed - timeout error 2"}));
  EXPECT_EQ(Reading().ReadResult, ReadResultNoData);
  ExpectQuietEnd();
  // The sequence given up on polls the driver no more.
  EXPECT_EQ(Pointer(Shared->RWRegistersThread), nullptr);
}

TEST_F(ReadBackEndToEnd, SilenceFromTheSecondPacketListsTheFirst) {
  std::vector<std::string> program;
  for (int i = 0; i < 20; ++i) program.push_back("OUT Y" + std::to_string(i % 8));
  program.push_back("END");
  LoadProgram(program);
  Sim.ProgramRead().SetSilentFromPacket(2);
  ReadBack();
  EXPECT_EQ(Reading().ReadResult, ReadResultNoData);
  std::vector<std::string> expected = ResultFiveLines();
  const auto first = NormalForm(std::vector<std::string>(program.begin(), program.begin() + 15));
  expected.insert(expected.end(), first.begin(), first.end());
  EXPECT_EQ(View.Listing(), expected);
  EXPECT_EQ(Reading().InstructionCount(), 15u);
  ExpectQuietEnd(true);
}

TEST_F(ReadBackEndToEnd, ClosingThePortEndsTheReadBackQuietly) {
  std::vector<std::string> program(40, "LD X1");
  program.push_back("END");
  LoadProgram(program);
  Sim.ProgramRead().SetBusyReads(3);
  View.Clear();
  ASSERT_TRUE(OnMain([&] { return TPacketReadThread::Create(*Shared, View, false, 1) != nullptr; }));
  // A second start while one runs is refused.
  EXPECT_FALSE(OnMain([&] { return TPacketReadThread::Create(*Shared, View, false, 1) != nullptr; }));
  const auto started = [&] { return Sim.ProgramRead().PacketsStarted() >= 1; };
  for (int i = 0; i < 500 && !started(); ++i) Sim.WaitForRequests(Sim.RequestCount() + 1, 20);
  ASSERT_TRUE(started());
  ASSERT_TRUE(Dispatch.Call([&] { Shared->EndConnection(TConnectionEnd::UserDisconnect); }));
  ASSERT_TRUE(View.Ended.WaitFor(10000));
  Settle();
  EXPECT_TRUE(View.Listing().empty());
  EXPECT_TRUE(PlainLog().empty());
  EXPECT_FALSE(TPacketReadThread::Running(*Shared));
  ExpectQuietEnd(true);
}

TEST_F(ReadBackEndToEnd, FiftyRegistersAPieceGiveSixSectorReads) {
  Common.MaxReadRegisters = 50;
  LoadProgram({"LD X1", "END"});
  ReadBack();
  EXPECT_EQ(View.Listing(), Expected({"LD X1", "END"}));
  std::vector<std::string> sectors;
  for (const auto &request : Requests())
    if (request.rfind("03 F4", 0) == 0 && request != "03 F400 x1") sectors.push_back(request);
  EXPECT_EQ(sectors, (std::vector<std::string>{"03 F401 x50", "03 F433 x50", "03 F465 x50", "03 F497 x50",
                                               "03 F4C9 x50", "03 F4FB x5"}));
}

TEST_F(ReadBackEndToEnd, ARefusedSubmissionEndsTheReadBackWithoutListing) {
  LoadProgram({"LD X1", "END"});
  // While the connect chain runs, a command is dropped: hold a long sequence running (it is
  // stopped once the read-back has ended) with the chain marked as running.
  TRWmbrReg read;
  read.Func = 2;
  read.Address = 0xF001;
  read.Count = 1;
  Shared->ModBus.Connecting = true;
  const TRegistersArray rows(5000, read);
  ASSERT_TRUE(OnMain([&] { return Shared->ModBus.SubmitRegisterRequest(true, 1, rows, true, "hold"); }));
  View.Clear();
  ASSERT_TRUE(OnMain([&] { return TPacketReadThread::Create(*Shared, View, false, 1) != nullptr; }));
  ASSERT_TRUE(View.Ended.WaitFor(60000));
  {
    TCriticalSectionGuard lock(Shared->ThreadLock);
    ASSERT_NE(Shared->RWRegistersThread, nullptr);
    EXPECT_EQ(Shared->RWRegistersThread->Label, "hold");
    Shared->RWRegistersThread->Terminate();
  }
  EXPECT_TRUE(Shared->EventSequenceIdle.WaitFor(10000));
  Settle();
  Shared->ModBus.Connecting = false;
  EXPECT_TRUE(View.Listing().empty());
  EXPECT_EQ(PlainLog(), (std::vector<std::string>{"Program reading failed"}));
  EXPECT_TRUE(Log.Has(TLogKind::Error, std::string(MsgCommandWhileConnecting)));
  EXPECT_EQ(Sim.ProgramRead().PacketsStarted(), 0);
  for (const std::string &request : Requests()) EXPECT_NE(request.substr(0, 7), "05 F005");
}
