// The driver model of the main window: choosing it in the model combo box, applying a model
// (chosen or detected from the driver's hardware key), and adjusting the window to it.
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <tuple>

#include "EditRoom.h"
#include "Commands.h"
#include "StatusShape.h"
#include "FormMain.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"
#include "UnitModbusState.h"

namespace {

constexpr const char *DefaultEntryContact = "LDP";

// The combo box's items: the captions of the writable and command rows of one parameter group.
void FillParameterList(QComboBox &combo, const TDeviceDescription &device, const char *groupCaption) {
  combo.clear();
  for (const TFieldDescr &row : device.RegisterMap)
    if (row.GroupCaption == groupCaption && row.DC.Func >= 5) combo.addItem(QString::fromStdString(row.Caption));
  if (combo.count() > 0) combo.setCurrentIndex(0);
}

} // namespace

void TFormMain::cbxDeviceModelChange() {
  const int selected = cbxDeviceModel->currentIndex();
  if (selected < 0) return;
  const std::string name = cbxDeviceModel->itemText(selected).toStdString();
  const auto &descriptions = DeviceDescriptions->DeviceDescriptions();
  for (size_t i = 0; i < descriptions.size(); ++i) {
    if (descriptions[i].Name != name) continue;
    ApplyDeviceModel(descriptions[i]);
    cbxDeviceModelTag = static_cast<int>(i);
    return;
  }
}

void TFormMain::ApplyFirstDeviceModel() {
  const auto &descriptions = DeviceDescriptions->DeviceDescriptions();
  if (descriptions.empty()) return;
  ApplyDeviceModel(descriptions.front());
  cbxDeviceModelTag = 0;
}

void TFormMain::ApplyDeviceModel(const TDeviceDescription &description) {
  DeviceDescriptions->SetCurrentDevice(description);
  // The combo box names the model the window works with, also when the driver chose it.
  SelectModelInCombo(description.Name);
  UpdateDeviceControls();
}

void TFormMain::SelectModelInCombo(const std::string &name) {
  const int index = cbxDeviceModel->findText(QString::fromStdString(name), Qt::MatchExactly);
  if (index < 0 || index == cbxDeviceModel->currentIndex()) return;
  const QSignalBlocker blocker(cbxDeviceModel);
  cbxDeviceModel->setCurrentIndex(index);
  cbxDeviceModelTag = index;
}

void TFormMain::RebuildInstructionTable() {
  // The read-back decodes with the instruction table: it is never rebuilt under it.
  if (PacketReadThreadPresent()) {
    InstructionTableRebuildPending_ = true;
    return;
  }
  InstructionTableRebuildPending_ = false;
  const auto device = DeviceDescriptions->CurrentDevice();
  if (device->InitInstructionTable) device->InitInstructionTable();
}

void TFormMain::RunPendingInstructionTableRebuild() {
  if (InstructionTableRebuildPending_) RebuildInstructionTable();
}

void TFormMain::UpdateDeviceControls() {
  const auto device = DeviceDescriptions->CurrentDevice();

  // 1. The direct-control tab of the model. The tab bar would move the user off a page that
  // is hidden, even for a moment: only the sheet the model lacks is hidden, and the user stays
  // on the page they were on while it is there.
  auto *tab = findChild<QWidget *>(QString::fromStdString(device->DirectControlTabName));
  const int tabIndex = tab && !device->DirectControlTabName.empty() ? sPageControl1->indexOf(tab) : -1;
  QWidget *const current = sPageControl1->currentWidget();
  // The page control's only direct-control page (the other sheet of that kind is never shown).
  const int directIndex = sPageControl1->indexOf(TabSheetKOVA_Modbus_DirectControl);
  if (directIndex != tabIndex) sPageControl1->setTabVisible(directIndex, false);
  if (tabIndex >= 0) {
    sPageControl1->setTabText(tabIndex, QString::fromStdString(device->Name) + QStringLiteral(" Direct Control"));
    sPageControl1->setTabVisible(tabIndex, true);
  }
  if (current && sPageControl1->isTabVisible(sPageControl1->indexOf(current))) sPageControl1->setCurrentWidget(current);
  if (tabIndex < 0) return;

  // 2, 3. Work and holding current limits of the parameter panel.
  auto currentLimits = [&](const char *registerName, const char *editName, const char *upDownName) {
    const TFieldDescr row = FindFieldDescr(registerName, *device);
    if (auto *edit = findChild<QLineEdit *>(QString::fromLatin1(editName)))
      edit->setText(QString::number(row.MaxValue));
    if (auto *upDown = findChild<QAbstractSlider *>(QString::fromLatin1(upDownName))) {
      upDown->setRange(row.MinValue, row.MaxValue);
      upDown->setValue(row.MaxValue);
    }
  };
  currentLimits("SET_RUN_CUR", "EditSettingsWORK_CURRENT", "UpDownSettingsWORK_CURRENT");
  currentLimits("SET_HOLD_CUR", "EditSettingsHOLD_CURRENT", "UpDownSettingsHOLD_CURRENT");
  // The numeric edits of a class keep room for the longest number the class's limits leave.
  for (QLineEdit *edit : findChildren<QLineEdit *>())
    if (const auto editClass = EditClassOf(edit->objectName().toStdString())) {
      const TLimits limits = EditClassLimits(*device, *editClass);
      KeepRoomFor(*edit, LongestNumberText(limits.Min, limits.Max));
    }

  // 4, 6. The voltage indicators the model's map has.
  auto hasRegister = [&](const char *name) {
    TRWmbrReg row;
    return BuildDeviceCommand(row, name, device->FlagSetValue, false, false, 0, 0, *device);
  };
  const bool internalVoltage = hasRegister("GET_INTERNAL_VOLTAGE_STATE");
  shpStateInternalVoltage->setVisible(internalVoltage);
  lblStateInternalVoltage->setVisible(internalVoltage);

  // 5. The instruction table of the model.
  RebuildInstructionTable();

  const bool supplyVoltage = hasRegister("GET_SUPPLY_VOLTAGE_STATE");
  shpStateSupplyVoltage->setVisible(supplyVoltage);
  lblStateSupplyVoltage->setVisible(supplyVoltage);

  // 7. Entry contacts of the motor-command blocks.
  if (auto *entry = findChild<QComboBox *>(QStringLiteral("cbxEntryContact"))) {
    entry->clear();
    for (const TInstructions &row : *InstructionTable())
      if (row.LDKind == 0 && row.Code != 0) entry->addItem(QString::fromStdString(row.Name));
    entry->addItem(QStringLiteral("None"));
    const int index = entry->findText(QString::fromLatin1(DefaultEntryContact), Qt::MatchExactly);
    entry->setCurrentIndex(index >= 0 ? index : 0);
    cbxEntryContactEditingDone();
  }

  // 8. Parameter lists of the motor-command blocks.
  static constexpr const char *ParameterLists[][2] = {
      {"cbxParameterStgsSpeed", "Speed settings"},
      {"cbxParameterStgsMovement", "Movement settings"},
      {"cbxParameterStgsMotorControl", "Motor control parameters"},
  };
  for (const auto &[comboName, groupCaption] : ParameterLists) {
    auto *combo = findChild<QComboBox *>(QString::fromLatin1(comboName));
    if (!combo) continue;
    FillParameterList(*combo, *device, groupCaption);
    cbxParameterStgsEditingDone(combo);
  }

  // 9. Interruption kinds.
  if (auto *interruptions = findChild<QComboBox *>(QStringLiteral("cbxParameterStgsInterruptions"))) {
    interruptions->clear();
    for (const TSingleInterruption &kind : device->Interruptions.Kinds)
      interruptions->addItem(QString::fromStdString(kind.Caption));
    if (interruptions->count() > 0) interruptions->setCurrentIndex(0);
  }

  // 10. Break-point controls: as many as the model has.
  auto breakPointControls = [this](int n) {
    const QString number = QString::number(n);
    return std::tuple(findChild<QCheckBox *>(QStringLiteral("chbxBreakPoint") + number),
                      findChild<QWidget *>(QStringLiteral("EditBreakPoint") + number),
                      findChild<QAction *>(QStringLiteral("MenuItemSetBP") + number));
  };
  for (int n = 1; n <= 4; ++n) {
    auto [check, edit, menuItem] = breakPointControls(n);
    if (edit) edit->setEnabled(false);
    if (check) check->setEnabled(false);
    if (menuItem) menuItem->setEnabled(false);
  }
  for (int n = 1; n <= device->BreakPointCount; ++n) {
    auto [check, edit, menuItem] = breakPointControls(n);
    if (!check || !edit || !menuItem) continue;
    BreakPointsUpdating = true;
    {
      const QSignalBlocker quiet(check);
      check->setChecked(false);
    }
    BreakPointsUpdating = false;
    check->setEnabled(true);
    edit->setEnabled(true);
    menuItem->setEnabled(true);
  }

  // 11. The debugger's break-point slots.
  SetBreakPointCount(device->BreakPointCount);

  // 12. Reading the program back needs firmware 1.8 or later.
  SetProgramReadingSupported(::ProgramReadingSupported(DeviceState().FirmwareVersion));
}
