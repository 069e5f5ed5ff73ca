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
    {Coils, 0x5100, 6, 0},          // apply command, torque, hard and slow stop, hard and slow release
    {Coils, 0x6000, 5, 0},          // debug operand requests
    {Coils, 0x6100, 3, 0},          // debug start, suspend, single step
    {Coils, 0xE000, 1, 0},          // clear errors
    {Coils, 0x6200, 4, 0},          // break points active
    {Coils, 0x8100, 1, 0},          // ASCII/RTU
    {Coils, 0xF000, 4, 0},          // store instruction, protections, start of program write
    {Coils, 0xF005, 3, 0},          // program memory read/write, main/service program, packet start
    // Holding registers (functions 3, 6, 16)
    {HoldingRegisters, 0x5000, 0x48, 0}, // motion settings and commands
    {HoldingRegisters, 0x6000, 5, 0},    // debug operand type, number, value (two registers), signal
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
    {InputRegisters, 0xE002, 3, 0},  // error codes: program memory, communication, user program
    {InputRegisters, 0xE084, 1, 0},  // user program error line
};

// Two 16-bit words, low word first, as the driver reports versions.
constexpr uint32_t Words(uint16_t low, uint16_t high) { return static_cast<uint32_t>(high) << 16 | low; }

// Register-map defaults of the settings a connect reads (holding registers).
struct TSimSetting {
  uint16_t Address;
  uint8_t Count; // 2: a 32-bit value, low word first
  uint32_t Value;
};

constexpr TSimSetting Settings[] = {
    {0x5000, 2, 100},  // maximum speed
    {0x5002, 2, 100},  // minimum speed
    {0x5004, 1, 100},  // acceleration
    {0x5005, 1, 100},  // deceleration
    {0x5006, 2, 0},    // absolute position
    {0x5009, 1, 0},    // microstep 1/1
    {0x500A, 1, 1},    // direction forward
    {0x500B, 2, 100},  // full-step speed
    {0x500D, 1, 1},    // full-step switch on
    {0x5010, 1, 0},    // motion command: continuous run
    {0x5011, 1, 0},    // go-until input X0
    {0x5012, 1, 1500}, // acceleration current
    {0x5013, 1, 1500}, // deceleration current
    {0x5014, 1, 1500}, // work current
    {0x5015, 1, 1200}, // hold current
    {0x5016, 1, 1},    // automatic minimum speed on
    {0x5017, 1, 3},    // error handling
    {0x8100, 2, 115200}, // baud rate
    {0x8102, 1, 2},    // parity even
};

} // namespace

const std::vector<TSimModel> &SimModels() {
  static const std::vector<TSimModel> models{
      // Name, hardware key, firmware, bootloader, map version, command list, operand list,
      // supply voltage coil, internal voltage coil
      {"KOVA-Tovi ver.2", Words(1, 2), Words(1, 10), Words(1, 3), 0x20002, 2, 1, false, false},
      {"KOVA-Tovi ver.3", Words(2, 1), Words(1, 10), Words(1, 3), 0x30002, 2, 2, true, false},
      {"KOVA-Brenn", Words(3, 1), Words(1, 10), Words(1, 3), 0x40002, 2, 2, true, true},
      {"KOVA-Cosk", Words(4, 1), Words(1, 10), Words(1, 3), 0x50002, 2, 2, true, true},
      {"unknown-hw", Words(1, 5), Words(1, 10), Words(1, 3), 0x30002, 2, 2, true, false},
      {"old-firmware", Words(2, 1), Words(1, 9), Words(1, 3), 0x30002, 2, 2, true, false},
  };
  return models;
}

const TSimModel *FindSimModel(const std::string &name) {
  for (const TSimModel &model : SimModels())
    if (model.Name == name) return &model;
  return nullptr;
}

void LoadModelImage(TSimDriver &driver, const TSimModel &model) {
  LoadBaseImage(driver);
  for (const TSimSetting &s : Settings) {
    if (s.Count == 2) driver.SetRegister32(HoldingRegisters, s.Address, s.Value);
    else driver.SetRegister(HoldingRegisters, s.Address, static_cast<uint16_t>(s.Value));
  }
  driver.SetRegister32(InputRegisters, 0x8001, model.HardwareKey);
  driver.SetRegister32(InputRegisters, 0x8003, model.Firmware);
  driver.SetRegister32(InputRegisters, 0x8005, model.Bootloader);
  driver.SetRegister32(InputRegisters, 0x8007, model.RegMapVersion);
  driver.SetRegister(InputRegisters, 0x8009, model.CmdListVersion);
  driver.SetRegister(InputRegisters, 0x800A, model.OperandListVersion);
  driver.SetRegister(InputRegisters, 0x5037, 0x02); // energized (bit 0 clear), holding (bit 1)
  if (!model.SupplyVoltageState) driver.Erase(Coils, 0x5030);
  if (!model.InternalVoltageState) driver.Erase(Coils, 0x502F);
}

namespace {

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

std::vector<std::string> SimModelNames() {
  std::vector<std::string> names{"base"};
  for (const TSimModel &model : SimModels()) names.push_back(model.Name);
  return names;
}

bool LoadModelImage(TSimDriver &driver, const std::string &name) {
  if (name == "base") {
    LoadBaseImage(driver);
    return true;
  }
  const TSimModel *model = FindSimModel(name);
  if (!model) return false;
  LoadModelImage(driver, *model);
  return true;
}
