#pragma once
// A sink that records every call the Modbus facade would get for a direct command, and the
// register rows the command tests write their expectations with.
#include <cstdint>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

#include "LinkInterfaces.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"

namespace motortest {

struct TSinkCall {
  std::string Form; // "List", "Record", "Value", "Read"
  bool Check = false, Stop = false, ReadBack = false;
  TDC_Records_Array Records;
  int32_t Value = 0;
  std::string Label;
  friend bool operator==(const TSinkCall &, const TSinkCall &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const TSinkCall &c) {
  out << c.Form << (c.Check ? " check" : "") << (c.Stop ? " stop" : "") << (c.ReadBack ? " read-back" : "");
  if (c.Form == "Value") out << " value " << c.Value;
  if (!c.Label.empty()) out << " \"" << c.Label << "\"";
  for (const TDC_Record &r : c.Records)
    out << " [" << r.Name << " fn" << int(r.Func) << " 0x" << std::hex << r.Address << std::dec << " x" << int(r.Count)
        << " =" << r.Value << "]";
  return out;
}

// Records every call, as the facade would receive it; answers Accept.
class TRecordingSink final : public IDirectCommandSink {
public:
  bool SendDirectCommandList(bool check, bool stop, bool readBack, const TDC_Records_Array &records) override {
    Calls.push_back({"List", check, stop, readBack, records, 0, {}});
    return Accept;
  }
  bool SendDirectCommandRecord(bool check, bool stop, bool readBack, const TDC_Record &record) override {
    Calls.push_back({"Record", check, stop, readBack, {record}, 0, {}});
    return Accept;
  }
  bool SendDirectCommandValue(bool check, bool stop, bool readBack, int32_t value, const TDC_Record &record) override {
    Calls.push_back({"Value", check, stop, readBack, {record}, value, {}});
    return Accept;
  }
  bool ReadRegisters(const std::string &label, const TDC_Records_Array &records) override {
    Calls.push_back({"Read", false, false, false, records, 0, label});
    return Accept;
  }
  std::vector<TSinkCall> Calls;
  bool Accept = true;
};

inline TDC_Record R(const char *name, uint8_t func, uint16_t address, uint8_t count, int32_t value) {
  return TDC_Record{func, address, count, value, true, name};
}

// Register rows of the first model as the commands carry them.
inline const TDC_Record FDir = R("SET_FDIR", 6, 0x500A, 1, 1);
inline const TDC_Record RDir = R("SET_RDIR", 6, 0x500A, 1, 0);
inline const TDC_Record Apply = R("APPLY_CMD", 5, 0x5100, 1, 1);
inline const TDC_Record CmdRun = R("CMD_RUN", 6, 0x5010, 1, 0);
inline const TDC_Record Torque = R("TORQUE", 5, 0x5101, 1, 1);
inline TDC_Record Target(int32_t v) { return R("SET_TARGET_POS", 16, 0x500E, 2, v); }

// A model named "small" with the limits of the first model and an empty register map.
inline TDeviceDescription BareModel() {
  TDeviceDescription d;
  d.Name = "small";
  d.SpeedMin = 8;
  d.SpeedMax = 120000;
  d.AccelMin = 1;
  d.AccelMax = 65535;
  d.CurrentMin = 150;
  d.CurrentMax = 1500;
  d.PositionMin = INT32_MIN;
  d.PositionMax = INT32_MAX;
  return d;
}

// A row of a register map: the command row with the limits of its value.
inline TFieldDescr MapRow(uint8_t id, TDC_Record dc, int32_t min, int32_t max) {
  TFieldDescr f;
  f.Id = id;
  f.DC = std::move(dc);
  f.MinValue = min;
  f.MaxValue = max;
  return f;
}

} // namespace motortest
