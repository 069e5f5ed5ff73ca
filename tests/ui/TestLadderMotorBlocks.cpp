// The page "Motor control commands" of the ladder page and the "Set all parameters" dialog,
// worked through their real controls on the main window, for each of the four driver models:
// the blocks each group inserts behind each kind of entry condition, joins, the values the
// model's limits allow, the interruption elements with FEND and END, and the dialog's blocks
// and its effect on the page.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "FormMainLadderMotorBlocks.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "MainWindowOnSim.h"
#include "UnitAllMotorControlRegisters.h"
#include "UnitDeviceDesc.h"
#include "UserInput.h"

using namespace mainwindowtest;

namespace {

using userinput::Choose;
using userinput::Type;

// Each test runs its steps once for every entry here, and UseModel gives each entry a fresh
// diagram, so a failure is reported under the model named by SCOPED_TRACE.
const char *const Models[] = {"KOVA-Tovi ver.2", "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk"};

// One rung of the expected picture in the default 15 columns: the first ladder cell, the next
// one (a vertical line there), and the box at the right end with its operands.
std::string Rung(const std::string &first, const std::string &second, const std::string &box,
                 const std::vector<std::string> &ops = {}) {
  // Columns 0 to 2 stay "." and column 3 takes the contact; the operands fill the right end, so
  // with two operands the box starts at column 12 and with none it sits in column 14.
  std::vector<std::string> cells(15, ".");
  cells[3] = first;
  // Example: two operands give start = 12, so columns 4 to 11 become "-", 12 is "IS MOV", 13 is
  // "I1 K500" and 14 is "I2,IE D…".
  const int start = 14 - static_cast<int>(ops.size());
  for (int col = 4; col < start; ++col) cells[static_cast<size_t>(col)] = "-";
  // Set after the dashes so the vertical-line marks replace the dash in column 4 but keep the
  // horizontal piece as ",-".
  if (!second.empty()) cells[4] = second + ",-";
  // A box without operands closes itself, so TORQUE comes out as "IS,IE TORQUE" in column 14;
  // otherwise the last operand cell carries the ",IE" mark instead.
  cells[static_cast<size_t>(start)] = "IS" + std::string(ops.empty() ? ",IE " : " ") + box;
  for (size_t i = 0; i < ops.size(); ++i)
    cells[static_cast<size_t>(start) + 1 + i] =
        (i + 1 == ops.size() ? "I" + std::to_string(i + 1) + ",IE " : "I" + std::to_string(i + 1) + " ") + ops[i];
  std::string line;
  // Cells are joined with "|" and no leading separator, as LadderPicture prints each row.
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "|" : "") + cells[i];
  return line + "\n";
}
// An unused row of the default 15 columns, with only the bus mark "B" in column 3.
const std::string EmptyRung = ".|.|.|B|.|.|.|.|.|.|.|.|.|.|.\n";
// Empties(0) gives an empty string, so a picture can be compared without trailing blank rows.
std::string Empties(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += EmptyRung;
  return rows;
}

class LadderMotorBlocks : public ::testing::Test {
protected:
  void SetUp() override {
    // The size matches the 1366-pixel width that the dialog test checks the dialog against.
    Main().resize(1366, 768);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Main().sPageControl1->setCurrentWidget(Main().TabSheetLDM);
    Page().PgControlAddLDMElements->setCurrentWidget(Page().TabSheetMotorControlBlocks);
    ASSERT_NE(Main().MotorBlocks(), nullptr);
    // The dialog is shown modelessly and the runner returns at once, so DialogScript can drive it
    // from inside the click that opened it. The reference dynamic_cast throws std::bad_cast if any
    // other dialog comes through here.
    Panel().SetDialogRunner([this](QDialog &dialog) {
      dialog.setModal(false);
      dialog.show();
      // An empty DialogScript only shows the dialog and returns 0.
      if (DialogScript) DialogScript(dynamic_cast<TFormAllMotorControlRegisters &>(dialog));
      return 0;
    });
  }

  TFormMain &Main() { return *App.Main; }
  TLadderPage &Page() { return *Main().LadderPage; }
  TMotorBlocksPanel &Panel() { return *Main().MotorBlocks(); }
  std::shared_ptr<const TDeviceDescription> Device() { return Main().DeviceDescriptions->CurrentDevice(); }
  // Gives the operand text of a field's D register, such as "D376", looked up by caption in the
  // current device description, so expected pictures follow each model's register map.
  std::string D(const char *caption) {
    return "D" + std::to_string(FindFieldDescrByCaption(*Device(), caption).DRegister);
  }
  const TFieldDescr Row(const char *caption) { return FindFieldDescrByCaption(*Device(), caption); }

  // A fresh diagram for the model.
  void UseModel(const char *model) {
    // The model's change handler is called after the index is set, and the device description's
    // name is checked, before the diagram is cleared.
    const int index = Main().cbxDeviceModel->findText(QString::fromLatin1(model));
    ASSERT_GE(index, 0) << model;
    Main().cbxDeviceModel->setCurrentIndex(index);
    Main().cbxDeviceModelChange();
    ASSERT_EQ(Device()->Name, model);
    QTest::mouseClick(Page().btnClearLDMTable, Qt::LeftButton);
    // The cursor goes to row 0, column 3, the first ladder cell after the bus, where the first
    // block's contact lands in every expected picture.
    Page().LDRow = 0;
    Page().LDCol = 3;
    Page().SelectCurrentCell();
    // LDP M108 with joining on is the starting condition that the tests' expected pictures assume.
    Entry("LDP", "M", "108");
    Panel().chbxJoinConditions->setChecked(true);
  }
  // A click on a cell of the grid.
  void ClickCell(int col, int row) {
    QTableView &grid = *Page().LDMGrid;
    const QModelIndex index = grid.model()->index(row, col);
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
  }
  // An ASSERT inside a helper only leaves the helper, so a missing button ends Click and not the
  // test.
  static void Click(QAbstractButton *button) {
    ASSERT_NE(button, nullptr);
    button->click();
  }
  // An empty kind or value leaves that combo box as it is; "None" needs neither, because it
  // disables the operand type.
  void Entry(const QString &contact, const QString &kind = {}, const QString &value = {}) {
    TEntryControls &set = Panel().MainEntryControls();
    Choose(set.cbxEntryContact, contact);
    if (!kind.isEmpty()) Choose(set.cbxEntryOperandType, kind);
    if (!value.isEmpty()) Choose(set.cbxEntryOperandValue, value);
  }
  // For two-valued settings the edit is hidden, so nothing is typed and the add button inserts
  // whatever the radio buttons hold.
  void AddSpeed(const char *caption, const QString &value) {
    Choose(Panel().cbxParameterStgsSpeed, QString::fromLatin1(caption));
    if (!Panel().editParameterValueSpeed->isHidden()) Type(Panel().editParameterValueSpeed, value);
    Click(Panel().btnAddParameterSpeed);
  }
  std::string Picture() { return LadderPicture(Page()); }
  // The expected text from Rung goes through a grid and back, so it is compared in the same form
  // LadderPicture gives the page.
  static std::string Normalised(const std::string &picture) { return LadderPicture(GridFromPicture(picture)); }

  // gtest builds a new fixture for each test, so every test gets its own application and main
  // window.
  TApplication App;
  // Empty unless a test sets it; the dialog runner calls it with the open dialog.
  std::function<void(TFormAllMotorControlRegisters &)> DialogScript;
};

TEST_F(LadderMotorBlocks, TheDefaultConditionJoinsConsecutiveBlocksUnlessJointIsCleared) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    TEntryControls &set = Panel().MainEntryControls();
    EXPECT_EQ(set.cbxEntryContact->currentText(), "LDP");
    EXPECT_EQ(set.cbxEntryOperandType->currentText(), "M");
    EXPECT_EQ(set.cbxEntryOperandValue->currentText(), "108");
    EXPECT_EQ(set.grbxEntryContact->title(), "Entry condition - LDP");

    AddSpeed("ACCEL", "500");
    AddSpeed("DECEL", "500");
    // With joining on, the second block takes no contact of its own: column 4 shows V1 on the
    // first rung and V2 on the second, which ties it to the first rung's condition.
    EXPECT_EQ(Picture(), Normalised(Rung("B,LDP M108", "V1", "MOV", {"K500", D("ACCEL")}) +
                                    Rung("B", "V2", "MOV", {"K500", D("DECEL")}) + Empties(5)));
    // Cell takes row then column, here the box cell in column 12; CellText elsewhere takes column
    // then row.
    EXPECT_EQ(Page().Cell(0, 12).Layers[1], "Set ACCEL = K500");

    // A fresh diagram, so the unjoined blocks below start from row 0 again.
    UseModel(model);
    Panel().chbxJoinConditions->setChecked(false);
    AddSpeed("ACCEL", "500");
    AddSpeed("DECEL", "500");
    // Without joining, each block repeats the LDP M108 contact and no vertical line is drawn.
    EXPECT_EQ(Picture(), Normalised(Rung("B,LDP M108", "", "MOV", {"K500", D("ACCEL")}) +
                                    Rung("B,LDP M108", "", "MOV", {"K500", D("DECEL")}) + Empties(5)));
    Panel().chbxJoinConditions->setChecked(true);
  }
}

TEST_F(LadderMotorBlocks, EachKindOfEntryConditionGivesItsRung) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    // "None" draws a plain horizontal line ("B,-") where the contact would be.
    Entry("None");
    EXPECT_EQ(Panel().MainEntryControls().grbxEntryContact->title(), "Entry condition - none");
    EXPECT_FALSE(Panel().MainEntryControls().cbxEntryOperandType->isEnabled());
    AddSpeed("MAX SPEED", "3000");
    Entry("LD", "X", "17");
    QComboBox *values = Panel().MainEntryControls().cbxEntryOperandValue;
    // The X address list ends at 177 and has no "8"; the value 17 chosen below comes from that
    // list.
    EXPECT_EQ(values->itemText(values->count() - 1), "177");
    EXPECT_EQ(values->findText("8"), -1);
    AddSpeed("ACCEL", "7");
    Entry("LDI", "Y", "7");
    AddSpeed("DECEL", "9");
    Entry("LDF", "M", "5");
    AddSpeed("MIN SPEED", "100");
    // Each condition differs from the one before, so joining is on yet no rung joins. MAX SPEED
    // and MIN SPEED are inserted with DMOV and ACCEL and DECEL with MOV.
    EXPECT_EQ(Picture(), Normalised(Rung("B,-", "", "DMOV", {"K3000", D("MAX SPEED")}) +
                                    Rung("B,LD X17", "", "MOV", {"K7", D("ACCEL")}) +
                                    Rung("B,LDI Y7", "", "MOV", {"K9", D("DECEL")}) +
                                    Rung("B,LDF M5", "", "DMOV", {"K100", D("MIN SPEED")}) + Empties(5)));
    // No prompt message came up for any of these entries.
    EXPECT_TRUE(App.Prompt->Messages.empty());
  }
}

TEST_F(LadderMotorBlocks, MovementCommandsCarryTheirTargetAndTheirDescription) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    Choose(Panel().cbxParameterStgsMovement, "MOVE");
    EXPECT_FALSE(Panel().editParameterValue2Movement->isHidden());
    // MOVE takes its target from a second edit; one "Add" gives two rungs, a DMOV of -500 into
    // TARGET POS and a MOV of K1 into MOVE.
    Type(Panel().editParameterValue2Movement, "-500");
    Click(Panel().btnAddParameterMovement);
    Choose(Panel().cbxParameterStgsMovement, "RUN/MOVE COMMAND");
    Type(Panel().editParameterValueMovement, "4");
    Click(Panel().btnAddParameterMovement);
    // The middle rung is joined from above and to below, so it carries both V1 and V2.
    EXPECT_EQ(Picture(), Normalised(Rung("B,LDP M108", "V1", "DMOV", {"K-500", D("TARGET POS")}) +
                                    Rung("B", "V1,V2", "MOV", {"K1", D("MOVE")}) +
                                    Rung("B", "V2", "MOV", {"K4", D("RUN/MOVE COMMAND")}) + Empties(5)));
    // Layer 1 of the box cell holds the description: the RUN/MOVE COMMAND value 4 reads "GO HOME".
    EXPECT_EQ(Page().Cell(2, 12).Layers[1], "GO HOME");
    EXPECT_EQ(Page().Cell(1, 12).Layers[1], "MOVE OFFSET by TARGET_POS");
  }
}

TEST_F(LadderMotorBlocks, MicrosteppingInsertsWhatTheListShows) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    // The motor-control group starts hidden behind its show button, and each of the two hides the
    // other.
    EXPECT_TRUE(Panel().grbxSettingsMotorControl->isHidden());
    EXPECT_FALSE(Panel().btnShowMotorControlGroup->isHidden());
    Click(Panel().btnShowMotorControlGroup);
    EXPECT_FALSE(Panel().grbxSettingsMotorControl->isHidden());
    EXPECT_TRUE(Panel().btnShowMotorControlGroup->isHidden());

    Choose(Panel().cbxParameterStgsMotorControl, "MICROSTEP");
    EXPECT_FALSE(Panel().cbxMicrostepinMotorControl->isHidden());
    Choose(Panel().cbxMicrostepinMotorControl, "1/4");
    // Away to another parameter and back: the list still shows 1/4, and 1/4 goes in.
    Choose(Panel().cbxParameterStgsMotorControl, Panel().cbxParameterStgsMotorControl->itemText(0) == "MICROSTEP"
                                                     ? Panel().cbxParameterStgsMotorControl->itemText(1)
                                                     : Panel().cbxParameterStgsMotorControl->itemText(0));
    Choose(Panel().cbxParameterStgsMotorControl, "MICROSTEP");
    EXPECT_EQ(Panel().cbxMicrostepinMotorControl->currentText(), "1/4");
    Click(Panel().btnAddParameterMotorControl);
    Choose(Panel().cbxMicrostepinMotorControl, "1/256");
    Click(Panel().btnAddParameterMotorControl);
    // The inserted value is the power of two in the fraction's denominator: 1/4 gives K2 here and
    // 1/256 gives K8 in the next rung.
    EXPECT_EQ(Page().CellText(13, 0), "K2");
    EXPECT_EQ(Page().CellText(14, 0), D("MICROSTEP"));
    EXPECT_EQ(Page().Cell(0, 12).Layers[1], "MICROSTEPPING 1/4");
    EXPECT_EQ(Page().CellText(13, 1), "K8");

    // Clicking the group's own panel hides the group and brings back the show button.
    Click(Panel().pnlMotorControlSettings); // "<<<" hides the group again
    EXPECT_TRUE(Panel().grbxSettingsMotorControl->isHidden());
    EXPECT_FALSE(Panel().btnShowMotorControlGroup->isHidden());
  }
}

TEST_F(LadderMotorBlocks, ValuesStayWithinTheModelsLimits) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    Choose(Panel().cbxParameterStgsSpeed, "ACCEL");
    Type(Panel().editParameterValueSpeed, "3000");
    // Typing is clamped as it happens: 3000 becomes the ACCEL field's MaxValue of this model.
    EXPECT_EQ(Panel().editParameterValueSpeed->text().toStdString(), std::to_string(Row("ACCEL").MaxValue));
    Click(Panel().btnAddParameterSpeed);
    Choose(Panel().cbxParameterStgsSpeed, "MAX SPEED");
    // Choosing MAX SPEED fills the edit with 120000.
    EXPECT_EQ(Panel().editParameterValueSpeed->text(), "120000");
    Type(Panel().editParameterValueSpeed, "abc0");
    // The letters are dropped and the edit ends at "8", the value the block then gets in row 1.
    EXPECT_EQ(Panel().editParameterValueSpeed->text(), "8");
    Click(Panel().btnAddParameterSpeed);
    // Pasted past the check, the value is still clamped on "Add".
    Choose(Panel().cbxParameterStgsSpeed, "FULL STEP SPEED");
    // setText skips the per-keystroke check, so only the clamp on "Add" keeps 999999 in range; row
    // 2 then holds K120000.
    Panel().editParameterValueSpeed->setText("999999");
    Click(Panel().btnAddParameterSpeed);
    Choose(Panel().cbxParameterStgsMovement, "TARGET POS");
    // The lowest 32-bit int comes out one higher, as K-2147483647 in row 3.
    Type(Panel().editParameterValueMovement, "-2147483648");
    Click(Panel().btnAddParameterMovement);
    EXPECT_EQ(Page().CellText(13, 0), "K" + std::to_string(Row("ACCEL").MaxValue));
    EXPECT_EQ(Page().CellText(13, 1), "K8");
    EXPECT_EQ(Page().CellText(13, 2), "K120000");
    EXPECT_EQ(Page().CellText(13, 3), "K-2147483647");
  }
}

TEST_F(LadderMotorBlocks, TwoValuedSettingsShowTheirNamesAndInsertTheChosenOne) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    Choose(Panel().cbxParameterStgsSpeed, "CALCULATE MIN SPEED");
    // A two-valued setting swaps the value edit for radio buttons, and rbtnStgs0Speed gives K0.
    EXPECT_FALSE(Panel().pnlRgrStgsSpeed->isHidden());
    EXPECT_TRUE(Panel().editParameterValueSpeed->isHidden());
    Click(Panel().rbtnStgs0Speed);
    Click(Panel().btnAddParameterSpeed);
    EXPECT_EQ(Page().CellText(13, 0), "K0");
    EXPECT_EQ(Page().CellText(14, 0), D("CALCULATE MIN SPEED"));
    Choose(Panel().cbxParameterStgsSpeed, "MAX SPEED");
    EXPECT_TRUE(Panel().pnlRgrStgsSpeed->isHidden());
    EXPECT_FALSE(Panel().editParameterValueSpeed->isHidden());
    // Going back to a numeric setting brings the edit back with its value of 120000.
    EXPECT_EQ(Panel().editParameterValueSpeed->text(), "120000");
  }
}

TEST_F(LadderMotorBlocks, AnyChangeOfTheDiagramOrMovingAwayEndsTheJoin) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    AddSpeed("ACCEL", "5");
    // A line drawn elsewhere in the diagram.
    Page().LDRow = 4;
    Page().LDCol = 5;
    Page().SelectCurrentCell();
    Click(Page().BtnAddHorizontalLine);
    // Cell takes row then column, so this is the line at row 4, column 5.
    ASSERT_TRUE(LayerHasKind(Page().Cell(4, 5).Layers[0], "HLine"));
    Page().LDRow = 1;
    Page().LDCol = 3;
    Page().SelectCurrentCell();
    AddSpeed("DECEL", "6");
    // Editing the diagram ended the join, so the DECEL block at row 1 gets its own M108 contact.
    EXPECT_EQ(Page().CellText(3, 1), "M108") << "a new rung after an edit";
    // Moving away from the last block.
    Page().LDRow = 0;
    Page().SelectCurrentCell();
    // The cursor moved off the last block, so this block starts a new rung with its own contact
    // too.
    AddSpeed("MAX SPEED", "100");
    EXPECT_EQ(Page().CellText(3, 0), "M108");
    AddSpeed("ACCEL", "5"); // joins the block above
    // VLine2 in row 1, column 4 shows the ACCEL block joined to MAX SPEED above it.
    EXPECT_TRUE(LayerHasKind(Page().Cell(1, 4).Layers[0], "VLine2"));
    // The Delete key on the line, which has moved down with the rows.
    ASSERT_TRUE(LayerHasKind(Page().Cell(7, 5).Layers[0], "HLine"));
    ClickCell(5, 7);
    QTest::keyClick(Page().LDMGrid, Qt::Key_Delete);
    ASSERT_FALSE(LayerHasKind(Page().Cell(7, 5).Layers[0], "HLine"));
    Page().LDRow = 2;
    Page().LDCol = 3;
    Page().SelectCurrentCell();
    AddSpeed("DECEL", "5");
    // A Delete on the grid ends the join just as a drawn line does.
    EXPECT_EQ(Page().CellText(3, 2), "M108") << "a new rung after Delete";
  }
}

TEST_F(LadderMotorBlocks, InterruptionsPutFendBeforeEndOrInARowOfItsOwn) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    Click(Panel().btnShowInterruptionsGroup);
    const auto &kinds = Device()->Interruptions.Kinds;
    int external = -1;
    // Takes the first kind whose Kind is 1; the test needs at least one such kind in each model.
    for (size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i].Kind == 1 && external < 0) external = static_cast<int>(i);
    ASSERT_GE(external, 0);
    const TSingleInterruption kind = kinds[static_cast<size_t>(external)];

    // A program in every row: FEND goes into a new row below the last.
    for (int row = 0; row < 5; ++row) {
      Entry("LD", "X", QString::number(row));
      AddSpeed("ACCEL", QString::number(row + 1));
    }
    // Every row now holds a rung, so FEND cannot go into an empty row and a new one is appended.
    Page().SetRowCount(5); // no empty rows below the program
    // The first kind's value controls are ready as soon as the model is applied.
    EXPECT_EQ(Panel().editParameterValueInterruptions->text().toStdString(), std::to_string(kinds[0].FirstIndex));
    Choose(Panel().cbxParameterStgsInterruptions, QString::fromStdString(kind.Caption));
    EXPECT_FALSE(Panel().cbxValueInterruptions->isHidden());
    Choose(Panel().cbxValueInterruptions, QString::number(kind.LastIndex));
    Click(Panel().btnAddParameterInterruptions);
    // The program's last row stays at row 4; FEND goes into row 5, the "I" label into row 6 and
    // IRET into row 7.
    EXPECT_EQ(Page().CellText(3, 4), "X4") << "the last row is kept";
    EXPECT_EQ(Page().CellText(14, 5), "FEND");
    EXPECT_EQ(Page().CellText(2, 6), "I " + std::to_string(kind.LastIndex));
    EXPECT_EQ(Page().CellText(14, 7), "IRET");

    // With END and no FEND, FEND goes right before END.
    UseModel(model);
    Page().LDRow = 1;
    Page().LDCol = 3;
    Page().SelectCurrentCell();
    // Inserts FEND at row 1, which is then renamed END so the next insertion finds END without
    // FEND.
    Choose(Panel().cbxParameterStgsInterruptions, "End of main program");
    Click(Panel().btnAddParameterInterruptions);
    ASSERT_EQ(Page().CellText(14, 1), "FEND");
    Page().SetCellText(14, 1, "END");
    Choose(Panel().cbxParameterStgsInterruptions, QString::fromStdString(kind.Caption));
    Click(Panel().btnAddParameterInterruptions);
    // FEND takes END's row, the interruption routine follows in rows 2 and 3, and END goes down to
    // row 4.
    EXPECT_EQ(Page().CellText(14, 1), "FEND");
    // No value was chosen this time, so the label uses the kind's FirstIndex.
    EXPECT_EQ(Page().CellText(2, 2), "I " + std::to_string(kind.FirstIndex));
    EXPECT_EQ(Page().CellText(14, 3), "IRET");
    EXPECT_EQ(Page().CellText(14, 4), "END");
    EXPECT_TRUE(App.Prompt->Messages.empty());
  }
}

// ---- the dialog ---------------------------------------------------------------------------------

TEST_F(LadderMotorBlocks, AddAllSettingsGivesOneContactWithEveryBoxWithinTheModelsLimits) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    int shown = 0;
    DialogScript = [&](TFormAllMotorControlRegisters &dialog) {
      ++shown;
      EXPECT_EQ(dialog.windowTitle(), "Set all parameters");
      // A fixed border at the size its rows need, on a small screen too.
      EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
      EXPECT_LE(dialog.width(), 1366);
      EXPECT_LE(dialog.height(), 728);
      EXPECT_EQ(dialog.EntryControls().cbxEntryContact->currentText(), "LDP");
      // A threshold typed past the model's limit is clamped when it is added.
      QTest::keyClicks(dialog.EditFullStepSpeed, "999");
      EXPECT_EQ(dialog.EditFullStepSpeed->text(), "3000999");
      Click(dialog.btnAddAllParameterts);
    };
    Click(Panel().btnAllRegisters);
    EXPECT_EQ(shown, 1);
    // After the dialog closes, the panel keeps no pointer to it.
    EXPECT_EQ(Panel().FormAllMotorControlRegisters, nullptr);

    auto clamp = [&](const char *caption, int value) {
      const TFieldDescr row = Row(caption);
      // Expected values use the same per-model range as the page, for example 3000999 for FULL
      // STEP SPEED becomes that field's MaxValue.
      return "K" + std::to_string(std::clamp(value, row.MinValue, row.MaxValue));
    };
    struct TBox {
      const char *Caption;
      std::string Mnemonic;
      std::string Value;
    };
    const std::vector<TBox> boxes = {
        {"ACCEL", "MOV", clamp("ACCEL", 3000)},         {"DECEL", "MOV", clamp("DECEL", 3000)},
        {"MAX SPEED", "DMOV", clamp("MAX SPEED", 3000)}, {"MIN SPEED", "DMOV", clamp("MIN SPEED", 3000)},
        {"CALCULATE MIN SPEED", "MOV", "K1"},           {"FULL STEP ENABLE", "MOV", "K1"},
        {"FULL STEP SPEED", "DMOV", clamp("FULL STEP SPEED", 3000999)},           {"DIRECTION", "MOV", "K1"},
        {"ACCEL CURRENT", "MOV", clamp("ACCEL CURRENT", 1500)}, {"DECEL CURRENT", "MOV", clamp("DECEL CURRENT", 1500)},
        {"WORK CURRENT", "MOV", clamp("WORK CURRENT", 1500)},   {"HOLD CURRENT", "MOV", clamp("HOLD CURRENT", 1500)},
        {"TORQUE", "TORQUE", ""},                       {"MICROSTEP", "MOV", "K8"},
        {"GO_UNTIL INPUT NUM", "MOV", "K0"},
    };
    std::vector<TBox> present;
    for (const TBox &b : boxes)
      if (Row(b.Caption).Id != 0) present.push_back(b);
    EXPECT_GE(present.size(), 12u);
    std::string expected;
    for (size_t i = 0; i < present.size(); ++i) {
      const TBox &b = present[i];
      const std::string first = i == 0 ? "B,LDP M108" : "B";
      // The first rung carries the contact and V1, the last V2, and every rung between them both,
      // because the dialog adds them all as one joined rung.
      const std::string line = i == 0 ? "V1" : i + 1 == present.size() ? "V2" : "V1,V2";
      // TORQUE has no operands, so its rung ends in a single closed box cell.
      expected += b.Value.empty() ? Rung(first, line, b.Mnemonic) : Rung(first, line, b.Mnemonic, {b.Value, D(b.Caption)});
    }
    EXPECT_EQ(Picture(), Normalised(expected + Empties(5)));
    // No preview stroke of the boxes' lines stays on the grid.
    EXPECT_EQ(LadderLayerPicture(Page(), 4), LadderLayerPicture(TLadderPlainGrid(Page().RowCount(), Page().ColCount()), 4));
  }
}

TEST_F(LadderMotorBlocks, TheDialogsEditsAndGroupsAndItsConditionStayOnThePage) {
  for (const char *model : Models) {
    SCOPED_TRACE(model);
    UseModel(model);
    DialogScript = [&](TFormAllMotorControlRegisters &dialog) {
      // Its edits: digits only, clamped to the model's registers.
      Type(dialog.EditAccelerationCurrent, "50abc000");
      // Letters are dropped and the remaining 50000 is clamped to the ACCEL CURRENT field's
      // maximum.
      EXPECT_EQ(dialog.EditAccelerationCurrent->text().toStdString(), std::to_string(Row("ACCEL CURRENT").MaxValue));
      // Only TORQUE with every box cleared.
      for (QCheckBox *box : {dialog.chbxSetAccelerationCurrent, dialog.chbxSetDecelerationCurrent,
                             dialog.chbxSetOperationCurrent, dialog.chbxSetHoldingCurrent})
        Click(box);
      // With the four current boxes cleared, only the TORQUE block is added.
      Click(dialog.btnSetCurrentSettings);
      // Full step disabled: one block with 0.
      for (QCheckBox *box : {dialog.chbxSetAcceleration, dialog.chbxSetDeceleration, dialog.chbxSetMaxSpeed,
                             dialog.chbxSetMinSpeed, dialog.chbxAutoCalculateMinSpeed, dialog.chbxSetDirection})
        Click(box);
      // Full step is turned off and the other speed boxes are cleared, so only FULL STEP ENABLE
      // with K0 goes in.
      Click(dialog.RadioButton1);
      Click(dialog.btnSetSpeedSettings);
      // Gives K7 and then K5, by the same power-of-two rule as on the page.
      Choose(dialog.cbxMicrosteping, "1/128");
      Click(dialog.btnSetMicrostepping);
      Choose(dialog.cbxMicrosteping, "1/32");
      Click(dialog.btnSetMicrostepping);
      // The groups of the page.
      EXPECT_TRUE(dialog.chbxShowSpeedGroup->isChecked());
      EXPECT_FALSE(dialog.chbxShowInterruptionsGroup->isChecked());
      // The dialog's group check boxes show or hide the groups on the page as they change.
      Click(dialog.chbxShowSpeedGroup);
      EXPECT_TRUE(Panel().grbxSettingsSpeed->isHidden());
      EXPECT_FALSE(Panel().btnShowSpeedGroup->isHidden());
      Click(dialog.chbxShowInterruptionsGroup);
      EXPECT_FALSE(Panel().grbxSettingsInterruptions->isHidden());
      // A condition of its own.
      Choose(dialog.EntryControls().cbxEntryContact, "LD");
      Choose(dialog.EntryControls().cbxEntryOperandType, "X");
      Choose(dialog.EntryControls().cbxEntryOperandValue, "12");
      Choose(dialog.cbxGoUntilInput, "3");
      Click(dialog.btnSetGoUntilInput);
    };
    Click(Panel().btnAllRegisters);
    EXPECT_EQ(Picture(), Normalised(Rung("B,LDP M108", "V1", "TORQUE") +
                                    Rung("B", "V1,V2", "MOV", {"K0", D("FULL STEP ENABLE")}) +
                                    Rung("B", "V1,V2", "MOV", {"K7", D("MICROSTEP")}) +
                                    Rung("B", "V2", "MOV", {"K5", D("MICROSTEP")}) +
                                    Rung("B,LD X12", "", "MOV", {"K3", D("GO_UNTIL INPUT NUM")}) + Empties(5)));
    // The page shows the dialog's choice, and its next block uses it.
    TEntryControls &set = Panel().MainEntryControls();
    EXPECT_EQ(set.cbxEntryContact->currentText(), "LD");
    EXPECT_EQ(set.cbxEntryOperandType->currentText(), "X");
    EXPECT_EQ(set.cbxEntryOperandValue->currentText(), "12");
    EXPECT_EQ(set.grbxEntryContact->title(), "Entry condition - LD");
    // The speed group was hidden in the dialog, so it is shown again before AddSpeed uses its
    // controls.
    Click(Panel().btnShowSpeedGroup);
    AddSpeed("ACCEL", "9");
    // VLine2 in row 5, column 4 shows the new ACCEL block joined to the LD X12 rung in row 4.
    EXPECT_TRUE(LayerHasKind(Page().Cell(5, 4).Layers[0], "VLine2"));
    Click(Panel().pnlInterruptionsSettings);
  }
}

} // namespace
