// The add-element and add-instruction dialogs, opened from the ladder page and driven through
// their real widgets: lists, checks, captions, a valid entry placed and an invalid one refused.
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "FormMainMotorControl.h"
#include "LadderFixtureRows.h"
#include "LadderPageFixture.h"

namespace {

using namespace laddertest;

// Copies a combo box's entries in list order, so a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> Items(const QComboBox *box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

// ---------------------------------------------------------------------------------------------
// Add-element dialog

class AddElementDialog : public TLadderPageTest {};

TEST_F(AddElementDialog, ListsTheKindsAndNumbersOfTheElement) {
  std::vector<std::string> kinds;
  std::size_t yNumbers = 0;
  std::string firstY;
  std::string lastY;
  std::size_t tNumbers = 0;
  std::size_t cNumbers = 0;
  // The script is assigned before the button click that opens the dialog. It records values
  // through references, so they can be checked after the click returns.
  DialogScript = [&](QDialog &dialog) {
    auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
    kinds = Items(form.cboxContactName);
    // Choosing Y refills the number list. 128 entries running from "0" to "177" fit octal
    // numbering, since 177 octal is 127.
    form.cboxContactName->setCurrentText("Y");
    yNumbers = static_cast<std::size_t>(form.cbxParameterNumbers->count());
    firstY = form.cbxParameterNumbers->itemText(0).toStdString();
    lastY = form.cbxParameterNumbers->itemText(form.cbxParameterNumbers->count() - 1).toStdString();
    EXPECT_FALSE(form.InstrImage->pixmap().isNull());
    EXPECT_EQ(form.BtnAddElement->text(), "Add");
    EXPECT_EQ(form.lblContactName->text(), "Contact name");
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  };
  // The coil button offers only the Y and M kinds, unlike the contact button below, which offers
  // all five.
  QTest::mouseClick(Page->BtnAddCoilOutput, Qt::LeftButton);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Y", "M"}));
  EXPECT_EQ(yNumbers, 128u);
  EXPECT_EQ(firstY, "0");
  EXPECT_EQ(lastY, "177");

  DialogScript = [&](QDialog &dialog) {
    auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
    kinds = Items(form.cboxContactName);
    form.cboxContactName->setCurrentText("T");
    tNumbers = static_cast<std::size_t>(form.cbxParameterNumbers->count());
    form.cboxContactName->setCurrentText("C");
    cNumbers = static_cast<std::size_t>(form.cbxParameterNumbers->count());
    // Calling close() stands for the window's close box, the second way out besides Cancel.
    form.close(); // the close box
  };
  QTest::mouseClick(Page->BtnAddNCContact, Qt::LeftButton);
  EXPECT_EQ(kinds, (std::vector<std::string>{"X", "Y", "M", "T", "C"}));
  EXPECT_EQ(tNumbers, 64u);
  // Switching the kind from T to C refills the list again, giving 64 and 66 numbers respectively.
  EXPECT_EQ(cNumbers, 66u);
  // Cancel and the close box place nothing.
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
}

// A cleared number must be refused with the dialog kept open. A typed valid number must then be
// placed as a rising-edge contact.
TEST_F(AddElementDialog, ValidNumberIsPlacedAndAMissingOneRefused) {
  bool stayedOpen = false;
  DialogScript = [&](QDialog &dialog) {
    auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
    form.cboxContactName->setCurrentText("X");
    // Index -1 leaves no number selected, which is the missing-number case the first Add click
    // must refuse.
    form.cbxParameterNumbers->setCurrentIndex(-1);
    QTest::mouseClick(form.BtnAddElement, Qt::LeftButton);
    stayedOpen = form.isVisible();
    form.cbxParameterNumbers->setCurrentText("17");
    QTest::mouseClick(form.BtnAddElement, Qt::LeftButton);
  };
  // Clicking cell (4, 1) first picks the target cell, and the placed contact shows up in the
  // second row of the picture.
  ClickCell(4, 1);
  UseButton(Page->BtnAddRisingEdge);
  EXPECT_TRUE(stayedOpen);
  // Only one message is expected, so the second Add click with "17" raises none.
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Check operand number!"}));
  EXPECT_EQ(Picture(), Rows({Rail(), Rung({"B", "LDP X17"}), Rail(), Rail(), Rail()}));
}

// Both refusal paths are exercised, and the messages are collected in the order they were shown.
TEST_F(AddElementDialog, NoRoomIsReportedByTheSpaceCheckAndTheDialogStays) {
  // A MOV box is placed first, so that column 13 of row 0 is taken by the box's operand cell.
  SetOperands("K", "1", "D", "0");
  ClickCell(3, 0);
  UseButton(Page->BtnAddMovInstr);
  bool stayedOpen = false;
  DialogScript = [&](QDialog &dialog) {
    auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
    QTest::mouseClick(form.BtnAddElement, Qt::LeftButton);
    stayedOpen = form.isVisible();
  };
  // Placement is decided at the current cell when the menu command runs: the box's operand
  // cell refuses at once; its start cell lets the dialog open and the space check refuse.
  MenuCommand(13, 0, Page->MenuItemFallingEdge);
  // No dialog counted means the menu command refused before the dialog could open.
  EXPECT_EQ(DialogsShown, 0);
  ClickCell(11, 0);
  // The column and the placement flag are set by hand before calling ShowAddElementDialog
  // directly. This lets the dialog open here, so the refusal must come from the space check.
  Page->LDCol = 12;
  Page->LDPlacementAllowed = true;
  Page->ShowAddElementDialog(ckLDF);
  // The space check refuses without closing the dialog, so the script sees it still visible after
  // the click.
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Impossible to place the element here",
                                                       "Not enough space to add the Instruction"}));
}

// ---------------------------------------------------------------------------------------------
// Add-instruction dialog

class AddInstructionDialog : public TLadderPageTest {
protected:
  // Opens the dialog with the instruction button; script runs while it is shown.
  void WithDialog(const std::function<void(TFormAddLDMInstr &)> &script) {
    // The wrapper captures the script by value so it outlives the argument. A reference
    // dynamic_cast throws std::bad_cast if the shown dialog is not TFormAddLDMInstr.
    DialogScript = [script](QDialog &dialog) { script(dynamic_cast<TFormAddLDMInstr &>(dialog)); };
    UseButton(Page->BtnAddInstruction);
  }
  // The editing-done handler is called directly after setting the text, as the test does not emit
  // the end-of-edit signal itself.
  static void ChooseName(TFormAddLDMInstr &form, const QString &name) {
    form.cbxApiName->setCurrentText(name);
    form.cbxApiNameEditingDone();
  }
  // n is the 1-based operand number shown in titles such as "S1", so Slot(form, 1) is Slots[0].
  static TFormAddLDMInstr::TSlotControls &Slot(TFormAddLDMInstr &form, int n) {
    return form.Slots[static_cast<std::size_t>(n - 1)];
  }
};

TEST_F(AddInstructionDialog, OpensOnLDWithItsSlotAndTree) {
  WithDialog([&](TFormAddLDMInstr &form) {
    EXPECT_EQ(form.windowTitle(), "Add Instruction to Ladder Diagram");
    EXPECT_EQ(form.CurrentInstruction().Name, "LD");
    EXPECT_EQ(form.cbxApiName->currentText(), "LD");
    EXPECT_EQ(form.cbxApiNum->currentText(), "0x4061");
    // The dialog opens on LD with its API number, and the number combo holds 240 entries.
    EXPECT_EQ(form.cbxApiNum->count(), 240);
    EXPECT_TRUE(Slot(form, 1).grbxOperand->isVisible());
    EXPECT_FALSE(Slot(form, 2).grbxOperand->isVisible());
    EXPECT_EQ(Slot(form, 1).grbxOperand->title(), "S1: Contact name");
    EXPECT_EQ(Items(Slot(form, 1).cbxOperandType), (std::vector<std::string>{"X", "Y", "M", "T", "C"}));
    EXPECT_EQ(Slot(form, 1).EditOperandValue->text(), "0");
    EXPECT_TRUE(Slot(form, 1).pnlOperandIndex->isVisible());
    EXPECT_EQ(form.LabelOrAnd->text(), "");
    ASSERT_EQ(form.TreeViewInstructions->topLevelItemCount(), 12);
    EXPECT_EQ(form.TreeViewInstructions->topLevelItem(0)->text(0), "Basic commands");
    EXPECT_EQ(form.TreeViewInstructions->currentItem(), form.TreeViewInstructions->topLevelItem(0));
    ChooseName(form, "AND");
    // Choosing AND shows a note that an LD contact will be added, while LD itself leaves the label
    // empty.
    EXPECT_EQ(form.LabelOrAnd->text(), "LD contact will be added to the diagram");
    ChooseName(form, "MPS");
    // With MPS chosen, the Add button is disabled.
    EXPECT_FALSE(form.BtnAddInstruction->isEnabled());
    // Choosing by API number must also switch the name combo, so both stay in step.
    form.cbxApiNum->setCurrentText("0x2018");
    EXPECT_EQ(form.CurrentInstruction().Name, "MOV");
    EXPECT_EQ(form.cbxApiName->currentText(), "MOV");
    // A group node changes nothing; its child "I" selects I.
    QTreeWidgetItem *interruptions = form.TreeViewInstructions->topLevelItem(2);
    form.TreeViewInstructions->setCurrentItem(interruptions);
    // A group node is selected and clicked first, showing that it leaves the current instruction
    // at MOV.
    form.TreeViewInstructionsClick();
    EXPECT_EQ(form.CurrentInstruction().Name, "MOV");
    // The child is found by its "I: " caption prefix rather than by position.
    for (int i = 0; i < interruptions->childCount(); ++i)
      if (interruptions->child(i)->text(0).startsWith("I: ")) form.TreeViewInstructions->setCurrentItem(interruptions->child(i));
    form.TreeViewInstructionsClick();
    EXPECT_EQ(form.CurrentInstruction().Name, "I");
    EXPECT_FALSE(Slot(form, 1).pnlOperandIndex->isVisible());
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(Picture(), Rows({Rail(), Rail(), Rail(), Rail(), Rail()}));
}

TEST_F(AddInstructionDialog, BoxWithOperandsAndIndexIsPlaced) {
  ClickCell(3, 0);
  std::string text;
  WithDialog([&](TFormAddLDMInstr &form) {
    ChooseName(form, "MOV");
    Slot(form, 1).cbxOperandType->setCurrentText("K");
    Slot(form, 1).EditOperandValue->setText("5");
    Slot(form, 1).cbxOperandIndex->setCurrentText("A3");
    // GetOperandText builds slot 1's text as value, "@" and index, here "K5@A3".
    EXPECT_TRUE(form.GetOperandText(1, text));
    Slot(form, 2).cbxOperandType->setCurrentText("D");
    Slot(form, 2).EditOperandValue->setText("10");
    Slot(form, 2).cbxOperandIndex->setCurrentText("B2");
    QTest::mouseClick(form.BtnAddInstruction, Qt::LeftButton);
  });
  EXPECT_EQ(text, "K5@A3");
  // The box is drawn from the clicked cell rightward: dashes fill the gap, then start, operand and
  // end cells. The second operand shows as "D10B2".
  EXPECT_EQ(Picture(),
            Rows({Rung({"B,-", "-", "-", "-", "-", "-", "-", "-", "-", "IS MOV", "I1 K5@A3", "I2,IE D10B2"}), Rail(),
                  Rail(), Rail(), Rail()}));
  EXPECT_TRUE(Prompt.Messages.empty());
}

TEST_F(AddInstructionDialog, EndHasNoOperandBoxes) {
  // END is clicked at column 3 of row 1 but lands at column 14.
  ClickCell(3, 1);
  WithDialog([&](TFormAddLDMInstr &form) {
    ChooseName(form, "END");
    EXPECT_TRUE(form.BtnAddInstruction->isEnabled());
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(Slot(form, n).grbxOperand->isVisible()) << n;
    QTest::mouseClick(form.BtnAddInstruction, Qt::LeftButton);
  });
  // Cell takes row then column, while CellText takes column then row, so both lines address the
  // END cell.
  EXPECT_EQ(Page->Cell(1, 14).Layers[0], "InstrStart;InstrEnd;");
  EXPECT_EQ(Page->CellText(14, 1), "END");
}

TEST_F(AddInstructionDialog, WrongValuesAreRefusedWithTheirMessages) {
  ClickCell(3, 0);
  bool stayedOpen = false;
  WithDialog([&](TFormAddLDMInstr &form) {
    ChooseName(form, "LD");
    Slot(form, 1).cbxOperandType->setCurrentText("X");
    Slot(form, 1).EditOperandValue->setText("200");
    // Leaving the field keeps "200" as typed, while "abc" is reset to "0" below. Both are still
    // refused when Add is clicked.
    form.EditOperandValueExit(1);
    EXPECT_EQ(Slot(form, 1).EditOperandValue->text(), "200");
    QTest::mouseClick(form.BtnAddInstruction, Qt::LeftButton);
    stayedOpen = form.isVisible();
    Slot(form, 1).EditOperandValue->setText("abc");
    form.EditOperandValueExit(1);
    EXPECT_EQ(Slot(form, 1).EditOperandValue->text(), "0");
    // "abc" is typed again without an exit, so the Add click sees the raw text rather than the
    // reset "0".
    Slot(form, 1).EditOperandValue->setText("abc");
    QTest::mouseClick(form.BtnAddInstruction, Qt::LeftButton);
    Slot(form, 1).EditOperandValue->setText("177");
    // 177 is the highest X number, so this click places the contact and closes the dialog.
    QTest::mouseClick(form.BtnAddInstruction, Qt::LeftButton);
  });
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Invalid parameter value", "Check operand 1 !",
                                                       "Check operand 1 value!", "Check operand 1 value!"}));
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X177"}), Rail(), Rail(), Rail(), Rail()}));
}

TEST_F(AddInstructionDialog, UpDownStepsByTheKindsNotation) {
  WithDialog([&](TFormAddLDMInstr &form) {
    ChooseName(form, "LD");
    auto &slot = Slot(form, 1);
    slot.cbxOperandType->setCurrentText("X");
    slot.EditOperandValue->setText("7");
    QTest::mouseClick(slot.UpDownOperandValue1->UpButton(), Qt::LeftButton);
    // X steps in octal, so 7 goes up to 10, and 177 stays put at the top of the range.
    EXPECT_EQ(slot.EditOperandValue->text(), "10");
    slot.EditOperandValue->setText("177");
    QTest::mouseClick(slot.UpDownOperandValue1->UpButton(), Qt::LeftButton);
    EXPECT_EQ(slot.EditOperandValue->text(), "177");
    ChooseName(form, "MOV");
    Slot(form, 1).cbxOperandType->setCurrentText("H");
    Slot(form, 1).EditOperandValue->setText("F");
    QTest::mouseClick(Slot(form, 1).UpDownOperandValue1->UpButton(), Qt::LeftButton);
    // For H the value steps in hexadecimal and is shown with eight digits, so F becomes
    // "00000010".
    EXPECT_EQ(Slot(form, 1).EditOperandValue->text(), "00000010");
    ChooseName(form, "ZCP");
    // Choosing ZCP fills its fourth operand with "127".
    EXPECT_EQ(Slot(form, 4).EditOperandValue->text(), "127");
    QTest::mouseClick(form.BtnCancel, Qt::LeftButton);
  });
}

} // namespace
