/*
 * Reports are keyed by the device the path leads to, so two ports or paths that reach one device
 * give a single notice.
 */
#include "PortPermissionNotice.h"

#include <ostream>

#include "LinkInterfaces.h"

TPortPermissionNotice::TPortPermissionNotice(ILogSink &log, std::ostream &errors, TGroupOf groupOf)
    : Log_(log), Errors_(errors), GroupOf_(std::move(groupOf)) {}

void TPortPermissionNotice::Report(int portNumber, const std::string &devicePath) {
  const std::string device = DeviceOfPath(devicePath);
  std::lock_guard lock(Lock_);
  // A device told of before returns here; the lock, held to the end, also keeps the log and stream
  // writes of two threads apart.
  if (!Told_.insert(device).second) return;
  // Without a group function the text gets an empty group.
  const std::string text = PortPermissionText(portNumber, device, GroupOf_ ? GroupOf_(device) : std::string());
  Log_.AddLine(TLogKind::Error, text);
  Errors_ << text << std::endl;
}
