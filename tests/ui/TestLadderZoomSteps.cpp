// The ladder diagram as the zoom buttons show it, at every step they reach, on the main window
// of a 1366-pixel-wide screen, painted on the screen and into the printout's picture and read
// from the pixels: every wire, rail, vertical line and box frame is continuous; every text is
// whole, inside its place, apart from the drawing and from the other texts, or left out; the
// same kind of text has one font size at a step. Set TVK_LADDER_ZOOM_PICTURES to a folder to
// keep the smallest and largest steps' screenshots and printouts there, for looking at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainLadderMotorBlocks.h"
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

class LadderZoomSteps : public TMotorBlocksPageTest {
protected:
  void SetUp() override {
    TMotorBlocksPageTest::SetUp();
    if (HasFatalFailure()) return;
    MakeDiagram();
    Page().LDRow = Page().RowCount() - 1; // the current cell's frame away from the diagram
    Page().LDCol = Page().ColCount() - 1;
    Page().SelectCurrentCell();
  }

  void AddSpeed(const char *caption, const QString &value) {
    Choose(Panel().cbxParameterStgsSpeed, QString::fromLatin1(caption));
    Type(Panel().editParameterValueSpeed, value);
    Panel().btnAddParameterSpeed->click();
  }

  // Rows 0 and 1: LD M108 with the blocks setting MAX SPEED and ACCEL; rows 2 to 4: LDP X2 with
  // GO HOME, the target position and the movement (three-line blocks); row 5: LDI X1 in
  // parallel with LD X0 (row 6) through a vertical line, a line and a coil; row 7: a MOV box
  // with the longest operand and a register caption; row 8: LD M6 and the one-cell END box.
  void MakeDiagram() {
    Entry("LD", "M", "108");
    Panel().chbxJoinConditions->setChecked(false);
    AddSpeed("MAX SPEED", "120000");
    AddSpeed("ACCEL", "1000");
    AddGoHomeAndMove();
    while (Page().RowCount() < 10) Page().BtnAddStringToGridClick();
    const int last = Page().ColCount() - 1;
    const auto set = [&](int row, int col, const char *kinds, const char *text = "") {
      Page().LDCells(row, col).Layers[0] = kinds;
      Page().SetCellText(col, row, text);
    };
    const int branch = FirstBlockRow() + BlockRowsMade;
    set(branch, FirstLadderColumn, "CommonBus;LDI;", "X1");
    set(branch, FirstLadderColumn + 1, "VLine1;HLine;");
    for (int col = FirstLadderColumn + 2; col < last; ++col) set(branch, col, "HLine;");
    set(branch, last, "OUT;", "Y0");
    set(branch + 1, FirstLadderColumn, "CommonBus;LD;", "X0");
    set(branch + 1, FirstLadderColumn + 1, "VLine2;");
    const int box = branch + 2;
    set(box, FirstLadderColumn, "CommonBus;LD;", "M5");
    for (int col = FirstLadderColumn + 1; col < last - 2; ++col) set(box, col, "HLine;");
    set(box, last - 2, "InstrStart;", "MOV");
    set(box, last - 1, "InstrOperand1;", "K-2147483647");
    set(box, last, "InstrOperand2;InstrEnd;", "D376");
    Page().LDCells(box, last).Layers[2] = "SPEED";
    const int end = box + 1;
    set(end, FirstLadderColumn, "CommonBus;LD;", "M6");
    for (int col = FirstLadderColumn + 1; col < last; ++col) set(end, col, "HLine;");
    set(end, last, "InstrStart;InstrEnd;", "END");
    ASSERT_EQ(Page().CellText(FirstLadderColumn, 0), "M108");
    ASSERT_EQ(Page().Cell(0, FirstBlockColumn()).Layers[1], "Set MAX SPEED = K120000");
    ASSERT_EQ(Page().Cell(1, FirstBlockColumn()).Layers[1], "Set ACCEL = K1000");
    ASSERT_EQ(Page().Cell(2, FirstBlockColumn()).Layers[1], "GO HOME");
    ASSERT_EQ(Page().Cell(2, FirstBlockColumn()).Layers[3], "Set RUN/MOVE COMMAND = K4");
  }
  int FirstBlockRow() const { return 0; }
  static constexpr int BlockRowsMade = 5;

  // The zoom steps the buttons reach from "Fit the columns", one for each column width.
  std::vector<int> ZoomSteps() {
    std::vector<int> steps;
    Page().btnScale0Click();
    steps.push_back(Page().LDScale);
    while (Page().btnDecScale->isEnabled()) {
      Page().btnDecScaleClick();
      steps.insert(steps.begin(), Page().LDScale);
    }
    Page().btnScale0Click();
    while (Page().btnIncScale->isEnabled()) {
      Page().btnIncScaleClick();
      steps.push_back(Page().LDScale);
    }
    return steps;
  }

  // The column widths of those steps, narrowest first; the grid is left at "Fit the columns".
  std::vector<int> ZoomWidths() {
    std::vector<int> widths;
    for (const int step : ZoomSteps()) {
      Page().SetLadderScale(step);
      widths.push_back(Page().ColWidth(FirstLadderColumn));
    }
    Page().btnScale0Click();
    return widths;
  }
  // The widths and heights a zoom step gives the grid.
  void ApplyZoomWidth(int width) {
    for (int col = LabelColumn; col < Page().ColCount(); ++col) Page().SetColWidth(col, width);
    for (int row = 0; row < Page().RowCount(); ++row) Page().SetRowHeight(row, width / 2);
  }
  // The window made so large that the grid shows the whole diagram at the widest step, so that
  // the screen's picture holds every cell.
  void ShowWholeDiagram() {
    const int width = 2 * MarginColumnWidth + 60 + MaxWidth() * (Page().ColCount() - 2);
    const int height = 20 + MaxWidth() / 2 * Page().RowCount();
    const QSize viewport = Grid().viewport()->size();
    Main().resize(Main().width() + std::max(0, width - viewport.width()),
                  Main().height() + std::max(0, height - viewport.height()));
    QApplication::processEvents();
  }
  int MaxWidth() { return Page().LDMaxColWidth; }

  QImage Screen() {
    Page().Repaint();
    QApplication::processEvents();
    return Page().RenderGrid().convertToFormat(QImage::Format_RGB32);
  }
  // The printout's picture of the rows from the top, at the step the grid is at.
  QImage Printout() {
    TLadderGridPrintSource source(Page());
    int height = 0;
    for (int row = 0; row < Page().RowCount(); ++row) height += Page().RowHeight(row);
    QImage picture(source.PrintGridWidth(), height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    source.PaintRowsInto(picture, 0);
    return picture.convertToFormat(QImage::Format_RGB32);
  }
};

// Where a cell is in a painted picture.
using TCellRect = std::function<QRect(int col, int row)>;

bool Dark(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The failures the running test has had so far: a check over one picture stops at its first
// failure, the next picture is checked all the same.
int Failures() {
  const ::testing::TestResult *result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed();
  return failed;
}

class LadderZoomWires : public LadderZoomSteps {
protected:
  void KeepPictures(const QString &folder);

  // Checks the lines of the diagram in one painted picture: the rail down the whole diagram,
  // each rung on one pixel row from the rail to its box or coil, the vertical line of the
  // branch, and each box's frame all round.
  void CheckLines(const QImage &image, const TCellRect &cell) {
    const int failures = Failures();
    const int rail = FirstLadderColumn;
    const int last = Page().ColCount() - 1;
    const int branch = FirstBlockRow() + BlockRowsMade;
    const int box = branch + 2;
    // The rail: one column dark from the top of the first row to the bottom of the last.
    {
      const QRect top = cell(rail, 0);
      const QRect bottom = cell(rail, Page().RowCount() - 1);
      bool found = false;
      for (int x = top.left(); x < top.left() + 4 && !found; ++x) {
        bool all = true;
        for (int y = top.top(); y <= bottom.bottom() && all; ++y) all = Dark(image, x, y);
        found = all;
      }
      EXPECT_TRUE(found) << "the rail";
    }
    // The rungs: the rail's cell, the lines and the element on one row of pixels.
    struct TRung {
      int Row;
      int End; // the column of the box or the coil
    };
    std::vector<TRung> rungs;
    for (int row = FirstBlockRow(); row < FirstBlockRow() + BlockRowsMade; ++row) rungs.push_back({row, FirstBlockColumn()});
    rungs.push_back({branch, last});
    rungs.push_back({box, last - 2});
    std::map<int, int> rungRows;
    for (const TRung &rung : rungs) {
      SCOPED_TRACE("rung of row " + std::to_string(rung.Row));
      const QRect line = cell(rail + 2, rung.Row); // a cell of the line
      int at = -1;
      for (int y = line.top(); y <= line.bottom() && at < 0; ++y) {
        bool all = true;
        for (int x = line.left(); x <= line.right() && all; ++x) all = Dark(image, x, y);
        if (all) at = y;
      }
      ASSERT_GE(at, 0) << "no line drawn across " << line.left() << ".." << line.right();
      rungRows[rung.Row] = at;
      // From the rail's cell (its rail and its contact's wire out) to the element's wire in.
      const QRect first = cell(rail, rung.Row);
      EXPECT_TRUE(Dark(image, first.right(), at)) << "wire out of the contact";
      for (int col = rail + 1; col < rung.End; ++col) {
        const QRect c = cell(col, rung.Row);
        for (int x = c.left(); x <= c.right(); ++x) EXPECT_TRUE(Dark(image, x, at)) << "column " << col << " x " << x;
      }
      EXPECT_TRUE(Dark(image, cell(rung.End, rung.Row).left(), at)) << "wire into the element";
      if (Failures() > failures) return;
    }
    // The branch: the contact below joins the rung above through the vertical line.
    {
      const QRect below = cell(rail, branch + 1);
      int at = -1;
      for (int y = below.top(); y <= below.bottom() && at < 0; ++y)
        if (Dark(image, below.left() + below.width() - 1, y) && Dark(image, below.right() - 1, y)) at = y;
      ASSERT_GE(at, 0) << "the lower contact's wire out";
      const QRect upper = cell(rail + 1, branch);
      bool found = false;
      for (int x = upper.left(); x < upper.left() + 4 && !found; ++x) {
        bool all = true;
        for (int y = rungRows[branch]; y <= at && all; ++y) all = Dark(image, x, y);
        found = all && Dark(image, x, at);
        if (found)
          for (int w = below.right(); w <= x && found; ++w) found = Dark(image, w, at);
      }
      EXPECT_TRUE(found) << "the vertical line from row " << branch << " to " << branch + 1;
    }
    // The boxes' frames: a top and a bottom line from the left line to the right line, and
    // those two lines from the top line to the bottom line; the top and bottom lines end at
    // the left and right lines.
    std::vector<std::pair<int, int>> boxes; // row, first column
    for (int row = FirstBlockRow(); row < FirstBlockRow() + BlockRowsMade; ++row) boxes.push_back({row, FirstBlockColumn()});
    boxes.push_back({box, last - 2});
    boxes.push_back({box + 1, last}); // END
    for (const auto &[row, start] : boxes) {
      SCOPED_TRACE("box of row " + std::to_string(row));
      const QRect left = cell(start, row);
      const QRect right = cell(last, row);
      const auto column = [&](int from, int to, int step) {
        for (int x = from; x != to; x += step) {
          int dark = 0;
          for (int y = left.top(); y <= left.bottom(); ++y) dark += Dark(image, x, y);
          if (2 * dark > left.height()) return x;
        }
        return -1;
      };
      const int leftLine = column(left.left() + 1, left.left() + left.width() / 3, 1);
      const int rightLine = column(right.right(), right.right() - right.width() / 3, -1);
      ASSERT_GE(leftLine, 0) << "its left line";
      ASSERT_GE(rightLine, 0) << "its right line";
      const auto across = [&](int y) {
        for (int x = leftLine; x <= rightLine; ++x)
          if (!Dark(image, x, y)) return false;
        return true;
      };
      int topLine = -1, bottomLine = -1;
      for (int y = left.top(); y < left.top() + left.height() / 2 && topLine < 0; ++y)
        if (across(y)) topLine = y;
      for (int y = left.bottom(); y > left.top() + left.height() / 2 && bottomLine < 0; --y)
        if (across(y)) bottomLine = y;
      ASSERT_GE(topLine, 0) << "its top line";
      ASSERT_GE(bottomLine, 0) << "its bottom line";
      for (int y = topLine; y <= bottomLine; ++y) {
        EXPECT_TRUE(Dark(image, leftLine, y)) << "left line at " << y;
        EXPECT_TRUE(Dark(image, rightLine, y)) << "right line at " << y;
      }
      // Every pixel row of the top and the bottom line, outside the frame: nothing dark from
      // the box's first cell's left edge to the left line, nor from the right line to the
      // last cell's right edge.
      for (const int edge : {topLine, bottomLine}) {
        const int step = edge == topLine ? 1 : -1;
        for (int y = edge; across(y); y += step) {
          int outside = 0, first = -1;
          for (int x = left.left(); x < leftLine; ++x)
            if (Dark(image, x, y)) outside += first < 0 ? (first = x, 1) : 1;
          for (int x = rightLine + 1; x <= right.right(); ++x)
            if (Dark(image, x, y)) outside += first < 0 ? (first = x, 1) : 1;
          EXPECT_EQ(outside, 0) << (edge == topLine ? "the top" : "the bottom") << " line at y " << y
                                << " runs past the frame (" << leftLine << ".." << rightLine << "), first at x "
                                << first;
        }
      }
      // A block's light green stays inside the frame.
      for (int y = left.top(); y <= left.bottom(); ++y)
        for (int x = left.left(); x < leftLine; ++x)
          EXPECT_NE(image.pixel(x, y), qRgb(229, 255, 241)) << "green left of the frame at " << x << "," << y;
      if (Failures() > failures) return;
    }
  }

};

TEST_F(LadderZoomWires, EveryLineIsWholeAtEveryZoomStepOnTheScreenAndInThePrintout) {
  const std::vector<int> widths = ZoomWidths();
  ASSERT_GE(widths.size(), 20u);
  // From the narrowest columns the zoom allows to the widest.
  EXPECT_EQ(widths.front(), Page().LDMinZoomColWidth);
  EXPECT_EQ(widths.back(), Page().LDMaxColWidth);
  ShowWholeDiagram();
  for (const int width : widths) {
    ApplyZoomWidth(width);
    SCOPED_TRACE("columns " + std::to_string(width) + ", rows " + std::to_string(Page().RowHeight(0)));
    {
      SCOPED_TRACE("screen");
      CheckLines(Screen(), [this](int col, int row) { return CellRect(col, row); });
    }
    {
      SCOPED_TRACE("printout");
      CheckLines(Printout(), [this](int col, int row) { return PrintCell(col, row); });
    }
  }
  if (const char *folder = std::getenv("TVK_LADDER_ZOOM_PICTURES")) KeepPictures(QString::fromLocal8Bit(folder));
}

// Pixels of a picture that are set.
class TMask {
public:
  TMask() = default;
  explicit TMask(const QSize &size) : Width_(size.width()), Bits_(static_cast<size_t>(size.width() * size.height())) {}
  bool At(int x, int y) const { return Bits_[static_cast<size_t>(y * Width_ + x)] != 0; }
  void Set(int x, int y) { Bits_[static_cast<size_t>(y * Width_ + x)] = 1; }

private:
  int Width_ = 0;
  std::vector<unsigned char> Bits_;
};

// The texts of the diagram, each kind blanked in turn.
enum TTextKind { CellTexts, Descriptions, Settings, Captions, TextKinds };

// The colours of the texts, by their inks: the cells' own and the descriptions black, the
// settings blue, the blocks' cells green, the captions red; None a pixel too faint to tell.
constexpr int TextColours = 5;
constexpr TInk Black = TInk::Black;
constexpr TInk Green = TInk::Green;
constexpr TInk Faint = TInk::None;
size_t Index(TInk ink) { return static_cast<size_t>(ink); }

class LadderZoomTexts : public LadderZoomWires {
protected:
  // From this row height on, the blocks' lines stand a pixel clear of the box's frame.
  static constexpr int RowsForBlockTextsApart = 27;
  // The picture with the texts of the kinds in blanked left out (their cells stay what they
  // are: a block stays a block).
  QImage PaintWithout(unsigned blanked, bool screen) {
    std::vector<std::pair<std::string, TLDMLayers>> kept;
    for (int row = 0; row < Page().RowCount(); ++row)
      for (int col = 0; col < Page().ColCount(); ++col) {
        kept.emplace_back(Page().CellText(col, row), Page().Cell(row, col));
        TLDMLayers &layers = Page().LDCells(row, col);
        if (blanked & (1u << CellTexts)) Page().SetCellText(col, row, std::string());
        if ((blanked & (1u << Descriptions)) && !layers.Layers[1].empty()) layers.Layers[1] = " ";
        if (blanked & (1u << Settings)) layers.Layers[3].clear();
        if (blanked & (1u << Captions)) layers.Layers[2].clear();
      }
    const QImage image = screen ? Screen() : Printout();
    size_t i = 0;
    for (int row = 0; row < Page().RowCount(); ++row)
      for (int col = 0; col < Page().ColCount(); ++col, ++i) {
        Page().SetCellText(col, row, kept[i].first);
        Page().LDCells(row, col) = kept[i].second;
      }
    return image;
  }

  // Every text's pixels a pixel clear of the pictures, the row and column numbers and the
  // other texts, inside its cell (a block's description and setting inside the block) and off
  // its edges.
  void CheckTexts(bool screen, const TCellRect &cell) {
    const int failures = Failures();
    const QImage all = PaintWithout(0, screen);
    const QImage none = PaintWithout((1u << TextKinds) - 1, screen);
    const QRect diagram = cell(0, 0).united(cell(Page().ColCount() - 1, Page().RowCount() - 1));
    const auto background = [](QRgb p) { return p == qRgb(255, 255, 255) || p == qRgb(229, 255, 241); };
    // What the pictures and the numbers take (where a text stands, a separator leaves room).
    const auto drawing = [&](int x, int y) {
      const QRgb p = none.pixel(x, y);
      return !background(p) && all.pixel(x, y) == p;
    };
    // The texts' pixels, told apart by their colours: a blend of one of them with the
    // background; a pixel too faint to tell counts only against the drawing.
    std::array<TMask, TextColours> ink;
    for (TMask &mask : ink) mask = TMask(all.size());
    for (int y = diagram.top(); y <= diagram.bottom(); ++y) {
      const QRgb *a = reinterpret_cast<const QRgb *>(all.constScanLine(y));
      const QRgb *b = reinterpret_cast<const QRgb *>(none.constScanLine(y));
      for (int x = diagram.left(); x <= diagram.right(); ++x)
        if (a[x] != b[x] && !background(a[x]))
          ink[Index(InkOf(a[x], QColor::fromRgb(background(b[x]) ? b[x] : qRgb(255, 255, 255))))].Set(x, y);
    }
    // The cell a pixel lies in.
    std::vector<int> columnOf(static_cast<size_t>(all.width()), -1), rowOf(static_cast<size_t>(all.height()), -1);
    for (int col = 0; col < Page().ColCount(); ++col) {
      const QRect c = cell(col, 0);
      for (int x = c.left(); x <= c.right(); ++x) columnOf[static_cast<size_t>(x)] = col;
    }
    for (int row = 0; row < Page().RowCount(); ++row) {
      const QRect c = cell(0, row);
      for (int y = c.top(); y <= c.bottom(); ++y) rowOf[static_cast<size_t>(y)] = row;
    }
    const char *names[] = {"faint text", "black text", "blue text", "green text", "red text"};
    int reported = 0;
    for (size_t kind = 0; kind < TextColours; ++kind)
      for (int y = diagram.top(); y <= diagram.bottom(); ++y)
        for (int x = diagram.left(); x <= diagram.right(); ++x) {
          if (!ink[kind].At(x, y)) continue;
          const int col = columnOf[static_cast<size_t>(x)];
          const int row = rowOf[static_cast<size_t>(y)];
          QRect place = cell(col, row);
          // A block's description and setting run across its cells.
          if (col >= FirstBlockColumn() && !Page().Cell(row, FirstBlockColumn()).Layers[1].empty() && kind != Index(Green))
            place = cell(FirstBlockColumn(), row).united(cell(Page().ColCount() - 1, row));
          std::string fault;
          const bool inBlock = col >= FirstBlockColumn() && !Page().Cell(row, FirstBlockColumn()).Layers[1].empty();
          if (!place.adjusted(1, 1, -1, -1).contains(x, y)) fault = "on its place's edge";
          for (int dy = -1; dy <= 1 && fault.empty(); ++dy)
            for (int dx = -1; dx <= 1 && fault.empty(); ++dx) {
              const int nx = x + dx, ny = y + dy;
              if (!diagram.contains(nx, ny)) continue;
              // Where a row is too low for a block's lines to keep a pixel clear of its frame,
              // they may come next to the frame lines, not onto them.
              const bool closeToFrame = inBlock && Page().RowHeight(row) < RowsForBlockTextsApart;
              if (drawing(nx, ny) && (!closeToFrame || (dx == 0 && dy == 0))) fault = "against the drawing";
              for (size_t other = Index(Black); other < TextColours && fault.empty() && kind != Index(Faint); ++other)
                if (other != kind && ink[other].At(nx, ny))
                  fault = std::string("against a ") + names[other];
            }
          if (fault.empty()) continue;
          ADD_FAILURE() << names[kind] << " of row " << row << " column " << col << " at " << x << "," << y << " "
                        << fault;
          if (++reported >= 5 || Failures() - failures > 20) return;
        }
    // One size for each kind: the contacts' operands, and the box's texts (capitals and
    // digits), are as high.
    const int box = FirstBlockRow() + BlockRowsMade + 2;
    const int last = Page().ColCount() - 1;
    SameHeights(ink[Index(Black)], cell, {{FirstLadderColumn, 0}, {FirstLadderColumn, 1}, {FirstLadderColumn, 2},
                                   {FirstLadderColumn, 5}, {FirstLadderColumn, 6}, {FirstLadderColumn, box}});
    SameHeights(ink[Index(Black)], cell, {{last - 2, box}, {last - 1, box}, {last, box}});
  }

  // The letters in those cells (column, row) are as high, where they are written.
  void SameHeights(const TMask &ink, const TCellRect &cell, const std::vector<std::pair<int, int>> &cells) {
    std::map<std::pair<int, int>, int> heights;
    for (const auto &[col, row] : cells) {
      const QRect c = cell(col, row);
      int top = c.bottom() + 1, bottom = c.top() - 1;
      for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
          if (ink.At(x, y)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
      if (bottom >= top) heights[{col, row}] = bottom - top + 1;
    }
    for (const auto &[at, height] : heights)
      EXPECT_EQ(height, heights.begin()->second) << "the text of column " << at.first << " row " << at.second
                                                 << " against column " << heights.begin()->first.first;
  }

  // The blocks' texts of each kind in one size.
  void CheckBlockSizes(const QPaintDevice *device, const TCellRect &cell) {
    std::array<std::set<double>, 3> sizes;
    for (int row = FirstBlockRow(); row < FirstBlockRow() + BlockRowsMade; ++row) {
      const TMotorBlockTextLayout layout =
          Page().MotorBlockLayout(cell(FirstBlockColumn(), row), FirstBlockColumn(), row, device);
      if (!layout.Description.Text.isEmpty()) sizes[0].insert(layout.Description.Font.pointSizeF());
      if (!layout.Setting.Text.isEmpty()) sizes[1].insert(layout.Setting.Font.pointSizeF());
      for (const TPlacedText &placed : layout.CellTexts)
        if (!placed.Text.isEmpty()) sizes[2].insert(placed.Font.pointSizeF());
    }
    // Each block shows a line at least, and the two blocks of a description and the cells'
    // texts alone (rows 0 and 1) show the same lines.
    std::vector<std::pair<bool, bool>> lines;
    for (int row = FirstBlockRow(); row < FirstBlockRow() + BlockRowsMade; ++row) {
      const TMotorBlockTextLayout layout =
          Page().MotorBlockLayout(cell(FirstBlockColumn(), row), FirstBlockColumn(), row, device);
      bool cells = false;
      for (const TPlacedText &placed : layout.CellTexts) cells = cells || !placed.Text.isEmpty();
      lines.emplace_back(!layout.Description.Text.isEmpty(), cells);
      EXPECT_TRUE(lines.back().first || cells || !layout.Setting.Text.isEmpty()) << "nothing written in row " << row;
    }
    EXPECT_EQ(lines[0], lines[1]) << "the lines of rows 0 and 1";
    for (const auto &kind : sizes) EXPECT_LE(kind.size(), 1u) << "sizes " << (kind.empty() ? 0 : *kind.begin()) << " .. "
                                                             << (kind.empty() ? 0 : *kind.rbegin());
  }
};

TEST_F(LadderZoomTexts, EveryTextStandsWholeAndApartAtEveryZoomStepOnTheScreenAndInThePrintout) {
  const std::vector<int> widths = ZoomWidths();
  ShowWholeDiagram();
  QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied); // the printout's device
  for (const int width : widths) {
    ApplyZoomWidth(width);
    SCOPED_TRACE("columns " + std::to_string(width) + ", rows " + std::to_string(Page().RowHeight(0)));
    {
      SCOPED_TRACE("screen");
      CheckTexts(true, [this](int col, int row) { return CellRect(col, row); });
      CheckBlockSizes(Grid().viewport(), [this](int col, int row) { return CellRect(col, row); });
    }
    {
      SCOPED_TRACE("printout");
      CheckTexts(false, [this](int col, int row) { return PrintCell(col, row); });
      CheckBlockSizes(&picture, [this](int col, int row) { return PrintCell(col, row); });
    }
  }
}

// A block whose description or cell text grows after the diagram was painted: every block
// takes the smaller size it needs, the page does not keep the sizes it worked out before.
TEST_F(LadderZoomTexts, SizesFollowATextThatChanges) {
  const QRect first = CellRect(FirstBlockColumn(), 1);
  const TMotorBlockTextLayout before = Page().MotorBlockLayout(first, FirstBlockColumn(), 1, Grid().viewport());
  ASSERT_FALSE(before.Description.Text.isEmpty());
  Screen();
  // Too long for the size the descriptions have, not for the smallest.
  const QFontMetrics now(before.Description.Font, Grid().viewport());
  QFont smallest = before.Description.Font;
  smallest.setPointSizeF(TLadderPage::MinCellFontPoints);
  const QFontMetrics least(smallest, Grid().viewport());
  QString longer = before.Description.Text;
  while (now.horizontalAdvance(longer) <= before.Block.width() - 10) longer += QStringLiteral(" x");
  ASSERT_LE(least.horizontalAdvance(longer), before.Block.width() - 40);
  for (int col = FirstBlockColumn(); col < Page().ColCount(); ++col) Page().LDCells(1, col).Layers[1] = longer.toStdString();
  Screen();
  CheckBlockSizes(Grid().viewport(), [this](int col, int row) { return CellRect(col, row); });
  const TMotorBlockTextLayout after = Page().MotorBlockLayout(first, FirstBlockColumn(), 1, Grid().viewport());
  EXPECT_EQ(after.Description.Text, longer);
  EXPECT_LT(after.Description.Font.pointSizeF(), before.Description.Font.pointSizeF());
  // The same for a cell text, through the grid's text.
  const TPlacedText &cellText = after.CellTexts[1];
  ASSERT_FALSE(cellText.Text.isEmpty());
  const QFontMetrics cellNow(cellText.Font, Grid().viewport());
  QString wider = cellText.Text;
  while (cellNow.horizontalAdvance(wider) <= CellRect(FirstBlockColumn() + 1, 1).width() - 10) wider += QLatin1Char('0');
  Page().SetCellText(FirstBlockColumn() + 1, 1, wider.toStdString());
  Screen();
  CheckBlockSizes(Grid().viewport(), [this](int col, int row) { return CellRect(col, row); });
}

// The screenshots and printouts of the smallest, a middle and the largest step, and the
// printout itself, kept in the folder for looking at.
void LadderZoomWires::KeepPictures(const QString &folder) {
  const QDir dir(folder);
  Main().resize(ScreenWidth, 768);
  QApplication::processEvents();
  // The printout itself, from the window as it opened (printing puts the zoom at its first
  // step).
  Main().SetPrinterChooser(std::make_unique<pdfprint::TPdfChooser>(dir.filePath(QStringLiteral("ladder.pdf"))));
  Page().btnPrinterLD->click();
  const std::vector<int> widths = ZoomWidths();
  ShowWholeDiagram();
  for (const int zoomWidth : {widths.front(), widths[widths.size() / 2], widths.back()}) {
    ApplyZoomWidth(zoomWidth);
    const QString name = QStringLiteral("col%1").arg(zoomWidth);
    // The diagram's part, three times as large where it is small.
    int width = 0;
    for (int col = 0; col < Page().ColCount(); ++col) width += Page().ColWidth(col);
    int height = 0;
    for (int row = 0; row < Page().RowCount(); ++row) height += Page().RowHeight(row);
    const int times = width < 700 ? 3 : 1;
    const auto save = [&](const QImage &image, const char *what) {
      image.copy(0, 0, width, height)
          .scaled(width * times, height * times, Qt::IgnoreAspectRatio, Qt::FastTransformation)
          .save(dir.filePath(name + QLatin1String(what)));
    };
    save(Screen(), "-screen.png");
    save(Printout(), "-print.png");
  }

}

} // namespace
