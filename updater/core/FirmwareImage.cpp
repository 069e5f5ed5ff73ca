/*
 * Checks the 33-byte image header with an 8-bit sum and reads images through IImageSource.
 * TImageFile gets its descriptor from TRegularFile, which does the type and size checks, and wraps
 * it in a stdio stream. TImageInMemory serves a byte vector. Every read names its position, so
 * callers never depend on where the last read stopped.
 */
#include "FirmwareImage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BoundedFileRead.h"

// The sum is masked to its low byte. For example, bytes 0..11 summing to 0x1F3 give a check of
// 0xF3.
uint8_t HeaderCheckOf(const uint8_t *bytes) {
  unsigned sum = 0;
  for (size_t i = 0; i < 12; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum & 0xFF);
}

THeaderCheck CheckFirmwareHeader(const uint8_t *bytes, size_t count, FirmwareHeader &header) {
  if (!bytes || count < FirmwareHeaderSize) return THeaderCheck::TooShort;
  // The header is copied before the check is compared, so it is filled on BadCheck too. On
  // TooShort it is left untouched.
  std::memcpy(header.Bytes.data(), bytes, FirmwareHeaderSize);
  return HeaderCheckOf(bytes) == bytes[12] ? THeaderCheck::Ok : THeaderCheck::BadCheck;
}

std::string VersionText(uint16_t major, uint16_t minor) {
  return "V" + std::to_string(major) + "." + std::to_string(minor);
}

TImageFile::TImageFile(const std::filesystem::path &path) : Path_(path) {
  TRegularFile file(path, MaxImageFileBytes);
  if (!file.Ok()) {
    Refusal_ = file.Refusal();
    return;
  }
  // From here the FILE owns the descriptor. If fdopen fails, the descriptor is closed here, so
  // nothing leaks.
  const int fd = file.Release();
  File_ = ::fdopen(fd, "rb");
  if (!File_) {
    Refusal_ = std::strerror(errno);
    ::close(fd);
  }
}

TImageFile::~TImageFile() {
  if (File_) std::fclose(File_);
}

bool TImageFile::Length(int64_t &length) {
  // This moves the stream to its end. ReadAt seeks before every read, so a later read is not
  // affected.
  if (!File_ || std::fseek(File_, 0, SEEK_END) != 0) return false;
  const long at = std::ftell(File_);
  if (at < 0) return false;
  length = at;
  return true;
}

size_t TImageFile::ReadAt(int64_t at, uint8_t *data, size_t count) {
  if (!File_ || at < 0 || std::fseek(File_, static_cast<long>(at), SEEK_SET) != 0) return 0;
  return std::fread(data, 1, count, File_);
}

bool TImageInMemory::Length(int64_t &length) {
  length = static_cast<int64_t>(Bytes_.size());
  return true;
}

size_t TImageInMemory::ReadAt(int64_t at, uint8_t *data, size_t count) {
  // A position at or past the end reads nothing. With 40 bytes held, reading 128 from position 33
  // copies 7.
  if (at < 0 || static_cast<uint64_t>(at) >= Bytes_.size()) return 0;
  const size_t n = std::min(count, Bytes_.size() - static_cast<size_t>(at));
  std::memcpy(data, Bytes_.data() + at, n);
  return n;
}

THeaderCheck ReadFirmwareHeader(IImageSource &source, FirmwareHeader &header) {
  uint8_t bytes[FirmwareHeaderSize];
  // A source holding fewer than 33 bytes gives a short count, which CheckFirmwareHeader reports as
  // TooShort.
  const size_t n = source.ReadAt(0, bytes, sizeof bytes);
  return CheckFirmwareHeader(bytes, n, header);
}
