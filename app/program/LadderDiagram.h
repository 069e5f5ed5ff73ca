#pragma once
// The content of a ladder diagram: rows by columns of cells, each holding the cell's grid
// text (what it shows: an operand, a mnemonic, a label) and its five layers (LadderGrid.h).
// The ladder page's grid shows one through its table model; the plain grid
// (LadderPlainGrid.h) keeps one for tests and tools. Widths and heights are no part of it.
//
// A row's cells of the two margin columns (0 and 1) are kept apart from the rest of the row,
// so that the rows' other cells can move down by a row in one step while the margins stay
// (MoveRowsDown): inserting a row into a diagram of thousands of rows moves no cell.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "LadderGrid.h"

struct TLadderCell {
  TLDMLayers Layers;
  std::string Text;
  friend bool operator==(const TLadderCell &, const TLadderCell &) = default;
};

// The columns that stay where they are when MoveRowsDown moves the others.
inline constexpr int FixedLadderColumns = 2;

class TLadderDiagram {
public:
  TLadderDiagram() = default;
  // rows by cols empty cells (negative counts are 0).
  TLadderDiagram(int rows, int cols);
  TLadderDiagram(const TLadderDiagram &other);
  TLadderDiagram &operator=(const TLadderDiagram &other);
  TLadderDiagram(TLadderDiagram &&) noexcept = default;
  TLadderDiagram &operator=(TLadderDiagram &&) noexcept = default;

  int RowCount() const { return static_cast<int>(Rows_.size()); }
  int ColCount() const { return Cols_; }
  // The cells that stay keep their texts and layers; new cells are empty.
  void SetRowCount(int rows);
  void SetColCount(int cols);

  bool Contains(int row, int col) const { return row >= 0 && row < RowCount() && col >= 0 && col < Cols_; }
  // The cell at (row, col); std::out_of_range outside the diagram.
  const TLadderCell &At(int row, int col) const;
  TLadderCell &At(int row, int col);

  // The cells of the columns from FixedLadderColumns on move one row down from row on: each
  // row below it gets the cells of the row above, row keeps its own, and the last row's cells
  // in those columns go; the margin columns stay as they are. Nothing outside the diagram.
  void MoveRowsDown(int row);
  // The row goes, and every row below it moves one up, in every column.
  void RemoveRow(int row);

  // The number of cells the row actually stores (ColCount unless the diagram is broken).
  int StoredColumns(int row) const { return static_cast<int>(Rows_.at(static_cast<std::size_t>(row)).size()); }

private:
  using TMargins = std::array<TLadderCell, FixedLadderColumns>;
  // Every row holds all its columns; the cells of the margin columns are in Margins_ instead
  // (nullptr while they were never written), which keeps them by row.
  std::vector<std::vector<TLadderCell>> Rows_;
  std::vector<std::unique_ptr<TMargins>> Margins_;
  int Cols_ = 0;
};
