// The settings file's reader on any text: no crash; its lines hold no line end and read back
// from their own text; a digits key found is digits; every timing, count and limit the file
// sets stays within its key's range (or keeps its default); and the log folder's %NAME%
// expansion leaves no '%' behind and changes a text without one in nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "UnitCommonDatas.h"
#include "UnitSettingsFile.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool Within(int32_t value, TSettingRange range, int32_t fallback) {
  return value == fallback || (value >= range.Min && value <= range.Max);
}

void RequireSplitRoundTrip(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    Require(line.find_first_of("\r\n") == std::string::npos);
    text += line + "\n";
  }
  Require(SplitSettingsLines(text) == lines);
}

void RequireExpansion(const std::string &text) {
  const std::string expanded = ExpandEnvironmentVars(text);
  Require(expanded.find('%') == std::string::npos);
  if (text.find('%') == std::string::npos) Require(expanded == text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Values without '%', so that an expansion can be checked for leftovers.
  setenv("TVK_FUZZ_DOCS", "/home/fuzz/Documents", 1);
  setenv("TVK_FUZZ_EMPTY", "", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::vector<std::string> lines = SplitSettingsLines(text);
  RequireSplitRoundTrip(lines);
  for (const std::string &line : lines) RequireExpansion(line);

  // The key of each line "<KEY>=..." is looked for as a digits key and as a text key.
  for (std::size_t i = 1; i < lines.size() && i < 64; ++i) {
    const std::string &line = lines[i];
    const std::size_t close = line.find(">=");
    if (line.empty() || line[0] != '<' || close == std::string::npos) continue;
    const std::string key = line.substr(1, close - 1);
    std::string value;
    if (FindSettingValue(key, lines, true, value)) Require(IsNumber(value));
    Require(FindSettingValue(key, lines, false, value));
  }

  TCommonDatas common;
  const TCommonDatas defaults;
  const TSettingsFileEffects effects = ApplySettingsLines(lines, common);
  Require(Within(common.ComPortTimeoutRead(), ComPortTimeoutReadRange, defaults.ComPortTimeoutRead()));
  Require(Within(common.ComPortTimeoutHandle(), ComPortTimeoutHandleRange, defaults.ComPortTimeoutHandle()));
  Require(Within(common.ResponseHandleTimeout1(), ResponseHandleTimeout1Range, defaults.ResponseHandleTimeout1()));
  Require(Within(common.ResponseHandleTimeout2(), ResponseHandleTimeout2Range, defaults.ResponseHandleTimeout2()));
  // Both CYCLE_READ_DELAY and GENERAL_TIMEOUT set the cycle's delay.
  Require(Within(common.CycleReadDelay(), {GeneralTimeoutRange.Min, CycleReadDelayRange.Max}, defaults.CycleReadDelay()));
  Require(Within(common.ReadAttempts(), ReadAttemptsRange, defaults.ReadAttempts()));
  Require(Within(common.LinesToLog, LinesToLogRange, defaults.LinesToLog));
  Require(Within(common.MaxReadRegisters, MaxReadRegistersRange, defaults.MaxReadRegisters));
  if (effects.StateRequestInterval)
    Require(*effects.StateRequestInterval >= StateRequestRange.Min && *effects.StateRequestInterval <= StateRequestRange.Max);
  Require(common.LogPath.find('%') == std::string::npos);
  return 0;
}
