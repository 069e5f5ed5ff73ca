// The wizard tests run on the offscreen platform with a configuration folder of their own.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tvk-tests-updater-ui-XXXXXX").string();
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
