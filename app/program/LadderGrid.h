#pragma once
// The ladder diagram as the program model sees it: the main window's grid of cell texts and,
// beside it, the matrix of cell layers. The main window implements the interface; tests use a
// plain grid of their own.
#include <array>
#include <string>

// The content of one ladder cell: 0 the cell's kinds (kind names each followed by ";"),
// 1 the description of a motor-command block, 2 the caption of the register an operand names,
// 3 the register-setting text of a motor-command block, 4 the preview.
struct TLDMLayers {
  std::array<std::string, 5> Layers;
};

class ILadderGrid {
public:
  virtual ~ILadderGrid() = default;
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  // The visible text of the cell in column col and row row (column first, as the grid
  // addresses its cells). Called only for cells inside the grid.
  virtual std::string CellText(int col, int row) const = 0;
  // The layers of the cell in row row and column col (row first, as the matrix is indexed).
  // Called only for cells inside the grid.
  virtual const TLDMLayers &Cell(int row, int col) const = 0;
};
