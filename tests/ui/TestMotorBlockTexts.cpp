// The texts of motor-command blocks as the ladder page draws them, with blocks made through
// the page "Motor control commands" of the main window on a 1366-pixel-wide screen (rows of
// 32 pixels at start-up): the description, the register setting and the cells' own texts
// stand one below the other, whole and apart, at every zoom step and every row height from 24
// to 75 pixels, measured on the screen's painter and on the picture the printout paints into;
// and the painters write each text inside the place its layout gives it, in its colour. Set
// TVK_MOTOR_BLOCK_PICTURES to a folder to keep a screenshot of the page and the printout's
// first page there, for looking at.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainLadderMotorBlocks.h"
#include "FormMainLadderPictures.h"
#include "FormMainLadderPrint.h"
#include "LadderGridModel.h"
#include "MainWindowOnSim.h"
#include "MotorBlocksPageFixture.h"
#include "MotorBlockTextLayout.h"
#include "PdfPrintSupport.h"
#include "UserInput.h"

using namespace mainwindowtest;
using namespace motorblocktest;

namespace {

using userinput::Choose;
using userinput::Type;

constexpr int LowestRow = 24;
constexpr int HighestRow = 75;
constexpr int BlockRows = 3;

std::string Describe(const QRect &r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

class MotorBlockTexts : public TMotorBlocksPageTest {
protected:
  void SetUp() override {
    TMotorBlocksPageTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Page().RowHeight(0), 32);
    AddGoHomeAndMove();
    const int first = Page().ColCount() - MotorBlockCells;
    ASSERT_EQ(Page().CellText(first - 1, 0), "");
    ASSERT_EQ(Page().CellText(FirstLadderColumn, 0), "X2");
    ASSERT_EQ(Page().Cell(0, first).Layers[1], "GO HOME");
    ASSERT_EQ(Page().Cell(0, first).Layers[3], "Set RUN/MOVE COMMAND = K4");
    ASSERT_EQ(Page().CellText(first + 1, 0), "K4");
    ASSERT_EQ(Page().Cell(1, first).Layers[1], "Set TARGET POS = K-2147483647");
    ASSERT_EQ(Page().Cell(1, first).Layers[3], "");
    ASSERT_EQ(Page().Cell(2, first).Layers[1], "MOVE OFFSET by TARGET_POS");
    ASSERT_EQ(Page().Cell(2, first).Layers[3], "Set RUN/MOVE COMMAND = K1");
    // The rows the blocks inserted are as high as the start-up rows.
    for (int row = 0; row < Page().RowCount(); ++row) Page().SetRowHeight(row, 32);
    Page().LDRow = Page().RowCount() - 1; // the current cell's frame away from the blocks
    Page().SelectCurrentCell();
  }

  // The checks of one block's layout, worked out for each of its cells.
  void CheckLayouts(int row, const QPaintDevice *device, const std::string &where) {
    SCOPED_TRACE(where + " row " + std::to_string(row) + " height " + std::to_string(Page().RowHeight(row)) +
                 " columns " + std::to_string(Page().ColWidth(FirstBlockColumn())));
    const int first = FirstBlockColumn();
    const TMotorBlockTextLayout layout = Page().MotorBlockLayout(CellRect(first, row), first, row, device);
    CheckLayout(layout, row, device);
    for (int i = 1; i < MotorBlockCells; ++i) {
      const TMotorBlockTextLayout other = Page().MotorBlockLayout(CellRect(first + i, row), first + i, row, device);
      EXPECT_EQ(other.Description.Box, layout.Description.Box) << "cell " << i;
      EXPECT_EQ(other.Description.Origin, layout.Description.Origin) << "cell " << i;
      EXPECT_EQ(other.Setting.Origin, layout.Setting.Origin) << "cell " << i;
      EXPECT_EQ(other.Description.Font, layout.Description.Font) << "cell " << i;
      EXPECT_EQ(other.Setting.Box, layout.Setting.Box) << "cell " << i;
      EXPECT_EQ(other.Setting.Font, layout.Setting.Font) << "cell " << i;
    }
  }

  void CheckLayout(const TMotorBlockTextLayout &layout, int row, const QPaintDevice *device) {
    const int first = FirstBlockColumn();
    const QRect block = CellRect(first, row).united(CellRect(first + MotorBlockCells - 1, row));
    EXPECT_EQ(layout.Block, block);
    EXPECT_TRUE(layout.Fits);
    // The rows between the box's frame lines, and a pixel clear of its left line in its first
    // cell and of its right line in its last.
    const QRect firstCell = CellRect(first, row);
    const QRect lastCell = CellRect(first + MotorBlockCells - 1, row);
    const TBoxInside start = InstructionBoxInside(firstCell.size());
    const TBoxInside end = InstructionBoxInside(lastCell.size());
    const int inkTop = block.y() + start.FirstRow;
    const int inkBottom = block.y() + start.LastRow;
    const int clearLeft = firstCell.x() + start.FirstColumn + 1;
    const int clearRight = lastCell.x() + end.LastColumn - 1;
    // The texts start 10 pixels into their cells, or right of the box's left line where that
    // lies further in.
    const int firstLeft = std::max(firstCell.x() + 10, clearLeft);
    const auto room = [&](int left, int right) { return QRect(QPoint(left, block.top()), QPoint(right, block.bottom())); };
    struct TText {
      const char *Name;
      const TPlacedText &Placed;
      QString Expected;
      QRect Room; // its left edge is the text's
    };
    const TLDMLayers &layers = Page().Cell(row, first);
    std::vector<TText> texts = {
        {"description", layout.Description, QString::fromStdString(layers.Layers[1]), room(firstLeft, clearRight)},
        {"setting", layout.Setting, QString::fromStdString(layers.Layers[3]), room(firstLeft, clearRight)}};
    for (int i = 0; i < MotorBlockCells; ++i) {
      const QRect cell = CellRect(first + i, row);
      texts.push_back({"cell text", layout.CellTexts[static_cast<size_t>(i)],
                       QString::fromStdString(Page().CellText(first + i, row)),
                       room(i == 0 ? firstLeft : cell.x() + 10, i + 1 == MotorBlockCells ? clearRight : cell.right())});
    }
    for (const TText &t : texts) EXPECT_TRUE(block.contains(t.Room)) << t.Name << " " << Describe(t.Room);
    std::vector<QRect> boxes;
    for (const TText &t : texts) {
      SCOPED_TRACE(std::string(t.Name) + " " + t.Expected.toStdString() + " " + Describe(t.Placed.Box));
      EXPECT_EQ(t.Placed.Text, t.Expected);
      if (t.Expected.isEmpty()) {
        EXPECT_TRUE(t.Placed.Box.isEmpty());
        continue;
      }
      // Whole: the text's full advance by its line height from where it is written, and its
      // letters, all inside its room.
      const QFontMetrics metrics(t.Placed.Font, device);
      const QPoint at = t.Placed.Origin;
      const int baseline = at.y() + metrics.ascent();
      const QRect line(at, QSize(metrics.horizontalAdvance(t.Expected), metrics.height()));
      const QRect letters = metrics.tightBoundingRect(t.Expected).translated(at.x(), baseline);
      EXPECT_TRUE(t.Placed.Box.contains(line)) << "line " << Describe(line);
      EXPECT_TRUE(t.Placed.Box.contains(letters)) << "letters " << Describe(letters);
      EXPECT_TRUE(t.Room.contains(t.Placed.Box)) << "room " << Describe(t.Room);
      EXPECT_EQ(at.x(), t.Room.x());
      EXPECT_GE(t.Placed.Font.pointSizeF(), TLadderPage::MinCellFontPoints);
      // The letters between the box's frame lines.
      EXPECT_GE(letters.top(), inkTop);
      EXPECT_LE(letters.bottom(), inkBottom);
      boxes.push_back(t.Placed.Box);
    }
    // Apart: no two texts share a pixel.
    for (size_t a = 0; a < boxes.size(); ++a)
      for (size_t b = a + 1; b < boxes.size(); ++b)
        EXPECT_FALSE(boxes[a].intersects(boxes[b])) << Describe(boxes[a]) << " and " << Describe(boxes[b]);
    // In their order: the description, the setting, the cells' texts on one line.
    int below = block.y();
    for (const TPlacedText *line : {&layout.Description, &layout.Setting, &layout.CellTexts[0]}) {
      if (line->Box.isEmpty()) continue;
      EXPECT_GE(line->Box.y(), below);
      below = line->Box.y() + line->Box.height();
    }
    for (const TPlacedText &cellText : layout.CellTexts) EXPECT_EQ(cellText.Origin.y(), layout.CellTexts[0].Origin.y());
  }

  // The zoom steps whose rows are 24 to 75 pixels high, by their column widths.
  std::vector<int> ZoomSteps() {
    std::vector<int> steps;
    std::set<int> widths;
    for (int step = -60; step < Page().ColCount() - 2; ++step) {
      Page().SetLadderScale(step);
      const int width = Page().ColWidth(FirstLadderColumn);
      if (width / 2 >= LowestRow && width / 2 <= HighestRow && widths.insert(width).second) steps.push_back(step);
    }
    return steps;
  }

};

TEST_F(MotorBlockTexts, StandWholeAndApartAtEveryZoomStepAndRowHeight) {
  // The picture the printout paints into, and its painter's device.
  QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
  const std::vector<int> steps = ZoomSteps();
  ASSERT_GE(steps.size(), 10u);
  std::set<int> zoomRows;
  for (const int step : steps) {
    Page().SetLadderScale(step);
    zoomRows.insert(Page().RowHeight(0));
    for (int height = LowestRow; height <= HighestRow; ++height) {
      for (int row = 0; row < BlockRows; ++row) Page().SetRowHeight(row, height);
      for (int row = 0; row < BlockRows; ++row) {
        CheckLayouts(row, Grid().viewport(), "screen");
        CheckLayouts(row, &picture, "printout");
        if (HasFailure()) return;
      }
    }
  }
  // The steps reach from the narrowest columns with rows of 24 pixels to rows of 75.
  EXPECT_EQ(*zoomRows.begin(), LowestRow);
  EXPECT_EQ(*zoomRows.rbegin(), HighestRow);
}

TEST_F(MotorBlockTexts, KeepTheirSizesWhereTheRowHasRoom) {
  Page().SetLadderScale(ZoomSteps().back());
  for (int row = 0; row < BlockRows; ++row) Page().SetRowHeight(row, HighestRow);
  const int first = FirstBlockColumn();
  for (int row = 0; row < BlockRows; ++row) {
    const TMotorBlockTextLayout layout =
        Page().MotorBlockLayout(CellRect(first, row), first, row, Grid().viewport());
    EXPECT_EQ(layout.Description.Font.pointSizeF(), TLadderPage::CellFontPoints + 2) << row;
    EXPECT_EQ(layout.Setting.Font.pointSizeF(), TLadderPage::CellFontPoints - 1) << row;
    EXPECT_EQ(layout.CellTexts[0].Font.pointSizeF(), TLadderPage::CellFontPoints - 1) << row;
    // The room left over is shared out: the texts do not huddle at the top or the bottom.
    EXPECT_GT(layout.Description.Box.y(), CellRect(first, row).y() + 5) << row;
    EXPECT_LT(layout.CellTexts[0].Box.bottom(), CellRect(first, row).bottom() - 5) << row;
  }
}

class MotorBlockInk : public MotorBlockTexts {
protected:
  // Every text of the block blanked out (its cells stay the block's, light green with the box).
  void BlankTexts(int row) {
    for (int col = FirstBlockColumn(); col < Page().ColCount(); ++col) {
      Page().LDCells(row, col).Layers[1] = " ";
      Page().LDCells(row, col).Layers[3].clear();
      Page().SetCellText(col, row, std::string());
    }
  }

  // Where the box's frame lines run in the picture inside the block: the rows, or the columns,
  // that are dark along more than half the block.
  static std::vector<int> FrameLines(const QImage &image, const QRect &block, bool rows) {
    std::vector<int> lines;
    const int count = rows ? block.height() : block.width();
    const int along = rows ? block.width() : block.height();
    for (int i = 0; i < count; ++i) {
      int dark = 0;
      for (int j = 0; j < along; ++j)
        dark += qGray(rows ? image.pixel(block.x() + j, block.y() + i) : image.pixel(block.x() + i, block.y() + j)) < 100;
      if (2 * dark > along) lines.push_back((rows ? block.y() : block.x()) + i);
    }
    return lines;
  }

  // The texts' pixels, found by painting the block with its texts and without them: every one
  // inside the place its layout gives its text and in that text's colour; each text's pixels
  // reach exactly as far as its letters written where the layout says (the last column, which
  // a letter may touch only faintly, give or take one), and no frame line runs through a
  // text. paint gives the picture, rect a cell's place in it.
  void CheckInk(const std::function<QImage()> &paint, const std::function<QRect(int col, int row)> &rect,
                const QPaintDevice *device, const std::string &where) {
    const int first = FirstBlockColumn();
    for (int row = 0; row < BlockRows; ++row) {
      SCOPED_TRACE(where + " row " + std::to_string(row));
      const TMotorBlockTextLayout layout = Page().MotorBlockLayout(rect(first, row), first, row, device);
      ASSERT_TRUE(layout.Fits);
      const QImage with = paint();
      std::vector<TLDMLayers> kept;
      std::vector<std::string> keptTexts;
      for (int col = first; col < Page().ColCount(); ++col) {
        kept.push_back(Page().Cell(row, col));
        keptTexts.push_back(Page().CellText(col, row));
      }
      BlankTexts(row);
      const QImage without = paint();
      for (int col = first; col < Page().ColCount(); ++col) {
        Page().LDCells(row, col) = kept[static_cast<size_t>(col - first)];
        Page().SetCellText(col, row, keptTexts[static_cast<size_t>(col - first)]);
      }
      ASSERT_EQ(paint(), with);

      struct TPlace {
        const TPlacedText &Placed;
        TInk Colour;
        int Pixels = 0;
        QRect Ink; // the pixels' bounding rectangle
      };
      std::vector<TPlace> places = {{layout.Description, TInk::Black}, {layout.Setting, TInk::Blue}};
      for (const TPlacedText &cellText : layout.CellTexts) places.push_back({cellText, TInk::Green});
      const QRect block = layout.Block;
      int outside = 0, wrongColour = 0, ink = 0;
      for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
          if (with.pixel(x, y) == without.pixel(x, y)) continue;
          ++ink;
          const auto place = std::find_if(places.begin(), places.end(),
                                          [&](const TPlace &p) { return p.Placed.Box.contains(x, y); });
          if (place == places.end()) {
            ++outside;
            continue;
          }
          place->Ink |= QRect(x, y, 1, 1);
          const TInk shown = InkOf(with.pixel(x, y));
          if (shown == place->Colour) ++place->Pixels;
          else if (shown != TInk::None) ++wrongColour;
        }
      EXPECT_EQ(outside, 0) << "of " << ink << " pixels of the texts";
      EXPECT_EQ(wrongColour, 0) << "of " << ink << " pixels of the texts";
      const std::vector<int> frameRows = FrameLines(without, block, true);
      const std::vector<int> frameColumns = FrameLines(without, block, false);
      EXPECT_GE(frameRows.size(), 2u) << "the box's top and bottom lines";
      EXPECT_GE(frameColumns.size(), 2u) << "the box's left and right lines";
      for (const TPlace &place : places) {
        if (place.Placed.Text.isEmpty()) continue;
        SCOPED_TRACE(place.Placed.Text.toStdString() + " " + Describe(place.Placed.Box));
        EXPECT_GT(place.Pixels, 10);
        // The letters where the layout writes them.
        const QFontMetrics metrics(place.Placed.Font, device);
        const QRect letters = metrics.tightBoundingRect(place.Placed.Text)
                                  .translated(place.Placed.Origin + QPoint(0, metrics.ascent()));
        EXPECT_EQ(place.Ink.top(), letters.top()) << Describe(place.Ink) << " " << Describe(letters);
        EXPECT_EQ(place.Ink.bottom(), letters.bottom()) << Describe(place.Ink) << " " << Describe(letters);
        EXPECT_EQ(place.Ink.left(), letters.left()) << Describe(place.Ink) << " " << Describe(letters);
        EXPECT_NEAR(place.Ink.right(), letters.right(), 1) << Describe(place.Ink) << " " << Describe(letters);
        for (const int y : frameRows) EXPECT_FALSE(place.Ink.top() <= y && y <= place.Ink.bottom()) << "frame line at " << y;
        for (const int x : frameColumns) EXPECT_FALSE(place.Ink.left() <= x && x <= place.Ink.right()) << "frame line at " << x;
      }
    }
  }

  QImage Screen() {
    Page().Repaint();
    QApplication::processEvents();
    return Page().RenderGrid().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(MotorBlockInk, TheScreenWritesEachTextInItsPlaceAndColour) {
  CheckInk([this] { return Screen(); }, [this](int col, int row) { return CellRect(col, row); }, Grid().viewport(),
           "screen");
  if (const char *folder = std::getenv("TVK_MOTOR_BLOCK_PICTURES")) {
    const QDir dir(QString::fromLocal8Bit(folder));
    Main().grab().save(dir.filePath(QStringLiteral("motor-blocks-window.png")));
    // The blocks four times as large.
    const QRect blocks = CellRect(FirstBlockColumn() - 1, 0).united(CellRect(Page().ColCount() - 1, BlockRows - 1));
    const QImage grid = Screen().copy(blocks);
    grid.scaled(grid.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(dir.filePath(QStringLiteral("motor-blocks-screen.png")));
  }
}

TEST_F(MotorBlockInk, ThePrintoutWritesEachTextInItsPlaceAndColour) {
  TLadderGridPrintSource source(Page());
  source.PreparePrinting();
  const int height = source.PrintRowHeight();
  ASSERT_GE(height, LowestRow);
  QImage picture(source.PrintGridWidth(), std::max(1, source.PrintVisibleRowCount()) * height,
                 QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    picture.fill(Qt::white);
    source.PaintRowsInto(picture, 0);
    return picture.convertToFormat(QImage::Format_RGB32);
  };
  const auto rect = [this](int col, int row) { return PrintCell(col, row); };
  CheckInk(paint, rect, &picture, "printout");
  source.FinishPrinting();

  if (const char *folder = std::getenv("TVK_MOTOR_BLOCK_PICTURES")) {
    const QDir dir(QString::fromLocal8Bit(folder));
    Main().SetPrinterChooser(std::make_unique<pdfprint::TPdfChooser>(dir.filePath(QStringLiteral("motor-blocks.pdf"))));
    Page().btnPrinterLD1->click();
  }
}

// What an instruction box's pictures leave free between their frame lines, painted onto cells
// of each size the zoom and the rows reach as the painters paint them.
TEST(InstructionBoxInside, LiesBetweenTheFrameLines) {
  // The picture on a cell, with a white margin of 3 pixels around it.
  const auto stretched = [&](const char *name, const QSize &size) {
    QImage cell(size + QSize(6, 6), QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    EXPECT_TRUE(TLadderPictures::Draw(painter, QRect(QPoint(3, 3), size), std::string_view(name))) << name;
    return cell;
  };
  const auto ink = [](const QImage &cell, int x, int y) { return qGray(cell.pixel(3 + x, 3 + y)) < 128; };
  for (int height = 15; height <= 2 * HighestRow; ++height)
    for (const int width : {30, 31, 36, 37, 48, 64, 90, 101, 151, 330}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      const TBoxInside inside = InstructionBoxInside(QSize(width, height));
      ASSERT_LT(inside.FirstRow, inside.LastRow);
      const QImage middle = stretched("IMG_InstrMiddle", QSize(width, height));
      const int x = width / 2;
      // Nothing of the lines inside; next to it the line, where the cell shows it at all.
      for (int y = inside.FirstRow; y <= inside.LastRow; ++y) EXPECT_FALSE(ink(middle, x, y)) << "row " << y;
      EXPECT_TRUE(ink(middle, x, inside.FirstRow - 1));
      EXPECT_TRUE(ink(middle, x, inside.LastRow + 1));
      const int y = (inside.FirstRow + inside.LastRow) / 2;
      const QImage start = stretched("IMG_InstrStart", QSize(width, height));
      for (int c = inside.FirstColumn; c < width; ++c) EXPECT_FALSE(ink(start, c, y)) << "column " << c;
      EXPECT_TRUE(ink(start, inside.FirstColumn - 1, y));
      const QImage end = stretched("IMG_InstrEnd", QSize(width, height));
      for (int c = 0; c <= inside.LastColumn; ++c) EXPECT_FALSE(ink(end, c, y)) << "column " << c;
      bool shown = false;
      for (int c = inside.LastColumn + 1; c < width; ++c) shown = shown || ink(end, c, y);
      if (shown) {
        EXPECT_TRUE(ink(end, inside.LastColumn + 1, y));
      }
      if (HasFailure()) return;
    }
}

} // namespace
