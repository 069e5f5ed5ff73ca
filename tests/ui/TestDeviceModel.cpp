/*
 * Each test gets a fresh TApplication and drives its main window's device-model combo box in one
 * of two ways: selecting an entry and calling the change handler, or passing ApplyDeviceModel an
 * edited copy of a stored description. It then reads back widgets found by object name, the
 * current description and flags on the form. Some tests first create widgets with the object names
 * the form looks up, so the form has those controls to update. A parameterised suite repeats the
 * current-limit and indicator checks for four models.
 */
#include <ostream>
// Choosing and applying the driver model: the window follows the model (direct-control tab,
// current limits, voltage indicators, instruction table, the lists of the motor-command blocks,
// break-point controls, the program-reading switch), also when the driver's key chose it.
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include "Commands.h"
#include "MainWindowOnSim.h"
#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"

using namespace mainwindowtest;

namespace {

class DeviceModel : public ::testing::Test {
protected:
  TFormMain &Main() { return *App.Main; }
  // Asserts the name is listed, sets the index, then calls the change handler itself, so each test
  // applies the model through that handler. A failed ASSERT_GE only returns from Choose, and the
  // calling test keeps running.
  void Choose(const char *name) {
    const int index = Main().cbxDeviceModel->findText(QString::fromLatin1(name));
    ASSERT_GE(index, 0) << name;
    Main().cbxDeviceModel->setCurrentIndex(index);
    Main().cbxDeviceModelChange();
  }
  // Returns nullptr when no child of type T has that object name, which is why callers check the
  // pointer before using it.
  template <class T> T *Control(const char *name) { return Main().findChild<T *>(QString::fromLatin1(name)); }
  // Collects the item texts in order, so a combo box's whole list can be compared at once with
  // QStringList equality.
  QStringList Items(const QComboBox *combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  // gtest builds a new fixture for each test, so a model chosen in one test never carries over to
  // the next.
  TApplication App;
};

// With no choice made yet, the entry at index 0 is the applied model and the tag is 0.
TEST_F(DeviceModel, TheFirstModelIsAppliedAtStartUp) {
  EXPECT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, "KOVA-Tovi ver.2");
  EXPECT_EQ(Main().cbxDeviceModel->currentIndex(), 0);
  EXPECT_EQ(Main().cbxDeviceModelTag, 0);
  QTabWidget &pages = *Main().sPageControl1;
  const int direct = pages.indexOf(Main().TabSheetKOVA_Modbus_DirectControl);
  EXPECT_TRUE(pages.isTabVisible(direct));
  EXPECT_EQ(pages.tabText(direct), "KOVA-Tovi ver.2 Direct Control");
  // The QBX-Dravo sheet is no page of the page control, so no tab can show it, and it is not shown.
  ASSERT_NE(Main().TabSheetQBXDravoDirectControl, nullptr);
  EXPECT_EQ(pages.indexOf(Main().TabSheetQBXDravoDirectControl), -1);
  EXPECT_FALSE(Main().TabSheetQBXDravoDirectControl->isVisible());
  EXPECT_FALSE(Main().ProgramReadingSupported); // no firmware read yet
}

TEST_F(DeviceModel, ChoosingAModelAppliesItAndNamesTheTab) {
  Choose("KOVA-Brenn");
  EXPECT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, "KOVA-Brenn");
  EXPECT_EQ(Main().cbxDeviceModelTag, 2);
  QTabWidget &pages = *Main().sPageControl1;
  EXPECT_EQ(pages.tabText(pages.indexOf(Main().TabSheetKOVA_Modbus_DirectControl)), "KOVA-Brenn Direct Control");
}

// One row per model: the work-current control's range, and whether the supply and internal voltage
// indicators are shown.
struct TCurrentCase {
  const char *Model;
  int WorkMin, WorkMax;
  bool Supply, Internal;
};
// Lets gtest name a failing instance by its model instead of printing the struct's bytes.
void PrintTo(const TCurrentCase &c, std::ostream *os) { *os << c.Model; }

class ModelLimits : public DeviceModel, public ::testing::WithParamInterface<TCurrentCase> {};

TEST_P(ModelLimits, CurrentLimitsAndVoltageIndicatorsFollowTheModel) {
  const TCurrentCase &c = GetParam();
  Choose(c.Model);
  auto *edit = Control<QLineEdit>("EditSettingsWORK_CURRENT");
  auto *upDown = Control<QAbstractSlider>("UpDownSettingsWORK_CURRENT");
  ASSERT_TRUE(edit && upDown);
  EXPECT_EQ(edit->text(), QString::number(c.WorkMax));
  EXPECT_EQ(upDown->minimum(), c.WorkMin);
  EXPECT_EQ(upDown->maximum(), c.WorkMax);
  EXPECT_EQ(upDown->value(), c.WorkMax);
  // The hold-current limit is read from the description's SET_HOLD_CUR field, not written into the
  // table, so the check follows whatever that field holds.
  const TFieldDescr hold = Main().DeviceDescriptions->FindFieldDescr("SET_HOLD_CUR");
  auto *holdUpDown = Control<QAbstractSlider>("UpDownSettingsHOLD_CURRENT");
  ASSERT_TRUE(holdUpDown);
  EXPECT_EQ(holdUpDown->maximum(), hold.MaxValue);
  EXPECT_EQ(holdUpDown->value(), hold.MaxValue);
  EXPECT_EQ(Control<QLineEdit>("EditSettingsHOLD_CURRENT")->text(), QString::number(hold.MaxValue));

  EXPECT_EQ(Main().shpStateSupplyVoltage->isHidden(), !c.Supply);
  EXPECT_EQ(Main().lblStateSupplyVoltage->isHidden(), !c.Supply);
  EXPECT_EQ(Main().shpStateInternalVoltage->isHidden(), !c.Internal);
  EXPECT_EQ(Main().lblStateInternalVoltage->isHidden(), !c.Internal);
}

// For example, the KOVA-Brenn row expects a 1000..4200 slider with value and edit text 4200 and
// both indicators shown; KOVA-Tovi ver.2 hides both.
INSTANTIATE_TEST_SUITE_P(Models, ModelLimits,
                         ::testing::Values(TCurrentCase{"KOVA-Tovi ver.2", 150, 1500, false, false},
                                           TCurrentCase{"KOVA-Tovi ver.3", 150, 1500, true, false},
                                           TCurrentCase{"KOVA-Brenn", 1000, 4200, true, true},
                                           TCurrentCase{"KOVA-Cosk", 2800, 8000, true, true}));

TEST_F(DeviceModel, ApplyingAModelRebuildsItsInstructionTable) {
  // Copies the second stored description and replaces its table builder with one that counts calls
  // and still fills the table, so applying it must build exactly once and leave no rebuild
  // pending.
  TDeviceDescription custom = Main().DeviceDescriptions->DeviceDescriptions()[1];
  int rebuilt = 0;
  custom.InitInstructionTable = [&rebuilt] {
    ++rebuilt;
    FillInstructionTable();
  };
  Main().ApplyDeviceModel(custom);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_FALSE(Main().InstructionTableRebuildPending());
  EXPECT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, "KOVA-Tovi ver.3");
}

TEST_F(DeviceModel, TheListsOfTheMotorCommandBlocksFollowTheModel) {
  // The blocks' controls, as the ladder page puts them on the window.
  auto *entry = new QComboBox(&Main());
  entry->setObjectName("cbxEntryContact");
  auto *speed = new QComboBox(&Main());
  speed->setObjectName("cbxParameterStgsSpeed");
  auto *movement = new QComboBox(&Main());
  movement->setObjectName("cbxParameterStgsMovement");
  auto *interruptions = new QComboBox(&Main());
  interruptions->setObjectName("cbxParameterStgsInterruptions");

  Choose("KOVA-Tovi ver.2");
  QStringList loads;
  // Expected entry list: the names of table rows with LDKind 0 and a nonzero code, in table order,
  // followed by "None".
  for (const TInstructions &row : *InstructionTable())
    if (row.LDKind == 0 && row.Code != 0) loads << QString::fromStdString(row.Name);
  EXPECT_EQ(Items(entry), loads + QStringList{"None"});
  EXPECT_EQ(entry->currentText(), "LDP");
  EXPECT_FALSE(Items(speed).contains("EMERGENCY_DECEL"));
  EXPECT_EQ(speed->currentIndex(), 0);
  EXPECT_GT(movement->count(), 0);
  const auto device = Main().DeviceDescriptions->CurrentDevice();
  ASSERT_FALSE(device->Interruptions.Kinds.empty());
  EXPECT_EQ(interruptions->count(), static_cast<int>(device->Interruptions.Kinds.size()));
  EXPECT_EQ(interruptions->itemText(0).toStdString(), device->Interruptions.Kinds[0].Caption);

  // EMERGENCY_DECEL must appear in the speed list for each of these three models, though it is
  // absent for ver.2.
  for (const char *model : {"KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"}) {
    Choose(model);
    EXPECT_TRUE(Items(speed).contains("EMERGENCY_DECEL")) << model;
  }
}

TEST_F(DeviceModel, BreakPointControlsOfTheModelAreEnabledAndUnchecked) {
  // Makes four sets of controls with checkboxes checked, while the model below allows only two.
  // Sets 1 and 2 end enabled and unchecked; sets 3 and 4 end disabled and keep their check.
  for (int n = 1; n <= 4; ++n) {
    const QString number = QString::number(n);
    auto *check = new QCheckBox(&Main());
    check->setObjectName("chbxBreakPoint" + number);
    check->setChecked(true);
    auto *edit = new QLineEdit(&Main());
    edit->setObjectName("EditBreakPoint" + number);
    auto *item = new QAction(&Main());
    item->setObjectName("MenuItemSetBP" + number);
  }
  TDeviceDescription two = Main().DeviceDescriptions->DeviceDescriptions()[0];
  // Only the copy's break-point count changes; the stored description is left as it was.
  two.BreakPointCount = 2;
  Main().ApplyDeviceModel(two);
  for (int n = 1; n <= 4; ++n) {
    const QString number = QString::number(n);
    auto *check = Main().findChild<QCheckBox *>("chbxBreakPoint" + number);
    EXPECT_EQ(check->isEnabled(), n <= 2) << n;
    EXPECT_EQ(check->isChecked(), n > 2) << n; // only the model's are reset
    EXPECT_EQ(Main().findChild<QLineEdit *>("EditBreakPoint" + number)->isEnabled(), n <= 2) << n;
    EXPECT_EQ(Main().findChild<QAction *>("MenuItemSetBP" + number)->isEnabled(), n <= 2) << n;
  }
  EXPECT_FALSE(Main().BreakPointsUpdating);
}

TEST_F(DeviceModel, ProgramReadingFollowsTheFirmwareVersion) {
  struct {
    uint16_t Major, Minor;
    bool Supported;
  } cases[] = {{0, 0, false}, {1, 7, false}, {1, 8, true}, {1, 10, true}, {2, 0, true}, {2, 7, true}, {2, 8, true}};
  for (const auto &c : cases) {
    // Minor goes in the upper 16 bits and major in the lower, so 1.8 becomes 0x00080001. Choose
    // then re-applies the model so ProgramReadingSupported is recomputed from the version just
    // stored.
    Main().DeviceState().FirmwareVersion = uint32_t{c.Minor} << 16 | c.Major;
    Choose("KOVA-Tovi ver.2");
    EXPECT_EQ(Main().ProgramReadingSupported, c.Supported) << c.Major << "." << c.Minor;
  }
}

TEST_F(DeviceModel, TheDetectedModelIsNamedInTheComboBox) {
  Choose("KOVA-Tovi ver.2");
  // Setting the hardware version switches both the current description and the combo box to
  // KOVA-Brenn with tag 2, without adding any prompt message.
  Main().DeviceState().SetHardwareVersion(0x10003);
  EXPECT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, "KOVA-Brenn");
  EXPECT_EQ(Main().cbxDeviceModel->currentText(), "KOVA-Brenn");
  EXPECT_EQ(Main().cbxDeviceModelTag, 2);
  EXPECT_TRUE(App.Prompt->Messages.empty());
}

} // namespace
