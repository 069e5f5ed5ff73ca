// The ladder page's commands: the tool buttons and their previews, the operand boxes of the
// two-operand buttons, the row and column buttons, the popup menu, copy and paste, and the
// change-instruction box. Each hands the change of the diagram to the editing operations.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <utility>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "LadderGridEditing.h"
#include "LadderRowFigures.h"
#include "LadderGridModel.h"
#include "LinkInterfaces.h"
#include "UnitAddContactForm.h"
#include "UnitAddInstrForm.h"

namespace {

// Shown when the placement flag forbids an element, whether the element came from a tool button or
// from a menu command.
inline constexpr std::string_view MsgImpossibleToPlaceElement = "Impossible to place the element here";
inline constexpr std::string_view MsgInversionNotPossible = "Inverse logic instruction is not possible here";

// The box's shown text is used whole: it is the name looked up by FindOperandTypeByName and also
// the prefix put before the typed value in the assembled operand.
std::string SelectedLetter(const QComboBox *box) { return box->currentText().toStdString(); }

} // namespace

// Registers a button's hover actions. The page filters the button's events, so eventFilter runs
// Enter when the pointer enters the button and Leave when it leaves.
void TLadderPage::AddPreview(QAbstractButton *button, std::function<void()> enter, std::function<void()> leave) {
  Previews_.push_back(TPreview{button, std::move(enter), std::move(leave)});
  button->installEventFilter(this);
}

// Handles three kinds of watched object. A resize of the main-contacts tab refreshes the zoom
// model. Showing the change box fits its width. Enter or leave on a registered button runs its
// preview handler. The base filter's result is returned, so no event is swallowed here.
bool TLadderPage::eventFilter(QObject *watched, QEvent *event) {
  if (watched == TabSheetMainContacts && event->type() == QEvent::Resize) FormResize();
  if (watched == grbxChangeInstruction && event->type() == QEvent::Show) FitChangeBox();
  // There is no break after a match, so every entry registered for the watched button runs.
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    for (const TPreview &preview : Previews_) {
      if (preview.Button != watched) continue;
      const auto &handler = event->type() == QEvent::Enter ? preview.Enter : preview.Leave;
      if (handler) handler();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Must run after the controls are built, since every button and action is used here.
void TLadderPage::ConnectCommands() {
  // Each connection owns its moved copy of the action. The page is the connection's context
  // object, so the slot goes away with the page.
  auto click = [this](QAbstractButton *button, std::function<void()> action) {
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
  };
  auto leave = [this] { BtnMouseLeaveClearVirtualInstructions(); };
  // The default instruction of the kind is looked up on each hover, not when the connection is
  // made.
  auto previewKind = [this](uint8_t kind) { return [this, kind] { PreviewInstruction(GetDefaultInstruction(kind)); }; };
  auto previewName = [this](const char *name) { return [this, name] { PreviewInstruction(FindInstructionByName(name)); }; };

  // clang-format off
  const std::pair<QToolButton *, uint8_t> contacts[] = {
    {BtnAddNOContact, ckLD}, {BtnAddNCContact, ckLDI}, {BtnAddRisingEdge, ckLDP}, {BtnAddFallingEdge, ckLDF},
  };
  // clang-format on
  for (const auto &[button, kind] : contacts) {
    // The structured binding is copied into an init-capture so the lambda holds its own kind.
    click(button, [this, kind = kind] { ShowAddElementDialog(kind); });
    AddPreview(button, previewKind(kind), leave);
  }
  click(BtnAddCoilOutput, [this] { BtnAddCoilOutputClick(); });
  AddPreview(BtnAddCoilOutput, previewKind(ckOUT), leave);
  click(btnAddInverseLogic, [this] { BtnAddInverseLogicClick(); });
  AddPreview(btnAddInverseLogic, previewKind(ckINV), leave);
  click(BtnAddInstruction, [this] { ShowAddInstructionDialog(); });
  // The instruction button opens a dialog for any instruction, but its preview is always the END
  // instruction.
  AddPreview(BtnAddInstruction, previewName("END"), leave);
  click(BtnAddHorizontalLine, [this] { BtnAddHorizontalLineClick(); });
  AddPreview(BtnAddHorizontalLine, [this] { PreviewHLine(); }, leave);
  click(BtnAddVerticalLine, [this] { BtnAddVerticalLineClick(); });
  // The vertical line has its own leave handler, which, like the shared one, clears every preview.
  AddPreview(BtnAddVerticalLine, [this] { PreviewVLine(); }, [this] { BtnAddVerticalLineMouseLeave(); });
  click(BtnAddMovInstr, [this] { AddOperandInstruction("MOV"); });
  AddPreview(BtnAddMovInstr, previewName("MOV"), leave);
  click(BtnAddDMovInstr, [this] { AddOperandInstruction("DMOV"); });
  AddPreview(BtnAddDMovInstr, previewName("DMOV"), leave);
  // Builds the mnemonic from a prefix ("LD" or "DLD") and the chosen entry of cbxLDInstrSelect
  // after RemoveItemAnyCase with "LD". This lets one list serve both the single and the double
  // comparison button.
  auto comparison = [this](const char *prefix) {
    return [this, prefix] {
      AddOperandInstruction(prefix + RemoveItemAnyCase(cbxLDInstrSelect->currentText().toStdString(), "LD"));
    };
  };
  click(BtnAddLDInstr, comparison("LD"));
  // The preview is that of "LD=" (or "DLD=" below), whichever comparison is selected in the list.
  AddPreview(BtnAddLDInstr, previewName("LD="), leave);
  click(BtnAddDLDInstr, comparison("DLD"));
  AddPreview(BtnAddDLDInstr, previewName("DLD="), leave);
  // A change in either operand-type box refills its value box and re-enables the operand buttons.
  for (QComboBox *box : {cbxOperand1Type, cbxOperand2Type})
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] { cbxOperandTypeChange(box); });

  click(BtnAddStringToGrid, [this] { BtnAddStringToGridClick(); });
  click(BtnAddStringToMiddle, [this] { BtnAddStringToMiddleClick(); });
  // Both column buttons share one handler, which tells them apart by the sender passed here.
  click(BtnAddColumnToMiddle, [this] { BtnAddColumnToMiddleClick(BtnAddColumnToMiddle); });
  click(BtnAddColumnToEnd, [this] { BtnAddColumnToMiddleClick(BtnAddColumnToEnd); });
  click(BtnDeleteRowFromGrid, [this] { BtnDeleteRowFromGridClick(); });
  click(BtnDeleteColumnFromGrid, [this] { BtnDeleteColumnFromGridClick(); });
  click(btnClearLDMTable, [this] { ClearLadderTable(); });
  // Each zoom command has two buttons, with and without the suffix 1, and both run the same step.
  for (QToolButton *button : {btnIncScale, btnIncScale1}) click(button, [this] { btnIncScaleClick(); });
  for (QToolButton *button : {btnDecScale, btnDecScale1}) click(button, [this] { btnDecScaleClick(); });
  for (QToolButton *button : {btnScale0, btnScale1}) click(button, [this] { btnScale0Click(); });

  auto menu = [this](QAction *action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
  };
  menu(MenuItemOpenContact, [this] { ElementCommand(ckLD); });
  menu(MenuItemCloseContact, [this] { ElementCommand(ckLDI); });
  menu(MenuItemRisingEdge, [this] { ElementCommand(ckLDP); });
  menu(MenuItemFallingEdge, [this] { ElementCommand(ckLDF); });
  menu(MenuItemHorizontalLine, [this] { BtnAddHorizontalLineClick(); });
  menu(MenuItemVerticalLine, [this] { BtnAddVerticalLineClick(); });
  menu(MenuItemInversion, [this] { BtnAddInverseLogicClick(); });
  menu(MenuItemCoilOutput, [this] { MenuAddCoilOutputClick(); });
  menu(MenuItemInstruction, [this] { ShowAddInstructionDialog(); });
  menu(MenuItemDeleteInstr, [this] { MenuItemDeleteInstrClick(); });
  // The link deletions get the page alone and are followed by no Repaint here, unlike the
  // instruction deletion.
  menu(MenuItemDeleteAllLinks, [this] { DeleteAllLinks(*this); });
  menu(MenuItemDeleteHorizontalLine, [this] { DeleteHorizontalLine(*this); });
  menu(MenuItemDeleteVerticalLines, [this] { DeleteVerticalLines(*this); });
  // Clear acts exactly as if Delete had been pressed on the grid.
  menu(MenuItemClear, [this] { LDMGridKeyDown(KeyDelete); });
  menu(MenuItemCopyCell, [this] { MenuItemCopyCellClick(); });
  menu(MenuItemPasteCell, [this] { PasteCellRegion(); });

  click(btnEditCellContent, [this] { btnEditCellContentClick(); });
  click(Button5, [this] { Button5Click(); });
  // Pressing Return in the edit box applies the change just as the button does.
  connect(editChangeInstruction, &QLineEdit::returnPressed, this, [this] { btnEditCellContentClick(); });
}

// ---------------------------------------------------------------------------------------------
// Elements and instructions

void TLadderPage::ShowAddElementDialog(uint8_t kind) {
  // ElementCommand sets this flag, and ClearAllPreviews sets it back to true. When it is false the
  // dialog does not open, and the previews are left standing.
  if (!LDPlacementAllowed) {
    ShowMessage(std::string(MsgImpossibleToPlaceElement));
    return;
  }
  {
    // The dialog is scoped so it is destroyed before the previews are cleared. The runner's result
    // is ignored: a placement and a cancel end the same way.
    TFormAddLDMElement dialog(kind, *this, Prompt_, Pictures_, this);
    RunDialog_(dialog);
  }
  // Placed or cancelled, the element's preview has had its day.
  ClearAllPreviews();
}

void TLadderPage::ShowAddInstructionDialog() {
  {
    TFormAddLDMInstr dialog(*this, Prompt_, this);
    RunDialog_(dialog);
  }
  ClearAllPreviews();
}

void TLadderPage::ElementCommand(uint8_t kind) {
  // A menu command shows no preview: whether the element fits is decided at the current cell
  // now, not by whatever was previewed last.
  LDPlacementAllowed = CanPlaceElement(*this, LDRow, LDCol, kind, false);
  ShowAddElementDialog(kind);
}

// The dialog runs between BeginUpdate and EndUpdate, so whatever it places is painted once by the
// Repaint that follows.
void TLadderPage::BtnAddCoilOutputClick() {
  BeginUpdate();
  ShowAddElementDialog(ckOUT);
  EndUpdate();
  Repaint();
}

// Horizontal lines are first drawn from the current column up to ColCount() - 2, then the coil's
// dialog is offered for the current cell. For example, with 10 columns and the current column 3,
// lines go into columns 3 to 8. With the current column past ColCount() - 2 no line is drawn.
void TLadderPage::MenuAddCoilOutputClick() {
  const int row = LDRow;
  const int last = ColCount() - 2;
  for (int c = LDCol; c <= last; ++c) InsertHorizontalLine(*this, row, c);
  ElementCommand(ckOUT);
}

void TLadderPage::BtnAddInverseLogicClick() {
  // InsertInversion reports refusal by returning false, and only then is the message shown.
  if (!InsertInversion(*this, LDRow, LDCol)) ShowMessage(std::string(MsgInversionNotPossible));
}

void TLadderPage::BtnAddHorizontalLineClick() { InsertHorizontalLine(*this, LDRow, LDCol); }

void TLadderPage::BtnAddVerticalLineClick() { InsertVerticalLine(*this, LDRow, LDCol); }

void TLadderPage::AddOperandInstruction(const std::string &mnemonic) {
  // Each operand is the type text followed by the typed value, so a type "X" and a value "5" give
  // "X5".
  const std::string op1 = SelectedLetter(cbxOperand1Type) + EditOperand1Value->text().toStdString();
  const std::string op2 = SelectedLetter(cbxOperand2Type) + EditOperand2Value->text().toStdString();
  // The operands are typed freely after the type was chosen: the line assembler has the last
  // word, so that nothing reaches the diagram that the driver could not take.
  TStrToPort encoded;
  // The line "mnemonic op1 op2" is assembled only as a check. The encoded result is discarded, and
  // on any code other than AsmOk its message is shown and nothing is inserted.
  const int code = AssembleILLine(mnemonic + " " + op1 + " " + op2, encoded);
  if (code != AsmOk) {
    ShowMessage(AssembleResultMessage(code));
    return;
  }
  // The two empty strings fill the third and fourth operands, which these buttons never have.
  InsertInstruction(*this, FindInstructionByName(mnemonic), op1, op2, "", "");
}

// A value box whose text is not an integer fails at once. Otherwise a scratch TOperand carries the
// chosen type and, in MaxIndex, the typed value into CheckOperandValue as operand 1 or 2 of the
// mnemonic's code.
bool TLadderPage::OperandsFitInstruction(const std::string &mnemonic) const {
  const TInstructions instruction = FindInstructionByName(mnemonic);
  const std::pair<const QComboBox *, const QLineEdit *> operandBoxes[] = {{cbxOperand1Type, EditOperand1Value},
                                                                    {cbxOperand2Type, EditOperand2Value}};
  int slot = 1;
  for (const auto &[box, edit] : operandBoxes) {
    bool ok = false;
    const qlonglong value = edit->text().toLongLong(&ok);
    if (!ok) return false;
    TOperand holder;
    // The lookup's result indexes OperandTypes directly, so the boxes' texts are expected to be
    // names it finds.
    holder.OpType = OperandTypes[static_cast<std::size_t>(FindOperandTypeByName(SelectedLetter(box)))].OpType;
    holder.MaxIndex = value;
    if (!CheckOperandValue(holder, slot, instruction.Code)) return false;
    ++slot;
  }
  return true;
}

void TLadderPage::cbxOperandTypeChange(QComboBox *sender) {
  // Only the two operand boxes are handled. An empty selection falls back to the first entry when
  // the box has any.
  if (sender != cbxOperand1Type && sender != cbxOperand2Type) return;
  if (sender->currentIndex() < 0 && sender->count() > 0) sender->setCurrentIndex(0);
  // The value box is chosen by object name. A sender named "cbxOperand1Type" gets the first value
  // box, and any other name gets the second.
  QLineEdit *edit = sender->objectName() == QStringLiteral("cbxOperand1Type") ? EditOperand1Value : EditOperand2Value;
  const TOperand &row = OperandTypes[static_cast<std::size_t>(FindOperandTypeByName(SelectedLetter(sender)))];
  // The value is reset to MinIndex when the type has no index range (MaxIndex below 0) or its
  // range starts above 0, and to 0 otherwise. For example, MinIndex 1 gives "1", and MinIndex 0
  // with MaxIndex 7 gives "0".
  edit->setText(row.MaxIndex < 0 || row.MinIndex > 0 ? QString::number(row.MinIndex) : QStringLiteral("0"));
  // MOV and LD= are checked on behalf of their double forms too: one result enables both buttons
  // of a pair.
  const bool mov = OperandsFitInstruction("MOV");
  const bool ld = OperandsFitInstruction("LD=");
  BtnAddMovInstr->setEnabled(mov);
  BtnAddDMovInstr->setEnabled(mov);
  BtnAddLDInstr->setEnabled(ld);
  BtnAddDLDInstr->setEnabled(ld);
}

// ---------------------------------------------------------------------------------------------
// Previews

void TLadderPage::PreviewInstruction(const TInstructions &instruction) {
  // Only the instruction preview repaints here; the line previews leave painting to the operations
  // they call.
  ShowVirtualInstruction(*this, instruction);
  Repaint();
}

void TLadderPage::PreviewHLine() { ShowVirtualHLine(*this, LDRow, LDCol); }

void TLadderPage::PreviewVLine() { ShowVirtualVLine(*this, LDRow, LDCol); }

// The pointer left the button: its preview goes, also where the current cell has moved away
// from it since it was shown (by the keys, or by the button's own action).
void TLadderPage::BtnMouseLeaveClearVirtualInstructions() { ClearAllPreviews(); }

void TLadderPage::BtnAddVerticalLineMouseLeave() { ClearAllPreviews(); }

// Layer 4 holds the previews. It is written only where it holds something, so cells without a
// preview are not touched through the writable accessor.
void TLadderPage::ClearAllPreviews() {
  // Only the rows that hold one: the figures know them.
  for (const int row : Figures_->PreviewRows())
    for (int col = 0; col < ColCount(); ++col)
      if (!Cell(row, col).Layers[4].empty()) LDCells(row, col).Layers[4].clear();
  // Clearing the previews also lifts the placement ban, so the next element dialog opens.
  LDPlacementAllowed = true;
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Rows, columns and clearing

void TLadderPage::BtnAddStringToGridClick() {
  // Adding a row, inserting one and deleting one first clear CanJoin. The column commands leave
  // CanJoin as it is.
  ClearCanJoin();
  AddStringToGrid(*this);
  Repaint();
}

void TLadderPage::BtnAddStringToMiddleClick() {
  ClearCanJoin();
  InsertRowAtCurrent();
}

void TLadderPage::BtnAddColumnToMiddleClick(QObject *sender) {
  // A sender that is neither column button adds the column with NoShift.
  const TAddColumnMode mode = sender == BtnAddColumnToEnd      ? TAddColumnMode::AtEnd
                              : sender == BtnAddColumnToMiddle ? TAddColumnMode::InMiddle
                                                               : TAddColumnMode::NoShift;
  AddColumn(*this, mode);
  Repaint();
}

void TLadderPage::BtnDeleteRowFromGridClick() {
  ClearCanJoin();
  DeleteCurrentRow(*this);
  SelectCurrentCell();
  Repaint();
}

void TLadderPage::BtnDeleteColumnFromGridClick() {
  // Only the current column is deleted, not the selected region.
  DeleteColumn(*this, LDCol);
  Repaint();
}

// The change box is hidden first, so its stored start cell can never be applied to the cleared
// table.
void TLadderPage::ClearLadderTable() {
  // The table's clearing also clears CanJoin of the motor-command blocks.
  HideChangeBox();
  ::ClearLadderTable(*this, ColWidth(FirstLadderColumn));
  // The grid's selection is set back to the current cell before the cell is shown as selected.
  SetSelectionCell(LDCol, LDRow);
  SelectCurrentCell();
  Repaint();
}

void TLadderPage::InsertRowAtCurrent() {
  ::InsertRowAtCurrent(*this);
  SelectCurrentCell();
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Popup menu, copy and paste

void TLadderPage::UpdateLadderPopupMenu() {
  // Copy and paste are enabled only when both the region's first column and the current column lie
  // at or right of FirstLadderColumn.
  const bool enabled = LDSelection.FirstCol >= FirstLadderColumn && LDCol >= FirstLadderColumn;
  MenuItemCopyCell->setEnabled(enabled);
  MenuItemPasteCell->setEnabled(enabled);
}

void TLadderPage::MenuItemDeleteInstrClick() {
  DeleteInstructionAtCurrentCell(*this);
  Repaint();
}

void TLadderPage::MenuItemCopyCellClick() { CopyCellRegion(*this, LDSelection, LDCopy); }

// Any yes/no question the paste operation raises goes to the prompt, and the answer is returned to
// the operation.
void TLadderPage::PasteCellRegion() {
  ::PasteCellRegion(*this, LDCopy, [this](const std::string &text) { return Prompt_.AskYesNo(text); });
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// The change-instruction box

void TLadderPage::OpenChangeInstructionBox() {
  // Without an instruction at the current cell, the box is neither filled nor shown.
  TInstructions instruction;
  if (!GetInstructionAtCell(*this, LDRow, LDCol, instruction)) return;
  std::string operands[4];
  std::string arguments;
  // The box text is the name followed by the arguments, each preceded by a space. Contacts and
  // coils take their one operand from the cell itself. Instruction starts read up to four operands
  // from the cells to the right: two operands at column 5 come from columns 6 and 7. A column past
  // the grid gives an empty operand but still its space.
  switch (instruction.CellKind) {
  case ckLD:
  case ckLDI:
  case ckOUT:
  case ckLDF:
  case ckLDP:
    operands[0] = CellText(LDCol, LDRow);
    arguments = " " + operands[0];
    break;
  case ckTransStart:
  case ckInstrStart:
    for (int i = 1; i <= GetOperandCount(instruction) && i <= 4; ++i) {
      if (LDCol + i < ColCount()) operands[i - 1] = CellText(LDCol + i, LDRow);
      arguments += " " + operands[i - 1];
    }
    break;
  case ckLabel: {
    const std::string label = CellText(LDCol, LDRow);
    // A label text of two characters or fewer gives an empty operand.
    operands[0] = label.size() > 2 ? label.substr(2) : std::string();
    arguments = " " + operands[0];
    break;
  }
  default:
    break;
  }
  editChangeInstruction->setText(QString::fromStdString(instruction.Name + arguments));
  // The edited instruction is reset before it is filled, so no field of the previous edit
  // survives.
  LDEditedInstruction = TSingleInstruction{};
  TextToSingleInstruction(instruction, LDEditedInstruction, operands[0], operands[1], operands[2], operands[3]);
  // The start cell is kept so the change applies to it even if the current cell moves while the
  // box is open.
  EditedRow_ = LDRow;
  EditedCol_ = LDCol;
  grbxChangeInstruction->setVisible(true);
  // raise puts the box above its sibling widgets, such as the grid.
  grbxChangeInstruction->raise();
}

// The start cell is read before HideChangeBox resets it to -1. When the box was never opened, the
// text is dropped and nothing changes.
void TLadderPage::btnEditCellContentClick() {
  const int row = EditedRow_;
  const int col = EditedCol_;
  const std::string text = editChangeInstruction->text().toStdString();
  HideChangeBox();
  if (row < 0 || col < 0) return;
  ChangeInstructionAtCell(*this, row, col, text);
  Repaint();
}

void TLadderPage::Button5Click() { HideChangeBox(); }

// The -1 pair is what btnEditCellContentClick reads as having nothing to change.
void TLadderPage::HideChangeBox() {
  grbxChangeInstruction->setVisible(false);
  EditedRow_ = -1;
  EditedCol_ = -1;
}
