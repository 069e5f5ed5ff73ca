/*
 * Reads and writes the RS-485 settings of the connected device: transfer mode, baud rate, parity
 * with stop bits, and bus ID. Opening the dialog, or pressing Read Settings, sends one Modbus read
 * command for the four GET records of the device description. Apply Settings looks up the four SET
 * records, fills in the chosen values and sends them as one direct command list. Both do nothing
 * without an open serial port. The dialog registers itself with the main window while it exists,
 * and the name-based setters let other code write values into its controls by object name.
 */
#include "UnitComParameters.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <initializer_list>

#include "FormMain.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitSharedObjects.h"

namespace {

// The baud rates of the list, in its order; the driver's default is item 11.
constexpr const char *BaudRateItems[] = {"110",   "300",   "600",   "1200",   "2400",   "4800",   "9600",
                                         "14400", "19200", "38400", "57600", "115200", "128000", "256000"};
// Index of "115200" in BaudRateItems, counting from 0.
constexpr int DefaultBaudRateItem = 11;

// The parity values the driver takes.
constexpr int ParityNone = 0;
constexpr int ParityOdd = 1;
constexpr int ParityEven = 2;

template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The records of the names in the current map, each looked up only when the one before was
// found; empty when one is missing.
TDC_Records_Array FindAll(std::initializer_list<const char *> names, const TDeviceDescriptions &devices) {
  TDC_Records_Array records;
  for (const char *name : names) {
    TDC_Record record;
    FindDCRecord(name, record, devices);
    // All or nothing: a Func of 0 marks a missing name and empties the result. Callers can
    // therefore index every record of a non-empty result, as btnApplyClick does with records[1] to
    // records[3].
    if (record.Func == 0) return {};
    records.push_back(record);
  }
  return records;
}

} // namespace

// FormCreate runs last, so the first read request is sent only after all controls are built and
// the main window knows the dialog.
TFormComParameters::TFormComParameters(TFormMain &main) : QDialog(&main), Main_(main) {
  BuildControls();
  Main_.SetComParametersDialog(this);
  FormCreate();
}

// Unregisters the dialog so the main window stops referring to it once it is destroyed.
TFormComParameters::~TFormComParameters() { Main_.SetComParametersDialog(nullptr); }

void TFormComParameters::BuildControls() {
  setObjectName(QStringLiteral("FormComParameters"));
  setWindowTitle(QStringLiteral("Communication parameters"));
  auto *layout = new QVBoxLayout(this);

  Label1 = Named(new QLabel(QStringLiteral("RS-485 Communication parameters:"), this), "Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  layout->addWidget(Label1);

  auto *groups = new QHBoxLayout;
  rgrASCIIRTU = Named(new QGroupBox(this), "rgrASCIIRTU");
  auto *mode = new QVBoxLayout(rgrASCIIRTU);
  rbtnASCII = Named(new QRadioButton(QStringLiteral("ASCII"), rgrASCIIRTU), "rbtnASCII");
  rbtnRTU = Named(new QRadioButton(QStringLiteral("RTU"), rgrASCIIRTU), "rbtnRTU");
  rbtnASCII->setChecked(true);
  mode->addWidget(rbtnASCII);
  mode->addWidget(rbtnRTU);
  groups->addWidget(rgrASCIIRTU);

  rgrBaudRate = Named(new QGroupBox(QStringLiteral("Parity / Stop bits"), this), "rgrBaudRate");
  auto *parity = new QVBoxLayout(rgrBaudRate);
  rbtEven1Stop = Named(new QRadioButton(QStringLiteral("EVEN  / 1 STOP"), rgrBaudRate), "rbtEven1Stop");
  rbtnODD = Named(new QRadioButton(QStringLiteral("ODD / 1 STOP"), rgrBaudRate), "rbtnODD");
  rbtnNone = Named(new QRadioButton(QStringLiteral("NONE / 2 STOP"), rgrBaudRate), "rbtnNone");
  rbtEven1Stop->setChecked(true);
  // ASCII starts checked, so NONE / 2 STOP starts hidden, matching what rbtnASCIIClick would set.
  rbtnNone->setVisible(false);
  for (QRadioButton *button : {rbtEven1Stop, rbtnODD, rbtnNone}) parity->addWidget(button);
  groups->addWidget(rgrBaudRate);
  layout->addLayout(groups);

  auto *fields = new QGridLayout;
  Label2 = Named(new QLabel(QStringLiteral("Baud rate:"), this), "Label2");
  cbxBaudeRate = Named(new QComboBox(this), "cbxBaudeRate");
  for (const char *item : BaudRateItems) cbxBaudeRate->addItem(QString::fromLatin1(item));
  cbxBaudeRate->setCurrentIndex(DefaultBaudRateItem);
  lblID = Named(new QLabel(QStringLiteral("ID:"), this), "lblID");
  UpDownID = Named(new QSpinBox(this), "UpDownID");
  // 1 to 247 is the range of Modbus unit addresses for a single device.
  UpDownID->setRange(1, 247);
  UpDownID->setValue(1);
  // The spin box's inner line edit gets the name EditID, so SetText on "EditID" writes the spin
  // box's text.
  EditID = Named(UpDownID->findChild<QLineEdit *>(), "EditID");
  lblID->setBuddy(UpDownID);
  fields->addWidget(Label2, 0, 0);
  fields->addWidget(cbxBaudeRate, 0, 1);
  fields->addWidget(lblID, 1, 0);
  fields->addWidget(UpDownID, 1, 1);
  layout->addLayout(fields);

  auto *buttons = new QHBoxLayout;
  btnApply1 = Named(new QPushButton(QStringLiteral("Read Settings"), this), "btnApply1");
  btnApply = Named(new QPushButton(QStringLiteral("Apply Settings"), this), "btnApply");
  // With auto-default off on both buttons, Return in the ID field presses neither of them.
  btnApply1->setAutoDefault(false);
  btnApply->setAutoDefault(false);
  buttons->addWidget(btnApply1);
  buttons->addWidget(btnApply);
  layout->addLayout(buttons);

  connect(btnApply1, &QPushButton::clicked, this, [this] { btnApply1Click(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  // The mode's effect on the parity choices follows every change, also when a reply sets it.
  for (QRadioButton *button : {rbtnASCII, rbtnRTU, rbtnNone})
    connect(button, &QRadioButton::toggled, this, [this] { rbtnASCIIClick(); });
}

// Shared is tested before the port, so a main window without shared objects counts as having no
// open port.
bool TFormComParameters::PortOpen() const { return Main_.Shared && Main_.Shared->SerialPort.IsOpen(); }

void TFormComParameters::FormCreate() {
  // Does nothing without a port or when any GET record is missing; btnApply1Click adds the message
  // for the missing port.
  if (!PortOpen()) return;
  const TDC_Records_Array records =
      FindAll({"GET_ASCII_RTU", "GET_BAUDRATE", "GET_PARITY", "GET_ID"}, *Main_.DeviceDescriptions);
  if (records.empty()) return;
  Main_.Shared->ModBus.SendReadCommand(records);
}

void TFormComParameters::btnApply1Click() {
  if (!PortOpen()) {
    Main_.Prompt().ShowMessage("No connection");
    return;
  }
  FormCreate();
}

void TFormComParameters::rbtnASCIIClick() {
  // Hides NONE / 2 STOP in ASCII mode. If that button was checked, the choice moves to EVEN / 1
  // STOP, so a hidden button never stays selected. A mode switch emits toggled from two buttons,
  // so this runs twice with the same result.
  rbtnNone->setVisible(!rbtnASCII->isChecked());
  if (rbtnNone->isHidden() && rbtnNone->isChecked()) rbtEven1Stop->setChecked(true);
}

void TFormComParameters::btnApplyClick() {
  if (!PortOpen()) {
    Main_.Prompt().ShowMessage("No connection");
    return;
  }
  // With no item chosen, the list falls back to 115200. The baud value below is therefore never
  // read from an empty text, which toInt would turn into 0.
  if (cbxBaudeRate->currentIndex() < 0) cbxBaudeRate->setCurrentIndex(DefaultBaudRateItem);
  TDC_Records_Array records =
      FindAll({rbtnRTU->isChecked() ? "SET_RTU" : "SET_ASCII", "SET_BAUDRATE", "SET_PARITY", "SET_ID"},
              *Main_.DeviceDescriptions);
  if (records.empty()) return;
  // The mode record carries its own value (1 for RTU, 0 for ASCII).
  records[1].Value = cbxBaudeRate->currentText().toInt();
  // NONE, ODD and EVEN map to 0, 1 and 2, tested in that order.
  records[2].Value = rbtnNone->isChecked() ? ParityNone : rbtnODD->isChecked() ? ParityOdd : ParityEven;
  records[3].Value = UpDownID->value();
  Main_.Shared->ModBus.SendDirectCommandList(false, false, true, records);
}

// ---------------------------------------------------------------------------------------------
// The controls by name

QObject *TFormComParameters::Control(const std::string &name) {
  // Finds any descendant with that object name. The setters below ignore names with no control and
  // controls of another type.
  return findChild<QObject *>(QString::fromStdString(name));
}

void TFormComParameters::SetText(const std::string &control, const std::string &text) {
  QObject *object = Control(control);
  // Only labels and line edits take text; the spin box's text is reached through its EditID line
  // edit.
  if (auto *label = qobject_cast<QLabel *>(object)) label->setText(QString::fromStdString(text));
  else if (auto *edit = qobject_cast<QLineEdit *>(object)) edit->setText(QString::fromStdString(text));
}

void TFormComParameters::SetColor(const std::string &, TColor) {}

void TFormComParameters::SetVisible(const std::string &control, bool visible) {
  if (auto *widget = qobject_cast<QWidget *>(Control(control))) widget->setVisible(visible);
}

void TFormComParameters::SetEnabled(const std::string &control, bool enabled) {
  if (auto *widget = qobject_cast<QWidget *>(Control(control))) widget->setEnabled(enabled);
}

void TFormComParameters::SetPosition(const std::string &control, int position) {
  // Position sets the spin box value, as for UpDownID; setValue keeps it within the range of 1 to
  // 247.
  if (auto *spin = qobject_cast<QSpinBox *>(Control(control))) spin->setValue(position);
}

void TFormComParameters::SetChecked(const std::string &control, bool checked) {
  // QAbstractButton covers the radio buttons, so a caller can select a mode or parity. Selecting
  // RTU or ASCII also runs rbtnASCIIClick through toggled.
  if (auto *button = qobject_cast<QAbstractButton *>(Control(control))) button->setChecked(checked);
}

void TFormComParameters::SetItemIndex(const std::string &control, int index) {
  // An index of -1 clears the choice, which btnApplyClick then replaces with item 11.
  if (auto *combo = qobject_cast<QComboBox *>(Control(control))) combo->setCurrentIndex(index);
}
