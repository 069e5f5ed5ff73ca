// Motor-command blocks on the plain ladder grid: the entry contact and the box of each kind of
// register, joined blocks, the parallel-branch refusal, a box that does not fit, clamped
// values, octal X and Y operands, and the interruption elements with FEND placed before END,
// in an empty last row or in an appended row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LadderFile.h"
#include "LadderEditorCommands.h"
#include "LadderGridEditing.h"
#include "LadderMotorBlocks.h"
#include "LadderPlainGrid.h"

namespace {

// Looks an instruction up by name in a table built on the first call; the function-local static
// keeps that table alive until the program ends, so the returned reference stays valid in every
// test.
const TInstructions &I(std::string_view name) {
  static const auto table = InstructionTable();
  return FindInstructionByName(*table, name);
}

// Parses a picture and prints it again, so an expected picture written indented in a raw string
// compares with LadderPicture(Grid) in exactly the form LadderPicture prints.
std::string Normalised(const std::string &picture) { return LadderPicture(GridFromPicture(picture)); }

// Register rows as the tests use them: a name, a D number, a width, then the lowest and highest
// value a typed value is clamped to. In the pictures width 16 gives MOV and 32 gives DMOV: MAX
// SPEED with "3000" becomes DMOV K3000 D357, and ACCEL with "3000" is clamped to K1000.
const TMotorBlockRegister Accel{"ACCEL", 361, 16, 1, 1000};
const TMotorBlockRegister Decel{"DECEL", 362, 16, 1, 1000};
const TMotorBlockRegister MaxSpeed{"MAX SPEED", 357, 32, 8, 120000};
// The lower bound is -2147483647, not -2147483648, so "-2147483648" is clamped up by one, as the
// ClampNumberText case below shows.
const TMotorBlockRegister TargetPos{"TARGET POS", 372, 32, -2147483647, 2147483647};
const TMotorBlockRegister Direction{"DIRECTION", 382, 1, 0, 1};
// With register number 0 and width 1, these rows place a box holding only their name, with no MOV
// and no value. An empty value text is accepted for them, unlike for ACCEL.
const TMotorBlockRegister Spin{"SPIN", 0, 1, 1, 1};
const TMotorBlockRegister Torque{"TORQUE", 0, 1, 1, 1};
// Width 0: AddMotorCommandBlock skips this row without drawing anything or adding a message.
const TMotorBlockRegister NoWidth{"STATUS", 0, 0, 0, 0};

// Fixture for the motor and interruption tests. It holds a register table naming seven D registers
// and a grid that reads names and widths through a pointer to that table. It also holds the entry
// state that carries the contact and the join state from one AddMotorCommandBlock call to the
// next.
class MotorBlocks : public ::testing::Test {
protected:
  MotorBlocks() {
    Registers.Rows = {{"D361", "ACCEL", 16},      {"D362", "DECEL", 16},
                      {"D357", "MAX SPEED", 32},  {"D372", "TARGET POS", 32},
                      {"D382", "DIRECTION", 1},   {"D376", "RUN/MOVE COMMAND", 16},
                      {"D366", "MICROSTEP", 16}};
    // The grid keeps only a pointer, so the table must outlive the grid. Both are members of the
    // same fixture, and a test that assigns a new grid must set the pointer again.
    Grid.RegisterMap = &Registers;
  }
  // Uses the same instruction and operand as a fresh entry state, but with ContactChosen set, so
  // every block starts with the contact LDP M108. A test that skips this call gets rungs that run
  // straight from the rail.
  void UseDefaultContact() {
    Entry.ContactChosen = true;
    Entry.Instruction = I("LDP");
    Entry.OperandType = OpTypeM;
    Entry.OperandValue = 108;
  }
  // join defaults to true, so consecutive calls hang a block under the previous one whenever the
  // entry state allows it. Passing false forces a rung with its own contact.
  TMotorBlockResult Add(const TMotorBlockRegister &row, std::string_view value, bool join = true) {
    return AddMotorCommandBlock(Grid, Entry, join, row, value);
  }
  std::string Picture() const { return LadderPicture(Grid); }

  TLadderRegisterTable Registers;
  TLadderPlainGrid Grid;
  TEntryConditionState Entry;
};

// A fresh state is LDP M108 with no contact chosen, no block row (-1) and nothing to join.
// IsUnchanged turns false when either the operand or the instruction differs, even after the other
// one has been restored.
TEST(EntryCondition, StartsAsTheDefaultContactAndIsUnchangedUntilItChanges) {
  TEntryConditionState entry;
  EXPECT_FALSE(entry.ContactChosen);
  EXPECT_EQ(entry.Instruction.Name, "LDP");
  EXPECT_EQ(entry.OperandType, OpTypeM);
  EXPECT_EQ(entry.OperandValue, 108);
  EXPECT_EQ(entry.BlockRow, -1);
  EXPECT_FALSE(entry.CanJoin);
  EXPECT_TRUE(entry.IsUnchanged());
  entry.OperandValue = 5;
  EXPECT_FALSE(entry.IsUnchanged());
  entry.OperandValue = 108;
  entry.Instruction = I("LD");
  EXPECT_FALSE(entry.IsUnchanged());
}

// X and Y numbers are printed and parsed in octal: 8 prints as X10, 127 as Y177, and "17" parses
// as 15. The texts "8", "" and "-1" parse to nothing. LD X offers 128 values, 0 to octal 177, and
// none of them is printed with an 8 or a 9.
TEST(EntryCondition, XAndYNumbersAreOctalAndTheOthersDecimal) {
  EXPECT_EQ(EntryOperandText(OpTypeM, 108), "M108");
  EXPECT_EQ(EntryOperandText(OpTypeX, 8), "X10");
  EXPECT_EQ(EntryOperandText(OpTypeY, 127), "Y177");
  EXPECT_EQ(EntryOperandText(OpTypeT, 63), "T63");
  EXPECT_EQ(ParseEntryOperandNumber(OpTypeX, "17"), 15);
  EXPECT_EQ(ParseEntryOperandNumber(OpTypeX, "8"), std::nullopt);
  EXPECT_EQ(ParseEntryOperandNumber(OpTypeM, "108"), 108);
  EXPECT_EQ(ParseEntryOperandNumber(OpTypeM, ""), std::nullopt);
  EXPECT_EQ(ParseEntryOperandNumber(OpTypeM, "-1"), std::nullopt);

  const std::vector<int32_t> inputs = EntryOperandValues(I("LD"), OpTypeX);
  ASSERT_EQ(inputs.size(), 128u);
  EXPECT_EQ(EntryOperandNumberText(OpTypeX, inputs.back()), "177");
  for (int32_t value : inputs) EXPECT_EQ(EntryOperandText(OpTypeX, value).find_first_of("89"), std::string::npos);
  EXPECT_TRUE(EntryOperandValues(I("LDP"), OpTypeK).empty());
  EXPECT_EQ(EntryOperandValues(I("LDP"), OpTypeM).size(), 128u);
}

// A minus survives only as the very first character, so "a-5" gives "5" and "1-2" gives "12".
// ClampNumberText clamps into the range, but an empty text, or one too large to read such as
// "99999999999", yields the fourth argument instead of a bound. MicrostepBlockValue keeps 2 and 5
// and maps 6 to 7 and 7 to 8.
TEST(EntryCondition, ValueTextsAreFilteredAndClamped) {
  EXPECT_EQ(KeepSignedDigits("-12a3"), "-123");
  EXPECT_EQ(KeepSignedDigits("a-5"), "5");
  EXPECT_EQ(KeepSignedDigits("1-2"), "12");
  EXPECT_EQ(KeepDigits("-1b2"), "12");
  EXPECT_EQ(ClampNumberText("3000", 1, 1000, 1), "1000");
  EXPECT_EQ(ClampNumberText("0", 1, 1000, 1), "1");
  EXPECT_EQ(ClampNumberText("", 150, 1500, 150), "150");
  EXPECT_EQ(ClampNumberText("99999999999", 8, 120000, 8), "8");
  EXPECT_EQ(ClampNumberText("-2147483648", -2147483647, 2147483647, 0), "-2147483647");
  EXPECT_EQ(ParseWholeNumber("-5"), -5);
  EXPECT_EQ(ParseWholeNumber("5x"), std::nullopt);
  EXPECT_EQ(MicrostepBlockValue(2), 2);
  EXPECT_EQ(MicrostepBlockValue(5), 5);
  EXPECT_EQ(MicrostepBlockValue(6), 7);
  EXPECT_EQ(MicrostepBlockValue(7), 8);
}

// Each block is inserted as a row at Grid.LDRow. The second block, with the same contact and join
// on, gets no contact of its own: V1 and V2 hang it on the contact of row 0. Afterwards LDRow
// points past the blocks (2), BlockRow holds the last block's row (1), and layer 1 of the MOV cell
// holds the description. Cell takes the row first, while CellText takes the column first.
TEST_F(MotorBlocks, BlocksWithTheSameContactJoinWhileJointIsChecked) {
  UseDefaultContact();
  EXPECT_EQ(Add(Accel, "500"), TMotorBlockResult::Inserted);
  EXPECT_EQ(Add(Decel, "500"), TMotorBlockResult::Inserted);
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LDP M108|V1,-|-|-|-|-|-|-|-|IS MOV|I1 K500|I2,IE D361
    .|.|.|B|V2,-|-|-|-|-|-|-|-|IS MOV|I1 K500|I2,IE D362
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
  EXPECT_EQ(Grid.LDRow, 2);
  EXPECT_EQ(Entry.BlockRow, 1);
  EXPECT_TRUE(Entry.CanJoin);
  EXPECT_EQ(Grid.Cell(0, 12).Layers[1], "Set ACCEL = K500");
  EXPECT_EQ(CheckLadderInvariants(Grid), "");
}

// A block is placed whole: no preview of a line segment is left in any row, joined or not.
TEST_F(MotorBlocks, PlacedBlocksLeaveNoPreview) {
  UseDefaultContact();
  const std::string none = LadderLayerPicture(TLadderPlainGrid(), 4);
  EXPECT_EQ(Add(Accel, "500"), TMotorBlockResult::Inserted);
  EXPECT_EQ(Add(Decel, "500"), TMotorBlockResult::Inserted); // joined by a vertical line
  EXPECT_EQ(Add(MaxSpeed, "1000", false), TMotorBlockResult::Inserted);
  ASSERT_EQ(Grid.RowCount(), 8);
  EXPECT_EQ(LadderLayerPicture(Grid, 4), none + LadderLayerPicture(TLadderPlainGrid(3, 15), 4));
  EXPECT_TRUE(Grid.LDPlacementAllowed);
}

TEST_F(MotorBlocks, EachBlockGetsItsOwnContactWithoutJointOrAfterMovingAway) {
  UseDefaultContact();
  Add(Accel, "500", false);
  Add(Decel, "500", false);
  // Blocks are inserted at LDRow, so MAX SPEED lands in row 0 and pushes the other two down. It is
  // no longer just below the last block, so it draws its own contact even though join is on.
  Grid.LDRow = 0; // moved away: above the blocks
  Add(MaxSpeed, "3000");
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LDP M108|-|-|-|-|-|-|-|-|IS DMOV|I1 K3000|I2,IE D357
    .|.|.|B,LDP M108|-|-|-|-|-|-|-|-|IS MOV|I1 K500|I2,IE D361
    .|.|.|B,LDP M108|-|-|-|-|-|-|-|-|IS MOV|I1 K500|I2,IE D362
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
}

// Deleting the contact ends the join, and so does any other edit such as SetCellText. The next
// block, with join on and the same contact, draws its own M108 in column 3, and no V1 line is left
// at row 0, column 4.
TEST_F(MotorBlocks, AChangedDiagramEndsTheJoin) {
  UseDefaultContact();
  Add(Accel, "5");
  DeleteCellElement(Grid, 0, 3); // the Delete key on the block's contact
  Grid.LDRow = 1;
  Add(Decel, "6");
  EXPECT_EQ(Grid.CellText(3, 1), "M108");
  EXPECT_FALSE(LayerHasKind(Grid.Cell(0, 4).Layers[0], "VLine1"));
  Grid.SetCellText(5, 5, "x"); // an edit
  Grid.LDRow = 2;
  Add(Decel, "7");
  EXPECT_EQ(Grid.CellText(3, 2), "M108");
}

// Loading a file and pasting a region both end the join as well. The other grid, built with its
// own entry state, only supplies the text that LoadLadderText reads. Both callbacks answer true to
// whatever they are asked.
TEST_F(MotorBlocks, ALoadOrAPasteEndsTheJoin) {
  UseDefaultContact();
  Add(Accel, "5");
  TLadderPlainGrid other;
  other.RegisterMap = &Registers;
  TEntryConditionState otherEntry;
  otherEntry.ContactChosen = true;
  AddMotorCommandBlock(other, otherEntry, true, Decel, "9");
  ASSERT_EQ(LoadLadderText(Grid, LadderFileText(other), "other.ldm", [](const std::string &) { return true; }),
            TLadderLoadResult::Loaded);
  Grid.LDRow = 1;
  Add(Decel, "6");
  EXPECT_EQ(Grid.CellText(3, 1), "M108") << "a new rung after a load";

  TLadderClipboard clipboard;
  ASSERT_TRUE(CopyCellRegion(Grid, TLadderRegion{0, 3, 0, 3}, clipboard));
  Grid.LDRow = 5;
  Grid.LDCol = 3;
  ASSERT_TRUE(PasteCellRegion(Grid, clipboard, [](const std::string &) { return true; }));
  Grid.LDRow = 2;
  Add(Accel, "7");
  EXPECT_EQ(Grid.CellText(3, 2), "M108") << "a new rung after a paste";
}

// A contact that differs from the one the last block used starts a new rung: LD with 15 prints as
// X17. DIRECTION keeps the contact unchanged since DECEL, so it joins that new rung rather than
// the first one.
TEST_F(MotorBlocks, AChangedContactStartsANewRung) {
  UseDefaultContact();
  Add(Accel, "5");
  Entry.Instruction = I("LD");
  Entry.OperandType = OpTypeX;
  Entry.OperandValue = 15;
  Add(Decel, "6");
  Add(Direction, "1");
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LDP M108|-|-|-|-|-|-|-|-|IS MOV|I1 K5|I2,IE D361
    .|.|.|B,LD X17|V1,-|-|-|-|-|-|-|-|IS MOV|I1 K6|I2,IE D362
    .|.|.|B|V2,-|-|-|-|-|-|-|-|IS MOV|I1 K1|I2,IE D382
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
}

// Without a chosen contact, each block starts with a horizontal line from the rail. These blocks
// are never joined: no V1 or V2 appears even though join is on.
TEST_F(MotorBlocks, WithoutContactTheRungRunsFromTheRail) {
  Add(Accel, "5");
  Add(Spin, "");
  Add(Torque, "");
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,-|-|-|-|-|-|-|-|-|IS MOV|I1 K5|I2,IE D361
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE SPIN
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE TORQUE
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(IsContactOrHLine(Grid, row, FirstLadderColumn)) << row;
}

// A value in the RUN/MOVE COMMAND or MICROSTEP rows gives a description in layer 1 of the box: 4
// gives "GO HOME" and 7 gives "MICROSTEPPING 1/128". LadderFileText writes that description as the
// cmd attribute.
TEST_F(MotorBlocks, TheFileKeepsTheCommandsDescription) {
  Add(TMotorBlockRegister{"RUN/MOVE COMMAND", 376, 16, 0, 10}, "4");
  Add(TMotorBlockRegister{"MICROSTEP", 366, 16, 0, 8}, "7");
  EXPECT_EQ(Grid.Cell(0, 12).Layers[1], "GO HOME");
  EXPECT_EQ(Grid.Cell(1, 12).Layers[1], "MICROSTEPPING 1/128");
  const std::string file = LadderFileText(Grid);
  EXPECT_NE(file.find("cmd=\"GO HOME\""), std::string::npos) << file;
  EXPECT_NE(file.find("cmd=\"MICROSTEPPING 1/128\""), std::string::npos);
}

// ACCEL 3000 becomes 1000 and MAX SPEED 0 becomes its minimum 8, while TARGET POS keeps -500
// because its range is signed.
TEST_F(MotorBlocks, ValuesAreClampedToTheRegisterAndSignedWhereItIs) {
  Add(Accel, "3000");
  Add(MaxSpeed, "0");
  Add(TargetPos, "-500");
  EXPECT_EQ(Grid.CellText(13, 0), "K1000");
  EXPECT_EQ(Grid.CellText(13, 1), "K8");
  EXPECT_EQ(Grid.CellText(13, 2), "K-500");
}

// An unnamed register, a width of 0, an empty value and a value with no digits are all Skipped.
// The picture is unchanged and, unlike a refusal, no message is added.
TEST_F(MotorBlocks, NothingIsInsertedForAMissingRegisterAWidthOfZeroOrNoValue) {
  UseDefaultContact();
  const std::string before = Picture();
  EXPECT_EQ(Add(TMotorBlockRegister{}, "5"), TMotorBlockResult::Skipped);
  EXPECT_EQ(Add(NoWidth, "5"), TMotorBlockResult::Skipped);
  EXPECT_EQ(Add(Accel, ""), TMotorBlockResult::Skipped);
  EXPECT_EQ(Add(Accel, "-"), TMotorBlockResult::Skipped);
  EXPECT_EQ(Picture(), before);
  EXPECT_TRUE(Grid.Messages.empty());
}

// Row 1 is the lower branch of two contacts joined by V1/V2 into OUT Y0, so a block there is
// refused whether or not a contact is chosen. Each refusal adds one message, and the picture stays
// the same.
TEST_F(MotorBlocks, ARowOnAParallelBranchIsRefused) {
  Grid = GridFromPicture(R"(
    .|.|.|B,LD X0|V1,-|-|OUT Y0
    .|.|.|B,LD X1|V2|.|.
  )");
  // GridFromPicture has no access to the fixture's table, so the new grid is pointed at it again.
  Grid.RegisterMap = &Registers;
  Grid.LDRow = 1;
  const std::string before = Picture();
  UseDefaultContact();
  EXPECT_EQ(Add(Accel, "5"), TMotorBlockResult::Refused);
  Entry.ContactChosen = false;
  EXPECT_EQ(Add(Accel, "5"), TMotorBlockResult::Refused);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Grid.Messages, (std::vector<std::string>(2, "Impossible to place the instruction here")));
}

// NoSpace adds its message but leaves the entry state as a fresh one has it: nothing to join and
// no block row.
TEST_F(MotorBlocks, ABoxThatDoesNotFitLeavesTheJoinStateAlone) {
  Grid = TLadderPlainGrid(3, 6); // three ladder columns: the contact and no room for MOV
  Grid.RegisterMap = &Registers;
  UseDefaultContact();
  EXPECT_EQ(Add(Accel, "5"), TMotorBlockResult::NoSpace);
  EXPECT_EQ(Grid.Messages, std::vector<std::string>{"Not enough space to add the instruction"});
  EXPECT_FALSE(Entry.CanJoin);
  EXPECT_EQ(Entry.BlockRow, -1);
}

// ---- interruptions --------------------------------------------------------------------------

class InterruptionBlocks : public MotorBlocks {
protected:
  TInterruptionBlock Label() const { return {1, I("I"), I("FEND"), I("IRET")}; }
};

// With neither FEND nor END present, FEND fills the empty last row. Label I 1003 then sits in the
// column left of the rail, IRET follows, and a new empty row ends the grid.
TEST_F(InterruptionBlocks, WithoutFendOrEndFendGoesIntoTheEmptyLastRow) {
  Grid = GridFromPicture(R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )");
  EXPECT_EQ(AddInterruptionBlock(Grid, Entry, Label(), "1003"), TMotorBlockResult::Inserted);
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE FEND
    .|.|L I 1003|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE IRET
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
}

// When the last row holds a rung, FEND is appended after it rather than written over it.
TEST_F(InterruptionBlocks, FendNeverOverwritesTheLastRow) {
  const std::string program = R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B,LD X1|-|-|-|-|-|-|-|-|-|-|OUT Y1
  )";
  Grid = GridFromPicture(program);
  EXPECT_EQ(AddInterruptionBlock(Grid, Entry, Label(), "1003"), TMotorBlockResult::Inserted);
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B,LD X1|-|-|-|-|-|-|-|-|-|-|OUT Y1
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE FEND
    .|.|L I 1003|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE IRET
    .|.|.|B|.|.|.|.|.|.|.|.|.|.|.
  )"));
}

// With END present, FEND goes just before it, and a label added later is placed right after FEND,
// ahead of the earlier label and its IRET. An interruption block also clears CanJoin, so the next
// motor block does not join across it.
TEST_F(InterruptionBlocks, FendGoesBeforeEndAndLaterLabelsFollowFend) {
  Grid = GridFromPicture(R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE END
  )");
  Entry.CanJoin = true;
  AddInterruptionBlock(Grid, Entry, Label(), "1003");
  EXPECT_FALSE(Entry.CanJoin);
  AddInterruptionBlock(Grid, Entry, {0, I("I"), I("FEND"), I("IRET")}, "1");
  EXPECT_EQ(Picture(), Normalised(R"(
    .|.|.|B,LD X0|-|-|-|-|-|-|-|-|-|-|OUT Y0
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE FEND
    .|.|L I 1|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE IRET
    .|.|L I 1003|B|.|.|.|.|.|.|.|.|.|.|.
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE IRET
    .|.|.|B,-|-|-|-|-|-|-|-|-|-|-|IS,IE END
  )"));
}

// With first field 4 and EI, no FEND or label is placed. EI is inserted as a new row at LDRow 1,
// drawn from the rail, and LDRow moves on to 2.
TEST_F(InterruptionBlocks, APlainInstructionGoesIntoANewRowAtTheCurrentRow) {
  Grid.LDRow = 1;
  EXPECT_EQ(AddInterruptionBlock(Grid, Entry, {4, I("EI"), I("FEND"), I("IRET")}, ""), TMotorBlockResult::Inserted);
  EXPECT_EQ(Grid.CellText(14, 1), "EI");
  EXPECT_TRUE(IsContactOrHLine(Grid, 1, FirstLadderColumn));
  EXPECT_EQ(Grid.LDRow, 2);
}

} // namespace
