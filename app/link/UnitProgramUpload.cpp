/*
 * Turns the lines of an instruction-list listing into the single request list that stores a
 * program in the driver. BuildProgramUpload trims each line and skips empty and comment lines. It
 * cuts each remaining line at its comment, assembles it, and stops at the first line that fails or
 * exceeds the limit. Only then does it resolve the protocol registers by name through the lookup
 * and emit the head rows, five rows per instruction and the optional protection row.
 * IsInstructionLine and InstructionPartOf apply the same trimming and cutting to a single line.
 */
#include "UnitProgramUpload.h"

#include <algorithm>
#include <array>
#include <optional>

#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"

namespace {

// Protocol registers that the register map does not name.
constexpr uint16_t StartWriteCoil = 0xF003;   // on: the program write begins
constexpr uint16_t InstructionWindow = 0xF300; // 21 holding registers: one encoded instruction
constexpr uint16_t StoreInstructionCoil = 0xF000; // on: store the instruction in the window
// Two bytes per register, so this is the register count of one encoded instruction.
constexpr uint16_t InstructionWindowRegisters = EncodedInstructionSize / 2;

constexpr uint8_t FuncReadInputs = 2;
constexpr uint8_t FuncWriteCoil = 5;
constexpr uint8_t FuncWriteRegister = 6;
constexpr uint8_t FuncWriteRegisters = 16;

// The request builder reads only the second byte and sends 0xFF00 when it is nonzero and 0x0000
// otherwise.
const std::vector<uint8_t> CoilOn{0x00, 0x01};
const std::vector<uint8_t> CoilOff{0x00, 0x00};

// The addresses of the named registers of the protocol, from the register map.
struct TUploadRegisters {
  uint16_t RunStop = 0;     // GET_RUN_STOP
  uint16_t ReadWrite = 0;   // SET_READ_WRITE_PROG
  uint16_t MainService = 0; // SET_MAIN_SERVICE_PROG
  uint16_t RomState = 0;    // GET_ROM_STATE
  uint16_t Errors = 0;      // GET_ERRORS, its first input
  uint16_t LineNumber = 0;  // WRITE_PROG_LINE_NUMBER
  uint16_t Protection = 0;  // reading protection coil of the chosen program
};

constexpr std::string_view NameRunStop = "GET_RUN_STOP";
constexpr std::string_view NameReadWrite = "SET_READ_WRITE_PROG";
constexpr std::string_view NameMainService = "SET_MAIN_SERVICE_PROG";
constexpr std::string_view NameRomState = "GET_ROM_STATE";
constexpr std::string_view NameErrors = "GET_ERRORS";
constexpr std::string_view NameLineNumber = "WRITE_PROG_LINE_NUMBER";
constexpr std::string_view NameMainProtection = "GET_MAINPROG_PROTECTION";
constexpr std::string_view NameServiceProtection = "GET_SERVICEPROG_PROTECTION";

// Fills the addresses; the name of the first register the map lacks otherwise.
std::optional<std::string> ResolveRegisters(const TRegisterLookup &lookup, TProgramKind program,
                                            bool protection, TUploadRegisters &out) {
  struct TNeed {
    std::string_view Name;
    // A pointer to member lets one loop fill a different field per name.
    uint16_t TUploadRegisters::*Field;
  };
  const std::array<TNeed, 6> needs{{
      {NameRunStop, &TUploadRegisters::RunStop},
      {NameReadWrite, &TUploadRegisters::ReadWrite},
      {NameMainService, &TUploadRegisters::MainService},
      {NameRomState, &TUploadRegisters::RomState},
      {NameErrors, &TUploadRegisters::Errors},
      {NameLineNumber, &TUploadRegisters::LineNumber},
  }};
  for (const TNeed &need : needs) {
    // Without a lookup function, every name gets a default record, which is checked like any
    // other.
    const TDC_Record record = lookup ? lookup(need.Name) : TDC_Record{};
    // Returns at the first name the map lacks, so fields after it in the table stay unfilled.
    if (!record.Valid) return std::string(need.Name);
    out.*need.Field = record.Address;
  }
  // The protection coil is resolved only when it will be written, so a map without it still serves
  // uploads that do not ask for protection.
  if (protection) {
    const std::string_view name =
        program == TProgramKind::Main ? NameMainProtection : NameServiceProtection;
    const TDC_Record record = lookup ? lookup(name) : TDC_Record{};
    if (!record.Valid) return std::string(name);
    out.Protection = record.Address;
  }
  return std::nullopt;
}

TRWmbrReg Row(uint8_t func, uint16_t address, uint16_t count, std::string_view caption) {
  TRWmbrReg row;
  row.Label = std::string(ProgramUploadLabel);
  row.Func = func;
  row.Address = address;
  row.Count = count;
  row.Caption = std::string(caption);
  return row;
}

TRWmbrReg WriteCoil(uint16_t address, bool on, std::string_view caption) {
  TRWmbrReg row = Row(FuncWriteCoil, address, 1, caption);
  row.Data = on ? CoilOn : CoilOff;
  return row;
}

// A read of one input that must be 0; repeated until it is when waitUntilZero is set.
TRWmbrReg ExpectZero(uint16_t address, bool waitUntilZero, std::string_view caption) {
  // Check with ExpectedValue 0 makes the sequence fail when the input reads nonzero, unless
  // RepeatUntilEqual keeps rereading it.
  TRWmbrReg row = Row(FuncReadInputs, address, 1, caption);
  row.Check = true;
  row.ExpectedValue = 0;
  row.RepeatUntilEqual = waitUntilZero;
  return row;
}

// Seven rows in this order. ROM state is awaited idle both before and after the start coil, and
// errors are checked last.
void AppendHead(TRegistersArray &rows, const TUploadRegisters &reg, TProgramKind program) {
  rows.push_back(ExpectZero(reg.RunStop, false, NameRunStop)); // the driver must be in STOP
  rows.push_back(WriteCoil(reg.ReadWrite, true, NameReadWrite)); // program memory: write
  // The coil is on for the service program and off for the main one.
  rows.push_back(WriteCoil(reg.MainService, program == TProgramKind::Service, NameMainService));
  rows.push_back(ExpectZero(reg.RomState, true, NameRomState));
  rows.push_back(WriteCoil(StartWriteCoil, true, ""));
  rows.push_back(ExpectZero(reg.RomState, true, NameRomState));
  rows.push_back(ExpectZero(reg.Errors, false, NameErrors));
}

void AppendInstruction(TRegistersArray &rows, const TUploadRegisters &reg, int32_t index,
                       const TStrToPort &encoded) {
  TRWmbrReg number = Row(FuncWriteRegister, reg.LineNumber, 1, NameLineNumber);
  // The zero-based instruction index is sent high byte first, for example 300 becomes {0x01,
  // 0x2C}.
  number.Data = {static_cast<uint8_t>((index >> 8) & 0xFF), static_cast<uint8_t>(index & 0xFF)};
  rows.push_back(std::move(number));

  TRWmbrReg window = Row(FuncWriteRegisters, InstructionWindow, InstructionWindowRegisters, "");
  window.Data = encoded;
  // The sequence adds Counts to its progress, so the displayed count advances once per instruction
  // at this row.
  window.Counts = 1;
  rows.push_back(std::move(window));

  rows.push_back(WriteCoil(StoreInstructionCoil, true, ""));
  // After the store coil, the row waits for the ROM to go idle before the error input is read.
  rows.push_back(ExpectZero(reg.RomState, true, NameRomState));
  rows.push_back(ExpectZero(reg.Errors, false, NameErrors));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text, so a text shorter than the prefix simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The trimmed line when it is neither empty nor a comment.
std::optional<std::string> InstructionCandidate(std::string_view line) {
  std::string text(line);
  TrimLeadingBlanks(text);
  // Comment markers are recognised only after the leading blanks are removed.
  if (text.empty() || StartsWith(text, "//") || StartsWith(text, ";")) return std::nullopt;
  return text;
}

std::string CutAtComment(std::string text) {
  // npos is the largest size_t, so min picks whichever marker appears first. For "LD X0 ; a // b"
  // the line is cut at the ';'.
  const std::size_t cut = std::min(text.find("//"), text.find(';'));
  if (cut != std::string::npos) text.resize(cut);
  return text;
}

} // namespace

std::string InstructionPartOf(std::string_view line) {
  std::string text(line);
  TrimLeadingBlanks(text);
  return CutAtComment(std::move(text));
}

bool IsInstructionLine(std::string_view line, uint8_t &code) {
  std::string text(line);
  TrimLeadingBlanks(text);
  // The code is narrowed step by step: empty, then comment, then whatever the assembler returns.
  // The encoded bytes are discarded.
  if (text.empty()) {
    code = LineCodeEmpty;
    return false;
  }
  code = LineCodeComment;
  if (StartsWith(text, "//") || StartsWith(text, ";")) return false;
  TStrToPort encoded;
  code = static_cast<uint8_t>(AssembleILLine(CutAtComment(std::move(text)), encoded));
  return code == AsmOk;
}

std::string WrongLinePrefix(int code) {
  if (code >= AsmBadOperand1 && code <= AsmBadOperand4)
    return "// wrong parameter " + std::to_string(code) + ": -> ";
  if (code == AsmMissingOperand) return "// wrong parameters number: -> ";
  if (code == AsmUnknownCommand) return "// wrong command: -> ";
  return {};
}

std::string WrongLineMessage(std::string_view assembledText, int line) {
  return "There is a wrong command in the list: \"" + std::string(assembledText) + "\". Line: " +
         std::to_string(line);
}

TRegisterLookup RegisterLookupOf(const TDeviceDescription &description) {
  // The lambda captures the description by reference, so the lookup must not outlive it.
  return [&description](std::string_view name) { return FindFieldDescr(name, description).DC; };
}

int32_t ProgramMemoryLines(const TDeviceDescription &description, TProgramKind program) {
  return program == TProgramKind::Main ? description.MaxMainProgramLines
                                       : description.MaxServiceProgramLines;
}

TProgramUpload BuildProgramUpload(const std::vector<std::string> &lines,
                                  const TProgramUploadOptions &options,
                                  const TRegisterLookup &lookup) {
  TProgramUpload result;
  // An empty listing returns Status Empty with no rows and a count of 0.
  if (lines.empty()) return result;

  std::vector<TStrToPort> program;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::string> candidate = InstructionCandidate(lines[i]);
    // Skipped lines still advance i, so WrongLine and the message give the zero-based index into
    // the whole listing, comments included.
    if (!candidate) continue;
    const std::string text = CutAtComment(*candidate);
    TStrToPort encoded;
    const int code = AssembleILLine(text, encoded);
    if (code != AsmOk) {
      result.Status = TProgramUploadStatus::WrongLine;
      result.WrongLine = static_cast<int32_t>(i);
      result.WrongCode = code;
      result.WrongPrefix = WrongLinePrefix(code);
      // The message quotes the text that was assembled, after its comment was cut.
      result.Message = WrongLineMessage(text, static_cast<int>(i));
      result.InstructionCount = static_cast<int32_t>(program.size());
      return result;
    }
    // The limit is checked before each push, so exactly MaxInstructions instructions are accepted.
    // For example, with a limit of 2 the third instruction yields TooLong with a count of 2, and a
    // limit of 0 rejects the first instruction.
    if (static_cast<int64_t>(program.size()) >= options.MaxInstructions) {
      result.Status = TProgramUploadStatus::TooLong;
      result.Message = std::string(TooLongProgramText);
      result.InstructionCount = static_cast<int32_t>(program.size());
      return result;
    }
    program.push_back(std::move(encoded));
  }
  result.InstructionCount = static_cast<int32_t>(program.size());

  TUploadRegisters reg;
  // Registers are resolved only after every line has assembled, so a wrong line is reported before
  // a missing register.
  if (const auto missing = ResolveRegisters(lookup, options.Program, options.ReadingProtection, reg)) {
    result.Status = TProgramUploadStatus::MissingRegister;
    result.Message = "The register map of the current model has no register " + *missing + ".";
    return result;
  }

  // Seven head rows, five per instruction and one possible protection row. For three instructions
  // that reserves 23.
  result.Rows.reserve(7 + 5 * program.size() + 1);
  AppendHead(result.Rows, reg, options.Program);
  for (std::size_t j = 0; j < program.size(); ++j)
    AppendInstruction(result.Rows, reg, static_cast<int32_t>(j), program[j]);
  // Writing the program's protection coil off is the last row, after every instruction has been
  // stored.
  if (options.ReadingProtection)
    result.Rows.push_back(WriteCoil(reg.Protection, false,
                                    options.Program == TProgramKind::Main ? NameMainProtection
                                                                          : NameServiceProtection));
  result.Status = TProgramUploadStatus::Ready;
  return result;
}
