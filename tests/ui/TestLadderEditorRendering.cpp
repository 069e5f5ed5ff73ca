// The ladder grid as it is painted: a small diagram rendered into an image and compared with
// a stored reference of our own, so that a picture that is missing or drawn in the wrong
// place shows. Set TVK_WRITE_LADDER_REFERENCE=1 to write the reference anew after a wanted
// change of the drawing (then look at it before committing it).
#include <QImage>
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "FormMainLadderPictures.h"
#include "LadderFixtureRows.h"
#include "LadderPageFixture.h"

namespace {

using namespace laddertest;

const QString ReferenceFile = QStringLiteral(QT_TESTCASE_SOURCEDIR "/ladder-reference.png");

// Pixels whose colour differs clearly; anti-aliasing noise below the threshold is ignored.
int DifferentPixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int different = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
          std::abs(qBlue(p) - qBlue(q)) > 64)
        ++different;
    }
  return different;
}

constexpr int Tolerance = 40;

class LadderRendering : public TLadderPageTest {
protected:
  // Eight columns, four rows (the box appends one below it): a parallel rung with a coil, a box with a register caption,
  // a label, a motor-command description, and a green preview.
  void SmallDiagram() {
    for (int i = 0; i < 7; ++i) QTest::mouseClick(Page->BtnDeleteColumnFromGrid, Qt::LeftButton);
    ClickCell(3, 4);
    QTest::mouseClick(Page->BtnDeleteRowFromGrid, Qt::LeftButton);
    QTest::mouseClick(Page->BtnDeleteRowFromGrid, Qt::LeftButton);
    ASSERT_EQ(Page->ColCount(), 8);
    ASSERT_EQ(Page->RowCount(), 3);
    AnswerElement("X", "0");
    ClickCell(3, 0);
    UseButton(Page->BtnAddNOContact);
    QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton);
    AnswerElement("X", "1");
    ClickCell(3, 1);
    UseButton(Page->BtnAddNCContact);
    AnswerElement("Y", "0");
    ClickCell(4, 0);
    UseButton(Page->BtnAddCoilOutput);
    SetOperands("K", "3", "D", "376");
    ClickCell(3, 2);
    UseButton(Page->BtnAddMovInstr);
    Page->SetCellText(2, 2, "P 1");
    Page->LDCells(2, 2).Layers[0] = "Label;";
    Page->LDCells(2, 6).Layers[2] = "SPEED";
    for (int c = 5; c <= 7; ++c) Page->LDCells(2, c).Layers[1] = "MOVE to TARGET_POS";
    ClickCell(6, 1);
    Enter(Page->BtnAddHorizontalLine);
    ASSERT_TRUE(Page->LDPlacementAllowed);
  }
};

TEST_F(LadderRendering, SmallDiagramMatchesTheReference) {
  SmallDiagram();
  ASSERT_EQ(Picture(), ".|.|.|B,LD X0|V1,-|-|-|OUT Y0\n"
                       ".|.|.|B,LDI X1|V2|.|.|.\n"
                       ".|.|L P 1|B,-|-|IS MOV|I1 K3|I2,IE D376\n"
                       ".|.|.|B|.|.|.|.\n");
  // The part of the viewport the diagram covers.
  QTableView &grid = *Page->LDMGrid;
  const QRect diagram(0, 0, grid.columnViewportPosition(7) + grid.columnWidth(7),
                      grid.rowViewportPosition(3) + grid.rowHeight(3));
  const QImage image = Page->RenderGrid().copy(diagram);
  if (std::getenv("TVK_WRITE_LADDER_REFERENCE")) {
    ASSERT_TRUE(image.save(ReferenceFile));
    GTEST_SKIP() << "reference written to " << ReferenceFile.toStdString();
  }
  QImage reference;
  ASSERT_TRUE(reference.load(ReferenceFile)) << ReferenceFile.toStdString();
  EXPECT_LE(DifferentPixels(image.convertToFormat(QImage::Format_ARGB32), reference.convertToFormat(QImage::Format_ARGB32)),
            Tolerance);
}

TEST_F(LadderRendering, MissingOrMovedPictureShows) {
  SmallDiagram();
  const QImage before = Page->RenderGrid();
  Page->LDCells(1, 3).Layers[0] = "CommonBus;"; // the NC contact's picture gone
  Page->LDMGrid->viewport()->repaint();
  const QImage without = Page->RenderGrid();
  EXPECT_GT(DifferentPixels(before, without), Tolerance);
  Page->LDCells(1, 3).Layers[0] = "CommonBus;LDI;";
  Page->LDCells(0, 4).Layers[0] = "VLine2;HLine;"; // the line's half on the wrong side
  const QImage moved = Page->RenderGrid();
  EXPECT_GT(DifferentPixels(before, moved), Tolerance);
}

TEST_F(LadderRendering, PreviewIsGreenWhereItFitsAndRedWhereItDoesNot) {
  SmallDiagram();
  const QRect cell = Page->LDMGrid->visualRect(Page->LDMGrid->model()->index(1, 6));
  auto count = [&](QRgb colour) {
    const QImage image = Page->RenderGrid();
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (image.pixel(x, y) == colour) ++n;
    return n;
  };
  EXPECT_GT(count(qRgb(0, 170, 0)), 20);
  Leave(Page->BtnAddHorizontalLine);
  ClickCell(6, 2); // the box's operand cell
  Enter(Page->BtnAddHorizontalLine);
  ASSERT_FALSE(Page->LDPlacementAllowed);
  const QRect operand = Page->LDMGrid->visualRect(Page->LDMGrid->model()->index(2, 6));
  const QImage image = Page->RenderGrid();
  int red = 0;
  for (int y = operand.top(); y <= operand.bottom(); ++y)
    for (int x = operand.left(); x <= operand.right(); ++x)
      if (image.pixel(x, y) == qRgb(230, 0, 0)) ++red;
  EXPECT_GT(red, 20);
}

TEST(LadderPictures, EveryCellKindHasItsPictureInEveryVariant) {
  TLadderPictures pictures;
  for (const TCellKind &kind : CellKinds)
    for (const std::string prefix : {"", "green_", "RED_"}) {
      const QImage *picture = pictures.Find(prefix + std::string(kind.Picture));
      ASSERT_NE(picture, nullptr) << prefix << kind.Picture;
      EXPECT_EQ(picture->size(), QSize(LadderPictureWidth, LadderPictureHeight));
      EXPECT_TRUE(picture->hasAlphaChannel());
    }
  for (const char *name : {"IMG_cell_edges", "img_temp", "Green_IMG_HORIZ_LINE"})
    EXPECT_NE(pictures.Find(std::string_view(name)), nullptr) << name;
  EXPECT_EQ(pictures.Find(std::string_view("IMG_nothing")), nullptr);
  EXPECT_EQ(pictures.Find(std::string_view("blue_IMG_Horiz_line")), nullptr);
}

// Pictures are painted when first asked for; one handed out stays where it is and as it is
// while every other picture is painted after it.
TEST(LadderPictures, APictureStaysWhereItIsWhileTheOthersArePainted) {
  TLadderPictures pictures;
  const QImage *first = pictures.Find(std::string_view("IMG_Open_contact"));
  ASSERT_NE(first, nullptr);
  const QImage copy = first->copy();
  for (const QString &name : TLadderPictures::Names()) EXPECT_NE(pictures.Find(name), nullptr) << name.toStdString();
  EXPECT_EQ(pictures.Find(std::string_view("img_open_CONTACT")), first);
  EXPECT_EQ(*first, copy);
  EXPECT_NE(*pictures.Find(std::string_view("GREEN_IMG_Open_contact")), copy); // each variant its own
}

TEST_F(LadderRendering, TrailingPieceOfTheKindsDrawsNoFallbackPicture) {
  ClickCell(6, 1);
  Page->LDCells(1, 5).Layers[0] = "HLine;";
  Page->LDCells(1, 6).Layers[0] = "HLine";  // a last item without ";" counts
  Page->LDCells(1, 7).Layers[0] = "HLine;;"; // the empty piece is no item
  ClickCell(3, 3);
  const QImage image = Page->RenderGrid();
  auto cellImage = [&](int col, int row) {
    return image.copy(Page->LDMGrid->visualRect(Page->LDMGrid->model()->index(row, col)));
  };
  EXPECT_LE(DifferentPixels(cellImage(5, 1), cellImage(6, 1)), 0);
  EXPECT_LE(DifferentPixels(cellImage(5, 1), cellImage(7, 1)), 0);
}

} // namespace
