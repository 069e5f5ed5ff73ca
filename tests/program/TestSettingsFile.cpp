// The settings file: where it is found, how lines and keys are read, and what each key does to
// the settings object, including the values that must be ignored.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "UnitCommonDatas.h"
#include "UnitSettingsFile.h"
#include "TestFolder.h"

namespace fs = std::filesystem;

namespace {

// A file's lines: the first line is never examined, so every case starts with a header.
std::vector<std::string> File(std::vector<std::string> settings) {
  // The header text itself is arbitrary; the on-disk cases below simply use "header".
  settings.insert(settings.begin(), "TVK-Program-Modbus settings");
  return settings;
}

// One table case: its Name labels the test and its output, Lines are applied as a file's lines,
// and Check inspects both the settings and the returned effects.
struct TSettingsCase {
  const char *Name;
  std::vector<std::string> Lines;
  std::function<void(const TCommonDatas &, const TSettingsFileEffects &)> Check;
};

// Lets gtest print a failing case by its name instead of a byte dump.
void PrintTo(const TSettingsCase &c, std::ostream *os) { *os << c.Name; }

class SettingsKeys : public ::testing::TestWithParam<TSettingsCase> {};

TEST_P(SettingsKeys, AppliesValidValuesAndKeepsTheRest) {
  // Sets the variable that the LOG_PATH case expands, for every case, and leaves it set.
  setenv("TVK_TEST_DOCS", "/home/user/Documents", 1);
  const TSettingsCase &c = GetParam();
  TCommonDatas common;
  // The state request interval is returned in the effects rather than stored in the settings, and
  // it is empty unless a valid STATE_REQ is read.
  const TSettingsFileEffects effects = ApplySettingsLines(c.Lines, common);
  c.Check(common, effects);
}

const TSettingsCase SettingsCases[] = {
    {"OnlyFirstLineAppliesNoKeyButSwitchesSavingOff", {"<STATE_REQ>=300<READ_ATTEMPTS>=5"},
     [](const TCommonDatas &c, const TSettingsFileEffects &e) {
       EXPECT_FALSE(e.StateRequestInterval);
       EXPECT_EQ(c.ReadAttempts(), 1);
       EXPECT_FALSE(c.SaveLog);
       EXPECT_TRUE(c.WriteLog);
     }},
    {"ComPortTimeoutReadSetsDerivedTimes", File({"<COMPORT_TIMEOUT_READ>=100"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       // ComPortTimeout is read plus handle, 100 + 50 = 150, and ResponseTimeout adds
       // ResponseHandleTimeout1, 150 + 100 = 250; TotalTimeout follows from them.
       EXPECT_EQ(c.ComPortTimeoutRead(), 100);
       EXPECT_EQ(c.ComPortTimeout(), 150);
       EXPECT_EQ(c.ResponseTimeout(), 250);
       EXPECT_EQ(c.TotalTimeout(), 250 + 400 * 2 + 100);
     }},
    {"ComPortTimeoutReadZeroIgnored", File({"<COMPORT_TIMEOUT_READ>=0"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ComPortTimeoutRead(), 30); }},
    {"ComPortTimeoutHandleSetsDerivedTimes", File({"<COMPORT_TIMEOUT_HANDLE>=100"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       EXPECT_EQ(c.ComPortTimeoutHandle(), 100);
       // The same sums with a handle of 100: 30 + 100 = 130, then 130 + 100 = 230.
       EXPECT_EQ(c.ComPortTimeout(), 130);
       EXPECT_EQ(c.ResponseTimeout(), 230);
       EXPECT_EQ(c.TotalTimeout(), 1050);
     }},
    {"ComPortTimeoutHandleBelowRangeIgnored", File({"<COMPORT_TIMEOUT_HANDLE>=9"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ComPortTimeoutHandle(), 50); }},
    {"ResponseHandleTimeout1", File({"<RESPONSE_HANDLE_TIMEOUT1>=20"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       // 80 + 20 = 100, from the default ComPortTimeout of 80, while the handle keeps its default
       // of 50.
       EXPECT_EQ(c.ResponseTimeout(), 100);
       EXPECT_EQ(c.TotalTimeout(), 560);
       EXPECT_EQ(c.ComPortTimeoutHandle(), 50);
     }},
    {"ResponseHandleTimeout1AboveRangeIgnored", File({"<RESPONSE_HANDLE_TIMEOUT1>=101"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ResponseHandleTimeout1(), 100); }},
    {"ResponseHandleTimeout2", File({"<RESPONSE_HANDLE_TIMEOUT2>=1000"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ResponseHandleTimeout2(), 1000); }},
    {"ResponseHandleTimeout2BelowRangeIgnored", File({"<RESPONSE_HANDLE_TIMEOUT2>=29"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ResponseHandleTimeout2(), 150); }},
    {"CycleReadDelayLeavesTotalTimeout", File({"<CYCLE_READ_DELAY>=500"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       // The cycle delay does not feed TotalTimeout, which keeps its default of 800.
       EXPECT_EQ(c.CycleReadDelay(), 500);
       EXPECT_EQ(c.TotalTimeout(), 800);
     }},
    {"GeneralTimeoutWinsOverCycleReadDelay", File({"<GENERAL_TIMEOUT>=150", "<CYCLE_READ_DELAY>=500"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.CycleReadDelay(), 150); }},
    {"GeneralTimeoutOutOfRangeLeavesCycleReadDelay", File({"<GENERAL_TIMEOUT>=201", "<CYCLE_READ_DELAY>=500"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.CycleReadDelay(), 500); }},
    {"StateRequestInRange", File({"<STATE_REQ>=300"}),
     [](const TCommonDatas &, const TSettingsFileEffects &e) { EXPECT_EQ(e.StateRequestInterval, 300); }},
    {"StateRequestBelowRangeIgnored", File({"<STATE_REQ>=50"}),
     [](const TCommonDatas &, const TSettingsFileEffects &e) { EXPECT_FALSE(e.StateRequestInterval); }},
    {"StateRequestAboveRangeIgnored", File({"<STATE_REQ>=5001"}),
     [](const TCommonDatas &, const TSettingsFileEffects &e) { EXPECT_FALSE(e.StateRequestInterval); }},
    {"StateRequestUpperBound", File({"<STATE_REQ>=5000"}),
     [](const TCommonDatas &, const TSettingsFileEffects &e) { EXPECT_EQ(e.StateRequestInterval, 5000); }},
    {"ReadAttempts", File({"<READ_ATTEMPTS>=10"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ReadAttempts(), 10); }},
    {"LastLineDecidesEvenWhenNotNumeric", File({"<READ_ATTEMPTS>=3", "<READ_ATTEMPTS>=x"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ReadAttempts(), 1); }},
    {"LastLineDecides", File({"<READ_ATTEMPTS>=x", "<READ_ATTEMPTS>=4"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ReadAttempts(), 4); }},
    {"SaveLogOn", File({"<SAVE_LOG>=1"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_TRUE(c.SaveLog); }},
    {"SaveLogOtherValueOff", File({"<SAVE_LOG>=yes"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_FALSE(c.SaveLog); }},
    {"WriteLogOff", File({"<WRITE_LOG>=0"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_FALSE(c.WriteLog); }},
    {"WriteLogTrailingBlankOff", File({"<WRITE_LOG>=1 "}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_FALSE(c.WriteLog); }},
    {"WriteLogOn", File({"<WRITE_LOG>=1"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_TRUE(c.WriteLog); }},
    {"LinesToLog", File({"<LINES_TO_LOG>=100"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.LinesToLog, 100); }},
    {"LinesToLogAboveRangeIgnored", File({"<LINES_TO_LOG>=1001"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.LinesToLog, 1000); }},
    {"LogPathExpandsVariables", File({"<LOG_PATH>=%TVK_TEST_DOCS%/tvk"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.LogPath, "/home/user/Documents/tvk"); }},
    {"LogPathKeptAsWritten", File({"<LOG_PATH>= /var/log "}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.LogPath, " /var/log "); }},
    {"MaxReadRegistersWithoutSlowIgnored", File({"<MAX_READ_REGISTERS>=60"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       // MAX_READ_REGISTERS takes effect only with SLOW=1; otherwise it stays at 123.
       EXPECT_EQ(c.MaxReadRegisters, 123);
       EXPECT_FALSE(c.SlowMode);
     }},
    {"MaxReadRegistersWithSlow", File({"<SLOW>=1", "<MAX_READ_REGISTERS>=60"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       EXPECT_TRUE(c.SlowMode);
       EXPECT_EQ(c.MaxReadRegisters, 60);
     }},
    {"MaxReadRegistersZeroIgnored", File({"<SLOW>=1", "<MAX_READ_REGISTERS>=0"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.MaxReadRegisters, 123); }},
    {"MaxReadRegistersAboveOneReadIgnored", File({"<SLOW>=1", "<MAX_READ_REGISTERS>=200"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.MaxReadRegisters, 123); }},
    {"SlowOtherValueLeavesSlowModeOff", File({"<SLOW>=2", "<MAX_READ_REGISTERS>=60"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       EXPECT_FALSE(c.SlowMode);
       EXPECT_EQ(c.MaxReadRegisters, 123);
     }},
    {"ValueTooLargeForInt32Ignored", File({"<READ_ATTEMPTS>=4294967301", "<STATE_REQ>=99999999999999999999"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &e) {
       // 4294967301 is 2^32 + 5 and must be rejected rather than wrapped to 5.
       EXPECT_EQ(c.ReadAttempts(), 1);
       EXPECT_FALSE(e.StateRequestInterval);
     }},
    {"LeadingZerosAreDigits", File({"<READ_ATTEMPTS>=0000000000000000000007"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) { EXPECT_EQ(c.ReadAttempts(), 7); }},
    {"SignBlankAndEmptyAreNotDigits", File({"<READ_ATTEMPTS>=+3", "<LINES_TO_LOG>= 200", "<STATE_REQ>="}),
     [](const TCommonDatas &c, const TSettingsFileEffects &e) {
       EXPECT_EQ(c.ReadAttempts(), 1);
       EXPECT_EQ(c.LinesToLog, 1000);
       EXPECT_FALSE(e.StateRequestInterval);
     }},
    {"KeysAreExactAndCaseSensitive",
     File({"<read_attempts>=3", " <READ_ATTEMPTS>=4", "<READ_ATTEMPTS> =5", "READ_ATTEMPTS=6", "<SAVE_LOG>1"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       EXPECT_EQ(c.ReadAttempts(), 1);
       EXPECT_FALSE(c.SaveLog);
     }},
    {"UnknownKeysAndNoiseIgnored", File({"<UNKNOWN>=1", "garbage \x01\xff", "", "<SAVE_LOG>=1"}),
     [](const TCommonDatas &c, const TSettingsFileEffects &) {
       EXPECT_TRUE(c.SaveLog);
       EXPECT_EQ(c.TotalTimeout(), 800);
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, SettingsKeys, ::testing::ValuesIn(SettingsCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(SettingsLines, SplitAtEveryLineEnd) {
  // CR LF, LF and a lone CR each end a line. A final line end adds no empty line, but a blank line
  // in between is kept.
  EXPECT_EQ(SplitSettingsLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitSettingsLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitSettingsLines("").empty());
}

TEST(SettingsLines, FindSettingValueReportsNonDigitsOfTheLastLine) {
  const auto lines = File({"<KEY>=12", "<KEY>=1a"});
  std::string value;
  // With the third argument true, a value with non-digits gives false, yet the last line's text is
  // still written into value.
  EXPECT_FALSE(FindSettingValue("KEY", lines, true, value));
  EXPECT_EQ(value, "1a");
  EXPECT_TRUE(FindSettingValue("KEY", lines, false, value));
  // A missing key gives false.
  EXPECT_FALSE(FindSettingValue("OTHER", lines, false, value));
}

// Files on disk: the first readable candidate wins; a missing file applies nothing at all.
class SettingsFileOnDisk : public ::testing::Test {
protected:
  void SetUp() override {
    // Each test gets its own fresh folder, and TearDown removes it with all contents.
    Folder = FreshTestFolder("tvk-settings-");
  }
  void TearDown() override { fs::remove_all(Folder); }
  fs::path Write(const std::string &name, const std::string &text) {
    const fs::path path = Folder / name;
    // Opened in binary so line ends reach the file exactly as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path Folder;
};

TEST_F(SettingsFileOnDisk, MissingFileKeepsEveryDefault) {
  TCommonDatas common;
  // When no candidate can be read, the result is empty and every default stays, including SaveLog,
  // which applied lines would turn off.
  EXPECT_FALSE(LoadSettingsFile({Folder / "none.txt", Folder / "neither.txt"}, common));
  EXPECT_TRUE(common.SaveLog);
  EXPECT_TRUE(common.WriteLog);
  EXPECT_EQ(common.TotalTimeout(), 800);
}

TEST_F(SettingsFileOnDisk, FallsBackToTheSecondPlace) {
  fs::create_directories(Folder / "folder.txt"); // a folder cannot be read as the file
  const fs::path second = Write("second.txt", "header\r\n<SAVE_LOG>=1\r\n<STATE_REQ>=250\r\n");
  TCommonDatas common;
  // The missing file and the folder are both skipped, and the third candidate is read.
  const auto effects = LoadSettingsFile({Folder / "missing.txt", Folder / "folder.txt", second}, common);
  ASSERT_TRUE(effects);
  EXPECT_EQ(effects->StateRequestInterval, 250);
  EXPECT_TRUE(common.SaveLog); // a Windows line end does not spoil the value
}

TEST_F(SettingsFileOnDisk, FirstPlaceWins) {
  const fs::path first = Write("first.txt", "header\n<READ_ATTEMPTS>=2\n");
  const fs::path second = Write("second.txt", "header\n<READ_ATTEMPTS>=3\n");
  TCommonDatas common;
  ASSERT_TRUE(LoadSettingsFile({first, second}, common));
  EXPECT_EQ(common.ReadAttempts(), 2);
}

TEST_F(SettingsFileOnDisk, WhatIsNoSmallRegularFileIsPassedOverWithAWarning) {
  const fs::path second = Write("second.txt", "header\n<READ_ATTEMPTS>=3\n");
  const fs::path pipe = Folder / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path huge = Write("huge.txt", "header\n<READ_ATTEMPTS>=2"); // and no line end
  // Refused by its size alone, so the gigabyte of padding is never read.
  fs::resize_file(huge, fs::file_size(huge) + (1u << 30));                 // sparse: takes no room
  fs::create_directories(Folder / "folder.txt");
  struct TCase {
    fs::path Path;
    const char *Reason; // nullptr: passed over silently
  };
  const std::vector<TCase> cases = {
      {Folder / "missing.txt", nullptr},
      {pipe, "it is not a regular file"}, // without a writer: start-up must not wait for one
      {"/dev/zero", "it is not a regular file"},
      {Folder / "folder.txt", "it is not a regular file"},
      {huge, "it is larger than 1 MiB"},
  };
  // In each case the first candidate is unusable and the second is read instead. A missing file
  // produces no warning; every other case produces exactly one line naming the path and the
  // reason.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Path.string());
    TCommonDatas common;
    std::ostringstream warnings;
    const auto effects = LoadSettingsFile({c.Path, second}, common, warnings);
    ASSERT_TRUE(effects);
    EXPECT_EQ(common.ReadAttempts(), 3); // the second place is read instead
    EXPECT_EQ(warnings.str(), c.Reason ? "Settings file \"" + c.Path.string() + "\" ignored: " + c.Reason + "\n" : "");
  }

  // A file of exactly the limit is read.
  std::string text = "header\n<READ_ATTEMPTS>=4\n";
  // Pads the text with blanks to exactly the size limit. The padding forms a last line with no
  // key, so it is ignored.
  text.resize(MaxSettingsFileSize, ' ');
  const fs::path largest = Write("largest.txt", text);
  TCommonDatas common;
  std::ostringstream warnings;
  ASSERT_TRUE(LoadSettingsFile({largest, second}, common, warnings));
  EXPECT_EQ(common.ReadAttempts(), 4);
  EXPECT_EQ(warnings.str(), "");
}

TEST(SettingsFilePlaces, ConfigurationFolderThenWorkingFolder) {
  const fs::path config = FreshTestFolder("tvk-settings-config-");
  // Saves the variable and restores it before any assertion, so a failing ASSERT cannot leave the
  // environment changed.
  const char *before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const auto places = SettingsFileCandidates();
  if (before) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::remove_all(config);
  ASSERT_EQ(places.size(), 2u);
  // The configuration folder comes first, and a bare file name, resolved against the working
  // folder, comes second.
  EXPECT_EQ(places[0], config / "Quorvel" / "TVK_Program_Modbus" / "tvk-program-modbus.txt");
  EXPECT_EQ(places[1], fs::path("tvk-program-modbus.txt"));
}

} // namespace
