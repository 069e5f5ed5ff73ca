// The value texts of the motor-command blocks on any text (the first byte picks the entry
// operand's kind): no crash; an entry number read is the one its own list text reads back as,
// and that text is the input without leading zeros; a whole number is 32-bit and reads back
// from its decimal text; a clamped value is a number within its limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "LadderMotorBlocks.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckEntryNumber(TOperandType kind, std::string_view text) {
  const std::optional<int32_t> value = ParseEntryOperandNumber(kind, text);
  if (!value) return;
  Require(*value >= 0);
  const std::string shown = EntryOperandNumberText(kind, *value);
  Require(ParseEntryOperandNumber(kind, shown) == value);
  const std::size_t digits = text.find_first_not_of('0');
  Require(shown == (digits == std::string_view::npos ? "0" : text.substr(digits)));
}

void CheckWholeNumber(std::string_view text) {
  const std::optional<int64_t> value = ParseWholeNumber(text);
  if (value) {
    Require(*value >= INT32_MIN && *value <= INT32_MAX);
    Require(ParseWholeNumber(std::to_string(*value)) == value);
  }
  for (const std::string &kept : {KeepSignedDigits(text), KeepDigits(text)})
    Require(std::all_of(kept.begin(), kept.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }));
}

void CheckClamp(std::string_view text, int32_t min, int32_t max) {
  const int64_t fallback = min;
  const std::optional<int64_t> clamped = ParseWholeNumber(ClampNumberText(text, min, max, fallback));
  Require(clamped && *clamped >= min && *clamped <= std::max(min, max));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 9) return 0;
  const auto kind = static_cast<TOperandType>(data[0] % (OpTypeEmpty + 1));
  int32_t min = 0, max = 0;
  std::memcpy(&min, data + 1, sizeof min);
  std::memcpy(&max, data + 5, sizeof max);
  const std::string_view text(reinterpret_cast<const char *>(data) + 9, size - 9);
  CheckEntryNumber(kind, text);
  CheckWholeNumber(text);
  CheckClamp(text, min, max);
  return 0;
}
