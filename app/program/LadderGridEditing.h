#pragma once
// Editing operations on the ladder diagram: contacts, coils, inversions, contact-type
// instructions, instruction boxes, labels, horizontal and vertical lines, columns and rows,
// the previews of layer 4, and the placement and space checks, row appending and element
// deletion that the main window's editor calls too. All work through ILadderGrid on the main
// thread, keep the rail "CommonBus;" in every row's first ladder cell and keep the cell
// matrix the grid's size. Refusals are shown through ILadderGrid::ShowMessage.
#include <cstdint>
#include <string>
#include <string_view>

#include "Commands.h"
#include "LadderGrid.h"
#include "LadderGridModel.h"

// Messages of the operations and checks.
inline constexpr std::string_view MsgInstructionNotPossible = "This instruction is not possible here";
inline constexpr std::string_view MsgNoSpaceForInstruction = "Not enough space to add the instruction";
inline constexpr std::string_view MsgNoSpaceForElement = "Not enough space to add the element";
inline constexpr std::string_view MsgTooManyColumns = "Too many columns in the table.";
inline constexpr std::string_view MsgImpossibleToPlace = "It is impossible to place this element here";
inline constexpr std::string_view MsgNoSpaceForInstructionCheck = "Not enough space to add the Instruction";

// How AddColumn shifts the rows (the editor's two "Add Column" buttons).
enum class TAddColumnMode {
  AtEnd,    // BtnAddColumnToEnd: outputs at the old right end move into the new last column
  InMiddle, // BtnAddColumnToMiddle: every row opens an empty cell at the current column
  NoShift,  // any other sender: nothing moves
};

// ---- placing ---------------------------------------------------------------------------------

// The entry of the dialogs: checks the space (adding columns or a row as needed) and places
// the instruction by its cell kind at the current cell; on success the window is told
// (InstructionInserted). False for the code word 0, no space, a label whose LDKind is not 8,
// or a kind with no placement.
bool InsertInstruction(ILadderGrid &grid, const TInstructions &instruction, const std::string &op1,
                       const std::string &op2, const std::string &op3, const std::string &op4);
// Checks every operand, builds the operand texts ("X17", "K5@A1", "D10B2", "F1.5", "H0A")
// and calls InsertInstruction. False, and nothing inserted, when an operand fails its check.
bool InsertSingleInstruction(ILadderGrid &grid, const TSingleInstruction &instruction);
// The operand text InsertSingleInstruction builds (empty for OpTypeNull).
std::string LadderOperandText(const TSingleOperand &operand);
// LD, LDI, LDF, LDP, INV and OUT at the current cell; the current cell moves one right.
bool InsertContact(ILadderGrid &grid, const TInstructions &instruction, const std::string &operand);
// A comparison contact (cell kind TransStart) from the current cell; the current cell ends
// on its last cell.
bool InsertContactInstruction(ILadderGrid &grid, const TInstructions &instruction,
                              const std::string &op1, const std::string &op2);
// An instruction box (cell kind InstrStart), right-aligned in the current row and joined to
// the current cell by a horizontal line; writes the motor-command description of a MOV or
// DMOV to a register of the current model.
bool InsertInstructionBox(ILadderGrid &grid, const TInstructions &instruction, const std::string &op1,
                          const std::string &op2, const std::string &op3, const std::string &op4);
// A label ("P 3", "I 1001") in the label column of the current row.
bool InsertLabel(ILadderGrid &grid, const TInstructions &instruction, const std::string &operand);
// A horizontal line segment at (row, col); the current cell moves right of it and the next
// segment is previewed.
bool InsertHorizontalLine(ILadderGrid &grid, int row, int col);
// A vertical line between rows row and row + 1 on the left edge of column col (col + 1 while
// VerticalsAtRight); appends a row when row is the last one. The current cell moves below.
bool InsertVerticalLine(ILadderGrid &grid, int row, int col);
// An inversion at (row, col); adds a column first when col is the last column.
bool InsertInversion(ILadderGrid &grid, int row, int col);
// For a label (LDKind 8) the current column lies left of the first ladder column; for any
// other instruction it is a ladder column.
bool IsColumnAllowed(const ILadderGrid &grid, const TInstructions &instruction);

// The motor-command description of a MOV to the motion-command / microstepping register:
// the table entry for op1 ("3" and "K3" both give "MOVE to TARGET_POS"); empty when none.
std::string MotionCommandText(std::string_view op1);
std::string MicrostepText(std::string_view op1);

// ---- columns and rows ------------------------------------------------------------------------

// One more column (refused at 30 with "Too many columns in the table."); it takes the width of
// the first ladder column; rows are shifted by the mode.
bool AddColumn(ILadderGrid &grid, TAddColumnMode mode);
// Deletes every element in column col and the column itself (not below six columns).
bool DeleteColumn(ILadderGrid &grid, int col);
// Deletes the current row (never the only one); LDRow is left alone.
bool DeleteCurrentRow(ILadderGrid &grid);
// Appends a row of empty cells with the rail, 49 pixels high.
void AddStringToGrid(ILadderGrid &grid);
// Inserts an empty rung at the current row; the current row's content moves one row down.
void InsertRowAtCurrent(ILadderGrid &grid);
// The empty diagram: 5 rows, 15 columns (columns 2..14 get columnWidth), rails in column 3,
// layers 0..2 and texts emptied (layers 3 and 4 of surviving cells stay); current cell (0, 3).
void ClearLadderTable(ILadderGrid &grid, int columnWidth);

// ---- previews (layer 4) ------------------------------------------------------------------------

// Shows the instruction at the current cell and sets LDPlacementAllowed from the quiet space
// check. False for the code word 0 or when the grid ends before its last cell.
bool ShowVirtualInstruction(ILadderGrid &grid, const TInstructions &instruction);
void ShowVirtualHLine(ILadderGrid &grid, int row, int col);
void ShowVirtualVLine(ILadderGrid &grid, int row, int col);
// Empties layer 4 of the row (nothing for a row outside the grid); LDPlacementAllowed := true.
void ClearVirtualInstructions(ILadderGrid &grid, int row);

// ---- the main window's checks and deletion ---------------------------------------------------

// May an element of that cell kind go into (row, col)? False outside the grid and on every
// inner cell of an instruction; for HLine and INV also on a TransStart cell. Shows
// "It is impossible to place this element here" when refused and asked to.
bool CanPlaceElement(ILadderGrid &grid, int row, int col, uint8_t kind, bool showMessage);
// Does the instruction fit from the current cell? Not quiet, it adds columns at the end or a
// row below the last one as needed and reports "Not enough space to add the Instruction".
bool CheckSpaceForInstruction(ILadderGrid &grid, const TInstructions &instruction, bool quiet);
// The Delete key on one cell: the element there (the whole instruction for an instruction
// cell) is removed, the rail stays, the halves of its vertical lines in the neighbours go.
// LDRow becomes row and LDCol col; SelectCurrentCell runs.
void DeleteCellElement(ILadderGrid &grid, int row, int col);
// The Delete key on a region selection: every cell row by row, then the region selection
// becomes its first cell (SetSelectionCell).
void DeleteRegion(ILadderGrid &grid, int firstRow, int firstCol, int lastRow, int lastCol);
// The editor's "Delete instruction": the element or instruction at the current cell goes and
// its cells keep their line kinds (the rail, vertical lines); layers 1..3 are emptied too.
void DeleteInstructionAtCurrentCell(ILadderGrid &grid);
