/*
 * Turns the index body into lines and finds the firmware element for one bootloader and hardware
 * version. SplitIndexLines and StripConfComments run first and leave trimmed lines with no
 * comments. FindFirmwareEntry then lower-cases a copy and calls FindElement three times, each
 * search bounded by the lines of the element found before it. Attribute values come through
 * AttributeRest, which finds a name and the text after its '='. ReadIntAttribute and
 * ReadTextAttribute cut that text down to a number or a quoted string.
 */
#include "UpdateServerIndex.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>

namespace {

// Any byte up to 0x20 (space and control characters) is blank; the unsigned cast keeps bytes of
// 0x80 and above from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Folds only ASCII A to Z, whatever the locale, so bytes above 0x7F pass through unchanged.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

// The rest of the line after "name" and its "=": the name must stand at the line's start or
// after a blank or "<" (so "link" inside "sublink" is passed over).
std::optional<std::string_view> AttributeRest(std::string_view line, std::string_view name) {
  if (name.empty())
    return std::nullopt;
  for (;;) {
    const std::size_t at = line.find(name);
    if (at == std::string_view::npos)
      return std::nullopt;
    const std::size_t after = at + name.size();
    // A rejected match resumes the search after it: in sublink="a" link="b" the first "link"
    // follows 'b' and is skipped, and the second follows a blank and is taken.
    if (at == 0 || IsBlank(line[at - 1]) || line[at - 1] == '<') {
      std::string_view rest = line.substr(after);
      // The rest begins after the first '=' that follows the name; without one, the trimmed text
      // after the name is returned.
      const std::size_t equals = rest.find('=');
      if (equals != std::string_view::npos)
        rest.remove_prefix(equals + 1);
      return TrimBlanks(rest);
    }
    line.remove_prefix(after);
  }
}

bool ParseDecimal(std::string_view text, int &value) {
  // std::from_chars accepts a leading '-' but not '+', so one '+' is dropped here and "+-5" is
  // refused: "+7" gives 7, "-7" gives -7.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-')
      return false;
  }
  if (text.empty())
    return false;
  int parsed = 0;
  // Fails on a value outside int's range or on any trailing character, so "12a" is refused; value
  // stays unchanged on failure.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  if (error != std::errc() || end != text.data() + text.size())
    return false;
  value = parsed;
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// An element: its opening line and the index of its closing line within lines[from, to).
struct TElement {
  std::size_t Open = 0;
  std::size_t Close = 0;
};

// The first element named tag whose major and minor satisfy accept, with its closing line.
template <typename Accept>
std::optional<TElement> FindElement(const std::vector<std::string> &lower, std::size_t from,
                                    std::size_t to, std::string_view tag, Accept accept) {
  // The trailing blank requires attributes after the tag name, and the lines were trimmed, so the
  // tag must open its line.
  const std::string opening = "<" + std::string(tag) + " ";
  const std::string closing = "</" + std::string(tag) + ">";
  for (std::size_t i = from; i < to; ++i) {
    if (!StartsWith(lower[i], opening))
      continue;
    int major = 0;
    int minor = 0;
    // An element whose major or minor can't be read is skipped as though it had another version.
    if (!ReadIntAttribute(lower[i], "major", major) || !ReadIntAttribute(lower[i], "minor", minor))
      continue;
    if (!accept(major, minor))
      continue;
    // The closing line is the first later line holding the closing tag; nested elements with the
    // same tag aren't counted.
    for (std::size_t j = i + 1; j < to; ++j)
      if (Contains(lower[j], closing))
        return TElement{i, j};
    // Close equal to to means the element ran past the searched range, and every caller treats
    // that as not found.
    return TElement{i, to}; // opened but never closed
  }
  return std::nullopt;
}

} // namespace

std::vector<std::string> SplitIndexLines(std::string_view body) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // CR LF ends one line, not two: "a\r\nb" gives "a" and "b", while "a\n\nb" keeps an empty
      // middle line.
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
        ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

void StripConfComments(std::vector<std::string> &lines) {
  std::vector<std::string> kept;
  bool inside = false;
  for (const std::string &line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool pairFollows = i + 1 < line.size();
      if (!inside && pairFollows && line[i] == '/' && line[i + 1] == '*') {
        inside = true;
        ++i;
      } else if (inside && pairFollows && line[i] == '*' && line[i + 1] == '/') {
        inside = false;
        ++i;
      } else if (!inside) {
        text.push_back(line[i]);
      }
    }
    const std::string_view trimmed = TrimBlanks(text);
    if (!trimmed.empty())
      kept.emplace_back(trimmed);
  }
  lines = std::move(kept);
}

bool ReadIntAttribute(std::string_view line, std::string_view name, int &value) {
  const std::optional<std::string_view> rest = AttributeRest(line, name);
  if (!rest)
    return false;
  // The value ends at its first blank, or at '>' if there is none: in "<hardware major=2
  // minor=1>", major reads "2" and minor reads "1".
  std::size_t end = std::find_if(rest->begin(), rest->end(), IsBlank) - rest->begin();
  if (end == rest->size()) {
    end = rest->find('>');
    if (end == std::string_view::npos)
      return false;
  }
  return ParseDecimal(rest->substr(0, end), value);
}

bool ReadTextAttribute(std::string_view line, std::string_view name, std::string &value) {
  const std::optional<std::string_view> rest = AttributeRest(line, name);
  // The value must start with a quote right after the '=' and the blanks; it ends at the next
  // quote, with no escapes.
  if (!rest || rest->empty() || rest->front() != '"')
    return false;
  const std::size_t close = rest->find('"', 1);
  if (close == std::string_view::npos)
    return false;
  value.assign(rest->substr(1, close - 1));
  return true;
}

bool FindFirmwareEntry(int bootloaderMajor, int bootloaderMinor, int hardwareMajor,
                       int hardwareMinor, TIndexFirmwareVersion &firmware,
                       std::vector<std::string> &lines) {
  // Reset first, so a failed lookup never leaves an earlier result in firmware.
  firmware = TIndexFirmwareVersion{};
  std::vector<std::string> lower;
  lower.reserve(lines.size());
  // Matching runs on the lower-cased copy, while the returned content comes from the original
  // lines and keeps the case of link and CRC values.
  for (const std::string &line : lines)
    lower.push_back(LowerCase(line));

  const auto bootloader = FindElement(lower, 0, lower.size(), "bootloader", [&](int major, int minor) {
    return major == bootloaderMajor && minor == bootloaderMinor;
  });
  if (!bootloader || bootloader->Close == lower.size())
    return false;
  // Hardware is searched only between the bootloader's lines, and its closing tag must come before
  // the bootloader's.
  const auto hardware = FindElement(lower, bootloader->Open + 1, bootloader->Close, "hardware",
                                    [&](int major, int minor) {
                                      return major == hardwareMajor && minor == hardwareMinor;
                                    });
  if (!hardware || hardware->Close == bootloader->Close)
    return false;
  int firmwareMajor = 0;
  int firmwareMinor = 0;
  // accept runs only after both numbers parse, and it always accepts, so the first firmware
  // element with a readable version wins and its numbers are recorded.
  const auto element = FindElement(lower, hardware->Open + 1, hardware->Close, "firmware",
                                   [&](int major, int minor) {
                                     firmwareMajor = major;
                                     firmwareMinor = minor;
                                     return true;
                                   });
  if (!element)
    return false;
  // Read is set before the closing check, so an unclosed firmware element returns false but still
  // reports its version.
  firmware = TIndexFirmwareVersion{true, firmwareMajor, firmwareMinor};
  if (element->Close == hardware->Close)
    return false;
  lines = std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(element->Open) + 1,
                                   lines.begin() + static_cast<std::ptrdiff_t>(element->Close));
  return true;
}
