// The ladder printout through the real main window: a wide, long diagram printed into a PDF
// file page by page, each slice painted as the grid shows those rows (without the current
// cell's frame, the region selection and the previews, which only the screen shows), and the
// grid left at its first zoom step with its scroll bars back and the last slice's rows in
// view. The listing's print button shows a printer.
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainLadderPrint.h"
#include "FormMainPrinting.h"
#include "LadderGridModel.h"
#include "MainWindowOnSim.h"
#include "PdfPrintSupport.h"
#include "PrinterPicture.h"

namespace {


using pdfprint::PdfPages;
using pdfprint::PdfText;
using pdfprint::TPdfChooser;
using pdfprint::Words;

class LadderPrintOnWindow : public mainwindowtest::TLadderOnWindowTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    TLadderOnWindowTest::SetUp();
    if (HasFatalFailure()) return;
    auto chooser = std::make_unique<TPdfChooser>(Dir.filePath(QStringLiteral("ladder.pdf")));
    Chooser = chooser.get();
    Main().SetPrinterChooser(std::move(chooser));
  }
  // Every column the grid may have and 120 rows, each with a contact and a coil.
  void MakeWideDiagram() {
    while (Page().ColCount() < MaxLadderColumns) QTest::mouseClick(Page().BtnAddColumnToEnd, Qt::LeftButton);
    while (Page().RowCount() < Rows) QTest::mouseClick(Page().BtnAddStringToGrid, Qt::LeftButton);
    for (int row = 0; row < Page().RowCount(); ++row) {
      Page().LDCells(row, FirstLadderColumn).Layers[0] = "CommonBus;LD;";
      Page().SetCellText(FirstLadderColumn, row, "X" + std::to_string(row % 8));
      Page().LDCells(row, Page().ColCount() - 1).Layers[0] = "OUT;";
      Page().SetCellText(Page().ColCount() - 1, row, "Y" + std::to_string(row % 8));
    }
  }

  QTemporaryDir Dir;
  TPdfChooser *Chooser = nullptr;
  static constexpr int Rows = 120;
};

TEST_F(LadderPrintOnWindow, WideDiagramPrintsItsSlicesAcrossPages) {
  MakeWideDiagram();
  ASSERT_EQ(Page().ColCount(), MaxLadderColumns);
  Page().SetLadderScale(3);
  QTest::mouseClick(Page().btnPrinterLD, Qt::LeftButton);
  EXPECT_EQ(Chooser->Asked, 1);

  // What the printout measured, measured again on the grid as printing leaves it.
  TLadderGridPrintSource source(Page());
  const int visible = source.PrintVisibleRowCount();
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, Rows);
  QPrinter probe(QPrinter::HighResolution);
  probe.setOutputFormat(QPrinter::PdfFormat);
  probe.setResolution(600);
  const TLadderPrintLayout layout =
      LadderPrintLayout(PrintMetricsOf(probe, Main().logicalDpiY()), Rows, visible, source.PrintRowHeight());
  EXPECT_EQ(layout.Slices, (Rows + visible - 1) / visible);
  const int pages = (layout.Slices + layout.SlicesPerPage - 1) / layout.SlicesPerPage;
  EXPECT_GT(pages, 1);
  EXPECT_EQ(PdfPages(Chooser->File), pages);

  // The zoom stays at its first step, the scroll bars are automatic again, and the grid shows
  // the last slice, which ends at the last row (the grid stops scrolling there).
  EXPECT_EQ(Page().LDScale, 0);
  EXPECT_EQ(Page().LDMGrid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(Page().LDMGrid->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  QTableView &grid = *Page().LDMGrid;
  EXPECT_EQ(grid.verticalScrollBar()->value(),
            std::min(grid.verticalScrollBar()->maximum(), (Rows - visible) * source.PrintRowHeight()));
  EXPECT_EQ(grid.rowAt(grid.viewport()->height() - 1), Rows - 1);
  // At the first zoom step every column fits the picture.
  int width = 0;
  for (int col = 0; col < Page().ColCount(); ++col) width += Page().ColWidth(col);
  EXPECT_GE(source.PrintGridWidth(), width);
}

TEST_F(LadderPrintOnWindow, SliceIsPaintedAsTheGridShowsItsRows) {
  MakeWideDiagram();
  // The current cell's frame is the grid's and no part of a printout: the cell lies below
  // every slice compared here.
  Page().LDRow = Rows - 1;
  Page().ShowCurrentCell();
  TLadderGridPrintSource source(Page());
  source.PreparePrinting();
  const int visible = source.PrintVisibleRowCount();
  const int height = source.PrintRowHeight();
  ASSERT_GT(visible, 0);
  // A slice asked for beyond the end ends at the last row.
  EXPECT_EQ(source.SliceTopRow(Rows - 1), Rows - visible);
  for (const int top : {0, 7, 2 * visible}) {
    const int first = source.SliceTopRow(top);
    ASSERT_EQ(first, top);
    QImage slice(source.PrintGridWidth(), visible * height, QImage::Format_ARGB32_Premultiplied);
    slice.fill(Qt::white);
    source.PaintRowsInto(slice, top);
    // The grid on the screen scrolled to the same first row.
    Page().LDMGrid->verticalScrollBar()->setValue(first * height);
    ASSERT_EQ(Page().LDMGrid->verticalScrollBar()->value(), first * height);
    QApplication::processEvents();
    const QImage screen = Page().RenderGrid().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(screen.width(), slice.width());
    const int h = std::min(screen.height(), slice.height());
    ASSERT_GT(w, 0);
    EXPECT_EQ(slice.copy(0, 0, w, h), screen.copy(0, 0, w, h)) << "first row " << first;
  }
  source.FinishPrinting();
}

// The pixels of what only the screen shows: the current cell's dotted frame, the grey of a
// region selection and the green of a preview. The frame and the preview are counted with
// some tolerance, so that the blending of a picture scaled onto paper still counts.
struct TEditingInk {
  int Frame = 0;
  int Selection = 0; // the selection's grey itself, which anti-aliased lines also touch here and there
  int Preview = 0;
};

TEditingInk EditingInk(const QImage &picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  TEditingInk ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int r = qRed(p), g = qGreen(p), b = qBlue(p);
      if (b - r > 80 && b - g > 40) ++ink.Frame;
      if (p == qRgb(239, 239, 239)) ++ink.Selection;
      if (g - r > 60 && g - b > 60) ++ink.Preview;
    }
  return ink;
}

int DarkPixels(const QImage &image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

// The first page of a PDF file as a picture of 100 dots per inch.
QImage PdfFirstPage(const QString &file, const QTemporaryDir &dir) {
  const QString prefix = dir.filePath(QStringLiteral("page"));
  pdfprint::RunCommand("pdftoppm -r 100 -f 1 -l 1 -png '" + file.toStdString() + "' '" + prefix.toStdString() + "'");
  const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
  return pages.isEmpty() ? QImage() : QImage(dir.filePath(pages.first()));
}

TEST_F(LadderPrintOnWindow, PrintoutShowsTheDiagramNotTheEditingState) {
  // A contact as the current cell, a region selection of several cells and a green preview.
  Page().LDCells(1, 4).Layers[0] = "LD;";
  Page().SetCellText(4, 1, "X1");
  Page().LDCol = 4;
  Page().LDRow = 1;
  Page().ShowCurrentCell();
  Page().SetSelectionRect(0, 3, 2, 6);
  Page().LDPlacementAllowed = true;
  Page().LDCells(3, 5).Layers[4] = "LD;";
  Page().Repaint();
  QApplication::processEvents();
  // The screen shows all three: the counts can see them.
  const TEditingInk screen = EditingInk(Page().RenderGrid());
  EXPECT_GT(screen.Frame, 0);
  EXPECT_GT(screen.Selection, 1000); // the grey of twelve cells
  EXPECT_GT(screen.Preview, 0);

  // The printout's painting of the rows, with that editing state and with none.
  auto printed = [this] {
    TLadderGridPrintSource source(Page());
    source.PreparePrinting();
    QImage slice(source.PrintGridWidth(), std::max(1, source.PrintVisibleRowCount()) * source.PrintRowHeight(),
                 QImage::Format_ARGB32_Premultiplied);
    slice.fill(Qt::white);
    source.PaintRowsInto(slice, 0);
    source.FinishPrinting();
    return slice;
  };
  const QImage withEditing = printed();
  const TEditingInk ink = EditingInk(withEditing);
  EXPECT_EQ(ink.Frame, 0);
  EXPECT_EQ(ink.Preview, 0);
  EXPECT_GT(DarkPixels(withEditing), 100); // the diagram is there: its rails, the contact, the texts
  Page().LDCol = Page().ColCount() - 1;
  Page().LDRow = Page().RowCount() - 1;
  Page().ShowCurrentCell();
  Page().SetSelectionCell(Page().LDCol, Page().LDRow);
  Page().LDCells(3, 5).Layers[4].clear();
  EXPECT_EQ(withEditing, printed());
  Page().LDCol = 4;
  Page().LDRow = 1;
  Page().ShowCurrentCell();
  Page().SetSelectionRect(0, 3, 2, 6);
  Page().LDCells(3, 5).Layers[4] = "LD;";

  // The PDF file the print button makes.
  QTest::mouseClick(Page().btnPrinterLD, Qt::LeftButton);
  const QImage page = PdfFirstPage(Chooser->File, Dir);
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(DarkPixels(page), 100);
  // The file keeps the picture as a JPEG, whose colour sampling blurs a dotted line of one
  // pixel beyond recognition; the preview's green fills whole lines and would show.
  EXPECT_EQ(EditingInk(page).Preview, 0);
  // The editing state itself is as it was.
  EXPECT_EQ(Page().LDCol, 4);
  EXPECT_EQ(Page().LDRow, 1);
  EXPECT_EQ(Page().LDSelection, (TLadderRegion{0, 3, 2, 6}));
}

// The listing's print button shows a printer, not the style's picture of saving.
TEST_F(LadderPrintOnWindow, ListingPrintButtonShowsAPrinter) {
  QToolButton &button = *Main().btnPrinterIL;
  EXPECT_EQ(button.accessibleName(), "Print");
  const QIcon icon = button.icon();
  ASSERT_FALSE(icon.isNull());
  const QIcon save = button.style()->standardIcon(QStyle::SP_DialogSaveButton);
  EXPECT_NE(icon.cacheKey(), save.cacheKey());
  for (const int size : {16, 24, 32}) {
    const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage saving = save.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_NE(shown, saving) << size;
    int opaque = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) opaque += qAlpha(shown.pixel(x, y)) > 128;
    EXPECT_GT(opaque, size * size / 4) << size; // a picture, not an empty square
    // Without a printer in the icon theme it is the program's own.
    if (!QIcon::hasThemeIcon(QStringLiteral("document-print"))) {
      EXPECT_EQ(shown, PrinterPicture().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32)) << size;
    }
  }
}

TEST_F(LadderPrintOnWindow, CompiledListingPrintsWithItsNumbers) {
  // X0 and X1 in series to Y0, drawn into the cell layers and compiled with the button.
  Page().LDCells(0, 3).Layers[0] = "CommonBus;LD;";
  Page().SetCellText(3, 0, "X0");
  Page().LDCells(0, 4).Layers[0] = "LD;";
  Page().SetCellText(4, 0, "X1");
  for (int col = 5; col < Page().ColCount() - 1; ++col) Page().LDCells(0, col).Layers[0] = "HLine;";
  Page().LDCells(0, Page().ColCount() - 1).Layers[0] = "OUT;";
  Page().SetCellText(Page().ColCount() - 1, 0, "Y0");
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  ASSERT_EQ(App->Prompt->Messages, std::vector<std::string>{"Complilation successfull - 1 fragments"});
  ASSERT_EQ(Main().sPageControl1->currentWidget(), Main().TabSheetILM);
  QTest::mouseClick(Main().btnPrinterIL, Qt::LeftButton);
  const std::string text = PdfText(Chooser->File);
  EXPECT_EQ(Words(text), "0-> LD X0 1-> AND X1 2-> OUT Y0 3-> END");
}

TEST_F(LadderPrintOnWindow, CancelledDialogPrintsNothingAndKeepsTheZoomReset) {
  Page().SetLadderScale(2);
  Chooser->Cancel = true;
  QTest::mouseClick(Page().btnPrinterLD1, Qt::LeftButton);
  EXPECT_EQ(Chooser->Asked, 1);
  EXPECT_FALSE(QFile::exists(Chooser->File));
  EXPECT_EQ(Page().LDScale, 0);
  EXPECT_EQ(Page().LDMGrid->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

} // namespace
