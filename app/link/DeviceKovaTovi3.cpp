// "KOVA-Tovi ver.3": model 1 with the emergency deceleration and the supply-voltage state.
#include "DeviceModels.h"

TDeviceDescription InitDescriptionToviV3(const TDeviceDescription &model1) {
  TDeviceDescription description = CopyModelValues(model1, "KOVA-Tovi ver.3", 0x30002, 2, 2);
  CopyRegisterMap(description, model1, {EmergencyDecelRow(), SupplyVoltageStateRow()});
  TakeCurrentRange(description);
  CopyRegisterLists(description, model1, {"GET_SUPPLY_VOLTAGE_STATE"});
  CopyInstructionParts(description, model1);
  return description;
}
