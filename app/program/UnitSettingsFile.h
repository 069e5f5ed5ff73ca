#pragma once
// The optional, user-edited settings file "tvk-program-modbus.txt": lines of "<KEY>=value"
// after a first line that is never examined. Reading and applying it needs no window; the
// main window applies what concerns it (the status-poll interval) itself.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

class TCommonDatas;

inline constexpr const char *SettingsFileName = "tvk-program-modbus.txt";
// A settings file holds a few short lines; a larger one (or one that is no regular file) is
// not read at all.
inline constexpr std::uintmax_t MaxSettingsFileSize = 1024 * 1024;

// A key's valid values, both ends included.
struct TSettingRange {
  int32_t Min;
  int32_t Max;
};

inline constexpr TSettingRange ComPortTimeoutReadRange{1, 100};
inline constexpr TSettingRange ComPortTimeoutHandleRange{10, 100};
inline constexpr TSettingRange ResponseHandleTimeout1Range{10, 100};
inline constexpr TSettingRange ResponseHandleTimeout2Range{30, 1000};
inline constexpr TSettingRange CycleReadDelayRange{10, 1000};
inline constexpr TSettingRange GeneralTimeoutRange{1, 200};
inline constexpr TSettingRange StateRequestRange{100, 5000};
inline constexpr TSettingRange ReadAttemptsRange{1, 10};
inline constexpr TSettingRange LinesToLogRange{100, 1000};
// A read-back block of no register never advances, and one read carries at most 123 here.
inline constexpr TSettingRange MaxReadRegistersRange{1, 123};

// What the file sets outside the settings object.
struct TSettingsFileEffects {
  std::optional<int32_t> StateRequestInterval; // STATE_REQ, milliseconds
};

// Where the file is looked for, in order: the application's configuration folder, then the
// working folder.
std::vector<std::filesystem::path> SettingsFileCandidates();

// Splits a text into lines at CR LF, CR or LF (a last line end starts no new line).
std::vector<std::string> SplitSettingsLines(const std::string &text);

// Reads the lines of the first candidate that can be read; false when none can. A candidate
// that is there but cannot be read (no regular file, larger than MaxSettingsFileSize, not
// readable) is passed over with a line on warnings naming it and the reason; one that is
// not there is passed over silently.
bool ReadSettingsFileLines(const std::vector<std::filesystem::path> &candidates, std::vector<std::string> &lines,
                           std::ostream &warnings = std::cerr);

// Looks at lines 1 to the last for lines that begin with "<" + key + ">="; value is the rest of
// the last such line. True when there is one and, for a digits-only key, its value is digits.
bool FindSettingValue(const std::string &key, const std::vector<std::string> &lines, bool digitsOnly,
                      std::string &value);

// Applies every key in its fixed order; a key that is missing, malformed or out of range keeps
// the current value.
TSettingsFileEffects ApplySettingsLines(const std::vector<std::string> &lines, TCommonDatas &common);

// Reads the first readable candidate and applies it; nothing when there is none.
std::optional<TSettingsFileEffects> LoadSettingsFile(const std::vector<std::filesystem::path> &candidates,
                                                     TCommonDatas &common, std::ostream &warnings = std::cerr);
