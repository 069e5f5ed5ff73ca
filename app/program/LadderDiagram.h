#pragma once
// The content of a ladder diagram: rows by columns of cells, each holding the cell's grid
// text (what it shows: an operand, a mnemonic, a label) and its five layers (LadderGrid.h).
// The ladder page's grid shows one through its table model; the plain grid
// (LadderPlainGrid.h) keeps one for tests and tools. Widths and heights are no part of it.
#include <string>
#include <vector>

#include "LadderGrid.h"

struct TLadderCell {
  TLDMLayers Layers;
  std::string Text;
  friend bool operator==(const TLadderCell &, const TLadderCell &) = default;
};

class TLadderDiagram {
public:
  TLadderDiagram() = default;
  // rows by cols empty cells (negative counts are 0).
  TLadderDiagram(int rows, int cols);

  int RowCount() const { return static_cast<int>(Rows_.size()); }
  int ColCount() const { return Cols_; }
  // The cells that stay keep their texts and layers; new cells are empty.
  void SetRowCount(int rows);
  void SetColCount(int cols);

  bool Contains(int row, int col) const { return row >= 0 && row < RowCount() && col >= 0 && col < Cols_; }
  // The cell at (row, col); std::out_of_range outside the diagram.
  const TLadderCell &At(int row, int col) const;
  TLadderCell &At(int row, int col);

  // The number of cells the row actually stores (ColCount unless the diagram is broken).
  int StoredColumns(int row) const { return static_cast<int>(Rows_.at(static_cast<std::size_t>(row)).size()); }

private:
  std::vector<std::vector<TLadderCell>> Rows_;
  int Cols_ = 0;
};
