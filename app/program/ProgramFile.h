#pragma once
// The instruction-list program file: UTF-8 text, one listing line a line. The editor refuses a
// file that the listing would change (text that is not valid UTF-8, or a character the listing
// takes as a line break inside a line), since a save would keep the change; it reads the lines
// of the others and writes every line ended by CR LF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program file is a regular file of at most this size: a named pipe, a device or a huge
// file would block the window or exhaust its memory.
inline constexpr std::uintmax_t MaxProgramFileSize = 16 * 1024 * 1024;

// Whether the listing takes the character as a line break: LF and CR; the paragraph separator
// U+2029 and the characters U+FDD0 and U+FDD1, which the editor's text document keeps for its
// own frames, end the line there; the line separator U+2028 shows the rest of the line on a
// line of its own. No other character breaks a line of the listing.
bool IsListingLineBreak(char32_t c);

// Why a file is refused: the number (from 1) of its first line that the listing would change,
// and what is wrong with it.
struct TProgramFileRefusal {
  int Line = 0;
  std::string Reason;
};

// The first line that is not valid UTF-8 (overlong forms, surrogates and code points above
// U+10FFFF are not) or that holds a character the listing takes as a line break; lines end in
// LF, CR LF or CR. None for a file the listing keeps as it is.
std::optional<TProgramFileRefusal> ProgramFileRefusal(std::string_view bytes);

// The lines of a file that is not refused: a byte-order mark at the start is skipped; lines
// end with CR LF, LF or CR; lines of length 0 are dropped.
std::vector<std::string> ProgramFileLines(std::string_view bytes);

// The file for the lines: each one ended by CR LF. A first line that itself begins with the
// character of a byte-order mark is preceded by a byte-order mark, which the next open skips.
std::string ProgramFileBytes(const std::vector<std::string> &lines);
