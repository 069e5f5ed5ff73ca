/*
 * Builds a grid of six buttons, each wired to a handler that turns a fixed value into one direct
 * command. The handler hands that command, with the prompt, to DeliverDirectOutcome and the sink
 * set by SetCommandSink. "Homing" and "STOP" build a function-6 record for CommandRegister
 * themselves. The four value buttons ask the model supplied by SetDeviceSource for a parameter
 * command of a map row, so without a device source they send nothing.
 */
#include "FormMainExampleSheet.h"

#include <QGridLayout>
#include <QPushButton>
#include <string>

#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"

TExampleSheet::TExampleSheet(IPrompt &prompt, QWidget *parent) : QWidget(parent), Prompt_(prompt) {
  setObjectName(QStringLiteral("TabSheet1"));
  auto *grid = new QGridLayout(this);
  // b is a reference to the member pointer, so each call fills the matching btnTest field. The
  // helper also names the button for findChild, places it in its grid cell and connects its click
  // to the handler.
  auto button = [this, grid](QPushButton *&b, const char *name, const char *caption, int row, int column,
                             void (TExampleSheet::*handler)()) {
    b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    grid->addWidget(b, row, column);
    connect(b, &QPushButton::clicked, this, handler);
  };
  button(btnTest0, "btnTest0", "Homing", 0, 0, &TExampleSheet::btnTest0Click);
  button(btnTestStop, "btnTestStop", "STOP", 0, 1, &TExampleSheet::btnTestStopClick);
  button(btnTest1, "btnTest1", "low=300", 1, 0, &TExampleSheet::btnTest1Click);
  button(btnTest2, "btnTest2", "low=100", 1, 1, &TExampleSheet::btnTest2Click);
  button(btnTest3, "btnTest3", "high=1000", 2, 0, &TExampleSheet::btnTest3Click);
  button(btnTest4, "btnTest4", "high=500", 2, 1, &TExampleSheet::btnTest4Click);
  // The empty row 3 and column 2 take the spare space, so the buttons stay packed at the top left.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(2, 1);
}

void TExampleSheet::SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source) {
  DeviceSource_ = std::move(source);
}

void TExampleSheet::SetCommandSink(IDirectCommandSink *sink) { Sink_ = sink; }

void TExampleSheet::btnTest0Click() { WriteCommandRegister(HomingValue); }
void TExampleSheet::btnTestStopClick() { WriteCommandRegister(StopValue); }
void TExampleSheet::btnTest1Click() { WriteRow("SET_D256/257", 300); }
void TExampleSheet::btnTest2Click() { WriteRow("SET_D256/257", 100); }
void TExampleSheet::btnTest3Click() { WriteRow("SET_D258/259", 1000); }
void TExampleSheet::btnTest4Click() { WriteRow("SET_D258/259", 500); }

// One holding register written with function 6, while the driver runs, without read-back.
void TExampleSheet::WriteCommandRegister(int32_t value) {
  TDirectCommand command;
  command.Form = TDirectForm::Record;
  command.CheckRunState = true;
  command.ExpectStop = false;
  command.ReadBack = false;
  command.Records = {TDC_Record{6, CommandRegister, 1, value, true, {}}};
  DeliverDirectOutcome(TDirectOutcome{command, {}}, Sink_, Prompt_);
}

// A row of the model's map with a value within its limits, with read-back; a row the map
// lacks sends nothing.
void TExampleSheet::WriteRow(std::string_view row, int32_t value) {
  // The source is asked on every click, so the row is looked up in whatever model is current at
  // that moment.
  const auto device = DeviceSource_ ? DeviceSource_() : nullptr;
  if (device) DeliverDirectOutcome(ParameterValueCommand(*device, row, std::to_string(value)), Sink_, Prompt_);
}
