// The register images the simulated driver serves, written out by hand.
#include "SimDriver.h"

namespace {

struct TSimRow {
  TSimSpace Space;
  uint16_t First;
  uint16_t Count; // consecutive addresses, all starting at Value
  uint16_t Value;
};

using enum TSimSpace;

// What a driver without a chosen model answers: the registers the connect chain, the status
// poll, the direct commands, the program upload and read-back and the debugger address.
constexpr TSimRow BaseImage[] = {
    // Discrete inputs (function 2)
    {DiscreteInputs, 0x1000, 8, 0}, // outputs Y0..Y7
    {DiscreteInputs, 0x2000, 8, 0}, // inputs X0..X7
    {DiscreteInputs, 0x6000, 1, 0}, // debug operand read/write error
    {DiscreteInputs, 0x6100, 2, 0}, // debug state, program suspended
    {DiscreteInputs, 0xE000, 5, 0}, // error flags
    {DiscreteInputs, 0xF000, 1, 0}, // program memory state: idle
    {DiscreteInputs, 0xF001, 1, 0}, // RUN/STOP: STOP
    // Coils (functions 1, 5, 15)
    {Coils, 0x502F, 2, 0},          // internal and supply voltage state
    {Coils, 0x6200, 4, 0},          // break points active
    {Coils, 0x8100, 1, 0},          // ASCII/RTU
    {Coils, 0xF000, 4, 0},          // store instruction, protections, start of program write
    {Coils, 0xF005, 2, 0},          // program memory read/write, main/service program
    // Holding registers (functions 3, 6, 16)
    {HoldingRegisters, 0x5000, 0x48, 0}, // motion settings and commands
    {HoldingRegisters, 0x6200, 4, 0},    // break point lines
    {HoldingRegisters, 0x8100, 3, 0},    // baud rate (two registers), parity
    {HoldingRegisters, 0x8103, 1, 1},    // slave address
    {HoldingRegisters, 0xF100, 1, 0},    // program line number
    {HoldingRegisters, 0xF300, 21, 0},   // instruction window
    {HoldingRegisters, 0xF400, 0x100, 0}, // read-back line count and window
    // Input registers (function 4)
    {InputRegisters, 0x5037, 1, 0},  // motor status
    {InputRegisters, 0x5047, 2, 0},  // current speed
    {InputRegisters, 0x6002, 3, 0},  // debug operand value and signal
    {InputRegisters, 0x6100, 2, 0},  // debug current index
    {InputRegisters, 0x8001, 10, 0}, // hardware, firmware, bootloader, map and list versions
};

} // namespace

void LoadBaseImage(TSimDriver &driver) {
  for (const TSimRow &row : BaseImage)
    for (uint32_t i = 0; i < row.Count; ++i) {
      const auto address = static_cast<uint16_t>(row.First + i);
      if (row.Space == Coils || row.Space == DiscreteInputs) driver.SetBit(row.Space, address, row.Value != 0);
      else driver.SetRegister(row.Space, address, row.Value);
    }
  driver.SetRegister(HoldingRegisters, 0x8103, driver.Slave());
}

std::vector<std::string> SimModelNames() { return {"base"}; }

bool LoadModelImage(TSimDriver &driver, const std::string &name) {
  if (name == "base") {
    LoadBaseImage(driver);
    return true;
  }
  return false;
}
