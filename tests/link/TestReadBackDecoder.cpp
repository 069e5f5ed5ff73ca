// The read-back decoder: hand-made 34-byte records of every operand kind, index registers, edge
// values and bad bytes; then a round trip over the whole instruction table: a line the assembler
// accepts, turned into the driver's read-back record by the simulated driver's own converter,
// decodes to the assembler's normal form of the line and assembles again to the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "HexText.h"
#include "SimProgramRead.h"
#include "UnitFastReadingProcess.h"

namespace {

// One operand slot of a hand-made record; any field left at zero is written as zero bytes, and a
// zero Letter marks a slot with no operand letter.
struct TSlotSpec {
  char Letter = 0;
  uint32_t Value = 0;
  char IndexLetter = 0;
  uint16_t IndexNumber = 0;
};

// Builds a 34-byte read-back record: the code big-endian in bytes 0–1, then one 8-byte slot per
// spec at offset 2 + 8k. That leaves room for four slots (2 + 4·8 = 34); bytes of slots not given
// stay zero.
std::vector<uint8_t> Record(uint16_t code, std::vector<TSlotSpec> slots) {
  std::vector<uint8_t> r(34, 0);
  r[0] = static_cast<uint8_t>(code >> 8);
  r[1] = static_cast<uint8_t>(code);
  for (size_t k = 0; k < slots.size(); ++k) {
    const size_t b = 2 + 8 * k;
    const TSlotSpec &s = slots[k];
    // The value goes in low word first, each word big-endian: 0x00010003 becomes 00 03 00 01.
    r[b + 0] = static_cast<uint8_t>(s.Value >> 8);
    r[b + 1] = static_cast<uint8_t>(s.Value);
    r[b + 2] = static_cast<uint8_t>(s.Value >> 24);
    r[b + 3] = static_cast<uint8_t>(s.Value >> 16);
    // Bytes 4–5 of a slot hold the index register number big-endian, byte 6 the index letter and
    // byte 7 the operand letter.
    r[b + 4] = static_cast<uint8_t>(s.IndexNumber >> 8);
    r[b + 5] = static_cast<uint8_t>(s.IndexNumber);
    r[b + 6] = static_cast<uint8_t>(s.IndexLetter);
    r[b + 7] = static_cast<uint8_t>(s.Letter);
  }
  return r;
}

// Copies the float's bit pattern into an integer through memcpy, so F operands can be given as raw
// slot values (1.5f gives 0x3FC00000).
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Instruction codes used to build the records; END is also passed to the decoder as its end code.
constexpr uint16_t MOV = 0x2018, LD = 0x4061, P = 0x6051, I = 0x6031, END = 0x6023, TMR = 0x2014, DMOV = 0x3018,
                   BMOV = 0x2038, CJ = 0x200D;

// Decoded and IsEnd are the expected outcome flags. When decoding succeeds, Text must match
// exactly; when it fails, Text only has to be a prefix of what was written.
struct TDecodeCase {
  const char *Name;
  std::vector<uint8_t> Data;
  bool Decoded;
  bool IsEnd;
  std::string Text;
  std::string Operands; // letter and number of each memory operand, blank-separated
};

// Joins letter and number of each operand the decoder listed. A zero letter is appended as a '\0'
// character, which is why the label cases build their expected strings with explicit lengths. It
// also checks that every decoded operand has Value 0, Signal 1 and ValueRead false.
std::string OperandsText(const TDebugInstruction &instruction) {
  std::string text;
  for (const TDebugOperand &op : instruction.Operands) {
    if (!text.empty()) text += ' ';
    text += op.Letter + std::to_string(op.Number);
    EXPECT_EQ(op.Value, 0);
    EXPECT_EQ(op.Signal, 1);
    EXPECT_FALSE(op.ValueRead);
  }
  return text;
}

// clang-format off
const std::vector<TDecodeCase> DecodeCases = {
  {"MovConstantToRegister", Record(MOV, {{'K', 3000}, {'D', 361}}), true, false, "MOV\tK3000\tD361", "D361"},
  {"OctalInput",            Record(LD, {{'X', 15}}),                 true, false, "LD\tX17", "X15"},
  {"EveryMemoryKind",       Record(BMOV, {{'Y', 8}, {'M', 127}, {'T', 63}}), true, false, "BMOV\tY10\tM127\tT63", "Y8 M127 T63"},
  {"CounterAndIndex",       Record(BMOV, {{'C', 65}, {'A', 7}, {'B', 0}}), true, false, "BMOV\tC65\tA7\tB0", "C65 A7 B0"},
  {"MemoryWithIndexA",      Record(MOV, {{'D', 10, 'A', 3}, {'D', 0}}), true, false, "MOV\tD10A3\tD0", "D10 D0"},
  {"OctalIndexOnX",         Record(MOV, {{'X', 8, 'B', 7}, {'D', 1}}), true, false, "MOV\tX10B7\tD1", "X8 D1"},
  {"ConstantWithIndex",     Record(MOV, {{'K', 10, 'A', 3}, {'D', 1}}), true, false, "MOV\tK10@A3\tD1", "D1"},
  {"NegativeConstant",      Record(MOV, {{'K', 0xFFFFFFFFu}, {'D', 1}}), true, false, "MOV\tK-1\tD1", "D1"},
  {"SmallestConstant",      Record(MOV, {{'K', 0x80000001u}, {'D', 1}}), true, false, "MOV\tK-2147483647\tD1", "D1"},
  {"HexZero",               Record(MOV, {{'H', 0}, {'D', 1}}), true, false, "MOV\tH00\tD1", "D1"},
  {"HexAllBits",            Record(DMOV, {{'H', 0xFFFFFFFFu}, {'D', 1}}), true, false, "DMOV\tHFFFFFFFF\tD1", "D1"},
  {"HexWithIndex",          Record(MOV, {{'H', 0x1F, 'B', 2}, {'D', 1}}), true, false, "MOV\tH1F@B2\tD1", "D1"},
  {"FloatFraction",         Record(MOV, {{'F', FloatBits(1.5f)}, {'D', 1}}), true, false, "MOV\tF1.5\tD1", "D1"},
  {"FloatNegative",         Record(MOV, {{'F', FloatBits(-1.5f)}, {'D', 1}}), true, false, "MOV\tF-1.5\tD1", "D1"},
  {"FloatZero",             Record(MOV, {{'F', 0}, {'D', 1}}), true, false, "MOV\tF0\tD1", "D1"},
  {"LargeNumberIsBits15To0", Record(TMR, {{'T', 0x00010003u}, {'K', 100}}), true, false, "TMR\tT65539\tK100", "T3"},
  {"LabelP",                Record(P, {{'P', 0}}), true, false, "P\t0", "P0"},
  {"LabelI",                Record(I, {{'I', 500}}), true, false, "I\t500", "I500"},
  // A label as the upload writes it: the number alone, no letter.
  {"LabelPAsUploaded",      Record(P, {{0, 5}}), true, false, "P\t5", std::string("\0" "5", 2)},
  {"LabelPZeroAsUploaded",  Record(P, {}), true, false, "P\t0", std::string("\0" "0", 2)},
  {"LabelIAsUploaded",      Record(I, {{0, 2001}}), true, false, "I\t2001", std::string("\0" "2001", 5)},
  {"BareLabelBadIndex",     Record(P, {{0, 5, 'C', 1}}), false, false, "P", ""},
  {"End",                   Record(END, {}), true, true, "END", ""},
  {"FirstUnusedSlotEnds",   Record(MOV, {{'K', 1}, {0, 0}, {'D', 5}}), true, false, "MOV\tK1", ""},
  {"NoLetterIsNoOperandElsewhere", Record(CJ, {{0, 5}}), true, false, "CJ", ""},
  {"UnknownCode",           Record(0x0000, {}), false, false, "Unknown", ""},
  {"CodeNotInTable",        Record(0x7777, {}), false, false, "Unknown", ""},
  {"LetterNotOfTheSet",     Record(MOV, {{'Z', 1}, {'D', 1}}), false, false, "MOV", ""},
  {"LowerCaseLetter",       Record(MOV, {{'d', 1}, {'D', 1}}), false, false, "MOV", ""},
  {"ControlCharacter",      Record(MOV, {{'K', 1}, {'\r', 1}}), false, false, "MOV\tK1", ""},
  {"HighByteLetter",        Record(MOV, {{static_cast<char>(0xC4), 1}}), false, false, "MOV", ""},
  {"BadIndexLetter",        Record(MOV, {{'D', 1, 'C', 1}, {'D', 1}}), false, false, "MOV", ""},
  {"LabelWithBadLetter",    Record(P, {{'\n', 1}}), false, false, "P", ""},
  {"TooShort",              std::vector<uint8_t>(33, 0), false, false, "Unknown", ""},
  {"TooLong",               std::vector<uint8_t>(35, 0), false, false, "Unknown", ""},
};
// clang-format on

class DecodeRecord : public ::testing::TestWithParam<TDecodeCase> {};

// rfind(text, 0) == 0 is a prefix test, so a refused record may still carry the name and any
// operands decoded before the bad slot.
TEST_P(DecodeRecord, GivesTheListingLineAndTheMemoryOperands) {
  const TDecodeCase &c = GetParam();
  const auto table = BuildInstructionTable();
  TDebugInstruction instruction;
  // The expected record length is 34, so the 33- and 35-byte inputs are refused before any slot is
  // read.
  const TDecodeOutcome outcome = DecodeReadBackRecord(*table, END, 34, c.Data, instruction);
  EXPECT_EQ(outcome.Decoded, c.Decoded);
  EXPECT_EQ(outcome.IsEnd, c.IsEnd);
  if (c.Decoded) {
    EXPECT_EQ(instruction.Text, c.Text);
    EXPECT_EQ(OperandsText(instruction), c.Operands);
  } else {
    EXPECT_EQ(instruction.Text.rfind(c.Text, 0), 0u) << instruction.Text;
  }
  // Every character of the text, decoded or not, must be a tab or at least a blank. Bad letter
  // bytes such as '\r' or 0xC4 must not reach the listing.
  for (char ch : instruction.Text) EXPECT_GE(static_cast<unsigned char>(ch), ch == '\t' ? 9u : 32u);
}

INSTANTIATE_TEST_SUITE_P(Records, DecodeRecord, ::testing::ValuesIn(DecodeCases),
                         [](const auto &info) { return std::string(info.param.Name); });

// The label slot may carry the letter P or no letter at all. Both give the text "P\t31" and number
// 31, and the operand keeps the letter byte exactly as stored.
TEST(DecodeRecord, ALabelCarriesItsNumberAsTheOperand) {
  const auto table = BuildInstructionTable();
  for (const char letter : {'P', '\0'}) {
    SCOPED_TRACE(static_cast<int>(letter));
    TDebugInstruction instruction;
    ASSERT_TRUE(DecodeReadBackRecord(*table, END, 34, Record(P, {{letter, 31}}), instruction).Decoded);
    EXPECT_EQ(instruction.Text, "P\t31");
    ASSERT_EQ(instruction.Operands.size(), 1u);
    EXPECT_EQ(instruction.Operands[0].Letter, letter);
    EXPECT_EQ(instruction.Operands[0].Number, 31);
    EXPECT_EQ(instruction.Instruction.Name, "P");
  }
}

// DecodeInstruction takes no table argument, yet it decodes the same MOV record and refuses the
// same bad letter as the table-based call.
TEST(DecodeRecord, TheModelHookDecodesAgainstThePublishedTable) {
  TDebugInstruction instruction;
  EXPECT_TRUE(DecodeInstruction(instruction, Record(MOV, {{'K', 5}, {'D', 2}})));
  EXPECT_EQ(instruction.Text, "MOV\tK5\tD2");
  EXPECT_FALSE(DecodeInstruction(instruction, Record(MOV, {{'?', 5}})));
}

// ---- Round trip ------------------------------------------------------------------------------------

// Operand texts to try for each kind, plain and with an index register.
std::vector<std::string> Candidates(TOperandType kind) {
  // Each kind offers a large or edge value, an indexed form and a zero. X and Y use octal digits,
  // as in X17 for input 15. OpTypeEmpty gives the bare numbers a label takes, and any other kind
  // gives no candidates.
  switch (kind) {
  case OpTypeX: return {"X17", "X7A2", "X0"};
  case OpTypeY: return {"Y6", "Y7", "Y5B1", "Y0"};
  case OpTypeM: return {"M100", "M3B7", "M0"};
  case OpTypeT: return {"T63", "T2A1", "T0"};
  case OpTypeC: return {"C65", "C1B0", "C0"};
  case OpTypeK: return {"K-2147483647", "K12@A3", "K1"};
  case OpTypeH: return {"HFFFFFFFF", "H1F@B2", "H00"};
  case OpTypeF: return {"F-1.5", "F0.25@A1", "F0"};
  case OpTypeD: return {"D391", "D10A3", "D0"};
  case OpTypeP: return {"P31", "P0"};
  case OpTypeA: return {"A7", "A0"};
  case OpTypeB: return {"B7", "B0"};
  case OpTypeEmpty: return {"31", "0", "1"};
  default: return {};
  }
}

// Every kind a slot admits, each tried with the plain first choice of the other slots.
std::vector<std::string> LinesFor(const TInstructions &instruction) {
  // Collects the candidate texts of every type each slot admits. Label instructions also get the
  // bare-number candidates.
  const int n = GetOperandCount(instruction);
  std::vector<std::vector<std::string>> choices(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const TInstructionOperand &slot = instruction.Operand(k);
    for (const TOperand &type : slot.Types)
      for (const std::string &text : Candidates(type.OpType)) choices[static_cast<size_t>(k - 1)].push_back(text);
    if (instruction.LDKind == ldLabel)
      for (const std::string &text : Candidates(OpTypeEmpty)) choices[static_cast<size_t>(k - 1)].push_back(text);
  }
  std::vector<std::string> lines;
  // Builds one line from a pick of one candidate index per slot, the name followed by the chosen
  // texts joined by blanks.
  const auto line = [&](std::vector<size_t> pick) {
    std::string text = instruction.Name;
    for (size_t k = 0; k < pick.size(); ++k) text += " " + choices[k][pick[k]];
    return text;
  };
  // An instruction without operands is tried once, as its bare name.
  if (n == 0) return {instruction.Name};
  // The first choice of each slot that assembles with the others at their first choice.
  for (size_t k = 0; k < choices.size(); ++k)
    for (size_t c = 0; c < choices[k].size(); ++c) {
      // Only one slot moves off its first candidate at a time. Slots with 3 and 2 candidates give
      // 3 + 2 = 5 lines, two of which are the same all-first line.
      std::vector<size_t> pick(choices.size(), 0);
      pick[k] = c;
      lines.push_back(line(pick));
    }
  return lines;
}

// Row 0 of the table is skipped, hence the size − 1 in the final count. Lines the assembler
// refuses are skipped, so only accepted lines are counted.
TEST(ReadBackRoundTrip, EveryInstructionOfTheTableDecodesToTheAssemblersNormalForm) {
  const auto table = BuildInstructionTable();
  int checked = 0;
  std::set<std::string> assembledNames;
  std::set<char> letters;
  for (size_t row = 1; row < table->size(); ++row) {
    const TInstructions &instruction = (*table)[row];
    for (const std::string &line : LinesFor(instruction)) {
      TStrToPort bytes;
      if (AssembleILLine(*table, line, bytes) != AsmOk) continue;
      TSingleInstruction single;
      ASSERT_TRUE(DecodeStrToPort(*table, bytes, single)) << line;
      // The normal form is the assembler's own decoding of its bytes, printed as text. The
      // read-back text must match it exactly.
      const std::string normal = SingleInstructionToText(single);

      // The record is made by the simulated driver's converter, not by Record, so the decoder is
      // checked against the layout the driver produces.
      const std::vector<uint8_t> record = TSimProgramRead::RecordOf(bytes);
      TDebugInstruction decoded;
      const TDecodeOutcome outcome = DecodeReadBackRecord(*table, END, 34, record, decoded);
      ASSERT_TRUE(outcome.Decoded) << line << " " << Hex(record);
      EXPECT_EQ(outcome.IsEnd, instruction.Name == "END");
      EXPECT_EQ(decoded.Text, normal) << line;
      TStrToPort again;
      // Assembling the decoded text again must give the same bytes. Text that matches the normal
      // form but drops information would fail here.
      EXPECT_EQ(AssembleILLine(*table, decoded.Text, again), AsmOk) << decoded.Text;
      EXPECT_EQ(Hex(again), Hex(bytes)) << decoded.Text;
      // Operand letters are taken from the assembled operands. This lets the test check below that
      // every kind was reached through an accepted line.
      for (const TSingleOperand &op : single.Operands) letters.insert(OperandTypeToChar(op.OpType));
      assembledNames.insert(instruction.Name);
      ++checked;
    }
  }
  // Every instruction of the table was met with at least one line, with every operand kind.
  EXPECT_EQ(assembledNames.size(), table->size() - 1);
  // Each of the twelve operand letters must appear in at least one assembled line, and more than
  // 1000 lines must have made the full round trip.
  for (char letter : std::string("XYMTCKHFDPAB")) EXPECT_TRUE(letters.count(letter)) << letter;
  EXPECT_GT(checked, 1000);
}

} // namespace
