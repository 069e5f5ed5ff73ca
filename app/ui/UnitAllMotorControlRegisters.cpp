/*
 * Builds the "Set all parameters" dialog in code and turns its checked settings into motor-command
 * blocks. BuildControls creates every widget with its name and default, adds digit filtering and
 * per-register clamping to the edits, and connects the four group buttons. Each button handler
 * then calls Add once per checked setting, between the page's BeginUpdate and EndUpdate, and Add
 * hands the caption and text to the panel. The show-group check boxes write to the panel as soon
 * as they are toggled, and FormShow copies the panel's state back into them with their signals
 * blocked.
 */
#include "EditRoom.h"
#include "UnitAllMotorControlRegisters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "FormMainLadder.h"
#include "UnitDeviceDesc.h"

namespace {

// Sets the object name and returns the same widget, so a control can be created, named and stored
// in one expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Converts to std::string for the helpers that take standard strings; toStdString gives UTF-8.
std::string S(const QString &text) { return text.toStdString(); }

// The microstep choices in list order. The list starts on index 7, "1/256".
// btnSetMicrosteppingClick passes the index, not the text, to MicrostepBlockValue.
constexpr const char *MicrostepItems[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/128", "1/256"};

} // namespace

TFormAllMotorControlRegisters::TFormAllMotorControlRegisters(TMotorBlocksPanel &panel, QWidget *parent)
    : QDialog(parent), Panel_(panel) {
  setObjectName(QStringLiteral("FormAllMotorControlRegisters"));
  setWindowTitle(QStringLiteral("Set all parameters"));
  setModal(true);
  BuildControls();
  // A fixed border at the size the texts need: every row keeps its natural height.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Activating the fixed-size layout now gives the dialog its final size, so rect() below already
  // has the real size when the dialog is centred.
  layout()->activate();
  // Centres the dialog over the parent window; without a parent, the window system places it.
  if (parent) move(parent->geometry().center() - rect().center());
}

// Called only from the constructor, before layout() is used there. The QVBoxLayout made with this
// as parent becomes the dialog's layout. Every control starts with a name, a default value and,
// where it has one, a checked state.
void TFormAllMotorControlRegisters::BuildControls() {
  // Two columns, the groups one below the other in each, and the choice of the main window's
  // groups below both.
  auto *layout = new QVBoxLayout(this);
  auto *columns = new QHBoxLayout;
  auto *left = new QVBoxLayout;
  auto *right = new QVBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  layout->addLayout(columns);

  auto *entryBox = Named(new QGroupBox(QStringLiteral("Entry Condition"), this), "grbxEntryContact");
  // BuildEntryControls fills the entry group box and returns its controls. They are kept in Entry_
  // for the connections at the end of this method and for EntryControls().
  Entry_ = BuildEntryControls(entryBox);
  left->addWidget(entryBox);
  btnAddAllParameterts = Named(new QPushButton(QStringLiteral("Add all settings"), this), "btnAddAllParameterts");
  right->addWidget(btnAddAllParameterts);

  // A check box with its value edit, one row of a group.
  auto setting = [](QGridLayout *grid, int row, QCheckBox *&check, const char *checkName, const char *caption,
                    QLineEdit *&edit, const char *editName, const char *value, QWidget *parentBox) {
    check = Named(new QCheckBox(QString::fromLatin1(caption), parentBox), checkName);
    // Every setting starts checked, so a button adds all of its settings until the user clears
    // some.
    check->setChecked(true);
    edit = Named(new QLineEdit(QString::fromLatin1(value), parentBox), editName);
    KeepRoomFor(*edit, LongestNumberText(0, INT32_MAX)); // digits only, of a register of at most 32 bits
    grid->addWidget(check, row, 0);
    grid->addWidget(edit, row, 1);
  };
  // Two radio buttons on a margin-free panel. Because they are children of one panel, they exclude
  // each other, and the first starts checked. The panel name is optional; the full-step pair has
  // none.
  auto radios = [](QWidget *owner, QRadioButton *&one, const char *oneName, const char *oneText, QRadioButton *&two,
                   const char *twoName, const char *twoText, const char *panelName) {
    auto *panel = new QWidget(owner);
    if (panelName) panel->setObjectName(QString::fromLatin1(panelName));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    one = Named(new QRadioButton(QString::fromLatin1(oneText), panel), oneName);
    two = Named(new QRadioButton(QString::fromLatin1(twoText), panel), twoName);
    one->setChecked(true);
    row->addWidget(one);
    row->addWidget(two);
    return panel;
  };

  auto *speed = Named(new QGroupBox(QStringLiteral("Speed settings"), this), "grbxSettingsSpeed");
  auto *speedGrid = new QGridLayout(speed);
  setting(speedGrid, 0, chbxSetAcceleration, "chbxSetAcceleration", "Set Acceleration", EditAcceleration,
          "EditAcceleration", "3000", speed);
  setting(speedGrid, 1, chbxSetDeceleration, "chbxSetDeceleration", "Set Deceleration", EditDeceleration,
          "EditDeceleration", "3000", speed);
  setting(speedGrid, 2, chbxSetMaxSpeed, "chbxSetMaxSpeed", "Set Max. Speed", EditMaxSpeed, "EditMaxSpeed", "3000",
          speed);
  setting(speedGrid, 3, chbxSetMinSpeed, "chbxSetMinSpeed", "Set Min. Speed", EditMinSpeed, "EditMinSpeed", "3000",
          speed);
  chbxAutoCalculateMinSpeed =
      Named(new QCheckBox(QStringLiteral("Auto calculate min speed:"), speed), "chbxAutoCalculateMinSpeed");
  chbxAutoCalculateMinSpeed->setChecked(true);
  speedGrid->addWidget(chbxAutoCalculateMinSpeed, 4, 0);
  // Enable and Disable become "1" and "0" for CALCULATE MIN SPEED in btnSetSpeedSettingsClick.
  speedGrid->addWidget(radios(speed, rbtnEnableCalculateMinSpeed, "rbtnEnableCalculateMinSpeed", "Enable",
                              rbtnDisableCalculateMinSpeed, "rbtnDisableCalculateMinSpeed", "Disable", "Panel2"),
                       4, 1);
  auto *fullStep = Named(new QGroupBox(QStringLiteral("Full Step Speed"), speed), "rgrFullStepSpeed");
  auto *fullStepGrid = new QGridLayout(fullStep);
  chbxSetFullStepSpeed = Named(new QCheckBox(QStringLiteral("Set full step speed"), fullStep), "chbxSetFullStepSpeed");
  chbxSetFullStepSpeed->setChecked(true);
  fullStepGrid->addWidget(chbxSetFullStepSpeed, 0, 0);
  fullStepGrid->addWidget(radios(fullStep, rbtnEnableFullStepSpeed, "rbtnEnableFullStepSpeed", "Enable", RadioButton1,
                                 "RadioButton1", "Disable", nullptr),
                          0, 1);
  fullStepGrid->addWidget(Named(new QLabel(QStringLiteral("Full Step Speed Threshold"), fullStep), "Label1"), 1, 0);
  // This edit is not in the editingFinished list below, unlike the edits of the setting rows. It
  // is clamped only through CheckAllEdits when a button is pressed.
  EditFullStepSpeed = Named(new QLineEdit(QStringLiteral("3000"), fullStep), "EditFullStepSpeed");
  KeepRoomFor(*EditFullStepSpeed, LongestNumberText(0, INT32_MAX));
  fullStepGrid->addWidget(EditFullStepSpeed, 1, 1);
  // Spans both columns of row 5.
  speedGrid->addWidget(fullStep, 5, 0, 1, 2);
  chbxSetDirection = Named(new QCheckBox(QStringLiteral("Set Direction:"), speed), "chbxSetDirection");
  chbxSetDirection->setChecked(true);
  speedGrid->addWidget(chbxSetDirection, 6, 0);
  speedGrid->addWidget(
      radios(speed, rbtnForward, "rbtnForward", "Forward", rbtnBackward, "rbtnBackward", "Backward", "Panel1"), 6, 1);
  btnSetSpeedSettings = Named(new QPushButton(QStringLiteral("Add speed settings"), speed), "btnSetSpeedSettings");
  speedGrid->addWidget(btnSetSpeedSettings, 7, 0, 1, 2);
  left->addWidget(speed);
  // The stretches here and at the end of the right column keep the groups packed at the top of
  // each column.
  left->addStretch(1);

  auto *current = Named(new QGroupBox(QStringLiteral("Motor current settings"), this), "grbxMotorCurrentSettings");
  auto *currentGrid = new QGridLayout(current);
  setting(currentGrid, 0, chbxSetAccelerationCurrent, "chbxSetAccelerationCurrent", "Set acceleration current",
          EditAccelerationCurrent, "EditAccelerationCurrent", "1500", current);
  setting(currentGrid, 1, chbxSetDecelerationCurrent, "chbxSetDecelerationCurrent", "Set deceleration current",
          EditDecelerationCurrent, "EditDecelerationCurrent", "1500", current);
  setting(currentGrid, 2, chbxSetOperationCurrent, "chbxSetOperationCurrent", "Set operation current",
          EditOperationCurrent, "EditOperationCurrent", "1500", current);
  setting(currentGrid, 3, chbxSetHoldingCurrent, "chbxSetHoldingCurrent", "Set holding current", EditHoldingCurrent,
          "EditHoldingCurrent", "1500", current);
  btnSetCurrentSettings =
      Named(new QPushButton(QStringLiteral("Add current settings"), current), "btnSetCurrentSettings");
  currentGrid->addWidget(btnSetCurrentSettings, 4, 0, 1, 2);
  right->addWidget(current);

  auto *micro = Named(new QGroupBox(QStringLiteral("Microstepping"), this), "grbxMicrostepping");
  auto *microColumn = new QVBoxLayout(micro);
  chbxSetMicrostepping = Named(new QCheckBox(QStringLiteral("Set microstepping mode"), micro), "chbxSetMicrostepping");
  chbxSetMicrostepping->setChecked(true);
  cbxMicrosteping = Named(new QComboBox(micro), "cbxMicrosteping");
  for (const char *item : MicrostepItems) cbxMicrosteping->addItem(QString::fromLatin1(item));
  cbxMicrosteping->setCurrentIndex(7);
  btnSetMicrostepping = Named(new QPushButton(QStringLiteral("Add microstepping"), micro), "btnSetMicrostepping");
  microColumn->addWidget(chbxSetMicrostepping);
  microColumn->addWidget(cbxMicrosteping);
  microColumn->addWidget(btnSetMicrostepping);
  right->addWidget(micro);

  auto *goUntil = Named(new QGroupBox(QStringLiteral("GO_UNTIL input"), this), "grbxGoUntilInput");
  auto *goUntilColumn = new QVBoxLayout(goUntil);
  chbxGoUntilInput = Named(new QCheckBox(QStringLiteral("Set GO_UNTIL input"), goUntil), "chbxGoUntilInput");
  chbxGoUntilInput->setChecked(true);
  cbxGoUntilInput = Named(new QComboBox(goUntil), "cbxGoUntilInput");
  // Items 0 to 7, each with text equal to its index, so btnSetGoUntilInputClick can send the index
  // as the input number.
  for (int i = 0; i <= 7; ++i) cbxGoUntilInput->addItem(QString::number(i));
  cbxGoUntilInput->setCurrentIndex(0);
  btnSetGoUntilInput = Named(new QPushButton(QStringLiteral("Set GO_UNTIL input"), goUntil), "btnSetGoUntilInput");
  goUntilColumn->addWidget(chbxGoUntilInput);
  goUntilColumn->addWidget(cbxGoUntilInput);
  goUntilColumn->addWidget(btnSetGoUntilInput);
  right->addWidget(goUntil);
  right->addStretch(1);

  auto *show = Named(new QGroupBox(QStringLiteral("Show at the main screen:"), this), "GroupBox2");
  auto *showGrid = new QGridLayout(show);
  // Group n goes to row n / 2, column n % 2; group 3, the interruptions group, lands at row 1,
  // column 1. Toggling a box shows or hides that group on the panel at once, with no button press.
  auto showBox = [this, show, showGrid](QCheckBox *&box, const char *name, const char *caption, int group) {
    box = Named(new QCheckBox(QString::fromLatin1(caption), show), name);
    showGrid->addWidget(box, group / 2, group % 2);
    connect(box, &QCheckBox::toggled, this, [this, group](bool on) { Panel_.SetGroupVisible(group, on); });
  };
  showBox(chbxShowSpeedGroup, "chbxShowSpeedGroup", "Speed settings group", 0);
  showBox(chbxShowMovementGroup, "chbxShowMovementGroup", "Movement settings group", 1);
  showBox(chbxShowMotorControlGroup, "chbxShowMotorControlGroup", "Motor control settings group", 2);
  showBox(chbxShowInterruptionsGroup, "chbxShowInterruptionsGroup", "Interruptions group", 3);
  layout->addWidget(show);

  // Edits: digits only; the value edits clamped to their registers when editing is done.
  const std::pair<QLineEdit *, const char *> checked[] = {
      {EditAcceleration, "ACCEL"},          {EditDeceleration, "DECEL"},
      {EditMaxSpeed, "MAX SPEED"},          {EditMinSpeed, "MIN SPEED"},
      {EditAccelerationCurrent, "ACCEL CURRENT"}, {EditDecelerationCurrent, "DECEL CURRENT"},
      {EditOperationCurrent, "WORK CURRENT"},     {EditHoldingCurrent, "HOLD CURRENT"},
  };
  // Each paired edit is clamped to its register whenever its editing finishes, by Return or by
  // losing focus.
  for (const auto &[edit, caption] : checked) {
    // Copied into plain locals because a lambda cannot capture structured bindings before C++20.
    QLineEdit *e = edit;
    const char *c = caption;
    connect(e, &QLineEdit::editingFinished, this, [this, e, c] { CheckParameterEdit(e, c); });
  }
  // Runs after all edits exist, so every QLineEdit below the dialog gets the filter, including
  // those made by BuildEntryControls. Only user edits fire textEdited, and setText does not fire
  // it again, so the filter cannot loop.
  for (QLineEdit *edit : findChildren<QLineEdit *>()) {
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString &text) {
      const QString kept = QString::fromStdString(KeepDigits(S(text)));
      if (kept != text) edit->setText(kept);
    });
  }

  // Only user choices (activated, not index changes made in code) reach the panel's entry
  // condition. The lambdas hold it by reference, so it must outlive the dialog.
  TEntryCondition &entry = Panel_.EntryCondition;
  connect(Entry_.cbxEntryContact, &QComboBox::activated, this, [&entry] { entry.cbxEntryContactEditingDone(); });
  connect(Entry_.cbxEntryOperandType, &QComboBox::activated, this, [&entry] { entry.cbxEntryOperandTypeEditingDone(); });
  connect(Entry_.cbxEntryOperandValue, &QComboBox::activated, this,
          [&entry] { entry.cbxEntryOperandValueEditingDone(); });

  // Return in an edit ends the editing; it never presses a button.
  for (QPushButton *button : findChildren<QPushButton *>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(btnSetSpeedSettings, &QPushButton::clicked, this, [this] { btnSetSpeedSettingsClick(); });
  connect(btnSetCurrentSettings, &QPushButton::clicked, this, [this] { btnSetCurrentSettingsClick(); });
  connect(btnSetMicrostepping, &QPushButton::clicked, this, [this] { btnSetMicrosteppingClick(); });
  connect(btnSetGoUntilInput, &QPushButton::clicked, this, [this] { btnSetGoUntilInputClick(); });
  connect(btnAddAllParameterts, &QPushButton::clicked, this, [this] { btnAddAllParametertsClick(); });
}

void TFormAllMotorControlRegisters::showEvent(QShowEvent *event) {
  // The base class handles the event first; then the dialog is refreshed from the panel each time
  // it is shown.
  QDialog::showEvent(event);
  FormShow();
}

void TFormAllMotorControlRegisters::FormShow() {
  const std::pair<QCheckBox *, int> boxes[] = {
      {chbxShowSpeedGroup, 0}, {chbxShowMovementGroup, 1}, {chbxShowMotorControlGroup, 2}, {chbxShowInterruptionsGroup, 3}};
  for (const auto &[box, group] : boxes) {
    // Blocking the box's signals keeps setChecked from calling SetGroupVisible back into the panel
    // while the panel's own state is copied in.
    const QSignalBlocker quiet(box);
    box->setChecked(Panel_.GroupVisible(group));
  }
  FillEntryContacts(*Entry_.cbxEntryContact);
  // After the list is refilled, the entry condition handles the current contact in the same way as
  // after a user choice at the connection above, so the dependent entry controls follow the new
  // list.
  Panel_.EntryCondition.cbxEntryContactEditingDone();
}

void TFormAllMotorControlRegisters::CheckParameterEdit(QLineEdit *sender, const char *caption) {
  // Without a device, or when the caption has no field description (Id 0), the text is left as it
  // is.
  const auto device = Panel_.Device();
  if (!device) return;
  const TFieldDescr row = FindFieldDescrByCaption(*device, caption);
  if (row.Id == 0) return;
  const QString text =
      QString::fromStdString(ClampNumberText(KeepDigits(S(sender->text())), row.MinValue, row.MaxValue, row.MinValue));
  // Written back only when the clamped text differs, so an unchanged value causes no text change.
  if (text != sender->text()) sender->setText(text);
}

void TFormAllMotorControlRegisters::CheckAllEdits() {
  CheckParameterEdit(EditAcceleration, "ACCEL");
  CheckParameterEdit(EditDeceleration, "DECEL");
  CheckParameterEdit(EditMaxSpeed, "MAX SPEED");
  CheckParameterEdit(EditMinSpeed, "MIN SPEED");
  CheckParameterEdit(EditFullStepSpeed, "FULL STEP SPEED");
  CheckParameterEdit(EditAccelerationCurrent, "ACCEL CURRENT");
  CheckParameterEdit(EditDecelerationCurrent, "DECEL CURRENT");
  CheckParameterEdit(EditOperationCurrent, "WORK CURRENT");
  CheckParameterEdit(EditHoldingCurrent, "HOLD CURRENT");
}

void TFormAllMotorControlRegisters::Add(const char *caption, const QString &value) {
  // Every block goes to the panel as caption and text. The conversion to std::string happens here,
  // so the handlers can pass QString values directly.
  Panel_.AddParameterInstruction(caption, S(value));
}

void TFormAllMotorControlRegisters::btnSetSpeedSettingsClick() {
  // All edits are clamped first, so no block carries a value outside its register. The blocks then
  // follow in a fixed order inside one BeginUpdate/EndUpdate pair.
  CheckAllEdits();
  TLadderPage &page = Panel_.Page();
  page.BeginUpdate();
  if (chbxSetAcceleration->isChecked()) Add("ACCEL", EditAcceleration->text());
  if (chbxSetDeceleration->isChecked()) Add("DECEL", EditDeceleration->text());
  if (chbxSetMaxSpeed->isChecked()) Add("MAX SPEED", EditMaxSpeed->text());
  if (chbxSetMinSpeed->isChecked()) Add("MIN SPEED", EditMinSpeed->text());
  if (chbxAutoCalculateMinSpeed->isChecked())
    Add("CALCULATE MIN SPEED", rbtnEnableCalculateMinSpeed->isChecked() ? "1" : "0");
  // With full step enabled, two blocks are added: FULL STEP ENABLE "1", then FULL STEP SPEED. With
  // it disabled, only FULL STEP ENABLE "0" is added, and the speed edit is ignored.
  if (chbxSetFullStepSpeed->isChecked()) {
    if (rbtnEnableFullStepSpeed->isChecked()) {
      Add("FULL STEP ENABLE", "1");
      Add("FULL STEP SPEED", EditFullStepSpeed->text());
    } else {
      Add("FULL STEP ENABLE", "0");
    }
  }
  // Forward is "1", Backward "0".
  if (chbxSetDirection->isChecked()) Add("DIRECTION", rbtnForward->isChecked() ? "1" : "0");
  page.EndUpdate();
}

void TFormAllMotorControlRegisters::btnSetCurrentSettingsClick() {
  CheckAllEdits();
  TLadderPage &page = Panel_.Page();
  page.BeginUpdate();
  if (chbxSetAccelerationCurrent->isChecked()) Add("ACCEL CURRENT", EditAccelerationCurrent->text());
  if (chbxSetDecelerationCurrent->isChecked()) Add("DECEL CURRENT", EditDecelerationCurrent->text());
  if (chbxSetOperationCurrent->isChecked()) Add("WORK CURRENT", EditOperationCurrent->text());
  if (chbxSetHoldingCurrent->isChecked()) Add("HOLD CURRENT", EditHoldingCurrent->text());
  // TORQUE is added on every press, whichever boxes are checked, with no value text.
  Add("TORQUE", QString());
  page.EndUpdate();
}

// No edit to check here: the value comes from the list index through MicrostepBlockValue.
void TFormAllMotorControlRegisters::btnSetMicrosteppingClick() {
  TLadderPage &page = Panel_.Page();
  page.BeginUpdate();
  if (chbxSetMicrostepping->isChecked())
    Add("MICROSTEP", QString::number(MicrostepBlockValue(cbxMicrosteping->currentIndex())));
  page.EndUpdate();
}

void TFormAllMotorControlRegisters::btnSetGoUntilInputClick() {
  TLadderPage &page = Panel_.Page();
  page.BeginUpdate();
  if (chbxGoUntilInput->isChecked()) Add("GO_UNTIL INPUT NUM", QString::number(cbxGoUntilInput->currentIndex()));
  page.EndUpdate();
}

// Runs the four group handlers in turn, each with its own BeginUpdate/EndUpdate pair. The edits
// are therefore clamped twice, once by the speed handler and once by the current handler.
void TFormAllMotorControlRegisters::btnAddAllParametertsClick() {
  btnSetSpeedSettingsClick();
  btnSetCurrentSettingsClick();
  btnSetMicrosteppingClick();
  btnSetGoUntilInputClick();
}
