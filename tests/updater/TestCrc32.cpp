// CRC-32 against known values and against zlib's crc32.
#include "Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string &text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Deterministic pseudo-random bytes: each step advances a linear congruential value and keeps its
// top byte, so every call with the same size gives the same bytes.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x12345678u;
  for (auto &b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

// zlib's own CRC-32, started from the initial value that crc32(0, Z_NULL, 0) returns, serves as
// the reference.
std::uint32_t ZlibCrc(const std::vector<std::uint8_t> &bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Feeds the same bytes through the stream overload, so each case checks both overloads of
// StreamCrc32.
std::uint32_t ViaStream(const std::vector<std::uint8_t> &bytes) {
  std::istringstream stream(std::string(bytes.begin(), bytes.end()));
  return StreamCrc32(stream);
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string Text;
    std::uint32_t Crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case &c : cases) {
    const auto bytes = Bytes(c.Text);
    EXPECT_EQ(StreamCrc32(bytes), c.Crc) << c.Text;
    EXPECT_EQ(ViaStream(bytes), c.Crc) << c.Text;
    EXPECT_EQ(ZlibCrc(bytes), c.Crc) << c.Text;
  }
}

// Sizes around the 4096-byte chunk, a multiple of it, and an image-sized stream.
TEST(Crc32, SameAsZlibAcrossChunkBoundaries) {
  for (std::size_t size : {1u, 4095u, 4096u, 4097u, 8192u, 12288u + 17u, 300000u}) {
    const auto bytes = Pattern(size);
    EXPECT_EQ(StreamCrc32(bytes), ZlibCrc(bytes)) << size;
    EXPECT_EQ(ViaStream(bytes), ZlibCrc(bytes)) << size;
  }
}

TEST(Crc32, UpdateContinuesUntilRestarted) {
  const auto bytes = Bytes("123456789");
  TCrc32 crc;
  // Four bytes with a restart, then the remaining five without one: the running value must equal
  // the CRC of all nine bytes at once.
  crc.Crc32Update(bytes.data(), 4, true);
  EXPECT_EQ(crc.Crc32Update(bytes.data() + 4, 5, false), 0xCBF43926u);
  // A restart forgets what came before.
  EXPECT_EQ(crc.Crc32Update(bytes.data(), bytes.size(), true), 0xCBF43926u);
}

TEST(Crc32, StreamIsReadFromItsFirstByte) {
  std::istringstream stream("123456789");
  stream.seekg(5);
  // The stream was moved to offset 5, yet the whole text is counted; the second call, made after
  // the first has read the stream, must give the same value.
  EXPECT_EQ(StreamCrc32(stream), 0xCBF43926u);
  EXPECT_EQ(StreamCrc32(stream), 0xCBF43926u);
}

} // namespace
