/*
 * Reports only EACCES and EPERM, once for each device key DeviceOfPath gives, since repeated keys
 * fail to insert.
 */
#include "OpenRefusalNotice.h"

#include <cerrno>
#include <ostream>

#include "PortPermission.h"

void TOpenRefusalNotice::Report(const std::string &path, int error) {
  if (error != EACCES && error != EPERM) return;
  if (!Told_.insert(DeviceOfPath(path)).second) return;
  Errors_ << PortPermissionLine(path) << std::endl;
}
