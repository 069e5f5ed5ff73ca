// The connection panel of the main window: the COM-port list and its scan, connecting to a
// driver and disconnecting, and what the link needs of the window to identify the driver.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "StatusShape.h"
#include "FormMain.h"
#include "FormMainExampleSheet.h"
#include "FormMainMotorControl.h"
#include "UnitDeviceDesc.h"
#include "UnitLogs.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"
#include "UnitRenewComPortList.h"
#include "UnitSharedObjects.h"

namespace {

constexpr const char *NoPortText = "COM port...";

} // namespace

TDeviceState &TFormMain::DeviceState() {
  if (Shared) return Shared->ModBus;
  // Before start-up and after shutdown there is no driver: a state that shows nothing.
  if (!DeviceState_) DeviceState_ = std::make_unique<TDeviceState>();
  return *DeviceState_;
}

void TFormMain::WireLinkHooks() {
  TModBus &modBus = Shared->ModBus;
  modBus.SetDeviceDescriptions(DeviceDescriptions.get());
  modBus.SetSlaveAddressSource([this] { return static_cast<uint8_t>(UpDownID->value()); });
  DeviceState().BindDeviceState(*this, *this, *Prompt_, *DeviceDescriptions);
  Shared->Hooks.WriteConfirmed = [this](const TRWmbrReg &row) { return FollowWrittenSlaveAddress(row); };
  Shared->Hooks.DispatchResponse = [this](uint16_t) {
    if (Shared) DispatchResponse(DeviceState(), Shared->ModBus, *CommonDatas);
  };
  // A number change of the open port ends its connection as any end does.
  Shared->SerialPort.SetConnectionEnd([this] { EndConnection(TConnectionEnd::PortChange); });
  MotorControlPage->SetCommandSink(&modBus); // and its parameter panel
  TabSheet1->SetCommandSink(&modBus);
  BindReadBackHooks(*Shared);
}

// ---------------------------------------------------------------------------------------------
// The port list

void TFormMain::StartComPortListThread() {
  ComPortListThread = std::make_unique<TRenewComPortList>(
      *Dispatch_, [this](const std::vector<int> &ports) { UpdatePortCombo(ports); }, PortPermissionNotice_);
  ComPortListThread->Start();
}

void TFormMain::JoinWindowThreads() {
  if (ComPortListThread) ComPortListThread->Join();
}

bool TFormMain::FindPortInCombo(int port, int &index) const {
  index = cbxPortNumber->findText(QString::number(port), Qt::MatchExactly);
  return index >= 0;
}

void TFormMain::UpdatePortCombo(const std::vector<int> &listedPorts) {
  const bool open = Shared && Shared->SerialPort.IsOpen();
  cbxPortNumber->clear();
  cbxPortNumber->setCurrentIndex(-1);
  for (int port : listedPorts) cbxPortNumber->addItem(QString::number(port));
  int index = -1;
  if (open && FindPortInCombo(Shared->SerialPort.PortNumber(), index)) {
    cbxPortNumber->setCurrentIndex(index);
  } else if (cbxPortNumber->count() > 0) {
    cbxPortNumber->setCurrentIndex(0);
  } else {
    cbxPortNumber->setPlaceholderText(QString::fromLatin1(NoPortText));
  }
  if (!open) SetConnectButtonCaption("Connect");
}

void TFormMain::FillComPortCombo() {
  FillComPortCombo([this](int n) {
    if (!ComPortListThread) return ProbeComPort(n, &PortPermissionNotice_);
    std::lock_guard lock(ComPortListThread->ProbeLock());
    return ProbeComPort(n, &PortPermissionNotice_);
  });
}

void TFormMain::FillComPortCombo(const std::function<bool(int)> &isPresent) {
  if (cbxPortNumber->count() == 0) cbxPortNumber->setCurrentIndex(-1);
  const bool open = Shared && Shared->SerialPort.IsOpen();
  const int openPort = open ? Shared->SerialPort.PortNumber() : -1;
  for (int n = 1; n <= 256; ++n) {
    // The port this application holds open is not probed: it is there.
    const bool present = n == openPort || isPresent(n);
    int index = -1;
    const bool listed = FindPortInCombo(n, index);
    if (present) {
      if (!listed) {
        cbxPortNumber->addItem(QString::number(n));
        if (cbxPortNumber->count() == 1) cbxPortNumber->setCurrentIndex(0);
      }
    } else if (listed) {
      cbxPortNumber->removeItem(index);
      if (cbxPortNumber->count() > 0) {
        cbxPortNumber->setCurrentIndex(0);
      } else {
        cbxPortNumber->setCurrentIndex(-1);
        cbxPortNumber->setPlaceholderText(QString::fromLatin1(NoPortText));
      }
      // While connected the button keeps reading what it does.
      if (!open) SetConnectButtonCaption("Connect");
    }
  }
}

void TFormMain::btnRenewComListClick() { FillComPortCombo(); }

bool TFormMain::ConfigureComPort() {
  if (cbxPortNumber->currentIndex() < 0) return false;
  bool ok = false;
  const int port = cbxPortNumber->currentText().toInt(&ok);
  if (!ok) return false;
  TComPort &serial = Shared->SerialPort;
  serial.SetPortNumber(port);
  // 7 data bits, even parity, 1 stop bit, 115200 baud.
  serial.SetByteSize(2);
  serial.SetParity(2);
  serial.SetStopBits(0);
  serial.SetBaudIndex(12);
  return true;
}

void TFormMain::OpenSelectedPort() {
  TComPort &serial = Shared->SerialPort;
  if (!ComPortListThread) {
    serial.Open();
    return;
  }
  ComPortListThread->Paused = true;
  {
    // No probe of the scan holds the port while it is opened.
    std::lock_guard lock(ComPortListThread->ProbeLock());
    serial.Open();
    if (serial.IsOpen()) ComPortListThread->CurrentPort = serial.PortNumber();
  }
  ComPortListThread->Paused = false;
}

// ---------------------------------------------------------------------------------------------
// Connect and disconnect

void TFormMain::SetConnectButtonDisconnects(bool disconnects) {
  ConnectButtonDisconnects_ = disconnects;
  btnConnectComPort->setText(disconnects ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

void TFormMain::btnConnectComPortClick() {
  TSharedObjects &shared = *Shared;
  TComPort &serial = shared.SerialPort;
  if (serial.IsOpen()) return;

  const bool logWasVisible = FormLogs_ && FormLogs_->isVisible();
  ClearIoShapes();
  TModBus &modBus = shared.ModBus;
  modBus.SlaveId = static_cast<uint8_t>(UpDownID->value());
  btnShowLogListClick();

  if (!ConfigureComPort()) return;
  OpenSelectedPort();

  if (serial.IsOpen()) {
    modBus.SlaveId = static_cast<uint8_t>(UpDownID->value());
    modBus.LastFunction = 0;
    modBus.ReplyValid = false;
    modBus.LastValue = 0;
    modBus.LastRegister = 0;
    modBus.RequestFunction = 0;
    modBus.RequestAddress = 0;

    TDeviceState &state = DeviceState();
    state.SetHardwareVersion(0);
    state.SetFirmwareVersion(0);
    state.SetBootloaderVersion(0);
    state.SetStateInfoValid(false);
    // A code the driver reported on an earlier connection must not end this one.
    state.ClearErrorCodes();

    // The link's events are its threads' own: the connect chain's first sequence and each of
    // its rows set and reset them as they run.
    modBus.NoResponse = 0;
    modBus.SequenceFailed = 0;
    modBus.FailedSequenceCount = 0;

    lblPortConnected->setText(QStringLiteral("COM") + QString::number(serial.PortNumber()) +
                              QStringLiteral(" connected"));
    lblPortConnected->setVisible(true);
    lblControllerVersion->setVisible(true);
    lblCommunicationState->setText(QStringLiteral("Com port ready"));
    shpState->SetBrushColor(ColorGreen);
    SetConnectButtonDisconnects(true);
    cbxPortNumber->setVisible(false);
    lblComPortSelect->setVisible(false);

    SetStatePolling(false);
    MotorControlPage->ResetMotionCommand();
    modBus.GetVersionInfo();
    // While connected the model comes from the driver.
    cbxDeviceModel->setEnabled(false);
  } else {
    // No connection began: the window says so.
    ShowNotConnected();
  }

  if (!logWasVisible && FormLogs_) FormLogs_->hide();
}

// ---------------------------------------------------------------------------------------------
// The end of a connection: every way in comes here.

void TFormMain::DisconnectClick() { EndConnection(TConnectionEnd::UserDisconnect); }

void TFormMain::btnClosePortClick() { EndConnection(TConnectionEnd::RefusedDriver); }

void TFormMain::ClosePortAndResetUi() { EndConnection(TConnectionEnd::LinkLost); }

void TFormMain::EndConnection(TConnectionEnd reason) {
  if (!Shared) return;
  // Debugging: the driver ends it first when the user ends the connection (its answer is
  // waited for), and the page leaves it whatever the reason.
  EndDebugging(EndedByTheUser(reason));
  // The connect chain, every link thread of the connection, then the port.
  Shared->EndConnection(reason);
  ShowNotConnected();
}

void TFormMain::ShowNotConnected() {
  for (QWidget *button : std::initializer_list<QWidget *>{btnDebug, btnReadFromControllerIL, btnSendToControllerIL})
    button->setVisible(false);
  if (ComPortListThread) ComPortListThread->CurrentPort = -1;
  TDeviceState &state = DeviceState();
  state.SetFirmwareVersion(0);
  state.SetHardwareVersion(0);
  state.SetBootloaderVersion(0);
  lblPortConnected->setText(QString());
  lblPortConnected->setVisible(false);
  lblCommunicationState->setText(QStringLiteral("Not connected"));
  shpState->SetBrushColor(ColorWhite);
  SetConnectButtonDisconnects(false);
  cbxPortNumber->setVisible(true);
  lblComPortSelect->setVisible(true);
  lblControllerVersion->setVisible(false);
  RichEditILP->setEnabled(true);
  pnlILPToolBar->setEnabled(true);
  // Not connected: the user chooses the model again.
  cbxDeviceModel->setEnabled(true);
  StopReadBack();
}

void TFormMain::EditIDExit() { EditID->setText(QString::number(UpDownID->value())); }
