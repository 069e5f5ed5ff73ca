/*
 * Builds the driver parameter panel: a scroll area with a grey sheet holding a hide/show handle,
 * the read and apply buttons, and rows of caption, value control and "Change" button.
 * BuildControls makes the rows in Rows_ and then calls FollowWidth, which places them through
 * Arrange in three columns or, when the panel is too narrow, in two with each caption above its
 * value. Arrange is called again on each resize and font change. Each click handler asks the
 * device source for the current device and does nothing without one. Otherwise it builds an
 * outcome with a UnitDirectCommands function from the control's value and hands it to Deliver.
 */
#include "FormMainParameterPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "AccessibleHint.h"
#include "LinkInterfaces.h"
#include "FormMainMotorControl.h"
#include "PanelHandleGlyph.h"
#include "UnitDeviceDesc.h"

namespace {

// Gives the widget the object name that the page's device-state setters and handlers look it up
// by. It returns the same pointer, so a widget can be created and named in one expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A two-position switch: range 0..1 with a page step of 1, so a click in the groove moves it to
// the other position.
QSlider *TrackBar(QWidget *parent, const char *name) {
  auto *slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, 1);
  slider->setValue(0);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  slider->setFixedWidth(40);
  return slider;
}

// A button as narrow as its caption allows: the style's least width for a button with a text
// is wider than "Change" needs.
void NarrowToCaption(QPushButton &button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  // The 200x30 rectangle is only a yardstick: its width minus the contents width is what the
  // style's frame and padding take.
  option.rect = QRect(0, 0, 200, 30);
  const QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const int caption = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
  constexpr int Air = 4; // on each side of the caption
  // Say the contents rectangle is 184 wide (frame 16) and "Change" measures 44: the least width
  // becomes 44 + 16 + 8 = 68.
  button.setMinimumWidth(caption + option.rect.width() - contents.width() + 2 * Air);
}

// A widget that holds the given controls side by side, left aligned.
QWidget *SideBySide(QWidget *parent, std::initializer_list<QWidget *> controls) {
  // Each control is reparented into the holder. There are no margins or gaps, and the trailing
  // stretch keeps the controls packed at the left.
  auto *holder = new QWidget(parent);
  auto *row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (QWidget *control : controls) {
    control->setParent(holder);
    row->addWidget(control);
  }
  row->addStretch();
  return holder;
}

} // namespace

// The object name "scrbxSettings" is the one the page's field carries and its setters search for.
TParameterPanel::TParameterPanel(IPrompt &prompt, QWidget *parent) : QScrollArea(parent), Prompt_(prompt) {
  setObjectName(QStringLiteral("scrbxSettings"));
  BuildControls();
}

void TParameterPanel::SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source) {
  DeviceSource_ = std::move(source);
}

// With no source set, or no current device, this returns null. Every handler below then sends
// nothing.
std::shared_ptr<const TDeviceDescription> TParameterPanel::Device() const {
  return DeviceSource_ ? DeviceSource_() : nullptr;
}

void TParameterPanel::BuildControls() {
  // The sheet fills its own background so the grey palette shows. It follows the viewport's width
  // because the area is resizable, and there is no horizontal scroll bar, so the rows must fit the
  // width. FollowWidth takes care of that.
  Contents = new QWidget(this);
  Contents->setObjectName(QStringLiteral("scrbxSettingsContents"));
  Contents->setAutoFillBackground(true);
  QPalette grey = Contents->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  Contents->setPalette(grey);
  setWidget(Contents);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // Narrow margins and spacing: the panel has little room beside the motor controls.
  constexpr int Margin = 4, Spacing = 4;
  // The outer row holds the handle at the left. Arrange adds the grid beside it later with stretch
  // 1, so the grid takes the remaining width.
  Outer_ = new QHBoxLayout(Contents);
  Outer_->setContentsMargins(Margin, Margin, Margin, Margin);
  Outer_->setSpacing(Spacing);
  // The handle is 16 wide and expands vertically to span the panel's height. Its click is
  // forwarded as HideShowRequested.
  btnHideShowParametersPanel1 = Named(new QPushButton(Contents), "btnHideShowParametersPanel1");
  btnHideShowParametersPanel1->setFixedWidth(16);
  btnHideShowParametersPanel1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  SetPictureButtonHint(*btnHideShowParametersPanel1, QStringLiteral("Hide the driver parameters"));
  // Seen only while the panel is open: it closes it.
  ShowPanelHandleGlyph(*btnHideShowParametersPanel1, true);
  Outer_->addWidget(btnHideShowParametersPanel1);

  // Each "Change" button is made as narrow as its caption allows.
  auto change = [this](const char *name) {
    auto *button = Named(new QPushButton(QStringLiteral("Change"), Contents), name);
    NarrowToCaption(*button);
    return button;
  };

  btnSettingsReadAllParameters =
      Named(new QPushButton(QStringLiteral("Read parameters"), Contents), "btnSettingsReadAllParameters");
  btnSettingsApplyAllParameters =
      Named(new QPushButton(QStringLiteral("Apply all parameters"), Contents), "btnSettingsApplyAllParameters");

  // The numeric rows: caption, edit with its up-down, "Change".
  auto numberRow = [&](QLabel *&label, const char *labelName, const char *labelText, QLineEdit *&edit,
                       const char *editName, const char *editText, TUpDown *&upDown, const char *upDownName,
                       QPushButton *&button, const char *buttonName) {
    label = Named(new QLabel(QString::fromLatin1(labelText), Contents), labelName);
    label->setWordWrap(true); // the panel shares the page with the motor controls
    edit = Named(new QLineEdit(QString::fromLatin1(editText), Contents), editName);
    edit->setMaximumWidth(100);
    upDown = Named(new TUpDown(Contents), upDownName);
    button = change(buttonName);
    // The edit and its up-down are named after the parameter, without the value the label shows.
    const QString parameter = QString::fromLatin1(labelText).section(QStringLiteral(" = "), 0, 0);
    edit->setAccessibleName(parameter);
    upDown->NameAfter(parameter);
    // The order of Rows_ is the order of the rows in the grid.
    Rows_.push_back({label, SideBySide(Contents, {edit, upDown}), button, false});
    ConnectClassEdit(*edit, [this] { return Device(); });
    ConnectClassUpDown(*upDown, [this] { return Device(); });
  };
  // Switch rows get no class rules. Their sliders' valueChanged signals are wired below to relabel
  // their captions.
  auto switchRow = [&](QLabel *&label, const char *labelName, const char *labelText, QSlider *&slider,
                       const char *sliderName, QPushButton *&button, const char *buttonName) {
    label = Named(new QLabel(QString::fromLatin1(labelText), Contents), labelName);
    label->setWordWrap(true);
    slider = TrackBar(Contents, sliderName);
    label->setBuddy(slider); // the label reads what the track bar's position means
    button = change(buttonName);
    Rows_.push_back({label, slider, button, false});
  };
  // The first item starts selected. On exit, the combo is held on a valid item.
  auto comboRow = [&](QLabel *&label, const char *labelName, const char *labelText, QComboBox *&combo,
                      const char *comboName, const QStringList &items, QPushButton *&button, const char *buttonName) {
    label = Named(new QLabel(QString::fromLatin1(labelText), Contents), labelName);
    label->setWordWrap(true);
    combo = Named(new QComboBox(Contents), comboName);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    button = change(buttonName);
    Rows_.push_back({label, combo, button, false});
    ConnectComboExit(*combo);
  };

  // The rows are max and min speed, the automatic-min switch, full-step speed and its switch,
  // acceleration, deceleration, work and holding current, microstepping and the go-until input.
  // The error-handling row comes last.
  numberRow(lblSettingsMaxSpeed, "lblSettingsMaxSpeed", "MAX_SPEED = ", EditSettingsMaxSpeed, "EditSettingsMaxSpeed",
            "1000", UpDownSettingsMaxSpeed, "UpDownSettingsMaxSpeed", btnSettingsMaxSpeed, "btnSettingsMaxSpeed");
  numberRow(lblSettingsMinSpeed, "lblSettingsMinSpeed", "MIN_SPEED = ", EditSettingsMinSpeed, "EditSettingsMinSpeed",
            "100", UpDownSettingsMinSpeed, "UpDownSettingsMinSpeed", btnSettingsMinSpeed, "btnSettingsMinSpeed");
  switchRow(lblSettingsCalculateMinSpeed, "lblSettingsCalculateMinSpeed", "Calcuate optimal MIN speed for MOVE commands",
            sliderCMIN_SPD_EN, "sliderCMIN_SPD_EN", btnSettingsSetCMINSpeed, "btnSettingsSetCMINSpeed");
  numberRow(lblSettingsFullStepSpeed, "lblSettingsFullStepSpeed", "FULL_STEP_SPEED = ", EditSettingsFullStepSpeed,
            "EditSettingsFullStepSpeed", "1000", UpDownSettingsFullStepSpeed, "UpDownSettingsFullStepSpeed",
            btnSettingsSetFSSPEED, "btnSettingsSetFSSPEED");
  switchRow(lblSettingsFS_SW_EN, "lblSettingsFS_SW_EN", "Change to full step mode at FULL_STEP_SPEED", sliderFS_SW_EN,
            "sliderFS_SW_EN", btnSettingsEN_FS_Speed, "btnSettingsEN_FS_Speed");
  numberRow(lblSettingsACCEL, "lblSettingsACCEL", "ACCELERATION = ", EditSettingsACCEL, "EditSettingsACCEL", "1000",
            UpDownSettingsACCEL, "UpDownSettingsACCEL", btnSettingsACCEL, "btnSettingsACCEL");
  numberRow(lblSettingsDECEL, "lblSettingsDECEL", "DECELERATION = ", EditSettingsDECEL, "EditSettingsDECEL", "1000",
            UpDownSettingsDECEL, "UpDownSettingsDECEL", btnSettingsDECEL, "btnSettingsDECEL");
  numberRow(lblSettingsWORK_CURRENT, "lblSettingsWORK_CURRENT", "Work current = ACC/DEC current = ",
            EditSettingsWORK_CURRENT, "EditSettingsWORK_CURRENT", "1500", UpDownSettingsWORK_CURRENT,
            "UpDownSettingsWORK_CURRENT", btnSettingsWorkCurrent, "btnSettingsWorkCurrent");
  // The acceleration and deceleration currents always follow the work current.
  sliderCurrent_Work_ACC_DEC = TrackBar(Contents, "sliderCurrent_Work_ACC_DEC");
  // It is hidden and never added to Rows_, so Arrange gives it no place. Its position still
  // reaches Values() and relabels the work current caption.
  sliderCurrent_Work_ACC_DEC->setVisible(false);
  sliderCurrent_Work_ACC_DEC->setAccessibleName(QStringLiteral("ACC/DEC current follows the work current"));
  numberRow(lblSettingsHOLD_CURRENT, "lblSettingsHOLD_CURRENT", "Holding current = ", EditSettingsHOLD_CURRENT,
            "EditSettingsHOLD_CURRENT", "1200", UpDownSettingsHOLD_CURRENT, "UpDownSettingsHOLD_CURRENT",
            btnSettingsHoldCurrent, "btnSettingsHoldCurrent");
  // The item index, not its text, goes to MicrostepCommand.
  comboRow(lblSettingsMICRO, "lblSettingsMICRO", "Microstepping: ", cbxSettingsMicrostepping, "cbxSettingsMicrostepping",
           {"1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/128", "1/256"}, btnSettingsMicrostep, "btnSettingsMicrostep");
  // Here the item index equals the input number shown.
  comboRow(lblSettingsGOUNTIL_INPUT, "lblSettingsGOUNTIL_INPUT", "Input number for GOUNTIL command: ",
           cbxSettingsGOUNTIL_INPUT, "cbxSettingsGOUNTIL_INPUT", {"0", "1", "2", "3", "4", "5", "6", "7"},
           btnSettingsGoUntil, "btnSettingsGoUntil");

  chbxThermal_Error = Named(new QCheckBox(QStringLiteral("Thermal error"), Contents), "chbxThermal_Error");
  chbxSoftware_error = Named(new QCheckBox(QStringLiteral("Software error"), Contents), "chbxSoftware_error");
  chbxCMD_Error = Named(new QCheckBox(QStringLiteral("CMD error"), Contents), "chbxCMD_Error");
  chbxData_Error = Named(new QCheckBox(QStringLiteral("Data error"), Contents), "chbxData_Error");
  // With these two boxes checked, ErrorBits starts at 1 | 2 = 3.
  chbxThermal_Error->setChecked(true);
  chbxSoftware_error->setChecked(true);
  // One below the other: two side by side would make the panel wider than the room the motor
  // controls leave it.
  auto *boxes = new QWidget(Contents);
  auto *column = new QVBoxLayout(boxes);
  column->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox *box : {chbxThermal_Error, chbxSoftware_error, chbxCMD_Error, chbxData_Error}) {
    box->setParent(boxes);
    column->addWidget(box);
  }
  // The "Change" button of the error row sends ErrorBits.
  sBitBtn3 = change("sBitBtn3");
  // Its caption always stands above the boxes.
  auto *caption = new QLabel(QStringLiteral("DEENERGIZE MOTOR IN CASE OF:"), Contents);
  caption->setWordWrap(true);
  // CaptionAbove is true: even in three columns, this caption spans the full width above the
  // boxes.
  Rows_.push_back({caption, boxes, sBitBtn3, true});
  // All rows exist by now, so the first call can measure the three-column width and choose the
  // arrangement.
  FollowWidth();

  connect(btnHideShowParametersPanel1, &QPushButton::clicked, this, &TParameterPanel::HideShowRequested);
  connect(btnSettingsReadAllParameters, &QPushButton::clicked, this, [this] { btnSettingsReadAllParametersClick(); });
  connect(btnSettingsApplyAllParameters, &QPushButton::clicked, this, [this] { btnSettingsApplyAllParametersClick(); });
  connect(btnSettingsMaxSpeed, &QPushButton::clicked, this, [this] { btnSettingsMaxSpeedClick(); });
  connect(btnSettingsMinSpeed, &QPushButton::clicked, this, [this] { btnSettingsMinSpeedClick(); });
  connect(btnSettingsSetFSSPEED, &QPushButton::clicked, this, [this] { btnSettingsSetFSSPEEDClick(); });
  connect(btnSettingsACCEL, &QPushButton::clicked, this, [this] { btnSettingsACCELClick(); });
  connect(btnSettingsDECEL, &QPushButton::clicked, this, [this] { btnSettingsDECELClick(); });
  connect(btnSettingsSetCMINSpeed, &QPushButton::clicked, this, [this] { btnSettingsSetCMINSpeedClick(); });
  connect(btnSettingsEN_FS_Speed, &QPushButton::clicked, this, [this] { btnSettingsEN_FS_SpeedClick(); });
  connect(btnSettingsWorkCurrent, &QPushButton::clicked, this, [this] { btnSettingsWorkCurrentClick(); });
  connect(btnSettingsHoldCurrent, &QPushButton::clicked, this, [this] { btnSettingsHoldCurrentClick(); });
  connect(btnSettingsMicrostep, &QPushButton::clicked, this, [this] { btnSettingsMicrostepClick(); });
  connect(btnSettingsGoUntil, &QPushButton::clicked, this, [this] { btnSettingsGoUntilClick(); });
  connect(sBitBtn3, &QPushButton::clicked, this, [this] { sBitBtn3Click(); });
  // valueChanged also fires when code sets the position, so the captions follow values written by
  // the device-state setters as well as drags.
  connect(sliderCMIN_SPD_EN, &QSlider::valueChanged, this, [this] { sliderCMIN_SPD_ENChanging(); });
  connect(sliderFS_SW_EN, &QSlider::valueChanged, this, [this] { sliderFS_SW_ENChanging(); });
  connect(sliderCurrent_Work_ACC_DEC, &QSlider::valueChanged, this, [this] { sliderCurrent_Work_ACC_DECChanging(); });
}

void TParameterPanel::Arrange(bool inColumns) {
  // Resize events call this often. When the grid already has the wanted arrangement, nothing is
  // rebuilt.
  if (Grid_ && inColumns == InColumns_) return;
  InColumns_ = inColumns;
  if (Grid_) {
    Outer_->removeItem(Grid_);
    delete Grid_; // the controls stay; only their places go
  }
  Grid_ = new QGridLayout;
  Grid_->setHorizontalSpacing(Outer_->spacing());
  Outer_->addLayout(Grid_, 1);
  // Three columns hold caption, value and button. Two columns put the caption on its own line,
  // spanning both, above the value (column 0) and the button (column 1).
  const int columns = inColumns ? 3 : 2;
  int line = 0;
  if (inColumns) {
    // In columns, read and apply share the first line, with apply spanning columns 1 and 2.
    // Otherwise each takes its own left-aligned line.
    Grid_->addWidget(btnSettingsReadAllParameters, line, 0);
    Grid_->addWidget(btnSettingsApplyAllParameters, line++, 1, 1, 2);
  } else {
    Grid_->addWidget(btnSettingsReadAllParameters, line++, 0, 1, columns, Qt::AlignLeft);
    Grid_->addWidget(btnSettingsApplyAllParameters, line++, 0, 1, columns, Qt::AlignLeft);
  }
  for (const TRow &row : Rows_) {
    if (inColumns && !row.CaptionAbove) {
      Grid_->addWidget(row.Caption, line, 0);
      Grid_->addWidget(row.Value, line, 1);
      Grid_->addWidget(row.Button, line++, 2);
      continue;
    }
    // This serves two cases: caption-above rows in three columns (value spans columns 0-1, button
    // in 2) and every row in two columns (value in 0, button in 1).
    Grid_->addWidget(row.Caption, line++, 0, 1, columns);
    Grid_->addWidget(row.Value, line, 0, 1, columns - 1, inColumns ? Qt::Alignment() : Qt::AlignLeft);
    Grid_->addWidget(row.Button, line++, columns - 1);
  }
  // The empty stretching row below the last one keeps the rows packed at the top when the panel is
  // taller than they need.
  Grid_->setRowStretch(line, 1);
}

// Columns where the panel is wide enough for them also beside the vertical scroll bar, which
// comes and goes with the rows' height (captions wrap, and the driver's values change them).
void TParameterPanel::FollowWidth() {
  // A negative width means not measured yet; a font change sets it so. Measuring builds the
  // three-column grid and takes the least width of the whole outer row, handle and margins
  // included.
  if (ColumnsLeastWidth_ < 0) {
    Arrange(true);
    Grid_->invalidate(); // it keeps the sizes it last found until the next layout pass
    ColumnsLeastWidth_ = Outer_->totalMinimumSize().width();
  }
  // The bar's width is always counted, even while the bar is hidden. Otherwise its appearing could
  // leave the columns too narrow. Say the least width is 420, the bar 17 and the viewport 430: 437
  // > 430, so two columns.
  const int bar = verticalScrollBar()->sizeHint().width();
  Arrange(ColumnsLeastWidth_ + bar <= maximumViewportSize().width());
}

void TParameterPanel::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  FollowWidth();
}

// A font change alters caption widths. The buttons are narrowed again and the column width is
// measured afresh.
void TParameterPanel::changeEvent(QEvent *event) {
  QScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  for (const TRow &row : Rows_) NarrowToCaption(*row.Button);
  ColumnsLeastWidth_ = -1;
  FollowWidth();
}

// Every handler delivers its outcome here, with this panel's sink and prompt.
void TParameterPanel::Deliver(const TDirectOutcome &outcome) { DeliverDirectOutcome(outcome, Sink_, Prompt_); }

// Thermal is 1, software 2, CMD 4 and data 8. For example, thermal and data checked give 9.
int TParameterPanel::ErrorBits() const {
  return (chbxThermal_Error->isChecked() ? 1 : 0) | (chbxSoftware_error->isChecked() ? 2 : 0) |
         (chbxCMD_Error->isChecked() ? 4 : 0) | (chbxData_Error->isChecked() ? 8 : 0);
}

// Gathers the whole panel for ApplyAllCommand: the edit texts as they stand, the switch positions,
// the combo indexes and the error bits.
TPanelValues TParameterPanel::Values() const {
  TPanelValues v;
  v.MaxSpeed = EditSettingsMaxSpeed->text().toStdString();
  v.MinSpeed = EditSettingsMinSpeed->text().toStdString();
  v.FullStepSpeed = EditSettingsFullStepSpeed->text().toStdString();
  v.Accel = EditSettingsACCEL->text().toStdString();
  v.Decel = EditSettingsDECEL->text().toStdString();
  v.WorkCurrent = EditSettingsWORK_CURRENT->text().toStdString();
  v.HoldCurrent = EditSettingsHOLD_CURRENT->text().toStdString();
  v.MinSpeedAutoSlider = sliderCMIN_SPD_EN->value();
  v.FullStepSlider = sliderFS_SW_EN->value();
  v.CurrentSlider = sliderCurrent_Work_ACC_DEC->value();
  v.MicrostepItem = cbxSettingsMicrostepping->currentIndex();
  v.GoUntilInputItem = cbxSettingsGOUNTIL_INPUT->currentIndex();
  v.ErrorBits = ErrorBits();
  return v;
}

void TParameterPanel::btnSettingsReadAllParametersClick() {
  if (auto d = Device()) Deliver(ReadAllCommand(*d));
}

void TParameterPanel::btnSettingsApplyAllParametersClick() {
  if (auto d = Device()) Deliver(ApplyAllCommand(*d, Values()));
}

// The caller chooses the register name. The edit's text is passed unchanged to
// ParameterValueCommand.
void TParameterPanel::SendValue(const char *registerName, const QLineEdit &edit) {
  if (auto d = Device()) Deliver(ParameterValueCommand(*d, registerName, edit.text().toStdString()));
}

// The five speed and acceleration rows share SendValue. The two currents have their own commands
// below.
void TParameterPanel::btnSettingsMaxSpeedClick() { SendValue("SET_MAX_SPEED", *EditSettingsMaxSpeed); }
void TParameterPanel::btnSettingsMinSpeedClick() { SendValue("SET_MIN_SPEED", *EditSettingsMinSpeed); }
void TParameterPanel::btnSettingsSetFSSPEEDClick() { SendValue("SET_FS_SPEED", *EditSettingsFullStepSpeed); }
void TParameterPanel::btnSettingsACCELClick() { SendValue("SET_ACCEL", *EditSettingsACCEL); }
void TParameterPanel::btnSettingsDECELClick() { SendValue("SET_DECEL", *EditSettingsDECEL); }

void TParameterPanel::btnSettingsSetCMINSpeedClick() {
  // The switch position, 0 or 1, is sent as it is.
  if (auto d = Device()) Deliver(MinSpeedAutoCommand(*d, sliderCMIN_SPD_EN->value()));
}

void TParameterPanel::btnSettingsEN_FS_SpeedClick() {
  if (auto d = Device()) Deliver(FullStepSwitchCommand(*d, sliderFS_SW_EN->value()));
}

void TParameterPanel::btnSettingsWorkCurrentClick() {
  if (auto d = Device()) Deliver(WorkCurrentCommand(*d, EditSettingsWORK_CURRENT->text().toStdString()));
}

void TParameterPanel::btnSettingsHoldCurrentClick() {
  if (auto d = Device()) Deliver(HoldCurrentCommand(*d, EditSettingsHOLD_CURRENT->text().toStdString()));
}

void TParameterPanel::btnSettingsMicrostepClick() {
  if (auto d = Device()) Deliver(MicrostepCommand(*d, cbxSettingsMicrostepping->currentIndex()));
}

void TParameterPanel::btnSettingsGoUntilClick() {
  if (auto d = Device()) Deliver(GoUntilInputCommand(*d, cbxSettingsGOUNTIL_INPUT->currentIndex()));
}

void TParameterPanel::sBitBtn3Click() {
  if (auto d = Device()) Deliver(ErrorHandlingCommand(*d, ErrorBits()));
}

void TParameterPanel::sliderCMIN_SPD_ENChanging() {
  // Position 0 shows the text the row was built with, so the caption matches the switch from the
  // start.
  lblSettingsCalculateMinSpeed->setText(sliderCMIN_SPD_EN->value() == 0
                                            ? QStringLiteral("Calcuate optimal MIN speed for MOVE commands")
                                            : QStringLiteral("Use MIN_SPEED for MOVE commands"));
}

void TParameterPanel::sliderFS_SW_ENChanging() {
  lblSettingsFS_SW_EN->setText(sliderFS_SW_EN->value() == 0 ? QStringLiteral("Change to full step mode at FULL_STEP_SPEED")
                                                            : QStringLiteral("Disable full step mode at FULL_STEP_SPEED"));
}

void TParameterPanel::sliderCurrent_Work_ACC_DECChanging() {
  // At position 0 the caption names the acceleration and deceleration currents along with the work
  // current. At 1 it names the work current alone.
  lblSettingsWORK_CURRENT->setText(sliderCurrent_Work_ACC_DEC->value() == 0
                                       ? QStringLiteral("Work current = ACC/DEC current = ")
                                       : QStringLiteral("Work current = "));
}
