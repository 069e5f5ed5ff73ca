// Editing operations on the plain ladder grid: each operation as a table of cases (starting
// picture and current cell, the operation, the expected picture, messages, result and current
// cell), with the grid's invariants checked after every case.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LadderDiagram.h"
#include "LadderGridEditing.h"
#include "LadderPlainGrid.h"

namespace {

// Looks an instruction up by name in a table built on the first call. The table is a
// function-local static, so it lives until the program ends and the returned reference stays valid
// for operations that run the lookup later.
const TInstructions &I(std::string_view name) {
  static const auto table = InstructionTable();
  return FindInstructionByName(*table, name);
}

// The picture of an empty diagram of that size (rails in column 3).
std::string Empty(int rows, int cols) { return LadderPicture(TLadderPlainGrid(rows, cols)); }

// Round-trips a picture through GridFromPicture and LadderPicture. Expected pictures can then be
// written in any form the parser accepts and still compare equal to the grid's own picture. The
// tables, for example, leave off the final newline that LadderPicture's output ends with.
std::string Normalised(const std::string &picture) { return LadderPicture(GridFromPicture(picture)); }

using TOperation = std::function<bool(TLadderPlainGrid &)>;

// One row of an operation table: the grid to start from, the current cell to set, the operation,
// and what the grid must show afterwards. Rows give the fields in declaration order. A row that
// stops after EndCol leaves Preview and Allowed at their defaults, which turns those two checks
// off.
struct TEditCase {
  std::string Name;
  // Written the way LadderPicture prints: one line per row, cells split by '|', a cell's items
  // split by ',', '.' for a cell with no items and B for the rail item.
  std::string Start;
  int Row = 0; // current cell before the operation
  // Column 3 is the rail, the first ladder column; columns 0 to 2 are the margins and the label
  // column.
  int Col = 3;
  TOperation Operation;
  bool Result = true;
  std::string Expected; // empty: the starting picture
  // Compared as a whole vector and in order. A successful operation must add none, and a refusal
  // that reports two texts must report them in the listed order.
  std::vector<std::string> Messages;
  // Where the current cell must be afterwards; most placing operations leave it one cell right of
  // what they placed.
  int EndRow = 0;
  int EndCol = 3;
  std::string Preview = {}; // layer 4 afterwards; empty: not checked
  int Allowed = -1;         // LDPlacementAllowed afterwards; -1: not checked
};

// Each case runs on a fresh grid parsed from its own start picture, so no case sees another's
// edits. SCOPED_TRACE tags every failure with the case name.
void RunCases(const std::vector<TEditCase> &cases) {
  for (const TEditCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLadderPlainGrid grid = GridFromPicture(c.Start);
    // ASSERT returns from RunCases at the first case whose starting picture breaks the invariants,
    // so the rest of that table is skipped. CheckLadderInvariants reports an empty string when
    // they hold.
    ASSERT_EQ(CheckLadderInvariants(grid), "") << "starting picture";
    // The current cell is written straight into the fields rather than moved to. This lets a case
    // start outside the grid, such as row 5 of an 8-column grid.
    grid.LDRow = c.Row;
    grid.LDCol = c.Col;
    EXPECT_EQ(c.Operation(grid), c.Result);
    // An empty Expected means the operation must leave the start picture unchanged; both sides go
    // through the same printing.
    EXPECT_EQ(LadderPicture(grid), Normalised(c.Expected.empty() ? c.Start : c.Expected));
    EXPECT_EQ(grid.Messages, c.Messages);
    EXPECT_EQ(grid.LDRow, c.EndRow);
    EXPECT_EQ(grid.LDCol, c.EndCol);
    if (!c.Preview.empty()) {
      EXPECT_EQ(LadderLayerPicture(grid, 4), c.Preview);
    }
    if (c.Allowed >= 0) {
      EXPECT_EQ(grid.LDPlacementAllowed, c.Allowed == 1);
    }
    // Even after a refused operation the grid must keep its invariants and its matrix must have
    // the grid's own row and column counts. UpdateDepth must also be back at zero, so whatever
    // nesting the operation raised it by was lowered on every return path.
    EXPECT_EQ(CheckLadderInvariants(grid), "");
    EXPECT_EQ(grid.MatrixRows(), grid.RowCount());
    EXPECT_EQ(grid.MatrixCols(), grid.ColCount());
    EXPECT_EQ(grid.UpdateDepth, 0);
  }
}

TOperation Insert(std::string_view name, std::string op1 = "", std::string op2 = "", std::string op3 = "",
                  std::string op4 = "") {
  return [name = std::string(name), op1, op2, op3, op4](TLadderPlainGrid &g) {
    return InsertInstruction(g, I(name), op1, op2, op3, op4);
  };
}

// Pictures and message texts built once during static initialisation. The message constants become
// std::string so they compare directly with the entries of grid.Messages.
const std::string G2x8 = Empty(2, 8);
const std::string G2x15 = Empty(2, 15);
const std::string NoSpace = std::string(MsgNoSpaceForInstructionCheck);
const std::string NotPossible = std::string(MsgInstructionNotPossible);
const std::string Impossible = std::string(MsgImpossibleToPlace);
const std::string TooMany = std::string(MsgTooManyColumns);

} // namespace

TEST(LadderGridEditing, InsertInstruction) {
  // LD at column 7 of 8 first grows the grid to 9 columns and leaves the current cell on 8. OUT
  // from the rail of a 15-column row draws lines over 3 to 13 with the coil in 14. MOV's three
  // cells end at the last column (12, 13, 14). At 30 columns no column can be added, so the
  // refusal reports TooMany, then NoSpace. A label goes to column 2 and leaves the current cell on
  // column 3.
  RunCases({
      {"LD in an empty rung", G2x8, 0, 3, Insert("LD", "X0"), true,
       ".|.|.|B,LD X0|.|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 4},
      {"LD in the last column adds a column first", G2x8, 0, 7, Insert("LD", "X0"), true,
       ".|.|.|B|.|.|.|LD X0|.\n.|.|.|B|.|.|.|.|.", {}, 0, 8},
      {"LD on the last row appends a row", Empty(1, 6), 0, 3, Insert("LD", "X0"), true,
       ".|.|.|B,LD X0|.|.\n.|.|.|B|.|.", {}, 0, 4},
      {"LD on an occupied cell", ".|.|.|B|LD X1|.|.|.\n.|.|.|B|.|.|.|.", 0, 4, Insert("LD", "X0"), false,
       "", {NoSpace}, 0, 4},
      {"LD on a line keeps the vertical half", ".|.|.|B|V1,-|.|.|.\n.|.|.|B|V2|.|.|.", 0, 4, Insert("LD", "X0"), true,
       ".|.|.|B|V1,LD X0|.|.|.\n.|.|.|B|V2|.|.|.", {}, 0, 5},
      {"LDI on the rail", G2x8, 1, 3, Insert("LDI", "X1"), true,
       ".|.|.|B|.|.|.|.\n.|.|.|B,LDI X1|.|.|.|.\n.|.|.|B|.|.|.|.", {}, 1, 4},
      {"LD in the label column", G2x8, 0, 2, Insert("LD", "X0"), false, "", {NotPossible}, 0, 2},
      {"INV after a contact", ".|.|.|B,LD X0|.|.|.|.\n" + Empty(1, 8), 0, 4, Insert("INV"), true,
       ".|.|.|B,LD X0|INV|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5},
      {"OUT from the first ladder column of 15", G2x15, 0, 3, Insert("OUT", "Y0"), true,
       ".|.|.|B,-|-|-|-|-|-|-|-|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.|.|.|.|.|.|.|.", {}, 0, 14},
      {"OUT after a contact", ".|.|.|B,LD X0|.|.|.|.\n" + Empty(1, 8), 0, 4, Insert("OUT", "Y0"), true,
       ".|.|.|B,LD X0|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.", {}, 0, 7},
      {"OUT from a label cell starts at the first ladder column", ".|.|L P 1|B|.|.|.|.\n" + Empty(1, 8), 0, 2,
       Insert("OUT", "Y0"), true, ".|.|L P 1|B,-|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.", {}, 0, 7},
      {"OUT on a row whose last cell is taken", ".|.|.|B,LD X0|.|.|.|OUT Y1\n" + Empty(1, 8), 0, 4,
       Insert("OUT", "Y0"), false, "", {NoSpace}, 0, 4},
      {"MOV is right-aligned", G2x15, 0, 3, Insert("MOV", "K1", "D0"), true,
       ".|.|.|B,-|-|-|-|-|-|-|-|-|IS MOV|I1 K1|I2,IE D0\n.|.|.|B|.|.|.|.|.|.|.|.|.|.|.", {}, 0, 14},
      {"END is one cell", ".|.|.|B,LD X0|.|.|.|.\n" + Empty(1, 8), 0, 4, Insert("END"), true,
       ".|.|.|B,LD X0|-|-|-|IS,IE END\n.|.|.|B|.|.|.|.", {}, 0, 7},
      {"a box that fills the row keeps the rail", Empty(2, 5), 0, 3, Insert("SET", "Y0"), true,
       ".|.|.|B,IS SET|I1,IE Y0\n.|.|.|B|.", {}, 0, 4},
      {"no room for a box at 30 columns", Empty(2, 30), 0, 29, Insert("MOV", "K1", "D0"), false, "",
       {TooMany, NoSpace}, 0, 29},
      {"a box of four operands fills the row from the rail", G2x8, 0, 3, Insert("ZCP", "K3", "K7", "D357", "M5"), true,
       ".|.|.|B,IS ZCP|I1 K3|I2 K7|I3 D357|I4,IE M5\n.|.|.|B|.|.|.|.", {}, 0, 7},
      {"comparison contact", G2x8, 0, 3, Insert("LD=", "D0", "K5"), true,
       ".|.|.|B,TS LD=|T1 D0|T2,TE K5|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5},
      {"comparison contact after a contact", ".|.|.|B,LD X0|.|.|.|.\n" + Empty(1, 8), 0, 4, Insert("AND=", "D0", "K5"),
       true, ".|.|.|B,LD X0|TS AND=|T1 D0|T2,TE K5|.\n.|.|.|B|.|.|.|.", {}, 0, 6},
      {"comparison reaching the last column adds a column", G2x8, 0, 5, Insert("LD=", "D0", "K5"), true,
       ".|.|.|B|.|TS LD=|T1 D0|T2,TE K5|.\n.|.|.|B|.|.|.|.|.", {}, 0, 7},
      {"label", G2x8, 0, 3, Insert("P", "3"), true, ".|.|L P 3|B|.|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 3},
      {"label from the label column", G2x8, 1, 2, Insert("I", "1001"), true,
       ".|.|.|B|.|.|.|.\n.|.|L I 1001|B|.|.|.|.", {}, 1, 3}, // a label appends no row
      {"second label on a row", ".|.|L P 1|B|.|.|.|.\n" + Empty(1, 8), 0, 3, Insert("P", "3"), false, "", {NoSpace},
       0, 3},
      {"unknown instruction", G2x8, 0, 3, Insert("NOSUCH"), false, "", {}, 0, 3},
  });
}

// A coil or a box is drawn with the lines that lead to it; once it stands, no preview of a
// further line segment is left behind, while a line drawn alone previews its next segment.
TEST(LadderGridEditing, PlacedCoilsAndBoxesLeaveNoPreview) {
  // The layer-4 picture of an untouched 2×15 grid, the baseline that means no preview anywhere.
  const std::string none = LadderLayerPicture(TLadderPlainGrid(2, 15), 4);
  // A coil, two boxes of three cells and a one-cell box; operand slots an instruction does not
  // take are empty strings.
  const struct {
    const char *Name, *Op1, *Op2;
  } elements[] = {{"OUT", "Y0", ""}, {"MOV", "K1", "D0"}, {"DMOV", "K1", "D0"}, {"END", "", ""}};
  for (const auto &e : elements) {
    SCOPED_TRACE(e.Name);
    TLadderPlainGrid grid(2, 15);
    // Column 4 is one right of the rail, so each of these right-placed elements has lines to draw
    // before it.
    grid.LDCol = 4;
    // The preview is shown first, so the insertion that follows must replace it and leave no
    // further segment preview behind.
    ASSERT_TRUE(ShowVirtualInstruction(grid, I(e.Name)));
    ASSERT_TRUE(InsertInstruction(grid, I(e.Name), e.Op1, e.Op2, "", ""));
    EXPECT_EQ(LadderLayerPicture(grid, 4), none);
    EXPECT_TRUE(grid.LDPlacementAllowed);
  }
  // By contrast, a horizontal line drawn on the rail previews its next segment in the cell to its
  // right, (0, 4).
  TLadderPlainGrid grid(2, 15);
  ASSERT_TRUE(InsertHorizontalLine(grid, 0, 3));
  EXPECT_EQ(grid.Cell(0, 4).Layers[4], "HLine;");
}

// InstructionsInserted counts successful insertions only.
TEST(LadderGridEditing, InsertInstructionTellsTheWindow) {
  TLadderPlainGrid grid(2, 8);
  EXPECT_TRUE(InsertInstruction(grid, I("LD"), "X0", "", "", ""));
  EXPECT_EQ(grid.InstructionsInserted, 1);
  // The failed insertion leaves the counter at 1 and UpdateDepth at zero.
  EXPECT_FALSE(InsertInstruction(grid, I("Unknown"), "", "", "", ""));
  EXPECT_EQ(grid.InstructionsInserted, 1);
  EXPECT_EQ(grid.UpdateDepth, 0);
}

// Unlike InsertInstruction in the table above, InsertContact keeps a contact in the last column
// without adding a column or moving on. It also places a coil in the given cell like a contact,
// keeping the V1 and V2 already there. A margin cell and a row beyond the grid are refused with
// NotPossible, and the current cell is left where it was set.
TEST(LadderGridEditing, InsertContactDirectly) {
  // Builds an operation that calls InsertContact with one operand; the name is copied for the same
  // lifetime reason as in Insert.
  const auto contact = [](std::string_view name, std::string op) {
    return [name = std::string(name), op](TLadderPlainGrid &g) { return InsertContact(g, I(name), op); };
  };
  RunCases({
      {"contact in the last column stays there", G2x8, 0, 7, contact("LDP", "X3"), true,
       ".|.|.|B|.|.|.|LDP X3\n.|.|.|B|.|.|.|.", {}, 0, 7},
      {"coil keeps the vertical halves", ".|.|.|B|V1,V2|.|.|.\n" + Empty(1, 8), 0, 4, contact("OUT", "Y1"), true,
       ".|.|.|B|V1,V2,OUT Y1|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5},
      {"contact in the margin", G2x8, 0, 1, contact("LD", "X0"), false, "", {NotPossible}, 0, 1},
      {"current row outside the grid", G2x8, 5, 4, contact("LD", "X0"), false, "", {NotPossible}, 5, 4},
  });
}

// From the lower line end at (1, 5), MOV K1 D0 fills 5 to 7, keeps V2 in the start cell and leaves
// the current cell on 7. From column 6 of 8 the box would need column 8, so it is refused with
// MsgNoSpaceForInstruction, not the check text InsertInstruction reports. With its second operand
// empty, MOV gets only the start and one operand cell (5 and 6). END asked for at column 2 gets
// lines over 3 to 6 and the box in 7.
TEST(LadderGridEditing, InsertInstructionBoxDirectly) {
  const auto box = [](std::string_view name, std::string op1, std::string op2) {
    return [name = std::string(name), op1, op2](TLadderPlainGrid &g) {
      return InsertInstructionBox(g, I(name), op1, op2, "", "");
    };
  };
  RunCases({
      {"box start on the lower end of a vertical line keeps it",
       ".|.|.|B,LD X0|-|V1,-|-|OUT Y0\n.|.|.|B,LD X1|-|V2|.|.", 1, 5, box("MOV", "K1", "D0"), true,
       ".|.|.|B,LD X0|-|V1,-|-|OUT Y0\n.|.|.|B,LD X1|-|V2,IS MOV|I1 K1|I2,IE D0", {}, 1, 7},
      {"no room for the box", G2x8, 0, 6, box("MOV", "K1", "D0"), false, "",
       {std::string(MsgNoSpaceForInstruction)}, 0, 6},
      {"operands stop at the first empty text", G2x8, 0, 3, box("MOV", "K1", ""), true,
       ".|.|.|B,-|-|IS MOV|I1,IE K1|.\n.|.|.|B|.|.|.|.", {}, 0, 6},
      {"a box asked for in the label column starts in the ladder", G2x8, 0, 2, box("END", "", ""), true,
       ".|.|.|B,-|-|-|-|IS,IE END\n.|.|.|B|.|.|.|.", {}, 0, 7},
  });
}

// InsertContactInstruction lays a comparison out as start, first operand, and second operand with
// the end mark. Starting on the V2 cell at column 4, LD> D357 K5 fills 4 to 6 and keeps V2. The
// current cell ends on 6, the comparison's last cell rather than one past it.
TEST(LadderGridEditing, ContactInstructionKeepsLinesAndCaptions) {
  TLadderRegisterTable registers;
  // The table gives D357 a description that shows up as the caption of the first operand's cell.
  registers.Rows = {{"D357", "MAX SPEED", 32}};
  TLadderPlainGrid grid = GridFromPicture(".|.|.|B|V2|.|.|.\n");
  // The grid holds only a pointer to the register table, so the table must outlive every use of
  // the grid below.
  grid.RegisterMap = &registers;
  grid.LDCol = 4;
  EXPECT_TRUE(InsertContactInstruction(grid, I("LD>"), "D357", "K5"));
  EXPECT_EQ(LadderPicture(grid), ".|.|.|B|V2,TS LD>|T1 D357|T2,TE K5|.\n");
  EXPECT_EQ(LadderLayerPicture(grid, 2), ".|.|.|.|.|MAX SPEED|.|.\n");
  EXPECT_EQ(grid.LDCol, 6);
  // Without its operands the start cell ends the instruction.
  grid.LDCol = 3;
  EXPECT_TRUE(InsertContactInstruction(grid, I("LD>"), "", ""));
  // With no operands the rail cell carries the start and end items after its CommonBus item, and
  // the current cell stays on 3.
  EXPECT_EQ(grid.Cell(0, 3).Layers[0], "CommonBus;TransStart;TransEnd;");
  EXPECT_EQ(grid.LDCol, 3);
  // Outside the ladder columns it is refused.
  grid.LDCol = 2;
  EXPECT_FALSE(InsertContactInstruction(grid, I("LD>"), "D0", "K1"));
  // The whole message list is just NotPossible; the two successful insertions before it added
  // nothing.
  EXPECT_EQ(grid.Messages, std::vector<std::string>{NotPossible});
}

// A horizontal line moves the current cell one right, except in the last column where it stays. It
// previews its next segment, HLine in layer 4, in the new current cell with placement allowed. A
// vertical line puts V1 in the given cell and V2 below, moves the current cell down one and
// previews VLine1 there. On the last row that preview is not allowed, although inserting a line
// there appends a row.
TEST(LadderGridEditing, Lines) {
  const auto hline = [](int row, int col) { return [=](TLadderPlainGrid &g) { return InsertHorizontalLine(g, row, col); }; };
  const auto vline = [](int row, int col) { return [=](TLadderPlainGrid &g) { return InsertVerticalLine(g, row, col); }; };
  // A comparison starting on the rail: start in 3, first operand in 4, second operand and end mark
  // in 5.
  const std::string comparison = ".|.|.|B,TS LD=|T1 D0|T2,TE K5|.|.\n" + Empty(1, 8);
  // The case drawn away from the current cell shows that the line's own cell, not the old current
  // cell, decides where the current cell and preview go. A vertical line drawn where one already
  // stands returns true and changes nothing, but still moves the current cell down. Refusals on
  // comparison cells, the label column or a box report Impossible. Those in the first ladder
  // column, the last column or above the grid report nothing.
  RunCases({
      {"horizontal line", G2x8, 0, 4, hline(0, 4), true, ".|.|.|B|-|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5,
       ".|.|.|.|.|HLine;|.|.\n.|.|.|.|.|.|.|.\n", 1},
      {"horizontal line on the rail", G2x8, 0, 3, hline(0, 3), true, ".|.|.|B,-|.|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 4},
      {"horizontal line in the last column", G2x8, 0, 7, hline(0, 7), true, ".|.|.|B|.|.|.|-\n.|.|.|B|.|.|.|.", {}, 0,
       7},
      {"horizontal line keeps a vertical half", ".|.|.|B|.|V1|.|.\n.|.|.|B|.|V2|.|.", 0, 5, hline(0, 5), true,
       ".|.|.|B|.|V1,-|.|.\n.|.|.|B|.|V2|.|.", {}, 0, 6},
      {"horizontal line on a comparison operand", comparison, 0, 4, hline(0, 4), false, "", {Impossible}, 0, 4},
      {"horizontal line on a comparison start", comparison, 0, 3, hline(0, 3), false, "", {Impossible}, 0, 3},
      {"horizontal line in the label column", G2x8, 0, 2, hline(0, 2), false, "", {Impossible}, 0, 2},
      {"horizontal line away from the current cell previews its own row", G2x8, 1, 3, hline(0, 4), true,
       ".|.|.|B|-|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5, ".|.|.|.|.|HLine;|.|.\n.|.|.|.|.|.|.|.\n"},
      {"vertical line", G2x8, 0, 4, vline(0, 4), true, ".|.|.|B|V1|.|.|.\n.|.|.|B|V2|.|.|.", {}, 1, 4,
       ".|.|.|.|.|.|.|.\n.|.|.|.|VLine1;|.|.|.\n", 0},
      {"vertical line on the last row appends a row", G2x8, 1, 4, vline(1, 4), true,
       ".|.|.|B|.|.|.|.\n.|.|.|B|V1|.|.|.\n.|.|.|B|V2|.|.|.", {}, 2, 4},
      {"vertical line continued downwards", ".|.|.|B|V1|.|.|.\n.|.|.|B|V2|.|.|.\n" + Empty(1, 8), 1, 4, vline(1, 4),
       true, ".|.|.|B|V1|.|.|.\n.|.|.|B|V1,V2|.|.|.\n.|.|.|B|V2|.|.|.", {}, 2, 4},
      {"vertical line already there", ".|.|.|B|V1,-|.|.|.\n.|.|.|B|V2|.|.|.", 0, 4, vline(0, 4), true, "", {}, 1, 4},
      {"vertical line in the first ladder column", G2x8, 0, 3, vline(0, 3), false, "", {}, 0, 3},
      {"vertical line in the last column", G2x8, 0, 7, vline(0, 7), false, "", {}, 0, 7},
      {"vertical line into a box", ".|.|.|B|.|IS MOV|I1 K1|I2,IE D0\n" + Empty(1, 8), 0, 6, vline(0, 6), false, "",
       {Impossible}, 0, 6},
      {"vertical line from a negative row", G2x8, 0, 4, vline(-1, 4), false, "", {}, 0, 4},
  });
}

// With VerticalsAtRightFlag set, a vertical line asked for at column 4 is drawn one column further
// right, in 5, while the current cell still goes to (1, 4). Asked for at 6 it would land in the
// last column 7, and at 2 in the first ladder column 3. Both are refused, and the rail cell keeps
// only CommonBus.
TEST(LadderGridEditing, VerticalLinesAtRight) {
  TLadderPlainGrid grid(2, 8);
  grid.VerticalsAtRightFlag = true;
  EXPECT_TRUE(InsertVerticalLine(grid, 0, 4));
  EXPECT_EQ(LadderPicture(grid), ".|.|.|B|.|V1|.|.\n.|.|.|B|.|V2|.|.\n");
  EXPECT_EQ(grid.LDRow, 1);
  EXPECT_EQ(grid.LDCol, 4);
  EXPECT_FALSE(InsertVerticalLine(grid, 0, 6)); // would be the last column
  EXPECT_FALSE(InsertVerticalLine(grid, 0, 2)); // would be the first ladder column
  EXPECT_EQ(grid.Cell(0, 3).Layers[0], "CommonBus;");
  EXPECT_EQ(CheckLadderInvariants(grid), "");
}

// InsertInversion places at the given cell, not the current one: from current cell (1, 3) it lands
// at (1, 4) and the current cell ends on (1, 5). The first ladder column is refused silently. The
// last column grows the grid first, except at 30 columns, where the refusal reports TooMany and
// then MsgNoSpaceForElement. A comparison start is refused with Impossible.
TEST(LadderGridEditing, Inversion) {
  const auto inv = [](int row, int col) { return [=](TLadderPlainGrid &g) { return InsertInversion(g, row, col); }; };
  RunCases({
      {"inversion", G2x8, 0, 4, inv(0, 4), true, ".|.|.|B|INV|.|.|.\n.|.|.|B|.|.|.|.", {}, 0, 5},
      {"inversion keeps a vertical half", ".|.|.|B|V1|.|.|.\n.|.|.|B|V2|.|.|.", 1, 3, inv(1, 4), true,
       ".|.|.|B|V1|.|.|.\n.|.|.|B|V2,INV|.|.|.", {}, 1, 5},
      {"inversion in the first ladder column", G2x8, 0, 3, inv(0, 3), false, "", {}, 0, 3},
      {"inversion in the last column adds a column", G2x8, 0, 7, inv(0, 7), true,
       ".|.|.|B|.|.|.|INV|.\n.|.|.|B|.|.|.|.|.", {}, 0, 8},
      {"inversion in the last of 30 columns", Empty(2, 30), 0, 29, inv(0, 29), false, "",
       {TooMany, std::string(MsgNoSpaceForElement)}, 0, 29},
      {"inversion on a comparison start", ".|.|.|B|TS LD=|T1 D0|T2,TE K5|.\n" + Empty(1, 8), 0, 4, inv(0, 4), false,
       "", {Impossible}, 0, 4},
  });
}

// With AtEnd, a row whose last cell holds an output moves it to the new last column and fills the
// gap with a line. A box at the rail moves right behind a new line, while B stays in column 3. A
// row whose last cell is empty just gets one more empty cell. With InMiddle at column 6, every row
// gets its empty cell at column 5, so V1 and V2 still line up. At the rail, B stays and the
// contact and everything after it move right. NoShift appends an empty column. At 30 columns
// nothing changes and TooMany is reported. The current cell never moves here.
TEST(LadderGridEditing, AddColumn) {
  const auto add = [](TAddColumnMode mode) { return [=](TLadderPlainGrid &g) { return AddColumn(g, mode); }; };
  RunCases({
      {"a coil moves to the new last column", ".|.|.|B,-|-|-|OUT Y0\n" + Empty(1, 7), 0, 3, add(TAddColumnMode::AtEnd),
       true, ".|.|.|B,-|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.", {}, 0, 3},
      {"a box at the rail moves and the rail stays", ".|.|.|B,IS MOV|I1 K1|I2,IE D0\n", 0, 3,
       add(TAddColumnMode::AtEnd), true, ".|.|.|B,-|IS MOV|I1 K1|I2,IE D0", {}, 0, 3},
      {"vertical line halves stay in their column",
       ".|.|.|B,LD X0|V1,-|-|OUT Y0\n.|.|.|B,LD X1|V2,IS MOV|I1 K1|I2,IE D0", 0, 3, add(TAddColumnMode::AtEnd), true,
       ".|.|.|B,LD X0|V1,-|-|-|OUT Y0\n.|.|.|B,LD X1|V2,-|IS MOV|I1 K1|I2,IE D0", {}, 0, 3},
      {"a row without an output at its end stays", ".|.|.|B,LD X0|OUT Y0|.\n", 0, 3, add(TAddColumnMode::AtEnd), true,
       ".|.|.|B,LD X0|OUT Y0|.|.", {}, 0, 3},
      {"in the middle every row opens the same column",
       ".|.|.|B,LD X0|-|V1,-|-|OUT Y0\n.|.|.|B,LD X1|-|V2,IS MOV|I1 K1|I2,IE D0", 0, 6,
       add(TAddColumnMode::InMiddle), true,
       ".|.|.|B,LD X0|-|.|V1,-|-|OUT Y0\n.|.|.|B,LD X1|-|.|V2,IS MOV|I1 K1|I2,IE D0", {}, 0, 6},
      {"in the middle at the rail", ".|.|.|B,LD X0|-|OUT Y0\n", 0, 3, add(TAddColumnMode::InMiddle), true,
       ".|.|.|B|LD X0|-|OUT Y0", {}, 0, 3},
      {"without a shift", ".|.|.|B,-|-|OUT Y0\n", 0, 4, add(TAddColumnMode::NoShift), true, ".|.|.|B,-|-|OUT Y0|.", {},
       0, 4},
      {"at 30 columns", Empty(1, 30), 0, 3, add(TAddColumnMode::AtEnd), false, "", {TooMany}, 0, 3},
  });
}

// Only column 3 is given width 77, and the new last column 7 also gets 77. RightEndScrolls is
// counted once. The box moves from columns 4–6 to 5–7 behind a new line, and its layer-1 and
// layer-3 texts move with it.
TEST(LadderGridEditing, AddColumnWidthScrollAndLayers) {
  TLadderPlainGrid grid = GridFromPicture(".|.|.|B,-|IS MOV|I1 K3|I2,IE D376\n");
  grid.SetColWidth(3, 77);
  for (int col = 4; col <= 6; ++col) {
    // The same description texts on every cell of the box, as InsertInstruction writes them for a
    // described register.
    grid.LDCells(0, col).Layers[1] = "MOVE to TARGET_POS";
    grid.LDCells(0, col).Layers[3] = "Set RUN/MOVE COMMAND = K3";
  }
  ASSERT_TRUE(AddColumn(grid, TAddColumnMode::AtEnd));
  EXPECT_EQ(grid.ColWidth(7), 77);
  EXPECT_EQ(grid.RightEndScrolls, 1);
  EXPECT_EQ(LadderLayerPicture(grid, 1), ".|.|.|.|.|MOVE to TARGET_POS|MOVE to TARGET_POS|MOVE to TARGET_POS\n");
  EXPECT_EQ(LadderLayerPicture(grid, 3),
            ".|.|.|.|.|Set RUN/MOVE COMMAND = K3|Set RUN/MOVE COMMAND = K3|Set RUN/MOVE COMMAND = K3\n");
}

// Deleting column 3 keeps B on the rail but drops the vertical halves that would move into it.
// Deleting a column inside a box removes the whole box, and deleting a vertical line's column
// removes both halves. A 5-column grid, the label column and a column past the grid are refused
// without a message. DeleteCurrentRow refuses the only row. After removing the last row it leaves
// LDRow at 1, one past the remaining row.
TEST(LadderGridEditing, DeleteColumnAndRow) {
  const auto delcol = [](int col) { return [=](TLadderPlainGrid &g) { return DeleteColumn(g, col); }; };
  const auto delrow = [](TLadderPlainGrid &g) { return DeleteCurrentRow(g); };
  RunCases({
      {"the first ladder column", ".|.|.|B,LD X0|V1,LD X1|-|OUT Y0\n.|.|.|B|V2,LD X2|.|.", 1, 5, delcol(3), true,
       ".|.|.|B,LD X1|-|OUT Y0\n.|.|.|B,LD X2|.|.", {}, 1, 3},
      {"a column inside a box deletes the box", ".|.|.|B,-|IS MOV|I1 K1|I2,IE D0\n" + Empty(1, 7), 0, 3, delcol(5),
       true, ".|.|.|B,-|.|.\n.|.|.|B|.|.", {}, 0, 5},
      {"the last column", ".|.|.|B,-|-|-|OUT Y0\n" + Empty(1, 7), 0, 3, delcol(6), true, ".|.|.|B,-|-|-\n.|.|.|B|.|.",
       {}, 0, 5},
      {"a column with a vertical line", ".|.|.|B,LD X0|V1,-|-|OUT Y0\n.|.|.|B,LD X1|V2|.|.", 0, 3, delcol(4), true,
       ".|.|.|B,LD X0|-|OUT Y0\n.|.|.|B,LD X1|.|.", {}, 0, 4},
      {"below six columns", Empty(2, 5), 0, 3, delcol(3), false, "", {}, 0, 3},
      {"the label column stays", ".|.|L P 1|B|.|.|.\n", 0, 3, delcol(2), false, "", {}, 0, 3},
      {"beyond the grid", Empty(1, 7), 0, 3, delcol(7), false, "", {}, 0, 3},
      {"a middle row", ".|.|.|B,LD X0|.\n.|.|.|B,LD X1|.\n.|.|.|B,LD X2|.", 1, 4, delrow, true,
       ".|.|.|B,LD X0|.\n.|.|.|B,LD X2|.", {}, 1, 4},
      {"the last row (the current row is left as it is)", ".|.|.|B,LD X0|.\n.|.|.|B,LD X1|.", 1, 4, delrow, true,
       ".|.|.|B,LD X0|.", {}, 1, 4},
      {"the only row", ".|.|.|B,LD X0|.\n", 0, 4, delrow, false, "", {}, 0, 4},
  });
}

TEST(LadderGridEditing, Rows) {
  // These two calls run for their effect; the case checks only the grid, and the lambdas report
  // success themselves.
  const auto addRow = [](TLadderPlainGrid &g) {
    AddStringToGrid(g);
    return true;
  };
  const auto insertRow = [](TLadderPlainGrid &g) {
    InsertRowAtCurrent(g);
    return true;
  };
  RunCases({
      {"append", ".|.|.|B,LD X0|.\n", 0, 4, addRow, true, ".|.|.|B,LD X0|.\n.|.|.|B|.", {}, 0, 4},
      {"insert at the current row", ".|.|L P 1|B,LD X0|OUT Y0\n.|.|.|B,LD X1|OUT Y1", 0, 4, insertRow, true,
       ".|.|.|B|.\n.|.|L P 1|B,LD X0|OUT Y0\n.|.|.|B,LD X1|OUT Y1", {}, 0, 4},
      {"insert at the last row", ".|.|.|B,LD X0|.\n.|.|.|B,LD X1|OUT Y1", 1, 4, insertRow, true,
       ".|.|.|B,LD X0|.\n.|.|.|B|.\n.|.|.|B,LD X1|OUT Y1", {}, 1, 4},
  });
  // A row appended by AddStringToGrid gets the height AddedRowHeight.
  TLadderPlainGrid grid(1, 6);
  AddStringToGrid(grid);
  EXPECT_EQ(grid.RowHeight(1), AddedRowHeight);
}

// Every layer and the text of every cell: inserting a row keeps the two margin columns where
// they are and the current row's layers 3 and 4 in it, moving everything else of the rows below
// down; deleting a row moves every column of the rows below up. The diagram copies its margins.
TEST(LadderGridEditing, RowMovesKeepTheMarginsInPlace) {
  constexpr int rows = 4;
  constexpr int cols = 7;
  // Every layer and the text of every cell get a mark naming their own row, column and layer, for
  // example r1c4l3, with layer 9 standing for the text. After a move, each mark shows where the
  // item came from.
  const auto mark = [](int row, int col, int layer) {
    return "r" + std::to_string(row) + "c" + std::to_string(col) + "l" + std::to_string(layer);
  };
  TLadderPlainGrid grid(rows, cols);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      for (int layer = 0; layer < 5; ++layer) grid.LDCells(row, col).Layers[layer] = mark(row, col, layer);
      // SetCellText and CellText take the column first, unlike LDCells and Cell.
      grid.SetCellText(col, row, mark(row, col, 9));
    }
  // The cell's five layers and its text, one after the other.
  const auto cell = [&](const TLadderPlainGrid &g, int row, int col) {
    std::string all;
    for (int layer = 0; layer < 5; ++layer) all += g.Cell(row, col).Layers[layer] + "/";
    return all + g.CellText(col, row);
  };
  // What the cell at row, col held at the start (those of its layers and its text that are kept).
  const auto from = [&](int row, int col, std::array<bool, 6> kept = {true, true, true, true, true, true}) {
    std::string all;
    for (int layer = 0; layer < 5; ++layer) all += (kept[layer] ? mark(row, col, layer) : "") + "/";
    return all + (kept[5] ? mark(row, col, 9) : "");
  };
  // Five empty layers and an empty text.
  const std::string empty = "/////";
  // A copy taken before any move, checked at the end to show it shares no cells with grid.
  const TLadderPlainGrid before = grid;

  grid.LDRow = 1;
  InsertRowAtCurrent(grid);
  ASSERT_EQ(grid.RowCount(), rows + 1);
  for (int col = 0; col < cols; ++col) {
    SCOPED_TRACE("column " + std::to_string(col));
    EXPECT_EQ(cell(grid, 0, col), from(0, col));
    // Columns left of LabelColumn do not move down: rows 1 to 3 keep their own marks and the new
    // last row is empty there.
    if (col < LabelColumn) {
      for (int row = 1; row < rows; ++row) EXPECT_EQ(cell(grid, row, col), from(row, col)) << "row " << row;
      EXPECT_EQ(cell(grid, rows, col), empty);
    } else {
      // The inserted row's rail is the common bus.
      const std::string rail = col == FirstLadderColumn ? std::string(CommonBusItem) : "";
      // From LabelColumn on, row 1 keeps only its layers 3 and 4. Layers 0 to 2 and the text are
      // emptied, apart from the CommonBus item put in layer 0 of the rail.
      EXPECT_EQ(cell(grid, 1, col), rail + from(1, col, {false, false, false, true, true, false}));
      // The old rows 1 to 3 of these columns now sit one row lower.
      for (int row = 2; row <= rows; ++row) EXPECT_EQ(cell(grid, row, col), from(row - 1, col)) << "row " << row;
    }
  }

  // LDRow is still 1, so the row just inserted is removed.
  DeleteCurrentRow(grid);
  ASSERT_EQ(grid.RowCount(), rows);
  // RowHeight throws std::out_of_range for index 4, so the height list shrank along with the rows.
  EXPECT_THROW(grid.RowHeight(rows), std::out_of_range); // the last row's height went with it
  for (int col = 0; col < cols; ++col) {
    SCOPED_TRACE("column " + std::to_string(col));
    EXPECT_EQ(cell(grid, 0, col), from(0, col));
    // In the margins, which did not move down before, the rows move up: rows 1 and 2 take the
    // marks of 2 and 3, and row 3 takes the empty cells of row 4. Every other column is back to
    // its starting marks.
    for (int row = 1; row < rows; ++row)
      if (col < LabelColumn) EXPECT_EQ(cell(grid, row, col), row + 1 < rows ? from(row + 1, col) : empty) << "row " << row;
      else EXPECT_EQ(cell(grid, row, col), from(row, col)) << "row " << row;
  }

  // The copy taken before kept its own cells, margins too.
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) EXPECT_EQ(cell(before, row, col), from(row, col)) << row << "," << col;
  // Moves from outside the grid, or from its last row down, change nothing.
  const std::string picture = LadderPicture(grid);
  // For both grid and TLadderDiagram, moving down from above the grid, from its last row or from
  // past it changes nothing. Removing a row outside the grid also changes nothing. The row count,
  // the last row's height and the diagram's margin text survive.
  for (const int row : {-1, rows - 1, rows}) grid.MoveRowsDown(row);
  for (const int row : {-1, rows}) grid.RemoveRow(row);
  EXPECT_EQ(LadderPicture(grid), picture);
  EXPECT_EQ(grid.RowCount(), rows);
  EXPECT_NO_THROW(grid.RowHeight(rows - 1));
  TLadderDiagram diagram(rows, cols);
  diagram.At(0, 0).Text = "kept";
  for (const int row : {-1, rows - 1, rows}) diagram.MoveRowsDown(row);
  for (const int row : {-1, rows}) diagram.RemoveRow(row);
  EXPECT_EQ(diagram.RowCount(), rows);
  EXPECT_EQ(diagram.At(0, 0).Text, "kept");
  // Margin columns that go come back empty.
  grid.SetColCount(1);
  grid.SetColCount(cols);
  EXPECT_EQ(cell(grid, 0, 0), from(0, 0));
  EXPECT_EQ(cell(grid, 0, 1), empty);
}

// Whatever its earlier size, the grid becomes 5 rows by 15 columns of empty ladder. Layer 1 of a
// cell is emptied while layer 3 keeps its text. Columns 2 and 14 get the given width 66 and margin
// column 1 gets MarginColumnWidth. The current cell returns to (0, 3) and InstructionsInserted
// ends at 1.
TEST(LadderGridEditing, ClearLadderTable) {
  TLadderPlainGrid grid = GridFromPicture(".|.|L P 1|B,LD X0|-|-|OUT Y0\n.|.|.|B|.|.|.\n");
  grid.LDCells(0, 4).Layers[1] = "text";
  grid.LDCells(0, 4).Layers[3] = "kept";
  grid.LDRow = 1;
  ClearLadderTable(grid, 66);
  EXPECT_EQ(LadderPicture(grid), Empty(5, 15));
  EXPECT_EQ(grid.Cell(0, 4).Layers[1], "");
  EXPECT_EQ(grid.Cell(0, 4).Layers[3], "kept");
  EXPECT_EQ(grid.ColWidth(2), 66);
  EXPECT_EQ(grid.ColWidth(14), 66);
  EXPECT_EQ(grid.ColWidth(1), MarginColumnWidth);
  EXPECT_EQ(grid.LDRow, 0);
  EXPECT_EQ(grid.LDCol, 3);
  EXPECT_EQ(grid.InstructionsInserted, 1); // the next motor block may not join
}

// DeleteCellElement clears the whole element the given cell belongs to and moves the current cell
// there. Deleting the upper end of a vertical line removes both halves and the line item, so LD X1
// below stays. Deleting the lower end removes LD X1 and both halves, leaving a plain '-' above. A
// box or comparison is cleared from its start through its end mark, so I1 K9 after the end mark
// survives. In every case B stays on the rail.
TEST(LadderGridEditing, DeleteKey) {
  const auto del = [](int row, int col) {
    return [=](TLadderPlainGrid &g) {
      DeleteCellElement(g, row, col);
      return true;
    };
  };
  // DeleteRegion clears the rectangle from (r1, c1) to (r2, c2), limited to the grid's cells. The
  // case's result is whether the selection was left on the top-left corner.
  const auto region = [](int r1, int c1, int r2, int c2) {
    return [=](TLadderPlainGrid &g) {
      DeleteRegion(g, r1, c1, r2, c2);
      return g.SelectionCol == c1 && g.SelectionRow == r1;
    };
  };
  RunCases({
      {"an operand cell clears the whole box and keeps the rail", ".|.|.|B,IS SET|I1,IE Y0\n", 0, 3, del(0, 4), true,
       ".|.|.|B|.", {}, 0, 4},
      {"a contact on the rail", ".|.|.|B,LD X0|.\n", 0, 3, del(0, 3), true, ".|.|.|B|.", {}, 0, 3},
      {"the upper end of a vertical line", ".|.|.|B,LD X0|V1,-|OUT Y0\n.|.|.|B|V2,LD X1|.", 0, 3, del(0, 4), true,
       ".|.|.|B,LD X0|.|OUT Y0\n.|.|.|B|LD X1|.", {}, 0, 4},
      {"the lower end of a vertical line", ".|.|.|B,LD X0|V1,-|OUT Y0\n.|.|.|B|V2,LD X1|.", 0, 3, del(1, 4), true,
       ".|.|.|B,LD X0|-|OUT Y0\n.|.|.|B|.|.", {}, 1, 4},
      {"a comparison's start keeps no half line above",
       ".|.|.|B,LD X0|V1,-|-|-|OUT Y0\n.|.|.|B|V2,TS LD=|T1 D0|T2,TE K5|.", 0, 3, del(1, 5), true,
       ".|.|.|B,LD X0|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.", {}, 1, 5},
      {"a label leaves a comparison in the first ladder column", ".|.|L P 1|B,TS,TE LD=|.\n", 0, 3, del(0, 2), true,
       ".|.|.|B,TS,TE LD=|.", {}, 0, 2},
      {"the walk ends at the end mark", ".|.|.|B,-|IS MOV|I1 K1|I2,IE D0|I1 K9\n", 0, 3, del(0, 5), true,
       ".|.|.|B,-|.|.|.|I1 K9", {}, 0, 5},
      {"a region", ".|.|.|B,LD X0|LD X1|OUT Y0\n.|.|.|B,LD X2|-|OUT Y1", 0, 5, region(0, 3, 1, 4), true,
       ".|.|.|B|.|OUT Y0\n.|.|.|B|.|OUT Y1", {}, 1, 3},
      {"a region reaching beyond the grid", ".|.|.|B,LD X0|LD X1\n", 0, 4, region(0, 4, 3, 9), true, ".|.|.|B,LD X0|.",
       {}, 0, 4},
  });
}

// The MOV from column 4 lands in columns 5–7 with the motor description in layers 1 and 3.
// Deleting at its end cell empties layers 0 to 3 of all three cells, so no description is left
// behind.
TEST(LadderGridEditing, DeleteKeyEmptiesTheBlockTexts) {
  TLadderRegisterTable registers;
  registers.Rows = {{"D376", "RUN/MOVE COMMAND", 16}};
  TLadderPlainGrid grid(2, 8);
  grid.RegisterMap = &registers;
  grid.LDCol = 4;
  ASSERT_TRUE(InsertInstructionBox(grid, I("MOV"), "K3", "D376", "", ""));
  ASSERT_EQ(grid.Cell(0, 6).Layers[3], "Set RUN/MOVE COMMAND = K3");
  DeleteCellElement(grid, 0, 7);
  for (int col = 5; col <= 7; ++col)
    for (int layer = 0; layer <= 3; ++layer) EXPECT_EQ(grid.Cell(0, col).Layers[layer], "") << col << " " << layer;
}

// With the current cell on MOV's third cell (1, 6), columns 5 to 7 are cleared, V2 is kept and the
// current cell ends on 4. A comparison on the rail is cleared over 3 to 5 and the current cell
// ends on 3. A box written without operands has start and end mark in one cell, so only that cell
// is cleared and LD X5 stays.
TEST(LadderGridEditing, DeleteInstruction) {
  const auto del = [](TLadderPlainGrid &g) {
    DeleteInstructionAtCurrentCell(g);
    return true;
  };
  RunCases({
      {"third cell of a two-operand box", ".|.|.|B,LD X0|V1,-|.|.\n.|.|.|B,-|V2,IS MOV|I1 K1|I2,IE D0", 1, 6, del,
       true, ".|.|.|B,LD X0|V1,-|.|.\n.|.|.|B,-|V2|.|.", {}, 1, 4},
      {"a contact keeps its vertical halves", ".|.|.|B|V1,LD X1|.\n.|.|.|B|V2|.", 0, 4, del, true,
       ".|.|.|B|V1|.\n.|.|.|B|V2|.", {}, 0, 4},
      {"a comparison on the rail", ".|.|.|B,TS LD=|T1 D0|T2,TE K5\n", 0, 4, del, true, ".|.|.|B|.|.", {}, 0, 3},
      {"a box written without operands ends at its end mark", ".|.|.|B,-|IS,IE MOV|LD X5|.\n", 0, 4, del, true,
       ".|.|.|B,-|.|LD X5|.", {}, 0, 4},
  });
}

// ShowVirtualInstruction draws the element only in layer 4, leaving the picture alone, and sets
// LDPlacementAllowed. A contact in the last column is drawn but not allowed. A coil, MOV and END
// preview the lines from the current cell to the row's end. A comparison or box that runs past the
// grid's end is drawn cut off, the call returns false and placement is not allowed. The unknown
// name returns false, draws nothing and leaves placement allowed.
TEST(LadderGridEditing, Previews) {
  const auto show = [](std::string_view name) {
    return [name = std::string(name)](TLadderPlainGrid &g) { return ShowVirtualInstruction(g, I(name)); };
  };
  // ShowVirtualHLine and ShowVirtualVLine run for their effect; the cases check only layer 4 and
  // the placement flag.
  const auto hline = [](int row, int col) {
    return [=](TLadderPlainGrid &g) {
      ShowVirtualHLine(g, row, col);
      return true;
    };
  };
  const auto vline = [](int row, int col) {
    return [=](TLadderPlainGrid &g) {
      ShowVirtualVLine(g, row, col);
      return true;
    };
  };
  // Layer 4 with no preview in any cell.
  const std::string none = ".|.|.|.|.|.|.|.\n.|.|.|.|.|.|.|.\n";
  RunCases({
      {"contact", G2x8, 0, 4, show("LD"), true, "", {}, 0, 4, ".|.|.|.|LD;|.|.|.\n.|.|.|.|.|.|.|.\n", 1},
      {"contact in the last column has no room", G2x8, 0, 7, show("LDI"), true, "", {}, 0, 7,
       ".|.|.|.|.|.|.|LDI;\n.|.|.|.|.|.|.|.\n", 0},
      {"coil", G2x8, 0, 3, show("OUT"), true, "", {}, 0, 3,
       ".|.|.|HLine;|HLine;|HLine;|HLine;|OUT;\n.|.|.|.|.|.|.|.\n", 1},
      {"coil from a label cell", ".|.|L P 1|B|.|.|.|.\n" + Empty(1, 8), 0, 2, show("OUT"), true, "", {}, 0, 2,
       ".|.|.|HLine;|HLine;|HLine;|HLine;|OUT;\n.|.|.|.|.|.|.|.\n", 1},
      {"comparison cut off by the grid's end", G2x8, 0, 6, show("LD="), false, "", {}, 0, 6,
       ".|.|.|.|.|.|TransStart;|TransOperand1;\n.|.|.|.|.|.|.|.\n", 0},
      {"comparison", G2x8, 0, 3, show("LD="), true, "", {}, 0, 3,
       ".|.|.|TransStart;|TransOperand1;|TransOperand2;TransEnd;|.|.\n.|.|.|.|.|.|.|.\n", 1},
      {"box", G2x8, 0, 3, show("MOV"), true, "", {}, 0, 3,
       ".|.|.|HLine;|HLine;|InstrStart;|InstrOperand1;|InstrOperand2;InstrEnd;\n.|.|.|.|.|.|.|.\n", 1},
      {"box cut off by the grid's end", G2x8, 0, 6, show("MOV"), false, "", {}, 0, 6,
       ".|.|.|.|.|.|InstrStart;|InstrOperand1;InstrEnd;\n.|.|.|.|.|.|.|.\n", 0},
      {"box of one cell", G2x8, 0, 3, show("END"), true, "", {}, 0, 3,
       ".|.|.|HLine;|HLine;|HLine;|HLine;|InstrStart;InstrEnd;\n.|.|.|.|.|.|.|.\n", 1},
      {"label", G2x8, 1, 3, show("P"), true, "", {}, 1, 3, ".|.|.|.|.|.|.|.\n.|.|Label;|.|.|.|.|.\n", 1},
      {"unknown", G2x8, 0, 3, show("NOSUCH"), false, "", {}, 0, 3, none, 1},
      {"horizontal line on an operand cell", ".|.|.|B|TS LD=|T1 D0|T2,TE K5|.\n" + Empty(1, 8), 0, 3, hline(0, 5), true,
       "", {}, 0, 3, ".|.|.|.|.|HLine;|.|.\n.|.|.|.|.|.|.|.\n", 0},
      {"vertical line", G2x8, 0, 3, vline(0, 4), true, "", {}, 0, 3, ".|.|.|.|VLine1;|.|.|.\n.|.|.|.|VLine2;|.|.|.\n",
       1},
      {"vertical line on the last row", G2x8, 0, 3, vline(1, 4), true, "", {}, 0, 3,
       ".|.|.|.|.|.|.|.\n.|.|.|.|VLine1;|.|.|.\n", 0},
      {"vertical line in the first ladder column", G2x8, 0, 3, vline(0, 3), true, "", {}, 0, 3, none, 1},
  });
  // A contact preview in the last column, which is not allowed, followed by a vertical line
  // preview at (0, 5); after both, the flag is false.
  TLadderPlainGrid grid(2, 8);
  grid.LDCol = 7;
  ShowVirtualInstruction(grid, I("LD"));
  ShowVirtualVLine(grid, 0, 5);
  ASSERT_FALSE(grid.LDPlacementAllowed);
  // Row 0's previews go, VLine2 in row 1 stays, and placement is allowed again.
  ClearVirtualInstructions(grid, 0);
  EXPECT_EQ(LadderLayerPicture(grid, 4), ".|.|.|.|.|.|.|.\n.|.|.|.|.|VLine2;|.|.\n");
  EXPECT_TRUE(grid.LDPlacementAllowed);
  ClearVirtualInstructions(grid, 9); // outside: nothing to empty
  EXPECT_TRUE(grid.LDPlacementAllowed);
}

// Row 0 holds label P 1 in column 2, the comparison LD= over 3–5 starting on the rail, and a MOV
// box over 6–8. Row 1 holds the rail, a lower line end with a line at 4, and a contact at 5.
TEST(LadderGridEditing, PlacementAndSpaceChecks) {
  TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|L P 1|B,TS LD=|T1 D0|T2,TE K5|IS MOV|I1 K1|I2,IE D0
    .|.|.|B|V2,-|LD X0|.|.|.
  )");
  struct TCase {
    int Row, Col;
    uint8_t Kind;
    bool Allowed;
  };
  // On the comparison start (0, 3) only the two vertical kinds are allowed; its operand cells and
  // the box refuse every kind tried. The label column (0, 2) accepts a contact check. The cells
  // (2, 3), (0, 9), (-1, 3) and (0, -1) lie outside the 2×9 grid.
  const std::vector<TCase> cases = {
      {0, 3, ckLD, false},   {0, 3, ckOUT, false},  {0, 3, ckHLine, false}, {0, 3, ckINV, false},
      {0, 3, ckLDP, false},  {0, 3, ckVLine2, true}, {1, 3, ckLD, true},
      {0, 3, ckVLine1, true}, {0, 4, ckLD, false},  {0, 5, ckVLine2, false}, {0, 6, ckLD, false},
      {0, 7, ckHLine, false}, {0, 8, ckOUT, false}, {1, 4, ckINV, true},    {1, 5, ckHLine, true},
      {0, 2, ckLD, true},    {2, 3, ckLD, false},   {0, 9, ckLD, false},    {-1, 3, ckLD, false},
      {0, -1, ckLD, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col) + " kind " + std::to_string(c.Kind));
    grid.Messages.clear();
    // CanPlaceElement gives the same answer both times. With false it adds no message; with true,
    // a refusal adds exactly Impossible and an allowed placement adds nothing.
    EXPECT_EQ(CanPlaceElement(grid, c.Row, c.Col, c.Kind, false), c.Allowed);
    EXPECT_TRUE(grid.Messages.empty());
    EXPECT_EQ(CanPlaceElement(grid, c.Row, c.Col, c.Kind, true), c.Allowed);
    EXPECT_EQ(grid.Messages, c.Allowed ? std::vector<std::string>{} : std::vector<std::string>{Impossible});
  }

  // Quiet checks never change the grid and never speak.
  const std::string before = LadderPicture(grid);
  struct TSpace {
    int Row, Col;
    const char *Name;
    bool Fits;
  };
  // Row 1: a contact fits at 3 and on the line cell 4, but not on the contact at 5 or in the last
  // column 8. OUT and MOV fit from 6 but not from 3, with LD X0 at 5 in the way. LD= from 4 would
  // cover column 5. A label fits on row 1 but not row 0, which already has P 1. Row 3 is outside
  // the grid.
  const std::vector<TSpace> spaces = {
      {1, 3, "LD", true},     {1, 4, "LD", true},   {1, 5, "LD", false},  {1, 8, "LD", false},
      {1, 3, "OUT", false},   {1, 6, "OUT", true},  {1, 3, "MOV", false}, {1, 6, "MOV", true},
      {1, 4, "LD=", false},   {1, 6, "LD=", false}, {0, 3, "P", false},   {1, 3, "P", true},
      {1, 3, "Unknown", false}, {3, 3, "LD", false},
  };
  for (const TSpace &s : spaces) {
    SCOPED_TRACE(std::to_string(s.Row) + "," + std::to_string(s.Col) + " " + s.Name);
    // CheckSpaceForInstruction checks from the current cell, so each case sets LDRow and LDCol
    // first.
    grid.LDRow = s.Row;
    grid.LDCol = s.Col;
    grid.Messages.clear();
    EXPECT_EQ(CheckSpaceForInstruction(grid, I(s.Name), true), s.Fits);
    EXPECT_TRUE(grid.Messages.empty());
  }
  EXPECT_EQ(LadderPicture(grid), before);
}

TEST(LadderGridEditing, MotorCommandDescriptions) {
  TLadderRegisterTable registers;
  registers.Rows = {{"D376", "RUN/MOVE COMMAND", 16},
                    {"D366", "MICROSTEP", 16},
                    {"D357", "MAX SPEED", 32},
                    {"D382", "CALCULATE MIN SPEED", 1},
                    {"D361", "ACCEL", 16}};
  struct TCase {
    const char *Name, *Op1, *Op2;
    const char *Layer1, *Layer3;
    const char *Caption1, *Caption2; // layer 2 of the two operand cells
  };
  // Each box goes in from the rail and lands in columns 5–7, operands in 6 and 7. For D376 and
  // D366, layer 3 gets Set text and layer 1 the command or microstep text. When that text is empty
  // (K11, K6), layer 1 falls back to the Set text. For D361, and for D357 under DMOV, only layer 1
  // gets the Set text. A source register is named by its description (D382). Where no layer text
  // is expected, a described operand register gets its description as caption.
  const std::vector<TCase> cases = {
      {"MOV", "K7", "D376", "GO_UNTIL; H_STOP", "Set RUN/MOVE COMMAND = K7", "", ""},
      {"MOV", "K3", "D376", "MOVE to TARGET_POS", "Set RUN/MOVE COMMAND = K3", "", ""},
      {"MOV", "3", "D376", "MOVE to TARGET_POS", "Set RUN/MOVE COMMAND = 3", "", ""},
      {"MOV", "K10", "D376", "GO_UNTIL; FRONT_RELEASE", "Set RUN/MOVE COMMAND = K10", "", ""},
      {"MOV", "K11", "D376", "Set RUN/MOVE COMMAND = K11", "Set RUN/MOVE COMMAND = K11", "", ""},
      {"MOV", "K8", "D366", "MICROSTEPPING 1/256", "Set MICROSTEP = K8", "", ""},
      {"MOV", "K6", "D366", "Set MICROSTEP = K6", "Set MICROSTEP = K6", "", ""},
      {"MOV", "K100", "D361", "Set ACCEL = K100", "", "", ""},
      {"MOV", "D382", "D361", "Set ACCEL = CALCULATE MIN SPEED", "", "", ""},
      {"DMOV", "K500", "D357", "Set MAX SPEED = K500", "", "", ""},
      {"MOV", "K1", "D357", "", "", "", "MAX SPEED"},
      {"DMOV", "D357", "D361", "", "", "MAX SPEED", "ACCEL"},
      {"MOV", "K1", "D0", "", "", "", ""},
  };
  // A fresh grid for each case, so no description is left over from the previous one.
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " " + c.Op1 + " " + c.Op2);
    TLadderPlainGrid grid(2, 8);
    grid.RegisterMap = &registers;
    grid.LDCol = 3;
    ASSERT_TRUE(InsertInstruction(grid, I(c.Name), c.Op1, c.Op2, "", ""));
    for (int col = 5; col <= 7; ++col) {
      EXPECT_EQ(grid.Cell(0, col).Layers[1], c.Layer1) << col;
      EXPECT_EQ(grid.Cell(0, col).Layers[3], c.Layer3) << col;
    }
    EXPECT_EQ(grid.Cell(0, 6).Layers[2], c.Caption1);
    EXPECT_EQ(grid.Cell(0, 7).Layers[2], c.Caption2);
  }
  // Without a register map no description is written.
  TLadderPlainGrid grid(2, 8);
  ASSERT_TRUE(InsertInstruction(grid, I("MOV"), "K3", "D376", "", ""));
  EXPECT_EQ(grid.Cell(0, 5).Layers[1], "");
}

TEST(LadderGridEditing, CommandTexts) {
  // MotionCommandText accepts a decimal number with or without a leading K. 0 and K0 both give
  // RUN. A lone K, trailing characters, another letter, a leading zero, an empty operand, a
  // negative number and a number without a text (K11) all give the empty string.
  const std::vector<std::pair<const char *, const char *>> motion = {
      {"0", "RUN"}, {"K0", "RUN"}, {"K1", "MOVE OFFSET by TARGET_POS"}, {"2", "MOVE SHORT_WAY to TARGET_POS"},
      {"K4", "GO HOME"}, {"K5", "GO_UNTIL; S_STOP"}, {"K6", "GO_UNTIL; FRONT; S_STOP"}, {"K8", "GO_UNTIL; FRONT; H_STOP"},
      {"K9", "GO_UNTIL; RELEASE"}, {"K11", ""}, {"K", ""}, {"K3x", ""}, {"D3", ""}, {"03", ""}, {"", ""}, {"K-1", ""},
  };
  for (const auto &[op, text] : motion) EXPECT_EQ(MotionCommandText(op), text) << op;
  // Step n gives MICROSTEPPING 1/2^n, for example K3 gives 1/8 and 8 gives 1/256. 6 and 9 have no
  // text, and the K is optional as for motion commands.
  const std::vector<std::pair<const char *, const char *>> micro = {
      {"0", "MICROSTEPPING 1/1"}, {"K1", "MICROSTEPPING 1/2"}, {"K2", "MICROSTEPPING 1/4"}, {"K3", "MICROSTEPPING 1/8"},
      {"K4", "MICROSTEPPING 1/16"}, {"K5", "MICROSTEPPING 1/32"}, {"6", ""}, {"K6", ""},
      {"K7", "MICROSTEPPING 1/128"}, {"8", "MICROSTEPPING 1/256"}, {"K9", ""},
  };
  for (const auto &[op, text] : micro) EXPECT_EQ(MicrostepText(op), text) << op;
}

TEST(LadderGridEditing, InsertSingleInstruction) {
  // The F text uses "." whatever the locale.
  const char *oldLocale = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale with a null locale only reports the current one. Its string may be overwritten by
  // the next setlocale call, so it is copied into saved before the locale is changed.
  const std::string saved = oldLocale ? oldLocale : "C";
  // If this locale is not installed the call fails and leaves the locale as it was, so the cases
  // then run in the current locale.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct TCase {
    const char *Line;
    const char *Picture;
  };
  const std::vector<TCase> cases = {
      {"LD X17", ".|.|.|B,LD X17|.|.|.|.\n.|.|.|B|.|.|.|.\n"},
      {"LDI M5A1", ".|.|.|B,LDI M5A1|.|.|.|.\n.|.|.|B|.|.|.|.\n"},
      {"MOV K5@A1 D10B2", ".|.|.|B,-|-|IS MOV|I1 K5@A1|I2,IE D10B2\n.|.|.|B|.|.|.|.\n"},
      {"DMOV F1.5 D0", ".|.|.|B,-|-|IS DMOV|I1 F1.5|I2,IE D0\n.|.|.|B|.|.|.|.\n"},
      {"MOV H1F D0", ".|.|.|B,-|-|IS MOV|I1 H1F|I2,IE D0\n.|.|.|B|.|.|.|.\n"},
      {"P 5", ".|.|L P 5|B|.|.|.|.\n.|.|.|B|.|.|.|.\n"},
      {"END", ".|.|.|B,-|-|-|-|IS,IE END\n.|.|.|B|.|.|.|.\n"},
  };
  // Each line is assembled to bytes, decoded back into an instruction, and inserted into a fresh
  // 2×8 grid. The picture shows the operand text rebuilt from the decoded operands, such as F1.5
  // with a point and H1F in hex.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Line);
    TStrToPort bytes;
    ASSERT_EQ(AssembleILLine(c.Line, bytes), AsmOk);
    TSingleInstruction instruction;
    ASSERT_TRUE(DecodeStrToPort(bytes, instruction));
    TLadderPlainGrid grid(2, 8);
    EXPECT_TRUE(InsertSingleInstruction(grid, instruction));
    EXPECT_EQ(LadderPicture(grid), c.Picture);
  }
  // Restores the numeric locale saved above, so later tests run as before.
  std::setlocale(LC_NUMERIC, saved.c_str());

  // An operand that fails its check inserts nothing.
  TSingleInstruction bad;
  // Copies only the TInstructions part of LD's table entry into bad, then gives it a single K5
  // operand.
  static_cast<TInstructions &>(bad) = I("LD");
  bad.Operands = {TSingleOperand{OpTypeK, 5, OpTypeNull, 0}};
  TLadderPlainGrid grid(2, 8);
  // The refused operand leaves the grid exactly as an empty 2×8 picture.
  EXPECT_FALSE(InsertSingleInstruction(grid, bad));
  EXPECT_EQ(LadderPicture(grid), Empty(2, 8));
  // A null operand prints as nothing. H 10 prints as H0A. X 15 prints as X17, since 15 is 17 in
  // octal, the same X17 the assembled LD X17 shows.
  EXPECT_EQ(LadderOperandText(TSingleOperand{OpTypeNull, 3, OpTypeNull, 0}), "");
  EXPECT_EQ(LadderOperandText(TSingleOperand{OpTypeH, 10, OpTypeNull, 0}), "H0A");
  EXPECT_EQ(LadderOperandText(TSingleOperand{OpTypeX, 15, OpTypeNull, 0}), "X17");
}
