#pragma once
// Layout of the ladder grid and the read-only cell queries: the connection mask, the
// predicates, the element kind of a cell, the instruction under a cell and the row search.
//
// Grid layout (columns from 0): 0 and 1 narrow margins, 2 the label column, 3
// (FirstLadderColumn) to ColCount - 1 the ladder columns. Every row is one ladder line whose
// first ladder cell holds "CommonBus;" (the left power rail). The cell queries treat columns
// 0..2, negative rows and anything beyond the grid as outside the diagram; GetCellElementKind
// alone also reads the label column (a label is a kind of its own).
#include <cstdint>
#include <string>
#include <string_view>

#include "Commands.h"
#include "LadderGrid.h"

inline constexpr uint8_t FirstLadderColumn = 3;
inline constexpr int LabelColumn = FirstLadderColumn - 1;
inline constexpr int MinLadderColumns = 4;
// A column may be deleted only while the grid has at least this many columns.
inline constexpr int MinColumnsForDelete = FirstLadderColumn - 1 + MinLadderColumns; // 6
inline constexpr int MaxLadderColumns = 30;   // the grid never has more columns
inline constexpr int MarginColumnWidth = 15;  // columns 0 and 1 at grid set-up
inline constexpr int AddedRowHeight = 49;     // a row appended by AddStringToGrid
inline constexpr int DefaultLadderRows = 5;   // the empty diagram: 5 rows, 15 columns
inline constexpr int DefaultLadderColumns = 15;

// The rail and the kind names as they stand in layer 0.
inline constexpr std::string_view CommonBusItem = "CommonBus;";

// Bits of the connection mask.
inline constexpr uint8_t cmHLine = 0x01;       // "HLine"
inline constexpr uint8_t cmVLine1 = 0x02;      // "VLine1" or "CommonBus"
inline constexpr uint8_t cmVLine2 = 0x04;      // "VLine2" or "CommonBus"
inline constexpr uint8_t cmContact = 0x08;     // LD, LDI, LDF, LDP, Trans*, INV
inline constexpr uint8_t cmInstruction = 0x10; // Instr*, OUT
inline constexpr uint8_t cmElement = 0x20;     // cmContact or cmInstruction

// Layer 0 contains the kind name (substring search without the ";": "LD" is found in "LDI;").
bool LayerHasKind(std::string_view layer0, std::string_view kindName);
// Layer 0 contains any of the names.
bool LayerHasAnyKind(std::string_view layer0, std::initializer_list<std::string_view> kindNames);

// True for a cell inside the grid (any column) / inside the diagram (ladder columns only).
bool IsGridCell(const ILadderGrid &grid, int row, int col);
bool IsLadderCell(const ILadderGrid &grid, int row, int col);

// The connection mask of a cell; 0 outside the diagram.
uint8_t GetCellConnections(const ILadderGrid &grid, int row, int col);
bool CellHasInstruction(const ILadderGrid &grid, int row, int col); // bit 4
bool CellHasContact(const ILadderGrid &grid, int row, int col);     // bit 3
bool CellHasINV(const ILadderGrid &grid, int row, int col);
bool CellHasPlainContact(const ILadderGrid &grid, int row, int col); // bit 3 and no "INV"
// Any cell of a contact-type instruction or an instruction box.
bool IsInstructionCell(const ILadderGrid &grid, int row, int col);
// "TransStart" or "InstrStart".
bool IsInstructionStartCell(const ILadderGrid &grid, int row, int col);
// Bit 1 / bit 2, or the cell lies in the first ladder column.
bool CellHasVLine1(const ILadderGrid &grid, int row, int col);
bool CellHasVLine2(const ILadderGrid &grid, int row, int col);
// Bit 5 clear; True outside.
bool IsCellEmpty(const ILadderGrid &grid, int row, int col);
// Bit 3 or bit 0: a rung can run through the cell.
bool IsContactOrHLine(const ILadderGrid &grid, int row, int col);

// The element kind of a cell (ckInstrStart .. ckLabel, the last found of the Part's order
// InstrStart, InstrOperand1..4, TransStart, TransOperand1, TransOperand2, LD, LDI, LDF, LDP,
// INV, OUT, Label); false and kind 0 when none. Reads any grid column, the label column too.
bool GetCellElementKind(const ILadderGrid &grid, int row, int col, uint8_t &kind);

// For an operand cell of an instruction, the distance (0..4) back to its start cell in the
// same row; 0 for any other cell or when no start cell lies within four cells. Never looks
// left of the first ladder column.
uint8_t GetInstructionStartOffset(const ILadderGrid &grid, int row, int col);

// The instruction under a clicked cell. Contacts, coils and inversions give their default
// instruction, a label cell the instruction named by the first character of its text (an
// empty label text is no instruction). For a cell of a contact-type instruction or a box the
// instruction is named by its start cell's text; then LDCol/LDRow move to the start cell,
// SelectCurrentCell runs and LDInstrStartCol is set. False (and the current cell untouched)
// when the cell holds no instruction; instruction is then row 0 ("Unknown") or the looked-up
// row.
bool GetInstructionAtCell(ILadderGrid &grid, int row, int col, TInstructions &instruction);

// The line kinds a cell keeps when its element is replaced: "CommonBus;" in the first ladder
// column, elsewhere "VLine1;" when CellHasVLine1 followed by "VLine2;" when CellHasVLine2.
std::string GetCellLineKinds(const ILadderGrid &grid, int row, int col);

// The first row (from the start row, direction 0 downwards, 1 upwards) one of whose last five
// columns, never left of the first ladder column, has exactly that grid text; -1 when none or
// for any other direction. A negative start row means row 0 (down) or the last row (up); a
// start row beyond the grid means the last row.
int FindRowByCellText(const ILadderGrid &grid, std::string_view text, int direction, int startRow);
