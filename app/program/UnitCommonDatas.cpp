/*
 * Holds the program-wide settings and a few conversion helpers. The timing setters form a chain:
 * the two serial parts sum into ComPortTimeout, and that plus ResponseHandleTimeout1 gives
 * ResponseTimeout. Each step calls RecomputeTotalTimeout, so a value given directly to
 * SetResponseTimeout or SetTotalTimeout holds only until one of its parts is set again. The
 * constructor's setter calls leave TotalTimeout at 800 ms. The free functions convert between
 * octal, decimal, hex and float-bit texts, edit single bits of a byte and expand %NAME%
 * references.
 */
#include "UnitCommonDatas.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

TCommonDatas::TCommonDatas() {
  Language_ = u"EN";
  CompanyName = "Quorvel O\xC3\x9C";
  Version = " 3.0.3b";
  MaxBlocksInFragment = 1000;
  AddCompilationInfoToLog = false;

  SetComPortTimeoutRead(30);
  SetComPortTimeoutHandle(50);
  SetResponseHandleTimeout1(100);
  SetResponseHandleTimeout2(150);
  SetCycleReadDelay(50);
  SetCycleReadDelay(100);
  SetReadAttempts(1);
  SetSendAttempts(3);

  SlowMode = false;
  Timeout = 300;
  Timeout2 = 100;
  TimeoutSum = Timeout + Timeout2;

  SaveLog = true;
  WriteLog = true;
  LinesToLog = 1000;
  LogPath.clear();
  HandleResponses = true;
  MaxReadRegisters = 123;
}

void TCommonDatas::RecomputeTotalTimeout() {
  // The first wait, plus one port timeout and one response timeout for each further send, plus the
  // cycle delay. With the defaults: 180 + (80 + 180) * (3 - 1) + 100 = 800.
  TotalTimeout_ = ResponseTimeout_ + (ComPortTimeout_ + ResponseTimeout_) * (SendAttempts_ - 1) + CycleReadDelay_;
}

void TCommonDatas::SetComPortTimeoutRead(int32_t value) {
  ComPortTimeoutRead_ = value;
  // Both parts are summed here, and the chain continues through SetComPortTimeout. With the
  // defaults this gives 30 + 50 = 80.
  SetComPortTimeout(ComPortTimeoutRead_ + ComPortTimeoutHandle_);
}

void TCommonDatas::SetComPortTimeoutHandle(int32_t value) {
  ComPortTimeoutHandle_ = value;
  SetComPortTimeout(ComPortTimeoutRead_ + ComPortTimeoutHandle_);
}

void TCommonDatas::SetResponseHandleTimeout1(int32_t value) {
  ResponseHandleTimeout1_ = value;
  SetResponseTimeout(ComPortTimeout_ + ResponseHandleTimeout1_);
}

void TCommonDatas::SetComPortTimeout(int32_t value) {
  ComPortTimeout_ = value;
  // ResponseTimeout is rebuilt from the new port timeout, which replaces any value given to
  // SetResponseTimeout directly.
  SetResponseTimeout(ComPortTimeout_ + ResponseHandleTimeout1_);
  RecomputeTotalTimeout();
}

void TCommonDatas::SetResponseTimeout(int32_t value) {
  ResponseTimeout_ = value;
  RecomputeTotalTimeout();
}

void TCommonDatas::SetSendAttempts(int32_t value) {
  SendAttempts_ = value;
  RecomputeTotalTimeout();
}

void TCommonDatas::SetReadAttempts(int32_t value) { ReadAttempts_ = value; }
void TCommonDatas::SetResponseHandleTimeout2(int32_t value) { ResponseHandleTimeout2_ = value; }
void TCommonDatas::SetCycleReadDelay(int32_t value) { CycleReadDelay_ = value; }
void TCommonDatas::SetTotalTimeout(int32_t value) { TotalTimeout_ = value; }
void TCommonDatas::SetLanguage(const std::u16string &value) {
  Language_ = value;
  // The code is stored before the loader runs, so it stays set even when the loader throws.
  if (LanguageLoader_) LanguageLoader_(value);
}

int64_t OctStrToInt64(const std::string &text, bool &error) {
  error = false;
  uint64_t result = 0;
  // Left to right is the same sum as digit d at distance k adding d * 8^k, and lets an
  // overflow be seen before it wraps.
  for (const char c : text) {
    // The check before the shift keeps result at most 2^60 - 1, so the shift cannot wrap and the
    // value stays within int64_t. Example: "17" gives 1, then (1 << 3) | 7 = 15.
    if (c < '0' || c > '7' || result > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) >> 3)) {
      error = true;
      return 0;
    }
    result = (result << 3) | static_cast<uint64_t>(c - '0');
    if (result > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      error = true;
      return 0;
    }
  }
  return static_cast<int64_t>(result);
}

void IntToOctStr(int64_t value, std::string &text) {
  text.clear();
  // Zero needs its own case because the loop below would not run for it.
  if (value == 0) {
    text = "0";
    return;
  }
  if (value < 0) return;
  static constexpr char Digits[] = "01234567";
  while (value > 0) {
    // Digits are taken from the lowest end and inserted at the front, so 8 gives "10".
    text.insert(text.begin(), Digits[value % 8]);
    value /= 8;
  }
}

std::string IntToOctStr(int64_t value) {
  std::string text;
  IntToOctStr(value, text);
  return text;
}

bool IntToBool(int32_t value) { return value != 0; }

bool IsBitSet(uint8_t value, int bit) { return (value & (1u << bit)) != 0; }

uint8_t SetBitValue(uint8_t value, int bit, int bitValue) {
  uint8_t result = 0;
  // The byte is rebuilt from bit 7 down, taking the new value at the chosen bit and the old value
  // elsewhere. SetBitValue(5, 1, 1) gives 7, and a bit outside 0..7 returns the byte unchanged.
  for (int b = 7; b >= 0; --b) {
    const bool on = (b == bit) ? bitValue != 0 : IsBitSet(value, b);
    result = static_cast<uint8_t>((result << 1) | (on ? 1 : 0));
  }
  return result;
}

void TrimLeadingBlanks(std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  // A text made only of blanks and tabs becomes empty.
  text.erase(0, first == std::string::npos ? text.size() : first);
}

bool IsNumber(const std::u16string &text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

bool IsNumber(const std::string &text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

namespace {

std::string HexText(uint64_t value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), Digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // Pads to two digits: 0x5 gives "05", while 0x1A5 stays "1A5".
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

} // namespace

std::string FloatBitsToStr(uint32_t bits) {
  char buffer[128];
  // std::to_chars without a precision gives the shortest text that reads back to the same float.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<float>(bits),
                               std::chars_format::fixed);
  return std::string(buffer, r.ptr);
}

void NumberToStr(int64_t value, int mode, bool prefix, std::string &text) {
  switch (mode) {
  case 1: {
    // Negative values show their 32-bit pattern, as a 32-bit register holds them.
    const uint64_t bits = value < 0 ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value);
    text = (prefix ? "0x" : "") + HexText(bits);
    break;
  }
  case 2: {
    const auto bits = static_cast<uint32_t>(value);
    text = (prefix ? "F" : "") + FloatBitsToStr(bits);
    break;
  }
  default: text = std::to_string(value); break;
  }
}

std::string NumberToStr(int64_t value, int mode, bool prefix) {
  std::string text;
  NumberToStr(value, mode, prefix, text);
  return text;
}

void ExpandEnvironmentVars(const std::string &text, std::string &result) {
  result.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      result += text[i++];
      continue;
    }
    const auto close = text.find('%', i + 1);
    // An unclosed '%' ends the expansion, keeping only what was built so far.
    if (close == std::string::npos) return;
    const std::string name = text.substr(i + 1, close - i - 1);
    // An empty name, as in "%%", adds nothing, and getenv is not called for it.
    if (const char *value = name.empty() ? nullptr : std::getenv(name.c_str())) result += value;
    i = close + 1;
  }
}

std::string ExpandEnvironmentVars(const std::string &text) {
  std::string result;
  ExpandEnvironmentVars(text, result);
  return result;
}
