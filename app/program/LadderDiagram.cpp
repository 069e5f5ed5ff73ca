#include "LadderDiagram.h"

#include <algorithm>

TLadderDiagram::TLadderDiagram(int rows, int cols) {
  SetColCount(cols);
  SetRowCount(rows);
}

void TLadderDiagram::SetRowCount(int rows) {
  Rows_.resize(static_cast<std::size_t>(std::max(rows, 0)), std::vector<TLadderCell>(static_cast<std::size_t>(Cols_)));
}

void TLadderDiagram::SetColCount(int cols) {
  Cols_ = std::max(cols, 0);
  for (auto &row : Rows_) row.resize(static_cast<std::size_t>(Cols_));
}

const TLadderCell &TLadderDiagram::At(int row, int col) const {
  return Rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
}

TLadderCell &TLadderDiagram::At(int row, int col) {
  return Rows_.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
}
