#pragma once
// The link settings of the wizard's first page: the baud and framing tables, and what the
// chosen items give for the open call and the workers.
#include <array>
#include <cstdint>
#include <string_view>

struct TBaudRow {
  uint32_t Baud;
  uint32_t Factor; // RequestTimeout = Factor x 100; LinkTiming in RTU
};

// clang-format off
inline constexpr std::array<TBaudRow, 12> BaudTable{{
  {600, 80}, {1200, 60}, {2400, 50}, {4800, 40}, {9600, 30}, {14400, 30},
  {19200, 20}, {38400, 20}, {57600, 20}, {115200, 20}, {128000, 20}, {256000, 20},
}};
// clang-format on

struct TFramingRow {
  uint8_t DataBits;
  uint8_t Parity;   // 0 none, 1 odd, 2 even
  uint8_t StopBits; // 0 one, 2 two
  std::string_view Text;
};

// clang-format off
inline constexpr std::array<TFramingRow, 5> FramingTable{{
  {8, 2, 0, "8-бит / EVEN / 1 STOP"},
  {8, 1, 0, "8-бит / ODD / 1 STOP"},
  {8, 0, 2, "8-бит / NONE / 2 STOP"},
  {7, 2, 0, "7-бит / EVEN / 1 STOP"},
  {7, 1, 0, "7-бит / ODD / 1 STOP"},
}};
// clang-format on

// The bits of one character on the line: the start bit, the data bits, the parity bit when
// there is one, and the stop bits (11 for every RTU row, 10 for the ASCII rows).
constexpr unsigned CharacterBits(const TFramingRow &row) {
  return 1u + row.DataBits + (row.Parity != 0 ? 1u : 0u) + (row.StopBits == 2 ? 2u : 1u);
}
// In RTU a frame ends with a silence of at least 3.5 characters before the next one.
inline constexpr double RtuFrameGapCharacters = 3.5;

// The items chosen on the first page (list indices, 0 the header item).
struct TLinkChoice {
  int ModelItem = 0;
  bool Rs485 = false;
  int AddressItem = 0;
  int ProtocolItem = 0; // 1 "Modbus RTU", 2 "Modbus ASCII"
  int BaudItem = 0;
  int FramingItem = 0;
};

struct TLinkParameters {
  bool Ascii = true;
  uint32_t Baud = 115200;
  uint8_t DataBits = 7;
  uint8_t Parity = 2;
  uint8_t StopBits = 0;
  uint32_t LinkTiming = 1000;
  uint32_t RequestTimeout = 2000;
  uint8_t Slave = 1;
};

// USB: 115200 baud, 7E1, ASCII, slave 1. RS-485: the rows the items stand for. The items must
// not be header items (the page's check comes first).
TLinkParameters LinkParametersFor(const TLinkChoice &choice);
