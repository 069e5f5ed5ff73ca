// The driver's own line settings: the mode coil 0x8100, the baud rate (holding 0x8100, two
// registers), the parity (0x8102) and the slave address (0x8103) are plain registers of the
// image, stored as written. On a pseudo-terminal mode, baud rate and parity change nothing; a
// new slave address is taken at once, as a real driver does.
#include "SimDriver.h"

namespace {

constexpr uint16_t AddressRegister = 0x8103;

uint16_t Word(const std::vector<uint8_t> &b, size_t i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); }

} // namespace

void TSimDriver::TakeWrittenAddress(const std::vector<uint8_t> &pdu) {
  if (pdu.size() < 5) return;
  const uint8_t function = pdu[0];
  const uint16_t first = Word(pdu, 1);
  const uint16_t count = function == 6 ? 1 : Word(pdu, 3);
  if ((function != 6 && function != 16) || first > AddressRegister || first + count <= AddressRegister) return;
  const std::optional<uint16_t> written = Value(TSimSpace::HoldingRegisters, AddressRegister);
  if (!written || *written < 1 || *written > 247) return;
  SetSlave(static_cast<uint8_t>(*written));
}
