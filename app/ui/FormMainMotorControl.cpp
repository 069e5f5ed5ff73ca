/*
 * Builds the motor-control page and runs its direct motor commands: a group box of go-home,
 * displacement, go-to-coordinate, go-until, run, stop and speed-parameter controls, a
 * driver-parameter panel laid over its right part, and a warning panel that covers the whole page.
 * Each command handler asks the device source for the current device description, turns the edits'
 * text or the sliders' positions into a command with the shared builders, and passes the outcome
 * to Deliver. Deliver forwards it with the command sink and prompt and keeps the last motion
 * command for Reverse. The free functions in the middle tie named edits, up-downs and combos to
 * their value rules by object name. The sink, device, drive-state and go-until store sources are
 * set after construction; until the device source yields a device, the command handlers do
 * nothing.
 */
#include "FormMainMotorControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "LinkInterfaces.h"
#include "FormMainParameterPanel.h"
#include "EditRoom.h"
#include "PanelHandleGlyph.h"
#include "PictureOnFirstUse.h"
#include "AccessibleHint.h"
#include "UnitDeviceDesc.h"

namespace {

// Object names are not cosmetic here: EditClassOf, EditNameForUpDown and findChild look controls
// up by them, so a renamed widget loses its value rules.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The object name is set only when one is given; unnamed captions such as "X=" or "S=" are plain
// text.
QLabel *Caption(const QString &text, QWidget *parent, const char *name = nullptr) {
  auto *label = new QLabel(text, parent);
  if (name) label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Tool button with a 32 x 32 icon and a hint set through SetPictureButtonHint; the caller connects
// its click.
QToolButton *PictureButton(QWidget *parent, const char *name, const QIcon &picture, const QString &hint) {
  auto *button = Named(new QToolButton(parent), name);
  button->setIcon(picture);
  button->setIconSize(QSize(32, 32));
  SetPictureButtonHint(*button, hint);
  return button;
}

// A two-position switch: range 0 to 1, page step 1, so a click in the groove moves it straight to
// the other end. Every go-until handler reads 0 as the first choice (rising edge, smooth stop,
// check at start) and 1 as the other.
QSlider *TrackBar(Qt::Orientation orientation, QWidget *parent, const char *name) {
  auto *slider = Named(new QSlider(orientation, parent), name);
  slider->setRange(0, 1);
  slider->setValue(0);
  slider->setPageStep(1);
  slider->setTickPosition(QSlider::NoTicks);
  return slider;
}

// The starting text is Latin-1; the width is capped at 110 unless KeepRoomFor later asks for more.
QLineEdit *NumberEdit(QWidget *parent, const char *name, const char *text) {
  auto *edit = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
  edit->setMaximumWidth(110);
  return edit;
}

// A group box whose vertical layout starts with a bold heading label; every Build...Area casts
// area->layout() back to QVBoxLayout and appends its rows below the heading, so the layout kind
// must stay vertical.
QGroupBox *Area(const QString &heading, QWidget *parent) {
  auto *box = new QGroupBox(parent);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 4, 6, 4);
  auto *title = new QLabel(heading, box);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  return box;
}

// The picture of a go-until command: the program's own resource of that name when it carries
// one, else a drawing of the motion. Above, the input with its rising or falling edge (a dot
// at its start when its level is checked before the motor moves); below, the speed, which the
// edge ends with a hard drop or a smooth ramp; a dashed line marks the edge's moment.
QPixmap GoUntilPicture(int code) {
  // A resource ":/GOUNTIL_CMD<code>" wins over the drawing; only when none exists is a 140 x 70
  // picture painted, the size the picture label is fixed to.
  const QString name = QStringLiteral("GOUNTIL_CMD%1").arg(code);
  if (QFile::exists(QStringLiteral(":/") + name)) return QPixmap(QStringLiteral(":/") + name);
  QPixmap pixmap(140, 70);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The drawing reads the code alone: code 10 is falling, hence a hard stop, and even, so no start
  // dot; code 7 is rising, hard stop, odd, so dotted; code 5 is rising, smooth, dotted.
  const bool falling = code >= 9;
  const bool hardStop = code == 7 || code == 8 || falling;
  const bool checkAtStart = code % 2 == 1;
  // The edge sits at x 62 of a 10 to 130 span; the input is drawn between y 8 and 28, the speed
  // between 42 and the standstill line at 62.
  constexpr int left = 10, edge = 62, right = 130;
  constexpr int high = 8, low = 28;            // the input's levels
  constexpr int speed = 42, standstill = 62;   // the speed's levels

  // Dashed grey line at the edge's moment from y 4 to 66, then the grey zero-speed baseline.
  painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
  painter.drawLine(edge, 4, edge, standstill + 4);
  painter.setPen(QPen(QColor(160, 160, 160), 1));
  painter.drawLine(left, standstill, right, standstill);

  painter.setPen(QPen(Qt::darkBlue, 2));
  // A rising edge goes from low (28) to high (8) in screen rows, a falling one the other way.
  const int before = falling ? high : low, after = falling ? low : high;
  painter.drawLine(left, before, edge, before);
  painter.drawLine(edge, before, edge, after);
  painter.drawLine(edge, after, right, after);
  // The edge's direction.
  const int tip = (high + low) / 2 + (falling ? 4 : -4), back = falling ? -5 : 5;
  // Arrowhead on the edge: rising gives tip y 14 with arms back to 19, pointing up; falling gives
  // tip 22 with arms to 17, pointing down.
  painter.drawLine(edge, tip, edge - 4, tip + back);
  painter.drawLine(edge, tip, edge + 4, tip + back);
  // The brush is reset after the dot so later shapes stay unfilled.
  if (checkAtStart) {
    painter.setBrush(Qt::darkBlue);
    painter.drawEllipse(QPoint(left, before), 3, 3);
    painter.setBrush(Qt::NoBrush);
  }

  painter.setPen(QPen(Qt::darkRed, 2));
  painter.drawLine(left, speed, edge, speed);
  // A hard stop drops straight down at x 62; a smooth stop ramps from (62, 42) to (96, 62) and
  // then runs along the standstill line to 130.
  painter.drawLine(edge, speed, hardStop ? edge : edge + 34, standstill);
  if (!hardStop) painter.drawLine(edge + 34, standstill, right, standstill);
  return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Up-down

TUpDown::TUpDown(QWidget *parent)
    : QAbstractSlider(parent), Up_(new QToolButton(this)), Down_(new QToolButton(this)) {
  setRange(INT_MIN, INT_MAX);
  // The up-down never takes the focus, so clicking it leaves the focus and cursor in the edit
  // beside it.
  setFocusPolicy(Qt::NoFocus);
  Up_->setArrowType(Qt::UpArrow);
  Down_->setArrowType(Qt::DownArrow);
  // Holding a button repeats its clicked signal, and each repeat emits one Clicked step.
  Up_->setAutoRepeat(true);
  Down_->setAutoRepeat(true);
  // Clicked carries true for the upper button and false for the lower; the slider value itself is
  // not used for stepping.
  connect(Up_, &QToolButton::clicked, this, [this] { emit Clicked(true); });
  connect(Down_, &QToolButton::clicked, this, [this] { emit Clicked(false); });
  // 18 x 26 gives each arrow button a half of 13 pixels.
  setFixedSize(18, 26);
}

// For "Displacement" the names become "Displacement up-down", "Displacement up" and "Displacement
// down".
void TUpDown::NameAfter(const QString &value) {
  setAccessibleName(value + QStringLiteral(" up-down"));
  Up_->setAccessibleName(value + QStringLiteral(" up"));
  Down_->setAccessibleName(value + QStringLiteral(" down"));
}

void TUpDown::resizeEvent(QResizeEvent *event) {
  QAbstractSlider::resizeEvent(event);
  // On an odd height the lower button takes the extra pixel: 27 would give 13 and 14.
  const int half = height() / 2;
  Up_->setGeometry(0, 0, width(), half);
  Down_->setGeometry(0, half, width(), height() - half);
}

// Ignored wheel and key events pass on to the parent instead of changing the slider's value.
void TUpDown::wheelEvent(QWheelEvent *event) { event->ignore(); }
void TUpDown::keyPressEvent(QKeyEvent *event) { event->ignore(); }

// ---------------------------------------------------------------------------------------------
// The numeric edits shared with the parameter panel

void EditSettingsExit(QLineEdit &edit, const TDeviceDescription &device) {
  // The class comes from the edit's object name; an edit with no known class is left as typed.
  auto editClass = EditClassOf(edit.objectName().toStdString());
  if (!editClass) return;
  // The text is replaced by RepairEditText's result for the class's limits on that device.
  const std::string text = RepairEditText(edit.text().toStdString(), EditClassLimits(device, *editClass));
  // The text is set only when it differs, so an unchanged value emits no textChanged and keeps the
  // cursor where it is.
  if (QString::fromStdString(text) != edit.text()) edit.setText(QString::fromStdString(text));
}

void UpDownSettingsClick(TUpDown &upDown, bool up, const TDeviceDescription &device) {
  // The edit is found by its derived name anywhere in the up-down's window, not only among its
  // siblings; with no such edit or no class for it, nothing happens.
  const QString editName = QString::fromStdString(EditNameForUpDown(upDown.objectName().toStdString()));
  auto *edit = upDown.window()->findChild<QLineEdit *>(editName);
  if (!edit) return;
  auto editClass = EditClassOf(editName.toStdString());
  if (!editClass) return;
  // StepEditText gets the current text, the class's limits and the direction, and its result
  // replaces the text.
  edit->setText(QString::fromStdString(StepEditText(edit->text().toStdString(),
                                                    EditClassLimits(device, *editClass), up)));
}

void KeepComboOnValidItem(QComboBox &combo) {
  // The "Tag" property holds the index last kept for this combo; ConnectComboExit sets it first.
  int kept = combo.property("Tag").toInt();
  int index = combo.currentIndex();
  // In an editable combo, typed text that matches no item counts as index -1.
  if (combo.isEditable() && combo.findText(combo.currentText()) < 0) index = -1;
  index = KeepValidComboItem(index, kept);
  // The index KeepValidComboItem returns is applied only when it is below the item count.
  if (index < combo.count()) combo.setCurrentIndex(index);
  // Whatever kept holds after the call is stored as the combo's new "Tag".
  combo.setProperty("Tag", kept);
}

namespace {

// Runs a rule when a watched control loses the focus.
class TFocusOutHook final : public QObject {
public:
  TFocusOutHook(QObject *parent, std::function<void()> onExit) : QObject(parent), OnExit_(std::move(onExit)) {}

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    // Returning false lets the focus-out event still reach the watched control after the rule has
    // run.
    if (event->type() == QEvent::FocusOut) OnExit_();
    return false;
  }

private:
  std::function<void()> OnExit_;
};

} // namespace

void ConnectClassEdit(QLineEdit &edit, TDeviceSource device) {
  // The edit is both the sender and the connection's context, so the connection ends with the edit
  // and the captured reference is not used after it is gone.
  QObject::connect(&edit, &QLineEdit::editingFinished, &edit, [&edit, device] {
    // An empty device source or one that returns no device makes leaving the edit a no-op.
    if (auto d = device ? device() : nullptr) EditSettingsExit(edit, *d);
  });
}

void ConnectClassUpDown(TUpDown &upDown, TDeviceSource device) {
  // Same rule for the up-down: no device, no step.
  QObject::connect(&upDown, &TUpDown::Clicked, &upDown, [&upDown, device](bool up) {
    if (auto d = device ? device() : nullptr) UpDownSettingsClick(upDown, up, *d);
  });
}

void ConnectComboExit(QComboBox &combo) {
  // The current index becomes the first kept one, so call this after the items and the starting
  // index are set.
  combo.setProperty("Tag", combo.currentIndex());
  // The hook is a child of the combo and is deleted with it.
  combo.installEventFilter(new TFocusOutHook(&combo, [&combo] { KeepComboOnValidItem(combo); }));
}

// ---------------------------------------------------------------------------------------------
// The page

TMotorControlPage::TMotorControlPage(IPrompt &prompt, QWidget *parent) : QWidget(parent), Prompt_(prompt) {
  setObjectName(QStringLiteral("MotorControlPage"));
  // BuildControls must run first: the slider handler below reads the sliders and writes the
  // picture label it creates.
  BuildControls();
  // Shows the first go-until picture; GoUntilStore_ is still empty here, so no code is stored yet.
  sliderSettingsGoUntilChange();
}

TMotorControlPage::~TMotorControlPage() = default;

void TMotorControlPage::SetCommandSink(IDirectCommandSink *sink) {
  // The page and its parameter panel send through the same sink.
  Sink_ = sink;
  scrbxSettings->SetCommandSink(sink);
}

void TMotorControlPage::SetDeviceSource(TDeviceSource source) {
  // The panel gets its own copy of the source, so both ask for the device at the time of each
  // action.
  DeviceSource_ = std::move(source);
  scrbxSettings->SetDeviceSource(DeviceSource_);
}

void TMotorControlPage::SetDriveStateSource(std::function<TDriveState()> source) {
  DriveStateSource_ = std::move(source);
}

void TMotorControlPage::SetGoUntilCommandStore(std::function<void(uint8_t)> store) {
  GoUntilStore_ = std::move(store);
}

std::shared_ptr<const TDeviceDescription> TMotorControlPage::Device() const {
  // Nullptr without a source; every command handler tests this before building a command.
  return DeviceSource_ ? DeviceSource_() : nullptr;
}

void TMotorControlPage::BuildControls() {
  // Column 0 holds go-home, displacement and coordinate in rows 0 to 2, go-until spans those rows
  // in column 1, run and stop share row 3, and the speed parameters span both columns in row 4.
  grbxMotorControlMove = Named(new QGroupBox(this), "grbxMotorControlMove");
  auto *grid = new QGridLayout(grbxMotorControlMove);
  grid->addWidget(BuildGoHomeArea(), 0, 0);
  grid->addWidget(BuildMoveArea(), 1, 0);
  grid->addWidget(BuildCoordinateArea(), 2, 0);
  grid->addWidget(BuildGoUntilArea(), 0, 1, 3, 1);
  grid->addWidget(BuildRunArea(), 3, 0);
  grid->addWidget(BuildStopArea(), 3, 1);
  grid->addWidget(BuildSpeedParameterArea(), 4, 0, 1, 2);
  // Row 5 and column 2 take the spare room, keeping the controls packed at the top left.
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(2, 1);
  btnHideShowParametersPanel = Named(new QPushButton(grbxMotorControlMove), "btnHideShowParametersPanel");
  btnHideShowParametersPanel->setFixedWidth(16);
  btnHideShowParametersPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  SetPictureButtonHint(*btnHideShowParametersPanel, QStringLiteral("Driver parameters"));
  ShowPanelHandleGlyph(*btnHideShowParametersPanel, false);
  // The thin handle button runs down column 3 over rows 0 to 5.
  grid->addWidget(btnHideShowParametersPanel, 0, 3, 6, 1);
  connect(btnHideShowParametersPanel, &QPushButton::clicked, this, [this] { btnHideShowParametersPanelClick(); });

  // The panel is a child of the page, not of the group box, so it can be laid over the controls;
  // it starts hidden.
  scrbxSettings = new TParameterPanel(Prompt_, this);
  scrbxSettings->setVisible(false);
  connect(scrbxSettings, &TParameterPanel::HideShowRequested, this, [this] { btnHideShowParametersPanelClick(); });

  // The warning panel is filled with its background so it hides the controls it covers.
  pnlWarningLabel = Named(new QWidget(this), "pnlWarningLabel");
  pnlWarningLabel->setAutoFillBackground(true);
  auto *warningLayout = new QVBoxLayout(pnlWarningLabel);
  lblMotorControlRunStopWorning = Caption(
      QStringLiteral("Motor control is possible in RUN mode only. Turn the controller to RUN mode."), pnlWarningLabel,
      "lblMotorControlRunStopWorning");
  QFont bold = lblMotorControlRunStopWorning->font();
  bold.setBold(true);
  lblMotorControlRunStopWorning->setFont(bold);
  QPalette red = lblMotorControlRunStopWorning->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  lblMotorControlRunStopWorning->setPalette(red);
  lblMotorControlRunStopWorning->setAlignment(Qt::AlignCenter);
  lblMotorControlRunStopWorning->setWordWrap(true);
  warningLayout->addWidget(lblMotorControlRunStopWorning);
  // The page watches the warning panel's showing and hiding to enable or disable what lies beneath
  // it.
  pnlWarningLabel->installEventFilter(this);

  // The page's minimum is the controls' preferred size, so the controls are never squeezed under
  // the panel's area.
  setMinimumSize(grbxMotorControlMove->sizeHint());
  // Layers are placed before FollowWarning reads the warning panel's state.
  ArrangeLayers();
  FollowWarning();
}

QWidget *TMotorControlPage::BuildGoHomeArea() {
  QGroupBox *area = Area(QStringLiteral("Go to Zero position:"), grbxMotorControlMove);
  auto *row = new QHBoxLayout;
  btnGoHomeBackward = PictureButton(area, "btnGoHomeBackward", Pictures_.Get(QStyle::SP_MediaSeekBackward),
                                    QStringLiteral("Go home backward"));
  btnGoHomeForward = PictureButton(area, "btnGoHomeForward", Pictures_.Get(QStyle::SP_MediaSeekForward),
                                   QStringLiteral("Go home forward"));
  row->addWidget(btnGoHomeBackward);
  row->addWidget(Caption(QStringLiteral("X=0"), area));
  row->addWidget(btnGoHomeForward);
  row->addStretch();
  static_cast<QVBoxLayout *>(area->layout())->addLayout(row);
  connect(btnGoHomeForward, &QToolButton::clicked, this, [this] { btnGoHomeForwardClick(); });
  connect(btnGoHomeBackward, &QToolButton::clicked, this, [this] { btnGoHomeBackwardClick(); });
  return area;
}

QWidget *TMotorControlPage::BuildMoveArea() {
  QGroupBox *area = Area(QStringLiteral("Displacement:"), grbxMotorControlMove);
  auto *row = new QHBoxLayout;
  btnMoveBackward = PictureButton(area, "btnMoveBackward", Pictures_.Get(QStyle::SP_ArrowLeft),
                                  QStringLiteral("Move backward"));
  btnMoveForward = PictureButton(area, "btnMoveForward", Pictures_.Get(QStyle::SP_ArrowRight),
                                 QStringLiteral("Move forward"));
  // The displacement starts at 0; its text goes unchanged to MoveCommand.
  editMoveValue = NumberEdit(area, "editMoveValue", "0");
  KeepRoomFor(*editMoveValue, LongestNumberText(INT32_MIN, INT32_MAX)); // any signed 32-bit number
  editMoveValue->setAccessibleName(QStringLiteral("Displacement"));
  UpDownMoveValue = Named(new TUpDown(area), "UpDownMoveValue");
  UpDownMoveValue->NameAfter(QStringLiteral("Displacement"));
  row->addWidget(btnMoveBackward);
  row->addWidget(Caption(QStringLiteral("S="), area));
  row->addWidget(editMoveValue);
  row->addWidget(UpDownMoveValue);
  row->addWidget(btnMoveForward);
  row->addStretch();
  static_cast<QVBoxLayout *>(area->layout())->addLayout(row);
  connect(btnMoveForward, &QToolButton::clicked, this, [this] { btnMoveForwardClick(); });
  connect(btnMoveBackward, &QToolButton::clicked, this, [this] { btnMoveBackwardClick(); });
  connect(UpDownMoveValue, &TUpDown::Clicked, this, [this](bool up) { UpDownMoveValueClick(up); });
  return area;
}

QWidget *TMotorControlPage::BuildCoordinateArea() {
  QGroupBox *area = Area(QStringLiteral("Go to coordunate:"), grbxMotorControlMove);
  auto *row = new QHBoxLayout;
  BtnGotoCoordinateBackward = PictureButton(area, "BtnGotoCoordinateBackward", Pictures_.Get(QStyle::SP_ArrowBack),
                                            QStringLiteral("Go to the coordinate backward"));
  BtnGotoCoordinateForward = PictureButton(area, "BtnGotoCoordinateForward", Pictures_.Get(QStyle::SP_ArrowForward),
                                           QStringLiteral("Go to the coordinate forward"));
  EditMoveCoordinate = NumberEdit(area, "EditMoveCoordinate", "0");
  KeepRoomFor(*EditMoveCoordinate, LongestNumberText(INT32_MIN, INT32_MAX));
  EditMoveCoordinate->setAccessibleName(QStringLiteral("Coordinate"));
  UpDownMoveCoordinate = Named(new TUpDown(area), "UpDownMoveCoordinate");
  UpDownMoveCoordinate->NameAfter(QStringLiteral("Coordinate"));
  // While checked, only the forward goto button stays visible.
  chbxMoveShortestWay = Named(new QCheckBox(QStringLiteral("Shortest way"), area), "chbxMoveShortestWay");
  row->addWidget(BtnGotoCoordinateBackward);
  row->addWidget(Caption(QStringLiteral("X="), area));
  row->addWidget(EditMoveCoordinate);
  row->addWidget(UpDownMoveCoordinate);
  row->addWidget(BtnGotoCoordinateForward);
  row->addWidget(chbxMoveShortestWay);
  row->addStretch();
  static_cast<QVBoxLayout *>(area->layout())->addLayout(row);
  connect(BtnGotoCoordinateForward, &QToolButton::clicked, this, [this] { BtnGotoCoordinateForwardClick(); });
  connect(BtnGotoCoordinateBackward, &QToolButton::clicked, this, [this] { BtnGotoCoordinateBackwardClick(); });
  connect(chbxMoveShortestWay, &QCheckBox::clicked, this, [this] { chbxMoveShortestWayClick(); });
  connect(UpDownMoveCoordinate, &TUpDown::Clicked, this, [this](bool up) { UpDownMoveCoordinateClick(up); });
  return area;
}

QWidget *TMotorControlPage::BuildGoUntilArea() {
  QGroupBox *area = Area(QStringLiteral("Go until:"), grbxMotorControlMove);
  auto *layout = static_cast<QVBoxLayout *>(area->layout());
  // The label only holds the go-until picture; its size matches the 140 x 70 drawing.
  imgSettingsGoUntil = Caption(QString(), area, "imgSettingsGoUntil");
  imgSettingsGoUntil->setFixedSize(140, 70);
  layout->addWidget(imgSettingsGoUntil);

  auto *bars = new QHBoxLayout;
  sliderSettingsSmoothHardStop = TrackBar(Qt::Vertical, area, "sliderSettingsSmoothHardStop");
  lblSettingsSmoothStop = Caption(QStringLiteral("Smooth stop"), area, "lblSettingsSmoothStop");
  sliderSettingsRisingFallingEdge = TrackBar(Qt::Vertical, area, "sliderSettingsRisingFallingEdge");
  lblSettingsRisingFallingEdge = Caption(QStringLiteral("Rising edge"), area, "lblSettingsRisingFallingEdge");
  // The labels beside the track bars name them, as they read for the position.
  lblSettingsRisingFallingEdge->setBuddy(sliderSettingsRisingFallingEdge);
  lblSettingsSmoothStop->setBuddy(sliderSettingsSmoothHardStop);
  bars->addWidget(sliderSettingsRisingFallingEdge);
  bars->addWidget(lblSettingsRisingFallingEdge);
  bars->addWidget(sliderSettingsSmoothHardStop);
  bars->addWidget(lblSettingsSmoothStop);
  bars->addStretch();
  layout->addLayout(bars);

  auto *check = new QHBoxLayout;
  // A 40-pixel horizontal switch; 0 reads as check the input level at start.
  sliderSettingsCheckInputState = TrackBar(Qt::Horizontal, area, "sliderSettingsCheckInputState");
  sliderSettingsCheckInputState->setFixedWidth(40);
  lblSettingsCheckStartLevel = Caption(QStringLiteral("Check input level at start"), area, "lblSettingsCheckStartLevel");
  lblSettingsCheckStartLevel->setBuddy(sliderSettingsCheckInputState);
  check->addWidget(sliderSettingsCheckInputState);
  check->addWidget(lblSettingsCheckStartLevel);
  check->addStretch();
  layout->addLayout(check);

  auto *input = new QHBoxLayout;
  cbxSW_Input = Named(new QComboBox(area), "cbxSW_Input");
  // Items 0 to 7, so the current index is the input number passed to GoUntilCommand.
  for (int i = 0; i < 8; ++i) cbxSW_Input->addItem(QString::number(i));
  cbxSW_Input->setCurrentIndex(0);
  btnGoUntil = Named(new QPushButton(area), "btnGoUntil");
  btnGoUntil->setIcon(Pictures_.Get(QStyle::SP_MediaPlay));
  SetPictureButtonHint(*btnGoUntil, QStringLiteral("Go until"));
  input->addWidget(Caption(QStringLiteral("Input number: "), area));
  input->addWidget(cbxSW_Input);
  input->addWidget(btnGoUntil);
  input->addStretch();
  layout->addLayout(input);
  layout->addStretch();

  // Each slider updates its own label and then the shared picture and code.
  connect(sliderSettingsRisingFallingEdge, &QSlider::valueChanged, this,
          [this] { sliderSettingsRisingFallingEdgeChanging(); });
  connect(sliderSettingsSmoothHardStop, &QSlider::valueChanged, this, [this] { sliderSettingsSmoothHardStopChanging(); });
  connect(sliderSettingsCheckInputState, &QSlider::valueChanged, this,
          [this] { sliderSettingsCheckInputStateChanging(); });
  connect(btnGoUntil, &QPushButton::clicked, this, [this] { btnGoUntilClick(); });
  // Leaving the input combo brings it back to a valid item.
  ConnectComboExit(*cbxSW_Input);
  return area;
}

QWidget *TMotorControlPage::BuildRunArea() {
  QGroupBox *area = Area(QStringLiteral("Run:"), grbxMotorControlMove);
  auto *layout = static_cast<QVBoxLayout *>(area->layout());
  auto *buttons = new QHBoxLayout;
  btnSpeedDown = PictureButton(area, "btnSpeedDown", Pictures_.Get(QStyle::SP_ArrowDown),
                               QStringLiteral("Speed down"));
  btnRunBackward = PictureButton(area, "btnRunBackward", Pictures_.Get(QStyle::SP_MediaSeekBackward),
                                 QStringLiteral("Run backward"));
  btnRunForward = PictureButton(area, "btnRunForward", Pictures_.Get(QStyle::SP_MediaSeekForward),
                                QStringLiteral("Run forward"));
  btnSpeedUp = PictureButton(area, "btnSpeedUp", Pictures_.Get(QStyle::SP_ArrowUp), QStringLiteral("Speed up"));
  btnRunReverse = Named(new QPushButton(QStringLiteral("Reverse"), area), "btnRunReverse");
  for (QWidget *w : std::initializer_list<QWidget *>{btnSpeedDown, btnRunBackward, btnRunForward, btnSpeedUp, btnRunReverse})
    buttons->addWidget(w);
  buttons->addStretch();
  layout->addLayout(buttons);

  auto *values = new QHBoxLayout;
  // The acceleration and deceleration edits are disabled; their text is only passed to
  // AccelStepCommand when the up-downs are clicked.
  editRun_Accel = Named(new QLineEdit(QStringLiteral("Acceleration = 10"), area), "editRun_Accel");
  editRun_Accel->setEnabled(false);
  editRun_Accel->setAccessibleName(QStringLiteral("Acceleration"));
  // The driver's replies write the 16-bit register's value.
  KeepRoomFor(*editRun_Accel, QStringLiteral("Acceleration = 65535"));
  UpDownRunACCEL = Named(new TUpDown(area), "UpDownRunACCEL");
  UpDownRunACCEL->NameAfter(QStringLiteral("Acceleration"));
  // A sunken, disabled caption that only shows the maximum speed text.
  pnlRun_Max_Speed = Caption(QStringLiteral("100 pulse/sec"), area, "pnlRun_Max_Speed");
  pnlRun_Max_Speed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlRun_Max_Speed->setAlignment(Qt::AlignCenter);
  pnlRun_Max_Speed->setMinimumWidth(110);
  pnlRun_Max_Speed->setEnabled(false);
  editRun_Decel = Named(new QLineEdit(QStringLiteral("Deceleration = 10"), area), "editRun_Decel");
  editRun_Decel->setEnabled(false);
  editRun_Decel->setAccessibleName(QStringLiteral("Deceleration"));
  KeepRoomFor(*editRun_Decel, QStringLiteral("Deceleration = 65535"));
  UpDownRunDECEL = Named(new TUpDown(area), "UpDownRunDECEL");
  UpDownRunDECEL->NameAfter(QStringLiteral("Deceleration"));
  values->addWidget(editRun_Accel);
  values->addWidget(UpDownRunACCEL);
  values->addWidget(pnlRun_Max_Speed);
  values->addWidget(editRun_Decel);
  values->addWidget(UpDownRunDECEL);
  values->addStretch();
  layout->addLayout(values);

  connect(btnRunForward, &QToolButton::clicked, this, [this] { btnRunForwardClick(); });
  connect(btnRunBackward, &QToolButton::clicked, this, [this] { btnRunBackwardClick(); });
  connect(btnRunReverse, &QPushButton::clicked, this, [this] { btnRunReverseClick(); });
  connect(btnSpeedUp, &QToolButton::clicked, this, [this] { btnSpeedUpClick(); });
  connect(btnSpeedDown, &QToolButton::clicked, this, [this] { btnSpeedDownClick(); });
  connect(UpDownRunACCEL, &TUpDown::Clicked, this, [this](bool up) { UpDownRunACCELClick(up); });
  connect(UpDownRunDECEL, &TUpDown::Clicked, this, [this](bool up) { UpDownRunDECELClick(up); });
  return area;
}

QWidget *TMotorControlPage::BuildStopArea() {
  QGroupBox *area = Area(QStringLiteral("Stop:"), grbxMotorControlMove);
  auto *grid = new QGridLayout;
  // Each stop button sends its own TStopKind.
  BtnHardStop = Named(new QPushButton(QStringLiteral("HARD STOP"), area), "BtnHardStop");
  BtnHardHiz = Named(new QPushButton(QStringLiteral("HARD HIZ"), area), "BtnHardHiz");
  btnSlowSTOP = Named(new QPushButton(QStringLiteral("SLOW STOP"), area), "btnSlowSTOP");
  btnSlowHiz = Named(new QPushButton(QStringLiteral("SLOW HIZ"), area), "btnSlowHiz");
  grid->addWidget(BtnHardStop, 0, 0);
  grid->addWidget(BtnHardHiz, 0, 1);
  grid->addWidget(btnSlowSTOP, 1, 0);
  grid->addWidget(btnSlowHiz, 1, 1);
  static_cast<QVBoxLayout *>(area->layout())->addLayout(grid);
  connect(BtnHardStop, &QPushButton::clicked, this, [this] { BtnHardStopClick(); });
  connect(BtnHardHiz, &QPushButton::clicked, this, [this] { BtnHardHizClick(); });
  connect(btnSlowSTOP, &QPushButton::clicked, this, [this] { btnSlowSTOPClick(); });
  connect(btnSlowHiz, &QPushButton::clicked, this, [this] { btnSlowHizClick(); });
  return area;
}

QWidget *TMotorControlPage::BuildSpeedParameterArea() {
  QGroupBox *area = Area(QStringLiteral("Speed parameters:"), grbxMotorControlMove);
  auto *grid = new QGridLayout;
  // Each Row holds references to the member pointers, so the loop below fills the page's own
  // members.
  struct Row {
    QLabel *&Label;
    const char *LabelName, *LabelText;
    QLineEdit *&Edit;
    const char *EditName, *EditText;
    TUpDown *&UpDown;
    const char *UpDownName;
    QPushButton *&Button;
    const char *ButtonName;
  };
  const Row rows[] = {
      {lblMaxSpeed, "lblMaxSpeed", "MAX_SPEED = ", EditMaxSpeed, "EditMaxSpeed", "1000", UpDownMaxSpeed,
       "UpDownMaxSpeed", BtnMoveMaxSpeed, "BtnMoveMaxSpeed"},
      {lblMinSpeed, "lblMinSpeed", "MIN_SPEED = ", EditMinSpeed, "EditMinSpeed", "100", UpDownMinSpeed,
       "UpDownMinSpeed", BtnMoveMinSpeed, "BtnMoveMinSpeed"},
      {lblAcceleration, "lblAcceleration", "ACCELERATION = ", EditAcceleration, "EditAcceleration", "1000",
       UpDownAcceleration, "UpDownAcceleration", BtnMoveAccel, "BtnMoveAccel"},
      {lblDeceleration, "lblDeceleration", "DECELERATION = ", EditDeceleration, "EditDeceleration", "1000",
       UpDownDeceleration, "UpDownDeceleration", btnMoveDecel, "btnMoveDecel"},
  };
  int line = 0;
  for (const Row &row : rows) {
    row.Label = Caption(QString::fromLatin1(row.LabelText), area, row.LabelName);
    row.Label->setMinimumWidth(160);
    row.Edit = NumberEdit(area, row.EditName, row.EditText);
    row.UpDown = Named(new TUpDown(area), row.UpDownName);
    row.Button = Named(new QPushButton(area), row.ButtonName);
    row.Button->setIcon(Pictures_.Get(QStyle::SP_DialogApplyButton));
    // "MAX_SPEED = " minus " = " gives "MAX_SPEED", used for the hint "Send MAX_SPEED", the edit's
    // accessible name and the up-down's names.
    const QString parameter = QString::fromLatin1(row.LabelText).remove(QStringLiteral(" = "));
    SetPictureButtonHint(*row.Button, QStringLiteral("Send ") + parameter);
    row.Edit->setAccessibleName(parameter);
    row.UpDown->NameAfter(parameter);
    grid->addWidget(row.Label, line, 0);
    grid->addWidget(row.Edit, line, 1);
    grid->addWidget(row.UpDown, line, 2);
    grid->addWidget(row.Button, line, 3);
    // These edits and up-downs get their class rules through their object names, and read the
    // device anew on each event.
    ConnectClassEdit(*row.Edit, [this] { return Device(); });
    ConnectClassUpDown(*row.UpDown, [this] { return Device(); });
    ++line;
  }
  grid->setColumnStretch(4, 1);
  static_cast<QVBoxLayout *>(area->layout())->addLayout(grid);
  connect(BtnMoveMaxSpeed, &QPushButton::clicked, this, [this] { BtnMoveMaxSpeedClick(); });
  connect(BtnMoveMinSpeed, &QPushButton::clicked, this, [this] { BtnMoveMinSpeedClick(); });
  connect(BtnMoveAccel, &QPushButton::clicked, this, [this] { BtnMoveAccelClick(); });
  connect(btnMoveDecel, &QPushButton::clicked, this, [this] { btnMoveDecelClick(); });
  return area;
}

void TMotorControlPage::ArrangeLayers() {
  grbxMotorControlMove->setGeometry(rect());
  // The panel lies over the right part that the motor controls leave free: from the half, or
  // from beyond their right column where that reaches further. The box may still wait for its
  // own resize event here, so its grid is laid out now.
  auto *grid = static_cast<QGridLayout *>(grbxMotorControlMove->layout());
  // The box may still wait for its own resize event here, so its grid is laid out now; otherwise
  // cellRect would give the old places.
  grid->setGeometry(grbxMotorControlMove->contentsRect());
  // The grid's coordinates are the box's, and the box fills the page, so this is also a page
  // column: the first column right of column 1 and its spacing, with a negative spacing taken as
  // 0.
  const int controlsEnd = grid->cellRect(0, 1).right() + 1 + std::max(0, grid->horizontalSpacing());
  const int left = std::max(width() / 2, controlsEnd);
  // For a page 1000 wide, controls ending at 620 and a handle 16 wide: left = max(500, 620) = 620
  // and the panel width is 1000 - 620 - 16 - 12 = 352, never below 0.
  scrbxSettings->setGeometry(left, 0, std::max(0, width() - left - btnHideShowParametersPanel->width() - 12), height());
  pnlWarningLabel->setGeometry(rect());
  // The panel lies above the controls, and the warning panel above both.
  scrbxSettings->raise();
  pnlWarningLabel->raise();
}

void TMotorControlPage::resizeEvent(QResizeEvent *event) {
  // Each resize places all three layers again.
  QWidget::resizeEvent(event);
  ArrangeLayers();
}

bool TMotorControlPage::eventFilter(QObject *watched, QEvent *event) {
  // ShowToParent and HideToParent come when the panel's own visibility changes, even while the
  // page itself is not shown.
  if (watched == pnlWarningLabel && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
    FollowWarning();
  return QWidget::eventFilter(watched, event);
}

void TMotorControlPage::FollowWarning() {
  // isHidden reads the panel's own flag, so the state is right even while the page is off screen.
  const bool covered = !pnlWarningLabel->isHidden();
  grbxMotorControlMove->setEnabled(!covered);
  scrbxSettings->setEnabled(!covered);
}

void TMotorControlPage::Deliver(const TDirectOutcome &outcome) {
  // LastMotionCommand_ changes only when DeliverDirectOutcome reports success and the command
  // carries a motion command; Reverse uses it.
  if (DeliverDirectOutcome(outcome, Sink_, Prompt_) && outcome.Command->MotionCommand)
    LastMotionCommand_ = outcome.Command->MotionCommand;
}

// ---- Handlers ---------------------------------------------------------------------------------

void TMotorControlPage::btnMoveForwardClick() {
  // The edit's text goes unchecked to MoveCommand; true is forward.
  if (auto d = Device()) Deliver(MoveCommand(*d, true, editMoveValue->text().toStdString()));
}

void TMotorControlPage::btnMoveBackwardClick() {
  if (auto d = Device()) Deliver(MoveCommand(*d, false, editMoveValue->text().toStdString()));
}

void TMotorControlPage::BtnGotoCoordinateForwardClick() {
  // Forward alone sends the shortest-way check box's state.
  if (auto d = Device())
    Deliver(GotoCoordinateCommand(*d, true, chbxMoveShortestWay->isChecked(), EditMoveCoordinate->text().toStdString()));
}

void TMotorControlPage::BtnGotoCoordinateBackwardClick() {
  // The backward goto passes false for the shortest way; this button is hidden while that box is
  // checked.
  if (auto d = Device()) Deliver(GotoCoordinateCommand(*d, false, false, EditMoveCoordinate->text().toStdString()));
}

void TMotorControlPage::chbxMoveShortestWayClick() {
  // Hides the backward button while the shortest way is checked.
  BtnGotoCoordinateBackward->setVisible(!chbxMoveShortestWay->isChecked());
}

void TMotorControlPage::btnGoHomeForwardClick() {
  if (auto d = Device()) Deliver(GoHomeCommand(*d, true));
}

void TMotorControlPage::btnGoHomeBackwardClick() {
  if (auto d = Device()) Deliver(GoHomeCommand(*d, false));
}

void TMotorControlPage::btnGoUntilClick() {
  // The code is built from the three switches' positions; the same call builds the shown picture.
  const uint8_t code = GoUntilCode(sliderSettingsRisingFallingEdge->value(), sliderSettingsSmoothHardStop->value(),
                                   sliderSettingsCheckInputState->value());
  // The combo's index is the input number.
  if (auto d = Device()) Deliver(GoUntilCommand(*d, cbxSW_Input->currentIndex(), code));
}

void TMotorControlPage::sliderSettingsRisingFallingEdgeChanging() {
  lblSettingsRisingFallingEdge->setText(sliderSettingsRisingFallingEdge->value() == 0 ? QStringLiteral("Rising edge")
                                                                                      : QStringLiteral("Falling edge"));
  sliderSettingsGoUntilChange();
}

void TMotorControlPage::sliderSettingsSmoothHardStopChanging() {
  lblSettingsSmoothStop->setText(sliderSettingsSmoothHardStop->value() == 0 ? QStringLiteral("Smooth stop")
                                                                            : QStringLiteral("Hard stop"));
  sliderSettingsGoUntilChange();
}

void TMotorControlPage::sliderSettingsCheckInputStateChanging() {
  lblSettingsCheckStartLevel->setText(sliderSettingsCheckInputState->value() == 0
                                          ? QStringLiteral("Check input level at start")
                                          : QStringLiteral("Do not Check input level at start"));
  sliderSettingsGoUntilChange();
}

void TMotorControlPage::sliderSettingsGoUntilChange() {
  const bool rising = sliderSettingsRisingFallingEdge->value() == 0;
  // The stop-kind switch and its label are shown only while the edge switch is at 0 (rising).
  sliderSettingsSmoothHardStop->setVisible(rising);
  lblSettingsSmoothStop->setVisible(rising);
  const uint8_t code = GoUntilCode(sliderSettingsRisingFallingEdge->value(), sliderSettingsSmoothHardStop->value(),
                                   sliderSettingsCheckInputState->value());
  // Each change reports the new code to the store when one is set.
  if (GoUntilStore_) GoUntilStore_(code);
  auto picture = GoUntilPictures_.find(code);
  // Each code's picture is made once and then reused from GoUntilPictures_.
  if (picture == GoUntilPictures_.end()) picture = GoUntilPictures_.emplace(code, GoUntilPicture(code)).first;
  imgSettingsGoUntil->setPixmap(picture->second);
  // The property names the resource for this code whether or not the program carries it.
  imgSettingsGoUntil->setProperty("resourceName", QStringLiteral("GOUNTIL_CMD%1").arg(code));
}

void TMotorControlPage::btnRunForwardClick() {
  if (auto d = Device()) Deliver(RunCommand(*d, true));
}

void TMotorControlPage::btnRunBackwardClick() {
  if (auto d = Device()) Deliver(RunCommand(*d, false));
}

void TMotorControlPage::btnRunReverseClick() {
  // Without a drive-state source a default TDriveState is used.
  const TDriveState state = DriveStateSource_ ? DriveStateSource_() : TDriveState{};
  if (auto d = Device()) Deliver(ReverseCommand(*d, state, LastMotionCommand_));
}

void TMotorControlPage::btnSpeedUpClick() {
  const TDriveState state = DriveStateSource_ ? DriveStateSource_() : TDriveState{};
  // The step starts from the drive state's MaxSpeed, not from any edit.
  if (auto d = Device()) Deliver(SpeedStepCommand(*d, state.MaxSpeed, true));
}

void TMotorControlPage::btnSpeedDownClick() {
  const TDriveState state = DriveStateSource_ ? DriveStateSource_() : TDriveState{};
  if (auto d = Device()) Deliver(SpeedStepCommand(*d, state.MaxSpeed, false));
}

void TMotorControlPage::UpDownRunACCELClick(bool up) {
  // false selects acceleration and true deceleration in AccelStepCommand; the edit's whole text
  // goes along.
  if (auto d = Device()) Deliver(AccelStepCommand(*d, false, editRun_Accel->text().toStdString(), up));
}

void TMotorControlPage::UpDownRunDECELClick(bool up) {
  if (auto d = Device()) Deliver(AccelStepCommand(*d, true, editRun_Decel->text().toStdString(), up));
}

void TMotorControlPage::BtnHardStopClick() {
  if (auto d = Device()) Deliver(StopCommand(*d, TStopKind::HardStop));
}

void TMotorControlPage::BtnHardHizClick() {
  if (auto d = Device()) Deliver(StopCommand(*d, TStopKind::HardHiz));
}

void TMotorControlPage::btnSlowSTOPClick() {
  if (auto d = Device()) Deliver(StopCommand(*d, TStopKind::SlowStop));
}

void TMotorControlPage::btnSlowHizClick() {
  if (auto d = Device()) Deliver(StopCommand(*d, TStopKind::SlowHiz));
}

void TMotorControlPage::UpDownMoveValueClick(bool up) {
  // Only steps the edit's text with StepPositionText; nothing is sent.
  if (auto d = Device()) editMoveValue->setText(QString::fromStdString(StepPositionText(editMoveValue->text().toStdString(), *d, up)));
}

void TMotorControlPage::UpDownMoveCoordinateClick(bool up) {
  if (auto d = Device())
    EditMoveCoordinate->setText(QString::fromStdString(StepPositionText(EditMoveCoordinate->text().toStdString(), *d, up)));
}

void TMotorControlPage::SendSpeedParameter(const char *registerName, const QLineEdit &edit) {
  // Sends the edit's text for the named register when a device is there.
  if (auto d = Device()) Deliver(ParameterValueCommand(*d, registerName, edit.text().toStdString()));
}

// Each speed row's button sends its own register with its own edit.
void TMotorControlPage::BtnMoveMaxSpeedClick() { SendSpeedParameter("SET_MAX_SPEED", *EditMaxSpeed); }
void TMotorControlPage::BtnMoveMinSpeedClick() { SendSpeedParameter("SET_MIN_SPEED", *EditMinSpeed); }
void TMotorControlPage::BtnMoveAccelClick() { SendSpeedParameter("SET_ACCEL", *EditAcceleration); }
void TMotorControlPage::btnMoveDecelClick() { SendSpeedParameter("SET_DECEL", *EditDeceleration); }

void TMotorControlPage::btnHideShowParametersPanelClick() {
  // isHidden decides the toggle, so it also shows a panel that was never shown.
  scrbxSettings->setVisible(scrbxSettings->isHidden());
  btnHideShowParametersPanel->setVisible(true);
  // Both handle buttons, the page's and the panel's, stay visible whichever way the panel goes.
  scrbxSettings->btnHideShowParametersPanel1->setVisible(true);
  ShowPanelHandleGlyph(*btnHideShowParametersPanel, scrbxSettings->isVisible());
  // The glyph follows the panel's new state, then the layers are placed again.
  ArrangeLayers();
}
