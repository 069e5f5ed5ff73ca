#pragma once
// What the updater says on its error stream when the device of the chosen port may not be
// opened for lack of permission: the application's line (PortPermission.h), naming the port,
// the device and the group to join, once for each device in a run. The wizard's "Error E002"
// box stays as it is.
#include <iosfwd>
#include <set>
#include <string>

class TOpenRefusalNotice {
public:
  // errors must outlive the notice.
  explicit TOpenRefusalNotice(std::ostream &errors) : Errors_(errors) {}

  // The open of path (a port folder's link or a device) failed with error, an errno value:
  // EACCES and EPERM are told.
  void Report(const std::string &path, int error);

private:
  std::ostream &Errors_;
  std::set<std::string> Told_;
};
