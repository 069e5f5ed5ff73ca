/*
 * Runs the dialog that adds any instruction from the instruction table to the ladder grid. An
 * instruction can be chosen in three ways: from a tree grouped by instruction group, from a combo
 * of hex API numbers, or from an editable combo of names. ShowInstruction sets the Instruction
 * member, and the other handlers keep both combos in step with it, using QSignalBlocker so that
 * one change does not start another. Up to four operand slots show a kind, a value and an optional
 * index; they are checked with CheckOperandValue when focus leaves and on each up/down step. Add
 * builds an instruction-list line, which must pass AssembleILLine, and then inserts the
 * instruction into the grid.
 */
#include "EditRoom.h"
#include "UnitAddInstrForm.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>

#include "FormMainMotorControl.h"
#include "LadderEditorCommands.h"
#include "LadderGridEditing.h"
#include "LinkInterfaces.h"
#include "UnitCommonDatas.h"

namespace {

// Sets the object name and returns the same widget, so a control can be created and named in one
// expression.
template <class T> T *Named(T *widget, const QString &name) {
  widget->setObjectName(name);
  return widget;
}

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Builds per-slot names; SlotName("cbxOperand", 2, "Type") gives "cbxOperand2Type".
QString SlotName(const char *prefix, int slot, const char *suffix) {
  return QString::fromLatin1(prefix) + QString::number(slot) + QString::fromLatin1(suffix);
}

std::string SlotMessage(const char *prefix, int slot, const char *suffix) {
  return std::string(prefix) + std::to_string(slot) + suffix;
}

// Values of these kinds are read in base 8 and stepped in base 8.
bool IsOctalKind(TOperandType kind) {
  return kind == OpTypeX || kind == OpTypeY || kind == OpTypeA || kind == OpTypeB;
}

// Copies the float's bit pattern into an integer without converting it, so an F value can travel
// in the int64_t that ReadValue and CheckOperandValue use.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

} // namespace

TFormAddLDMInstr::TFormAddLDMInstr(ILadderGrid &grid, IPrompt &prompt, QWidget *parent)
    : QDialog(parent), Instruction(FindInstructionByCode(0)), Grid_(grid), Prompt_(prompt) {
  setObjectName(QStringLiteral("FormAddLDMInstr"));
  setWindowTitle(QStringLiteral("Add Instruction to Ladder Diagram"));
  resize(1129, 550);
  setFont(QFont(QStringLiteral("Tahoma")));

  auto *layout = new QVBoxLayout(this);
  auto *splitter = Named(new QSplitter(this), QStringLiteral("sSplitter1"));
  TreeViewInstructions = Named(new QTreeWidget(splitter), QStringLiteral("TreeViewInstructions"));
  TreeViewInstructions->setHeaderHidden(true);
  TreeViewInstructions->setRootIsDecorated(true);
  TreeViewInstructions->setMinimumWidth(330);
  TreeViewInstructions->setAccessibleName(QStringLiteral("Instructions"));
  pnlInstructionEdit = Named(new QWidget(splitter), QStringLiteral("pnlInstructionEdit"));
  pnlInstructionEdit->setAutoFillBackground(true);
  QPalette white = pnlInstructionEdit->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnlInstructionEdit->setPalette(white);
  // The edit panel takes all extra width, so the tree keeps its size when the dialog is widened.
  splitter->setStretchFactor(1, 1);
  // Neither side can be dragged smaller than its controls need.
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter, 1);

  auto *edit = new QVBoxLayout(pnlInstructionEdit);
  auto *lists = new QGridLayout;
  lblApiNum = Named(new QLabel(QStringLiteral("Instruction API Number:"), pnlInstructionEdit), QStringLiteral("lblApiNum"));
  cbxApiNum = Named(new QComboBox(pnlInstructionEdit), QStringLiteral("cbxApiNum"));
  lblApiName = Named(new QLabel(QStringLiteral("Instruction API Name:"), pnlInstructionEdit), QStringLiteral("lblApiName"));
  cbxApiName = Named(new QComboBox(pnlInstructionEdit), QStringLiteral("cbxApiName"));
  cbxApiName->setEditable(true);
  cbxApiName->setInsertPolicy(QComboBox::NoInsert);
  lists->addWidget(lblApiNum, 0, 0);
  lists->addWidget(cbxApiNum, 0, 1);
  lists->addWidget(lblApiName, 1, 0);
  lists->addWidget(cbxApiName, 1, 1);
  lists->setColumnStretch(2, 1);
  edit->addLayout(lists);
  lblInstructionDescription = Named(new QLabel(QStringLiteral("Choose instruction..."), pnlInstructionEdit),
                                    QStringLiteral("lblInstructionDescription"));
  lblInstructionDescription->setWordWrap(true);
  edit->addWidget(lblInstructionDescription);
  LabelOrAnd = Named(new QLabel(pnlInstructionEdit), QStringLiteral("LabelOrAnd"));
  QPalette red = LabelOrAnd->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  LabelOrAnd->setPalette(red);
  QFont bold = LabelOrAnd->font();
  bold.setBold(true);
  LabelOrAnd->setFont(bold);
  edit->addWidget(LabelOrAnd);
  // Slots 1 to 4 map to Slots[0] to Slots[3]; each starts hidden until ShowInstruction shows the
  // ones that the instruction uses.
  for (int slot = 1; slot <= 4; ++slot) BuildSlot(slot, pnlInstructionEdit);
  edit->addStretch(1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BtnAddInstruction = Named(new QPushButton(QStringLiteral("Add"), this), QStringLiteral("BtnAddInstruction"));
  BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnAddInstruction);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);

  FillInstructionTree();
  const auto table = InstructionTable();
  // Table row 0 is skipped, so neither combo lists it. Both combos are filled in the same order,
  // but later syncing searches by name or code, not by index.
  for (std::size_t i = 1; i < table->size(); ++i) {
    const TInstructions &row = (*table)[i];
    // The code is written as four zero-padded hex digits, uppercased, and the prefix is put back
    // to lower case: code 26 gives "0x001a", then "0X001A", then "0x001A".
    cbxApiNum->addItem(QStringLiteral("0x%1").arg(row.Code, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x")));
    cbxApiName->addItem(Q(row.Name));
  }

  connect(TreeViewInstructions, &QTreeWidget::itemClicked, this, [this] { TreeViewInstructionsClick(); });
  // The name combo is editable, so this fires on every keystroke; cbxApiNameChange acts only on a
  // complete, known name.
  connect(cbxApiName, &QComboBox::currentTextChanged, this, [this] { cbxApiNameChange(); });
  connect(cbxApiName->lineEdit(), &QLineEdit::returnPressed, this, [this] { cbxApiNameEditingDone(); });
  connect(cbxApiNum, &QComboBox::currentIndexChanged, this, [this] { cbxApiNumChange(); });
  // These filters route focus-out events to the Exit handlers through eventFilter.
  cbxApiName->installEventFilter(this);
  cbxApiNum->installEventFilter(this);
  connect(BtnAddInstruction, &QPushButton::clicked, this, [this] { BtnAddInstructionClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

  {
    // The first name is selected without a signal, then handled once explicitly, so the dialog
    // opens showing the first listed instruction.
    const QSignalBlocker blocker(cbxApiName);
    cbxApiName->setCurrentIndex(0);
  }
  cbxApiNameChange();
}

void TFormAddLDMInstr::BuildSlot(int slot, QWidget *parent) {
  TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
  c.grbxOperand = Named(new QGroupBox(SlotName("Operand ", slot, ""), parent), SlotName("grbxOperand", slot, ""));
  auto *grid = new QGridLayout(c.grbxOperand);
  c.lblOperandRole = Named(new QLabel(SlotName("S", slot, ""), c.grbxOperand), SlotName("lblOperand", slot, "Role"));
  c.lblOperandValue = Named(new QLabel(QStringLiteral("Value:"), c.grbxOperand), SlotName("lblOperand", slot, "Value"));
  c.cbxOperandType = Named(new QComboBox(c.grbxOperand), SlotName("cbxOperand", slot, "Type"));
  c.EditOperandValue = Named(new QLineEdit(QStringLiteral("0"), c.grbxOperand), SlotName("EditOperand", slot, "Value"));
  // The edit is kept wide enough for the longest value text any operand can show.
  KeepRoomFor(*c.EditOperandValue, LongestOperandValueText());
  c.UpDownOperandValue1 = Named(new TUpDown(c.grbxOperand), SlotName("UpDownOperand", slot, "Value1"));
  c.UpDownOperandValue1->setFixedSize(18, 24);
  c.UpDownOperandValue1->NameAfter(SlotName("Operand ", slot, " value"));
  c.pnlOperandIndex = Named(new QWidget(c.grbxOperand), SlotName("pnlOperand", slot, "Index"));
  auto *index = new QHBoxLayout(c.pnlOperandIndex);
  index->setContentsMargins(0, 0, 0, 0);
  c.lblOperandIndex = Named(new QLabel(QStringLiteral("Index:"), c.pnlOperandIndex), SlotName("lblOperand", slot, "Index"));
  c.cbxOperandIndex = Named(new QComboBox(c.pnlOperandIndex), SlotName("cbxOperand", slot, "Index"));
  // The index list holds a blank entry followed by A0 to A7 and B0 to B7, 17 items in all; the
  // blank entry means no index.
  c.cbxOperandIndex->addItem(QStringLiteral(" "));
  for (const char letter : {'A', 'B'})
    for (int n = 0; n < 8; ++n) c.cbxOperandIndex->addItem(QString(QLatin1Char(letter)) + QString::number(n));
  c.lblOperandIndex->setBuddy(c.cbxOperandIndex);
  c.cbxOperandIndex->setAccessibleName(SlotName("Operand ", slot, " index"));
  index->addWidget(c.lblOperandIndex);
  index->addWidget(c.cbxOperandIndex);
  grid->addWidget(c.lblOperandRole, 0, 0);
  grid->addWidget(c.cbxOperandType, 0, 1);
  grid->addWidget(c.lblOperandValue, 0, 2);
  grid->addWidget(c.EditOperandValue, 0, 3);
  grid->addWidget(c.UpDownOperandValue1, 0, 4);
  grid->addWidget(c.pnlOperandIndex, 0, 5);
  grid->setColumnStretch(6, 1);
  c.pnlOperandIndex->setVisible(false);
  c.grbxOperand->setVisible(false);
  parent->layout()->addWidget(c.grbxOperand);

  connect(c.cbxOperandType, &QComboBox::currentIndexChanged, this, [this, slot] { cbxOperandTypeChange(slot); });
  // Moving focus to Add makes the edit lose focus, so pressing Return also runs
  // EditOperandValueExit for this slot.
  connect(c.EditOperandValue, &QLineEdit::returnPressed, this, [this] { BtnAddInstruction->setFocus(); });
  connect(c.UpDownOperandValue1, &TUpDown::Clicked, this, [this, slot](bool up) { UpDownOperandValueChanging(slot, up); });
  c.EditOperandValue->installEventFilter(this);
}

// Handles focus loss only and always passes the event on, so the watched controls still get their
// normal behaviour.
bool TFormAddLDMInstr::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusOut) {
    if (watched == cbxApiName) cbxApiNameExit();
    if (watched == cbxApiNum) cbxApiNumExit();
    for (int slot = 1; slot <= 4; ++slot)
      if (watched == Slots[static_cast<std::size_t>(slot - 1)].EditOperandValue) EditOperandValueExit(slot);
  }
  return QDialog::eventFilter(watched, event);
}

void TFormAddLDMInstr::FillInstructionTree() {
  // Repainting is paused while the tree is rebuilt.
  TreeViewInstructions->setUpdatesEnabled(false);
  TreeViewInstructions->clear();
  std::array<QTreeWidgetItem *, InstructionGroupCount> groups{};
  for (int g = 0; g < InstructionGroupCount; ++g) {
    groups[static_cast<std::size_t>(g)] = new QTreeWidgetItem(TreeViewInstructions, {Q(InstructionGroupCaptions[static_cast<std::size_t>(g)])});
  }
  auto child = [&](int group, const TInstructions &row) {
    // The item text "Name: Description" is parsed back by TreeViewInstructionsClick, which takes
    // the text before the first colon as the instruction name.
    new QTreeWidgetItem(groups[static_cast<std::size_t>(group)], {Q(row.Name + ": " + row.Description)});
  };
  const auto table = InstructionTable();
  for (std::size_t i = 1; i < table->size(); ++i) {
    const TInstructions &row = (*table)[i];
    // Horizontal-line cells and rows whose group has no caption are left out of the tree.
    if (row.CellKind != ckHLine && row.Group < InstructionGroupCount) child(row.Group, row);
  }
  child(1, FindInstructionByName("P"));
  child(2, FindInstructionByName("I"));
  child(2, FindInstructionByName("FEND"));
  TreeViewInstructions->setUpdatesEnabled(true);
  TreeViewInstructions->setCurrentItem(groups[0]);
}

void TFormAddLDMInstr::TreeViewInstructionsClick() {
  const QTreeWidgetItem *item = TreeViewInstructions->currentItem();
  if (!item) return;
  const QString text = item->text(0);
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // Text without a colon is ignored, so clicking it selects nothing.
  if (colon < 0) return;
  SelectInstruction(FindInstructionByName(text.left(colon).toStdString()));
}

void TFormAddLDMInstr::SelectInstruction(const TInstructions &instruction) {
  // Add is enabled only for an instruction that has a nonzero code and a cell kind.
  BtnAddInstruction->setEnabled(instruction.Code != 0 && instruction.CellKind != 0);
  ShowInstruction(instruction);
  // These read the Instruction member, which ShowInstruction has just replaced, so both combos
  // follow the new choice.
  SelectApiNameByCode(Instruction.Code);
  SelectApiNumByName(Instruction.Name);
  const uint8_t role = Instruction.LDKind;
  // For series or parallel contacts and comparisons, the red label warns that an LD contact is
  // added too.
  const bool seriesOrParallel = role == ldSeriesContact || role == ldParallelContact || role == ldCompareSeries ||
                                role == ldCompareParallel;
  LabelOrAnd->setText(seriesOrParallel ? QStringLiteral("LD contact will be added to the diagram") : QString());
}

void TFormAddLDMInstr::ShowInstruction(const TInstructions &instruction) {
  Instruction = instruction;
  lblInstructionDescription->setText(Q(Instruction.Name + ": " + Instruction.Description));
  for (int slot = 1; slot <= 4; ++slot) {
    TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
    // Operand(slot) with no allowed kinds means the instruction does not use that slot, so its
    // group box is hidden.
    const TInstructionOperand &operand = Instruction.Operand(slot);
    if (operand.Types.empty()) {
      c.grbxOperand->setVisible(false);
      continue;
    }
    // The blocker keeps the clear and refill from reaching cbxOperandTypeChange, which would reset
    // the value and move focus.
    const QSignalBlocker blocker(c.cbxOperandType);
    c.cbxOperandType->clear();
    c.grbxOperand->setTitle(Q(operand.Role + ": " + operand.Description));
    c.grbxOperand->setVisible(true);
    for (const TOperand &type : operand.Types) c.cbxOperandType->addItem(Q(type.Letter));
    c.cbxOperandType->setCurrentIndex(0);
    const TOperand &first = operand.Types.front();
    // Slot 4 starts at its first kind's MaxIndex when that is nonzero, so a MaxIndex of 16 shows
    // "16"; every other slot starts at "0".
    c.EditOperandValue->setText(slot == 4 && first.MaxIndex != 0 ? QString::number(first.MaxIndex) : QStringLiteral("0"));
    c.pnlOperandIndex->setVisible(first.Enabled);
    // No index is chosen, so GetOperandText appends none unless the user picks one.
    c.cbxOperandIndex->setCurrentIndex(-1);
  }
}

void TFormAddLDMInstr::SelectApiNameByCode(uint16_t code) {
  const QSignalBlocker blocker(cbxApiName);
  // The name combo is cleared first, so a code with no listed name leaves it blank instead of
  // showing the previous name.
  cbxApiName->setCurrentIndex(-1);
  const int at = cbxApiName->findText(Q(FindInstructionByCode(code).Name), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0) cbxApiName->setCurrentIndex(at);
}

void TFormAddLDMInstr::SelectApiNumByName(const std::string &mnemonic) {
  const QSignalBlocker blocker(cbxApiNum);
  cbxApiNum->setCurrentIndex(-1);
  const uint16_t code = FindInstructionByName(mnemonic).Code;
  for (int i = 0; i < cbxApiNum->count(); ++i) {
    bool ok = false;
    // Each item is read as hex after its "0x" prefix, so "0x001A" matches code 26. If no item
    // matches, the combo stays without a selection.
    if (cbxApiNum->itemText(i).mid(2).toUInt(&ok, 16) == code && ok) {
      cbxApiNum->setCurrentIndex(i);
      return;
    }
  }
}

void TFormAddLDMInstr::cbxApiNameChange() {
  const TInstructions instruction = FindInstructionByName(cbxApiName->currentText().toStdString());
  // Partly typed or unknown names give code 0 and change nothing.
  if (instruction.Code != 0) SelectInstruction(instruction);
}

void TFormAddLDMInstr::cbxApiNameEditingDone() {
  const TInstructions instruction = FindInstructionByName(cbxApiName->currentText().toStdString());
  // For an unknown name, the combo silently returns to its first entry, but the code-0 result is
  // still shown below.
  if (instruction.Code == 0) {
    const QSignalBlocker blocker(cbxApiName);
    cbxApiName->setCurrentIndex(0);
  }
  SelectInstruction(instruction);
  // This sets Add by CellKind alone, but BtnAddInstructionClick still refuses an instruction with
  // code 0.
  BtnAddInstruction->setEnabled(instruction.CellKind != 0);
  BtnAddInstruction->setFocus();
}

void TFormAddLDMInstr::cbxApiNameExit() {
  // When focus leaves with no selection, the first name is restored, and the instruction is
  // reselected from the combo text.
  if (cbxApiName->currentIndex() < 0 && cbxApiName->count() > 0) {
    const QSignalBlocker blocker(cbxApiName);
    cbxApiName->setCurrentIndex(0);
  }
  SelectInstruction(FindInstructionByName(cbxApiName->currentText().toStdString()));
}

void TFormAddLDMInstr::cbxApiNumChange() {
  // Index -1 comes from the blocked resets in this dialog and is not handled.
  if (cbxApiNum->currentIndex() < 0) return;
  bool ok = false;
  const uint code = cbxApiNum->currentText().mid(2).toUInt(&ok, 16);
  // Text that is not hex or exceeds 16 bits clears the number combo and shows the code-0 entry.
  if (!ok || code > 0xFFFF) {
    const QSignalBlocker blocker(cbxApiNum);
    cbxApiNum->setCurrentIndex(-1);
    ShowInstruction(FindInstructionByCode(0));
    SelectApiNameByCode(0);
    return;
  }
  // Unlike the name path, this calls ShowInstruction directly, so it does not change Add's enabled
  // state or the red label.
  const TInstructions instruction = FindInstructionByCode(static_cast<uint16_t>(code));
  ShowInstruction(instruction);
  SelectApiNameByCode(instruction.Code);
}

void TFormAddLDMInstr::cbxApiNumExit() {
  if (cbxApiNum->currentIndex() < 0 && cbxApiNum->count() > 0) {
    const QSignalBlocker blocker(cbxApiNum);
    cbxApiNum->setCurrentIndex(0);
  }
  bool ok = false;
  const uint code = cbxApiNum->currentText().mid(2).toUInt(&ok, 16);
  // Unreadable or out-of-range text selects the code-0 entry.
  SelectInstruction(FindInstructionByCode(ok && code <= 0xFFFF ? static_cast<uint16_t>(code) : 0));
}

TOperandType TFormAddLDMInstr::SelectedKind(int slot) const {
  const QComboBox *box = Slots[static_cast<std::size_t>(slot - 1)].cbxOperandType;
  // A slot whose kind combo has no selection reports OpTypeEmpty.
  if (box->currentIndex() < 0) return OpTypeEmpty;
  return OperandTypes[static_cast<std::size_t>(FindOperandTypeByName(box->currentText().toStdString()))].OpType;
}

const TOperand *TFormAddLDMInstr::SelectedElement(int slot) const {
  const TOperandsArr &types = Instruction.Operand(slot).Types;
  // Returns the current instruction's entry for the selected kind in this slot, or null when that
  // kind is not among the slot's kinds.
  const int at = FindOperandInArray(SelectedKind(slot), types);
  return at < 0 ? nullptr : &types[static_cast<std::size_t>(at)];
}

bool TFormAddLDMInstr::ReadValue(TOperandType kind, const std::string &text, int64_t &value) const {
  const QString s = QString::fromStdString(text).trimmed();
  bool ok = false;
  // X, Y, A and B read in base 8, so "17" gives 15. H reads as unsigned hex. F reads with the C
  // locale, so the decimal separator is always a dot, and keeps the float's bits. Every other kind
  // reads in decimal. The result is false when the text does not parse.
  if (IsOctalKind(kind)) {
    value = s.toLongLong(&ok, 8);
  } else if (kind == OpTypeH) {
    value = s.toUInt(&ok, 16);
  } else if (kind == OpTypeF) {
    const float f = QLocale::c().toFloat(s, &ok);
    value = FloatBits(f);
  } else {
    value = s.toLongLong(&ok, 10);
  }
  return ok;
}

void TFormAddLDMInstr::cbxOperandTypeChange(int slot) {
  TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
  // If the selection was lost while items remain, the first kind is selected again without a
  // signal.
  if (c.cbxOperandType->currentIndex() < 0 && c.cbxOperandType->count() > 0) {
    const QSignalBlocker blocker(c.cbxOperandType);
    c.cbxOperandType->setCurrentIndex(0);
  }
  const TOperand *element = SelectedElement(slot);
  // The index panel is shown when the new kind takes an index; this handler never hides it.
  if (element && element->Enabled) {
    c.pnlOperandIndex->setVisible(true);
    c.cbxOperandIndex->setCurrentIndex(-1);
  }
  // The value starts over at "0" because a value for the old kind may not suit the new one.
  c.EditOperandValue->setText(QStringLiteral("0"));
  BtnAddInstruction->setFocus();
}

void TFormAddLDMInstr::EditOperandValueExit(int slot) {
  TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
  const TOperandType kind = SelectedKind(slot);
  // An operand of kind Null is rejected outright, and its value is reset.
  if (kind == OpTypeNull) {
    Prompt_.ShowMessage(SlotMessage("Wrong operand ", slot, "!"));
    c.EditOperandValue->setText(QStringLiteral("0"));
    return;
  }
  int64_t value = 0;
  if (!ReadValue(kind, c.EditOperandValue->text().toStdString(), value)) {
    Prompt_.ShowMessage(SlotMessage("Check operand ", slot, " value!"));
    c.EditOperandValue->setText(QStringLiteral("0"));
    return;
  }
  TOperand holder;
  holder.OpType = kind;
  holder.MaxIndex = value;
  // An out-of-range value is reported, but the text is kept so the user can correct it.
  if (!CheckOperandValue(holder, slot, Instruction.Code)) Prompt_.ShowMessage("Invalid parameter value");
}

void TFormAddLDMInstr::UpDownOperandValueChanging(int slot, bool up) {
  TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
  if (c.cbxOperandType->currentIndex() < 0) return;
  const TOperandType kind = SelectedKind(slot);
  if (kind == OpTypeNull) {
    Prompt_.ShowMessage(SlotMessage("Wrong operand ", slot, "!"));
    c.EditOperandValue->setText(QStringLiteral("0"));
    return;
  }
  const int step = up ? 1 : -1;
  int64_t value = 0;
  if (!ReadValue(kind, c.EditOperandValue->text().toStdString(), value)) {
    c.EditOperandValue->setText(QStringLiteral("0"));
    return;
  }
  QString shown;
  if (IsOctalKind(kind)) {
    value += step;
    // Octal stepping stops below zero and shows the result in base 8: "7" stepped up gives 8,
    // shown as "10".
    if (value < 0) return;
    shown = QString::number(value, 8);
  } else if (kind == OpTypeH) {
    value += step;
    // A step that would reach 0x80000000 or go below zero is dropped, so the highest H value is
    // 7FFFFFFF. Values show as eight upper-case hex digits: 255 gives "000000FF".
    if (static_cast<int32_t>(static_cast<uint32_t>(value)) < 0 || value < 0) return;
    shown = QStringLiteral("%1").arg(static_cast<uint32_t>(value), 8, 16, QLatin1Char('0')).toUpper();
  } else if (kind == OpTypeF) {
    // The float is recovered from its bits and moved by 1.0, then shown with 7 significant digits:
    // "1.5" stepped up gives "2.5".
    const float next = BitsFloat(static_cast<uint32_t>(value)) + static_cast<float>(step);
    value = FloatBits(next);
    shown = QString::number(static_cast<double>(next), 'g', 7);
  } else {
    value += step;
    shown = QString::number(value);
  }
  TOperand holder;
  holder.OpType = kind;
  holder.MaxIndex = value;
  // A stepped value that CheckOperandValue rejects leaves the text unchanged, with no message.
  if (CheckOperandValue(holder, slot, Instruction.Code)) c.EditOperandValue->setText(shown);
}

bool TFormAddLDMInstr::GetOperandText(int slot, std::string &text) {
  const TSlotControls &c = Slots[static_cast<std::size_t>(slot - 1)];
  const TOperandType kind = SelectedKind(slot);
  if (kind == OpTypeNull) {
    Prompt_.ShowMessage(SlotMessage("Wrong operand ", slot, "!"));
    return false;
  }
  const std::string valueText = c.EditOperandValue->text().toStdString();
  int64_t value = 0;
  if (!ReadValue(kind, valueText, value)) {
    Prompt_.ShowMessage(SlotMessage("Check operand ", slot, " value!"));
    return false;
  }
  TOperand holder;
  holder.OpType = kind;
  holder.MaxIndex = value;
  if (!CheckOperandValue(holder, slot, Instruction.Code)) {
    Prompt_.ShowMessage(SlotMessage("Check operand ", slot, " !"));
    return false;
  }
  const TOperand &row = OperandTypes[static_cast<std::size_t>(GetOperandTypeIndex(kind))];
  // The operand text is the kind letter followed by the value exactly as typed, not the parsed
  // number, so "D" and "100" give "D100".
  text = std::string(row.Letter) + valueText;
  const TOperand *element = SelectedElement(slot);
  const QString index = c.cbxOperandIndex->currentIndex() >= 0 ? c.cbxOperandIndex->currentText().trimmed() : QString();
  if (element && element->Enabled && !index.isEmpty()) {
    // An index is added only when the kind takes one and a non-blank entry is chosen; K, H and F
    // put "@" before it ("K5@A1"), other kinds do not ("D100A1").
    if (kind == OpTypeK || kind == OpTypeH || kind == OpTypeF) text += "@";
    text += index.toStdString();
  }
  return true;
}

void TFormAddLDMInstr::BtnAddInstructionClick() {
  if (Instruction.Code == 0) return;
  std::string texts[4];
  std::string line = Instruction.Name;
  for (int slot = 1; slot <= 4; ++slot) {
    // Slots that the instruction does not use are skipped and leave an empty string in texts.
    if (Instruction.Operand(slot).Types.empty()) continue;
    // The first slot that fails stops the add; GetOperandText has already shown its message.
    if (!GetOperandText(slot, texts[slot - 1])) return;
    line += " " + texts[slot - 1];
  }
  // The whole line goes through the line assembler before it reaches the diagram.
  TStrToPort encoded;
  // The assembled output in encoded is not used; only the result code decides whether the line is
  // accepted.
  const int code = AssembleILLine(line, encoded);
  if (code != AsmOk) {
    Prompt_.ShowMessage(AssembleResultMessage(code));
    return;
  }
  // The same operand texts that passed the assembler go to the grid in slot order, with empty
  // strings for unused slots.
  InsertInstruction(Grid_, Instruction, texts[0], texts[1], texts[2], texts[3]);
  accept();
}

void TFormAddLDMInstr::BtnCancelClick() { reject(); }
