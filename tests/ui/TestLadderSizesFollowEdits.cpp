// The sizes of the ladder's texts after the user's changes: each kind of text has one size at
// a cell size over the whole diagram, the largest at which every text of that kind fits, so a
// text far below the screen sets the size of those on it. After every change (Delete, a
// contact through the dialog, the line button, inserting and deleting rows, a zoom step) the
// page paints, on the screen and into the printout, exactly what a page shown the same diagram
// afresh paints; a preview changes nothing but its own cell.
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <string>

#include "FormMainLadderPictures.h"
#include "FormMainLadderPrint.h"
#include "LadderFile.h"
#include "LadderGridModel.h"
#include "MotorBlockTextLayout.h"
#include "LadderPageFixture.h"

namespace {

using namespace laddertest;

constexpr int Rows = 100; // the row numbers' column widens at the 101st
constexpr int LongRow = 40;
constexpr int BlockRow = 2;
constexpr int FarBlockRow = 60;
const std::string LongOperand = "M12345678901234567"; // too wide for a contact's usual size

// The pixels that differ, and the first of them.
struct TDifference {
  int Pixels = 0;
  QPoint First;
};
TDifference Difference(const QImage &a, const QImage &b, const QRect &skipped = {}) {
  TDifference d;
  if (a.size() != b.size()) return {a.width() * a.height() + 1, {}};
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!skipped.contains(x, y) && a.pixel(x, y) != b.pixel(x, y) && d.Pixels++ == 0) d.First = QPoint(x, y);
  return d;
}

class LadderSizesFollowEdits : public TLadderPageTest {
protected:
  void SetUp() override {
    TLadderPageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadLadderText(*Page, DiagramFile(), "sizes.ldm", {}), TLadderLoadResult::Loaded);
    Page->btnScale0Click();
    ASSERT_EQ(Page->RowCount(), Rows);
  }

  // Contacts, lines, coils and MOV boxes with a caption now and then, labels, two motor-command
  // blocks; one contact with a long operand.
  static std::string DiagramFile() {
    TLadderPlainGrid grid(Rows, DefaultLadderColumns);
    const auto set = [&](int row, int col, const std::string &kinds, const std::string &text = "") {
      grid.LDCells(row, col).Layers[0] = (col == FirstLadderColumn ? std::string(CommonBusItem) : "") + kinds;
      grid.SetCellText(col, row, text);
    };
    const int last = DefaultLadderColumns - 1;
    for (int row = 0; row < Rows; ++row) {
      const std::string n = std::to_string(row % 10);
      if (row % 10 == 0) set(row, LabelColumn, "Label;", "P " + std::to_string(row / 10));
      set(row, FirstLadderColumn, "LD;", row == LongRow ? LongOperand : "X" + n);
      for (int col = FirstLadderColumn + 1; col < last - 2; ++col) set(row, col, "HLine;");
      if (row % 2 == 0 && row != BlockRow && row != FarBlockRow) {
        set(row, last - 2, "HLine;");
        set(row, last - 1, "HLine;");
        set(row, last, "OUT;", "Y" + n);
        continue;
      }
      set(row, last - 2, "InstrStart;", "MOV");
      set(row, last - 1, "InstrOperand1;", "K" + std::to_string(row));
      set(row, last, "InstrOperand2;InstrEnd;", "D" + std::to_string(200 + row));
      if (row % 4 == 1) grid.LDCells(row, last).Layers[2] = "SPEED";
      if (row == BlockRow || row == FarBlockRow)
        for (int col = last - 2; col <= last; ++col) grid.LDCells(row, col).Layers[1] = "Set ACCEL = K" + std::to_string(row);
    }
    return LadderFileText(grid);
  }

  // Another page holding the page's diagram, with its widths, heights, current cell, selection
  // and scroll position.
  std::unique_ptr<TLadderPage> Afresh() {
    auto fresh = std::make_unique<TLadderPage>(Prompt);
    fresh->SetScreenMetrics(ScreenWidth, ScrollBarWidth);
    fresh->resize(PageWidth, PageHeight);
    fresh->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
    fresh->InitLadderGrid();
    fresh->SetColCount(Page->ColCount());
    fresh->SetRowCount(Page->RowCount());
    for (int row = 0; row < Page->RowCount(); ++row)
      for (int col = 0; col < Page->ColCount(); ++col) {
        fresh->LDCells(row, col) = Page->Cell(row, col);
        fresh->SetCellText(col, row, Page->CellText(col, row));
      }
    for (int col = 0; col < Page->ColCount(); ++col) fresh->SetColWidth(col, Page->ColWidth(col));
    for (int row = 0; row < Page->RowCount(); ++row) fresh->SetRowHeight(row, Page->RowHeight(row));
    fresh->LDRow = Page->LDRow;
    fresh->LDCol = Page->LDCol;
    fresh->LDSelection = Page->LDSelection;
    fresh->LDPlacementAllowed = Page->LDPlacementAllowed;
    QApplication::processEvents();
    fresh->LDMGrid->verticalScrollBar()->setValue(Page->LDMGrid->verticalScrollBar()->value());
    fresh->LDMGrid->horizontalScrollBar()->setValue(Page->LDMGrid->horizontalScrollBar()->value());
    QApplication::processEvents();
    return fresh;
  }

  static QImage Screen(TLadderPage &page) {
    page.Repaint();
    QApplication::processEvents();
    return page.RenderGrid();
  }
  static QImage Printout(TLadderPage &page) {
    TLadderGridPrintSource source(page);
    QImage picture(source.PrintGridWidth(), 12 * page.RowHeight(0), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    source.PaintRowsInto(picture, 0);
    return picture;
  }

  // The page at the top of the diagram, its current cell where it is, on the screen and in the
  // printout, against a page shown the same afresh.
  void ExpectAsAfresh(const std::string &after) {
    SCOPED_TRACE("after " + after);
    Page->LDMGrid->scrollToTop();
    QApplication::processEvents();
    const auto fresh = Afresh();
    const TDifference screen = Difference(Screen(*Page), Screen(*fresh));
    EXPECT_EQ(screen.Pixels, 0) << "on the screen, first at " << screen.First.x() << "," << screen.First.y();
    const TDifference printout = Difference(Printout(*Page), Printout(*fresh));
    EXPECT_EQ(printout.Pixels, 0) << "in the printout, first at " << printout.First.x() << "," << printout.First.y();
  }
  // The width of the ink of a contact's operand on the screen (above its plates).
  int ContactInkWidth(int row) {
    const QImage image = Screen(*Page);
    const QRect cell = Page->LDMGrid->visualRect(Page->LDMGrid->model()->index(row, FirstLadderColumn));
    int left = cell.right(), right = cell.left() - 1;
    for (int y = cell.top(); y < cell.top() + cell.height() * 18 / LadderPictureHeight; ++y)
      for (int x = cell.left() + cell.width() / 10; x <= cell.right(); ++x)
        if (qGray(image.pixel(x, y)) < 160) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return right - left + 1;
  }
};

TEST_F(LadderSizesFollowEdits, EveryChangePaintsWhatTheWholeDiagramGives) {
  ExpectAsAfresh("opening");
  const int held = ContactInkWidth(1);
  // The long operand goes: the contacts grow.
  ClickCell(FirstLadderColumn, LongRow);
  Key(Qt::Key_Delete);
  ASSERT_EQ(Page->CellText(FirstLadderColumn, LongRow), "");
  ExpectAsAfresh("Delete of the long operand");
  Page->LDMGrid->scrollToTop();
  EXPECT_GT(ContactInkWidth(1), held) << "the contacts kept the size the long operand held them down to";
  // A contact through the dialog where it was, then the long operand once more.
  AnswerElement("X", "7");
  ClickCell(FirstLadderColumn, LongRow);
  UseButton(Page->BtnAddNOContact);
  ASSERT_EQ(Page->CellText(FirstLadderColumn, LongRow), "X7");
  ExpectAsAfresh("a contact through the dialog");
  Page->SetCellText(FirstLadderColumn, LongRow, LongOperand);
  ExpectAsAfresh("the long operand written again");
  Page->LDMGrid->scrollToTop();
  EXPECT_EQ(ContactInkWidth(1), held);
  // A row inserted above the long operand (the row numbers' column widens), deleted again.
  ClickCell(FirstLadderColumn + 2, LongRow - 10);
  UseButton(Page->BtnAddStringToMiddle);
  ASSERT_EQ(Page->RowCount(), Rows + 1);
  ASSERT_EQ(Page->CellText(FirstLadderColumn, LongRow + 1), LongOperand);
  ExpectAsAfresh("a row inserted");
  UseButton(Page->BtnDeleteRowFromGrid);
  ASSERT_EQ(Page->RowCount(), Rows);
  ExpectAsAfresh("the row deleted");
  // The row of the long operand deleted: the contacts grow.
  ClickCell(FirstLadderColumn + 2, LongRow);
  UseButton(Page->BtnDeleteRowFromGrid);
  ASSERT_EQ(Page->CellText(FirstLadderColumn, LongRow), "X1");
  ExpectAsAfresh("the long operand's row deleted");
  // The line button over a contact.
  ClickCell(FirstLadderColumn, LongRow);
  UseButton(Page->BtnAddHorizontalLine);
  ExpectAsAfresh("the line button");
  // A block far below gets a long description: the blocks on the screen take its size.
  for (int col = Page->ColCount() - MotorBlockCells; col < Page->ColCount(); ++col)
    Page->LDCells(FarBlockRow - 1, col).Layers[1] = "Set ACCEL = K60 and the rest of a long description";
  ExpectAsAfresh("a long block description");
  // The zoom steps.
  Page->btnDecScaleClick();
  ExpectAsAfresh("a zoom step out");
  Page->btnIncScaleClick();
  Page->btnIncScaleClick();
  ExpectAsAfresh("two zoom steps in");
  // A row inserted and the long operand put back at this step.
  ClickCell(FirstLadderColumn + 2, 3);
  UseButton(Page->BtnAddStringToMiddle);
  Page->SetCellText(FirstLadderColumn, LongRow, LongOperand);
  ExpectAsAfresh("a row inserted at another step");
  // A long coil operand far below in the last column, and the last column deleted.
  const int last = Page->ColCount() - 1;
  Page->SetCellText(last, FarBlockRow + 2, "Y12345678901234567");
  ExpectAsAfresh("a long coil operand");
  ClickCell(last, 0);
  UseButton(Page->BtnDeleteColumnFromGrid);
  ASSERT_EQ(Page->ColCount(), last);
  ExpectAsAfresh("the last column deleted");
  // The grid cut by a column with nothing else told: the cut cells' texts count no more.
  Page->SetCellText(last - 1, FarBlockRow + 2, "Y12345678901234567");
  ExpectAsAfresh("a long coil operand in the new last column");
  Page->SetColCount(last - 1);
  ExpectAsAfresh("the grid a column narrower");
}

// Rows moved from outside the diagram, or from its last row down: nothing changes, the view
// keeps every row.
TEST_F(LadderSizesFollowEdits, RowsMovedFromOutsideChangeNothing) {
  const std::string before = Picture();
  for (const int row : {-1, Rows - 1, Rows}) Page->MoveRowsDown(row);
  for (const int row : {-1, Rows}) Page->RemoveRow(row);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Page->LDMGrid->verticalHeader()->count(), Rows);
  ExpectAsAfresh("rows moved from outside");
}

TEST_F(LadderSizesFollowEdits, APreviewChangesNothingButItsCell) {
  ClickCell(FirstLadderColumn + 1, 1);
  Page->LDMGrid->scrollToTop();
  const QImage before = Screen(*Page);
  const QRect cell = Page->LDMGrid->visualRect(Page->LDMGrid->model()->index(1, FirstLadderColumn + 1));
  for (QAbstractButton *button : {static_cast<QAbstractButton *>(Page->BtnAddNOContact),
                                  static_cast<QAbstractButton *>(Page->BtnAddHorizontalLine)}) {
    SCOPED_TRACE(button->objectName().toStdString());
    Enter(button);
    const QImage during = Screen(*Page);
    EXPECT_GT(Difference(before, during).Pixels, 0) << "no preview shown";
    const TDifference outside = Difference(before, during, cell);
    EXPECT_EQ(outside.Pixels, 0) << "outside the cell, first at " << outside.First.x() << "," << outside.First.y();
    Leave(button);
    EXPECT_EQ(Difference(before, Screen(*Page)).Pixels, 0) << "after the preview";
  }
}

} // namespace
