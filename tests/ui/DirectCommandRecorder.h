#pragma once
// What the motor pages' tests share: a sink that records every call the facade would get, a
// prompt that records its messages (RecordingPrompt.h), the controls found by object name as
// the main window finds them for the device-state setters, a click and an edit as the user
// makes them, and the four loaded models.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "../link/LoadedDescriptions.h"
#include "../link/RecordingSink.h"
#include "LinkInterfaces.h"
#include "RecordingPrompt.h"
#include "UnitDeviceDesc.h"
#include "UnitDirectCommands.h"

namespace motortest {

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

inline TSinkCall List(TDC_Records_Array rows, bool readBack, bool check = true) {
  return {"List", check, false, readBack, std::move(rows), 0, {}};
}
inline TSinkCall Record(TDC_Record row, bool readBack) { return {"Record", true, false, readBack, {std::move(row)}, 0, {}}; }
inline TSinkCall Value(TDC_Record row, int32_t value, bool check = true) {
  return {"Value", check, false, true, {std::move(row)}, value, {}};
}

// A click on a button the user can see and reach.
inline void Click(QAbstractButton *button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}
// The user's text in the edit, left with Return.
inline void Leave(QLineEdit *edit, const char *text) {
  edit->setText(QString::fromLatin1(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// The text a button, a label or an edit shows; empty for any other control.
inline std::string ShownText(const QWidget &w) {
  if (auto *b = qobject_cast<const QAbstractButton *>(&w)) return b->text().toStdString();
  if (auto *l = qobject_cast<const QLabel *>(&w)) return l->text().toStdString();
  if (auto *e = qobject_cast<const QLineEdit *>(&w)) return e->text().toStdString();
  return {};
}

// The four models, loaded once for the test program.
inline const TDeviceDescriptions &Models() { return LoadedDescriptions(); }

inline std::shared_ptr<const TDeviceDescription> Model(int index) {
  return std::make_shared<const TDeviceDescription>(Models().DeviceDescriptions().at(index));
}

// A model whose map holds only the maximum speed (set and get) and the direction rows.
inline std::shared_ptr<const TDeviceDescription> SmallModel() {
  auto d = std::make_shared<TDeviceDescription>(BareModel());
  d->RegisterMap = {TFieldDescr{},
                    MapRow(1, R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 8, 120000),
                    MapRow(1, R("GET_MAX_SPEED", 3, 0x5000, 2, 100), 8, 120000),
                    MapRow(8, R("SET_FDIR", 6, 0x500A, 1, 1), 0, 1),
                    MapRow(8, R("SET_RDIR", 6, 0x500A, 1, 0), 0, 1)};
  return d;
}

} // namespace motortest
