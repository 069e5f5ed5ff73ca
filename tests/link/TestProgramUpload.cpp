// The upload's request list: which lines are instructions, the rows of the program-memory
// protocol in order, the wrong-line and length refusals, and the lookup of the registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HexText.h"
#include "LoadedDescriptions.h"
#include "UnitDeviceDesc.h"
#include "UnitProgramUpload.h"

namespace {

// Every test here builds against the first loaded device description, and Build takes the
// instruction limit from that model's program memory for the chosen kind, so a listing is refused
// only when it outgrows that memory (28912 lines for main, 1926 for service, as checked below).
class ProgramUploadTest : public ::testing::Test {
protected:
  static const TDeviceDescription &Model() { return LoadedDescriptions().DeviceDescriptions().front(); }

  static TProgramUpload Build(const std::vector<std::string> &lines,
                              TProgramKind program = TProgramKind::Main, bool protection = false) {
    TProgramUploadOptions options;
    options.Program = program;
    options.ReadingProtection = protection;
    options.MaxInstructions = ProgramMemoryLines(Model(), program);
    return BuildProgramUpload(lines, options, RegisterLookupOf(Model()));
  }
};

// One row as the golden tables give it.
struct TGoldenRow {
  uint8_t Func;
  uint16_t Address;
  uint16_t Count;
  std::string Data; // hexadecimal
  bool Check;
  bool Repeat;
  uint8_t Counts;
};

// Compares every field of every row, with the data rendered as hexadecimal text; the size is
// asserted first so the loop can index both vectors, and ExpectedValue must be zero in every row,
// which is why the golden table has no column for it.
void ExpectRows(const TRegistersArray &rows, const std::vector<TGoldenRow> &golden) {
  ASSERT_EQ(rows.size(), golden.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(rows[i].Func, golden[i].Func);
    EXPECT_EQ(rows[i].Address, golden[i].Address);
    EXPECT_EQ(rows[i].Count, golden[i].Count);
    EXPECT_EQ(Hex(rows[i].Data), golden[i].Data);
    EXPECT_EQ(rows[i].Check, golden[i].Check);
    EXPECT_EQ(rows[i].ExpectedValue, 0);
    EXPECT_EQ(rows[i].RepeatUntilEqual, golden[i].Repeat);
    EXPECT_EQ(rows[i].Counts, golden[i].Counts);
  }
}

std::string Window(std::string instruction) {
  // The window row carries 21 registers, that is 42 bytes or 84 hex digits, so a short encoding
  // such as "6023" for END gets 80 zeros after it.
  instruction.resize(84, '0');
  return instruction;
}

// The head of every upload: STOP, write mode, program kind, idle, start, idle, no error.
std::vector<TGoldenRow> Head(bool service) {
  // Only the third row depends on the program kind: 0001 for the service program, 0000 for the
  // main one. The head is seven rows, which is why the first instruction row sits at index 7 in
  // the tests below.
  return {
      {2, 0xF001, 1, "", true, false, 0},
      {5, 0xF005, 1, "0001", false, false, 0},
      {5, 0xF006, 1, service ? "0001" : "0000", false, false, 0},
      {2, 0xF000, 1, "", true, true, 0},
      {5, 0xF003, 1, "0001", false, false, 0},
      {2, 0xF000, 1, "", true, true, 0},
      {2, 0xE000, 1, "", true, false, 0},
  };
}

// Each instruction adds five rows: its index as one register at 0xF100, the padded window as 21
// registers at 0xF300, then the 0xF000 coil, a repeated read of 0xF000 and a read of 0xE000. Only
// the window row has Counts 1, so summing Counts over an upload gives the number of instructions
// sent.
void AppendInstruction(std::vector<TGoldenRow> &rows, const std::string &index, const std::string &window) {
  rows.push_back({6, 0xF100, 1, index, false, false, 0});
  rows.push_back({16, 0xF300, 21, Window(window), false, false, 1});
  rows.push_back({5, 0xF000, 1, "0001", false, false, 0});
  rows.push_back({2, 0xF000, 1, "", true, true, 0});
  rows.push_back({2, 0xE000, 1, "", true, false, 0});
}

// Seven lines give three instructions. Comment lines starting with // or ;, blank lines and
// whitespace-only lines take no index, and a trailing comment after an instruction is dropped, so
// the indices run 0, 1, 2 by instruction and not by line.
const std::vector<std::string> SmallProgram = {
    "  LD X17 // first contact", // 0: instruction 0
    "// a comment",
    "",
    " \t ",
    "\t; another comment",
    "OUT Y0;coil",                // 5: instruction 1
    "END",                        // 6: instruction 2
};

TEST_F(ProgramUploadTest, SmallMainProgramGivesTheHeadAndFiveRowsAnInstruction) {
  const TProgramUpload upload = Build(SmallProgram);
  ASSERT_EQ(upload.Status, TProgramUploadStatus::Ready);
  EXPECT_EQ(upload.InstructionCount, 3);
  std::vector<TGoldenRow> golden = Head(false);
  AppendInstruction(golden, "0000", "4061" "0058000F000000000000");
  AppendInstruction(golden, "0001", "2002" "00590000000000000000");
  AppendInstruction(golden, "0002", "6023");
  ExpectRows(upload.Rows, golden);
  // The label is the same on every row, head and instruction rows alike.
  for (const TRWmbrReg &row : upload.Rows) EXPECT_EQ(row.Label, "btnSendToControllerILClick");
}

// With protection asked for, one row follows the last instruction and writes 0000 to coil 0xF001
// for the main program or to 0xF002 for the service program; the head differs only in its
// program-kind row.
TEST_F(ProgramUploadTest, ProtectionRowGoesToTheCoilOfTheChosenProgram) {
  for (const bool service : {false, true}) {
    SCOPED_TRACE(service ? "service" : "main");
    const TProgramUpload upload =
        Build({"LD X0"}, service ? TProgramKind::Service : TProgramKind::Main, true);
    ASSERT_EQ(upload.Status, TProgramUploadStatus::Ready);
    std::vector<TGoldenRow> golden = Head(service);
    AppendInstruction(golden, "0000", "4061" "00580000000000000000");
    golden.push_back({5, static_cast<uint16_t>(service ? 0xF002 : 0xF001), 1, "0000", false, false, 0});
    ExpectRows(upload.Rows, golden);
  }
}

// Three outcomes. No lines at all give Empty, with neither rows nor message. A listing of only
// comments and blanks is Ready with just the seven head rows. The same listing with protection
// gives eight rows: the head plus the protection row.
TEST_F(ProgramUploadTest, EmptyListingGivesNothingAndCommentsOnlyGiveTheHead) {
  const TProgramUpload empty = Build({});
  EXPECT_EQ(empty.Status, TProgramUploadStatus::Empty);
  EXPECT_TRUE(empty.Rows.empty());
  EXPECT_TRUE(empty.Message.empty());

  const TProgramUpload comments = Build({"// one", "", "  ", "; two"});
  ASSERT_EQ(comments.Status, TProgramUploadStatus::Ready);
  EXPECT_EQ(comments.InstructionCount, 0);
  ExpectRows(comments.Rows, Head(false));

  const TProgramUpload protectedHead = Build({"// one"}, TProgramKind::Main, true);
  ASSERT_EQ(protectedHead.Status, TProgramUploadStatus::Ready);
  EXPECT_EQ(protectedHead.Rows.size(), 8u);
}

// The comment lines between the 301 NOPs take no index, so the index row of instruction n sits at
// 7 + 5n: n = 255 writes 00FF, n = 256 writes 0100 and n = 300 writes 012C, high byte first.
TEST_F(ProgramUploadTest, InstructionIndicesAreWrittenHighByteFirst) {
  std::vector<std::string> lines;
  for (int i = 0; i < 301; ++i) {
    lines.push_back("NOP");
    lines.push_back("// between");
  }
  const TProgramUpload upload = Build(lines);
  ASSERT_EQ(upload.Status, TProgramUploadStatus::Ready);
  ASSERT_EQ(upload.Rows.size(), 7u + 5u * 301u);
  EXPECT_EQ(Hex(upload.Rows[7 + 5 * 255].Data), "00FF");
  EXPECT_EQ(Hex(upload.Rows[7 + 5 * 256].Data), "0100");
  EXPECT_EQ(Hex(upload.Rows[7 + 5 * 300].Data), "012C");
  int counted = 0;
  for (const TRWmbrReg &row : upload.Rows) counted += row.Counts;
  EXPECT_EQ(counted, 301); // one transferred command per instruction
}

struct TWrongCase {
  const char *Line;
  int Code;
  const char *Prefix;
  const char *Assembled; // the text the message quotes
};

TEST_F(ProgramUploadTest, FirstWrongLineStopsTheUploadWithItsPrefixAndMessage) {
  // Each case puts the wrong line third, ahead of another wrong line (FOO), so only the first is
  // reported. Codes 7 (END with extra text) and 9 (an extra operand) have an empty prefix. The
  // quoted text is the line without leading whitespace or comment, with its trailing space kept,
  // as in "MOV K1 X0 ".
  const TWrongCase cases[] = {
      {"LD X8", 1, "// wrong parameter 1: -> ", "LD X8"},
      {"  MOV K1 X0 // two", 2, "// wrong parameter 2: -> ", "MOV K1 X0 "},
      {"MOV K1", 5, "// wrong parameters number: -> ", "MOV K1"},
      {"\tFOO X0;x", 6, "// wrong command: -> ", "FOO X0"},
      {"END x", 7, "", "END x"},
      {"LD X0 X1", 9, "", "LD X0 X1"},
  };
  for (const TWrongCase &c : cases) {
    SCOPED_TRACE(c.Line);
    const TProgramUpload upload = Build({"LD X0", "// comment", c.Line, "FOO", "OUT Y0"});
    ASSERT_EQ(upload.Status, TProgramUploadStatus::WrongLine);
    // The reported line is the zero-based position in the listing, counting the comment line, so
    // the third line is 2.
    EXPECT_EQ(upload.WrongLine, 2);
    EXPECT_EQ(upload.WrongCode, c.Code);
    EXPECT_EQ(upload.WrongPrefix, c.Prefix);
    EXPECT_EQ(upload.Message,
              std::string("There is a wrong command in the list: \"") + c.Assembled + "\". Line: 2");
    EXPECT_TRUE(upload.Rows.empty());
  }
}

// The limit is inclusive. 28912 NOPs fit, and the last index 28911 is 70EF in hex; one more gives
// TooLong with no rows. The service memory accepts 1926 and refuses 1927.
TEST_F(ProgramUploadTest, ProgramLongerThanTheProgramMemoryIsRefused) {
  EXPECT_EQ(ProgramMemoryLines(Model(), TProgramKind::Main), 28912);
  EXPECT_EQ(ProgramMemoryLines(Model(), TProgramKind::Service), 1926);

  std::vector<std::string> lines(28912, "NOP");
  const TProgramUpload full = Build(lines);
  ASSERT_EQ(full.Status, TProgramUploadStatus::Ready);
  EXPECT_EQ(full.Rows.size(), 7u + 5u * 28912u);
  EXPECT_EQ(Hex(full.Rows[7 + 5 * 28911].Data), "70EF"); // last index 28911

  lines.push_back("NOP");
  const TProgramUpload tooLong = Build(lines);
  EXPECT_EQ(tooLong.Status, TProgramUploadStatus::TooLong);
  EXPECT_EQ(tooLong.Message, "Too long program");
  EXPECT_TRUE(tooLong.Rows.empty());

  // The service program memory is smaller.
  std::vector<std::string> service(1927, "NOP");
  EXPECT_EQ(Build(service, TProgramKind::Service).Status, TProgramUploadStatus::TooLong);
  service.pop_back();
  EXPECT_EQ(Build(service, TProgramKind::Service).Status, TProgramUploadStatus::Ready);
}

// Lines are checked in order. With a limit of 2, FOO as the third instruction is reported as a
// wrong line, but a valid third NOP gives TooLong before FOO is reached, and a comment between two
// NOPs does not count toward the limit.
TEST_F(ProgramUploadTest, WrongLineBeforeTheLimitIsReportedFirst) {
  TProgramUploadOptions options;
  options.MaxInstructions = 2;
  const auto lookup = RegisterLookupOf(Model());
  EXPECT_EQ(BuildProgramUpload({"NOP", "NOP", "FOO", "NOP"}, options, lookup).Status,
            TProgramUploadStatus::WrongLine);
  EXPECT_EQ(BuildProgramUpload({"NOP", "NOP", "NOP", "FOO"}, options, lookup).Status,
            TProgramUploadStatus::TooLong);
  EXPECT_EQ(BuildProgramUpload({"NOP", "// x", "NOP"}, options, lookup).Status,
            TProgramUploadStatus::Ready);
}

// Rows take their addresses from the lookup by register name. Moving GET_ROM_STATE moves the
// 0xF000 reads at rows 3, 5 and 10, and moving WRITE_PROG_LINE_NUMBER moves the index row at 7.
TEST_F(ProgramUploadTest, RegistersComeFromTheRegisterMapByName) {
  const TRegisterLookup base = RegisterLookupOf(Model());
  // A map whose program registers lie elsewhere moves the rows with it.
  const TRegisterLookup moved = [&](std::string_view name) {
    TDC_Record record = base(name);
    if (name == "GET_ROM_STATE") record.Address = 0x1234;
    if (name == "WRITE_PROG_LINE_NUMBER") record.Address = 0x2345;
    return record;
  };
  TProgramUploadOptions options;
  options.MaxInstructions = 10;
  const TProgramUpload upload = BuildProgramUpload({"NOP"}, options, moved);
  ASSERT_EQ(upload.Status, TProgramUploadStatus::Ready);
  EXPECT_EQ(upload.Rows[3].Address, 0x1234);
  EXPECT_EQ(upload.Rows[5].Address, 0x1234);
  EXPECT_EQ(upload.Rows[7].Address, 0x2345);
  EXPECT_EQ(upload.Rows[10].Address, 0x1234);
  EXPECT_EQ(upload.Rows[4].Address, 0xF003); // the coils the map does not name stay

  // When the lookup answers a name with a default record, the build stops with MissingRegister, a
  // message naming that register and no rows.
  const TRegisterLookup lacking = [&](std::string_view name) {
    return name == "SET_MAIN_SERVICE_PROG" ? TDC_Record{} : base(name);
  };
  const TProgramUpload refused = BuildProgramUpload({"NOP"}, options, lacking);
  EXPECT_EQ(refused.Status, TProgramUploadStatus::MissingRegister);
  EXPECT_NE(refused.Message.find("SET_MAIN_SERVICE_PROG"), std::string::npos);
  EXPECT_TRUE(refused.Rows.empty());

  // The protection coil is needed only when protection is asked for.
  const TRegisterLookup noProtection = [&](std::string_view name) {
    return name == "GET_MAINPROG_PROTECTION" ? TDC_Record{} : base(name);
  };
  EXPECT_EQ(BuildProgramUpload({"NOP"}, options, noProtection).Status, TProgramUploadStatus::Ready);
  options.ReadingProtection = true;
  EXPECT_EQ(BuildProgramUpload({"NOP"}, options, noProtection).Status,
            TProgramUploadStatus::MissingRegister);
}

struct TLineCase {
  const char *Line;
  bool Instruction;
  uint8_t Code;
};

// The code is preset to 255, so each case also shows that the function writes it: 0 for an
// instruction, 8 a comment line, 7 a blank line or END with extra text, 6 an unknown command, 5 a
// wrong operand count, 1 a wrong first operand, 9 an extra operand. "END;x" counts because ;
// starts a comment.
TEST_F(ProgramUploadTest, InstructionLinesAndTheirCodes) {
  const TLineCase cases[] = {
      {"LD X0", true, 0},          {"LD X0 // comment", true, 0}, {"LD X0 ; comment", true, 0},
      {"\t  OUT Y0", true, 0},     {"// comment", false, 8},      {"  ; comment", false, 8},
      {"\t// indented", false, 8}, {"", false, 7},                {" \t ", false, 7},
      {"END x", false, 7},         {"FOO", false, 6},             {"MOV K1", false, 5},
      {"LD X8", false, 1},         {"LD X0 X1", false, 9},        {"END;x", true, 0},
  };
  for (const TLineCase &c : cases) {
    SCOPED_TRACE(c.Line);
    uint8_t code = 255;
    EXPECT_EQ(IsInstructionLine(c.Line, code), c.Instruction);
    EXPECT_EQ(code, c.Code);
  }
  // Leading whitespace is dropped, and the instruction part stops at whichever of ; and // comes
  // first, keeping the space before it.
  EXPECT_EQ(InstructionPartOf("  LD X0 ; a // b"), "LD X0 ");
  EXPECT_EQ(InstructionPartOf("\tLD X0 // a ; b"), "LD X0 ");
}

} // namespace
