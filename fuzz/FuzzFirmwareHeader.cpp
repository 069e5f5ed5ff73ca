// The image-header check on any bytes: a header is accepted only with 33 bytes and a check
// byte that fits, reading it never goes past the data, and the versions always print.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FirmwareImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FirmwareHeader header;
  const THeaderCheck direct = CheckFirmwareHeader(data, size, header);
  if (direct == THeaderCheck::TooShort && size >= FirmwareHeaderSize) std::abort();
  if (direct == THeaderCheck::Ok && HeaderCheckOf(data) != data[12]) std::abort();

  TImageInMemory image(std::vector<uint8_t>(data, data + size));
  FirmwareHeader read;
  if (ReadFirmwareHeader(image, read) != direct) std::abort();
  if (direct != THeaderCheck::TooShort && read.Bytes != header.Bytes) std::abort();
  if (VersionText(read.HardwareMajor(), read.HardwareMinor()).empty()) std::abort();
  if (VersionText(read.SoftwareMajor(), read.SoftwareMinor()).empty()) std::abort();

  int64_t length = -1;
  if (!image.Length(length) || length != static_cast<int64_t>(size)) std::abort();
  uint8_t part[128];
  if (image.ReadAt(FirmwareHeaderSize, part, sizeof part) > sizeof part) std::abort();
  return 0;
}
