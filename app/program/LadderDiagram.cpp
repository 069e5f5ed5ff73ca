/*
 * Stores a ladder diagram as a grid of cells, but the cells of columns below FixedLadderColumns
 * live in per-row margin blocks that are allocated only when first written through the non-const
 * At. The const At returns a shared empty cell for a row without margins. Resizing, copying and
 * row removal keep Rows_ and Margins_ the same length.
 */
#include "LadderDiagram.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

const TLadderCell EmptyCell;

} // namespace

// Columns are set first so that SetRowCount builds each new row at the full width.
TLadderDiagram::TLadderDiagram(int rows, int cols) {
  SetColCount(cols);
  SetRowCount(rows);
}

// Margin blocks are deep-copied and null entries stay null, so copies never share margin cells.
TLadderDiagram::TLadderDiagram(const TLadderDiagram &other) : Rows_(other.Rows_), Cols_(other.Cols_) {
  Margins_.reserve(other.Margins_.size());
  for (const auto &margins : other.Margins_)
    Margins_.push_back(margins ? std::make_unique<TMargins>(*margins) : nullptr);
}

TLadderDiagram &TLadderDiagram::operator=(const TLadderDiagram &other) {
  if (this != &other) *this = TLadderDiagram(other);
  return *this;
}

void TLadderDiagram::SetRowCount(int rows) {
  // A negative count becomes zero, and each added row gets Cols_ cells and no margin block.
  const auto count = static_cast<std::size_t>(std::max(rows, 0));
  Rows_.resize(count, std::vector<TLadderCell>(static_cast<std::size_t>(Cols_)));
  Margins_.resize(count);
}

void TLadderDiagram::SetColCount(int cols) {
  Cols_ = std::max(cols, 0);
  for (auto &row : Rows_) row.resize(static_cast<std::size_t>(Cols_));
  // Margin cells of columns that went are empty when the columns come back.
  for (auto &margins : Margins_)
    if (margins)
      for (int col = Cols_; col < FixedLadderColumns; ++col) (*margins)[static_cast<std::size_t>(col)] = TLadderCell{};
}

const TLadderCell &TLadderDiagram::At(int row, int col) const {
  const TLadderCell &cell = Rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
  // Rows_.at checks both indices even for margin columns, whose cells in Rows_ are then not used.
  if (col >= FixedLadderColumns) return cell;
  const auto &margins = Margins_[static_cast<std::size_t>(row)];
  return margins ? (*margins)[static_cast<std::size_t>(col)] : EmptyCell;
}

TLadderCell &TLadderDiagram::At(int row, int col) {
  TLadderCell &cell = Rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
  if (col >= FixedLadderColumns) return cell;
  auto &margins = Margins_[static_cast<std::size_t>(row)];
  if (!margins) margins = std::make_unique<TMargins>();
  return (*margins)[static_cast<std::size_t>(col)];
}

void TLadderDiagram::MoveRowsDown(int row) {
  // With four rows and row 1, row 1 is also copied into index 2, old row 2 moves to 3, and old row
  // 3 is dropped; calling it on the last row does nothing.
  if (row < 0 || row + 1 >= RowCount()) return;
  // The last row's cells go; a copy of the row's comes in below it. The margins are not in
  // the rows: they stay.
  std::vector<TLadderCell> copy = Rows_[static_cast<std::size_t>(row)];
  Rows_.pop_back();
  Rows_.insert(Rows_.begin() + row + 1, std::move(copy));
}

void TLadderDiagram::RemoveRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  Rows_.erase(Rows_.begin() + row);
  Margins_.erase(Margins_.begin() + row);
}
