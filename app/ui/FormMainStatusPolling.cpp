// Status polling of the main window: one state request per tick of TimerGetState, round-robin
// over the current model's poll list; the link watchdog TimerResetStateInfo; the routines that
// blank or show the status display; the error-clearing command and the two error labels.
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "EditorDialogs.h"
#include "StatusShape.h"
#include "FormMain.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "UnitSharedObjects.h"

// ---------------------------------------------------------------------------------------------
// The poll step

void TFormMain::TimerGetStateTimer() {
  if (!Shared) return;
  TModBus &modBus = Shared->ModBus;
  if (!Shared->SerialPort.IsOpen() || modBus.Connecting) return;
  if (DebugMode()) {
    // The debugger's polling reads the state meanwhile.
    lblCurrentReading->setVisible(false);
    return;
  }
  lblCurrentReading->setVisible(true);
  // A read-back keeps the line to itself from its first packet to its last.
  if (modBus.Busy || PacketReadThreadPresent()) return;

  const auto device = DeviceDescriptions->CurrentDevice();
  const TRegistersArray &pollList = device->StatePollList;
  if (pollList.empty()) return;
  if (TimerGetStateTag >= static_cast<int>(pollList.size())) TimerGetStateTag = 0;
  const TRWmbrReg &row = pollList[static_cast<size_t>(TimerGetStateTag)];
  lblCurrentReading->setText(QString::fromStdString(row.Caption));

  const std::string label = "TimerGetStateTimer + tag=" + std::to_string(TimerGetStateTag);
  if (modBus.SubmitRegisterRequest(false, static_cast<uint8_t>(UpDownID->value()), TRegistersArray{row}, false,
                                   label)) {
    TimerGetStateTag = (TimerGetStateTag + 1) % static_cast<int>(pollList.size());
    TimerResetStateInfoTag = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// The link watchdog

int TFormMain::StateInfoTimeoutTicks() const {
  // Three poll intervals without a request, and never fewer than three watchdog ticks: a slow
  // poll must not blank the display between two of its own requests.
  const int watchdog = std::max(1, TimerResetStateInfo->interval());
  const int threePolls = 3 * TimerGetState->interval();
  return std::max(3, (threePolls + watchdog - 1) / watchdog);
}

void TFormMain::RestartStatePolling() {
  // A poll timer that runs keeps its countdown: switching it off and on again every watchdog
  // tick would keep an interval of 1200 ms or more from ever expiring.
  if (!TimerGetState->isActive()) SetStatePolling(true);
}

void TFormMain::TimerResetStateInfoTimer() {
  if (!Shared) return;
  TModBus &modBus = Shared->ModBus;
  if (modBus.Connecting) return;
  if (DebugMode() && DebugActive()) return;

  ++TimerResetStateInfoTag;
  if (TimerResetStateInfoTag >= StateInfoTimeoutTicks()) {
    DeviceState().SetStateInfoValid(false);
    TimerResetStateInfoTag = 0;
  }

  if (!modBus.SequenceFailed) {
    RestartStatePolling();
  } else if (modBus.FailedSequenceCount <= MaxStateRequestFailures) {
    // Another try.
    modBus.SequenceFailed = 0;
    RestartStatePolling();
  } else {
    // Give up.
    SetStatePolling(false);
    if (modBus.NoResponse) {
      // The driver did not answer at all: the user renews the port list before connecting again.
      cbxPortNumber->clear();
      cbxPortNumber->setCurrentIndex(-1);
      modBus.FailedSequenceCount = 0;
      TimerResetStateInfo->stop();
    }
  }
}

void TFormMain::btn200msClick() { TimerGetState->setInterval(200); }
void TFormMain::btn1000msClick() { TimerGetState->setInterval(1000); }
void TFormMain::btn10000msClick() { TimerGetState->setInterval(10000); }

// ---------------------------------------------------------------------------------------------
// The status display

void TFormMain::ClearIoShapes() {
  for (TShape *shape : shpX) shape->SetBrushColor(ColorWhite);
  for (TShape *shape : shpY) shape->SetBrushColor(ColorWhite);
}

void TFormMain::ClearErrorShapes() {
  shpErrors->SetBrushColor(ColorWhite);
  for (TShape *shape : shpError) shape->SetBrushColor(ColorWhite);
}

void TFormMain::ResetStateDisplay() {
  ClearIoShapes();
  shpRunStop->SetBrushColor(ColorWhite);
  lblRunStop->setText(QStringLiteral("Run/Stop"));
  shpState->SetBrushColor(ColorWhite);
  ClearErrorShapes();
  lblStateDirection->setText(QStringLiteral("Direction: "));
  lblCurrentReading->setText(QStringLiteral("Reading: "));
  lblStatePosition->setText(QStringLiteral("Position: "));
  // A speed read before the link went quiet is no live data either.
  lblCurrentSpeed->setText(QStringLiteral("Speed: "));
  for (TShape *shape : {shpStateAccel, shpStateDecel, shpStateConstSpeed, shpStateStop, shpStateBusyMove,
                        shpStateBusyRun, shpStateEnergized, shpStateSupplyVoltage, shpStateInternalVoltage})
    shape->SetBrushColor(ColorWhite);
}

void TFormMain::HideErrorIndicators() {
  for (TShape *shape : shpError) shape->setVisible(false);
  for (QLabel *label : lblError) label->setVisible(false);
  for (QWidget *widget : std::initializer_list<QWidget *>{lblModbusErrorCode, lblMemoryErrorCode, lblReplaceBattery,
                                                          lblUserProgramErrorLine, lblUserProgramErrorCode,
                                                          btnClearErrors})
    widget->setVisible(false);
}

void TFormMain::ShowErrorIndicators() {
  for (TShape *shape : shpError) shape->setVisible(true);
  for (QLabel *label : lblError) label->setVisible(true);
  btnClearErrors->setVisible(true);
}

// ---------------------------------------------------------------------------------------------
// Errors

void TFormMain::btnClearErrorsClick() { ClearErrorsCommand(); }

void TFormMain::ClearErrorsCommand() {
  if (!Shared || !Shared->SerialPort.IsOpen()) {
    Prompt_->ShowMessage("No connection");
    return;
  }
  TDC_Record record;
  FindDCRecord("CLR_ERRORS", record, *DeviceDescriptions);
  Shared->ModBus.SendDirectCommandRecord(false, false, true, record);
}

void TFormMain::lblUserProgramErrorCodeClick() {
  const uint16_t code = DeviceState().UserProgramErrorCode;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code));
  Prompt_->ShowMessage(std::string(hex) + ": " + DeviceDescriptions->DeviceErrorText(1, code));
}

void TFormMain::lblUserProgramErrorLineClick() {
  const int line = DeviceState().UserProgramErrorLine;
  const std::string question = "The program in the controller memory and the list may differ. Highlight command line " +
                               std::to_string(line) + " in the current list?";
  if (EditorDialogs_->AskYesNoCancel(question, "Confirmation") != TDialogAnswer::Yes) return;
  // Program lines are counted from 0 over the instruction lines: empty lines and comment lines
  // do not count.
  QTextDocument *document = RichEditILP->document();
  int skipped = 0;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    if (text.isEmpty() || text.startsWith(QStringLiteral("//"))) ++skipped;
    if (block.blockNumber() - skipped != line) continue;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    RichEditILP->setTextCursor(cursor);
    RichEditILP->setFocus();
    return;
  }
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lblUserProgramErrorCode) {
      lblUserProgramErrorCodeClick();
      return true;
    }
    if (watched == lblUserProgramErrorLine) {
      lblUserProgramErrorLineClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
