// The ladder printout through the real main window: a wide, long diagram printed into a PDF
// file page by page, each slice painted as the grid shows those rows, and the grid left at
// its first zoom step with its scroll bars back and the last slice's rows in view.
#include <QImage>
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

namespace {

using mainwindowtest::TApplication;

using pdfprint::PdfPages;
using pdfprint::PdfText;
using pdfprint::TPdfChooser;
using pdfprint::Words;

class LadderPrintOnWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    App = std::make_unique<TApplication>();
    Main().resize(1340, 860);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Main().sPageControl1->setCurrentWidget(Main().TabSheetLDM);
    auto chooser = std::make_unique<TPdfChooser>(Dir.filePath(QStringLiteral("ladder.pdf")));
    Chooser = chooser.get();
    Main().SetPrinterChooser(std::move(chooser));
  }
  void TearDown() override { App.reset(); }
  TFormMain &Main() { return *App->Main; }
  TLadderPage &Page() { return *Main().LadderPage; }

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
  std::unique_ptr<TApplication> App;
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
