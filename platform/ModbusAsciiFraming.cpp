/*
 * Encodes bytes as Modbus ASCII frame text and decodes them back. BuildModbusAsciiFrame writes
 * each byte and the LRC with UpperHex; ParseModbusAsciiFrame reads them back with ReadUpperHex and
 * checks the LRC with CalcLRC.
 */
#include "ModbusAsciiFraming.h"

uint8_t CalcLRC(const uint8_t *bytes, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += bytes[i];
  // Bytes 0x01 and 0x03 sum to 4, giving 252 (0xFC); a sum that is a multiple of 256 gives 0.
  return static_cast<uint8_t>((256 - (sum % 256)) % 256);
}

uint8_t CalcLRC(const std::vector<uint8_t> &bytes) { return CalcLRC(bytes.data(), bytes.size()); }

std::string UpperHex(uint32_t value, int count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i) {
    // Only the low 4*count bits are written: UpperHex(0x1A3, 2) gives "A3".
    text[static_cast<size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string BuildModbusAsciiFrame(const std::vector<uint8_t> &bytes) {
  std::string frame;
  frame.reserve(bytes.size() * 2 + 5);
  frame += ':';
  for (uint8_t b : bytes) frame += UpperHex(b, 2);
  frame += UpperHex(CalcLRC(bytes), 2);
  frame += "\r\n";
  return frame;
}

bool IsUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

std::optional<uint32_t> ReadUpperHex(std::string_view text, size_t pos, size_t count) {
  // More than 8 digits would not fit in 32 bits; pos is checked first so that text.size() - pos
  // cannot wrap.
  if (count == 0 || count > 8 || pos > text.size() || text.size() - pos < count) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    const char c = text[i];
    if (!IsUpperHexDigit(c)) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return value;
}

std::optional<std::vector<uint8_t>> ParseModbusAsciiFrame(std::string_view frame) {
  // ':' + at least slave, function and LRC (6 digits) + CR LF, whole bytes only.
  if (frame.size() < 9 || frame.front() != ':' || frame.substr(frame.size() - 2) != "\r\n" || (frame.size() - 3) % 2 != 0)
    return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve((frame.size() - 3) / 2);
  // Stops before CR LF. ":0103FC\r\n" (9 characters) reads 01, 03 and FC; FC is then taken off as
  // the LRC, leaving {0x01, 0x03}.
  for (size_t i = 1; i + 2 < frame.size(); i += 2) {
    const auto value = ReadUpperHex(frame, i, 2);
    if (!value) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(*value));
  }
  const uint8_t lrc = bytes.back();
  bytes.pop_back();
  if (CalcLRC(bytes) != lrc) return std::nullopt;
  return bytes;
}
