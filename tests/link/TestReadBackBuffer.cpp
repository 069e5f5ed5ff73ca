// The read-back buffer: which sector replies it keeps, the packet's line count, decoding a
// packet (its line count bounds it, END ends it, a bad record fails it), and the listing a
// finished read-back gives.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "LoadedDescriptions.h"
#include "SimProgramRead.h"
#include "UnitFastReadingProcess.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"

namespace {

// The first loaded description serves every test here; ResetReading and ConvertReadData both take
// it.
const TDeviceDescription &Tovi2() { return LoadedDescriptions().DeviceDescriptions()[0]; }

// A sector reply: slave, function, byte count and data.
TDispatchedReply SectorReply(const std::vector<uint8_t> &data, uint8_t requested, int byteCount = -1) {
  TDispatchedReply reply;
  reply.Function = 3;
  reply.Register = 0xF401;
  reply.RequestCount = requested;
  // A negative byteCount uses the real data size; a larger value makes a reply whose byte count
  // claims more data than it carries. Slave 1 and function 3 come first.
  reply.Data = {1, 3, static_cast<uint8_t>(byteCount < 0 ? data.size() : static_cast<size_t>(byteCount))};
  reply.Data.insert(reply.Data.end(), data.begin(), data.end());
  return reply;
}

// Each line is assembled by the simulator into a record, the records are laid end to end, and the
// result is zero-padded to 510 bytes, the window size ResetReading gives the buffer.
std::vector<uint8_t> Records(const std::vector<std::string> &lines) {
  std::vector<uint8_t> bytes;
  for (const std::string &line : lines) {
    const auto encoded = SimAssembleLine(line);
    EXPECT_TRUE(encoded) << line;
    const auto record = TSimProgramRead::RecordOf(*encoded);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.resize(510, 0);
  return bytes;
}

class ReadBackBuffer : public ::testing::Test {
protected:
  // Reading is set after the reset because SetPacketLines takes a line count only while reading.
  void SetUp() override {
    Reading.ResetReading(Tovi2());
    Reading.Reading = true;
  }
  // One packet as the dispatcher hands it over: the line count, then three sector blocks.
  void Packet(const std::vector<uint8_t> &window, uint8_t lines) {
    // The line count goes first, since setting it while reading empties the buffer. The blocks of
    // 123, 123 and 9 registers then cover 246 + 246 + 18 = 510 bytes, the whole window.
    Reading.SetPacketLines(lines);
    size_t at = 0;
    for (uint8_t registers : {123, 123, 9}) {
      const std::vector<uint8_t> block(window.begin() + static_cast<long>(at),
                                       window.begin() + static_cast<long>(at + 2u * registers));
      Reading.StoreReadBackData(SectorReply(block, registers), Stored);
      at += 2u * registers;
    }
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto &i : Reading.InstructionsCopy()) texts.push_back(i.Text);
    return texts;
  }

  TFastReadingProcess Reading;
  // Set by StoreReadBackData when it keeps a reply; the loops below clear it before each try.
  std::atomic<bool> Stored{false};
};

TEST_F(ReadBackBuffer, ResetSizesTheBufferToTheWindow) {
  EXPECT_EQ(Reading.BufferCopy(), std::vector<uint8_t>(510, 0));
  EXPECT_EQ(Reading.PacketSize, 15);
  EXPECT_EQ(Reading.ProtectionState, -1);
}

// A reply is kept when its byte count matches the data it carries and that data holds two bytes
// for each register asked for: 123 registers need 246 bytes. After BeginPacket, each refused reply
// leaves the buffer empty, Stored false and the packet failed; a function byte of 4 instead of 3
// fails it too.
TEST_F(ReadBackBuffer, KeepsOnlyWellFormedRepliesOfTheCountAskedFor) {
  Reading.SetPacketLines(15);
  Reading.StoreReadBackData(SectorReply(std::vector<uint8_t>(246, 7), 123), Stored);
  EXPECT_TRUE(Stored);
  EXPECT_EQ(Reading.BufferCopy().size(), 246u);
  EXPECT_FALSE(Reading.PacketFailed());

  struct TCase {
    const char *Name;
    TDispatchedReply Reply;
  };
  const std::vector<TCase> bad{
      {"byte count beyond the data", SectorReply(std::vector<uint8_t>(245, 7), 123, 246)},
      {"fewer registers than asked for", SectorReply(std::vector<uint8_t>(244, 7), 123)},
      {"no data at all", SectorReply({}, 123)},
  };
  for (const TCase &c : bad) {
    SCOPED_TRACE(c.Name);
    Reading.BeginPacket();
    Stored = false;
    Reading.StoreReadBackData(c.Reply, Stored);
    EXPECT_FALSE(Stored);
    EXPECT_TRUE(Reading.BufferCopy().empty());
    EXPECT_TRUE(Reading.PacketFailed());
  }
  TDispatchedReply otherFunction = SectorReply(std::vector<uint8_t>(246, 7), 123);
  otherFunction.Data[1] = 4;
  Reading.BeginPacket();
  Reading.StoreReadBackData(otherFunction, Stored);
  EXPECT_TRUE(Reading.PacketFailed());
}

// While reading, SetPacketLines records the count, adds it to LinesRead for TotalLines (30 + 7 =
// 37) and drops what was stored. Once Reading is false it changes nothing, so PacketLines stays 7
// and the 18 stored bytes remain.
TEST_F(ReadBackBuffer, TheLinesCountIsTakenOnlyWhileReading) {
  Reading.LinesRead = 30;
  Reading.StoreReadBackData(SectorReply(std::vector<uint8_t>(18, 1), 9), Stored);
  Reading.SetPacketLines(7);
  EXPECT_EQ(Reading.PacketLines, 7);
  EXPECT_EQ(Reading.TotalLines, 37);
  EXPECT_TRUE(Reading.BufferCopy().empty());

  Reading.StoreReadBackData(SectorReply(std::vector<uint8_t>(18, 1), 9), Stored);
  Reading.Reading = false;
  Reading.SetPacketLines(3);
  EXPECT_EQ(Reading.PacketLines, 7);
  EXPECT_EQ(Reading.BufferCopy().size(), 18u);
}

// With program 1 selected, the call with (0, 0) leaves the state at -1 and the call with (1, 1)
// sets it to 1.
TEST_F(ReadBackBuffer, TheProtectionOfTheProgramBeingRead) {
  Reading.SelectedProgram = 1;
  Reading.SetProtectionState(0, 0);
  EXPECT_EQ(Reading.ProtectionState, -1);
  Reading.SetProtectionState(1, 1);
  EXPECT_EQ(Reading.ProtectionState, 1);
}

// Decoding stops at the packet's line count or at the 15 records the window holds, whichever is
// less, so 200 still gives 15. Progress is reported once per decoded instruction, and EndFound
// stays false because no END is present.
TEST_F(ReadBackBuffer, ThePacketsLineCountBoundsTheDecoding) {
  std::vector<std::string> fifteen;
  for (int i = 0; i < 15; ++i) fifteen.push_back("LD M" + std::to_string(i));
  struct TCase {
    uint8_t Lines;
    size_t Decoded;
  };
  for (const TCase c : {TCase{15, 15}, TCase{3, 3}, TCase{0, 0}, TCase{200, 15}}) {
    SCOPED_TRACE(int{c.Lines});
    // Reset in each case so counts from the previous case do not carry over.
    Reading.ResetReading(Tovi2());
    Reading.Reading = true;
    Packet(Records(fifteen), c.Lines);
    std::vector<int> progress;
    EXPECT_TRUE(Reading.ConvertReadData(Tovi2(), [&](int n) { progress.push_back(n); }));
    EXPECT_EQ(Reading.InstructionCount(), c.Decoded);
    EXPECT_EQ(Reading.ConvertedCount, c.Decoded);
    EXPECT_EQ(progress.size(), c.Decoded);
    EXPECT_FALSE(Reading.EndFound);
  }
}

// END ends the second packet after two instructions, so LD X2 is never decoded. ConvertedCount
// covers this packet only, while InstructionCount and the progress value run over both packets: 15
// + 2 = 17.
TEST_F(ReadBackBuffer, EndStopsThePacketAndTheCountRunsOverPackets) {
  std::vector<std::string> first;
  // i % 8 keeps the operands to Y0 through Y7.
  for (int i = 0; i < 15; ++i) first.push_back("OUT Y" + std::to_string(i % 8));
  Packet(Records(first), 15);
  std::vector<int> progress;
  ASSERT_TRUE(Reading.ConvertReadData(Tovi2(), [&](int n) { progress.push_back(n); }));
  Reading.LinesRead = 15;
  Reading.BeginPacket();
  Packet(Records({"LD X1", "END", "LD X2"}), 15);
  ASSERT_TRUE(Reading.ConvertReadData(Tovi2(), [&](int n) { progress.push_back(n); }));
  EXPECT_TRUE(Reading.EndFound);
  EXPECT_EQ(Reading.ConvertedCount, 2);
  EXPECT_EQ(Reading.InstructionCount(), 17u);
  EXPECT_EQ(progress.back(), 17);
  EXPECT_EQ(Texts().back(), "END");
}

// Decoding stops at the bad record with a false result and keeps what came before it; the decoded
// text separates mnemonic and operand with a tab.
TEST_F(ReadBackBuffer, ABadRecordFailsThePacket) {
  std::vector<uint8_t> window = Records({"LD X1", "OUT Y1", "END"});
  window[34 + 2 + 7] = 'Z'; // the operand letter of the second record
  Packet(window, 3);
  EXPECT_FALSE(Reading.ConvertReadData(Tovi2(), {}));
  EXPECT_EQ(Reading.ConvertedCount, 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{"LD\tX1"});
}

TEST_F(ReadBackBuffer, TheListingOfAFinishedReadBack) {
  Packet(Records({"LD X1", "MOV K5 D2", "END"}), 3);
  ASSERT_TRUE(Reading.ConvertReadData(Tovi2(), {}));
  Reading.ReadResult = ReadResultSuccess;

  TReadProgramListing listing = BuildReadProgramListing(Reading, true, false);
  EXPECT_EQ(listing.Listing, (std::vector<std::string>{"LD\tX1", "MOV\tK5\tD2", "END",
                                                       "//Totally 3 commands were read from the controller"}));
  EXPECT_FALSE(listing.ClearValues);
  EXPECT_FALSE(listing.StartDebugging);

  listing = BuildReadProgramListing(Reading, true, true);
  EXPECT_TRUE(listing.ClearValues);
  EXPECT_EQ(listing.Values, (std::vector<std::string>{"0\tX1=???\t", "1\tD2=???\t", "2\t", " "}));
  EXPECT_TRUE(listing.StartDebugging);

  // One instruction more was read than decoded: the counts differ.
  Reading.TotalLines = Reading.TotalLines + 1;
  listing = BuildReadProgramListing(Reading, true, true);
  EXPECT_EQ(std::vector<std::string>(listing.Listing.begin() + 3, listing.Listing.end()),
            (std::vector<std::string>{
                "//Totally 4 commands were read from the controller",
                "//Totally 3 commands were successfully converted",
                "//Commands quantities are differ. The list above does not contain a complete instruction set.",
                "//Try again. If the error repeats, it is recommended to change timeout settings and repeat reading.",
                "//Debugging is impossible."}));
  EXPECT_TRUE(listing.DebugImpossible);
  EXPECT_FALSE(listing.StartDebugging);

  // Nothing stored: two comment lines before what was decoded, so the listing uploads again.
  Reading.ReadResult = ReadResultNoData;
  // The five lines are the two comments plus the three decoded instructions, with no totals line.
  listing = BuildReadProgramListing(Reading, false, false);
  ASSERT_EQ(listing.Listing.size(), 5u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(listing.Listing[i].rfind("//", 0), 0u) << listing.Listing[i];
}

// Codes 0 and 1 add no comment line; codes 2 to 5 each give one error comment.
TEST(ReadResultLine, TheCommentOfEachCode) {
  EXPECT_EQ(ReadResultLine(0), "");
  EXPECT_EQ(ReadResultLine(1), "");
  EXPECT_EQ(ReadResultLine(2), "//Program reading error. There is not end of the user program.");
  EXPECT_EQ(ReadResultLine(3), "//Program reading error. There is a wrong or unknown command in the user program.");
  EXPECT_EQ(ReadResultLine(4), "//Program reading error. The user program is protected against reading.");
  EXPECT_EQ(ReadResultLine(5), "//Program reading error.");
}

} // namespace
