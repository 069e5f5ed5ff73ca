/*
 * Computes the reflected CRC-32 with a 256-entry table built at compile time. TCrc32 keeps the
 * running register between calls, and the two StreamCrc32 overloads feed it 4096-byte chunks from
 * a stream or from memory.
 */
#include "Crc32.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t Crc32Polynomial = 0xEDB88320u;
constexpr std::size_t Crc32ChunkSize = 4096;

// Each entry is the byte n pushed through eight shift steps, with the polynomial XORed in whenever
// a 1 bit falls out. For n = 128, seven plain shifts bring the bit down to 1, and the eighth step
// gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t value = n;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1u) ? (value >> 1) ^ Crc32Polynomial : value >> 1;
    table[n] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> Crc32Table = MakeCrc32Table();

} // namespace

// The register is stored uncomplemented and only the returned value is complemented, so later
// calls with restart false carry on from the same state. A call with count 0 just reports the CRC
// so far, which is 0 right after a restart.
std::uint32_t TCrc32::Crc32Update(const std::uint8_t *bytes, std::size_t count, bool restart) {
  if (restart)
    register_ = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i)
    register_ = (register_ >> 8) ^ Crc32Table[(register_ ^ bytes[i]) & 0xFFu];
  return ~register_;
}

// Clearing the state first lets a stream that already hit its end be read again from byte 0. A
// short last chunk sets eof, but gcount still counts its bytes, so they go into the CRC before the
// loop stops.
std::uint32_t StreamCrc32(std::istream &stream) {
  stream.clear();
  stream.seekg(0, std::ios::beg);
  TCrc32 crc;
  std::array<char, Crc32ChunkSize> buffer{};
  std::uint32_t result = crc.Crc32Update(nullptr, 0, true);
  while (stream) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(stream.gcount());
    if (got == 0)
      break;
    result = crc.Crc32Update(reinterpret_cast<const std::uint8_t *>(buffer.data()), got, false);
  }
  stream.clear();
  return result;
}

std::uint32_t StreamCrc32(std::span<const std::uint8_t> bytes) {
  TCrc32 crc;
  std::uint32_t result = crc.Crc32Update(nullptr, 0, true);
  for (std::size_t at = 0; at < bytes.size(); at += Crc32ChunkSize) {
    const std::size_t count = std::min(Crc32ChunkSize, bytes.size() - at);
    result = crc.Crc32Update(bytes.data() + at, count, false);
  }
  return result;
}
