// The ladder page through its real widgets: rungs built with the tool buttons, the popup menu
// and the keyboard; previews; the change box; copy and paste; rows and columns; zoom; the
// current cell and the region selection.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <string>
#include <vector>

#include "FormMain.h"
#include "LadderFixtureRows.h"
#include "LadderPageFixture.h"

namespace {

using namespace laddertest;

// ---------------------------------------------------------------------------------------------
// Rungs

class LadderEditorRungs : public TLadderPageTest {};

// Each button click asks for one element. After each contact the current cell moves one column
// right.
TEST_F(LadderEditorRungs, SeriesRungWithTheToolButtons) {
  ClickCell(3, 0);
  AnswerElement("X", "0");
  UseButton(Page->BtnAddNOContact);
  AnswerElement("X", "1");
  UseButton(Page->BtnAddNCContact);
  AnswerElement("Y", "0");
  UseButton(Page->BtnAddCoilOutput);
  // The coil goes to the last column, 14, and horizontal lines fill columns 5 to 13.
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", "LDI X1", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}),
                             Rail(), Rail(), Rail(), Rail()}));
  // One dialog is shown per element: two contacts and the coil.
  EXPECT_EQ(DialogsShown, 3);
  EXPECT_TRUE(Prompt.Messages.empty());
  // Leaving the buttons took every preview away.
  EXPECT_EQ(Layer(4).find("LD;"), std::string::npos);
}

// Each MenuCommand acts at the given cell.
TEST_F(LadderEditorRungs, ParallelRungWithThePopupMenu) {
  AnswerElement("X", "0");
  MenuCommand(3, 0, Page->MenuItemOpenContact);
  // The vertical line at (4, 0) runs down to (4, 1). X1 at (3, 1) meets it, so X0 and X1 are in
  // parallel before the coil.
  MenuCommand(4, 0, Page->MenuItemVerticalLine);
  AnswerElement("X", "1");
  MenuCommand(3, 1, Page->MenuItemOpenContact);
  AnswerElement("Y", "0");
  MenuCommand(4, 0, Page->MenuItemCoilOutput);
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", "V1,-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}),
                             Rung({"B,LD X1", "V2"}), Rail(), Rail(), Rail()}));
  EXPECT_TRUE(Prompt.Messages.empty());
}

TEST_F(LadderEditorRungs, BranchOutputWithTheKeyboard) {
  ClickCell(3, 0);
  AnswerElement("X", "0");
  // Space on a focused button works like a click. The contact moves the current cell to (0, 4),
  // and the vertical line then moves it down to (1, 4), as the asserts check.
  QTest::keyClick(Page->BtnAddNOContact, Qt::Key_Space);
  QTest::keyClick(Page->BtnAddVerticalLine, Qt::Key_Space);
  ASSERT_EQ(Page->LDRow, 1);
  ASSERT_EQ(Page->LDCol, 4);
  AnswerElement("Y", "1");
  QTest::keyClick(Page->BtnAddCoilOutput, Qt::Key_Space);
  // Back up to the branch point with the arrow keys.
  Key(Qt::Key_Up);
  Key(Qt::Key_Left, 10);
  ASSERT_EQ(Page->LDRow, 0);
  ASSERT_EQ(Page->LDCol, 4);
  // Arrow keys shrink the region selection to the current cell.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{0, 4, 0, 4}));
  AnswerElement("Y", "0");
  QTest::keyClick(Page->BtnAddCoilOutput, Qt::Key_Space);
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", "V1,-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}),
                             Rung({"B", "V2,-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y1"}), Rail(),
                             Rail(), Rail()}));
}

TEST_F(LadderEditorRungs, ComparisonContactAndBoxWithTheOperandButtons) {
  ClickCell(3, 0);
  Page->cbxLDInstrSelect->setCurrentText("LD>=");
  SetOperands("D", "10", "K", "5");
  UseButton(Page->BtnAddLDInstr);
  ClickCell(3, 1);
  SetOperands("K", "10", "D", "0");
  UseButton(Page->BtnAddDMovInstr);
  // The comparison takes three cells: the instruction, then its two operands. The DMOV box sits at
  // the right end, columns 12 to 14, with horizontal lines from the rail.
  EXPECT_EQ(Picture(), Rows({Rung({"B,TS LD>=", "T1 D10", "T2,TE K5"}),
                             Rung({"B,-", "-", "-", "-", "-", "-", "-", "-", "-", "IS DMOV", "I1 K10", "I2,IE D0"}),
                             Rail(), Rail(), Rail()}));
  ClickCell(3, 2);
  UseButton(Page->BtnAddDLDInstr);
  // The D button reuses the comparison chosen in the combo box, so it shows DLD>=.
  EXPECT_EQ(Page->CellText(3, 2), "DLD>=");
}

TEST_F(LadderEditorRungs, OperandButtonsRefuseWhatTheAssemblerRefuses) {
  ClickCell(3, 0);
  // X operands are octal: X90 is no operand, although 90 is below X's 127 entries.
  SetOperands("X", "90", "D", "0");
  UseButton(Page->BtnAddMovInstr);
  SetOperands("K", "abc", "D", "0");
  UseButton(Page->BtnAddMovInstr);
  // Both attempts are refused on the first operand, and nothing is drawn.
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Wrong parameter 1", "Wrong parameter 1"}));
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
}

TEST_F(LadderEditorRungs, OperandTypeChangeSetsTheValueAndTheButtons) {
  Page->EditOperand1Value->setText("1.5");
  Page->cbxOperand2Type->setCurrentText("K"); // the change resets only its own value box
  EXPECT_EQ(Page->EditOperand2Value->text(), "0");
  // While operand 1 holds "1.5", every add button stays off.
  EXPECT_FALSE(Page->BtnAddMovInstr->isEnabled());
  EXPECT_FALSE(Page->BtnAddDMovInstr->isEnabled());
  EXPECT_FALSE(Page->BtnAddLDInstr->isEnabled());
  EXPECT_FALSE(Page->BtnAddDLDInstr->isEnabled());
  Page->cbxOperand1Type->setCurrentText("D");
  EXPECT_EQ(Page->EditOperand1Value->text(), "0");
  EXPECT_FALSE(Page->BtnAddMovInstr->isEnabled()); // no MOV into a constant
  // Once operand 1 is D, with its value reset to 0, the comparison buttons come on.
  EXPECT_TRUE(Page->BtnAddLDInstr->isEnabled());
  Page->cbxOperand2Type->setCurrentText("D");
  EXPECT_TRUE(Page->BtnAddMovInstr->isEnabled());
  EXPECT_TRUE(Page->BtnAddLDInstr->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Previews

class LadderEditorPreviews : public TLadderPageTest {};

TEST_F(LadderEditorPreviews, GreenWhereTheElementFitsRedWhereItDoesNot) {
  ClickCell(5, 0);
  Enter(Page->BtnAddNOContact);
  // Resting on a button at a free cell shows a green preview: placement is allowed and layer 4
  // holds the element.
  EXPECT_TRUE(Page->LDPlacementAllowed);
  // Cell takes the row first, while ClickCell takes the column first.
  EXPECT_EQ(Page->Cell(0, 5).Layers[4], "LD;");
  Leave(Page->BtnAddNOContact);
  EXPECT_EQ(Page->Cell(0, 5).Layers[4], "");

  // On the operand cell of a box nothing can go.
  SetOperands("K", "1", "D", "0");
  // MOV is placed at the right end, so columns 12 to 14 hold the box.
  UseButton(Page->BtnAddMovInstr);
  ClickCell(13, 0);
  Enter(Page->BtnAddHorizontalLine);
  // On the box's operand cell the preview is still drawn, but placement is refused.
  EXPECT_FALSE(Page->LDPlacementAllowed);
  EXPECT_EQ(Page->Cell(0, 13).Layers[4], "HLine;");
  // This click comes without an enter event, so the refusal must come from the click itself. No
  // dialog opens.
  QTest::mouseClick(Page->BtnAddNOContact, Qt::LeftButton); // clicked without resting on it
  Leave(Page->BtnAddHorizontalLine);
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Impossible to place the element here"}));
  EXPECT_EQ(DialogsShown, 0);
}

TEST_F(LadderEditorPreviews, VerticalLinePreviewCoversBothRows) {
  ClickCell(5, 1);
  Enter(Page->BtnAddVerticalLine);
  // A vertical line's preview marks both the cell and the one below it.
  EXPECT_EQ(Page->Cell(1, 5).Layers[4], "VLine1;");
  EXPECT_EQ(Page->Cell(2, 5).Layers[4], "VLine2;");
  Leave(Page->BtnAddVerticalLine);
  EXPECT_EQ(Page->Cell(1, 5).Layers[4], "");
  EXPECT_EQ(Page->Cell(2, 5).Layers[4], "");
}

TEST_F(LadderEditorPreviews, MenuCommandsDecideAtTheCurrentCell) {
  // The horizontal line leaves a preview of its next segment behind on the box's operand
  // cell; a contact asked for from the menu at a free cell is not refused because of it.
  SetOperands("K", "1", "D", "0");
  UseButton(Page->BtnAddMovInstr);
  ClickCell(11, 0);
  // The line is placed at (11, 0), and its next segment's preview falls on the box's operand cell,
  // so placement reads as refused.
  QTest::mouseClick(Page->BtnAddHorizontalLine, Qt::LeftButton);
  ASSERT_FALSE(Page->LDPlacementAllowed);
  AnswerElement("X", "2");
  MenuCommand(5, 2, Page->MenuItemOpenContact);
  EXPECT_TRUE(Prompt.Messages.empty());
  // The contact lands at (5, 2) despite the stale refusal.
  EXPECT_EQ(Page->CellText(5, 2), "X2");
}

// A preview goes when its action ends or is abandoned: a box or a coil placed with the buttons
// (the pointer still on the button) leaves none, nor does a coil whose dialog was cancelled,
// nor leaving a button after the current cell moved away from its preview.
TEST_F(LadderEditorPreviews, NoneStaysOnceItsActionEndedOrWasAbandoned) {
  // The preview layer of a plain 5 by 15 grid is the picture of no preview anywhere.
  const std::string none = LadderLayerPicture(TLadderPlainGrid(5, 15), 4);
  SetOperands("K", "1", "D", "0");
  ClickCell(4, 0);
  Enter(Page->BtnAddMovInstr);
  ASSERT_NE(Layer(4), none);
  QTest::mouseClick(Page->BtnAddMovInstr, Qt::LeftButton);
  ASSERT_EQ(Page->CellText(12, 0), "MOV");
  // The box goes in while the pointer is still on the button, and its preview goes with it.
  EXPECT_EQ(Layer(4), none) << "a box";
  Leave(Page->BtnAddMovInstr);

  AnswerElement("Y", "0");
  ClickCell(4, 1);
  Enter(Page->BtnAddCoilOutput);
  QTest::mouseClick(Page->BtnAddCoilOutput, Qt::LeftButton);
  ASSERT_EQ(Page->CellText(14, 1), "Y0");
  EXPECT_EQ(Layer(4), none) << "a coil";
  Leave(Page->BtnAddCoilOutput);

  DialogScript = nullptr; // cancelled: the lines stay, their preview goes
  MenuCommand(4, 2, Page->MenuItemCoilOutput);
  // The horizontal lines toward the coil column stay even though the coil's dialog was cancelled.
  ASSERT_EQ(Page->Cell(2, 13).Layers[0], "HLine;");
  EXPECT_EQ(Layer(4), none) << "a cancelled coil";

  ClickCell(5, 3);
  Enter(Page->BtnAddNOContact);
  ASSERT_EQ(Page->Cell(3, 5).Layers[4], "LD;");
  // Down moves the current cell off the previewed cell before the pointer leaves. The preview is
  // still removed, and placement goes back to allowed.
  Key(Qt::Key_Down);
  Leave(Page->BtnAddNOContact);
  EXPECT_EQ(Layer(4), none) << "a preview left behind by the keys";
  EXPECT_TRUE(Page->LDPlacementAllowed);
}

// ---------------------------------------------------------------------------------------------
// Deleting

class LadderEditorDelete : public TLadderPageTest {};

TEST_F(LadderEditorDelete, DeleteKeyOnABoxOperandClearsTheWholeBox) {
  ClickCell(3, 0);
  SetOperands("K", "1", "D", "0");
  UseButton(Page->BtnAddMovInstr);
  ClickCell(13, 0);
  Key(Qt::Key_Delete);
  // Deleting at an operand cell removes the whole box. The horizontal lines from the rail to
  // column 11 remain.
  EXPECT_EQ(Picture(), Rows({Rung({"B,-", "-", "-", "-", "-", "-", "-", "-", "-"}), Rail(), Rail(), Rail(), Rail()}));
}

TEST_F(LadderEditorDelete, DeleteKeyOnARegionAndTheLineHalves) {
  AnswerElement("X", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddNOContact);
  MenuCommand(4, 0, Page->MenuItemVerticalLine);
  ClickCell(4, 1);
  Key(Qt::Key_Delete); // VLine2 goes, and with it VLine1 above
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0"}), Rail(), Rail(), Rail(), Rail()}));
  DragCells(3, 0, {{4, 0}, {5, 1}});
  // The region is given as top row, left column, bottom row, right column: the drag from (3, 0) to
  // (5, 1) covers rows 0 to 1 and columns 3 to 5.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{0, 3, 1, 5}));
  MenuCommand(3, 0, Page->MenuItemClear); // a right click keeps the region
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
  // After the clear, the region shrinks back to the single cell (0, 3).
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{0, 3, 0, 3}));
}

TEST_F(LadderEditorDelete, ComparisonContactGoesWithItsLineHalvesAndSettingTexts) {
  ClickCell(5, 0);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (0,5)-(1,5); current (1,5)
  Page->cbxLDInstrSelect->setCurrentText("LD=");
  SetOperands("D", "0", "K", "5");
  UseButton(Page->BtnAddLDInstr);
  // The comparison's start cell keeps the VLine2 of the line above it.
  ASSERT_EQ(Page->Cell(1, 5).Layers[0], "VLine2;TransStart;");
  // Nothing else goes onto the comparison's start cell.
  ClickCell(5, 1);
  UseButton(Page->BtnAddNOContact);
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Impossible to place the element here"}));
  // A setting text in layer 3 and a description in layer 1, written straight into the cell after
  // the comparison's start.
  Page->LDCells(1, 6).Layers[3] = "Set SPEED = K5";
  Page->LDCells(1, 6).Layers[1] = "a description";
  ClickCell(7, 1);
  // Delete at (7, 1), the last operand cell, removes the whole comparison, both halves of the
  // vertical line, and the texts.
  Key(Qt::Key_Delete);
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
  EXPECT_EQ(Layer(1).find("description"), std::string::npos);
  EXPECT_EQ(Layer(3).find("SPEED"), std::string::npos);
}

TEST_F(LadderEditorDelete, DeleteInstructionKeepsLinesAndClearsDescriptions) {
  AnswerElement("X", "0");
  ClickCell(5, 0);
  UseButton(Page->BtnAddNOContact);
  MenuCommand(5, 0, Page->MenuItemVerticalLine); // VLine1 at (0,5), VLine2 at (1,5)
  Page->LDCells(0, 5).Layers[2] = "a caption";
  // Only the contact goes. The vertical line's top half stays, and the caption in layer 2 is
  // cleared.
  MenuCommand(5, 0, Page->MenuItemDeleteInstr);
  EXPECT_EQ(Page->Cell(0, 5).Layers[0], "VLine1;");
  EXPECT_EQ(Page->Cell(0, 5).Layers[2], "");
  EXPECT_EQ(Page->CellText(5, 0), "");
}

TEST_F(LadderEditorDelete, LinkRemovalsOfThePopupMenu) {
  ClickCell(5, 1);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (1,5)-(2,5)
  ClickCell(5, 0);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (0,5)-(1,5)
  ClickCell(5, 1);
  QTest::mouseClick(Page->BtnAddHorizontalLine, Qt::LeftButton);
  // (1, 5) is the bottom of the first vertical line and the top of the second, so it holds both
  // halves along with the horizontal line.
  ASSERT_EQ(Page->Cell(1, 5).Layers[0], "VLine1;VLine2;HLine;");
  MenuCommand(5, 1, Page->MenuItemDeleteHorizontalLine);
  EXPECT_EQ(Page->Cell(1, 5).Layers[0], "VLine1;VLine2;");
  // Deleting the vertical lines at (1, 5) also clears the halves in the rows above and below.
  MenuCommand(5, 1, Page->MenuItemDeleteVerticalLines);
  EXPECT_EQ(Page->Cell(0, 5).Layers[0], "");
  EXPECT_EQ(Page->Cell(1, 5).Layers[0], "");
  EXPECT_EQ(Page->Cell(2, 5).Layers[0], "");
  ClickCell(6, 2);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (2,6)-(3,6)
  ClickCell(6, 3);
  QTest::mouseClick(Page->BtnAddHorizontalLine, Qt::LeftButton);
  // Deleting all links at (6, 3) removes both the vertical line's halves and the horizontal line.
  MenuCommand(6, 3, Page->MenuItemDeleteAllLinks);
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
}

// ---------------------------------------------------------------------------------------------
// The change box

class LadderEditorChangeBox : public TLadderPageTest {
protected:
  void ChangeTo(const QString &text) {
    // Fails the test when the box was not opened by a double click beforehand.
    ASSERT_TRUE(Page->grbxChangeInstruction->isVisible());
    Page->editChangeInstruction->setText(text);
    QTest::mouseClick(Page->btnEditCellContent, Qt::LeftButton);
  }
};

TEST_F(LadderEditorChangeBox, ContactKeepsItsVerticalLines) {
  AnswerElement("X", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddNOContact);
  ClickCell(4, 0);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (0,4)-(1,4)
  ClickCell(4, 1);
  QTest::mouseClick(Page->BtnAddVerticalLine, Qt::LeftButton); // (1,4)-(2,4)
  AnswerElement("X", "3");
  ClickCell(4, 1);
  UseButton(Page->BtnAddNOContact);
  ASSERT_EQ(Page->Cell(1, 4).Layers[0], "VLine1;VLine2;LD;");
  DoubleClickCell(4, 1);
  // The box opens with the cell's instruction and operand as text.
  EXPECT_EQ(Page->editChangeInstruction->text(), "LD X3");
  ChangeTo("LDI X1");
  EXPECT_FALSE(Page->grbxChangeInstruction->isVisible());
  // The changed contact keeps both vertical line halves in its layer.
  EXPECT_EQ(Page->Cell(1, 4).Layers[0], "VLine1;VLine2;LDI;");
  EXPECT_EQ(Page->CellText(4, 1), "X1");
  EXPECT_EQ(Page->Cell(0, 4).Layers[0], "VLine1;");
  EXPECT_EQ(Page->Cell(2, 4).Layers[0], "VLine2;");
}

TEST_F(LadderEditorChangeBox, ContactOnTheRailAddsNoLinesToTheRail) {
  AnswerElement("X", "0");
  ClickCell(3, 1);
  UseButton(Page->BtnAddNOContact);
  DoubleClickCell(3, 1);
  ChangeTo("LD X7");
  // Changing a contact that sits on the rail draws no vertical lines along the rail.
  EXPECT_EQ(Picture(), Rows({Rail(), Rung({"B,LD X7"}), Rail(), Rail(), Rail()}));
}

TEST_F(LadderEditorChangeBox, BoxWithTheWrongOperandCountStays) {
  ClickCell(3, 0);
  SetOperands("K", "10", "D", "0");
  UseButton(Page->BtnAddMovInstr);
  const std::string before = Picture();
  // Double clicking any of the box's three cells opens the change box for the whole box.
  DoubleClickCell(14, 0);
  EXPECT_EQ(Page->editChangeInstruction->text(), "MOV K10 D0");
  ChangeTo("MOV K10");
  // Each refusal adds its own message and leaves the picture unchanged: the wrong count here, then
  // an unknown command, then a bad second operand.
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Wrong parameters number"}));
  EXPECT_EQ(Picture(), before);
  DoubleClickCell(13, 0);
  ChangeTo("XYZ 1");
  DoubleClickCell(13, 0);
  ChangeTo("MOV K10 Q1");
  EXPECT_EQ(Prompt.Messages,
            (std::vector<std::string>{"Wrong parameters number", "Wrong command", "Wrong parameter 2"}));
  EXPECT_EQ(Picture(), before);
  DoubleClickCell(12, 0);
  ChangeTo("MOV K7 D5");
  // A valid change writes the new operands into cells 13 and 14.
  EXPECT_EQ(Page->CellText(13, 0), "K7");
  EXPECT_EQ(Page->CellText(14, 0), "D5");
}

TEST_F(LadderEditorChangeBox, BoxThatNoLongerFitsPutsTheOldElementBack) {
  // A contact near the right end of a full grid, changed into a box with four operands, does
  // not fit: the contact stays as it was and no earlier edit comes back.
  for (int i = 0; i < 15; ++i) QTest::mouseClick(Page->BtnAddColumnToEnd, Qt::LeftButton);
  ASSERT_EQ(Page->ColCount(), 30);
  AnswerElement("X", "5");
  ClickCell(20, 1);
  UseButton(Page->BtnAddNOContact);
  DoubleClickCell(20, 1);
  ChangeTo("LD X6"); // an earlier edit
  AnswerElement("X", "4");
  ClickCell(27, 2);
  UseButton(Page->BtnAddNOContact);
  const std::string before = Picture();
  Prompt.Messages.clear();
  DoubleClickCell(27, 2);
  ASSERT_EQ(Page->editChangeInstruction->text(), "LD X4");
  // ZCP needs four operand cells beyond its own, and from column 27 they would pass column 29.
  ChangeTo("ZCP K1 K2 D0 M0");
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Page->ColCount(), 30);
  // The attempt to grow the grid is refused first, and then the placement is refused.
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Too many columns in the table.",
                                                       "Not enough space to add the Instruction"}));
}

TEST_F(LadderEditorChangeBox, BoxActsOnTheEditedCellAndClosesWhenTheCurrentCellMoves) {
  AnswerElement("X", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddNOContact);
  AnswerElement("X", "1");
  UseButton(Page->BtnAddNOContact);
  DoubleClickCell(3, 0);
  ASSERT_TRUE(Page->grbxChangeInstruction->isVisible());
  Key(Qt::Key_Right);
  // Moving the current cell closes the box.
  EXPECT_FALSE(Page->grbxChangeInstruction->isVisible());
  // "Ok" of a box still open acts on the cell it was opened on.
  DoubleClickCell(3, 0);
  Page->editChangeInstruction->setText("LDP X5");
  // The current column is moved directly while the box is open.
  Page->LDCol = 4;
  QTest::mouseClick(Page->btnEditCellContent, Qt::LeftButton);
  EXPECT_EQ(Page->CellText(3, 0), "X5");
  EXPECT_EQ(Page->CellText(4, 0), "X1");
  DoubleClickCell(4, 0);
  // This button closes the box without changing the cell.
  QTest::mouseClick(Page->Button5, Qt::LeftButton);
  EXPECT_FALSE(Page->grbxChangeInstruction->isVisible());
  EXPECT_EQ(Page->CellText(4, 0), "X1");
}

TEST_F(LadderEditorChangeBox, TextsOfInversionLabelAndCoil) {
  ClickCell(5, 0);
  QTest::mouseClick(Page->btnAddInverseLogic, Qt::LeftButton);
  DoubleClickCell(5, 0);
  EXPECT_EQ(Page->editChangeInstruction->text(), "INV");
  // A label is made directly: the text goes in margin column 2 and the "Label;" marker in layer 0.
  Page->SetCellText(2, 1, "P 12");
  Page->LDCells(1, 2).Layers[0] = "Label;";
  DoubleClickCell(2, 1);
  EXPECT_EQ(Page->editChangeInstruction->text(), "P 12");
  ChangeTo("P 13");
  EXPECT_EQ(Page->CellText(2, 1), "P 13");
  AnswerElement("Y", "0");
  ClickCell(3, 3);
  UseButton(Page->BtnAddCoilOutput);
  // The coil sits in the last column, 14, and its box reads OUT with the coil's operand.
  DoubleClickCell(14, 3);
  EXPECT_EQ(Page->editChangeInstruction->text(), "OUT Y0");
}

// ---------------------------------------------------------------------------------------------
// Copy and paste

class LadderEditorCopyPaste : public TLadderPageTest {
protected:
  // Puts X0 at (3, row) and X1 at (4, row).
  void SeriesContacts(int row) {
    AnswerElement("X", "0");
    ClickCell(3, row);
    UseButton(Page->BtnAddNOContact);
    AnswerElement("X", "1");
    UseButton(Page->BtnAddNOContact);
  }
};

TEST_F(LadderEditorCopyPaste, RegionIntoAnotherRowAndColumn) {
  SeriesContacts(0);
  DragCells(3, 0, {{4, 0}});
  MenuCommand(4, 0, Page->MenuItemCopyCell);
  // Copied from the rail column, pasted elsewhere: no rail there.
  MenuCommand(6, 2, Page->MenuItemPasteCell);
  // Pasted into the rail column: the rail comes back at the end.
  MenuCommand(3, 3, Page->MenuItemPasteCell);
  // Row 2 is the rail, empty columns 4 and 5, then the pair at 6 and 7. Row 3 puts the rail back
  // onto the pasted X0.
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", "LD X1"}), Rail(), Rung({"B", ".", ".", "LD X0", "LD X1"}),
                             Rung({"LD,B X0", "LD X1"}), Rail()}));
  // Pasting onto empty cells asks nothing.
  EXPECT_TRUE(Prompt.Questions.empty());
}

TEST_F(LadderEditorCopyPaste, OccupiedCellsAreAskedFor) {
  SeriesContacts(0);
  DragCells(3, 0, {{4, 0}});
  MenuCommand(3, 0, Page->MenuItemCopyCell);
  AnswerElement("Y", "7");
  ClickCell(7, 1);
  UseButton(Page->BtnAddNOContact);
  const std::string before = Picture();
  Prompt.Answer = false;
  // Declining the question leaves everything as it was.
  MenuCommand(6, 1, Page->MenuItemPasteCell);
  EXPECT_EQ(Prompt.Questions, (std::vector<std::string>{"Cells are not empty. Delete previous content?"}));
  EXPECT_EQ(Picture(), before);
  Prompt.Answer = true;
  MenuCommand(6, 1, Page->MenuItemPasteCell);
  // Accepting replaces Y7 at (7, 1) with X1.
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", "LD X1"}), Rung({"B", ".", ".", "LD X0", "LD X1"}), Rail(), Rail(),
                             Rail()}));
}

TEST_F(LadderEditorCopyPaste, CoilsPasteOnlyIntoTheirColumnAndEdgesOfBoxesRefuse) {
  AnswerElement("Y", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddCoilOutput);
  DragCells(10, 0, {{14, 0}});
  MenuCommand(10, 0, Page->MenuItemCopyCell);
  // A coil region pasted one column left of its own start is refused with the first message.
  // Pasted at column 10 it fits, and row 2 gains lines up to the coil.
  MenuCommand(11, 2, Page->MenuItemPasteCell);
  MenuCommand(10, 2, Page->MenuItemPasteCell);
  EXPECT_EQ(Picture(), Rows({Rung({"B,-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}), Rail(),
                             Rung({"B", ".", ".", ".", ".", ".", ".", "-", "-", "-", "-", "OUT Y0"}), Rail(),
                             Rail()}));
  SetOperands("K", "1", "D", "0");
  ClickCell(3, 3);
  UseButton(Page->BtnAddMovInstr);
  DragCells(13, 3, {{14, 3}});
  MenuCommand(13, 3, Page->MenuItemCopyCell);
  // Regions that cut the MOV box at columns 12 to 14 are refused. The region 13 to 14 loses the
  // box's left edge, and 11 to 12 loses its right edge.
  DragCells(11, 3, {{12, 3}});
  MenuCommand(11, 3, Page->MenuItemCopyCell);
  EXPECT_EQ(Prompt.Messages,
            (std::vector<std::string>{"Impossible to insert cells. Apply instruction can not be placed here.",
                                      "Impossible to copy because of an instruction at left edge of the region",
                                      "Impossible to copy because of an instruction at right edge of the region"}));
}

TEST_F(LadderEditorCopyPaste, PasteBeforeAnyCopyPastesOneEmptyCellAndMenuFollowsTheSelection) {
  AnswerElement("X", "0");
  ClickCell(5, 0);
  UseButton(Page->BtnAddNOContact);
  Prompt.Answer = true;
  // With nothing copied yet, the paste puts one empty cell over X0 at (5, 0) once the question is
  // answered Yes.
  MenuCommand(5, 0, Page->MenuItemPasteCell);
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
  // With the region set this way, both copy and paste are off. With the single cell set after it,
  // copy comes back on.
  Page->SetSelectionRect(0, 2, 0, 3);
  Page->UpdateLadderPopupMenu();
  EXPECT_FALSE(Page->MenuItemCopyCell->isEnabled());
  EXPECT_FALSE(Page->MenuItemPasteCell->isEnabled());
  Page->SetSelectionCell(3, 0);
  Page->UpdateLadderPopupMenu();
  EXPECT_TRUE(Page->MenuItemCopyCell->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

class LadderEditorRowsColumns : public TLadderPageTest {};

TEST_F(LadderEditorRowsColumns, RowsInAndOut) {
  int canJoinCleared = 0;
  // Counts calls of the page's join clearer.
  Page->SetCanJoinClearer([&] { ++canJoinCleared; });
  AnswerElement("X", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddNOContact);
  // Placing the contact calls the clearer once.
  ASSERT_EQ(canJoinCleared, 1); // the insertion
  QTest::mouseClick(Page->BtnAddStringToGrid, Qt::LeftButton);
  EXPECT_EQ(Page->RowCount(), 6);
  EXPECT_EQ(Page->RowHeight(5), 49);
  ClickCell(4, 0);
  // Inserting at row 0 pushes the rung down to row 1.
  QTest::mouseClick(Page->BtnAddStringToMiddle, Qt::LeftButton);
  EXPECT_EQ(Picture(), Rows({Rail(), Rung({"B,LD X0"}), Rail(), Rail(), Rail(), Rail(), Rail()}));
  ClickCell(4, 0);
  QTest::mouseClick(Page->BtnDeleteRowFromGrid, Qt::LeftButton);
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0"}), Rail(), Rail(), Rail(), Rail(), Rail()}));
  // One call for the insertion, and one each for adding a row at the end, in the middle, and
  // deleting a row: 4.
  EXPECT_EQ(canJoinCleared, 4);
  QTest::mouseClick(Page->btnClearLDMTable, Qt::LeftButton);
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
  EXPECT_GE(canJoinCleared, 5);
}

TEST_F(LadderEditorRowsColumns, ColumnsInAndOut) {
  AnswerElement("Y", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddCoilOutput);
  AnswerElement("X", "0");
  ClickCell(3, 1);
  UseButton(Page->BtnAddNOContact);
  AnswerElement("X", "1");
  UseButton(Page->BtnAddNOContact);
  QTest::mouseClick(Page->BtnAddColumnToEnd, Qt::LeftButton);
  ASSERT_EQ(Page->ColCount(), 16);
  EXPECT_EQ(Page->ColWidth(15), Page->ColWidth(3));
  // The coil moves to the new last column 15, and column 14 becomes a line.
  EXPECT_EQ(Page->Cell(0, 15).Layers[0], "OUT;");
  EXPECT_EQ(Page->Cell(0, 14).Layers[0], "HLine;");
  ClickCell(4, 1);
  // A column inserted at column 4 shifts every row, so the coil's row gains a line cell and row 1
  // gains a gap between X0 and X1.
  QTest::mouseClick(Page->BtnAddColumnToMiddle, Qt::LeftButton);
  ASSERT_EQ(Page->ColCount(), 17);
  EXPECT_EQ(Picture(), Rows({Rung({"B,-", ".", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}, 17),
                             Rung({"B,LD X0", ".", "LD X1"}, 17), Rail(17), Rail(17), Rail(17)}));
  ClickCell(3, 1);
  // Deleting column 3 takes X0 away. The rail mark stays on the new column 3.
  QTest::mouseClick(Page->BtnDeleteColumnFromGrid, Qt::LeftButton);
  EXPECT_EQ(Page->ColCount(), 16);
  EXPECT_EQ(Picture(), Rows({Rung({"B", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "OUT Y0"}, 16),
                             Rung({"B", "LD X1"}, 16), Rail(16), Rail(16), Rail(16)}));
}

TEST_F(LadderEditorRowsColumns, AddingColumnsStopsAtThirty) {
  for (int i = 0; i < 16; ++i) QTest::mouseClick(Page->BtnAddColumnToEnd, Qt::LeftButton);
  EXPECT_EQ(Page->ColCount(), 30);
  // The sixteenth click is refused with one message.
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Too many columns in the table."}));
  for (int i = 0; i < 30; ++i) QTest::mouseClick(Page->BtnDeleteColumnFromGrid, Qt::LeftButton);
  // Thirty deletions stop at 5 columns.
  EXPECT_EQ(Page->ColCount(), 5);
}

// ---------------------------------------------------------------------------------------------
// Set-up and zoom

class LadderEditorZoom : public TLadderPageTest {
protected:
  int RawWidth(int step) const {
    // The divisor is the column count minus the two margin columns minus the zoom step, and never
    // below 1. With 15 columns at step 3 the divisor is 10.
    const int divisor = std::max(1, Page->ColCount() - 2 - step);
    return (Page->TabSheetMainContacts->width() - ScrollBarWidth - Page->ColWidth(0) - Page->ColWidth(1)) / divisor;
  }
  int ExpectedWidth(int step) const {
    // The page keeps the width between the minimum zoom width and the widest zoom.
    return std::clamp(RawWidth(step), Page->LDMinZoomColWidth, Page->LDMaxColWidth);
  }
  // Zooming in stays possible while the columns are narrower than the widest zoom and more
  // than one wide column is left to divide by.
  bool ExpectIncEnabled() const {
    return RawWidth(Page->LDScale) < Page->LDMaxColWidth && Page->ColCount() - 2 - Page->LDScale > 1;
  }
  // Every step in, then every step out, each as the zoom model says.
  void ZoomOverEveryStep() {
    int steps = 0;
    // The bound of 100 steps stops the loop if the button never turns off.
    while (Page->btnIncScale->isEnabled() && steps++ < 100) {
      QTest::mouseClick(Page->btnIncScale, Qt::LeftButton);
      ASSERT_EQ(Page->ColWidth(3), ExpectedWidth(Page->LDScale)) << "step " << Page->LDScale;
      // Rows stay half as high as the columns at every step.
      ASSERT_EQ(Page->RowHeight(0), Page->ColWidth(3) / 2);
      ASSERT_EQ(Page->Label2->text(), "Scl=" + QString::number(Page->LDScale));
    }
    ASSERT_LT(steps, 100);
    // The increase button's GlyphMargin reads -1000 when it is off and -1 when it is on.
    EXPECT_EQ(Page->btnIncScale->property("GlyphMargin").toInt(), -1000);
    EXPECT_LE(Page->ColWidth(3), Page->LDMaxColWidth);
    steps = 0;
    while (Page->btnDecScale->isEnabled() && steps++ < 100) {
      QTest::mouseClick(Page->btnDecScale, Qt::LeftButton);
      ASSERT_EQ(Page->ColWidth(3), ExpectedWidth(Page->LDScale)) << "step " << Page->LDScale;
      EXPECT_EQ(Page->btnIncScale->isEnabled(), ExpectIncEnabled()) << "step " << Page->LDScale;
      EXPECT_EQ(Page->btnIncScale->property("GlyphMargin").toInt(), ExpectIncEnabled() ? -1 : -1000);
    }
    ASSERT_LT(steps, 100);
    // All the way out, the columns end at the minimum zoom width.
    EXPECT_EQ(Page->ColWidth(3), Page->LDMinZoomColWidth);
    QTest::mouseClick(Page->btnScale0, Qt::LeftButton);
    EXPECT_EQ(Page->LDScale, 0);
    EXPECT_EQ(Page->ColWidth(3), ExpectedWidth(0));
  }
};

TEST_F(LadderEditorZoom, SetUpFollowsTheScreenWidth) {
  EXPECT_EQ(Page->ColWidth(0), 15);
  EXPECT_EQ(Page->ColWidth(1), 15);
  EXPECT_EQ(Page->ColWidth(3), 90);
  EXPECT_EQ(Page->RowHeight(0), 45);
  const int visible = Page->TabSheetMainContacts->width() - 30 - 5;
  // The start-up scale is 13 minus the number of 90-pixel columns that fit in the tab's width less
  // 35. For a visible width of 900, that is 13 - 10 = 3.
  EXPECT_EQ(Page->LDScale, 13 - visible / 90);
  // At set-up the label reads "scl=" in lower case, while zoom steps write "Scl=".
  EXPECT_EQ(Page->Label2->text(), "scl=" + QString::number(Page->LDScale));
  // Each screen width, with the scroll bar width, gives its own column width. Rows are half of it.
  for (const auto &[screen, width] : std::vector<std::pair<int, int>>{{1024, 48}, {3840, 150}, {600, 40}}) {
    Page->SetScreenMetrics(screen, ScrollBarWidth);
    Page->InitLadderGrid();
    EXPECT_EQ(Page->ColWidth(5), width) << screen;
    EXPECT_EQ(Page->RowHeight(2), width / 2) << screen;
  }
}

TEST_F(LadderEditorZoom, EveryStepOnTheDefaultGrid) { ZoomOverEveryStep(); }

TEST_F(LadderEditorZoom, EveryStepOnAWideGrid) {
  for (int i = 0; i < 15; ++i) QTest::mouseClick(Page->BtnAddColumnToEnd, Qt::LeftButton);
  ASSERT_EQ(Page->ColCount(), 30);
  ZoomOverEveryStep();
}

TEST_F(LadderEditorZoom, EveryStepOnANarrowGridEvenAfterColumnsWentAtLargeZoom) {
  // Zoomed in on fifteen columns, then columns deleted down to six: the next step in would
  // divide by nothing; the zoom stops at the last step that fits.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(Page->btnIncScale, Qt::LeftButton);
  for (int i = 0; i < 9; ++i) QTest::mouseClick(Page->BtnDeleteColumnFromGrid, Qt::LeftButton);
  ASSERT_EQ(Page->ColCount(), 6);
  // Calls the handler directly, past the button's enabled state, to show that the zoom itself
  // stops at the last step that fits.
  for (int i = 0; i < 5; ++i) Page->btnIncScaleClick();
  EXPECT_GE(Page->ColWidth(3), Page->LDMinZoomColWidth);
  EXPECT_LE(Page->ColWidth(3), Page->LDMaxColWidth);
  // The step stays below the number of ladder columns, so the divisor in RawWidth stays at least
  // 1.
  EXPECT_LT(Page->LDScale, Page->ColCount() - 2);
  ZoomOverEveryStep();
}

TEST_F(LadderEditorZoom, CopiesOnTheMotorPageZoomToo) {
  const int start = Page->LDScale;
  QTest::mouseClick(Page->btnIncScale1, Qt::LeftButton);
  // The motor page's buttons step the same scale as the main ones.
  EXPECT_EQ(Page->LDScale, start + 1);
  QTest::mouseClick(Page->btnDecScale1, Qt::LeftButton);
  QTest::mouseClick(Page->btnDecScale1, Qt::LeftButton);
  EXPECT_EQ(Page->LDScale, start - 1);
  QTest::mouseClick(Page->btnScale1, Qt::LeftButton);
  EXPECT_EQ(Page->LDScale, 0);
}

// ---------------------------------------------------------------------------------------------
// Current cell, selection, hint

class LadderEditorCurrentCell : public TLadderPageTest {};

TEST_F(LadderEditorCurrentCell, MarginsAndEmptyLabelCellsDoNotTakeTheCurrentCell) {
  ClickCell(6, 2);
  // Clicks on margin columns 0 to 2 leave the current cell and the grid's current column where
  // they were.
  for (const int col : {0, 1, 2}) {
    ClickCell(col, 1);
    EXPECT_EQ(Page->LDCol, 6) << col;
    EXPECT_EQ(Page->LDRow, 2) << col;
    EXPECT_EQ(Page->LDMGrid->currentColumn(), 6) << col;
  }
  Page->SetCellText(2, 1, "P 3");
  Page->LDCells(1, 2).Layers[0] = "Label;";
  // A label cell with text does take the current cell.
  ClickCell(2, 1);
  EXPECT_EQ(Page->LDCol, 2);
  EXPECT_EQ(Page->LDRow, 1);
  // The arrow keys bounce off the empty label cells and the margins.
  ClickCell(3, 3);
  Key(Qt::Key_Left);
  EXPECT_EQ(Page->LDCol, 3);
  EXPECT_EQ(Page->LDMGrid->currentColumn(), 3);
}

TEST_F(LadderEditorCurrentCell, SelectionStartsAtTheFirstLadderCellAndDragsOnlyRightAndDown) {
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{0, 3, 0, 3}));
  Key(Qt::Key_Delete); // nothing to delete, and the current cell stays in the diagram
  EXPECT_EQ(Page->LDCol, 3);
  DragCells(5, 2, {{4, 2}, {5, 1}});
  // Dragging left of or above the start leaves the region at the start cell.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{2, 5, 2, 5}));
  DragCells(5, 2, {{8, 3}, {6, 4}, {4, 4}});
  // The last move, to (4, 4), is left of the start, so the region stays as the move to (6, 4) made
  // it.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{2, 5, 4, 6}));
  Key(Qt::Key_Down);
  // An arrow key collapses the region to the new current cell.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{3, 5, 3, 5}));
}

// The view's scrolling keys move the cursor and the view with it: Page Down and Page Up a
// page at a time in the same column, Ctrl+End to the last cell, Ctrl+Home to the first
// ladder cell (the margins never take the cursor).
TEST_F(LadderEditorCurrentCell, PageKeysAndCtrlHomeEndMoveTheView) {
  while (Page->RowCount() < 60) QTest::mouseClick(Page->BtnAddStringToGrid, Qt::LeftButton);
  ClickCell(5, 0);
  QScrollBar *bar = Page->LDMGrid->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  ASSERT_GT(bar->maximum(), 0);
  Key(Qt::Key_PageDown);
  // Page Down moves by a page of rows in the same column and scrolls the view with it.
  const int paged = Page->LDRow;
  EXPECT_GT(paged, 5);
  EXPECT_EQ(Page->LDCol, 5);
  EXPECT_EQ(Page->LDMGrid->currentRow(), paged);
  EXPECT_GT(bar->value(), 0);
  Key(Qt::Key_PageDown);
  EXPECT_GT(Page->LDRow, paged);
  Key(Qt::Key_PageUp);
  // Page Up returns by about one page, back below the row two pages would give.
  EXPECT_LT(Page->LDRow, 2 * paged);
  QTest::keyClick(Page->LDMGrid, Qt::Key_End, Qt::ControlModifier);
  // Ctrl+End goes to the last row, 59, and the last column, 14.
  EXPECT_EQ(Page->LDRow, 59);
  EXPECT_EQ(Page->LDCol, 14);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::keyClick(Page->LDMGrid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Page->LDRow, 0);
  // Ctrl+Home stops at column 3, the first ladder column, and not at the margins.
  EXPECT_EQ(Page->LDCol, 3);
  EXPECT_EQ(Page->LDMGrid->currentColumn(), 3);
  EXPECT_EQ(bar->value(), 0);
  // The region selection follows the arrow keys only.
  EXPECT_EQ(Page->LDSelection, (TLadderRegion{0, 5, 0, 5}));
}

TEST_F(LadderEditorCurrentCell, HintNamesRowColumnAndText) {
  AnswerElement("X", "0");
  ClickCell(3, 2);
  UseButton(Page->BtnAddNOContact);
  auto hintAt = [&](int col, int row) {
    // A mouse move over the cell's centre lets the grid set its tooltip for that cell.
    const QPoint at = CellCentre(col, row);
    QMouseEvent move(QEvent::MouseMove, at, Page->LDMGrid->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Page->LDMGrid->viewport(), &move);
    return Page->LDMGrid->toolTip();
  };
  // The hint's column counts from the first margin column after the two at the left: grid column 3
  // is C1, 2 is C0, and 1 is C-1. Column 0 has no hint.
  EXPECT_EQ(hintAt(3, 2), "R2 C1:  X0");
  EXPECT_EQ(hintAt(2, 0), "R0 C0:  ");
  EXPECT_EQ(hintAt(1, 4), "R4 C-1:  ");
  EXPECT_EQ(hintAt(0, 4), "");
}

} // namespace

namespace {

// The page in the main window: set up at start-up, with the current model's register map
// behind the operand cells.
TEST(LadderEditorOnMainWindow, PageIsSetUpAndReadsTheCurrentModelsRegisters) {
  mainwindowtest::TApplication app;
  TFormMain &main = *app.Main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  ASSERT_NE(main.LadderPage, nullptr);
  TLadderPage &page = *main.LadderPage;
  // The main window and the page share the same grid widget.
  EXPECT_EQ(main.LDMGrid, page.LDMGrid);
  EXPECT_EQ(page.LDMGrid->accessibleName(), "Ladder diagram");
  EXPECT_EQ(main.sPageControl1->currentWidget(), &page);
  // At start-up the page shows five empty rails, with the current cell on the first ladder cell.
  EXPECT_EQ(LadderPicture(page), laddertest::Rows({laddertest::Rail(), laddertest::Rail(), laddertest::Rail(),
                                                   laddertest::Rail(), laddertest::Rail()}));
  EXPECT_EQ(page.LDCol, 3);
  EXPECT_EQ(page.LDRow, 0);
  page.cbxOperand1Type->setCurrentText("K");
  page.EditOperand1Value->setText("3");
  page.cbxOperand2Type->setCurrentText("D");
  page.EditOperand2Value->setText("376");
  QTest::mouseClick(page.BtnAddMovInstr, Qt::LeftButton);
  // The MOV box fills columns 12 to 14 of row 0, with D376 in the last cell.
  EXPECT_EQ(page.CellText(14, 0), "D376");
  // Each of the box's three cells gets the description the current model's register map gives for
  // D376.
  for (int c = 12; c <= 14; ++c) EXPECT_EQ(page.Cell(0, c).Layers[1], "MOVE to TARGET_POS") << c;
  EXPECT_TRUE(app.Prompt->Messages.empty());
}

} // namespace
