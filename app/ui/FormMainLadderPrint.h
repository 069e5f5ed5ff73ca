#pragma once
// The ladder printout's view of the ladder page: the grid at its first zoom step without
// scroll bars, painted slice by slice into the printout's picture with the page's own cell
// painter (off screen, the grid on the screen is not scrolled while the pages are made). The
// printout shows the diagram, not the editing state: no current-cell frame, no region
// selection, no preview.
#include "FormMainPrinting.h"

class TLadderPage;

class TLadderGridPrintSource final : public ILadderPrintSource {
public:
  explicit TLadderGridPrintSource(TLadderPage &page) : Page_(page) {}

  void PreparePrinting() override;
  // Scroll bars back to automatic; the grid is left with the last printed slice's top row as
  // its first visible row.
  void FinishPrinting() override;
  int PrintRowCount() const override;
  int PrintVisibleRowCount() const override;
  int PrintRowHeight() const override;
  int PrintGridWidth() const override;
  // The rows from topRow on (moved up so that the slice ends at the grid's last row), every
  // column, as the grid shows them apart from the editing state.
  void PaintRowsInto(QImage &picture, int topRow) override;

  // The first row of the slice that starts at topRow.
  int SliceTopRow(int topRow) const;

private:
  TLadderPage &Page_;
  int LastTopRow_ = -1;
};
