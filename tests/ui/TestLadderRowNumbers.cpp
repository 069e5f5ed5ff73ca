// The row numbers of the ladder grid (column 0) are shown whole, however many rows the diagram
// has: the column grows with the digits of the largest row number when rows are added at the
// end or inserted, or a long diagram is opened, and narrows again when rows go.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "FormMain.h"
#include "LadderFile.h"
#include "LadderGridModel.h"
#include "LadderPageFixture.h"
#include "TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace laddertest;

// What the grid draws in the row-number cell of a row: its pixels that are not white, and
// whether any of them lies on the cell's first or last pixel column (the text runs into the
// cell's edge, where it is cut).
struct TInk {
  int Count = 0;
  bool AtEdge = false;
};

TInk RowNumberInk(TLadderPage &page, int row) {
  QTableView &grid = *page.LDMGrid;
  const QRect cell = grid.visualRect(grid.model()->index(row, 0));
  const QImage image = page.RenderGrid().convertToFormat(QImage::Format_RGB32);
  TInk ink;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      if (!image.rect().contains(x, y) || image.pixel(x, y) == qRgb(255, 255, 255)) continue;
      ++ink.Count;
      if (x == cell.left() || x == cell.right()) ink.AtEdge = true;
    }
  return ink;
}

// Ctrl+End to the last cell; the largest row number there reads as it does in a column far
// wider than it needs, and its text is narrower than the column.
void ExpectLargestRowNumberWhole(TLadderPage &page, const std::string &where) {
  SCOPED_TRACE(where);
  QTableView &grid = *page.LDMGrid;
  const int last = page.RowCount() - 1;
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  ASSERT_EQ(page.LDRow, last);
  grid.horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  ASSERT_TRUE(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(last, 0))));

  // The row numbers are written in Tahoma, one point below the cells' 9 points.
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  const QFontMetrics metrics(font, grid.viewport());
  EXPECT_LT(metrics.horizontalAdvance(QString::number(last)), page.ColWidth(0));

  const int width = page.ColWidth(0);
  const TInk fitted = RowNumberInk(page, last);
  grid.setColumnWidth(0, 400);
  const TInk wide = RowNumberInk(page, last);
  grid.setColumnWidth(0, width);
  EXPECT_GT(wide.Count, 0);
  EXPECT_FALSE(wide.AtEdge);
  EXPECT_EQ(fitted.Count, wide.Count) << "row " << last << " in " << width << " pixels";
  EXPECT_FALSE(fitted.AtEdge) << "row " << last << " in " << width << " pixels";
}

class LadderRowNumbers : public TLadderPageTest {
protected:
  void GrowTo(QPushButton *button, int rows) {
    while (Page->RowCount() < rows) QTest::mouseClick(button, Qt::LeftButton);
  }
  // Deletes the first row until that many are left.
  void ShrinkTo(int rows) {
    ClickCell(FirstLadderColumn, 0);
    for (int guard = 0; Page->RowCount() > rows && guard < 10000; ++guard)
      QTest::mouseClick(Page->BtnDeleteRowFromGrid, Qt::LeftButton);
    ASSERT_EQ(Page->RowCount(), rows);
  }
};

TEST_F(LadderRowNumbers, ColumnFollowsTheDigitsOfTheLargestRowNumber) {
  EXPECT_EQ(Page->ColWidth(0), MarginColumnWidth);
  ExpectLargestRowNumberWhole(*Page, "5 rows");
  // Rows added at the end and inserted at the current row, each time past one more digit.
  const struct {
    const char *How;
    QPushButton *Button;
    int Rows;
  } steps[] = {{"added", Page->BtnAddStringToGrid, 11},
               {"inserted", Page->BtnAddStringToMiddle, 101},
               {"added", Page->BtnAddStringToGrid, 1001}};
  std::map<int, int> widths{{5, Page->ColWidth(0)}};
  int previous = Page->ColWidth(0);
  for (const auto &step : steps) {
    GrowTo(step.Button, step.Rows);
    const std::string where = std::to_string(step.Rows) + " rows, " + step.How;
    ExpectLargestRowNumberWhole(*Page, where);
    EXPECT_GE(Page->ColWidth(0), previous) << where;
    previous = widths[step.Rows] = Page->ColWidth(0);
  }
  EXPECT_GT(widths[1001], widths[101]);
  EXPECT_GT(widths[101], widths[5]);

  // Rows deleted: the column narrows back to what fewer digits need.
  for (const int rows : {101, 11}) {
    ShrinkTo(rows);
    EXPECT_EQ(Page->ColWidth(0), widths[rows]) << rows << " rows";
    ExpectLargestRowNumberWhole(*Page, std::to_string(rows) + " rows, deleted");
  }
  QTest::mouseClick(Page->btnClearLDMTable, Qt::LeftButton);
  EXPECT_EQ(Page->RowCount(), 5);
  EXPECT_EQ(Page->ColWidth(0), MarginColumnWidth);
}

// The main window opens a diagram of 10,000 rows from its file.
class LadderRowNumbersOnWindow : public mainwindowtest::TLadderOnWindowTest {
protected:
  void SetUp() override {
    TLadderOnWindowTest::SetUp();
    Folder = FreshTestFolder("tvk-ladder-rows-");
  }
  void TearDown() override {
    TLadderOnWindowTest::TearDown();
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }

  // A ladder file of that many rows holding only their rails.
  fs::path WriteDiagram(int rows) {
    const std::string text = "RawCount=" + std::to_string(rows) + "\r\nColCount=15\r\n";
    const fs::path file = Folder / ("rows-" + std::to_string(rows));
    std::ofstream(file, std::ios::binary) << text << "CR=" << LadderFileChecksum(text);
    return file;
  }

  fs::path Folder;
};

TEST_F(LadderRowNumbersOnWindow, OpenedTenThousandRowsShowTheirNumbersWhole) {
  App->Dialogs->OpenPath = WriteDiagram(10000).string();
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  ASSERT_TRUE(App->Prompt->Messages.empty());
  ASSERT_EQ(Page().RowCount(), 10000);
  ExpectLargestRowNumberWhole(Page(), "10,000 rows opened");
  const int fourDigits = Page().ColWidth(0);
  // One more row takes the numbers to five digits.
  QTest::mouseClick(Page().BtnAddStringToGrid, Qt::LeftButton);
  ASSERT_EQ(Page().RowCount(), 10001);
  ExpectLargestRowNumberWhole(Page(), "10,001 rows");
  EXPECT_GT(Page().ColWidth(0), fourDigits);

  // A short diagram opened after it narrows the column again.
  App->Dialogs->OpenPath = WriteDiagram(5).string();
  QTest::mouseClick(Page().btnReadLDFromFile1, Qt::LeftButton);
  ASSERT_EQ(Page().RowCount(), 5);
  EXPECT_EQ(Page().ColWidth(0), MarginColumnWidth);
  ExpectLargestRowNumberWhole(Page(), "5 rows opened");
}

} // namespace
