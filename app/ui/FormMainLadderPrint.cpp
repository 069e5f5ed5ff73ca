// The ladder diagram's printout ("Print" on the ladder page).
#include "FormMainLadderPrint.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <memory>

#include "FormMain.h"
#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"

void TLadderGridPrintSource::PreparePrinting() {
  TLadderGridWidget &grid = *Page_.LDMGrid;
  grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Page_.SetLadderScale(0);
  // The cell painter places the descriptions of motor-command blocks by the columns' places in
  // the viewport: the grid starts at its left edge.
  grid.horizontalScrollBar()->setValue(0);
  LastTopRow_ = -1;
}

void TLadderGridPrintSource::FinishPrinting() {
  TLadderGridWidget &grid = *Page_.LDMGrid;
  grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  if (LastTopRow_ < 0) return;
  int top = 0;
  for (int row = 0; row < LastTopRow_; ++row) top += grid.rowHeight(row);
  grid.verticalScrollBar()->setValue(top);
}

int TLadderGridPrintSource::PrintRowCount() const { return Page_.RowCount(); }

int TLadderGridPrintSource::PrintVisibleRowCount() const {
  const int height = PrintRowHeight();
  if (height <= 0) return 0;
  // Only rows that the viewport shows whole.
  return std::min(Page_.RowCount(), Page_.LDMGrid->viewport()->height() / height);
}

int TLadderGridPrintSource::PrintRowHeight() const { return Page_.RowCount() > 0 ? Page_.RowHeight(0) : 0; }

int TLadderGridPrintSource::PrintGridWidth() const {
  int width = 0;
  for (int col = 0; col < Page_.ColCount(); ++col) width += Page_.ColWidth(col);
  // Every column is printed, also where the zoom's narrowest step still leaves some beyond the
  // visible width.
  return std::max(width, Page_.LDMGrid->viewport()->width());
}

int TLadderGridPrintSource::SliceTopRow(int topRow) const {
  const int visible = std::max(1, PrintVisibleRowCount());
  return std::max(0, std::min(topRow, Page_.RowCount() - visible));
}

void TLadderGridPrintSource::PaintRowsInto(QImage &picture, int topRow) {
  const int top = SliceTopRow(topRow);
  LastTopRow_ = top;
  QPainter painter(&picture);
  int y = 0;
  for (int row = top; row < Page_.RowCount() && y < picture.height(); ++row) {
    const int height = Page_.RowHeight(row);
    int x = 0;
    for (int col = 0; col < Page_.ColCount() && x < picture.width(); ++col) {
      const int width = Page_.ColWidth(col);
      if (width > 0 && height > 0) {
        const QRect cell(x, y, width, height);
        painter.save();
        painter.setClipRect(cell);
        Page_.LDMGridDrawCell(painter, cell, col, row, TLadderPage::TCellView::Print);
        painter.restore();
      }
      x += width;
    }
    y += height;
  }
}

void TFormMain::btnPrinterLDClick() {
  if (!PrinterChooser_) PrinterChooser_ = std::make_unique<TQtPrinterChooser>(this);
  TLadderGridPrintSource source(*LadderPage);
  PrintLadder(source, *PrinterChooser_, logicalDpiY());
}
