/*
 * Checks and converts the bytes of an instruction-list program file. ProgramFileRefusal walks the
 * bytes once. It counts lines at LF, CR LF or CR and decodes every other sequence with
 * Utf8SequenceLength and CodePoint, so a file can be refused before its lines are taken.
 * ProgramFileLines splits an accepted file into lines, and ProgramFileBytes writes lines back. The
 * two agree on the byte-order mark, so an open after a save gives the same lines.
 */
#include "ProgramFile.h"

#include <cstdio>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence at bytes[i], or 0 when it is not a valid one.
int Utf8SequenceLength(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  int length = 0;
  // The narrowed second-byte ranges reject overlong forms (E0 80..9F, F0 80..8F), surrogates (ED
  // A0..BF, as in ED A0 80 for U+D800) and code points above U+10FFFF (F4 90 and up). Lead bytes
  // C0, C1, F5 and above, and stray continuation bytes, fall to the else.
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the bytes counts as invalid instead of being read past the
  // end.
  if (i + length > bytes.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (int k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// The code point of the valid sequence of that length at bytes[i].
char32_t CodePoint(std::string_view bytes, std::size_t i, int length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  constexpr unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = byte(i) & LeadBits[length];
  for (int k = 1; k < length; ++k) c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
  return c;
}

std::string CodePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

} // namespace

bool IsListingLineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029' || c == U'\uFDD0' || c == U'\uFDD1';
}

std::optional<TProgramFileRefusal> ProgramFileRefusal(std::string_view bytes) {
  int line = 1;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    // Line ends are handled before decoding, so they count lines instead of being refused. CR LF
    // counts as one line, so refusal numbers match the file's own lines.
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      ++line;
      ++i;
      continue;
    }
    const int length = Utf8SequenceLength(bytes, i);
    if (length == 0) return TProgramFileRefusal{line, "line " + std::to_string(line) + " is not valid UTF-8 text"};
    if (const char32_t point = CodePoint(bytes, i, length); IsListingLineBreak(point))
      return TProgramFileRefusal{line, "line " + std::to_string(line) + " holds the character " + CodePointName(point) +
                                           ", which the listing takes as a line break"};
    i += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

std::vector<std::string> ProgramFileLines(std::string_view bytes) {
  if (bytes.starts_with(ByteOrderMark)) bytes.remove_prefix(ByteOrderMark.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    if (!end && bytes[i] != '\n' && bytes[i] != '\r') continue;
    // The loop runs one step past the end so a last line without a line end is kept. The i > start
    // test drops empty lines, so "a\r\n\r\nb" gives "a" and "b".
    if (i > start) lines.emplace_back(bytes.substr(start, i - start));
    if (!end && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::string ProgramFileBytes(const std::vector<std::string> &lines) {
  std::string bytes;
  // ProgramFileLines strips one mark, so a first line that still begins with one came from a file
  // with two. Writing a mark again makes the next open give that same line.
  if (!lines.empty() && lines.front().starts_with(ByteOrderMark)) bytes = ByteOrderMark;
  for (const std::string &line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}
