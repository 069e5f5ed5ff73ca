#pragma once
// The ladder page as the motor-command block tests use it: the real main window on a screen
// 1366 pixels wide showing the page "Motor control commands", the grid set up as on such a
// screen; where the screen and the printout put a cell; and which text colour a painted pixel
// shows.
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainLadderMotorBlocks.h"
#include "MainWindowOnSim.h"
#include "MotorBlockTextLayout.h"
#include "UserInput.h"

namespace motorblocktest {

inline constexpr int ScreenWidth = 1366;

class TMotorBlocksPageTest : public ::testing::Test {
protected:
  void SetUp() override {
    Main().resize(ScreenWidth, 768);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Main().sPageControl1->setCurrentWidget(Main().TabSheetLDM);
    Page().PgControlAddLDMElements->setCurrentWidget(Page().TabSheetMotorControlBlocks);
    ASSERT_NE(Main().MotorBlocks(), nullptr);
    // The grid as it starts on a screen 1366 pixels wide.
    Page().SetScreenMetrics(ScreenWidth, 17);
    Page().InitLadderGrid();
  }

  TFormMain &Main() { return *App.Main; }
  TLadderPage &Page() { return *Main().LadderPage; }
  TMotorBlocksPanel &Panel() { return *Main().MotorBlocks(); }
  QTableView &Grid() { return *Page().LDMGrid; }
  int FirstBlockColumn() { return Page().ColCount() - MotorBlockCells; }

  void Entry(const QString &contact, const QString &kind, const QString &value) {
    TEntryControls &set = Panel().MainEntryControls();
    userinput::Choose(set.cbxEntryContact, contact);
    userinput::Choose(set.cbxEntryOperandType, kind);
    userinput::Choose(set.cbxEntryOperandValue, value);
  }

  // LDP X2 and GO HOME, then a movement by the largest displacement backwards, which hangs
  // its target position and its motion command under the first block.
  void AddGoHomeAndMove() {
    Entry("LDP", "X", "2");
    userinput::Choose(Panel().cbxParameterStgsMovement, "RUN/MOVE COMMAND");
    userinput::Type(Panel().editParameterValueMovement, "4");
    Panel().btnAddParameterMovement->click();
    userinput::Choose(Panel().cbxParameterStgsMovement, "MOVE");
    userinput::Type(Panel().editParameterValue2Movement, "-2147483647");
    Panel().btnAddParameterMovement->click();
  }

  // A cell's rectangle as the grid paints it.
  QRect CellRect(int col, int row) { return Grid().visualRect(Grid().model()->index(row, col)); }
  // The printout lays the cells side by side from its picture's corner.
  QRect PrintCell(int col, int row) {
    int x = 0;
    for (int c = 0; c < col; ++c) x += Page().ColWidth(c);
    int y = 0;
    for (int r = 0; r < row; ++r) y += Page().RowHeight(r);
    return QRect(x, y, Page().ColWidth(col), Page().RowHeight(row));
  }

  mainwindowtest::TApplication App;
};

// What a painted pixel shows: one of the texts' colours blended with the background by the
// text's edges, or nothing of a text (too faint to tell, or no blend of a text's colour).
enum class TInk { None, Black, Blue, Green, Red };

inline TInk InkOf(QRgb pixel, const QColor &background = QColor(229, 255, 241)) {
  const std::array<std::pair<TInk, QColor>, 4> inks = {{{TInk::Black, QColor(0, 0, 0)},
                                                        {TInk::Blue, QColor(0, 0, 255)},
                                                        {TInk::Green, QColor(0, 128, 0)},
                                                        {TInk::Red, QColor(255, 0, 0)}}};
  // The nearest blend; too faint, or farther than this from every blend, it is no text's.
  TInk best = TInk::None;
  double bestResidual = 40;
  double bestShare = 0;
  for (const auto &[ink, colour] : inks) {
    const double dr = background.red() - colour.red(), dg = background.green() - colour.green(),
                 db = background.blue() - colour.blue();
    const double vr = background.red() - qRed(pixel), vg = background.green() - qGreen(pixel),
                 vb = background.blue() - qBlue(pixel);
    const double share = std::clamp((vr * dr + vg * dg + vb * db) / (dr * dr + dg * dg + db * db), 0.0, 1.0);
    const double residual = std::hypot(vr - share * dr, vg - share * dg, vb - share * db);
    if (residual < bestResidual) {
      best = ink;
      bestResidual = residual;
      bestShare = share;
    }
  }
  return bestShare >= 0.35 ? best : TInk::None;
}

} // namespace motorblocktest
