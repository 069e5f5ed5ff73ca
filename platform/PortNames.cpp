/*
 * Maps port numbers to device paths and back, preferring a COM<n> link in the ports folder over
 * the built-in device names.
 */
#include "PortNames.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

fs::path AppConfigFolder() {
  fs::path base;
  // An empty variable counts as unset; without HOME, the folder is relative to the working
  // directory.
  if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char *home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".config";
  } else {
    base = ".config";
  }
  return base / "Quorvel" / "TVK_Program_Modbus";
}

fs::path PortsFolder() {
  if (const char *dir = std::getenv("TVK_PORTS_DIR"); dir && *dir) return dir;
  return AppConfigFolder() / "ports";
}

std::string PortDevicePath(int portNumber) { return PortDevicePath(portNumber, PortsFolder()); }

std::string PortDevicePath(int n, const fs::path &portsFolder) {
  if (n < FirstPortNumber || n > LastPortNumber) return {};
  const fs::path link = portsFolder / ("COM" + std::to_string(n));
  std::error_code ec;
  // is_symlink also accepts a link whose target is gone, which exists alone would not.
  if (fs::is_symlink(link, ec) || fs::exists(link, ec)) return link.string();
  if (n <= 64) return "/dev/ttyS" + std::to_string(n - 1);
  // 65 gives /dev/ttyUSB0 and 130 gives /dev/ttyACM1.
  if (n <= 128) return "/dev/ttyUSB" + std::to_string(n - 65);
  if (n <= 192) return "/dev/ttyACM" + std::to_string(n - 129);
  return {};
}

int PortNumberOfPath(const std::string &path) { return PortNumberOfPath(path, PortsFolder()); }

int PortNumberOfPath(const std::string &path, const fs::path &portsFolder) {
  // Tries all 256 numbers and returns the first whose path matches exactly, so a port with a link
  // is found only by its link path.
  for (int n = FirstPortNumber; n <= LastPortNumber; ++n)
    if (PortDevicePath(n, portsFolder) == path) return n;
  return 0;
}
