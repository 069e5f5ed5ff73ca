#pragma once
// The ladder diagram as the program model sees it: the main window's grid of cell texts and,
// beside it, the matrix of cell layers, together with the few things of the main window that
// the ladder operations read or call back. The main window implements the interface; tests,
// the compiler's tests, the ladder file and fuzzing use TLadderPlainGrid (LadderPlainGrid.h).
//
// Main thread only. Every index handed to the accessors below lies inside the grid; the
// queries and operations (LadderGridModel.h, LadderGridEditing.h) check before they call.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The content of one ladder cell, five text layers:
//   0 the cell's kinds (kind names each followed by ";", e.g. "CommonBus;LD;"),
//   1 the description of a motor-command block ("MOVE to TARGET_POS"),
//   2 the caption of the driver register an operand cell names,
//   3 the register-setting text of a motor-command block (not saved in the ladder file),
//   4 the preview of what would be placed (not saved).
struct TLDMLayers {
  std::array<std::string, 5> Layers;
  friend bool operator==(const TLDMLayers &, const TLDMLayers &) = default;
};

// One register of the current driver model as the ladder operations see it.
struct TLadderRegister {
  std::string Caption;  // "MAX SPEED"
  int32_t BitWidth = 0; // 32, 16, 1 or 0
};

// What the ladder operations read of the current driver model's register map.
class ILadderRegisters {
public:
  virtual ~ILadderRegisters() = default;
  // The map row whose D register text ("D" + number, e.g. "D357") equals the operand text
  // exactly; nothing when the map has none.
  virtual std::optional<TLadderRegister> FindByDRegister(std::string_view operand) const = 0;
  // The model's motion-command register text ("D376") and microstepping register text
  // ("D366"); empty when the model has none.
  virtual std::string MotionCommandRegisterText() const = 0;
  virtual std::string MicrostepRegisterText() const = 0;
};

class ILadderGrid {
public:
  virtual ~ILadderGrid() = default;

  // ---- the grid: size, texts, column widths, row heights ----------------------------------
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  // Resize the grid and the cell matrix in one step: surviving cells keep their texts and
  // layers, new cells are empty (new columns take width 0 until set, new rows height 0).
  virtual void SetRowCount(int rows) = 0;
  virtual void SetColCount(int cols) = 0;
  // The visible text of the cell in column col and row row (column first, as the grid
  // addresses its cells).
  virtual std::string CellText(int col, int row) const = 0;
  virtual void SetCellText(int col, int row, std::string text) = 0;
  virtual int ColWidth(int col) const = 0;
  virtual void SetColWidth(int col, int width) = 0;
  virtual int RowHeight(int row) const = 0;
  virtual void SetRowHeight(int row, int height) = 0;

  // ---- the cell matrix (row first, as the matrix is indexed) -------------------------------
  virtual const TLDMLayers &Cell(int row, int col) const = 0;
  // Writable access to the same record (LDCells[row][col]).
  virtual TLDMLayers &LDCells(int row, int col) = 0;

  // ---- rows moved (InsertRowAtCurrent, DeleteCurrentRow) -----------------------------------
  // From the row on, the cells of the label column and the ladder columns move one row down:
  // each row below it gets the five layers and the text of those cells of the row above, the
  // row keeps its own, and those of the last row go. Columns 0 and 1 stay as they are, and so
  // do the widths and heights.
  virtual void MoveRowsDown(int row) = 0;
  // The row goes: each row below it moves one up in every column, and the grid has a row less
  // (the last row's height goes).
  virtual void RemoveRow(int row) = 0;

  // ---- calls back into the window ----------------------------------------------------------
  // Grid updates suspended / resumed (BeginUpdate, EndUpdate) and a repaint (Invalidate).
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Repaint() = 0;
  // Scroll the grid to its right end (after a column was added).
  virtual void ScrollToRightEnd() = 0;
  // A refusal: a message box with an OK button and this text.
  virtual void ShowMessage(const std::string &text) = 0;
  // The grid's selection became the current cell (LDCol, LDRow), already clamped into the
  // grid by SelectCurrentCell below; the window moves its cursor there and runs its
  // cell-selection handling.
  virtual void ShowCurrentCell() = 0;
  // The region selection becomes the single cell (col, row) (the window's LDSelection).
  virtual void SetSelectionCell(int col, int row) = 0;
  // An instruction was inserted through InsertInstruction: the next motor-command block may
  // no longer join the previous one (EntryCondition.CanJoin := false).
  virtual void InstructionInserted() = 0;
  // The check box "Vericals at right": vertical lines go into the column right of the cell.
  virtual bool VerticalsAtRight() const = 0;
  // The current driver model's register map; nullptr when none is known.
  virtual const ILadderRegisters *Registers() const = 0;

  // ---- the window's ladder state, read and moved by the operations -------------------------
  int LDCol = 3;                   // the current cell
  int LDRow = 0;
  int LDInstrStartCol = 0;         // start column of the instruction GetInstructionAtCell found
  bool LDPlacementAllowed = true;  // the previewed element can be placed at the current cell

  // Clamps LDCol and LDRow into the grid (lowered to the last column / row when beyond, raised
  // to 0 when negative) and calls ShowCurrentCell.
  void SelectCurrentCell() {
    if (LDCol > ColCount() - 1) LDCol = ColCount() - 1;
    if (LDRow > RowCount() - 1) LDRow = RowCount() - 1;
    if (LDCol < 0) LDCol = 0;
    if (LDRow < 0) LDRow = 0;
    ShowCurrentCell();
  }
};
