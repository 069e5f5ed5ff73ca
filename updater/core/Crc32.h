#pragma once
// CRC-32 of IEEE 802.3 and zlib: reflected polynomial 0xEDB88320, register preset to
// 0xFFFFFFFF, result complemented.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>

// One running CRC-32 register.
class TCrc32 {
public:
  // Feeds count bytes; restart presets the register first. Returns the CRC-32 so far.
  std::uint32_t Crc32Update(const std::uint8_t *bytes, std::size_t count, bool restart);

private:
  std::uint32_t register_ = 0xFFFFFFFFu;
};

// The CRC-32 of a whole stream from its first byte, read in chunks of 4096 bytes through one
// 4096-byte buffer, the first chunk restarting the register. The stream is left at its end
// with its state cleared.
std::uint32_t StreamCrc32(std::istream &stream);

// The same over bytes held in memory, in the same 4096-byte chunks.
std::uint32_t StreamCrc32(std::span<const std::uint8_t> bytes);
