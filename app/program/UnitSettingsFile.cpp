/*
 * Finds, reads and applies the user-edited settings file. LoadSettingsFile takes the lines of the
 * first candidate that reads, through ReadSettingsFileLines, ReadBoundedFile and
 * SplitSettingsLines. It hands them to ApplySettingsLines, which looks up each key with
 * FindSettingValue and passes valid numbers to the TCommonDatas setters. Keys are applied in a
 * fixed order. Only the status-poll interval is returned to the caller instead of being stored.
 */
#include "UnitSettingsFile.h"

#include <limits>

#include "BoundedFileRead.h"
#include "PortNames.h"
#include "UnitCommonDatas.h"

namespace fs = std::filesystem;

std::vector<fs::path> SettingsFileCandidates() {
  // The configuration folder comes first, so a file there hides one in the working folder.
  return {AppConfigFolder() / SettingsFileName, fs::path(SettingsFileName)};
}

std::vector<std::string> SplitSettingsLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Empty lines are kept so that line positions stay as in the file: "a\n\nb\n" gives "a", "",
      // "b".
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool ReadSettingsFileLines(const std::vector<fs::path> &candidates, std::vector<std::string> &lines,
                           std::ostream &warnings) {
  for (const fs::path &path : candidates) {
    const TFileRead file = ReadBoundedFile(path, MaxSettingsFileSize);
    // A missing file moves on without a warning. An unreadable one also moves on after its
    // warning, so the next candidate can still be used.
    if (file.Result == TFileReadResult::Missing) continue;
    if (!file.Ok()) {
      warnings << "Settings file \"" << path.string() << "\" ignored: " << file.Error << '\n';
      continue;
    }
    lines = SplitSettingsLines(file.Bytes);
    // The first readable candidate wins, and later ones are not read.
    return true;
  }
  return false;
}

bool FindSettingValue(const std::string &key, const std::vector<std::string> &lines, bool digitsOnly,
                      std::string &value) {
  const std::string prefix = "<" + key + ">=";
  bool found = false;
  // Index 1 skips the first line. Every matching line is visited so the last one wins, and the
  // digit check applies only to that last value; keys match case-sensitively.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].compare(0, prefix.size(), prefix) == 0) {
      value = lines[i].substr(prefix.size());
      found = true;
    }
  }
  return found && (!digitsOnly || IsNumber(value));
}

namespace {

// The value of a digits key when it is present, numeric and within its range.
std::optional<int32_t> FindNumber(const std::string &key, const std::vector<std::string> &lines,
                                  TSettingRange range) {
  std::string text;
  if (!FindSettingValue(key, lines, true, text)) return std::nullopt;
  int64_t number = 0;
  for (const char c : text) {
    // Leading zeros are accepted ("0050" is 50). The check after each digit stops well before the
    // 64-bit sum could overflow.
    number = number * 10 + (c - '0');
    if (number > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (number < range.Min || number > range.Max) return std::nullopt;
  return static_cast<int32_t>(number);
}

std::optional<std::string> FindText(const std::string &key, const std::vector<std::string> &lines) {
  std::string text;
  if (!FindSettingValue(key, lines, false, text)) return std::nullopt;
  return text;
}

} // namespace

TSettingsFileEffects ApplySettingsLines(const std::vector<std::string> &lines, TCommonDatas &common) {
  TSettingsFileEffects effects;
  if (auto v = FindNumber("COMPORT_TIMEOUT_READ", lines, ComPortTimeoutReadRange)) common.SetComPortTimeoutRead(*v);
  if (auto v = FindNumber("COMPORT_TIMEOUT_HANDLE", lines, ComPortTimeoutHandleRange)) common.SetComPortTimeoutHandle(*v);
  if (auto v = FindNumber("RESPONSE_HANDLE_TIMEOUT1", lines, ResponseHandleTimeout1Range)) common.SetResponseHandleTimeout1(*v);
  if (auto v = FindNumber("RESPONSE_HANDLE_TIMEOUT2", lines, ResponseHandleTimeout2Range)) common.SetResponseHandleTimeout2(*v);
  if (auto v = FindNumber("CYCLE_READ_DELAY", lines, CycleReadDelayRange)) common.SetCycleReadDelay(*v);
  if (auto v = FindNumber("GENERAL_TIMEOUT", lines, GeneralTimeoutRange)) common.SetCycleReadDelay(*v);
  if (auto v = FindNumber("STATE_REQ", lines, StateRequestRange)) effects.StateRequestInterval = *v;
  if (auto v = FindNumber("READ_ATTEMPTS", lines, ReadAttemptsRange)) common.SetReadAttempts(*v);
  // An existing file switches automatic log saving off unless it asks for it.
  common.SaveLog = FindText("SAVE_LOG", lines) == "1";
  const auto writeLog = FindText("WRITE_LOG", lines);
  // WRITE_LOG, by contrast, stays on when the key is missing and turns off for any value other
  // than "1".
  common.WriteLog = !writeLog || *writeLog == "1";
  if (auto v = FindNumber("LINES_TO_LOG", lines, LinesToLogRange)) common.LinesToLog = *v;
  if (auto v = FindText("LOG_PATH", lines)) common.LogPath = ExpandEnvironmentVars(*v);
  // MAX_READ_REGISTERS is read only when SLOW is exactly "1".
  if (FindText("SLOW", lines) == "1") {
    common.SlowMode = true;
    if (auto v = FindNumber("MAX_READ_REGISTERS", lines, MaxReadRegistersRange)) common.MaxReadRegisters = *v;
  }
  return effects;
}

std::optional<TSettingsFileEffects> LoadSettingsFile(const std::vector<fs::path> &candidates,
                                                     TCommonDatas &common, std::ostream &warnings) {
  std::vector<std::string> lines;
  // With no readable candidate, common keeps the values it already had, such as the constructor's
  // defaults.
  if (!ReadSettingsFileLines(candidates, lines, warnings)) return std::nullopt;
  return ApplySettingsLines(lines, common);
}
