#pragma once
// The communication parameters dialog: reads the driver's own RS-485 settings (line mode,
// baud rate, parity with stop bits, slave address) and writes new ones through the named
// registers of the current register map. It changes only the driver; the application's port
// stays as it is. While it exists, the main window hands it the replies to its reads (by
// control name, as IWindowControls).
#include <QDialog>
#include <string>

#include "LinkInterfaces.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TFormMain;

class TFormComParameters : public QDialog, public IWindowControls {
  Q_OBJECT

public:
  // Registers itself with the main window for as long as it lives, then reads the driver's
  // settings when the port is open.
  explicit TFormComParameters(TFormMain &main);
  ~TFormComParameters() override;

  void FormCreate();
  // "Read Settings": the driver's four settings; "No connection" without an open port.
  void btnApply1Click();
  // "NONE / 2 STOP" exists only for RTU: shown exactly while ASCII is not chosen. A choice that
  // is hidden while it is checked gives way to "EVEN  / 1 STOP", so it is never sent.
  void rbtnASCIIClick();
  // "Apply Settings": writes mode, baud rate, parity and address in one list with read-back.
  void btnApplyClick();

  // The controls by object name, as the replies set them.
  void SetText(const std::string &control, const std::string &text) override;
  void SetColor(const std::string &control, TColor color) override;
  void SetVisible(const std::string &control, bool visible) override;
  void SetEnabled(const std::string &control, bool enabled) override;
  void SetPosition(const std::string &control, int position) override;
  void SetChecked(const std::string &control, bool checked) override;
  void SetItemIndex(const std::string &control, int index) override;

  QLabel *Label1 = nullptr;
  QGroupBox *rgrASCIIRTU = nullptr;
  QRadioButton *rbtnASCII = nullptr;
  QRadioButton *rbtnRTU = nullptr;
  QGroupBox *rgrBaudRate = nullptr; // the parity group, as it has always been named
  QRadioButton *rbtEven1Stop = nullptr;
  QRadioButton *rbtnODD = nullptr;
  QRadioButton *rbtnNone = nullptr;
  QLabel *Label2 = nullptr;
  QComboBox *cbxBaudeRate = nullptr;
  QLabel *lblID = nullptr;
  QLineEdit *EditID = nullptr;
  QSpinBox *UpDownID = nullptr;
  QPushButton *btnApply1 = nullptr;
  QPushButton *btnApply = nullptr;

private:
  void BuildControls();
  bool PortOpen() const;
  QObject *Control(const std::string &name);

  TFormMain &Main_;
};
