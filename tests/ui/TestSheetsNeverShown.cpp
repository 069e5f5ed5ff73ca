// The two sheets of the main window that are never shown ("Direct control - QBX-Dravo" and the
// example sheet with "Homing"): built, their buttons working when pressed through the widget,
// and out of every road the user or an assistive tool has into the window: the accessible tree
// (also the tabs of every tab bar and their press action), the page switching keys, the
// keyboard focus chain and the mnemonic shortcuts.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../link/RecordingSink.h"
#include "FormMainExampleSheet.h"
#include "MainWindowOnSim.h"

namespace {

using mainwindowtest::TApplication;
using motortest::TRecordingSink;

class SheetsNeverShown : public ::testing::Test {
protected:
  void SetUp() override {
    App = std::make_unique<TApplication>();
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Main().TabSheet1->SetCommandSink(&Sink);
  }
  void TearDown() override { App.reset(); }
  TFormMain &Main() { return *App->Main; }

  std::vector<QWidget *> Sheets() { return {Main().TabSheet1, Main().TabSheetQBXDravoDirectControl}; }
  // The object is one of the two sheets or lies on one.
  bool OnASheet(const QObject *object) {
    for (const QObject *o = object; o; o = o->parent())
      for (QWidget *sheet : Sheets())
        if (o == sheet) return true;
    return false;
  }
  // Nothing of either sheet is on the screen and the example sheet has sent nothing.
  void ExpectNothingShown(const std::string &after) {
    for (QWidget *sheet : Sheets())
      EXPECT_FALSE(sheet->isVisible()) << sheet->objectName().toStdString() << " after " << after;
    for (QPushButton *button : Main().TabSheet1->findChildren<QPushButton *>())
      EXPECT_FALSE(button->isVisible()) << button->objectName().toStdString() << " after " << after;
    EXPECT_TRUE(Sink.Calls.empty()) << after;
    QWidget *current = Main().sPageControl1->currentWidget();
    EXPECT_FALSE(OnASheet(current)) << after;
    EXPECT_TRUE(Main().sPageControl1->isTabVisible(Main().sPageControl1->currentIndex())) << after;
  }

  // Every accessible object below the root, each once.
  static std::vector<QAccessibleInterface *> AccessibleTree(QAccessibleInterface *root) {
    std::vector<QAccessibleInterface *> all;
    std::set<QAccessible::Id> seen;
    std::vector<QAccessibleInterface *> open{root};
    while (!open.empty()) {
      QAccessibleInterface *node = open.back();
      open.pop_back();
      if (!node || !node->isValid() || !seen.insert(QAccessible::uniqueId(node)).second) continue;
      all.push_back(node);
      for (int i = 0; i < node->childCount(); ++i) open.push_back(node->child(i));
    }
    return all;
  }

  TRecordingSink Sink;
  std::unique_ptr<TApplication> App;
};

// The texts that name the sheets and their buttons.
const std::set<QString> SheetNames{QStringLiteral("Пример работы"), QStringLiteral("Direct control - QBX-Dravo"),
                                   QStringLiteral("Homing"),        QStringLiteral("low=300"),
                                   QStringLiteral("low=100"),       QStringLiteral("high=1000"),
                                   QStringLiteral("high=500")};

TEST_F(SheetsNeverShown, AreBuiltAndTheirButtonsWork) {
  for (QWidget *sheet : Sheets()) {
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(Main().sPageControl1->indexOf(sheet), -1) << "a page of the page control";
  }
  EXPECT_EQ(Main().TabSheet1->windowTitle().toStdString(), "Пример работы");
  EXPECT_EQ(Main().TabSheetQBXDravoDirectControl->windowTitle().toStdString(), "Direct control - QBX-Dravo");
  // The detector below sees a press: the button sends when it is pressed through the widget.
  QTest::mouseClick(Main().TabSheet1->btnTest0, Qt::LeftButton);
  ASSERT_EQ(Sink.Calls.size(), 1u);
  EXPECT_EQ(Sink.Calls[0].Records.at(0).Value, TExampleSheet::HomingValue);
  EXPECT_FALSE(Main().TabSheet1->isVisible());
}

TEST_F(SheetsNeverShown, NoAccessibleObjectReachesThem) {
  // From the window and from the application, which lists every window.
  for (QAccessibleInterface *root :
       {QAccessible::queryAccessibleInterface(&Main()), QAccessible::queryAccessibleInterface(qApp)}) {
    ASSERT_NE(root, nullptr);
    const auto tree = AccessibleTree(root);
    EXPECT_GT(tree.size(), 100u); // the whole window was walked
    for (QAccessibleInterface *node : tree) {
      EXPECT_FALSE(OnASheet(node->object())) << node->text(QAccessible::Name).toStdString();
      EXPECT_EQ(SheetNames.count(node->text(QAccessible::Name)), 0u) << node->text(QAccessible::Name).toStdString();
    }
  }
}

TEST_F(SheetsNeverShown, PressingEveryTabOverTheAccessibilityBusShowsNeither) {
  int tabs = 0;
  for (QTabBar *bar : Main().findChildren<QTabBar *>()) {
    QAccessibleInterface *barInterface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(barInterface, nullptr);
    for (int i = 0; i < barInterface->childCount(); ++i) {
      QAccessibleInterface *tab = barInterface->child(i);
      ASSERT_NE(tab, nullptr);
      const std::string name = tab->text(QAccessible::Name).toStdString();
      EXPECT_EQ(SheetNames.count(tab->text(QAccessible::Name)), 0u) << name;
      if (QAccessibleActionInterface *actions = tab->actionInterface()) {
        actions->doAction(QAccessibleActionInterface::pressAction());
        ++tabs;
      }
      QCoreApplication::processEvents();
      ExpectNothingShown("pressing the tab " + name);
    }
  }
  EXPECT_GE(tabs, 5); // the pages and the ladder page's tool pages
}

TEST_F(SheetsNeverShown, PageSwitchingKeysGoRoundTheVisiblePagesOnly) {
  QTabWidget &pages = *Main().sPageControl1;
  std::set<QWidget *> visiblePages;
  for (int i = 0; i < pages.count(); ++i)
    if (pages.isTabVisible(i)) visiblePages.insert(pages.widget(i));
  ASSERT_GE(visiblePages.size(), 2u);
  // The page control's own keys go round the pages whose tabs show; the page keys of other
  // tab widgets (Ctrl+PgDown, Ctrl+PgUp) it does not take.
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char *Name;
    bool Switches;
  } keys[] = {{Qt::Key_Tab, Qt::ControlModifier, "Ctrl+Tab", true},
              {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Tab", true},
              {Qt::Key_PageDown, Qt::ControlModifier, "Ctrl+PgDown", false},
              {Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+PgUp", false}};
  for (const auto &key : keys) {
    std::set<QWidget *> visited;
    for (int i = 0; i < 2 * pages.count() + 2; ++i) {
      QTest::keyClick(&pages, key.Key, key.Modifiers);
      visited.insert(pages.currentWidget());
      ExpectNothingShown(key.Name);
    }
    if (key.Switches) {
      EXPECT_EQ(visited, visiblePages) << key.Name;
    }
  }
}

TEST_F(SheetsNeverShown, FocusChainAndMnemonicsPassThemBy) {
  // The keyboard focus chain of the window.
  QWidget *start = &Main();
  int steps = 0;
  for (QWidget *w = start->nextInFocusChain(); w && w != start && steps < 5000; w = w->nextInFocusChain(), ++steps)
    EXPECT_FALSE(OnASheet(w)) << w->objectName().toStdString();
  EXPECT_LT(steps, 5000);
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  // Tab through the whole window.
  for (int i = 0; i < steps + 2; ++i) {
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : &Main(), Qt::Key_Tab);
    EXPECT_FALSE(OnASheet(QApplication::focusWidget()));
  }
  ExpectNothingShown("Tab");
  // Alt with every letter of the sheets' captions: their buttons have no mnemonic, and no
  // shortcut of the window reaches them.
  for (QPushButton *button : Main().TabSheet1->findChildren<QPushButton *>())
    EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->objectName().toStdString();
  for (const QString &name : SheetNames)
    for (const QChar c : name)
      if (c.isLetter() && c.unicode() < 128)
        QTest::keyClick(&Main(), static_cast<Qt::Key>(c.toUpper().unicode()), Qt::AltModifier);
  ExpectNothingShown("Alt and a letter");
}

} // namespace
