#pragma once
// The main of the widget test programs: the offscreen platform with one screen of 1366 x 768,
// the small screen the windows are made for, and a home and configuration folder of the run's
// own (removed afterwards), so that nothing is read from or written into the real home folder.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// The plain offscreen platform is given a screen of 1366 x 768 at 96 dots per inch, described
// in a file in folder; another platform, or one set up otherwise, is left as it is.
inline void UseSmallScreen(const std::filesystem::path &folder) {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) != "offscreen") return;
  const std::filesystem::path config = folder / "screen.json";
  std::ofstream(config) << R"({"screens": [{"name": "Screen1366x768", "x": 0, "y": 0, "width": 1366,)"
                           R"( "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
}

// folderPrefix names the temporary folder ("tvk-tests-ui" gives /tmp/tvk-tests-ui-XXXXXX).
inline int RunOffscreenTests(int argc, char **argv, const std::string &folderPrefix) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
  const char *home = mkdtemp(pattern.data());
  if (!home) return 2;
  const fs::path root(home);
  fs::create_directories(root / "config");
  fs::create_directories(root / "work");
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  fs::current_path(root / "work");
  UseSmallScreen(root);

  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}
