#pragma once
// Bytes as the tests compare them: two upper-case hexadecimal digits a byte, no separators.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string text;
  char buffer[3];
  for (const uint8_t byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    text += buffer;
  }
  return text;
}
