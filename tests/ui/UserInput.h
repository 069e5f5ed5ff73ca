#pragma once
// What the user does to a control, as the tests of the main window's pages do it.
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

namespace userinput {

// The user picks an item of a drop-down list.
inline void Choose(QComboBox *combo, const QString &text) {
  const int index = combo->findText(text, Qt::MatchExactly);
  ASSERT_GE(index, 0) << text.toStdString() << " is not listed in " << combo->objectName().toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// The user types into an edit and presses Return.
inline void Type(QLineEdit *edit, const QString &text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace userinput
