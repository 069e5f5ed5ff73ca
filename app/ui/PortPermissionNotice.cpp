#include "PortPermissionNotice.h"

#include <cerrno>
#include <grp.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "LinkInterfaces.h"

std::string DeviceAccessGroup(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  const long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  group entry{};
  group *found = nullptr;
  int error = 0;
  while ((error = getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (error == 0 && found) return found->gr_name;
  return std::to_string(info.st_gid);
}

std::string PortPermissionText(int portNumber, const std::string &devicePath, const std::string &group) {
  std::string text = "COM" + std::to_string(portNumber) + " (" + devicePath + "): permission denied";
  if (!group.empty()) text += "; add your user to the group " + group + " and log in again";
  return text;
}

TPortPermissionNotice::TPortPermissionNotice(ILogSink &log, std::ostream &errors, TGroupOf groupOf)
    : Log_(log), Errors_(errors), GroupOf_(std::move(groupOf)) {}

void TPortPermissionNotice::Report(int portNumber, const std::string &devicePath) {
  std::lock_guard lock(Lock_);
  if (!Told_.insert(devicePath).second) return;
  const std::string text = PortPermissionText(portNumber, devicePath, GroupOf_ ? GroupOf_(devicePath) : std::string());
  Log_.AddLine(TLogKind::Error, text);
  Errors_ << text << std::endl;
}
