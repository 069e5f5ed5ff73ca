#pragma once
// A firmware image ("*.cbin") that the simulated bootloader takes, for trying the updater by
// hand: its 33-byte header (bytes 0..3 not read, the firmware version major and minor at 4 and 6,
// the hardware version major and minor at 8 and 10, 16-bit little-endian, at 12 the low byte of
// the sum of bytes 0..11, bytes 13..32 not read), then the body. It is made from that layout
// here, not with the updater's own header code, so that the updater's check of it checks both.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SimBootloader.h"

// The body's length: 513..1024 bytes, so that the update applies the image with the fourth
// setting of the data ready flag (signature, two windows, apply).
inline constexpr size_t SimImageBodySize = 1000;

// The firmware version of the image: one major version above the one the bootloader reports
// (0xFFFF, no firmware, counting as 0), minor 0, so that the update asks no "latest version"
// question. The hardware version is the bootloader's own.
struct TSimImageVersion {
  uint16_t Major = 0, Minor = 0;
};
TSimImageVersion SimImageFirmware(const TSimBootloaderSettings &bootloader);

// The whole image for the bootloader with these settings.
std::vector<uint8_t> SimFirmwareImage(const TSimBootloaderSettings &bootloader);
