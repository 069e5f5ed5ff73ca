#pragma once
// The main of the widget test programs: the offscreen platform, and a home and configuration
// folder of the run's own (removed afterwards), so that nothing is read from or written into
// the real home folder.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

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

  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(root, ec);
  return result;
}
