// The status panel under the pages: the link's state, the polled drive values and the motor
// and voltage lamps, in three rows. The fields whose text changes while the driver is polled
// are as wide as their longest text, so that nothing beside them moves as the values change
// and the panel never widens the window.
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "FormMain.h"
#include "StatusShape.h"

namespace {

constexpr int LampSize = 14;

QLabel *StatusLabel(const char *name, const QString &caption, QWidget *parent) {
  auto *label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// A field as wide as the longest of its texts; hidden, it keeps its place.
void FixWidth(QLabel *label, std::initializer_list<const char *> longestTexts) {
  const QFontMetrics metrics(label->font());
  int width = 0;
  for (const char *text : longestTexts) width = std::max(width, metrics.horizontalAdvance(QString::fromLatin1(text)));
  label->setFixedWidth(width + metrics.averageCharWidth());
  QSizePolicy policy = label->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  label->setSizePolicy(policy);
}

} // namespace

QWidget *TFormMain::BuildStatusPanel() {
  auto *panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pnlStatus"));
  auto *rows = new QVBoxLayout(panel);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);

  // The link: state, result of the last transfer, progress of the running one.
  auto *link = new QHBoxLayout;
  shpState = new TShape(panel);
  shpState->setObjectName(QStringLiteral("shpState"));
  shpState->setFixedSize(LampSize, LampSize);
  lblCommunicationState = StatusLabel("lblCommunicationState", QStringLiteral("Not connected"), panel);
  FixWidth(lblCommunicationState, {"Data transferring.........", "Com port ready", "Not connected"});
  lblCommunicationResult = StatusLabel("lblCommunicationResult", QString(), panel);
  FixWidth(lblCommunicationResult, {"Data transfer result:  successful", "Data transfer result: failed "});
  lblCommunicationResult->setVisible(false);
  lblCommandsTransfered = StatusLabel("lblCommandsTransfered", QString(), panel);
  FixWidth(lblCommandsTransfered, {"Commands transferred: 0000000"});
  for (QWidget *widget : std::initializer_list<QWidget *>{shpState, lblCommunicationState, lblCommunicationResult,
                                                          lblCommandsTransfered})
    link->addWidget(widget);
  link->addStretch(1);
  rows->addLayout(link);

  // The polled values: the register being read, direction, position and speed.
  auto *values = new QHBoxLayout;
  lblCurrentReading = StatusLabel("lblCurrentReading", QStringLiteral("Reading: "), panel);
  FixWidth(lblCurrentReading, {"GET_INTERNAL_VOLTAGE_STATE", "GET_USER_PROG_ERROR_LINE"});
  lblStateDirection = StatusLabel("lblStateDirection", QStringLiteral("Direction: "), panel);
  FixWidth(lblStateDirection, {"Direction: backward", "Direction: forward"});
  lblStatePosition = StatusLabel("lblStatePosition", QStringLiteral("Position: "), panel);
  FixWidth(lblStatePosition, {"Position: -2147483648"});
  lblCurrentSpeed = StatusLabel("lblCurrentSpeed", QStringLiteral("Speed: "), panel);
  FixWidth(lblCurrentSpeed, {"Speed: -2147483648", "Speed: 4294967295"});
  for (QLabel *label : {lblCurrentReading, lblStateDirection, lblStatePosition, lblCurrentSpeed})
    values->addWidget(label);
  values->addStretch(1);
  rows->addLayout(values);

  // The motor's state and the voltages the model reports.
  auto *lamps = new QHBoxLayout;
  auto lamp = [&](TShape *&shape, const char *shapeName, const char *labelName, const char *caption,
                  QLabel **label = nullptr) {
    shape = new TShape(panel);
    shape->setObjectName(QString::fromLatin1(shapeName));
    shape->setFixedSize(LampSize, LampSize);
    auto *l = StatusLabel(labelName, QString::fromLatin1(caption), panel);
    lamps->addWidget(shape);
    lamps->addWidget(l);
    lamps->addSpacing(6);
    if (label) *label = l;
  };
  lamp(shpStateAccel, "shpStateAccel", "lblStateAccel", "Accel");
  lamp(shpStateDecel, "shpStateDecel", "lblStateDecel", "Decel");
  lamp(shpStateConstSpeed, "shpStateConstSpeed", "lblStateConstSpeed", "Const speed");
  lamp(shpStateStop, "shpStateStop", "lblStateStop", "Hold");
  lamp(shpStateBusyMove, "shpStateBusyMove", "lblStateBusyMove", "BUSY_MOVE");
  lamp(shpStateBusyRun, "shpStateBusyRun", "lblStateBusyRun", "BUSY_RUN");
  lamp(shpStateEnergized, "shpStateEnergized", "lblStateEnergized", "Energized");
  lamp(shpStateSupplyVoltage, "shpStateSupplyVoltage", "lblStateSupplyVoltage", "Supply Voltage",
       &lblStateSupplyVoltage);
  lamp(shpStateInternalVoltage, "shpStateInternalVoltage", "lblStateInternalVoltage", "Internal Voltage",
       &lblStateInternalVoltage);
  // The model shows the voltage lamps it has.
  for (QWidget *hidden : std::initializer_list<QWidget *>{shpStateSupplyVoltage, lblStateSupplyVoltage,
                                                          shpStateInternalVoltage, lblStateInternalVoltage})
    hidden->setVisible(false);
  lamps->addStretch(1);
  rows->addLayout(lamps);
  return panel;
}
