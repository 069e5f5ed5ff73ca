/*
 * Builds and runs the dialog that places one contact or coil on the ladder grid. The constructor
 * looks up the element's instruction from its cell kind, shows the element's picture, fills the
 * kind combo from the instruction's first-operand kinds, then calls FillOperandNumbers to list the
 * numbers of the chosen kind that pass CheckOperandValue. Changing the kind refills that list. Add
 * checks that the grid has room and that a number is chosen, then inserts the element and closes
 * the dialog.
 */
#include "UnitAddContactForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "FormMainLadderPictures.h"
#include "LadderGridEditing.h"
#include "LinkInterfaces.h"
#include "UnitCommonDatas.h"

namespace {

// The number list never grows beyond this, whatever range a kind has.
constexpr int64_t MaxListedNumbers = 4096;

// Sets the object name and returns the same widget, so a control can be created and named in one
// expression.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// These kinds have their numbers listed through IntToOctStr; every other kind is listed through
// std::to_string.
bool IsOctalKind(TOperandType kind) {
  return kind == OpTypeX || kind == OpTypeY || kind == OpTypeA || kind == OpTypeB;
}

} // namespace

TFormAddLDMElement::TFormAddLDMElement(uint8_t kind, ILadderGrid &grid, IPrompt &prompt, TLadderPictures &pictures,
                                       QWidget *parent)
    : QDialog(parent), Kind(kind), Instruction(FindInstructionByName(GetCellKindName(kind))), Grid_(grid),
      Prompt_(prompt) {
  setObjectName(QStringLiteral("FormAddLDMElement"));
  setWindowTitle(QStringLiteral("..."));
  resize(491, 301);
  QFont tahoma(QStringLiteral("Tahoma"));
  setFont(tahoma);

  auto *layout = new QGridLayout(this);
  InstrImage = Named(new QLabel(this), "InstrImage");
  // The label is sized for the picture at twice the ladder cell size.
  InstrImage->setMinimumSize(LadderPictureWidth * 2, LadderPictureHeight * 2);
  InstrImage->setAlignment(Qt::AlignCenter);
  // When pictures has no image for this kind, the label stays empty and the dialog still works.
  if (const QImage *picture = pictures.Find(GetCellImageName(kind)))
    InstrImage->setPixmap(QPixmap::fromImage(picture->scaled(LadderPictureWidth * 2, LadderPictureHeight * 2,
                                                             Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // The picture spans rows 0 to 2 of the first column, to the left of the name and number
  // controls.
  layout->addWidget(InstrImage, 0, 0, 3, 1);
  lblContactName = Named(new QLabel(QStringLiteral("Contact name"), this), "lblContactName");
  layout->addWidget(lblContactName, 0, 1);
  cboxContactName = Named(new QComboBox(this), "cboxContactName");
  cboxContactName->setPlaceholderText(QStringLiteral("..."));
  layout->addWidget(cboxContactName, 1, 1);
  cbxParameterNumbers = Named(new QComboBox(this), "cbxParameterNumbers");
  cbxParameterNumbers->setPlaceholderText(QStringLiteral("..."));
  layout->addWidget(cbxParameterNumbers, 1, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BtnAddElement = Named(new QPushButton(QStringLiteral("Add"), this), "BtnAddElement");
  BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
  BtnAddElement->setDefault(true);
  buttons->addWidget(BtnAddElement);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons, 3, 0, 1, 3);
  // Row 2 takes the spare height, so the buttons stay at the bottom.
  layout->setRowStretch(2, 1);

  for (const TOperand &type : Instruction.Operand1.Types)
    cboxContactName->addItem(QString::fromUtf8(type.Letter.data(), static_cast<qsizetype>(type.Letter.size())));
  // The first kind is selected before the signals are connected, so this does not reach
  // cboxContactNameChange; FillOperandNumbers is called directly instead.
  if (cboxContactName->count() > 0) cboxContactName->setCurrentIndex(0);
  FillOperandNumbers();

  connect(cboxContactName, &QComboBox::currentIndexChanged, this, [this] { cboxContactNameChange(); });
  connect(BtnAddElement, &QPushButton::clicked, this, [this] { BtnAddElementClick(); });
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

void TFormAddLDMElement::FillOperandNumbers() {
  cbxParameterNumbers->clear();
  // The list is left without a selection, so when no number qualifies, Add reports
  // MsgCheckOperandNumber instead of inserting.
  cbxParameterNumbers->setCurrentIndex(-1);
  if (cboxContactName->currentIndex() < 0) return;
  const TOperandType kind =
      OperandTypes[static_cast<std::size_t>(FindOperandTypeByName(cboxContactName->currentText().toStdString()))].OpType;
  const int at = FindOperandInArray(kind, Instruction.Operand1.Types);
  // Kinds that the instruction's first operand does not take, and the Null and F kinds, get no
  // numbers.
  if (at < 0) return;
  if (kind == OpTypeNull || kind == OpTypeF) return;
  // Candidates run from 0 to the kind's MaxIndex, capped at 4095; a MaxIndex of 10000 still lists
  // at most 4096 values.
  const int64_t last = std::min(Instruction.Operand1.Types[static_cast<std::size_t>(at)].MaxIndex, MaxListedNumbers - 1);
  for (int64_t v = 0; v <= last; ++v) {
    TOperand holder;
    holder.OpType = kind;
    // MaxIndex holds the candidate value here, and CheckOperandValue tests it as operand 1 of this
    // instruction.
    holder.MaxIndex = v;
    if (!CheckOperandValue(holder, 1, Instruction.Code)) continue;
    // H values can pass the check but are never listed.
    if (kind == OpTypeH) continue;
    cbxParameterNumbers->addItem(QString::fromStdString(IsOctalKind(kind) ? IntToOctStr(v) : std::to_string(v)));
  }
  if (cbxParameterNumbers->count() > 0) cbxParameterNumbers->setCurrentIndex(0);
}

void TFormAddLDMElement::cboxContactNameChange() {
  // If the selection was lost while items remain, the first kind is taken again before the numbers
  // are refilled.
  if (cboxContactName->currentIndex() < 0 && cboxContactName->count() > 0) cboxContactName->setCurrentIndex(0);
  FillOperandNumbers();
}

void TFormAddLDMElement::BtnAddElementClick() {
  // The element goes in as the default instruction of its cell kind, with its room checked first.
  const TInstructions instruction = GetDefaultInstruction(Kind);
  // The check reports a lack of room itself; the dialog stays open.
  if (!CheckSpaceForInstruction(Grid_, instruction, false)) return;
  if (cbxParameterNumbers->currentIndex() < 0) {
    Prompt_.ShowMessage(MsgCheckOperandNumber);
    return;
  }
  // The operand joins the kind letter and the number exactly as shown, so kind "X" and number "17"
  // give "X17"; the other three operands are left empty.
  const std::string operand =
      cboxContactName->currentText().toStdString() + cbxParameterNumbers->currentText().toStdString();
  InsertInstruction(Grid_, instruction, operand, "", "", "");
  accept();
}

void TFormAddLDMElement::BtnCancelClick() { reject(); }
