// The ladder grid's layout, cell queries and the plain grid's text picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LadderGridModel.h"
#include "LadderPlainGrid.h"

namespace {

// A one-row grid of 8 columns whose column 4 holds the kinds.
TLadderPlainGrid OneCell(const std::string &kinds, int col = 4) {
  // The constructor takes rows and then columns, so this is one row of eight columns; Layers[0]
  // holds the kind names, each ending in ';'.
  TLadderPlainGrid grid(1, 8);
  grid.LDCells(0, col).Layers[0] = kinds;
  return grid;
}

} // namespace

TEST(LadderGridModel, LayoutConstants) {
  EXPECT_EQ(FirstLadderColumn, 3);
  EXPECT_EQ(LabelColumn, 2);
  EXPECT_EQ(MinLadderColumns, 4);
  EXPECT_EQ(MinColumnsForDelete, 6);
  EXPECT_EQ(MaxLadderColumns, 30);
  // The default grid is five rows of fifteen columns, and each row holds only the rail (B, the
  // CommonBus kind) in the first ladder column.
  const TLadderPlainGrid grid;
  EXPECT_EQ(LadderPicture(grid), ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n"
                                     ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n"
                                     ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n"
                                     ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n"
                                     ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n");
  // The current cell starts on the rail of row 0, in FirstLadderColumn.
  EXPECT_EQ(grid.LDCol, 3);
  EXPECT_EQ(grid.LDRow, 0);
  // An empty string from CheckLadderInvariants means no rule is broken; otherwise it names the
  // problem found, as the Invariants cases show.
  EXPECT_EQ(CheckLadderInvariants(grid), "");
}

// Every predicate of one cell, by its kinds (in ladder column 4).
TEST(LadderGridModel, ConnectionMaskAndPredicates) {
  // Empty is true for line-only kinds (CommonBus, HLine, VLine2) and for a Label outside its
  // column, so only elements make a cell non-empty. Comparison (Trans) cells count both as
  // contacts and as instruction cells, while INV is a contact that is not a plain contact.
  struct TCase {
    const char *Kinds;
    uint8_t Mask;
    bool HasInstruction, HasContact, HasINV, PlainContact, InstructionCell, StartCell, Empty, ContactOrHLine;
  };
  const std::vector<TCase> cases = {
      // kinds                        mask  instr  contact inv    plain  icell  start  empty  c/h
      {"",                            0x00, false, false, false, false, false, false, true,  false},
      {"CommonBus;",                  0x06, false, false, false, false, false, false, true,  false},
      {"CommonBus;HLine;",            0x07, false, false, false, false, false, false, true,  true},
      {"HLine;",                      0x01, false, false, false, false, false, false, true,  true},
      {"VLine1;VLine2;LDI;",          0x2E, false, true,  false, true,  false, false, false, true},
      {"LD;",                         0x28, false, true,  false, true,  false, false, false, true},
      {"LDP;",                        0x28, false, true,  false, true,  false, false, false, true},
      {"INV;",                        0x28, false, true,  true,  false, false, false, false, true},
      {"OUT;",                        0x30, true,  false, false, false, false, false, false, false},
      {"InstrStart;",                 0x30, true,  false, false, false, true,  true,  false, false},
      {"InstrOperand2;InstrEnd;",     0x30, true,  false, false, false, true,  false, false, false},
      {"TransStart;",                 0x28, false, true,  false, true,  true,  true,  false, true},
      {"TransOperand2;TransEnd;",     0x28, false, true,  false, true,  true,  false, false, true},
      {"VLine2;",                     0x04, false, false, false, false, false, false, true,  false},
      {"Label;",                      0x00, false, false, false, false, false, false, true,  false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Kinds);
    const TLadderPlainGrid grid = OneCell(c.Kinds);
    EXPECT_EQ(GetCellConnections(grid, 0, 4), c.Mask);
    EXPECT_EQ(CellHasInstruction(grid, 0, 4), c.HasInstruction);
    EXPECT_EQ(CellHasContact(grid, 0, 4), c.HasContact);
    EXPECT_EQ(CellHasINV(grid, 0, 4), c.HasINV);
    EXPECT_EQ(CellHasPlainContact(grid, 0, 4), c.PlainContact);
    EXPECT_EQ(IsInstructionCell(grid, 0, 4), c.InstructionCell);
    EXPECT_EQ(IsInstructionStartCell(grid, 0, 4), c.StartCell);
    // The two vertical-half predicates have no column of their own; they must agree with the
    // expected mask, so the mask table fixes them too.
    EXPECT_EQ(CellHasVLine1(grid, 0, 4), (c.Mask & cmVLine1) != 0);
    EXPECT_EQ(CellHasVLine2(grid, 0, 4), (c.Mask & cmVLine2) != 0);
    EXPECT_EQ(IsCellEmpty(grid, 0, 4), c.Empty);
    EXPECT_EQ(IsContactOrHLine(grid, 0, 4), c.ContactOrHLine);
    // The same kinds in the label column are outside the diagram.
    const TLadderPlainGrid label = OneCell(c.Kinds, 2);
    EXPECT_EQ(GetCellConnections(label, 0, 2), 0);
    EXPECT_TRUE(IsCellEmpty(label, 0, 2));
    EXPECT_FALSE(IsInstructionCell(label, 0, 2));
    EXPECT_FALSE(CellHasINV(label, 0, 2));
  }
}

TEST(LadderGridModel, OutsideTheDiagram) {
  const TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|L P 1|B,LD X0|LD X1|OUT Y0
    .|.|.|B,INV|-|.
  )");
  // The picture is two rows by six columns, so rows -1 and 2 and columns -1 and 6 fall outside it,
  // while columns 0 and 2 are margin and label columns; every query treats each of these as an
  // empty cell rather than failing.
  for (const auto &[row, col] : std::vector<std::pair<int, int>>{{-1, 3}, {2, 3}, {0, 6}, {0, -1}, {0, 2}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
    EXPECT_EQ(GetCellConnections(grid, row, col), 0);
    EXPECT_FALSE(CellHasInstruction(grid, row, col));
    EXPECT_FALSE(CellHasContact(grid, row, col));
    EXPECT_FALSE(CellHasINV(grid, row, col));
    EXPECT_FALSE(CellHasPlainContact(grid, row, col));
    EXPECT_FALSE(IsInstructionCell(grid, row, col));
    EXPECT_FALSE(IsInstructionStartCell(grid, row, col));
    EXPECT_FALSE(CellHasVLine1(grid, row, col));
    EXPECT_FALSE(CellHasVLine2(grid, row, col));
    EXPECT_TRUE(IsCellEmpty(grid, row, col));
    EXPECT_FALSE(IsContactOrHLine(grid, row, col));
  }
  // Every cell of the first ladder column has both vertical halves, rail or not.
  TLadderPlainGrid noRail = GridFromPicture(".|.|.|.|.\n");
  EXPECT_TRUE(CellHasVLine1(noRail, 0, 3));
  EXPECT_TRUE(CellHasVLine2(noRail, 0, 3));
  // Column 4 has no line kinds and reports no vertical half, so the rule holds for the first
  // ladder column only.
  EXPECT_FALSE(CellHasVLine1(noRail, 0, 4));
}

TEST(LadderGridModel, ElementKind) {
  struct TCase {
    const char *Kinds;
    int Col;
    bool Found;
    uint8_t Kind;
  };
  // Line kinds (HLine, CommonBus) give no element kind, and an End marker does not replace the
  // operand or start kind it sits beside.
  const std::vector<TCase> cases = {
      {"VLine1;LDI;", 4, true, ckLDI},
      {"CommonBus;LDP;", 3, true, ckLDP},
      {"LDF;", 4, true, ckLDF},
      {"LD;", 4, true, ckLD},
      {"INV;", 4, true, ckINV},
      {"OUT;", 4, true, ckOUT},
      {"TransOperand2;TransEnd;", 4, true, ckTransOperand2},
      {"TransStart;", 4, true, ckTransStart},
      {"InstrOperand4;InstrEnd;", 4, true, ckInstrOperand4},
      {"InstrStart;InstrEnd;", 4, true, ckInstrStart},
      {"Label;", 2, true, ckLabel}, // the label column is read too
      {"HLine;", 4, false, 0},
      {"CommonBus;", 3, false, 0},
      {"", 4, false, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Kinds);
    const TLadderPlainGrid grid = OneCell(c.Kinds, c.Col);
    // The kind starts at 99 so the check shows that a miss writes 0 rather than leaving the old
    // value.
    uint8_t kind = 99;
    EXPECT_EQ(GetCellElementKind(grid, 0, c.Col, kind), c.Found);
    EXPECT_EQ(kind, c.Kind);
  }
  const TLadderPlainGrid grid = OneCell("LD;");
  uint8_t kind = 99;
  EXPECT_FALSE(GetCellElementKind(grid, -1, 4, kind));
  EXPECT_EQ(kind, 0);
  // Column 8 lies just past the eight columns of the grid; the kind is not checked again after
  // this call.
  EXPECT_FALSE(GetCellElementKind(grid, 0, 8, kind));
}

TEST(LadderGridModel, InstructionStartOffset) {
  const TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|.|B,-|IS X|I1|I2|I3|I4,IE|LD X0|-
    .|.|.|B,I4|I3|I2|I1|-|IS X|T1|T2,TE
    .|.|.|B,TS LD=|T1 D0|T2,TE K5|-|-|-|-|-
  )");
  // Row 0 has its IS at column 4, so the offset is the distance back to it: I4 at column 8 gives
  // 4, the start itself 0, and the LD and HLine after the end 0.
  const std::vector<std::pair<int, uint8_t>> row0 = {{3, 0}, {4, 0}, {5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 0}, {10, 0}};
  for (const auto &[col, offset] : row0) EXPECT_EQ(GetInstructionStartOffset(grid, 0, col), offset) << col;
  // Operand cells with no start within four cells, near the first ladder column: never left of it.
  for (int col = 3; col <= 6; ++col) EXPECT_EQ(GetInstructionStartOffset(grid, 1, col), 0) << col;
  // T1 at column 9 measures back to the IS at column 8, so a comparison operand also counts from
  // an instruction start.
  EXPECT_EQ(GetInstructionStartOffset(grid, 1, 9), 1);
  EXPECT_EQ(GetInstructionStartOffset(grid, 1, 10), 2);
  // Row 2 has a TS at column 3, so its two operands give 1 and 2, and the TS itself gives 0.
  EXPECT_EQ(GetInstructionStartOffset(grid, 2, 4), 1);
  EXPECT_EQ(GetInstructionStartOffset(grid, 2, 5), 2);
  EXPECT_EQ(GetInstructionStartOffset(grid, 2, 3), 0);
  // Row -1 and column 11, past the eleven columns of the grid, both give 0.
  EXPECT_EQ(GetInstructionStartOffset(grid, -1, 5), 0);
  EXPECT_EQ(GetInstructionStartOffset(grid, 0, 11), 0);
}

TEST(LadderGridModel, InstructionAtCell) {
  TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|L P 12|B,LD X0|V1,LDI X1|IS MOV|I1 K1|I2,IE D0
    .|.|L|B,TS LD=|T1 D0|T2,TE K5|INV|OUT Y0
    .|.|.|B,-|IS FOO|I1 K1|I2,IE D0|.
    .|.|.|B,I2|-|-|-|.
  )");
  struct TCase {
    int Row, Col;
    bool Found;
    const char *Name;
    int EndRow, EndCol; // the current cell afterwards (starts at (3, 7))
  };
  const std::vector<TCase> cases = {
      {0, 3, true, "LD", 3, 7},    {0, 4, true, "LDI", 3, 7},   {1, 6, true, "INV", 3, 7},
      {1, 7, true, "OUT", 3, 7},   {0, 2, true, "P", 3, 7},     {1, 2, false, "Unknown", 3, 7},
      {0, 5, true, "MOV", 0, 5},   {0, 6, true, "MOV", 0, 5},   {0, 7, true, "MOV", 0, 5},
      {1, 3, true, "LD=", 1, 3},   {1, 5, true, "LD=", 1, 3},   {2, 5, false, "Unknown", 3, 7},
      {2, 4, false, "Unknown", 3, 7}, {3, 3, false, "Unknown", 3, 7}, {0, 1, false, "Unknown", 3, 7},
      {4, 3, false, "Unknown", 3, 7},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col));
    // The call can move the current cell, so the cell and LDInstrStartCol are reset before each
    // case.
    grid.LDRow = 3;
    grid.LDCol = 7;
    grid.LDInstrStartCol = -1;
    TInstructions instruction;
    instruction.Name = "stale";
    // Single-cell elements and a label with text are found without moving the current cell. A
    // multi-cell instruction is found from any of its cells and moves the current cell to its
    // start, setting LDInstrStartCol to that column. A miss replaces Name with "Unknown" and
    // leaves the current cell alone; misses include the name FOO, an operand with no start, a
    // label with no text, a margin cell and a row past the grid.
    EXPECT_EQ(GetInstructionAtCell(grid, c.Row, c.Col, instruction), c.Found);
    EXPECT_EQ(instruction.Name, c.Name);
    EXPECT_EQ(grid.LDRow, c.EndRow);
    EXPECT_EQ(grid.LDCol, c.EndCol);
    // LDInstrStartCol is checked only in the cases that move the current cell.
    if (c.EndCol != 7) {
      EXPECT_EQ(grid.LDInstrStartCol, c.EndCol);
    }
  }
}

TEST(LadderGridModel, CellLineKinds) {
  const TLadderPlainGrid grid = GridFromPicture(R"(
    .|.|.|B,LD X0|V1,V2,LD X1|V2,-|V1|-
    .|.|.|B|.|.|.|.
  )");
  // Only CommonBus and the vertical lines are reported; element kinds and the HLine (-) are left
  // out, so column 7 gives an empty string.
  EXPECT_EQ(GetCellLineKinds(grid, 0, 3), "CommonBus;");
  EXPECT_EQ(GetCellLineKinds(grid, 0, 4), "VLine1;VLine2;");
  EXPECT_EQ(GetCellLineKinds(grid, 0, 5), "VLine2;");
  EXPECT_EQ(GetCellLineKinds(grid, 0, 6), "VLine1;");
  EXPECT_EQ(GetCellLineKinds(grid, 0, 7), "");
}

TEST(LadderGridModel, FindRowByCellText) {
  // Ten rows by twelve columns; SetCellText takes the column first and the row second, the reverse
  // of LDCells and Cell.
  TLadderPlainGrid grid(10, 12);
  grid.SetCellText(9, 2, "END");   // column 9: within the last five (7..11)
  grid.SetCellText(11, 6, "END");
  grid.SetCellText(6, 4, "END");   // column 6: not searched
  grid.SetCellText(2, 8, "FEND");  // label column: never searched
  struct TCase {
    const char *Text;
    int Direction, Start, Row;
  };
  // Direction 0 searches down from Start and 1 searches up, Start included, and the first exact,
  // case-sensitive match wins; for example, up from 9 finds row 6 before row 2. A Start below 0
  // begins at row 0 going down and at the last row going up. A Start past the end is clamped to
  // the last row, so down from 1000 finds nothing until row 9 holds the text. Any other direction
  // gives -1.
  const std::vector<TCase> cases = {
      {"END", 0, 0, 2},  {"END", 0, 3, 6},   {"END", 0, 7, -1}, {"END", 1, 9, 6},   {"END", 1, 5, 2},
      {"END", 1, -1, 6}, {"END", 0, -5, 2},  {"END", 0, 1000, -1}, {"END", 1, 1000, 6},
      {"FEND", 0, 0, -1}, {"end", 0, 0, -1}, {"END", 2, 0, -1}, {"END", -1, 0, -1},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(FindRowByCellText(grid, c.Text, c.Direction, c.Start), c.Row) << c.Text << " " << c.Direction << " " << c.Start;
  // A start row of 1000 on a ten-row grid starts at row 9.
  grid.SetCellText(10, 9, "X");
  EXPECT_EQ(FindRowByCellText(grid, "X", 0, 1000), 9);

  // With six columns the last five would reach the label column: it is never searched.
  TLadderPlainGrid narrow = GridFromPicture(R"(
    .|.|L P 1|B|.|.
    .|.|.|B|. P 1|.
  )");
  // The label cell at column 2 also reads "P 1", yet only column 4 of row 1 matches, and once that
  // is cleared nothing does.
  EXPECT_EQ(FindRowByCellText(narrow, "P 1", 0, 0), 1);
  narrow.SetCellText(4, 1, "");
  EXPECT_EQ(FindRowByCellText(narrow, "P 1", 0, 0), -1);
}

// ---------------------------------------------------------------------------------------------
// The picture

TEST(LadderPicture, RoundTripAndShortNames) {
  // Cells are split on '|', a cell's short names are joined with ',', and text follows a blank. A
  // backslash escapes '|', and kinds in angle brackets are kept verbatim, even an unknown name or
  // one without its final ';'.
  const std::string picture =
      ".|.|L P 1|B,LD X0|V1,-|TS LD\\||T1 D0|T2,TE K5|OUT Y0\n"
      ".|.|.|B,LDI X1|V2,LDF X2|LDP X3|INV|IS MOV|I1,IE K1\n"
      ".|.|. stray|<CommonBus;LD> X9|<Foo;>|I2|I3|I4|IE\n";
  const TLadderPlainGrid grid = GridFromPicture(picture);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.ColCount(), 9);
  // Each short name expands to its full kind with a trailing ';', so B,LD becomes two kinds.
  EXPECT_EQ(grid.Cell(0, 3).Layers[0], "CommonBus;LD;");
  EXPECT_EQ(grid.CellText(5, 0), "LD|");
  EXPECT_EQ(grid.Cell(0, 7).Layers[0], "TransOperand2;TransEnd;");
  // CellText also takes the column first, so (2, 0) is the label cell of row 0.
  EXPECT_EQ(grid.CellText(2, 0), "P 1");
  EXPECT_EQ(grid.Cell(0, 2).Layers[0], "Label;");
  EXPECT_EQ(grid.CellText(2, 2), "stray");
  EXPECT_EQ(grid.Cell(2, 3).Layers[0], "CommonBus;LD");
  EXPECT_EQ(grid.Cell(2, 4).Layers[0], "Foo;");
  // Printing gives back the same text, so the printer chooses the short names where they exist and
  // the angle-bracket form for anything else.
  EXPECT_EQ(LadderPicture(grid), picture);
  // Indented, with the blank lines a raw string brings, and CR LF.
  EXPECT_EQ(LadderPicture(GridFromPicture("\n   .|.|.|B\r\n\t.|.|.|B\n  ")), ".|.|.|B\n.|.|.|B\n");
}

TEST(LadderPicture, Escapes) {
  TLadderPlainGrid grid(1, 5);
  grid.SetCellText(4, 0, "a|b\\c\nd");
  grid.LDCells(0, 4).Layers[0] = "x>y|";
  const std::string picture = LadderPicture(grid);
  // The text escapes '|', backslash and newline. Kinds with no short name are printed inside angle
  // brackets, with '>' and '|' escaped.
  EXPECT_EQ(picture, ".|.|.|B|<x\\>y\\|> a\\|b\\\\c\\nd\n");
  const TLadderPlainGrid back = GridFromPicture(picture);
  EXPECT_EQ(back.CellText(4, 0), "a|b\\c\nd");
  EXPECT_EQ(back.Cell(0, 4).Layers[0], "x>y|");
  grid.LDCells(0, 4).Layers[2] = "MAX SPEED";
  // LadderLayerPicture prints the chosen layer's plain text per cell, with '.' where it is empty;
  // the rail cell's layer 2 is empty.
  EXPECT_EQ(LadderLayerPicture(grid, 2), ".|.|.|.|MAX SPEED\n");
}

TEST(LadderPicture, BadPictures) {
  const std::vector<const char *> bad = {
      "",                         // nothing
      "\n\n",                     // nothing but blank lines
      ".|.|.|B\n.|.|.\n",         // rows differ
      ".|.|.|B,XX\n",             // unknown short name
      ".|.|.|B,\n",               // empty item
      ".|.|.|<CommonBus;\n",      // raw kinds not closed
      ".|.|.|<CommonBus;>X0\n",   // text must follow a blank
      ".|.|.|B X\\\n",            // escape at the end
      ".|.|.|B\n\n.|.|.|B\n",     // blank line inside
      ".|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.|.\n", // 31 columns
  };
  for (const char *picture : bad) {
    // Each failing parse must leave the target grid as it was and give a non-empty error, so the
    // grid is seeded with two rows and an LD to check that.
    TLadderPlainGrid grid(2, 6);
    grid.LDCells(0, 4).Layers[0] = "LD;";
    std::string error;
    EXPECT_FALSE(ParseLadderPicture(picture, grid, &error)) << picture;
    EXPECT_FALSE(error.empty()) << picture;
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 4).Layers[0], "LD;"); // unchanged
  }
  // GridFromPicture reports a failed parse, here the unknown short name X, by throwing
  // std::invalid_argument.
  EXPECT_THROW(GridFromPicture(".|X\n"), std::invalid_argument);
}

TEST(LadderPicture, Invariants) {
  // Each call returns the text of the problem found: a row without the rail in the first ladder
  // column, kinds that are unknown or lack their final ';', kinds in a margin column such as
  // column 1, or a grid too narrow to reach a ladder column.
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|.|L P 1|B,LD X0|-\n")), "");
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|.|.|B\n.|.|.|LD X0\n")), "row 1: no rail");
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|.|.|B|<LD>\n")), "row 0 col 4: bad kinds \"LD\"");
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|.|.|B|<Foo;>\n")), "row 0 col 4: bad kinds \"Foo;\"");
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|-|.|B|.\n")), "row 0 col 1: kinds in a margin column");
  EXPECT_EQ(CheckLadderInvariants(GridFromPicture(".|.|.\n")), "no ladder column");
}
