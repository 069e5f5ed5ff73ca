/*
 * Turns text instructions into the driver's 42-byte line format, loads them into the simulated
 * program memory, and serves the read side of the program-memory protocol. SimAssembleLine splits
 * a line into words, finds the mnemonic in a local table and packs up to four operands into
 * 10-byte slots; a whole text is assembled before a program is replaced. TSimProgramRead answers
 * packet-start coils by copying stored lines, reshaped into records, into the holding-register
 * sector, and can be set to misbehave; its fault settings and counters share one mutex.
 */
#include "SimProgramRead.h"

#include <charconv>
#include <cstring>
#include <sstream>

#include "BoundedFileRead.h"
#include "SimDriver.h"

namespace {

uint16_t ImageValue(const TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  const auto &map = image[static_cast<int>(space)];
  const auto it = map.find(address);
  return it == map.end() ? 0 : it->second;
}

void SetImageValue(TSimImageSpaces &image, TSimSpace space, uint16_t address, uint16_t value) {
  image[static_cast<int>(space)][address] = value;
}

// The driver's own instruction table: mnemonic, code word, operands, label instruction.
struct TSimInstruction {
  const char *Name;
  uint16_t Code;
  int Operands;
  bool Label;
};

// clang-format off
constexpr TSimInstruction SimInstructions[] = {
    {"LD",    0x4061, 1, false}, {"LDI",   0x4001, 1, false}, {"AND",   0x4065, 1, false},
    {"ANI",   0x4005, 1, false}, {"OR",    0x4066, 1, false}, {"ORI",   0x4046, 1, false},
    {"LDP",   0x4821, 1, false}, {"LDF",   0x4841, 1, false}, {"ANDP",  0x4825, 1, false},
    {"ORF",   0x4826, 1, false}, {"TMR",   0x2014, 2, false}, {"CNT",   0x2015, 2, false},
    {"DCNT",  0x3015, 2, false}, {"INV",   0x4016, 0, false}, {"ANB",   0x4007, 0, false},
    {"ORB",   0x4008, 0, false}, {"MPS",   0x4009, 0, false}, {"MRD",   0x402A, 0, false},
    {"MPP",   0x400A, 0, false}, {"SET",   0x2024, 1, false}, {"RST",   0x2004, 1, false},
    {"OUT",   0x2002, 1, false}, {"CJ",    0x200D, 1, false}, {"CALL",  0x200E, 1, false},
    {"SRET",  0x600F, 0, false}, {"FEND",  0x6003, 0, false}, {"FOR",   0x400B, 1, false},
    {"NEXT",  0x400C, 0, false}, {"NOP",   0x8011, 0, false}, {"P",     0x6051, 1, true},
    {"I",     0x6031, 1, true},  {"END",   0x6023, 0, false}, {"CMP",   0x2201, 3, false},
    {"ZCP",   0x2202, 4, false}, {"MOV",   0x2018, 2, false}, {"DMOV",  0x3018, 2, false},
    {"BMOV",  0x2038, 3, false}, {"FMOV",  0x2058, 3, false}, {"ADD",   0x2208, 3, false},
    {"SUB",   0x2228, 3, false}, {"MUL",   0x2248, 3, false}, {"DIV",   0x2268, 3, false},
    {"DADD",  0x3208, 3, false}, {"INC",   0x2037, 1, false}, {"DEC",   0x2017, 1, false},
    {"WAND",  0x2288, 3, false}, {"FLT",   0x220C, 2, false}, {"DEADD", 0x2217, 3, false},
    {"DECMP", 0x220F, 3, false}, {"ZRST",  0x2203, 2, false}, {"LD=",   0x4264, 2, false},
    {"AND>",  0x4285, 2, false},
};
// clang-format on

const TSimInstruction *FindSimInstruction(const std::string &name) {
  for (const TSimInstruction &i : SimInstructions)
    if (name == i.Name) return &i;
  return nullptr;
}

// Accepts only text made wholly of digits of the base that fits in 32 bits; "12x", "" and any sign
// fail.
bool ParseUnsigned(const std::string &text, int base, uint32_t &value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseSigned(const std::string &text, int32_t &value) {
  if (text.empty()) return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

struct TSimOperand {
  uint8_t Letter = 0;
  uint32_t Value = 0;
  uint8_t IndexLetter = 0;
  uint8_t IndexNumber = 0;
};

// An index is either empty or A or B followed by one digit 0..7: "B3" gives IndexLetter 'B' and
// IndexNumber 3.
bool ParseIndex(const std::string &text, TSimOperand &op) {
  if (text.empty()) return true;
  if (text.size() != 2 || (text[0] != 'A' && text[0] != 'B') || text[1] < '0' || text[1] > '7') return false;
  op.IndexLetter = static_cast<uint8_t>(text[0]);
  op.IndexNumber = static_cast<uint8_t>(text[1] - '0');
  return true;
}

// Other operands need a known letter and at least one more character; the value and an optional
// index are split off the rest.
bool ParseOperand(const std::string &text, bool label, TSimOperand &op) {
  if (label) return ParseUnsigned(text, 10, op.Value);
  if (text.size() < 2 || std::strchr("XYMTCKHFDPIAB", text[0]) == nullptr) return false;
  const char letter = text[0];
  op.Letter = static_cast<uint8_t>(letter);
  std::string rest = text.substr(1), number = rest, index;
  // Constants take their index after '@', because H's hex digits may contain A and B; other
  // operands start the index at the first A or B, so "D10A2" is number 10 with index A2.
  if (letter == 'K' || letter == 'H' || letter == 'F') {
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
      number = rest.substr(0, at);
      index = rest.substr(at + 1);
    }
  } else {
    const size_t at = rest.find_first_of("AB");
    if (at != std::string::npos) {
      number = rest.substr(0, at);
      index = rest.substr(at);
    }
  }
  if (!ParseIndex(index, op)) return false;
  switch (letter) {
  // These letters number in octal: X17 is 15, and X8 is refused.
  case 'X': case 'Y': case 'A': case 'B':
    return ParseUnsigned(number, 8, op.Value);
  case 'K': {
    int32_t v = 0;
    if (!ParseSigned(number, v)) return false;
    // Negative constants keep their two's-complement bits: K-1 gives 0xFFFFFFFF.
    op.Value = static_cast<uint32_t>(v);
    return true;
  }
  case 'H':
    return ParseUnsigned(number, 16, op.Value);
  case 'F': {
    float f = 0;
    // F reads a fixed-notation float and stores its bit pattern as the value.
    const auto r = std::from_chars(number.data(), number.data() + number.size(), f, std::chars_format::fixed);
    if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size()) return false;
    std::memcpy(&op.Value, &f, sizeof f);
    return true;
  }
  default:
    return ParseUnsigned(number, 10, op.Value);
  }
}

// The words of the line before a "//" or ";" comment.
std::vector<std::string> Words(const std::string &line) {
  // Cuts at the earlier of "//" and ";"; when neither is present, npos keeps the whole line.
  std::string text = line.substr(0, std::min(line.find("//"), line.find(';')));
  std::vector<std::string> words;
  size_t i = 0;
  // CR counts as a separator, so CRLF text splits the same way.
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

} // namespace

std::optional<std::vector<uint8_t>> SimAssembleLine(const std::string &line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return std::nullopt;
  const TSimInstruction *instruction = FindSimInstruction(words[0]);
  // The word count must be exactly the mnemonic plus its operands; "LD X0 X1" is refused.
  if (!instruction || static_cast<int>(words.size()) != instruction->Operands + 1) return std::nullopt;
  // The code word goes in bytes 0 and 1, high byte first; bytes that no operand writes stay 0.
  std::vector<uint8_t> bytes(42, 0);
  bytes[0] = static_cast<uint8_t>(instruction->Code >> 8);
  bytes[1] = static_cast<uint8_t>(instruction->Code & 0xFF);
  for (int k = 0; k < instruction->Operands; ++k) {
    TSimOperand op;
    if (!ParseOperand(words[static_cast<size_t>(k) + 1], instruction->Label, op)) return std::nullopt;
    // Operand k fills the slot from 2+10k: letter at +1, value at +2..+5 as low word then high
    // word, each high byte first (0x12345678 gives 56 78 12 34), index letter at +7, index number
    // at +9.
    const size_t b = 2 + 10 * static_cast<size_t>(k);
    bytes[b + 1] = op.Letter;
    bytes[b + 2] = static_cast<uint8_t>(op.Value >> 8);
    bytes[b + 3] = static_cast<uint8_t>(op.Value);
    bytes[b + 4] = static_cast<uint8_t>(op.Value >> 24);
    bytes[b + 5] = static_cast<uint8_t>(op.Value >> 16);
    bytes[b + 7] = op.IndexLetter;
    bytes[b + 9] = op.IndexNumber;
  }
  return bytes;
}

bool SimIsInstructionLine(const std::string &line) { return !Words(line).empty(); }

// Every instruction line is assembled before memory is touched, so a bad line leaves the program
// as it was; badLine is then its 1-based position in lines, counting blank and comment lines.
bool LoadSimProgram(TSimDriver &driver, TSimProgram program, const std::vector<std::string> &lines, int &badLine) {
  std::vector<std::vector<uint8_t>> encoded;
  badLine = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!SimIsInstructionLine(lines[i])) continue;
    auto bytes = SimAssembleLine(lines[i]);
    if (!bytes) {
      badLine = static_cast<int>(i) + 1;
      return false;
    }
    encoded.push_back(std::move(*bytes));
  }
  TSimProgramMemory &memory = driver.ProgramMemory();
  memory.Clear(program);
  for (size_t i = 0; i < encoded.size(); ++i) memory.Put(program, static_cast<uint16_t>(i), std::move(encoded[i]));
  // Sets the protection coil to 1, the unprotected state, so the loaded program can be read back.
  driver.SetBit(TSimSpace::Coils,
                program == TSimProgram::Main ? TSimProgramMemory::MainProtectionCoil
                                             : TSimProgramMemory::ServiceProtectionCoil,
                true);
  return true;
}

bool LoadSimProgramFile(TSimDriver &driver, TSimProgram program, const std::string &path, std::string &error) {
  // A program of the driver's memory is far smaller than this; a pipe or device is no program.
  constexpr std::uintmax_t MaxProgramFileBytes = 1024 * 1024;
  const TFileRead read = ReadBoundedFile(path, MaxProgramFileBytes);
  if (!read.Ok()) {
    error = "cannot read " + path + (read.Error.empty() ? "" : ": " + read.Error);
    return false;
  }
  std::istringstream file(read.Bytes);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  int bad = 0;
  if (!LoadSimProgram(driver, program, lines, bad)) {
    error = path + ":" + std::to_string(bad) + ": not an instruction the driver knows";
    return false;
  }
  return true;
}

// Parses "name" or "name=value": short-sector and rom-busy take no value, lines-count needs
// 0..65535 and silent-from a number from 1 to 65535; anything else sets error and changes nothing.
bool ApplySimReadFault(TSimProgramRead &read, const std::string &text, std::string &error) {
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
  uint32_t number = 0;
  const bool hasNumber = ParseUnsigned(value, 10, number) && number <= 0xFFFF;
  if (name == "short-sector" && value.empty()) {
    read.SetShortSectorReply(true);
  } else if (name == "rom-busy" && value.empty()) {
    read.SetRomBusyForever(true);
  } else if (name == "lines-count" && hasNumber) {
    read.SetWrongLinesCount(static_cast<uint16_t>(number));
  } else if (name == "silent-from" && hasNumber && number > 0) {
    read.SetSilentFromPacket(static_cast<int>(number));
  } else {
    error = "not a read fault: \"" + text + "\" (short-sector, lines-count=N, rom-busy, silent-from=K)";
    return false;
  }
  return true;
}

// ---- Read mode -----------------------------------------------------------------------------------

int TSimProgramRead::PacketsStarted() const {
  std::lock_guard lock(Lock_);
  return Packets_;
}

void TSimProgramRead::SetBusyReads(int reads) {
  std::lock_guard lock(Lock_);
  BusyReads_ = reads < 0 ? 0 : reads;
}

void TSimProgramRead::SetShortSectorReply(bool on) {
  std::lock_guard lock(Lock_);
  ShortSector_ = on;
}

void TSimProgramRead::SetWrongLinesCount(std::optional<uint16_t> count) {
  std::lock_guard lock(Lock_);
  WrongCount_ = count;
}

void TSimProgramRead::SetRomBusyForever(bool on) {
  std::lock_guard lock(Lock_);
  BusyForever_ = on;
  // Turning the fault off also frees a packet that is already stuck busy.
  if (!on) Stuck_ = false;
}

void TSimProgramRead::SetSilentFromPacket(int k) {
  std::lock_guard lock(Lock_);
  SilentFrom_ = k < 0 ? 0 : k;
}

// Reshapes a stored line into a record: the code word, then for each slot the four value bytes as
// stored, slot bytes +8 and +9, the index letter and the operand letter. A line shorter than 42
// bytes gives an all-zero record.
std::vector<uint8_t> TSimProgramRead::RecordOf(const std::vector<uint8_t> &line) {
  std::vector<uint8_t> record(RecordSize, 0);
  if (line.size() < 42) return record;
  record[0] = line[0];
  record[1] = line[1];
  // Every slot as it was written, a label's number without a letter too.
  for (size_t k = 0; k < 4; ++k) {
    const size_t b = 2 + 10 * k, r = 2 + 8 * k;
    record[r + 0] = line[b + 2];
    record[r + 1] = line[b + 3];
    record[r + 2] = line[b + 4];
    record[r + 3] = line[b + 5];
    record[r + 4] = line[b + 8];
    record[r + 5] = line[b + 9];
    record[r + 6] = line[b + 7];
    record[r + 7] = line[b + 1];
  }
  return record;
}

void TSimProgramRead::AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count) {
  if (space != TSimSpace::Coils) return;
  // Acts only when the write covered the packet-start coil and left it non-zero; the 32-bit sum
  // avoids a wrap at the top of the space.
  if (first > PacketStartCoil || static_cast<uint32_t>(first) + count <= PacketStartCoil) return;
  if (ImageValue(image, space, PacketStartCoil) == 0) return;
  StartPacket(image);
}

void TSimProgramRead::StartPacket(TSimImageSpaces &image) {
  // In write mode a packet start is ignored: no counter, no busy and no change to the sector.
  const bool readMode = ImageValue(image, TSimSpace::Coils, TSimProgramMemory::ReadWriteCoil) == 0;
  if (!readMode) return;
  const auto program =
      ImageValue(image, TSimSpace::Coils, TSimProgramMemory::MainServiceCoil) != 0 ? TSimProgram::Service
                                                                                   : TSimProgram::Main;
  const uint16_t firstLine = ImageValue(image, TSimSpace::HoldingRegisters, TSimProgramMemory::LineNumberRegister);
  const uint16_t wanted = ImageValue(image, TSimSpace::HoldingRegisters, LinesCountRegister);
  // The lines are copied under the memory's own mutex; Lock_ is taken only later.
  const auto stored = Memory_.Lines(program);

  // The whole sector is zeroed first, so registers past the copied records read 0.
  for (uint32_t a = SectorFirst; a <= SectorLast; ++a) SetImageValue(image, TSimSpace::HoldingRegisters, static_cast<uint16_t>(a), 0);
  constexpr uint32_t recordRegisters = RecordSize / 2;
  // The requested count is capped at the number of whole records that fit in the sector.
  const uint32_t windowLines = (SectorLast - SectorFirst + 1) / recordRegisters;
  uint16_t copied = 0;
  for (uint32_t i = 0; i < wanted && i < windowLines; ++i) {
    const auto it = stored.find(static_cast<uint16_t>(firstLine + i));
    // Copying stops at the first missing line, so a gap ends the packet early and copied counts
    // only the lines before it.
    if (it == stored.end()) break;
    const std::vector<uint8_t> record = RecordOf(it->second);
    for (uint32_t w = 0; w < recordRegisters; ++w)
      SetImageValue(image, TSimSpace::HoldingRegisters, static_cast<uint16_t>(SectorFirst + i * recordRegisters + w),
                    static_cast<uint16_t>(record[2 * w] << 8 | record[2 * w + 1]));
    ++copied;
  }
  std::lock_guard lock(Lock_);
  ++Packets_;
  // The count register reports the copied lines unless a wrong count is set, which replaces it.
  SetImageValue(image, TSimSpace::HoldingRegisters, LinesCountRegister, WrongCount_.value_or(copied));
  // Each packet restarts the busy countdown; with rom-busy set, the input stays busy until the
  // fault is turned off.
  BusyLeft_ = BusyReads_;
  if (BusyForever_) Stuck_ = true;
}

void TSimProgramRead::BeforeRead(TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  if (space != TSimSpace::DiscreteInputs || address != TSimProgramMemory::RomStateInput) return;
  std::lock_guard lock(Lock_);
  // While stuck, every read shows 1; otherwise BusyLeft_ reads show 1, and the next read restores
  // 0 if this reader set it.
  if (Stuck_ || BusyLeft_ > 0) {
    if (BusyLeft_ > 0) --BusyLeft_;
    ShowingBusy_ = true;
    SetImageValue(image, space, address, 1);
  } else if (ShowingBusy_) {
    ShowingBusy_ = false;
    SetImageValue(image, space, address, 0);
  }
}

uint16_t TSimProgramRead::ReplyRegisters(uint8_t function, uint16_t first, uint16_t count) const {
  std::lock_guard lock(Lock_);
  // With short-sector on, a holding-register read (function 3) that starts inside the sector and
  // asks for 10 registers gets 9; single-register reads are left alone.
  if (ShortSector_ && function == 3 && first >= SectorFirst && first <= SectorLast && count > 1)
    return static_cast<uint16_t>(count - 1);
  return count;
}

bool TSimProgramRead::Silent() const {
  std::lock_guard lock(Lock_);
  // Silent from the K-th packet on: with silent-from=3, Packets_ reaches 3 at the third packet
  // start and Silent turns true; 0 never silences.
  return SilentFrom_ > 0 && Packets_ >= SilentFrom_;
}
