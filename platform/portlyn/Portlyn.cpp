// Portlyn: the serial devices libserialport finds (USB IDs where there are), then the links of
// the port folder, which is how a pseudo-terminal is handed to the updater.
#include "Portlyn.h"

#include <cstring>
#include <string>
#include <system_error>

#include <libserialport.h>

#include "PortNames.h"

namespace {

// Appends one entry when there is room and the path fits; false when the list is full.
bool Add(TComDeviceList *list, int32_t capacity, int32_t &count, const std::string &path, uint32_t vid,
         uint32_t pid) {
  if (count >= capacity) return false;
  if (path.empty() || path.size() >= sizeof list[0].PortName) return true;
  TComDeviceList &entry = list[count++];
  std::memset(&entry, 0, sizeof entry);
  std::memcpy(entry.PortName, path.data(), path.size());
  entry.VendorID = vid;
  entry.ProductID = pid;
  return true;
}

void AddSystemPorts(TComDeviceList *list, int32_t capacity, int32_t &count) {
  sp_port **ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK || !ports) return;
  for (sp_port **p = ports; *p; ++p) {
    const char *name = sp_get_port_name(*p);
    int vid = 0, pid = 0;
    if (sp_get_port_transport(*p) != SP_TRANSPORT_USB || sp_get_port_usb_vid_pid(*p, &vid, &pid) != SP_OK)
      vid = pid = 0;
    if (!Add(list, capacity, count, name ? name : "", static_cast<uint32_t>(vid), static_cast<uint32_t>(pid)))
      break;
  }
  sp_free_port_list(ports);
}

void AddPortFolderLinks(TComDeviceList *list, int32_t capacity, int32_t &count) {
  const auto folder = PortsFolder();
  for (int n = FirstPortNumber; n <= LastPortNumber; ++n) {
    const auto link = folder / ("COM" + std::to_string(n));
    std::error_code ec;
    if (!std::filesystem::is_symlink(link, ec) && !std::filesystem::exists(link, ec)) continue;
    if (!Add(list, capacity, count, link.string(), 0, 0)) return;
  }
}

} // namespace

extern "C" int32_t GetComDeviceList(TComDeviceList *list, int32_t capacity, int32_t *count) {
  int32_t filled = 0;
  if (list && capacity > 0) {
    AddSystemPorts(list, capacity, filled);
    AddPortFolderLinks(list, capacity, filled);
  }
  if (count) *count = filled;
  return filled;
}
