/*
 * Answers the ladder operations' register lookups from one shared, read-only model description,
 * giving empty results when no description was given.
 */
#include "LadderRegisters.h"

#include <utility>

TDeviceLadderRegisters::TDeviceLadderRegisters(std::shared_ptr<const TDeviceDescription> device)
    : Device(std::move(device)) {}

std::optional<TLadderRegister> TDeviceLadderRegisters::FindByDRegister(std::string_view operand) const {
  if (!Device) return std::nullopt;
  // Linear scan where the first matching row wins; the operand must match exactly, so "D12" finds
  // DRegister 12 but "D012" finds nothing.
  for (const TFieldDescr &field : Device->RegisterMap)
    if (field.DRegister != 0 && "D" + std::to_string(field.DRegister) == operand)
      return TLadderRegister{field.Caption, field.BitWidth};
  return std::nullopt;
}

std::string TDeviceLadderRegisters::MotionCommandRegisterText() const {
  return Device ? Device->CommandRegisterText : std::string();
}

std::string TDeviceLadderRegisters::MicrostepRegisterText() const {
  return Device ? Device->MicrostepRegisterText : std::string();
}
