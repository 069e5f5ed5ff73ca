// "KOVA-Brenn": as "KOVA-Tovi ver.3", with the internal-voltage state and phase currents of
// 1000..4200 mA.
#include "DeviceModels.h"

TDeviceDescription InitDescriptionBrenn(const TDeviceDescription &model1) {
  TDeviceDescription description = CopyModelValues(model1, "KOVA-Brenn", 0x40002, 2, 2);
  CopyRegisterMap(description, model1,
                  {EmergencyDecelRow(), SupplyVoltageStateRow(), InternalVoltageStateRow()});
  SetCurrentLimits(description, 1000, 4200);
  TakeCurrentRange(description);
  CopyRegisterLists(description, model1, {"GET_SUPPLY_VOLTAGE_STATE", "GET_INTERNAL_VOLTAGE_STATE"});
  CopyInstructionParts(description, model1);
  return description;
}
