/*
 * Turns a comma-separated fault switch into a TSimFault. The first field must name a kind from the
 * table, and every later field is a key=value setting. All numbers go through one bounded parser
 * that takes decimal or "0x" hexadecimal. Parsing stops at the first bad or unknown field, and
 * error says which one. The same table, in its own order, gives the list of kind names.
 */
#include "SimFaultOption.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace {

struct TKindName {
  const char *Name;
  TSimFaultKind Kind;
};

// The order here is the order SimFaultKindNames returns.
constexpr TKindName KindNames[] = {
    {"no-answer", TSimFaultKind::NoAnswer},         {"late", TSimFaultKind::Late},
    {"wrong-slave", TSimFaultKind::WrongSlave},     {"wrong-function", TSimFaultKind::WrongFunction},
    {"wrong-address", TSimFaultKind::WrongAddress}, {"exception", TSimFaultKind::Exception},
    {"bad-lrc", TSimFaultKind::BadLrc},             {"lower-case", TSimFaultKind::LowerCase},
    {"short-reply", TSimFaultKind::ShortReply},     {"split-reply", TSimFaultKind::SplitReply},
    {"garbage-before", TSimFaultKind::GarbageBefore}, {"two-frames", TSimFaultKind::TwoFrames},
};

// A whole decimal or "0x" hexadecimal number within the bounds.
std::optional<long> Number(const std::string &text, long low, long high) {
  if (text.empty()) return std::nullopt;
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  char *end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // Rejects overflow, trailing text such as "200ms" and a number with no digits.
  if (errno != 0 || !end || *end != '\0' || end == text.c_str() + (hex ? 2 : 0)) return std::nullopt;
  // Both bounds are inclusive, so times=-1 passes with low -1.
  if (value < low || value > high) return std::nullopt;
  return value;
}

} // namespace

const std::vector<std::string> &SimFaultKindNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TKindName &k : KindNames) n.emplace_back(k.Name);
    return n;
  }();
  return names;
}

std::optional<TSimFault> ParseSimFault(const std::string &text, std::string &error) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  // Empty text gives no parts. "a,,b" gives an empty middle part, which later fails as an unknown
  // setting.
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  if (parts.empty()) {
    error = "empty fault";
    return std::nullopt;
  }
  TSimFault fault;
  bool known = false;
  for (const TKindName &k : KindNames) {
    if (parts[0] == k.Name) {
      fault.Kind = k.Kind;
      known = true;
    }
  }
  if (!known) {
    error = "unknown fault \"" + parts[0] + "\"";
    return std::nullopt;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string &part = parts[i];
    const size_t eq = part.find('=');
    const std::string key = part.substr(0, eq);
    // A part without '=' gets an empty value, so any numeric key without one fails as a bad value.
    // garbage needs the '=' but may be empty.
    const std::string value = eq == std::string::npos ? std::string() : part.substr(eq + 1);
    const auto number = [&](long low, long high) {
      const auto n = Number(value, low, high);
      if (!n) error = "bad value in \"" + part + "\"";
      return n;
    };
    std::optional<long> n;
    // When the key matches but the number is bad, the lambda has already set error. The chain then
    // falls through to the final else.
    if (key == "address" && (n = number(0, 0xFFFF))) fault.Address = static_cast<uint16_t>(*n);
    else if (key == "function" && (n = number(1, 127))) fault.Function = static_cast<uint8_t>(*n);
    else if (key == "skip" && (n = number(0, 1000000))) fault.Skip = static_cast<int>(*n);
    else if (key == "times" && (n = number(-1, 1000000))) fault.Times = static_cast<int>(*n);
    else if (key == "delay" && (n = number(0, 600000))) fault.DelayMs = static_cast<int>(*n);
    else if (key == "code" && (n = number(0, 255))) fault.ExceptionCode = static_cast<uint8_t>(*n);
    else if (key == "after-repeat" && (n = number(0, 1))) fault.AfterRepeat = *n != 0;
    else if (key == "garbage" && eq != std::string::npos) fault.Garbage = value;
    else {
      // Keeps the "bad value" message from a known key rather than calling the key unknown.
      if (error.empty()) error = "unknown setting \"" + part + "\"";
      return std::nullopt;
    }
  }
  return fault;
}
