// The figures the ladder's drawing keeps of every row, told of each change as the page tells
// them, against figures worked out afresh over the same grid: each kind of text's size at every
// cell size the grid has, the blocks' sizes at every row height, on the screen's device and on
// a printout's, and the rows that hold a preview. A long run of random changes of every kind
// the page makes, and the few cases a random run hardly meets.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "LadderRowFigures.h"

namespace {

constexpr int Cols = DefaultLadderColumns;
constexpr int LadderWidth = 49;

std::unique_ptr<TLadderRowFigures> FiguresOver(const ILadderGrid &grid, TLadderRowFigures::TBounds bounds = {}) {
  constexpr int points = TLadderPage::CellFontPoints;
  return std::make_unique<TLadderRowFigures>(grid, QFont(QStringLiteral("Tahoma"), points), points,
                                             TMotorBlockFontSizes{points + 2, points - 1, points - 1,
                                                                  TLadderPage::MinCellFontPoints},
                                             bounds);
}

QImage Device(int dpi) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
  image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
  return image;
}

class LadderRowFigures : public ::testing::Test {
protected:
  LadderRowFigures() : Grid(12, Cols), Figures(FiguresOver(Grid)) {
    for (int col = LabelColumn; col < Cols; ++col) Grid.SetColWidth(col, LadderWidth);
    Grid.SetColWidth(0, 24);
  }

  // What the page does around its changes.
  void Changed(int row) { Figures->RowChanged(row); }
  void MoveRowsDown(int row) {
    Figures->Flush();
    Grid.MoveRowsDown(row);
    Figures->RowsMovedDown(row);
  }
  void RemoveRow(int row) {
    Figures->Flush();
    Grid.RemoveRow(row);
    Figures->RowRemoved(row);
  }
  void SetRowCount(int rows) {
    Grid.SetRowCount(rows);
    Figures->RowCountChanged(rows);
  }
  void SetRowHeight(int row, int height) {
    Grid.SetRowHeight(row, height);
    Figures->RowHeightChanged(row, height);
  }
  void SetColWidth(int col, int width) {
    Grid.SetColWidth(col, width);
    Figures->ColumnWidthsChanged();
  }

  // Every size the figures give, on both devices, the same as figures worked out afresh give.
  void ExpectAsAfresh(const std::string &after) {
    SCOPED_TRACE("after " + after);
    const auto fresh = FiguresOver(Grid);
    std::set<int> widths, heights;
    for (int col = 0; col < Grid.ColCount(); ++col) widths.insert(Grid.ColWidth(col));
    for (int row = 0; row < Grid.RowCount(); ++row) heights.insert(Grid.RowHeight(row));
    for (const QImage *device : {&Screen, &Printer})
      for (const int height : heights) {
        for (const int width : widths)
          for (int kind = 0; kind < CellTextKindCount; ++kind) {
            const auto k = static_cast<TCellTextKind>(kind);
            ASSERT_EQ(Figures->HalfPoints(k, QSize(width, height), device), fresh->HalfPoints(k, QSize(width, height), device))
                << "kind " << kind << " in cells " << width << " x " << height << " at " << device->logicalDpiY() << " dpi";
          }
        std::array<int, MotorBlockCells> blockWidths{};
        for (int i = 0; i < MotorBlockCells; ++i) blockWidths[static_cast<std::size_t>(i)] = Grid.ColWidth(Cols - MotorBlockCells + i);
        const auto mine = Figures->BlockSizes(Figures->Blocks().Geometry(height, blockWidths, device));
        const auto theirs = fresh->BlockSizes(fresh->Blocks().Geometry(height, blockWidths, device));
        ASSERT_EQ(mine, theirs) << "blocks in rows " << height << " high at " << device->logicalDpiY() << " dpi";
      }
    ASSERT_EQ(Figures->PreviewRows(), fresh->PreviewRows());
  }

  void WriteBlock(int row, const std::string &description, const std::string &setting) {
    for (int col = Cols - MotorBlockCells; col < Cols; ++col) {
      Grid.LDCells(row, col).Layers[1] = description;
      Grid.LDCells(row, col).Layers[3] = setting;
    }
    Changed(row);
  }

  TLadderPlainGrid Grid;
  std::unique_ptr<TLadderRowFigures> Figures;
  QImage Screen = Device(96);
  QImage Printer = Device(300);
};

TEST_F(LadderRowFigures, RandomChangesKeepEverySizeAsTheWholeGridGivesIt) {
  const std::vector<std::string> texts = {"",      "X1",   "M12345678901234567", "K-2147483647", "D200",
                                          "MOV",   "P 12", "a text far too long to fit a cell at any size at all"};
  const std::vector<std::string> kinds = {"",      "LD;",  "LDI;", "OUT;", "HLine;", "InstrStart;", "InstrOperand1;",
                                          "InstrOperand2;InstrEnd;", "TransStart;", "VLine1;HLine;"};
  const std::vector<std::string> captions = {"", "SPEED", "ACCELERATION"};
  const std::vector<std::string> descriptions = {"", "Set ACCEL = K1000", "Set MAX SPEED = K120000 and a long tail"};
  std::mt19937 random(49);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 400; ++step) {
    const int rows = Grid.RowCount();
    const int row = pick(rows);
    const int col = pick(Cols);
    std::string what;
    switch (pick(12)) {
    case 0:
    case 1:
      Grid.SetCellText(col, row, texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))]);
      Changed(row);
      what = "a text";
      break;
    case 2:
      Grid.LDCells(row, col).Layers[0] = col == FirstLadderColumn ? std::string(CommonBusItem) : "";
      Grid.LDCells(row, col).Layers[0] += col == LabelColumn ? "Label;" : kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
      Changed(row);
      what = "a cell's kinds";
      break;
    case 3:
      Grid.LDCells(row, col).Layers[2] = captions[static_cast<std::size_t>(pick(static_cast<int>(captions.size())))];
      Changed(row);
      what = "a caption";
      break;
    case 4:
      Grid.LDCells(row, col).Layers[4] = pick(2) ? "LD;" : "";
      Changed(row);
      what = "a preview";
      break;
    case 5:
      WriteBlock(row, descriptions[static_cast<std::size_t>(pick(static_cast<int>(descriptions.size())))],
                 pick(2) ? "Set RUN/MOVE COMMAND = K4" : "");
      what = "a block";
      break;
    case 6:
      SetRowHeight(row, pick(2) ? LadderWidth / 2 : AddedRowHeight);
      what = "a row's height";
      break;
    case 7:
      SetColWidth(0, std::vector<int>{15, 24, LadderWidth}[static_cast<std::size_t>(pick(3))]);
      what = "the row numbers' width";
      break;
    case 8:
      if (rows > 1) MoveRowsDown(pick(rows - 1));
      what = "rows moved down";
      break;
    case 9:
      if (rows > 2) RemoveRow(row);
      what = "a row removed";
      break;
    case 10:
      SetRowCount(std::clamp(rows + pick(5) - 2, 2, 30));
      what = "rows added or removed at the end";
      break;
    case 11:
      // A zoom step: every row another height.
      if (pick(4) == 0) {
        const int height = std::vector<int>{15, 24, 49}[static_cast<std::size_t>(pick(3))];
        for (int r = 0; r < rows; ++r) SetRowHeight(r, height);
      }
      what = "every row's height";
      break;
    }
    // The figures are asked now and then, as a paint asks them, so that their counts are kept
    // and changed rather than worked out anew.
    if (pick(3) == 0 || step % 50 == 0) ExpectAsAfresh(what + " at step " + std::to_string(step));
    if (HasFatalFailure()) return;
  }
  ExpectAsAfresh("the last change");
}

// The counts stay right where what a random run hardly meets happens: the rows moved down lose
// a last row that holds the text that held a size down; the row numbers' column gets the
// ladder's width (and loses it) with nothing else changing; many more rows than are kept one
// by one get another height.
TEST_F(LadderRowFigures, TheRareCases) {
  Grid.SetCellText(FirstLadderColumn, 11, "M12345678901234567");
  Grid.LDCells(11, FirstLadderColumn).Layers[0] = std::string(CommonBusItem) + "LD;";
  Changed(11);
  Grid.SetCellText(FirstLadderColumn, 3, "X1");
  Grid.LDCells(3, FirstLadderColumn).Layers[0] = std::string(CommonBusItem) + "LD;";
  Changed(3);
  ExpectAsAfresh("the long operand in the last row");
  MoveRowsDown(2);
  ExpectAsAfresh("the rows moved down over the last row");

  Grid.SetCellText(LabelColumn, 4, "P 1234567");
  Grid.LDCells(4, LabelColumn).Layers[0] = "Label;";
  Changed(4);
  ExpectAsAfresh("a label");
  SetColWidth(0, LadderWidth);
  ExpectAsAfresh("the row numbers as wide as the ladder");
  SetColWidth(0, 24);
  ExpectAsAfresh("the row numbers narrow again");

  SetRowCount(200);
  ExpectAsAfresh("many rows");
  for (int row = 0; row < 200; ++row) SetRowHeight(row, row % 3 == 0 ? 30 : 24);
  ExpectAsAfresh("every row another height");
  RemoveRow(0);
  MoveRowsDown(0);
  ExpectAsAfresh("rows of two heights moved");
}

// Texts and blocks' texts written one after the other, never the same twice: the figures keep
// what they need of them within each of their bounds, and still give every size right.
TEST_F(LadderRowFigures, WhatNobodyWritesAnyMoreIsGivenUp) {
  constexpr int large = 1000000;
  struct TCase {
    const char *Name;
    TLadderRowFigures::TBounds Bounds;
    bool Blocks; // new blocks' texts too, not only cells' texts
  };
  const std::vector<TCase> cases = {
      {"texts", {60, large, {large, large}}, false},
      {"blocks", {large, 8, {large, large}}, true},
      {"layouts", {large, large, {12, large}}, true},
      {"measures", {large, large, {large, 40}}, true},
  };
  const int block = 5;
  std::array<int, MotorBlockCells> blockWidths{};
  blockWidths.fill(LadderWidth);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Figures = FiguresOver(Grid, c.Bounds);
    for (int i = 0; i < 200; ++i) {
      SCOPED_TRACE("text " + std::to_string(i));
      const std::string n = std::to_string(i);
      Grid.SetCellText(FirstLadderColumn + i % 4, i % 4, "X" + n);
      Changed(i % 4);
      std::array<std::string, MotorBlockCells> texts;
      texts.fill(c.Blocks ? "K" + n : "K");
      for (int col = Cols - MotorBlockCells; col < Cols; ++col) Grid.SetCellText(col, block, texts[0]);
      const std::string description = c.Blocks ? "Set ACCEL = K" + n : "Set ACCEL = K";
      WriteBlock(block, description, "");
      // As a paint asks: the sizes, and the block's layout.
      if (i % 20 == 0) ExpectAsAfresh("some texts");
      if (HasFatalFailure()) return;
      const TMotorBlockGeometryKey geometry = Figures->Blocks().Geometry(Grid.RowHeight(block), blockWidths, &Screen);
      const TMotorBlockSizes most = Figures->BlockSizes(geometry);
      const TMotorBlockTextLayout &layout =
          Figures->Blocks().Layout(Figures->Blocks().Intern(description, "", texts), geometry, most);
      ASSERT_EQ(layout.Description.Text.toStdString(), description);
      // What the grid holds now (its texts, the row and column numbers) and the bound.
      ASSERT_LE(Figures->Inks().Count(), c.Bounds.Texts + 64);
      ASSERT_LE(Figures->Blocks().Count(), c.Bounds.Blocks + Grid.RowCount());
      ASSERT_LE(Figures->Blocks().KeptLayouts(), 2 * c.Bounds.Layouts.Layouts);
      // Each size's measures: a block's five texts, at one size more than the bound at most.
      ASSERT_LE(Figures->Blocks().KeptMeasures(), 20 * (c.Bounds.Layouts.MeasuredTexts + 5));
    }
    ExpectAsAfresh("every text");
  }
}

// The texts' numbers and inks: one number for the same text, row and column numbers the
// numbers of their digits; an ink measured at a resolution not prepared is the screen's; no
// ink outside the sizes or for a number not given; nothing written at no size or where the
// letters do not fit; numbers and inks start again after Clear.
TEST(LadderTextInks, NumbersInksAndWriting) {
  TTextInks inks(QFont(QStringLiteral("Tahoma"), TLadderPage::CellFontPoints));
  const int x1 = inks.Intern("X1");
  EXPECT_EQ(inks.Intern("X1"), x1);
  EXPECT_NE(inks.Intern("X2"), x1);
  EXPECT_EQ(inks.Number(12), inks.Intern("12"));
  EXPECT_EQ(inks.Number(-2), inks.Intern("-2"));
  EXPECT_EQ(inks.Text(inks.Number(7)), QStringLiteral("7"));

  const QImage screen = Device(96);
  const QImage printer = Device(300);
  inks.Prepare(nullptr);
  inks.Prepare(&screen);
  const QRect atScreen = inks.Ink(x1, 18, screen.logicalDpiY());
  EXPECT_FALSE(atScreen.isEmpty());
  EXPECT_EQ(inks.Ink(x1, 18, printer.logicalDpiY()), inks.Ink(x1, 18, 0)) << "not prepared: the screen's";
  inks.Prepare(&printer);
  EXPECT_GT(inks.Ink(x1, 18, printer.logicalDpiY()).width(), 2 * atScreen.width());
  EXPECT_LT(inks.Ink(x1, TTextInks::Smallest, screen.logicalDpiY()).width(), atScreen.width());
  EXPECT_TRUE(inks.Ink(x1, TTextInks::Smallest - 1, screen.logicalDpiY()).isNull());
  EXPECT_TRUE(inks.Ink(x1, TTextInks::Largest + 1, screen.logicalDpiY()).isNull());
  EXPECT_TRUE(inks.Ink(-1, 18, screen.logicalDpiY()).isNull());
  EXPECT_TRUE(inks.Ink(inks.Count(), 18, screen.logicalDpiY()).isNull());

  const auto written = [&](int id, int halfPoints, const QRect &place) {
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setPen(Qt::black);
      inks.Write(painter, id, place, halfPoints, place.center().x(), TAlign::Middle);
    }
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  const QRect place(0, 0, 100, 40);
  EXPECT_GT(written(x1, 18, place), 0);
  EXPECT_EQ(written(x1, 0, place), 0);
  EXPECT_EQ(written(x1, 18, QRect(0, 0, atScreen.width() - 1, 40)), 0) << "too narrow a place";
  EXPECT_EQ(written(-1, 18, place), 0);

  inks.Clear();
  EXPECT_EQ(inks.Count(), 0);
  const int again = inks.Intern("M0");
  EXPECT_EQ(again, 0);
  EXPECT_NE(inks.Ink(again, 18, screen.logicalDpiY()), atScreen) << "the ink of the text that had the number";
}

} // namespace
