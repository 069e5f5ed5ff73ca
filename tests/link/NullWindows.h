#pragma once
// Window sides that show nothing, for a link wired without a main window: the controls the
// device state sets by name, and the calls it makes on the main window.
#include <string>

#include "LinkInterfaces.h"
#include "UnitModbusState.h"

class TNullControls final : public IWindowControls {
public:
  void SetText(const std::string &, const std::string &) override {}
  void SetColor(const std::string &, TColor) override {}
  void SetVisible(const std::string &, bool) override {}
  void SetEnabled(const std::string &, bool) override {}
  void SetPosition(const std::string &, int) override {}
  void SetChecked(const std::string &, bool) override {}
  void SetItemIndex(const std::string &, int) override {}
};

class TNullStateWindow final : public IDeviceStateWindow {
public:
  void ApplyDeviceModel(const TDeviceDescription &) override {}
  void btnClosePortClick() override {}
  void ClosePortAndResetUi() override {}
  void HideErrorIndicators() override {}
  void ShowErrorIndicators() override {}
  void ResetStateDisplay() override {}
  IWindowControls *ComParametersDialog() override { return nullptr; }
};
