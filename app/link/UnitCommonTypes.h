#pragma once
// Plain records that several units of the link and the device model share.
#include <cstdint>
#include <string>
#include <vector>

// One named driver register, as request lists and direct commands carry it.
// The default-constructed record is the empty one: lookups return it for an unknown name.
struct TDC_Record {
  uint8_t Func = 0;      // Modbus function code; 0 = empty record
  uint16_t Address = 0;  // register or coil address
  uint8_t Count = 0;     // registers (or bits) the request covers
  int32_t Value = 0;     // default value, or the value to send
  bool Valid = false;    // the record was found and may be used
  std::string Name;      // register name, e.g. "SET_MAX_SPEED"

  friend bool operator==(const TDC_Record &, const TDC_Record &) = default;
};

using TDC_Records_Array = std::vector<TDC_Record>;

// One driver error code with its text.
struct TErrorCode {
  uint16_t Code = 0;
  std::string Text;

  friend bool operator==(const TErrorCode &, const TErrorCode &) = default;
};

// One request row of a command sequence.
struct TRWmbrReg {
  std::string Label;          // informational label of the row
  uint16_t Address = 0;       // start register, coil or input
  std::vector<uint8_t> Data;  // bytes to write: each register big-endian, a 32-bit value
                              // low register first; function 5: second byte nonzero = ON
  uint16_t Count = 0;         // number of registers (or bits)
  bool Check = false;         // after a read, compare the last value with ExpectedValue
  uint8_t Counts = 0;         // how many commands the row counts for in the progress display
  std::string Caption;        // informational caption (the register name)
  uint8_t Func = 0;           // Modbus function code; 0 = skip the row
  uint8_t ExpectedValue = 0;  // the value Check compares with
  bool RepeatUntilEqual = false; // when the check fails, repeat the row instead of failing

  friend bool operator==(const TRWmbrReg &, const TRWmbrReg &) = default;
};

// One labelled request sequence.
using TRegistersArray = std::vector<TRWmbrReg>;
