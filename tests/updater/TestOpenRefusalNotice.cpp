// What the updater says on its error stream when the chosen port's device may not be opened: the
// application's line, naming the port, the device the path leads to and the group to join, once
// for each device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "AsOtherUser.h"
#include "OpenRefusalNotice.h"
#include "PseudoTerminal.h"
#include "UpdaterOnSim.h"

namespace fs = std::filesystem;

namespace {

// The port folder of the test as $TVK_PORTS_DIR, as the updater's device list takes it.
class TPortsFolderSet {
public:
  explicit TPortsFolderSet(const fs::path &folder) {
    if (const char *old = std::getenv("TVK_PORTS_DIR")) Old_ = old;
    ::setenv("TVK_PORTS_DIR", folder.c_str(), 1);
  }
  ~TPortsFolderSet() {
    if (Old_.empty()) ::unsetenv("TVK_PORTS_DIR");
    else ::setenv("TVK_PORTS_DIR", Old_.c_str(), 1);
  }

private:
  std::string Old_;
};

std::string OwnGroup() {
  const group *own = getgrgid(getegid());
  return own ? own->gr_name : std::to_string(getegid());
}

} // namespace

// Only a lack of permission is told, once for each device, whichever path led to it; the port is
// named by its number where it has one, the device by where its path leads.
TEST(OpenRefusalNotice, TellsAPortThatMayNotBeOpenedOnceForEachDevice) {
  TTempFolder ports;
  const TPortsFolderSet set(ports.Path);
  const fs::path device = ports.Path / "adapter";
  std::ofstream(device).put('x');
  ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  fs::create_symlink(device, ports.Path / "COM7");
  const std::string com7 = (ports.Path / "COM7").string();
  const std::string join = ": permission denied; add your user to the group " + OwnGroup() + " and log in again\n";
  const struct {
    std::string Path;
    int Error;
    std::string Told;
  } cases[] = {
      {com7, ENOENT, ""},
      {com7, EBUSY, ""},
      {com7, EINVAL, ""},
      {com7, EACCES, "COM7 (" + device.string() + ")" + join},
      {com7, EACCES, ""},           // told before
      {device.string(), EPERM, ""}, // the same device
      {"/dev/ttyUSB0", EACCES, "COM65 (/dev/ttyUSB0): permission denied\n"}, // not there: no group
      {"/dev/ttyAMA0", EPERM, "/dev/ttyAMA0: permission denied\n"},          // no port number
  };
  std::ostringstream errors;
  TOpenRefusalNotice notice(errors);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path + ", errno " + std::to_string(c.Error));
    const std::string before = errors.str();
    notice.Report(c.Path, c.Error);
    EXPECT_EQ(errors.str().substr(before.size()), c.Told);
  }
}

// For real: a user outside the group of a USB adapter's device (a child dropped from root to
// nobody) opens it through the updater's device library, which gives no handle and the reason,
// and the notice names the port, the device and the group.
TEST(OpenRefusalNotice, AUserOutsideTheDevicesGroupIsToldWhyTheLineDoesNotOpen) {
  const group *dialout = getgrnam("dialout");
  if (!dialout || geteuid() != 0) GTEST_SKIP() << "needs root and a group dialout";
  TTempFolder ports;
  ASSERT_EQ(::chmod(ports.Path.c_str(), 0755), 0); // as a user's own folder is to that user
  const TPortsFolderSet set(ports.Path);
  TPseudoTerminal adapter;
  ASSERT_TRUE(adapter.LinkAs(ports.Path / "COM65"));
  ASSERT_EQ(::chown(adapter.SlavePath().c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(::chmod(adapter.SlavePath().c_str(), 0660), 0);
  const std::string com65 = (ports.Path / "COM65").string();
  const auto &lib = BoundLibraries().Tarvolink;
  const auto answer = RunAsNobody([&] {
    void *handle = lib.Open(com65.c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr);
    const int why = errno;
    if (handle) return std::string("opened");
    std::ostringstream errors;
    TOpenRefusalNotice notice(errors);
    notice.Report(com65, why);
    return errors.str();
  });
  if (!answer) GTEST_SKIP() << "needs root to run as another user";
  EXPECT_EQ(*answer, "COM65 (" + adapter.SlavePath() +
                         "): permission denied; add your user to the group dialout and log in again\n");
}
