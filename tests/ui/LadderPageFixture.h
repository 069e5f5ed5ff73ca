#pragma once
// The ladder page on its own, as the user works it: clicks and double clicks on grid cells,
// the right button and the popup menu, the pointer resting on a tool button, keys, and the two
// dialogs driven through their real widgets while they are shown.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "LadderPlainGrid.h"
#include "MainWindowOnSim.h"
#include "UnitAddContactForm.h"
#include "UnitAddInstrForm.h"
#include "WaitUntil.h"

namespace laddertest {


// The width of the tab sheet the zoom divides (the page is this wide), the screen and the
// system's scroll bar, fixed so that widths do not depend on the machine.
inline constexpr int PageWidth = 1340;
inline constexpr int PageHeight = 700;
inline constexpr int ScreenWidth = 1920;
inline constexpr int ScrollBarWidth = 17;

class TLadderPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    Page = std::make_unique<TLadderPage>(Prompt);
    Page->SetScreenMetrics(ScreenWidth, ScrollBarWidth);
    Page->SetDialogRunner([this](QDialog &dialog) {
      dialog.setModal(false);
      dialog.show();
      ++DialogsShown;
      if (DialogScript) DialogScript(dialog);
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
    Page->resize(PageWidth, PageHeight);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Page->InitLadderGrid();
  }

  // The picture of layer 0 and the texts (one line a row).
  std::string Picture() const { return LadderPicture(*Page); }
  std::string Layer(int layer) const { return LadderLayerPicture(*Page, layer); }

  QPoint CellCentre(int col, int row) {
    QTableView &grid = *Page->LDMGrid;
    const QModelIndex index = grid.model()->index(row, col);
    grid.scrollTo(index);
    return grid.visualRect(index).center();
  }
  void ClickCell(int col, int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Page->LDMGrid->viewport(), button, {}, CellCentre(col, row));
  }
  void DoubleClickCell(int col, int row) {
    const QPoint at = CellCentre(col, row);
    QTest::mouseClick(Page->LDMGrid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(Page->LDMGrid->viewport(), Qt::LeftButton, {}, at);
  }
  // Press on one cell, move over others with the button held, release on the last.
  void DragCells(int col, int row, const std::vector<std::pair<int, int>> &over) {
    QWidget *viewport = Page->LDMGrid->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, CellCentre(col, row));
    QPoint last = CellCentre(col, row);
    for (const auto &[c, r] : over) {
      last = CellCentre(c, r);
      QMouseEvent move(QEvent::MouseMove, last, viewport->mapToGlobal(last), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, last);
  }
  void Key(Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(Page->LDMGrid, key);
  }
  // The pointer comes to rest on the button (its preview shows), or leaves it.
  void Enter(QAbstractButton *button) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
  }
  void Leave(QAbstractButton *button) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
  // Enter, click, leave: a tool button used with the mouse.
  void UseButton(QAbstractButton *button) {
    Enter(button);
    QTest::mouseClick(button, Qt::LeftButton);
    Leave(button);
  }
  // The right button on a cell opens the popup menu; the item is chosen from it.
  void MenuCommand(int col, int row, QAction *item) {
    ClickCell(col, row, Qt::RightButton);
    ASSERT_TRUE(WaitUntil([&] { return Page->pMenuLDM->isVisible(); }, 5000)) << "popup menu did not open";
    Page->pMenuLDM->hide();
    item->trigger();
  }

  // The add-element dialog answers with a kind letter and a number, then "Add".
  void AnswerElement(const QString &letter, const QString &number) {
    DialogScript = [this, letter, number](QDialog &dialog) {
      auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
      form.cboxContactName->setCurrentText(letter);
      form.cbxParameterNumbers->setCurrentText(number);
      QTest::mouseClick(form.BtnAddElement, Qt::LeftButton);
      EXPECT_FALSE(form.isVisible()) << "the dialog stayed open";
    };
  }
  void SetOperands(const QString &type1, const QString &value1, const QString &type2, const QString &value2) {
    Page->cbxOperand1Type->setCurrentText(type1);
    Page->EditOperand1Value->setText(value1);
    Page->cbxOperand2Type->setCurrentText(type2);
    Page->EditOperand2Value->setText(value2);
  }

  TRecordingPrompt Prompt;
  std::unique_ptr<TLadderPage> Page;
  std::function<void(QDialog &)> DialogScript;
  int DialogsShown = 0;
};

} // namespace laddertest
