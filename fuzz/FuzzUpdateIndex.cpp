// The update server's index parser: line splitting, comment removal, the attribute readers and
// the firmware lookup, on any bytes. The first bytes pick the versions looked up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UpdateServerIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 4)
    return 0;
  const int bootMajor = data[0] & 3, bootMinor = data[1] & 3, hwMajor = data[2] & 3, hwMinor = data[3] & 3;
  const std::string_view body(reinterpret_cast<const char *>(data + 4), size - 4);

  std::vector<std::string> lines = SplitIndexLines(body);
  StripConfComments(lines);
  for (const std::string &line : lines) {
    if (!line.empty() && (static_cast<unsigned char>(line.front()) <= 0x20 ||
                          static_cast<unsigned char>(line.back()) <= 0x20))
      __builtin_trap(); // an untrimmed line
  }
  std::vector<std::string> content = lines;
  TIndexFirmwareVersion firmware;
  if (FindFirmwareEntry(bootMajor, bootMinor, hwMajor, hwMinor, firmware, content)) {
    if (!firmware.Read || content.size() >= lines.size())
      __builtin_trap(); // found, so a version was read and the content is a strict part
    std::string link, crc;
    for (const std::string &line : content) {
      ReadTextAttribute(line, "link", link);
      ReadTextAttribute(line, "sublink", link);
      ReadTextAttribute(line, "CRC32", crc);
      int value = 0;
      ReadIntAttribute(line, "major", value);
    }
  } else if (content != lines) {
    __builtin_trap(); // not found leaves the lines alone
  }
  return 0;
}
