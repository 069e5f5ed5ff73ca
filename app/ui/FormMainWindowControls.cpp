// What the link shows on the main window: the status controls, status polling and the
// connection state; and the controls by object name for the device-state displays.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "OutlineFrame.h"
#include "StatusShape.h"
#include "FormMain.h"
#include "UnitSharedObjects.h"

namespace {

// Finds a control by object name: the window itself when the name is its own, otherwise a
// descendant found by findChild, or null when no object carries the name.
QObject *FindControl(QObject &window, const std::string &name) {
  if (QString::fromStdString(name) == window.objectName()) return &window;
  return window.findChild<QObject *>(QString::fromStdString(name));
}

} // namespace

// Sets the text according to the control's type, tried in this order. A name that matches nothing,
// or an object of another type, leaves everything unchanged.
void TFormMain::SetText(const std::string &control, const std::string &text) {
  QObject *object = FindControl(*this, control);
  const QString value = QString::fromStdString(text);
  if (auto *label = qobject_cast<QLabel *>(object)) {
    label->setText(value);
  } else if (auto *button = qobject_cast<QAbstractButton *>(object)) {
    button->setText(value);
  } else if (auto *edit = qobject_cast<QLineEdit *>(object)) {
    edit->setText(value);
  } else if (auto *memo = qobject_cast<QPlainTextEdit *>(object)) {
    memo->setPlainText(value);
  } else if (auto *combo = qobject_cast<QComboBox *>(object)) {
    // An editable combo box takes the text into its edit field.
    if (combo->isEditable()) {
      combo->setEditText(value);
    } else {
      // A fixed combo box selects the matching item. When none matches, findText gives -1, the
      // selection is cleared and the placeholder shows the text instead.
      combo->setPlaceholderText(value);
      combo->setCurrentIndex(combo->findText(value));
    }
  } else if (auto *widget = qobject_cast<QWidget *>(object); widget && widget->isWindow()) {
    widget->setWindowTitle(value);
  }
}

// Colours a control by its type: a status shape is filled with the colour, and other widgets take
// it as their outline or text colour.
void TFormMain::SetColor(const std::string &control, TColor color) {
  QObject *object = FindControl(*this, control);
  if (auto *shape = qobject_cast<TShape *>(object)) {
    shape->SetBrushColor(color);
  } else if (auto *outline = qobject_cast<TOutlineFrame *>(object)) {
    // A frame around controls shows the colour in its outline only, not in the controls.
    outline->SetPenColor(color);
  } else if (auto *widget = qobject_cast<QWidget *>(object)) {
    // A label or a button shows the colour in its text.
    QPalette palette = widget->palette();
    // Setting both roles lets one call colour labels, which use WindowText, and buttons, which use
    // ButtonText.
    palette.setColor(QPalette::WindowText, QColor(color.r, color.g, color.b));
    palette.setColor(QPalette::ButtonText, QColor(color.r, color.g, color.b));
    widget->setPalette(palette);
  }
}

void TFormMain::SetVisible(const std::string &control, bool visible) {
  if (auto *widget = qobject_cast<QWidget *>(FindControl(*this, control))) widget->setVisible(visible);
}

void TFormMain::SetEnabled(const std::string &control, bool enabled) {
  QObject *object = FindControl(*this, control);
  // The poll timer goes through SetStatePolling, so switching it on also starts the link watchdog.
  if (object == TimerGetState) {
    SetStatePolling(enabled);
  } else if (auto *timer = qobject_cast<QTimer *>(object)) {
    // Switching a running timer on again does not restart its interval.
    if (!enabled) {
      timer->stop();
    } else if (!timer->isActive()) {
      timer->start();
    }
  } else if (auto *widget = qobject_cast<QWidget *>(object)) {
    widget->setEnabled(enabled);
  }
}

void TFormMain::SetPosition(const std::string &control, int position) {
  QObject *object = FindControl(*this, control);
  if (auto *slider = qobject_cast<QAbstractSlider *>(object)) {
    // Sliders and spin boxes clamp the value to their range.
    slider->setValue(position);
  } else if (auto *spin = qobject_cast<QSpinBox *>(object)) {
    spin->setValue(position);
  }
}

void TFormMain::SetChecked(const std::string &control, bool checked) {
  if (auto *button = qobject_cast<QAbstractButton *>(FindControl(*this, control))) button->setChecked(checked);
}

void TFormMain::SetItemIndex(const std::string &control, int index) {
  // An index of -1 leaves the combo box without a selection.
  if (auto *combo = qobject_cast<QComboBox *>(FindControl(*this, control))) combo->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------
// Window notifications

void TFormMain::SetStatePolling(bool enabled) {
  if (!enabled) {
    // Stopping the poll leaves the watchdog running.
    TimerGetState->stop();
  } else if (!TimerGetState->isActive()) {
    // Switching a running timer on again does not restart its interval.
    TimerGetState->start();
    // A poll started from stopped also starts the watchdog, unless a connection is being made.
    TimerGetStateStartTimer();
  }
}

void TFormMain::TimerGetStateStartTimer() {
  if (!Shared->ModBus.Connecting && !TimerResetStateInfo->isActive()) TimerResetStateInfo->start();
}

void TFormMain::SetStateShapeColor(TColor color) { shpState->SetBrushColor(color); }

std::string TFormMain::CommunicationStateCaption() { return lblCommunicationState->text().toStdString(); }

void TFormMain::SetCommunicationStateCaption(const std::string &text) {
  lblCommunicationState->setText(QString::fromStdString(text));
}

void TFormMain::ShowCommunicationResult(const std::string &text, TColor color) {
  lblCommunicationResult->setText(QString::fromStdString(text));
  // The result colour goes through SetColor by name, so it lands in the label's text palette. The
  // label stays hidden until the first result.
  SetColor("lblCommunicationResult", color);
  lblCommunicationResult->setVisible(true);
}

void TFormMain::SetCommandsTransferredCaption(const std::string &text) {
  lblCommandsTransfered->setText(QString::fromStdString(text));
}

void TFormMain::SetPortConnectedCaption(const std::string &text) {
  lblPortConnected->setText(QString::fromStdString(text));
}

void TFormMain::SetConnectButtonCaption(const std::string &text) {
  btnConnectComPort->setText(QString::fromStdString(text));
  // The button does what it reads.
  if (text == "Disconnect") ConnectButtonDisconnects_ = true;
  if (text == "Connect") ConnectButtonDisconnects_ = false;
}
