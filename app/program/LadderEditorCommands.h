#pragma once
// The ladder editor's commands that work on regions and links of the diagram: copying and
// pasting a rectangle of cells, removing lines from the current cell, and replacing the
// element at a cell by an edited instruction line. They run on the main thread through
// ILadderGrid like the editing operations of LadderGridEditing.h, which they build on.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LadderGrid.h"

// Messages of the commands.
inline constexpr std::string_view MsgCopyEmptyRegion = "Impossible to copy region";
inline constexpr std::string_view MsgCopyLeftEdge =
    "Impossible to copy because of an instruction at left edge of the region";
inline constexpr std::string_view MsgCopyRightEdge =
    "Impossible to copy because of an instruction at right edge of the region";
inline constexpr std::string_view MsgPasteTooManyColumns = "Impossible to insert cells - too many columns";
inline constexpr std::string_view MsgPasteApplyInstruction =
    "Impossible to insert cells. Apply instruction can not be placed here.";
inline constexpr std::string_view MsgPasteNotEmpty = "Cells are not empty. Delete previous content?";
inline constexpr std::string_view MsgEditWrongParameter = "Wrong parameter ";
inline constexpr std::string_view MsgEditWrongParametersNumber = "Wrong parameters number";
inline constexpr std::string_view MsgEditWrongCommand = "Wrong command";
inline constexpr std::string_view MsgEditTextAfterInstruction = "Wrong text after the instruction";

// A rectangle of cells: first row, first column, last row, last column (LDSelection).
struct TLadderRegion {
  int FirstRow = 0;
  int FirstCol = 3;
  int LastRow = 0;
  int LastCol = 3;
  friend bool operator==(const TLadderRegion &, const TLadderRegion &) = default;
};

// One copied cell: its five layers and its grid text.
struct TCellCopyBuffer {
  TLDMLayers Layers;
  std::string Text;
};
using TRegionBufArray = std::vector<std::vector<TCellCopyBuffer>>;

// The copied region, kept for the whole run; one empty cell before the first copy.
struct TLadderClipboard {
  TRegionBufArray Buffer{std::vector<TCellCopyBuffer>(1)};
  int OriginCol = 0;
  int OriginRow = 0;
  bool HasInstruction = false; // a coil or an instruction cell was copied
};

// "Copy cells": copies the region into the clipboard; false (and the clipboard unchanged)
// with a message when the region is empty or cuts through an instruction at its left or right
// edge.
bool CopyCellRegion(ILadderGrid &grid, const TLadderRegion &region, TLadderClipboard &clipboard);

// "Paste cells": pastes the clipboard with its top-left cell at the current cell, adding rows
// and columns as needed; asks before it overwrites cells that hold something (ask returns
// true for Yes). Rows and columns added stay when the command ends early. False when refused.
bool PasteCellRegion(ILadderGrid &grid, const TLadderClipboard &clipboard,
                     const std::function<bool(const std::string &)> &ask);

// The popup menu's line removals at the current cell.
void DeleteAllLinks(ILadderGrid &grid);        // "VLine1;", "VLine2;", "HLine;" and the halves
void DeleteHorizontalLine(ILadderGrid &grid);  // "HLine;"
void DeleteVerticalLines(ILadderGrid &grid);   // "VLine1;", "VLine2;" and the halves

// The message for a result code of the line assembler that is not AsmOk.
std::string AssembleResultMessage(int code);

// Removes every occurrence of item from the text, without regard to letter case.
std::string RemoveItemAnyCase(std::string text, std::string_view item);

// "Ok" of the change-instruction box: the element at (row, col), the start cell of the
// edited instruction, is replaced by the instruction of the line text. A line the assembler
// refuses is reported ("Wrong parameter " + n, "Wrong parameters number", "Wrong command") and
// changes nothing; when the new instruction cannot be placed, the diagram is put back as it
// was before. True when the new instruction was placed.
bool ChangeInstructionAtCell(ILadderGrid &grid, int row, int col, const std::string &lineText);
