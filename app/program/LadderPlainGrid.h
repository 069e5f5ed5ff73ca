#pragma once
// A plain in-memory ladder grid (texts, layers, widths, heights and the window state the
// operations use), a register table for it, the grid's invariants, and a compact text
// picture of a grid that tests and golden files compare against and can be parsed back.
//
// Picture: one line a row, its cells separated by "|". A cell is its layer-0 kinds, then, when
// the grid text is not empty, one blank and the text. Kinds: "." for an empty layer 0, else
// the items joined by "," with these short names:
//   B CommonBus   - HLine   V1 VLine1   V2 VLine2   LD LDI LDF LDP INV OUT (as they are)
//   TS TransStart  T1 TransOperand1  T2 TransOperand2  TE TransEnd
//   IS InstrStart  I1..I4 InstrOperand1..4  IE InstrEnd   L Label
// A layer 0 that is not such a list of items each ending in ";" stands raw in angle
// brackets: <CommonBus;LD>. In a text, "\" escapes "|", "\" and a line break ("\n").
// Leading blanks of a line are ignored, so pictures can be indented.
//   .|.|.|B,LD X0|LD X1|-|-|OUT Y0
//   .|.|L P 1|B|-|-|IS MOV|I1 K3|I2,IE D376
#include <string>
#include <string_view>
#include <vector>

#include "LadderDiagram.h"
#include "LadderGrid.h"

// A register map for tests and tools: rows of (D register text, caption, bit width).
class TLadderRegisterTable : public ILadderRegisters {
public:
  struct TRow {
    std::string Operand; // "D357"
    std::string Caption;
    int32_t BitWidth = 0;
  };
  std::vector<TRow> Rows;
  std::string MotionRegister = "D376";
  std::string MicrostepRegister = "D366";

  std::optional<TLadderRegister> FindByDRegister(std::string_view operand) const override;
  std::string MotionCommandRegisterText() const override { return MotionRegister; }
  std::string MicrostepRegisterText() const override { return MicrostepRegister; }
};

class TLadderPlainGrid : public ILadderGrid {
public:
  // The empty diagram: 5 rows by 15 columns, rails in column 3, current cell (0, 3).
  TLadderPlainGrid();
  // rows by cols empty cells, with the rail in every row's first ladder cell when the grid
  // has that column. Columns 0 and 1 are 15 wide, the others 49; rows 40 high.
  TLadderPlainGrid(int rows, int cols);

  int RowCount() const override { return Diagram.RowCount(); }
  int ColCount() const override { return Diagram.ColCount(); }
  void SetRowCount(int rows) override;
  void SetColCount(int cols) override;
  std::string CellText(int col, int row) const override;
  void SetCellText(int col, int row, std::string text) override;
  int ColWidth(int col) const override;
  void SetColWidth(int col, int width) override;
  int RowHeight(int row) const override;
  void SetRowHeight(int row, int height) override;
  const TLDMLayers &Cell(int row, int col) const override;
  TLDMLayers &LDCells(int row, int col) override;
  void MoveRowsDown(int row) override { Diagram.MoveRowsDown(row); }
  void RemoveRow(int row) override;

  void BeginUpdate() override { ++UpdateDepth; }
  void EndUpdate() override { --UpdateDepth; }
  void Repaint() override { ++Repaints; }
  void ScrollToRightEnd() override { ++RightEndScrolls; }
  void ShowMessage(const std::string &text) override { Messages.push_back(text); }
  void ShowCurrentCell() override { ++CurrentCellShown; }
  void SetSelectionCell(int col, int row) override {
    SelectionCol = col;
    SelectionRow = row;
  }
  void InstructionInserted() override { ++InstructionsInserted; }
  bool VerticalsAtRight() const override { return VerticalsAtRightFlag; }
  const ILadderRegisters *Registers() const override { return RegisterMap; }

  // Sizes of the stored matrix (always RowCount by ColCount).
  int MatrixRows() const { return Diagram.RowCount(); }
  int MatrixCols() const { return Diagram.RowCount() == 0 ? 0 : Diagram.StoredColumns(0); }

  // What the operations told the window.
  std::vector<std::string> Messages;
  int SelectionCol = 0;
  int SelectionRow = 0;
  int InstructionsInserted = 0;
  int CurrentCellShown = 0;
  int Repaints = 0;
  int RightEndScrolls = 0;
  int UpdateDepth = 0; // BeginUpdate minus EndUpdate
  // What the window offers them.
  bool VerticalsAtRightFlag = false;
  const ILadderRegisters *RegisterMap = nullptr; // not owned

private:
  TLadderDiagram Diagram;
  std::vector<int> Widths;
  std::vector<int> Heights;
};

// The picture of layer 0 and the grid texts, one line a row, each line ending in "\n".
std::string LadderPicture(const ILadderGrid &grid);
// One layer's raw text per cell ("." when empty), cells separated by "|", rows by "\n"; texts
// escaped as in the picture.
std::string LadderLayerPicture(const ILadderGrid &grid, int layer);
// Reads a picture into grid (layer 0 and texts; the other layers empty; current cell (0, 3)
// or the last column when the grid is narrower; the window's counters untouched). False with a
// reason, and grid unchanged, when the picture is empty, its rows differ in their cell counts,
// a kind name is unknown or the grid would be larger than 1000 by 30.
bool ParseLadderPicture(std::string_view picture, TLadderPlainGrid &grid, std::string *error = nullptr);
// The same for tests: throws std::invalid_argument with the reason.
TLadderPlainGrid GridFromPicture(std::string_view picture);
// Layer 0 in the picture's short form ("B,LD"), and back (false for an unknown name).
std::string KindsToPicture(std::string_view layer0);
bool PictureToKinds(std::string_view kinds, std::string &layer0);

// The grid's invariants: at least one row, the rail in every row's first ladder cell, every
// layer 0 a list of known kind items each ending in ";" and no layer 0 in columns 0 and 1.
// Empty when they hold, else the first broken one ("row 2: no rail"). The plain grid's matrix
// size is checked too.
std::string CheckLadderInvariants(const ILadderGrid &grid);
