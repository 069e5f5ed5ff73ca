// The Modbus ASCII frame reader on any text: a frame it accepts has whole bytes and a fitting
// LRC, and building a frame of its bytes gives the same text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ModbusAsciiFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const auto bytes = ParseModbusAsciiFrame(text);
  if (!bytes) return 0;
  if (bytes->size() < 2) std::abort();
  if (BuildModbusAsciiFrame(*bytes) != text) std::abort();
  return 0;
}
