#include "FormMainParameterPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "AccessibleHint.h"
#include "LinkInterfaces.h"
#include "FormMainMotorControl.h"
#include "PanelHandleGlyph.h"
#include "UnitDeviceDesc.h"

namespace {

template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QSlider *TrackBar(QWidget *parent, const char *name) {
  auto *slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, 1);
  slider->setValue(0);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  slider->setFixedWidth(40);
  return slider;
}

} // namespace

TParameterPanel::TParameterPanel(IPrompt &prompt, QWidget *parent) : QScrollArea(parent), Prompt_(prompt) {
  setObjectName(QStringLiteral("scrbxSettings"));
  BuildControls();
}

void TParameterPanel::SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source) {
  DeviceSource_ = std::move(source);
}

std::shared_ptr<const TDeviceDescription> TParameterPanel::Device() const {
  return DeviceSource_ ? DeviceSource_() : nullptr;
}

void TParameterPanel::BuildControls() {
  Contents = new QWidget(this);
  Contents->setObjectName(QStringLiteral("scrbxSettingsContents"));
  Contents->setAutoFillBackground(true);
  QPalette grey = Contents->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  Contents->setPalette(grey);
  setWidget(Contents);
  setWidgetResizable(true);

  auto *outer = new QHBoxLayout(Contents);
  btnHideShowParametersPanel1 = Named(new QPushButton(Contents), "btnHideShowParametersPanel1");
  btnHideShowParametersPanel1->setFixedWidth(16);
  btnHideShowParametersPanel1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  SetPictureButtonHint(*btnHideShowParametersPanel1, QStringLiteral("Hide the driver parameters"));
  // Seen only while the panel is open: it closes it.
  ShowPanelHandleGlyph(*btnHideShowParametersPanel1, true);
  outer->addWidget(btnHideShowParametersPanel1);
  auto *grid = new QGridLayout;
  outer->addLayout(grid, 1);

  auto change = [this](const char *name) {
    auto *button = Named(new QPushButton(QStringLiteral("Change"), Contents), name);
    return button;
  };
  int line = 0;

  btnSettingsReadAllParameters =
      Named(new QPushButton(QStringLiteral("Read parameters"), Contents), "btnSettingsReadAllParameters");
  btnSettingsApplyAllParameters =
      Named(new QPushButton(QStringLiteral("Apply all parameters"), Contents), "btnSettingsApplyAllParameters");
  grid->addWidget(btnSettingsReadAllParameters, line, 0);
  grid->addWidget(btnSettingsApplyAllParameters, line, 1, 1, 2);
  ++line;

  // The numeric rows: label, edit with its up-down, "Change".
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
    auto *input = new QHBoxLayout;
    input->setSpacing(0);
    input->addWidget(edit);
    input->addWidget(upDown);
    input->addStretch();
    grid->addWidget(label, line, 0);
    grid->addLayout(input, line, 1);
    grid->addWidget(button, line, 2);
    ConnectClassEdit(*edit, [this] { return Device(); });
    ConnectClassUpDown(*upDown, [this] { return Device(); });
    ++line;
  };
  auto switchRow = [&](QLabel *&label, const char *labelName, const char *labelText, QSlider *&slider,
                       const char *sliderName, QPushButton *&button, const char *buttonName) {
    label = Named(new QLabel(QString::fromLatin1(labelText), Contents), labelName);
    label->setWordWrap(true);
    slider = TrackBar(Contents, sliderName);
    label->setBuddy(slider); // the label reads what the track bar's position means
    button = change(buttonName);
    grid->addWidget(label, line, 0);
    grid->addWidget(slider, line, 1);
    grid->addWidget(button, line, 2);
    ++line;
  };
  auto comboRow = [&](QLabel *&label, const char *labelName, const char *labelText, QComboBox *&combo,
                      const char *comboName, const QStringList &items, QPushButton *&button, const char *buttonName) {
    label = Named(new QLabel(QString::fromLatin1(labelText), Contents), labelName);
    label->setWordWrap(true);
    combo = Named(new QComboBox(Contents), comboName);
    combo->addItems(items);
    combo->setCurrentIndex(0);
    button = change(buttonName);
    grid->addWidget(label, line, 0);
    grid->addWidget(combo, line, 1);
    grid->addWidget(button, line, 2);
    ConnectComboExit(*combo);
    ++line;
  };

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
  sliderCurrent_Work_ACC_DEC->setVisible(false);
  sliderCurrent_Work_ACC_DEC->setAccessibleName(QStringLiteral("ACC/DEC current follows the work current"));
  numberRow(lblSettingsHOLD_CURRENT, "lblSettingsHOLD_CURRENT", "Holding current = ", EditSettingsHOLD_CURRENT,
            "EditSettingsHOLD_CURRENT", "1200", UpDownSettingsHOLD_CURRENT, "UpDownSettingsHOLD_CURRENT",
            btnSettingsHoldCurrent, "btnSettingsHoldCurrent");
  comboRow(lblSettingsMICRO, "lblSettingsMICRO", "Microstepping: ", cbxSettingsMicrostepping, "cbxSettingsMicrostepping",
           {"1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/128", "1/256"}, btnSettingsMicrostep, "btnSettingsMicrostep");
  comboRow(lblSettingsGOUNTIL_INPUT, "lblSettingsGOUNTIL_INPUT", "Input number for GOUNTIL command: ",
           cbxSettingsGOUNTIL_INPUT, "cbxSettingsGOUNTIL_INPUT", {"0", "1", "2", "3", "4", "5", "6", "7"},
           btnSettingsGoUntil, "btnSettingsGoUntil");

  grid->addWidget(new QLabel(QStringLiteral("DEENERGIZE MOTOR IN CASE OF:"), Contents), line++, 0, 1, 3);
  auto *boxes = new QGridLayout;
  chbxThermal_Error = Named(new QCheckBox(QStringLiteral("Thermal error"), Contents), "chbxThermal_Error");
  chbxSoftware_error = Named(new QCheckBox(QStringLiteral("Software error"), Contents), "chbxSoftware_error");
  chbxCMD_Error = Named(new QCheckBox(QStringLiteral("CMD error"), Contents), "chbxCMD_Error");
  chbxData_Error = Named(new QCheckBox(QStringLiteral("Data error"), Contents), "chbxData_Error");
  chbxThermal_Error->setChecked(true);
  chbxSoftware_error->setChecked(true);
  // One below the other: two side by side would make the panel wider than the room the motor
  // controls leave it.
  boxes->addWidget(chbxThermal_Error, 0, 0);
  boxes->addWidget(chbxSoftware_error, 1, 0);
  boxes->addWidget(chbxCMD_Error, 2, 0);
  boxes->addWidget(chbxData_Error, 3, 0);
  sBitBtn3 = change("sBitBtn3");
  grid->addLayout(boxes, line, 0, 1, 2);
  grid->addWidget(sBitBtn3, line, 2);
  ++line;
  grid->setRowStretch(line, 1);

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
  connect(sliderCMIN_SPD_EN, &QSlider::valueChanged, this, [this] { sliderCMIN_SPD_ENChanging(); });
  connect(sliderFS_SW_EN, &QSlider::valueChanged, this, [this] { sliderFS_SW_ENChanging(); });
  connect(sliderCurrent_Work_ACC_DEC, &QSlider::valueChanged, this, [this] { sliderCurrent_Work_ACC_DECChanging(); });
}

void TParameterPanel::Deliver(const TDirectOutcome &outcome) { DeliverDirectOutcome(outcome, Sink_, Prompt_); }

int TParameterPanel::ErrorBits() const {
  return (chbxThermal_Error->isChecked() ? 1 : 0) | (chbxSoftware_error->isChecked() ? 2 : 0) |
         (chbxCMD_Error->isChecked() ? 4 : 0) | (chbxData_Error->isChecked() ? 8 : 0);
}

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

void TParameterPanel::SendValue(const char *registerName, const QLineEdit &edit) {
  if (auto d = Device()) Deliver(ParameterValueCommand(*d, registerName, edit.text().toStdString()));
}

void TParameterPanel::btnSettingsMaxSpeedClick() { SendValue("SET_MAX_SPEED", *EditSettingsMaxSpeed); }
void TParameterPanel::btnSettingsMinSpeedClick() { SendValue("SET_MIN_SPEED", *EditSettingsMinSpeed); }
void TParameterPanel::btnSettingsSetFSSPEEDClick() { SendValue("SET_FS_SPEED", *EditSettingsFullStepSpeed); }
void TParameterPanel::btnSettingsACCELClick() { SendValue("SET_ACCEL", *EditSettingsACCEL); }
void TParameterPanel::btnSettingsDECELClick() { SendValue("SET_DECEL", *EditSettingsDECEL); }

void TParameterPanel::btnSettingsSetCMINSpeedClick() {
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
  lblSettingsCalculateMinSpeed->setText(sliderCMIN_SPD_EN->value() == 0
                                            ? QStringLiteral("Calcuate optimal MIN speed for MOVE commands")
                                            : QStringLiteral("Use MIN_SPEED for MOVE commands"));
}

void TParameterPanel::sliderFS_SW_ENChanging() {
  lblSettingsFS_SW_EN->setText(sliderFS_SW_EN->value() == 0 ? QStringLiteral("Change to full step mode at FULL_STEP_SPEED")
                                                            : QStringLiteral("Disable full step mode at FULL_STEP_SPEED"));
}

void TParameterPanel::sliderCurrent_Work_ACC_DECChanging() {
  lblSettingsWORK_CURRENT->setText(sliderCurrent_Work_ACC_DEC->value() == 0
                                       ? QStringLiteral("Work current = ACC/DEC current = ")
                                       : QStringLiteral("Work current = "));
}
