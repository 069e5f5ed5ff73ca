// The instruction-list line assembler, its decoder and the text of decoded instructions.
#include <bit>
#include <charconv>
#include <cmath>

#include "Commands.h"
#include "CommandsInternal.h"
#include "UnitCommonDatas.h"

namespace {

// Only space and tab count as blanks; line ends or other control characters are left in the text
// and fail later checks.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// The text before the first blank, or all of s when it has none.
std::string_view UpToBlank(std::string_view s) { return s.substr(0, s.find_first_of(" \t")); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The characters allowed after the operand's letter (for a label: the whole operand).
bool AllowedAfterLetter(TOperandType kind, char c) {
  // Label instructions pass OpTypeEmpty, so a label operand may hold decimal digits only. Digits
  // and A/B are accepted anywhere here; where the index may stand and its form are checked later
  // in AssembleOperand.
  switch (kind) {
  case OpTypeX: case OpTypeY: case OpTypeA: case OpTypeB:
    return IsOctalDigit(c) || c == 'A' || c == 'B';
  case OpTypeM: case OpTypeT: case OpTypeC: case OpTypeD: case OpTypeP: case OpTypeI:
    return IsDigit(c) || c == 'A' || c == 'B';
  case OpTypeK:
    return c == '-' || IsDigit(c) || c == '@' || c == 'A' || c == 'B';
  case OpTypeH:
    return IsDigit(c) || c == '@' || (c >= 'A' && c <= 'F');
  case OpTypeF:
    return c == '-' || c == '.' || IsDigit(c) || c == '@' || c == 'A' || c == 'B';
  case OpTypeEmpty:
    return IsDigit(c);
  default:
    return false;
  }
}

// A signed decimal that fits 32 bits, the whole text.
bool ParseDecimal32(std::string_view text, int64_t &value) {
  int32_t v = 0;
  // from_chars into int32_t reports result_out_of_range past 32 bits and takes no leading '+', so
  // "+5" and "2147483648" both fail.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

// Hexadecimal digits that fit 32 bits, the whole text; the value is the unsigned pattern.
bool ParseHex32(std::string_view text, int64_t &value) {
  uint32_t v = 0;
  // from_chars also takes lowercase hex, but AllowedAfterLetter has already let only 0-9 and A-F
  // through.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

// A decimal fraction with "." to the nearest finite single; the value is its unsigned pattern.
bool ParseFloat(std::string_view text, int64_t &value) {
  float f = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), f, std::chars_format::fixed);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(f))
    return false;
  // The float's bit pattern is kept, not its value, so the slot holds it unchanged and
  // DecodeOperand can rebuild the float with bit_cast.
  value = std::bit_cast<uint32_t>(f);
  return true;
}

// Big-endian: high byte first, as DecodeStrToPort and DecodeOperand read it back.
void WriteWord(TStrToPort &out, std::size_t at, uint16_t word) {
  out[at] = static_cast<uint8_t>(word >> 8);
  out[at + 1] = static_cast<uint8_t>(word & 0xFF);
}

// Reads operand k from the front of s, writes its slot and checks it. False: operand k is
// wrong. On success s has lost the operand's text.
bool AssembleOperand(const TInstructionTable &table, const IInterruptionProvider *model,
                     const TInstructions &instruction, int k, std::string_view &s, TStrToPort &out) {
  // A label operand has no type letter, so its whole text is the number; any other operand starts
  // with one letter naming its kind.
  const bool label = instruction.LDKind == ldLabel;
  TOperandType kind = OpTypeEmpty;
  std::size_t start = 0;
  if (label) {
    if (s.empty()) return false;
  } else {
    kind = CharToOperandType(s.front());
    // A type letter with nothing after it, such as a lone "X", is refused here.
    if (kind == OpTypeNull || s.size() < 2) return false;
    start = 1;
  }
  const std::string_view text = UpToBlank(s.substr(start));
  for (const char c : text)
    if (!AllowedAfterLetter(kind, c)) return false;

  int64_t value = 0;
  std::string_view index;
  if (kind == OpTypeK || kind == OpTypeH || kind == OpTypeF) {
    std::string_view number = text;
    // K, H and F need "@" before an index because their digits may contain A, B or hex letters.
    // For "K10@A3", number is "10" and index is "A3".
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
      // The shortest text with an index is four characters, one digit then "@" and two index
      // characters, as in "5@A0".
      if (text.size() < 4) return false;
      number = text.substr(0, at);
      index = text.substr(at + 1);
    }
    const bool parsed = kind == OpTypeK   ? ParseDecimal32(number, value)
                        : kind == OpTypeH ? ParseHex32(number, value)
                                          : ParseFloat(number, value);
    if (!parsed) return false;
  } else {
    if (text.empty()) return false;
    // The first A or B starts the index. For "X17A2", number is "17" and index is "A2". Without
    // one, split is the text size and index stays empty.
    const std::size_t split = std::min(text.find_first_of("AB"), text.size());
    const std::string_view number = text.substr(0, split);
    index = text.substr(split);
    if (kind == OpTypeX || kind == OpTypeY || kind == OpTypeA || kind == OpTypeB) {
      bool error = false;
      // X, Y, A and B numbers are octal; the other kinds are decimal.
      value = OctStrToInt64(std::string(number), error);
      if (error) return false;
    } else if (!ParseDecimal32(number, value)) {
      return false;
    }
  }

  // Each slot follows the two code bytes. Layout: byte 0 zero, byte 1 the type letter (0 for a
  // label), bytes 2-3 the low 16 bits, 4-5 the high 16 bits, 6 and 8 zero, 7 the index letter, 9
  // the index number. For 0x12345678, bytes 2..5 are 56 78 12 34.
  const std::size_t b = 2 + EncodedSlotSize * static_cast<std::size_t>(k - 1);
  const auto bits = static_cast<uint32_t>(value);
  out[b] = 0;
  out[b + 1] = label ? 0 : static_cast<uint8_t>(OperandTypeToChar(kind));
  WriteWord(out, b + 2, static_cast<uint16_t>(bits & 0xFFFF));
  WriteWord(out, b + 4, static_cast<uint16_t>(bits >> 16));

  // The value is written to out before the index and the table check run, so out can already hold
  // this slot's bytes when false is returned.
  TSingleOperand op{kind, value, OpTypeNull, 0};
  if (!index.empty()) {
    // The index must be exactly A or B followed by one octal digit; "A8" or "A12" fail.
    if (index.size() != 2 || (index[0] != 'A' && index[0] != 'B') || !IsOctalDigit(index[1])) return false;
    op.IndexType = CharToOperandType(index[0]);
    op.IndexNumber = static_cast<uint8_t>(index[1] - '0');
    out[b + 6] = 0;
    out[b + 7] = static_cast<uint8_t>(index[0]);
    out[b + 8] = 0;
    out[b + 9] = op.IndexNumber;
  }
  // The table and the interruption model have the last word on whether this kind, value and index
  // fit slot k of this instruction.
  if (!CheckSingleOperandIn(table, model, op, k, instruction.Code)) return false;
  // Drops the type letter, if any, plus the operand text; blanks after it are left for the caller
  // to trim.
  s.remove_prefix(start + text.size());
  return true;
}

// What may follow the last operand, or the mnemonic of an instruction without operands.
bool IsOnlyComment(std::string_view rest) {
  rest = TrimLeft(rest);
  return rest.empty() || (rest.size() > 1 && rest.starts_with("//"));
}

} // namespace

int AssembleILLine(const TInstructionTable &table, std::string_view line, TStrToPort &out) {
  // out is reset to full size and zeroed first, so unused slots and missing indexes read as zeros
  // for DecodeOperand.
  out.assign(EncodedInstructionSize, 0);
  std::string_view s = TrimLeft(line);
  if (s.empty()) return AsmUnknownCommand;
  const std::string_view name = UpToBlank(s);
  const TInstructions &instruction = FindInstructionByName(table, name);
  // A code of 0 marks a name FindInstructionByName does not know.
  if (instruction.Code == 0) return AsmUnknownCommand;
  WriteWord(out, 0, instruction.Code);
  const int n = GetOperandCount(instruction);
  s = TrimLeft(s.substr(name.size()));
  // An instruction without operands may be followed only by blanks or a "//" comment.
  if (n == 0) return IsOnlyComment(s) ? AsmOk : AsmTextAfterCommand;

  // The provider is fetched once per line and passed raw to each operand check; a null provider
  // means no model is installed.
  const auto model = GetInterruptionProvider();
  for (int k = 1; k <= n; ++k) {
    s = TrimLeft(s);
    if (s.empty()) return AsmMissingOperand;
    // A bad operand returns its position 1..n, so callers can tell which operand was wrong from
    // the other Asm codes.
    if (!AssembleOperand(table, model.get(), instruction, k, s, out)) return k;
  }
  return IsOnlyComment(s) ? AsmOk : AsmTextAfterOperands;
}

int AssembleILLine(std::string_view line, TStrToPort &out) {
  // The table is held for the whole call, so a table replaced meanwhile does not change this
  // line's result.
  const auto table = InstructionTable();
  return AssembleILLine(*table, line, out);
}

namespace {

// Reads slot k back into an operand; false when the bytes are not what the assembler writes
// for that instruction.
bool DecodeOperand(const TInstructionTable &table, const IInterruptionProvider *model,
                   const TInstructions &instruction, int k, const TStrToPort &bytes, TSingleOperand &op) {
  const std::size_t b = 2 + EncodedSlotSize * static_cast<std::size_t>(k - 1);
  const uint8_t letter = bytes[b + 1];
  op.OpType = CharToOperandType(static_cast<char>(letter));
  // A label slot is written with letter 0, which is read back as OpTypeEmpty.
  if (instruction.CellKind == ckLabel && letter == 0) op.OpType = OpTypeEmpty;
  const uint32_t bits = (static_cast<uint32_t>(bytes[b + 4]) << 24) | (static_cast<uint32_t>(bytes[b + 5]) << 16) |
                        (static_cast<uint32_t>(bytes[b + 2]) << 8) | bytes[b + 3];
  // H and F carry 32-bit patterns; every other kind a signed number.
  const bool pattern = op.OpType == OpTypeH || op.OpType == OpTypeF;
  // Bits 0xFFFFFFFF give -1 for K and the other signed kinds, but 4294967295 for H and F.
  op.Value = pattern ? static_cast<int64_t>(bits) : static_cast<int64_t>(static_cast<int32_t>(bits));
  // Refuses non-finite floats, as ParseFloat does, so a decoded F value can always be assembled
  // again.
  if (op.OpType == OpTypeF && !std::isfinite(std::bit_cast<float>(bits))) return false;

  // The padding bytes the assembler zeroes must still be zero.
  if (bytes[b] != 0 || bytes[b + 6] != 0 || bytes[b + 8] != 0) return false;
  const uint8_t indexLetter = bytes[b + 7];
  op.IndexNumber = bytes[b + 9];
  if (indexLetter == 0) {
    op.IndexType = OpTypeNull;
    if (op.IndexNumber != 0) return false;
  } else {
    // An index needs letter A or B and a number 0..7, and a label operand cannot carry one.
    if ((indexLetter != 'A' && indexLetter != 'B') || op.IndexNumber > 7 || op.OpType == OpTypeEmpty) return false;
    op.IndexType = CharToOperandType(static_cast<char>(indexLetter));
  }
  return CheckSingleOperandIn(table, model, op, k, instruction.Code);
}

} // namespace

bool DecodeStrToPort(const TInstructionTable &table, const TStrToPort &bytes, TSingleInstruction &out) {
  // Any other length, including an empty buffer, fails before any byte is read.
  if (bytes.size() != EncodedInstructionSize) return false;
  const auto code = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  TSingleInstruction decoded;
  // Copies the table row found for the code into the instruction part of decoded.
  static_cast<TInstructions &>(decoded) = FindInstructionByCode(table, code);
  const int n = GetOperandCount(decoded);
  decoded.Operands.resize(static_cast<std::size_t>(n));
  const auto model = GetInterruptionProvider();
  for (int k = 1; k <= n; ++k)
    if (!DecodeOperand(table, model.get(), decoded, k, bytes, decoded.Operands[static_cast<std::size_t>(k - 1)]))
      return false;
  // decoded is built apart and moved into out only once every slot checks, so out is left
  // unchanged on failure.
  out = std::move(decoded);
  return true;
}

bool DecodeStrToPort(const TStrToPort &bytes, TSingleInstruction &out) {
  const auto table = InstructionTable();
  return DecodeStrToPort(*table, bytes, out);
}

TSingleInstruction StrToPortToInstruction(const TStrToPort &bytes) {
  TSingleInstruction result;
  if (bytes.size() == EncodedInstructionSize) {
    // When decoding fails, result stays default-constructed; callers test Code for 0.
    DecodeStrToPort(bytes, result);
    return result;
  }
  // A buffer of the wrong size gives the instruction found for an empty name.
  static_cast<TInstructions &>(result) = FindInstructionByName("");
  return result;
}

bool TextToSingleInstruction(const TInstructions &instruction, TSingleInstruction &out,
                             const std::string &t1, const std::string &t2,
                             const std::string &t3, const std::string &t4) {
  // Empty parts only add blanks, which the assembler skips; "LD", "X10" and three empty strings
  // give "LD X10   ".
  const std::string line = instruction.Name + " " + t1 + " " + t2 + " " + t3 + " " + t4;
  TStrToPort bytes;
  if (AssembleILLine(line, bytes) != AsmOk) return false;
  TSingleInstruction decoded = StrToPortToInstruction(bytes);
  if (decoded.Code == 0) return false;
  out = std::move(decoded);
  return true;
}

std::string SingleOperandToText(const TSingleOperand &op) {
  // Only the low 32 bits of Value are printed, as the slot holds them.
  const auto bits = static_cast<int32_t>(static_cast<uint32_t>(op.Value));
  if (op.OpType == OpTypeEmpty) return OperandValueToStr('\0', bits);
  const char letter = OperandTypeToChar(op.OpType);
  std::string text(1, letter);
  text += OperandValueToStr(letter, bits);
  if (op.IndexType == OpTypeA || op.IndexType == OpTypeB) {
    // Mirrors AssembleOperand: K, H and F need "@" before the index letter, other kinds take it
    // right after the digits.
    if (op.OpType == OpTypeK || op.OpType == OpTypeH || op.OpType == OpTypeF) text += '@';
    const char index = OperandTypeToChar(op.IndexType);
    text += index;
    text += OperandValueToStr(index, op.IndexNumber);
  }
  return text;
}

std::string SingleInstructionToText(const TSingleInstruction &instruction) {
  std::string text = instruction.Name;
  for (const TSingleOperand &op : instruction.Operands) {
    // Tabs separate the fields; AssembleILLine accepts them as blanks, so the text can be
    // assembled again.
    text += '\t';
    text += SingleOperandToText(op);
  }
  return text;
}
