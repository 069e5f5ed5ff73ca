#pragma once
// What the motor pages' tests share: a sink that records every call the facade would get, a
// prompt that records its messages, the controls found by object name as the main window
// finds them for the device-state setters, and the four loaded models.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "LinkInterfaces.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"

namespace motortest {

struct TSinkCall {
  std::string Form; // "List", "Record", "Value", "Read"
  bool Check = false, Stop = false, ReadBack = false;
  TDC_Records_Array Records;
  int32_t Value = 0;
  std::string Label;
  friend bool operator==(const TSinkCall &, const TSinkCall &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const TSinkCall &c) {
  out << c.Form << (c.Check ? " check" : "") << (c.Stop ? " stop" : "") << (c.ReadBack ? " read-back" : "");
  if (c.Form == "Value") out << " value " << c.Value;
  if (!c.Label.empty()) out << " \"" << c.Label << "\"";
  for (const TDC_Record &r : c.Records)
    out << " [" << r.Name << " fn" << int(r.Func) << " 0x" << std::hex << r.Address << std::dec << " x" << int(r.Count)
        << " =" << r.Value << "]";
  return out;
}

class TRecordingSink final : public IDirectCommandSink {
public:
  bool SendDirectCommandList(bool check, bool stop, bool readBack, const TDC_Records_Array &records) override {
    Calls.push_back({"List", check, stop, readBack, records, 0, {}});
    return Accept;
  }
  bool SendDirectCommandRecord(bool check, bool stop, bool readBack, const TDC_Record &record) override {
    Calls.push_back({"Record", check, stop, readBack, {record}, 0, {}});
    return Accept;
  }
  bool SendDirectCommandValue(bool check, bool stop, bool readBack, int32_t value, const TDC_Record &record) override {
    Calls.push_back({"Value", check, stop, readBack, {record}, value, {}});
    return Accept;
  }
  bool ReadRegisters(const std::string &label, const TDC_Records_Array &records) override {
    Calls.push_back({"Read", false, false, false, records, 0, label});
    return Accept;
  }
  std::vector<TSinkCall> Calls;
  bool Accept = true;
};

class TRecordingPrompt final : public IPrompt {
public:
  void ShowMessage(const std::string &text) override { Messages.push_back(text); }
  bool AskYesNo(const std::string &) override { return false; }
  std::vector<std::string> Messages;
};

// The controls of a window by object name, as the main window offers them to the setters.
class TNamedControls final : public IWindowControls {
public:
  explicit TNamedControls(QWidget &window) : Window_(window) {}
  void SetText(const std::string &control, const std::string &text) override {
    QObject *object = Window_.findChild<QObject *>(QString::fromStdString(control));
    if (auto *edit = qobject_cast<QLineEdit *>(object)) edit->setText(QString::fromStdString(text));
    if (auto *label = qobject_cast<QLabel *>(object)) label->setText(QString::fromStdString(text));
  }
  void SetColor(const std::string &, TColor) override {}
  void SetVisible(const std::string &control, bool visible) override {
    if (auto *w = Window_.findChild<QWidget *>(QString::fromStdString(control))) w->setVisible(visible);
  }
  void SetEnabled(const std::string &, bool) override {}
  void SetPosition(const std::string &control, int position) override {
    if (auto *slider = Window_.findChild<QAbstractSlider *>(QString::fromStdString(control))) slider->setValue(position);
  }
  void SetChecked(const std::string &control, bool checked) override {
    if (auto *b = Window_.findChild<QAbstractButton *>(QString::fromStdString(control))) b->setChecked(checked);
  }
  void SetItemIndex(const std::string &control, int index) override {
    if (auto *combo = Window_.findChild<QComboBox *>(QString::fromStdString(control))) combo->setCurrentIndex(index);
  }

private:
  QWidget &Window_;
};

inline TDC_Record R(const char *name, uint8_t func, uint16_t address, uint8_t count, int32_t value) {
  return TDC_Record{func, address, count, value, true, name};
}

inline TSinkCall List(TDC_Records_Array rows, bool readBack, bool check = true) {
  return {"List", check, false, readBack, std::move(rows), 0, {}};
}
inline TSinkCall Record(TDC_Record row, bool readBack) { return {"Record", true, false, readBack, {std::move(row)}, 0, {}}; }
inline TSinkCall Value(TDC_Record row, int32_t value, bool check = true) {
  return {"Value", check, false, true, {std::move(row)}, value, {}};
}

// The four models, loaded once for the test program.
inline const TDeviceDescriptions &Models() {
  static const std::unique_ptr<TDeviceDescriptions> tables = [] {
    auto t = std::make_unique<TDeviceDescriptions>();
    t->LoadDeviceDescriptions();
    return t;
  }();
  return *tables;
}

inline std::shared_ptr<const TDeviceDescription> Model(int index) {
  return std::make_shared<const TDeviceDescription>(Models().DeviceDescriptions().at(index));
}

// A model whose map holds only the maximum speed (set and get) and the direction rows.
inline std::shared_ptr<const TDeviceDescription> SmallModel() {
  auto d = std::make_shared<TDeviceDescription>();
  d->Name = "small";
  d->SpeedMin = 8;
  d->SpeedMax = 120000;
  d->AccelMin = 1;
  d->AccelMax = 65535;
  d->CurrentMin = 150;
  d->CurrentMax = 1500;
  d->PositionMin = INT32_MIN;
  d->PositionMax = INT32_MAX;
  auto row = [](uint8_t id, TDC_Record dc, int32_t min, int32_t max) {
    TFieldDescr f;
    f.Id = id;
    f.DC = std::move(dc);
    f.MinValue = min;
    f.MaxValue = max;
    return f;
  };
  d->RegisterMap = {TFieldDescr{},
                    row(1, R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 8, 120000),
                    row(1, R("GET_MAX_SPEED", 3, 0x5000, 2, 100), 8, 120000),
                    row(8, R("SET_FDIR", 6, 0x500A, 1, 1), 0, 1),
                    row(8, R("SET_RDIR", 6, 0x500A, 1, 0), 0, 1)};
  return d;
}

} // namespace motortest
