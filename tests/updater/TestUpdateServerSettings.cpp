// Where the update server is: command line, then environment, then the settings file.
#include "UpdateServerSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder as XDG_CONFIG_HOME in a private map, never the process
// environment. Environment() exposes that map as the lookup the settings code reads.
class UpdateServerSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the path of the folder it
    // made.
    char pattern[] = "/tmp/tvk-settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    env_["XDG_CONFIG_HOME"] = dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The file goes where the lookup points: XDG_CONFIG_HOME/Quorvel/Updater/updater.conf. The
  // temporary stream is closed at the end of the statement, so the text is on disk before any
  // load.
  void WriteFile(const std::string &text) {
    fs::create_directories(dir_ / "Quorvel/Updater");
    std::ofstream(dir_ / "Quorvel/Updater/updater.conf") << text;
  }
  // The lambda captures this, so changes a test makes to env_ later are still seen. An unset name
  // yields nullptr, and the returned pointer stays valid while that map entry stays.
  TEnvironmentLookup Environment() const {
    return [this](const char *name) -> const char * {
      const auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
  }
  TUpdateServerSettings Load(const std::vector<std::string> &args = {}) const {
    std::string messages;
    return Load(args, messages);
  }
  // messages: what was said about the settings file.
  TUpdateServerSettings Load(const std::vector<std::string> &args, std::string &messages) const {
    std::ostringstream out;
    // Everything the loader says about the settings file goes to this stream, so a test can
    // compare it exactly.
    TUpdateServerSettings settings = LoadUpdateServerSettings(args, Environment(), out);
    messages = out.str();
    return settings;
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

// With no URL in the arguments, the environment or a file, nothing is configured and no CA file is
// set.
TEST_F(UpdateServerSettingsTest, NothingSetMeansNoServer) {
  const TUpdateServerSettings s = Load();
  EXPECT_FALSE(s.Configured());
  EXPECT_EQ(s.CaFile, "");
}

// Lines starting with "#" are skipped, blanks around keys and values and a trailing CR are
// trimmed, and an unknown key such as Other is ignored.
TEST_F(UpdateServerSettingsTest, SettingsFileInTheConfigurationFolder) {
  WriteFile("# update server\n  UpdateBaseUrl = https://updates.example/UpdateFirmware/  \r\n"
            "UpdateCaFile=/etc/ca.pem\nOther=1\n");
  EXPECT_EQ(UpdateServerSettingsFile(Environment()), (dir_ / "Quorvel/Updater/updater.conf").string());
  const TUpdateServerSettings s = Load();
  EXPECT_EQ(s.UpdateBaseUrl, "https://updates.example/UpdateFirmware/");
  EXPECT_EQ(s.CaFile, "/etc/ca.pem");
}

// Without XDG_CONFIG_HOME, the file is looked for under HOME/.config.
TEST_F(UpdateServerSettingsTest, HomeConfigWithoutXdg) {
  env_.erase("XDG_CONFIG_HOME");
  env_["HOME"] = "/home/someone";
  EXPECT_EQ(UpdateServerSettingsFile(Environment()), "/home/someone/.config/Quorvel/Updater/updater.conf");
}

// Precedence applies to each value on its own: an environment URL overrides the file's URL while
// the CA file still comes from the file. Both the "--opt value" and the "--opt=value" forms are
// accepted.
TEST_F(UpdateServerSettingsTest, CommandLineThenEnvironmentThenFile) {
  WriteFile("UpdateBaseUrl=https://file/UpdateFirmware/\nUpdateCaFile=/file.pem\n");
  env_["TVK_UPDATE_URL"] = "https://env/UpdateFirmware/";
  EXPECT_EQ(Load().UpdateBaseUrl, "https://env/UpdateFirmware/");
  EXPECT_EQ(Load().CaFile, "/file.pem");
  EXPECT_EQ(Load({"--update-url", "https://arg/UpdateFirmware/"}).UpdateBaseUrl, "https://arg/UpdateFirmware/");
  EXPECT_EQ(Load({"--update-url=https://arg2/UpdateFirmware/"}).UpdateBaseUrl, "https://arg2/UpdateFirmware/");
  env_["TVK_UPDATE_CA_FILE"] = "/env.pem";
  EXPECT_EQ(Load().CaFile, "/env.pem");
  EXPECT_EQ(Load({"--update-ca-file", "/arg.pem"}).CaFile, "/arg.pem");
}

// The settings file names the server and the certificates trusted for it: one that another
// user owns or may change is ignored, with a message.
TEST_F(UpdateServerSettingsTest, AFileAnotherUserOwnsOrCanWriteIsIgnoredWithAMessage) {
  const std::string text = "UpdateBaseUrl=https://file/UpdateFirmware/\nUpdateCaFile=/file.pem\n";
  const fs::path file = dir_ / "Quorvel/Updater/updater.conf";
  struct Case {
    const char *Name;
    void (*Spoil)(const fs::path &file);
    const char *Why;
  };
  const Case cases[] = {
      {"group-writable", [](const fs::path &f) { fs::permissions(f, fs::perms::group_write, fs::perm_options::add); },
       "other users can write to it"},
      {"world-writable", [](const fs::path &f) { fs::permissions(f, fs::perms::others_write, fs::perm_options::add); },
       "other users can write to it"},
      {"owned by another user",
       [](const fs::path &f) {
         // The symlink case shows the owner check follows the link to its target. Otherwise the
         // message would concern the link, which the test user owns.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         } else { // a file of root's stands in
           fs::remove(f);
           fs::create_symlink("/etc/passwd", f);
         }
       },
       "another user owns it"},
  };
  for (const Case &c : cases) {
    WriteFile(text);
    // Setting the mode to 0600 before each spoil removes whatever the umask allowed, so exactly
    // one condition differs between cases.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    c.Spoil(file);
    std::string messages;
    const TUpdateServerSettings s = Load({}, messages);
    EXPECT_FALSE(s.Configured()) << c.Name;
    EXPECT_EQ(s.CaFile, "") << c.Name;
    // The whole file is dropped, CA file included, and exactly one message line names the file and
    // the reason.
    EXPECT_EQ(messages, "updater: the settings file " + file.string() + " is ignored: " + c.Why + "\n") << c.Name;
    fs::remove(file);
  }
  // Kept to its owner, it is read without a word.
  WriteFile(text);
  std::string messages;
  EXPECT_EQ(Load({}, messages).UpdateBaseUrl, "https://file/UpdateFirmware/");
  EXPECT_EQ(messages, "");
}

// What is no regular file of at most 64 KiB is ignored with a message, and never blocks (a
// named pipe without a writer) or eats memory (a link to /dev/zero).
TEST_F(UpdateServerSettingsTest, WhatIsNoSmallRegularFileIsIgnoredWithAMessage) {
  const fs::path file = dir_ / "Quorvel/Updater/updater.conf";
  fs::create_directories(file.parent_path());
  const std::string line = "UpdateBaseUrl=https://file/UpdateFirmware/\n";
  struct Case {
    const char *Name;
    void (*Make)(const fs::path &file, const std::string &line);
    const char *Why;
  };
  const Case cases[] = {
      {"named pipe", [](const fs::path &f, const std::string &) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"link to /dev/zero", [](const fs::path &f, const std::string &) { fs::create_symlink("/dev/zero", f); },
       "it is not a regular file"},
      {"folder", [](const fs::path &f, const std::string &) { fs::create_directory(f); }, "it is not a regular file"},
      {"above 64 KiB",
       [](const fs::path &f, const std::string &l) {
         // The file is one line more than the limit allows. With 64 KiB (65536 bytes) and a
         // 43-byte line, 65494 "#" follow, and these form a comment line that adds bytes but no
         // setting.
         std::ofstream(f) << l << std::string(MaxSettingsFileBytes + 1 - static_cast<std::int64_t>(l.size()), '#');
       },
       "it is larger than 64 KiB"},
  };
  for (const Case &c : cases) {
    // fs::remove takes away the link rather than its target, and the empty folder as well, so the
    // next case can make its own file.
    c.Make(file, line);
    std::string messages;
    EXPECT_FALSE(Load({}, messages).Configured()) << c.Name;
    EXPECT_EQ(messages, "updater: the settings file " + file.string() + " is ignored: " + c.Why + "\n") << c.Name;
    fs::remove(file);
  }
  // Exactly 64 KiB is read; a file that is not there is no news.
  std::ofstream(file) << line << std::string(MaxSettingsFileBytes - static_cast<std::int64_t>(line.size()), '#');
  std::string messages;
  EXPECT_EQ(Load({}, messages).UpdateBaseUrl, "https://file/UpdateFirmware/");
  EXPECT_EQ(messages, "");
  fs::remove(file);
  // A missing settings file is neither an error nor a message; it simply configures nothing.
  EXPECT_FALSE(Load({}, messages).Configured());
  EXPECT_EQ(messages, "");
}

// With both values on the command line the settings file is not even opened.
TEST_F(UpdateServerSettingsTest, TheFileIsReadOnlyForWhatIsNotGivenOtherwise) {
  const fs::path file = dir_ / "Quorvel/Updater/updater.conf";
  fs::create_directories(file.parent_path());
  // Opening a pipe with no writer would block, so this test hangs if the loader opens the file
  // although every value came from the command line.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  std::string messages;
  const TUpdateServerSettings s =
      Load({"--update-url", "https://arg/UpdateFirmware/", "--update-ca-file", "/a.pem"}, messages);
  EXPECT_EQ(s.UpdateBaseUrl, "https://arg/UpdateFirmware/");
  EXPECT_EQ(messages, "");
}

// A URL without a trailing slash gets one appended.
TEST_F(UpdateServerSettingsTest, BaseUrlEndsWithASlash) {
  EXPECT_EQ(Load({"--update-url", "https://host/UpdateFirmware"}).UpdateBaseUrl, "https://host/UpdateFirmware/");
}

} // namespace
