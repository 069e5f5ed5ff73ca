#pragma once
// Writing an instruction-list program into the driver's program memory: which lines of the
// listing are instructions, the assembly of each, and the one request list that stores the
// whole program (a head that puts the program memory into write mode, then five rows an
// instruction, then optionally the reading protection). Plain data in, plain rows out; the
// window applies the result and hands the rows to the Modbus facade.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "UnitCommonTypes.h"

struct TDeviceDescription;

// The label under which the upload's command sequence is submitted.
inline constexpr std::string_view ProgramUploadLabel = "btnSendToControllerILClick";
inline constexpr std::string_view TooLongProgramText = "Too long program";

// Codes of an instruction-list line beyond the assembler's own (0..7, 9).
inline constexpr uint8_t LineCodeEmpty = 7;   // empty or blank (also the assembler's 7)
inline constexpr uint8_t LineCodeComment = 8; // starts with "//" or ";"

// The line with leading blanks and tabs removed, cut before its first "//" or ";": the part
// of an instruction line that the assembler reads.
std::string InstructionPartOf(std::string_view line);

// Is the line an instruction? Code: 0 instruction; the assembler's 1..6 or 9 for a wrong
// line; 7 empty, blank, or the assembler's 7 (operand-less instruction followed by text);
// 8 a comment line.
bool IsInstructionLine(std::string_view line, uint8_t &code);

// The text put in front of a wrong line for an assembler code: 1..4 "// wrong parameter n: -> ",
// 5 "// wrong parameters number: -> ", 6 "// wrong command: -> ", empty for any other code.
std::string WrongLinePrefix(int code);

// "There is a wrong command in the list: "<text>". Line: <line>".
std::string WrongLineMessage(std::string_view assembledText, int line);

enum class TProgramKind : uint8_t { Main, Service };

// Register-map lookup by name; a record with Valid false when the map lacks the name.
using TRegisterLookup = std::function<TDC_Record(std::string_view name)>;

// The lookup over one model's register map.
TRegisterLookup RegisterLookupOf(const TDeviceDescription &description);

// Instructions the chosen program memory holds in that model (28912 main, 1926 service).
int32_t ProgramMemoryLines(const TDeviceDescription &description, TProgramKind program);

struct TProgramUploadOptions {
  TProgramKind Program = TProgramKind::Main;
  bool ReadingProtection = false; // end with the reading protection of the chosen program
  int32_t MaxInstructions = 0;    // more instructions than this: "Too long program"
};

enum class TProgramUploadStatus : uint8_t {
  Empty,           // no lines at all: nothing to do
  WrongLine,       // a line does not assemble; nothing may be sent
  TooLong,         // more instructions than the program memory holds; nothing may be sent
  MissingRegister, // the register map lacks a register of the protocol; nothing may be sent
  Ready,           // Rows is the request list to submit
};

struct TProgramUpload {
  TProgramUploadStatus Status = TProgramUploadStatus::Empty;
  // WrongLine: the listing line, the assembler's code, the text to put in front of the line
  // (empty: leave the line as it is) and the message to show.
  int32_t WrongLine = -1;
  int WrongCode = 0;
  std::string WrongPrefix;
  // The message to show for WrongLine, TooLong and MissingRegister.
  std::string Message;
  int32_t InstructionCount = 0; // instructions accepted (all of them when Ready)
  TRegistersArray Rows;
};

// Assembles every instruction line of the listing, in order, and builds the request list
// (7 head rows, 5 rows an instruction, the protection row when asked for). Stops at the first
// wrong line or at the first instruction beyond MaxInstructions.
TProgramUpload BuildProgramUpload(const std::vector<std::string> &lines,
                                  const TProgramUploadOptions &options,
                                  const TRegisterLookup &lookup);
