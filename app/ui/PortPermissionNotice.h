#pragma once
// The word to the user about a serial port whose device is there but may not be opened for
// lack of permission (PortPermission.h): the port, the device it leads to, and the group to
// join. It goes into the communication log and onto the error stream, once for each device in
// a run, however often the ports are probed. Plain C++; any thread may report.
#include <functional>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>

#include "PortPermission.h"

class ILogSink;

class TPortPermissionNotice {
public:
  using TGroupOf = std::function<std::string(const std::string &devicePath)>;

  // log and errors must outlive the notice.
  TPortPermissionNotice(ILogSink &log, std::ostream &errors, TGroupOf groupOf = DeviceAccessGroup);
  TPortPermissionNotice(const TPortPermissionNotice &) = delete;
  TPortPermissionNotice &operator=(const TPortPermissionNotice &) = delete;

  // Port n's device (at devicePath, a link of the port folder or the device) may not be
  // opened: tells the log and the error stream, unless that device was told of before.
  void Report(int portNumber, const std::string &devicePath);

private:
  ILogSink &Log_;
  std::ostream &Errors_;
  TGroupOf GroupOf_;
  std::mutex Lock_;
  std::set<std::string> Told_;
};
