#pragma once
// The instruction-list program file: UTF-8 text, one listing line a line. The editor refuses a
// file that is not valid UTF-8 (the listing would change it, and a save would keep the
// change), reads the lines of the others and writes every line ended by CR LF.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A program file is a regular file of at most this size: a named pipe, a device or a huge
// file would block the window or exhaust its memory.
inline constexpr std::uintmax_t MaxProgramFileSize = 16 * 1024 * 1024;

// The number (from 1) of the first line that is not valid UTF-8 (overlong forms, surrogates
// and code points above U+10FFFF are not); lines end in LF, CR LF or CR.
std::optional<int> FirstNonUtf8Line(std::string_view bytes);

// The lines of a valid UTF-8 file: a byte-order mark at the start is skipped; lines end with
// CR LF, LF or CR; lines of length 0 are dropped.
std::vector<std::string> ProgramFileLines(std::string_view bytes);

// The file for the lines: each one ended by CR LF.
std::string ProgramFileBytes(const std::vector<std::string> &lines);
