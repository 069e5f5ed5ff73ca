/*
 * Builds the permission-denied line for a port from its number, the device its links lead to, and
 * the group that could open that device.
 */
#include "PortPermission.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PortNames.h"

std::string DeviceOfPath(const std::string &path) {
  std::error_code ec;
  const auto device = std::filesystem::canonical(path, ec);
  // canonical fails for a path that does not exist, and the path is then returned as given.
  return ec ? path : device.string();
}

std::string DeviceAccessGroup(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  // A group that lacks either read or write permission is not worth joining.
  if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  const long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  group entry{};
  group *found = nullptr;
  int error = 0;
  // The buffer doubles until the group entry fits.
  while ((error = getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (error == 0 && found) return found->gr_name;
  // When there is no group entry for the id, the number is given as text.
  return std::to_string(info.st_gid);
}

std::string PortPermissionText(int portNumber, const std::string &devicePath, const std::string &group) {
  std::string text = portNumber > 0 ? "COM" + std::to_string(portNumber) + " (" + devicePath + ")" : devicePath;
  text += ": permission denied";
  if (!group.empty()) text += "; add your user to the group " + group + " and log in again";
  return text;
}

std::string PortPermissionLine(const std::string &path) {
  return PortPermissionText(PortNumberOfPath(path), DeviceOfPath(path), DeviceAccessGroup(path));
}
