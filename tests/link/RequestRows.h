#pragma once
// Request rows of a command sequence as the link tests and benchmarks write them.
#include <cstdint>
#include <utility>
#include <vector>

#include "UnitCommonTypes.h"

// count registers (or bits) from the address, the bytes to write, and how many commands the
// row counts for in the progress display.
inline TRWmbrReg RequestRow(uint8_t func, uint16_t address, uint16_t count, std::vector<uint8_t> data = {},
                            uint8_t counts = 0) {
  TRWmbrReg row;
  row.Func = func;
  row.Address = address;
  row.Count = count;
  row.Data = std::move(data);
  row.Counts = counts;
  return row;
}

// A read of count registers (or bits) that counts for commands in the progress display.
inline TRWmbrReg ReadRow(uint8_t func, uint16_t address, uint16_t count = 1, uint8_t counts = 1) {
  return RequestRow(func, address, count, {}, counts);
}
