/*
 * Builds the simulated firmware image byte by byte: a 33-byte header with version words and a
 * one-byte checksum, then a filler body.
 */
#include "SimFirmwareImage.h"

#include <cstring>

namespace {

constexpr size_t HeaderSize = 33;

void PutWord(std::vector<uint8_t> &image, size_t at, uint16_t value) {
  image[at] = static_cast<uint8_t>(value & 0xFF);
  image[at + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

TSimImageVersion SimImageFirmware(const TSimBootloaderSettings &bootloader) {
  // For example, major 0xFFFF counts as 0 and gives image major 1, while major 3 gives 4.
  const uint16_t reported = bootloader.FirmwareMajor == 0xFFFF ? 0 : bootloader.FirmwareMajor;
  return {static_cast<uint16_t>(reported + 1), 0};
}

std::vector<uint8_t> SimFirmwareImage(const TSimBootloaderSettings &bootloader) {
  std::vector<uint8_t> image(HeaderSize + SimImageBodySize);
  std::memcpy(image.data(), "TVKS", 4);
  const TSimImageVersion firmware = SimImageFirmware(bootloader);
  PutWord(image, 4, firmware.Major);
  PutWord(image, 6, firmware.Minor);
  PutWord(image, 8, bootloader.HardwareMajor);
  PutWord(image, 10, bootloader.HardwareMinor);
  unsigned sum = 0;
  // The checksum covers the version words, so they must be written first.
  for (size_t i = 0; i < 12; ++i) sum += image[i];
  image[12] = static_cast<uint8_t>(sum & 0xFF);
  std::memcpy(image.data() + 13, "simulated bootloader", 20);
  // Filler pattern: body byte 0 is 7, byte 1 is 38.
  for (size_t i = 0; i < SimImageBodySize; ++i) image[HeaderSize + i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
  return image;
}
