#pragma once
// The current driver model's register map as the ladder operations read it: the caption and
// width of the register a D operand names, and the model's motion-command and microstepping
// register texts.
#include <memory>

#include "LadderGrid.h"
#include "UnitDeviceDesc.h"

class TDeviceLadderRegisters : public ILadderRegisters {
public:
  // Keeps the snapshot of one model; a later change of the current model leaves it alone.
  explicit TDeviceLadderRegisters(std::shared_ptr<const TDeviceDescription> device);

  // Rows whose D register is 0 mirror no D operand and are never found.
  std::optional<TLadderRegister> FindByDRegister(std::string_view operand) const override;
  std::string MotionCommandRegisterText() const override;
  std::string MicrostepRegisterText() const override;

private:
  std::shared_ptr<const TDeviceDescription> Device;
};
