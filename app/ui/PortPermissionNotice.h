#pragma once
// The word to the user about a serial port whose device is there but may not be opened for
// lack of permission (on Linux a USB adapter belongs to a group such as dialout): the port,
// its device, and the group to join. It goes into the communication log and onto the error
// stream, once for each device in a run, however often the ports are probed. Plain C++; any
// thread may report.
#include <functional>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>

class ILogSink;

// The group to join to open the device at path (through links): the group owning it, by name
// (by number where the system has none), when that group may read and write the device; empty
// when it may not (joining it would not help) or the device cannot be looked at.
std::string DeviceAccessGroup(const std::string &path);

// "COM65 (/dev/ttyUSB0): permission denied; add your user to the group dialout and log in
// again"; without a group to join only the part before the semicolon.
std::string PortPermissionText(int portNumber, const std::string &devicePath, const std::string &group);

class TPortPermissionNotice {
public:
  using TGroupOf = std::function<std::string(const std::string &devicePath)>;

  // log and errors must outlive the notice.
  TPortPermissionNotice(ILogSink &log, std::ostream &errors, TGroupOf groupOf = DeviceAccessGroup);
  TPortPermissionNotice(const TPortPermissionNotice &) = delete;
  TPortPermissionNotice &operator=(const TPortPermissionNotice &) = delete;

  // Port n's device may not be opened: tells the log and the error stream, unless that device
  // was told of before.
  void Report(int portNumber, const std::string &devicePath);

private:
  ILogSink &Log_;
  std::ostream &Errors_;
  TGroupOf GroupOf_;
  std::mutex Lock_;
  std::set<std::string> Told_;
};
