// "KOVA-Cosk": as "KOVA-Brenn", with phase currents of 2800..8000 mA. The current defaults
// (1500, 1200) stay as the drivers report them, below that range.
#include "DeviceModels.h"

TDeviceDescription InitDescriptionCosk(const TDeviceDescription &model1) {
  TDeviceDescription description = CopyModelValues(model1, "KOVA-Cosk", 0x50002, 2, 2);
  CopyRegisterMap(description, model1,
                  {EmergencyDecelRow(), SupplyVoltageStateRow(), InternalVoltageStateRow()});
  SetCurrentLimits(description, 2800, 8000);
  TakeCurrentRange(description);
  CopyRegisterLists(description, model1, {"GET_SUPPLY_VOLTAGE_STATE", "GET_INTERNAL_VOLTAGE_STATE"});
  CopyInstructionParts(description, model1);
  return description;
}
