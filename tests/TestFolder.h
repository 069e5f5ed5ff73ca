#pragma once
// A scratch folder of the running test's own under the system's temporary folder, named after
// the prefix, the process and the test, and empty: what an earlier run left there is removed.
//   Folder = FreshTestFolder("tvk-logs-");
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path FreshTestFolder(const std::string &prefix) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}
