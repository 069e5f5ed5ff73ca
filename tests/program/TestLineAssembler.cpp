/*
 * Checks the IL line assembler against its decoder. AssembleILLine turns one text line into a byte
 * image of EncodedInstructionSize bytes and returns 0 or an error code. DecodeStrToPort and
 * StrToPortToInstruction read such an image back, refusing what the assembler could not have
 * written, and SingleInstructionToText prints it as tab-separated text. Most tests construct a
 * TWithModel first, which the case table ties to the driver models' interruption ranges; one test
 * clears the interruption provider instead. The round-trip tests chain every step: text, bytes,
 * decoded instruction, text, and bytes again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "Commands.h"
#include "ModelInterruptions.h"

namespace {

// Hex digits, blanks ignored, padded with zero bytes to the 42 of an encoded line.
TStrToPort Hex(std::string_view text) {
  TStrToPort bytes;
  std::string digits;
  for (const char c : text)
    if (c != ' ') digits += c;
  // Blanks are dropped and the digits read in pairs; an odd last digit is ignored.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  // Pads a short text with zero bytes, so a case listing only the code word expects every slot to
  // be zero.
  bytes.resize(EncodedInstructionSize, 0);
  return bytes;
}

// Prints every byte as two digits, with a blank after byte 1 and after every odd byte from 3 on.
// Each 16-bit word therefore stands alone, the code word first, so a failed comparison shows the
// mismatch word by word.
std::string ToHex(const TStrToPort &bytes) {
  std::string text;
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    text += buffer;
    if (i == 1 || (i >= 3 && (i - 1) % 2 == 0)) text += ' ';
  }
  return text;
}

// Each slot is a letter word, the value as its low word then its high word, an index letter word
// and an index number word. "0058 000F 0000 0041 0002" is X17A2: 'X', 15, 0, 'A', 2. DMOV K100000
// shows the split: 0x186A0 is written 86A0 0001. Result 0 is success; 1 to 4 name the faulty
// operand, 5 a missing operand, 6 an empty or unknown mnemonic, 7 text after an instruction taking
// none, and 9 text after the last operand.
struct TAsmCase {
  const char *Line;
  int Result;
  const char *Bytes; // code word, then the slots as five words each
};

// With the driver models' interruption ranges installed. Failing lines keep the bytes written
// before the fault was found.
const TAsmCase AsmCases[] = {
    // Operand kinds and the encoding of their values.
    {"LD X17", 0, "4061  0058 000F 0000 0000 0000"},
    {"LD Y177", 0, "4061  0059 007F 0000 0000 0000"},
    {"LD M127", 0, "4061  004D 007F 0000 0000 0000"},
    {"LD T63", 0, "4061  0054 003F 0000 0000 0000"},
    {"LD C65", 0, "4061  0043 0041 0000 0000 0000"},
    {"MOV K-1 D10", 0, "2018  004B FFFF FFFF 0000 0000  0044 000A 0000 0000 0000"},
    {"MOV K5@A3 D10B7", 0, "2018  004B 0005 0000 0041 0003  0044 000A 0000 0042 0007"},
    {"MOV H1F D0", 0, "2018  0048 001F 0000 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV H1F@B0 D0", 0, "2018  0048 001F 0000 0042 0000  0044 0000 0000 0000 0000"},
    {"MOV F1.5 D0", 0, "2018  0046 0000 3FC0 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV F-1.5 D0", 0, "2018  0046 0000 BFC0 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV F-1.5@A0 D0", 0, "2018  0046 0000 BFC0 0041 0000  0044 0000 0000 0000 0000"},
    {"MOV F.5 D0", 0, "2018  0046 0000 3F00 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV A7 B0", 0, "2018  0041 0007 0000 0000 0000  0042 0000 0000 0000 0000"},
    {"CJ P31", 0, "200D  0050 001F 0000 0000 0000"},
    {"OUT Y0", 0, "2002  0059 0000 0000 0000 0000"},
    {"TMR T0 K100", 0, "2014  0054 0000 0000 0000 0000  004B 0064 0000 0000 0000"},
    {"ZCP K1 K2 D3 Y4", 0,
     "2202  004B 0001 0000 0000 0000  004B 0002 0000 0000 0000  0044 0003 0000 0000 0000  0059 0004 0000 0000 0000"},
    {"DMOV K100000 D0", 0, "3018  004B 86A0 0001 0000 0000  0044 0000 0000 0000 0000"},
    // Index registers.
    {"LD X17A2", 0, "4061  0058 000F 0000 0041 0002"},
    {"LD XA1", 0, "4061  0058 0000 0000 0041 0001"},
    {"LD M5B7", 0, "4061  004D 0005 0000 0042 0007"},
    {"LD DA1", 1, "4061"},
    {"LD X1AB", 1, "4061  0058 0001 0000 0000 0000"},
    {"LD X1A2A", 1, "4061  0058 0001 0000 0000 0000"},
    {"MOV D0A8 D1", 1, "2018  0044 0000 0000 0000 0000"},
    {"MOV K12@A D0", 1, "2018  004B 000C 0000 0000 0000"},
    {"MOV K1@A D0", 1, "2018"},
    {"MOV K@A1 D0", 1, "2018"},
    {"MOV K5A1 D0", 1, "2018"},
    {"MOV K1@C1 D0", 1, "2018"},
    {"MOV H1@C1 D0", 1, "2018  0048 0001 0000 0000 0000"},
    {"MOV K1@A1A D0", 1, "2018  004B 0001 0000 0000 0000"},
    // Labels.
    {"P 5", 0, "6051  0000 0005 0000 0000 0000"},
    {"P 0", 0, "6051"},
    {"P 31", 0, "6051  0000 001F 0000 0000 0000"},
    {"P 32", 1, "6051  0000 0020 0000 0000 0000"},
    {"P X5", 1, "6051"},
    {"P 5A", 1, "6051"},
    {"P", 5, "6051"},
    {"I 0", 0, "6031"},
    {"I 50", 0, "6031  0000 0032 0000 0000 0000"},
    {"I 100", 0, "6031  0000 0064 0000 0000 0000"},
    {"I 101", 1, "6031  0000 0065 0000 0000 0000"},
    {"I 500", 1, "6031  0000 01F4 0000 0000 0000"},
    {"I 1007", 0, "6031  0000 03EF 0000 0000 0000"},
    {"I 2001", 0, "6031  0000 07D1 0000 0000 0000"},
    {"I 2002", 1, "6031  0000 07D2 0000 0000 0000"},
    // Numbers at their bounds and one past them.
    {"LD X200", 1, "4061  0058 0080 0000 0000 0000"},
    {"LD X8", 1, "4061"},
    {"LD X10000000000000000000000", 1, "4061"},
    {"LD X1000000000000000000000", 1, "4061"},
    {"LD M128", 1, "4061  004D 0080 0000 0000 0000"},
    {"LD T64", 1, "4061  0054 0040 0000 0000 0000"},
    {"LD C66", 1, "4061  0043 0042 0000 0000 0000"},
    {"MOV K0 D391", 0, "2018  004B 0000 0000 0000 0000  0044 0187 0000 0000 0000"},
    {"MOV K0 D392", 2, "2018  004B 0000 0000 0000 0000  0044 0188 0000 0000 0000"},
    {"MOV K0 D99999999999", 2, "2018  004B 0000 0000 0000 0000"},
    {"MOV A7 D0", 0, "2018  0041 0007 0000 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV A10 D0", 1, "2018  0041 0008 0000 0000 0000"},
    {"MOV A8 D0", 1, "2018"},
    {"CJ P32", 1, "200D  0050 0020 0000 0000 0000"},
    {"MOV K2147483647 D0", 0, "2018  004B FFFF 7FFF 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV K-2147483647 D0", 0, "2018  004B 0001 8000 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV K-2147483648 D0", 1, "2018  004B 0000 8000 0000 0000"},
    {"MOV K2147483648 D0", 1, "2018"},
    {"MOV HFFFFFFFF D0", 0, "2018  0048 FFFF FFFF 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV H80000000 D0", 0, "2018  0048 0000 8000 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV H00000000FF D0", 0, "2018  0048 00FF 0000 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV H100000000 D0", 1, "2018"},
    {"MOV H1f D0", 1, "2018"},
    {"MOV F340282346638528859811704183484516925440 D0", 0,
     "2018  0046 FFFF 7F7F 0000 0000  0044 0000 0000 0000 0000"},
    {"MOV F340282366920938463463374607431768211456 D0", 1, "2018"},
    {"MOV F1000000000000000000000000000000000000000 D0", 1, "2018"},
    {"MOV F1e5 D0", 1, "2018"},
    {"MOV F1.2.3 D0", 1, "2018"},
    {"MOV F- D0", 1, "2018"},
    {"MOV F1A D0", 1, "2018"},
    // Kinds a slot does not admit and unknown letters.
    {"LD D0", 1, "4061  0044 0000 0000 0000 0000"},
    {"LD x0", 1, "4061"},
    {"LD Q0", 1, "4061"},
    {"LD X", 1, "4061"},
    {"LD X Y", 1, "4061"},
    {"OUT X0", 1, "2002  0058 0000 0000 0000 0000"},
    {"MOV K1 K2", 2, "2018  004B 0001 0000 0000 0000  004B 0002 0000 0000 0000"},
    {"ZCP K1 K2 Q3 Y0", 3,
     "2202  004B 0001 0000 0000 0000  004B 0002 0000 0000 0000"},
    {"ZCP K1 K2 K3 X0", 4,
     "2202  004B 0001 0000 0000 0000  004B 0002 0000 0000 0000  004B 0003 0000 0000 0000  0058 0000 0000 0000 0000"},
    // Mnemonics, missing operands and what may follow a line.
    {"", 6, ""},
    {"   \t ", 6, ""},
    {"ld X0", 6, ""},
    {"Unknown", 6, ""},
    {"LD", 5, "4061"},
    {"LD   ", 5, "4061"},
    {"ADD D0 D1", 5, "2208  0044 0000 0000 0000 0000  0044 0001 0000 0000 0000"},
    {"ZCP K1 K2 K3", 5,
     "2202  004B 0001 0000 0000 0000  004B 0002 0000 0000 0000  004B 0003 0000 0000 0000"},
    {"END", 0, "6023"},
    {"END //done", 0, "6023"},
    {"END //", 0, "6023"},
    {"END x", 7, "6023"},
    {"END xy", 7, "6023"},
    {"END /", 7, "6023"},
    {"SPIN", 0, "2207"},
    {"SPIN K1", 7, "2207"},
    {"LD X0 //note", 0, "4061  0058 0000 0000 0000 0000"},
    {"LD X0 X1", 9, "4061  0058 0000 0000 0000 0000"},
    {"LD X0 /", 9, "4061  0058 0000 0000 0000 0000"},
    {"LD X0 ;c", 9, "4061  0058 0000 0000 0000 0000"},
    {"LD X0//c", 1, "4061"},
    {"\t  MOV\tK1\t\tD0\t// c", 0, "2018  004B 0001 0000 0000 0000  0044 0000 0000 0000 0000"},
    {"LD X0   ", 0, "4061  0058 0000 0000 0000 0000"},
};

} // namespace

TEST(LineAssembler, CasesWithTheirBytes) {
  const TWithModel model;
  for (const TAsmCase &c : AsmCases) {
    SCOPED_TRACE(c.Line);
    // The output starts with three stray bytes and must end with exactly the case's bytes. So the
    // assembler replaces the vector's contents even on failure, and a failing line keeps the words
    // written before the fault: "MOV K0 D392" has written the D slot with 0x188 when it returns 2.
    TStrToPort out = {1, 2, 3};
    EXPECT_EQ(AssembleILLine(c.Line, out), c.Result);
    ASSERT_EQ(out.size(), EncodedInstructionSize);
    EXPECT_EQ(ToHex(out), ToHex(Hex(c.Bytes)));
  }
}

// With the provider cleared, I 500 is accepted even though the model's ranges refuse it, while I
// 2002 is still refused.
TEST(LineAssembler, InterruptionNumbersWithoutModel) {
  SetInterruptionProvider(nullptr);
  TStrToPort out;
  EXPECT_EQ(AssembleILLine("I 500", out), AsmOk);
  EXPECT_EQ(AssembleILLine("I 2001", out), AsmOk);
  EXPECT_EQ(AssembleILLine("I 2002", out), 1);
}

namespace {

// A text for every kind a slot admits, at or near the top of its range, so the round trip
// covers each value form.
std::string SampleOperand(const TInstructions &instruction, const TOperand &kind, int variant) {
  // variant % 4 picks no index or one of three index registers, used only for kinds with Enabled
  // set, and variant % 2 picks the high or low end of the range. Device operands take the index
  // right after the number, while K, H and F take it after "@". OpTypeEmpty is a label's bare
  // number: 0 or 31 for P, 1000 or 2001 otherwise.
  static const char *const indexes[] = {"", "A7", "B0", "A3"};
  const std::string index = kind.Enabled ? indexes[variant % 4] : "";
  const std::string at = index.empty() ? "" : "@" + index;
  switch (kind.OpType) {
  case OpTypeX: return "X" + std::string(variant % 2 ? "177" : "0") + index;
  case OpTypeY: return "Y" + std::string(variant % 2 ? "7" : "177") + index;
  case OpTypeM: return "M" + std::to_string(variant % 2 ? 127 : 0) + index;
  case OpTypeT: return "T" + std::to_string(variant % 2 ? 63 : 1) + index;
  case OpTypeC: return "C" + std::to_string(variant % 2 ? 65 : 2) + index;
  case OpTypeD: return "D" + std::to_string(variant % 2 ? 391 : 0) + index;
  case OpTypeA: return "A" + std::string(variant % 2 ? "7" : "0") + index;
  case OpTypeB: return "B" + std::string(variant % 2 ? "5" : "7") + index;
  case OpTypeP: return "P" + std::to_string(variant % 2 ? 31 : 0) + index;
  case OpTypeK: return (variant % 2 ? "K-2147483647" : "K2147483647") + at;
  case OpTypeH: return (variant % 2 ? "HFFFFFFFF" : "H0A") + at;
  case OpTypeF: return (variant % 2 ? "F-1.5" : "F0.1") + at;
  case OpTypeEmpty: return instruction.Name == "P" ? (variant % 2 ? "31" : "0") : (variant % 2 ? "2001" : "1000");
  default: return "?";
  }
}

// The line must already be in printed form, tab-separated as DecodedTextForms shows, to print back
// identically. Assembling the printed text again must give the very same bytes.
void ExpectRoundTrip(const std::string &line) {
  SCOPED_TRACE(line);
  TStrToPort bytes;
  ASSERT_EQ(AssembleILLine(line, bytes), AsmOk);
  TSingleInstruction decoded;
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(SingleInstructionToText(decoded), line);
  TStrToPort again;
  ASSERT_EQ(AssembleILLine(SingleInstructionToText(decoded), again), AsmOk);
  EXPECT_EQ(again, bytes);
}

} // namespace

// Text, encoded, decoded, text again: identical for every instruction and every kind each of
// its slots admits, with and without index registers.
TEST(LineAssembler, RoundTripOfEveryInstruction) {
  const TWithModel model;
  const auto table = InstructionTable();
  int lines = 0;
  for (std::size_t row = 1; row < table->size(); ++row) {
    const TInstructions &instruction = (*table)[row];
    const int n = GetOperandCount(instruction);
    // The first kind of every slot, then each kind of each slot in turn.
    for (int variant = 0; variant < 4; ++variant) {
      std::string line = instruction.Name;
      for (int k = 1; k <= n; ++k)
        line += "\t" + SampleOperand(instruction, instruction.Operand(k).Types.front(), variant + k);
      ExpectRoundTrip(line);
      ++lines;
    }
    // Every kind admitted in slot k is tried, with the other slots at their first kind, so each
    // kind of each slot is assembled at least once.
    for (int k = 1; k <= n; ++k)
      for (const TOperand &kind : instruction.Operand(k).Types) {
        std::string line = instruction.Name;
        for (int j = 1; j <= n; ++j)
          line += "\t" + SampleOperand(instruction, j == k ? kind : instruction.Operand(j).Types.front(), j + 1);
        ExpectRoundTrip(line);
        ++lines;
      }
  }
  // A table that yields 1500 lines or fewer fails here, even if every line passed.
  EXPECT_GT(lines, 1500);
}

TEST(LineAssembler, DecodedTextForms) {
  const TWithModel model;
  TStrToPort bytes;
  ASSERT_EQ(AssembleILLine("MOV K3000 D361", bytes), AsmOk);
  TSingleInstruction decoded;
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(SingleInstructionToText(decoded), "MOV\tK3000\tD361");
  ASSERT_EQ(decoded.Operands.size(), 2u);
  // Operands decode to type, value, index type and index number, with OpTypeNull when no index was
  // written.
  EXPECT_EQ(decoded.Operands[0], (TSingleOperand{OpTypeK, 3000, OpTypeNull, 0}));
  EXPECT_EQ(decoded.Operands[1], (TSingleOperand{OpTypeD, 361, OpTypeNull, 0}));
  EXPECT_EQ(decoded.Code, 0x2018);
  EXPECT_EQ(decoded.Description, "Data transfer");

  ASSERT_EQ(AssembleILLine("MOV K10@A3 D10A3", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(SingleInstructionToText(decoded), "MOV\tK10@A3\tD10A3");
  EXPECT_EQ(decoded.Operands[0].IndexType, OpTypeA);
  EXPECT_EQ(decoded.Operands[0].IndexNumber, 3);

  ASSERT_EQ(AssembleILLine("P 0", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(SingleInstructionToText(decoded), "P\t0");
  EXPECT_EQ(decoded.Operands[0].OpType, OpTypeEmpty);

  // Negative F and H from 80000000 on decode as the unsigned patterns they are.
  ASSERT_EQ(AssembleILLine("MOV F-1.5 D0", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  // F keeps its bit pattern, 0xBFC00000 for -1.5, and H keeps FFFFFFFF, while K-1 decodes as the
  // signed -1.
  EXPECT_EQ(decoded.Operands[0].Value, 0xBFC00000);
  ASSERT_EQ(AssembleILLine("MOV HFFFFFFFF D0", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(decoded.Operands[0].Value, 0xFFFFFFFF);
  EXPECT_EQ(SingleInstructionToText(decoded), "MOV\tHFFFFFFFF\tD0");
  ASSERT_EQ(AssembleILLine("MOV K-1 D0", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(decoded.Operands[0].Value, -1);

  // END takes no operands and prints without a tab.
  ASSERT_EQ(AssembleILLine("END", bytes), AsmOk);
  ASSERT_TRUE(DecodeStrToPort(bytes, decoded));
  EXPECT_EQ(SingleInstructionToText(decoded), "END");
  EXPECT_TRUE(decoded.Operands.empty());
}

// Any finite single prints as a text that assembles back to the same bits.
TEST(LineAssembler, FloatConstantsReadBackExactly) {
  // The fixed seed makes the 20000 random patterns the same on every run. The list starts with
  // zero of both signs, the smallest subnormals of both signs, the largest subnormal, the smallest
  // normal and the largest finite value of both signs.
  std::mt19937 random(12345);
  std::vector<uint32_t> patterns = {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF,
                                    0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x3DCCCCCD, 0x4B189680};
  for (int i = 0; i < 20000; ++i) patterns.push_back(static_cast<uint32_t>(random()));
  TStrToPort bytes;
  for (const uint32_t bits : patterns) {
    // Only finite patterns are tested; the decoder test below shows infinite ones refused.
    if (!std::isfinite(std::bit_cast<float>(bits))) continue;
    // The printed text must assemble back to every bit of the pattern, subnormals included.
    const std::string text = OperandValueToStr('F', static_cast<int32_t>(bits));
    ASSERT_EQ(AssembleILLine("MOV F" + text + " D0", bytes), AsmOk) << text;
    // The first slot's value is the word at bytes 4-5 (low half) and the word at bytes 6-7 (high
    // half), each high byte first. For 1.5, 0x3FC00000 is stored as 0000 3FC0.
    const uint32_t read = (uint32_t{bytes[6]} << 24) | (uint32_t{bytes[7]} << 16) | (uint32_t{bytes[4]} << 8) | bytes[5];
    ASSERT_EQ(read, bits) << text;
  }
}

namespace {
// This function returns a value, so it uses EXPECT, not ASSERT: a line that fails is reported and
// its partial bytes are still returned.
TStrToPort Encoded(const char *line) {
  TStrToPort bytes;
  EXPECT_EQ(AssembleILLine(line, bytes), AsmOk) << line;
  return bytes;
}
} // namespace

// The decoder takes only what the assembler can write for the instruction.
TEST(LineAssembler, DecoderRefusesWhatTheAssemblerCannotWrite) {
  const TWithModel model;
  struct TPatch {
    const char *Line;
    std::size_t At;
    uint8_t Value;
  };
  // Each patch overwrites one byte of a valid encoding. In the first slot, bytes 2-3 hold the
  // letter word, 4-7 the value, 8-9 the index letter and 10-11 the index number; bytes 12-13 hold
  // the second slot's letter. Byte 5 = 0x80 turns X0 into 128, past octal 177, and byte 6 = 0x7F
  // turns F1, 0x3F800000, into 0x7F800000.
  const TPatch refused[] = {
      {"LD X0", 5, 0x80},       // X128
      {"LD X0", 4, 0x01},       // X256
      {"MOV K1 D0", 9, 'X'},    // index kind X
      {"MOV K1 D0", 9, 'C'},    // index kind C
      {"MOV K1 D0", 11, 3},     // index number without an index letter
      {"MOV K1@A1 D0", 11, 8},  // index number 8
      {"MOV K1@A1 D0", 10, 1},  // index number above 255
      {"MOV K1@A1 D0", 8, 1},   // index letter word above 255
      {"MOV K1 D0", 2, 1},      // operand letter word above 255
      {"P 5", 9, 'A'},          // a label carries no index
      {"P 5", 3, 'P'},          // a label has no letter
      {"MOV K1 D0", 3, 'Q'},    // unknown letter
      {"MOV F1 D0", 6, 0x7F},   // F pattern 7F800000: infinite
      {"MOV F1 D0", 6, 0xFF},   // FF800000: minus infinity
      {"MOV K1 D0", 13, 'K'},   // K in a destination slot
      {"I 5", 5, 0xF4},         // I244, not in the model's ranges
  };
  const TPatch accepted[] = {
      {"LD X0", 5, 0x7F},       // X177
      {"MOV K1 D0", 9, 'B'},    // index B0
      {"I 5", 5, 0x64},         // I100
      {"MOV F1 D0", 6, 0xBF},   // F-1
  };
  // A refused decode must leave out untouched, so the name set before the call survives.
  for (const TPatch &p : refused) {
    TStrToPort bytes = Encoded(p.Line);
    bytes[p.At] = p.Value;
    TSingleInstruction out;
    out.Name = "kept";
    EXPECT_FALSE(DecodeStrToPort(bytes, out)) << p.Line << " byte " << p.At;
    EXPECT_EQ(out.Name, "kept") << p.Line;
  }
  for (const TPatch &p : accepted) {
    TStrToPort bytes = Encoded(p.Line);
    bytes[p.At] = p.Value;
    TSingleInstruction out;
    EXPECT_TRUE(DecodeStrToPort(bytes, out)) << p.Line << " byte " << p.At;
  }
  // F with an infinite pattern: the whole 32 bits.
  TStrToPort bytes = Encoded("MOV F1 D0");
  // Writing all four value bytes: 0x7F800000 is refused, while changing byte 7 to 0x7F gives the
  // finite 0x7F7F0000, which is accepted.
  bytes[4] = 0;
  bytes[5] = 0;
  bytes[6] = 0x7F;
  bytes[7] = 0x80;
  TSingleInstruction out;
  EXPECT_FALSE(DecodeStrToPort(bytes, out));
  bytes[7] = 0x7F;
  EXPECT_TRUE(DecodeStrToPort(bytes, out));
}

// Images of 41 or 43 bytes both give "Unknown" with no operands. A known code word whose operand
// is refused (X with value 0x80) gives an empty instruction with code 0, while a valid one decodes
// normally.
TEST(LineAssembler, StrToPortToInstruction) {
  const TWithModel model;
  TSingleInstruction shortOne = StrToPortToInstruction(TStrToPort(41, 0));
  EXPECT_EQ(shortOne.Name, "Unknown");
  EXPECT_TRUE(shortOne.Operands.empty());
  EXPECT_EQ(StrToPortToInstruction(TStrToPort(43, 0)).Name, "Unknown");

  TStrToPort bytes = Hex("4061  0058 0080 0000 0000 0000");
  TSingleInstruction cleared = StrToPortToInstruction(bytes);
  EXPECT_EQ(cleared.Name, "");
  EXPECT_EQ(cleared.Code, 0);
  EXPECT_TRUE(cleared.Operands.empty());

  TSingleInstruction ld = StrToPortToInstruction(Hex("4061  0058 007F 0000 0000 0000"));
  EXPECT_EQ(ld.Name, "LD");
  ASSERT_EQ(ld.Operands.size(), 1u);
  EXPECT_EQ(ld.Operands[0].Value, 127);

  // Unknown code word: the "Unknown" row, which callers read as a failure (code word 0).
  EXPECT_EQ(StrToPortToInstruction(Hex("1234")).Code, 0);
}

// Takes the instruction and up to four operand texts, empty for unused slots. It refuses a kind
// the slot does not admit (X as the MOV destination), a blank inside an operand, and the
// instruction found for an unknown name, leaving out as it was each time.
TEST(LineAssembler, TextToSingleInstruction) {
  const TWithModel model;
  TSingleInstruction out;
  ASSERT_TRUE(TextToSingleInstruction(FindInstructionByName("MOV"), out, "F-1.5", "D0", "", ""));
  EXPECT_EQ(out.Name, "MOV");
  ASSERT_EQ(out.Operands.size(), 2u);
  EXPECT_EQ(out.Operands[0].Value, 0xBFC00000);
  ASSERT_TRUE(TextToSingleInstruction(FindInstructionByName("ZCP"), out, "K1", "K2", "D3", "Y4"));
  EXPECT_EQ(out.Operands.size(), 4u);
  ASSERT_TRUE(TextToSingleInstruction(FindInstructionByName("END"), out, "", "", "", ""));
  EXPECT_EQ(out.Name, "END");

  out.Name = "kept";
  EXPECT_FALSE(TextToSingleInstruction(FindInstructionByName("MOV"), out, "K1", "X0", "", ""));
  EXPECT_FALSE(TextToSingleInstruction(FindInstructionByName("MOV"), out, "K 5", "D0", "", ""));
  EXPECT_FALSE(TextToSingleInstruction(FindInstructionByName("xyz"), out, "", "", "", ""));
  EXPECT_EQ(out.Name, "kept");
}

// Device operands append the index to the number, and X numbers print in octal (15 as X17). K, H
// and F put "@" before the index, with F printed from its bit pattern. OpTypeEmpty prints the bare
// number, while P also prints its letter.
TEST(LineAssembler, OperandTexts) {
  EXPECT_EQ(SingleOperandToText({OpTypeX, 15, OpTypeA, 2}), "X17A2");
  EXPECT_EQ(SingleOperandToText({OpTypeD, 100, OpTypeB, 3}), "D100B3");
  EXPECT_EQ(SingleOperandToText({OpTypeK, -5, OpTypeA, 1}), "K-5@A1");
  EXPECT_EQ(SingleOperandToText({OpTypeH, 0x1F, OpTypeB, 0}), "H1F@B0");
  EXPECT_EQ(SingleOperandToText({OpTypeF, 0xBFC00000, OpTypeA, 0}), "F-1.5@A0");
  EXPECT_EQ(SingleOperandToText({OpTypeEmpty, 5, OpTypeNull, 0}), "5");
  EXPECT_EQ(SingleOperandToText({OpTypeP, 7, OpTypeNull, 0}), "P7");
}
