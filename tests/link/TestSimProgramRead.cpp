// The simulated driver's program files and read mode on their own: a program text is assembled
// with the driver's own table (a bad line changes nothing and is named), a packet start copies
// the lines into the window as 34-byte records and reports how many.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "HexText.h"
#include "SimDriver.h"
#include "SimProgramRead.h"

namespace {

std::vector<uint8_t> Pdu(std::initializer_list<int> bytes) {
  std::vector<uint8_t> pdu;
  for (int b : bytes) pdu.push_back(static_cast<uint8_t>(b));
  return pdu;
}

} // namespace

TEST(SimProgramRead, AProgramFileIsAssembledWithTheDriversTable) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  const auto path = std::filesystem::temp_directory_path() / ("tvk-sim-program-" + std::to_string(::getpid()));
  {
    std::ofstream file(path);
    file << "LD X17 // lamp\n\n; a comment\nMOV K-5@A3 D10B7\nP 5\nEND\n";
  }
  std::string error;
  ASSERT_TRUE(LoadSimProgramFile(sim, TSimProgram::Main, path.string(), error)) << error;
  const auto lines = sim.ProgramMemory().Lines(TSimProgram::Main);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Hex(lines.at(0)).substr(0, 24), "4061" "0058000F0000" "00000000");
  EXPECT_EQ(Hex(lines.at(1)).substr(0, 44), "2018" "004BFFFBFFFF00410003" "0044000A000000420007");
  // A label's number goes back without a letter, as it was stored.
  EXPECT_EQ(Hex(TSimProgramRead::RecordOf(lines.at(2))).substr(0, 20), "6051" "0005000000000000");
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0xF001), 1); // readable

  {
    std::ofstream file(path);
    file << "END\nLD X1\nFOO D1\n";
  }
  EXPECT_FALSE(LoadSimProgramFile(sim, TSimProgram::Main, path.string(), error));
  EXPECT_EQ(error, path.string() + ":3: not an instruction the driver knows");
  EXPECT_EQ(sim.ProgramMemory().Lines(TSimProgram::Main).size(), 4u);
  std::filesystem::remove(path);
  EXPECT_FALSE(LoadSimProgramFile(sim, TSimProgram::Main, path.string(), error));
}

TEST(SimProgramRead, AProgramFileThatIsNoRegularFileIsRefusedAtOnce) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  const auto pipe = std::filesystem::temp_directory_path() / ("tvk-sim-pipe-" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string error;
  // A named pipe without a writer would hold a plain open for good.
  EXPECT_FALSE(LoadSimProgramFile(sim, TSimProgram::Main, pipe.string(), error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  std::filesystem::remove(pipe);
  EXPECT_FALSE(LoadSimProgramFile(sim, TSimProgram::Main, "/dev/zero", error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_TRUE(sim.ProgramMemory().Lines(TSimProgram::Main).empty());
}

TEST(SimProgramRead, APacketStartFillsTheWindowWithTheLinesThereAre) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(sim, TSimProgram::Main, {"LD X1", "OUT Y1", "END"}, bad));
  ASSERT_TRUE(sim.Execute(Pdu({6, 0xF1, 0x00, 0, 1})));    // from line 1
  ASSERT_TRUE(sim.Execute(Pdu({6, 0xF4, 0x00, 0, 15})));   // 15 lines
  ASSERT_TRUE(sim.Execute(Pdu({5, 0xF0, 0x07, 0xFF, 0}))); // start
  EXPECT_EQ(sim.ProgramRead().PacketsStarted(), 1);
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0xF400), 2);
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0xF401), 0x2002); // OUT
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0xF401 + 17), 0x6023); // END
  EXPECT_EQ(sim.Value(TSimSpace::HoldingRegisters, 0xF401 + 34), 0);

  // In write mode the start coil copies nothing.
  ASSERT_TRUE(sim.Execute(Pdu({5, 0xF0, 0x05, 0xFF, 0})));
  ASSERT_TRUE(sim.Execute(Pdu({5, 0xF0, 0x07, 0xFF, 0})));
  EXPECT_EQ(sim.ProgramRead().PacketsStarted(), 1);
}

TEST(SimProgramRead, ReadFaultSwitchesFromText) {
  TSimDriver sim(1);
  LoadBaseImage(sim);
  std::string error;
  for (const char *text : {"short-sector", "lines-count=0", "rom-busy", "silent-from=2"})
    EXPECT_TRUE(ApplySimReadFault(sim.ProgramRead(), text, error)) << text;
  EXPECT_EQ(sim.ProgramRead().ReplyRegisters(3, 0xF401, 123), 122);
  for (const char *text : {"", "short", "lines-count", "lines-count=x", "silent-from=0", "rom-busy=1"}) {
    EXPECT_FALSE(ApplySimReadFault(sim.ProgramRead(), text, error)) << text;
    EXPECT_NE(error.find(text), std::string::npos);
  }
}
