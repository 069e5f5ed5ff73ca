// Where the update server is: command line, then environment, then the settings file.
#include "UpdateServerSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

class UpdateServerSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvk-settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    env_["XDG_CONFIG_HOME"] = dir_.string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteFile(const std::string &text) {
    fs::create_directories(dir_ / "Quorvel/Updater");
    std::ofstream(dir_ / "Quorvel/Updater/updater.conf") << text;
  }
  TEnvironmentLookup Environment() const {
    return [this](const char *name) -> const char * {
      const auto it = env_.find(name);
      return it == env_.end() ? nullptr : it->second.c_str();
    };
  }
  TUpdateServerSettings Load(const std::vector<std::string> &args = {}) const {
    return LoadUpdateServerSettings(args, Environment());
  }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(UpdateServerSettingsTest, NothingSetMeansNoServer) {
  const TUpdateServerSettings s = Load();
  EXPECT_FALSE(s.Configured());
  EXPECT_EQ(s.CaFile, "");
}

TEST_F(UpdateServerSettingsTest, SettingsFileInTheConfigurationFolder) {
  WriteFile("# update server\n  UpdateBaseUrl = https://updates.example/UpdateFirmware/  \r\n"
            "UpdateCaFile=/etc/ca.pem\nOther=1\n");
  EXPECT_EQ(UpdateServerSettingsFile(Environment()), (dir_ / "Quorvel/Updater/updater.conf").string());
  const TUpdateServerSettings s = Load();
  EXPECT_EQ(s.UpdateBaseUrl, "https://updates.example/UpdateFirmware/");
  EXPECT_EQ(s.CaFile, "/etc/ca.pem");
}

TEST_F(UpdateServerSettingsTest, HomeConfigWithoutXdg) {
  env_.erase("XDG_CONFIG_HOME");
  env_["HOME"] = "/home/someone";
  EXPECT_EQ(UpdateServerSettingsFile(Environment()), "/home/someone/.config/Quorvel/Updater/updater.conf");
}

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

TEST_F(UpdateServerSettingsTest, BaseUrlEndsWithASlash) {
  EXPECT_EQ(Load({"--update-url", "https://host/UpdateFirmware"}).UpdateBaseUrl, "https://host/UpdateFirmware/");
}

} // namespace
