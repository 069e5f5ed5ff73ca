#pragma once
// The firmware image ("*.cbin"): a 33-byte header followed by the enciphered body, which the
// updater sends unread. The header is sent as the image's signature.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline constexpr size_t FirmwareHeaderSize = 33;
// The largest image file that is taken; bigger files are refused when they are opened.
inline constexpr int64_t MaxImageFileBytes = 16 * 1024 * 1024;

// Bytes 0..32 of an image; 16-bit fields little-endian.
struct FirmwareHeader {
  std::array<uint8_t, FirmwareHeaderSize> Bytes{};

  uint16_t SoftwareMajor() const { return Word(4); }
  uint16_t SoftwareMinor() const { return Word(6); }
  uint16_t HardwareMajor() const { return Word(8); }
  uint16_t HardwareMinor() const { return Word(10); }
  uint8_t HeaderCheck() const { return Bytes[12]; }

private:
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(Bytes[at] | Bytes[at + 1] << 8); }
};

enum class THeaderCheck {
  Ok,
  TooShort, // fewer than 33 bytes: E004
  BadCheck, // HeaderCheck is not the low byte of the sum of bytes 0..11: E003
};

// The low 8 bits of the sum of bytes 0 to 11.
uint8_t HeaderCheckOf(const uint8_t *bytes);
// Checks the first bytes of an image; header gets them when there are 33.
THeaderCheck CheckFirmwareHeader(const uint8_t *bytes, size_t count, FirmwareHeader &header);
// "V%d.%d" of a major and minor version.
std::string VersionText(uint16_t major, uint16_t minor);

// Where the update reads an image from: the header first, then the body from byte 33 on.
class IImageSource {
public:
  virtual ~IImageSource() = default;
  // The whole length of the image (header and body); false when it cannot be told.
  virtual bool Length(int64_t &length) = 0;
  // Reads up to count bytes from position at; the count read.
  virtual size_t ReadAt(int64_t at, uint8_t *data, size_t count) = 0;
};

// An image file held open for reading: only a regular file of at most MaxImageFileBytes, opened
// without blocking (a named pipe, a device or a folder is refused).
class TImageFile : public IImageSource {
public:
  // Opens the file; IsOpen() tells whether that worked, Refusal() why not.
  explicit TImageFile(const std::filesystem::path &path);
  ~TImageFile() override;
  TImageFile(const TImageFile &) = delete;
  TImageFile &operator=(const TImageFile &) = delete;

  bool IsOpen() const { return File_ != nullptr; }
  const std::string &Refusal() const { return Refusal_; }
  const std::filesystem::path &Path() const { return Path_; }
  bool Length(int64_t &length) override;
  size_t ReadAt(int64_t at, uint8_t *data, size_t count) override;

private:
  std::filesystem::path Path_;
  std::string Refusal_;
  std::FILE *File_ = nullptr;
};

// An image held in memory, header and body (a downloaded image).
class TImageInMemory : public IImageSource {
public:
  explicit TImageInMemory(std::vector<uint8_t> bytes) : Bytes_(std::move(bytes)) {}
  const std::vector<uint8_t> &Bytes() const { return Bytes_; }
  bool Length(int64_t &length) override;
  size_t ReadAt(int64_t at, uint8_t *data, size_t count) override;

private:
  std::vector<uint8_t> Bytes_;
};

// Reads and checks the header of an image source (33 bytes from position 0).
THeaderCheck ReadFirmwareHeader(IImageSource &source, FirmwareHeader &header);
