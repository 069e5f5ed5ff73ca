/*
 * Builds and runs the motor-control blocks panel of the ladder page: an entry condition (contact,
 * operand kind, operand number), three parameter groups for speed, movement and motor control, and
 * an interruptions group, each with an Add button that writes blocks into the page's diagram.
 * Values are checked against the register map or interruption list of the device that the panel's
 * device source returns at that moment. TEntryCondition keeps the condition and works on whichever
 * entry controls are visible: the all-registers dialog's while it is shown, else the panel's own,
 * into which the condition is shown back when the dialog closes. TFormMain creates the panel
 * inside a sideways-scrolling area on the page and forwards two editing steps to it.
 */
#include "EditRoom.h"
#include "FormMainLadderMotorBlocks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "FormMain.h"
#include "FormMainLadder.h"
#include "LadderGridEditing.h"
#include "UnitAllMotorControlRegisters.h"
#include "UnitDeviceDesc.h"

namespace {

// Names the widget and hands back the same pointer, so a control is made and named in one
// expression. GroupOf finds a group's controls by these names, so renaming one cuts it off from
// its handlers.
template <class T> T *Named(T *widget, const char *name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}
template <class T> T *Named(T *widget, const QString &name) {
  widget->setObjectName(name);
  return widget;
}

// Text crosses between std::string and QString as UTF-8 both ways.
QString Q(const std::string &text) { return QString::fromStdString(text); }
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString &text) { return text.toStdString(); }

// False for a missing combo and for one with no current item, as after clear().
bool HasSelection(const QComboBox *combo) { return combo && combo->currentIndex() >= 0; }

// The flat "<<<" button that hides a group: as narrow as its text.
void SetHideButton(QPushButton &button, const QString &group) {
  button.setFlat(true);
  // Leaves 16 pixels beyond the text's advance.
  button.setMaximumWidth(button.fontMetrics().horizontalAdvance(button.text()) + 16);
  button.setToolTip(QStringLiteral("Hide ") + group);
  button.setAccessibleName(QStringLiteral("Hide ") + group);
}

// The chosen index, not the text, goes to MicrostepBlockValue, so this order is the index order.
constexpr const char *MicrostepItems[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/128", "1/256"};
// Index 7 is the last item, "1/256".
constexpr int MicrostepDefaultItem = 7;

TMotorBlockRegister BlockRegister(const TFieldDescr &row) {
  // A row with Id 0 stands for no register and gives an empty register.
  if (row.Id == 0) return {};
  return {row.Caption, row.DRegister, row.BitWidth, row.MinValue, row.MaxValue};
}

// The first map row with that caption (the map's own order: the written row first).
const TFieldDescr *MapRow(const TDeviceDescription &device, const QString &caption) {
  const std::string wanted = S(caption);
  // Exact, case-sensitive caption match; nullptr when no row has it.
  for (const TFieldDescr &row : device.RegisterMap)
    if (row.Caption == wanted) return &row;
  return nullptr;
}

} // namespace

// =============================================================================================
// Entry controls and condition

TEntryControls BuildEntryControls(QGroupBox *box) {
  TEntryControls set;
  set.grbxEntryContact = box;
  // The picture beside two rows: the contact, then its operand's kind and number.
  auto *layout = new QGridLayout(box);
  layout->setContentsMargins(4, 2, 4, 2);
  set.imgEntryCondition = Named(new QLabel(box), "imgEntryCondition");
  set.imgEntryCondition->setFixedSize(LadderPictureWidth, LadderPictureHeight);
  // The picture spans both rows of column 0. The contact takes row 0 across columns 1 and 2, and
  // the kind and the number share row 1.
  layout->addWidget(set.imgEntryCondition, 0, 0, 2, 1);
  auto combo = [box, layout](const char *name, const char *accessibleName, int row, int column, int span) {
    auto *c = Named(new QComboBox(box), name);
    // The placeholder shows while the list has no current item.
    c->setPlaceholderText(QStringLiteral("..."));
    c->setMinimumContentsLength(5);
    c->setAccessibleName(QString::fromLatin1(accessibleName));
    layout->addWidget(c, row, column, 1, span);
    return c;
  };
  set.cbxEntryContact = combo("cbxEntryContact", "Entry contact", 0, 1, 2);
  set.cbxEntryOperandType = combo("cbxEntryOperandType", "Entry operand kind", 1, 1, 1);
  set.cbxEntryOperandValue = combo("cbxEntryOperandValue", "Entry operand number", 1, 2, 1);
  // Filled at once, so a new set already has the default contact chosen.
  FillEntryContacts(*set.cbxEntryContact);
  return set;
}

void FillEntryContacts(QComboBox &combo) {
  combo.clear();
  // Only instructions with LDKind 0 and a non-zero Code are offered as contacts.
  for (const TInstructions &row : *InstructionTable())
    if (row.LDKind == 0 && row.Code != 0) combo.addItem(Q(row.Name));
  // "None" goes last; choosing it switches the condition off in cbxEntryContactEditingDone.
  combo.addItem(QStringLiteral("None"));
  const int index = combo.findText(Q(DefaultEntryContact), Qt::MatchExactly);
  // Without the default contact in the list the first item is chosen; with no contacts at all that
  // is "None".
  combo.setCurrentIndex(index >= 0 ? index : 0);
}

TEntryCondition::TEntryCondition(TSetSource visibleSet, TPictureSource pictures)
    : VisibleSet_(std::move(visibleSet)), Pictures_(std::move(pictures)) {}

void TEntryCondition::ShowEntryCondition(bool show) {
  TEntryControls &set = Set();
  // Works on Set(), the visible controls; a contact counts only when one is actually selected.
  ContactChosen = show && HasSelection(set.cbxEntryContact);
  if (ContactChosen) {
    const QString name = set.cbxEntryContact->currentText();
    set.grbxEntryContact->setTitle(QStringLiteral("Entry condition - ") + name);
    set.cbxEntryOperandType->setEnabled(true);
    set.cbxEntryOperandValue->setEnabled(true);
    // SetContactInstruction can switch the condition off again, for example when the name finds no
    // contact instruction, by calling back here with false.
    SetContactInstruction(FindInstructionByName(S(name)));
    return;
  }
  set.grbxEntryContact->setTitle(QStringLiteral("Entry condition - none"));
  set.cbxEntryOperandType->setEnabled(false);
  set.cbxEntryOperandValue->setEnabled(false);
  // The blank picture: white, with a line of underscores drawn at x 15, its text top 10 pixels
  // down.
  QPixmap none(LadderPictureWidth, LadderPictureHeight);
  none.fill(Qt::white);
  QPainter painter(&none);
  painter.setPen(Qt::black);
  painter.drawText(15, 10 + painter.fontMetrics().ascent(), QStringLiteral(" _____ "));
  painter.end();
  set.imgEntryCondition->setPixmap(none);
}

void TEntryCondition::SetOperandType(TOperandType kind) {
  OperandType = kind;
  // A null kind switches the condition off; any other kind refills the number list for it.
  if (kind == OpTypeNull)
    ShowEntryCondition(false);
  else
    FillEntryOperandValues();
}

void TEntryCondition::SetContactInstruction(const TInstructions &instruction) {
  const TOperandsArr &allowed = instruction.Operand(1).Types;
  // Only a known contact instruction (LDKind 0) whose operand 1 allows at least one kind can be an
  // entry condition.
  if (instruction.Name == "Unknown" || instruction.LDKind != 0 || allowed.empty()) {
    ShowEntryCondition(false);
    return;
  }
  TEntryControls &set = Set();
  // Stored before the lists are rebuilt, because FillEntryOperandValues reads the numbers allowed
  // for Instruction.
  Instruction = instruction;
  set.cbxEntryOperandType->clear();
  // One item per kind, its text the kind's single character, which cbxEntryOperandTypeEditingDone
  // turns back into the kind.
  for (const TOperand &kind : allowed) set.cbxEntryOperandType->addItem(QString(QChar(OperandTypeToChar(kind.OpType))));
  // The kind is picked by priority. The first item is the fallback. The default kind is chosen
  // when the default contact is selected. The kind held so far wins over both while it is still
  // allowed.
  int item = 0;
  if (set.cbxEntryContact->currentText() == Q(DefaultEntryContact)) {
    const int def = set.cbxEntryOperandType->findText(Q(DefaultEntryOperand), Qt::MatchExactly);
    if (def >= 0) item = def;
  }
  const int current = set.cbxEntryOperandType->findText(QString(QChar(OperandTypeToChar(OperandType))), Qt::MatchExactly);
  if (OperandType != OpTypeNull && current >= 0) item = current;
  set.cbxEntryOperandType->setCurrentIndex(item);
  // Runs SetOperandType with the chosen kind, which refills the number list and chooses the
  // number.
  cbxEntryOperandTypeEditingDone();
  // The refill switches the condition off when the kind has no numbers; then the blank picture it
  // drew stays.
  if (!ContactChosen) return;
  // With no picture source the picture is left as it was.
  if (Pictures_) set.imgEntryCondition->setPixmap(Pictures_(GetCellImageName(instruction.CellKind)));
}

void TEntryCondition::FillEntryOperandValues() {
  TEntryControls &set = Set();
  // The number held so far is looked for in the new list, formatted for the kind held now; when
  // called from SetOperandType, that kind is already the new one.
  const int32_t kept = OperandValue;
  const TOperandType keptType = OperandType;
  set.cbxEntryOperandValue->clear();
  // Without a contact or a kind there is nothing to number, and the condition goes off with an
  // empty list.
  if (!HasSelection(set.cbxEntryContact) || !HasSelection(set.cbxEntryOperandType)) {
    ShowEntryCondition(false);
    return;
  }
  const std::string letter = S(set.cbxEntryOperandType->currentText());
  // The kind is read back from the combo's text, not from OperandType.
  const auto kind = static_cast<TOperandType>(FindOperandTypeByName(letter));
  for (int32_t value : EntryOperandValues(Instruction, kind))
    set.cbxEntryOperandValue->addItem(Q(EntryOperandNumberText(kind, value)));
  int found = set.cbxEntryOperandValue->findText(Q(EntryOperandNumberText(keptType, kept)), Qt::MatchExactly);
  // Failing that, the default contact with the default kind falls back to the default number.
  if (found < 0 && set.cbxEntryContact->currentText() == Q(DefaultEntryContact) && letter == DefaultEntryOperand)
    found = set.cbxEntryOperandValue->findText(QString::number(DefaultEntryOperandValue), Qt::MatchExactly);
  // Only an empty list switches the condition off; otherwise an unmatched number falls to the
  // first item.
  if (found < 0 && set.cbxEntryOperandValue->count() == 0) {
    ShowEntryCondition(false);
    return;
  }
  set.cbxEntryOperandValue->setCurrentIndex(found >= 0 ? found : 0);
  // Stores the chosen number through its parse.
  cbxEntryOperandValueEditingDone();
}

void TEntryCondition::cbxEntryContactEditingDone() {
  TEntryControls &set = Set();
  // With no selection nothing changes; "None" switches the condition off, and any other contact
  // shows it.
  if (HasSelection(set.cbxEntryContact)) ShowEntryCondition(set.cbxEntryContact->currentText() != QStringLiteral("None"));
}

void TEntryCondition::cbxEntryOperandTypeEditingDone() {
  TEntryControls &set = Set();
  if (!HasSelection(set.cbxEntryOperandType)) return;
  const QString text = set.cbxEntryOperandType->currentText();
  // The item's first character is the kind's letter; an empty item means OpTypeNull and switches
  // the condition off.
  SetOperandType(text.isEmpty() ? OpTypeNull : CharToOperandType(text.at(0).toLatin1()));
}

void TEntryCondition::cbxEntryOperandValueEditingDone() {
  TEntryControls &set = Set();
  if (!HasSelection(set.cbxEntryOperandValue)) return;
  // A text that does not parse for the current kind leaves OperandValue as it was.
  if (const auto value = ParseEntryOperandNumber(OperandType, S(set.cbxEntryOperandValue->currentText())))
    SetOperandValue(*value);
}

void TEntryCondition::ShowConditionIn(TEntryControls &set) {
  // Only the visible set is ever shown; the caller makes it so.
  const TOperandType kind = OperandType;
  // Kind and number are saved because the chain from cbxEntryContactEditingDone rebuilds the kind
  // and number lists, choosing from OperandType and OperandValue. Putting them back first brings
  // the condition's own values into the new lists.
  const int32_t value = OperandValue;
  const int contact = set.cbxEntryContact->findText(ContactChosen ? Q(Instruction.Name) : QStringLiteral("None"),
                                                    Qt::MatchExactly);
  // A contact missing from this set's list leaves the set as it is.
  if (contact < 0) return;
  set.cbxEntryContact->setCurrentIndex(contact);
  OperandType = kind;
  OperandValue = value;
  cbxEntryContactEditingDone();
}

// =============================================================================================
// The panel

TMotorBlocksPanel::TMotorBlocksPanel(TLadderPage &page, TDeviceSource device, QWidget *parent)
    : QWidget(parent),
      EntryCondition([this]() -> TEntryControls & { return VisibleEntryControls(); },
                     [this](const std::string &name) { return Picture(name); }),
      Page_(page), Device_(std::move(device)) {
  setObjectName(QStringLiteral("MotorBlocksPanel"));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  BuildControls();
  ConnectEntryControls();
  ArrangeParameterGroups();
}

TMotorBlocksPanel::~TMotorBlocksPanel() = default;

TEntryControls &TMotorBlocksPanel::VisibleEntryControls() {
  // The dialog's entry controls count only while it is shown; otherwise the panel's own do.
  if (FormAllMotorControlRegisters && FormAllMotorControlRegisters->isVisible())
    return FormAllMotorControlRegisters->EntryControls();
  return Entry_;
}

QPixmap TMotorBlocksPanel::Picture(const std::string &name) {
  // A name the page's pictures lack gives a null pixmap.
  const QImage *image = Page_.Pictures().Find(name);
  return image ? QPixmap::fromImage(*image) : QPixmap();
}

void TMotorBlocksPanel::BuildControls() {
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);

  auto *left = new QVBoxLayout;
  btnAllRegisters = Named(new QPushButton(QStringLiteral("All registers"), this), "btnAllRegisters");
  btnAllRegisters->setToolTip(QStringLiteral("Set all parameters"));
  left->addWidget(btnAllRegisters);
  grbxEntryContact = Named(new QGroupBox(QStringLiteral("Entry condition"), this), "grbxEntryContact");
  Entry_ = BuildEntryControls(grbxEntryContact);
  left->addWidget(grbxEntryContact);
  chbxJoinConditions = Named(new QCheckBox(QStringLiteral("joint"), this), "chbxJoinConditions");
  // Checked by default; its state goes to AddMotorCommandBlock with each parameter block.
  chbxJoinConditions->setChecked(true);
  left->addWidget(chbxJoinConditions);
  layout->addLayout(left);

  Groups_[0] = BuildParameterGroup("Speed", "      Speed settings");
  Groups_[1] = BuildParameterGroup("Movement", "      Movement settings");
  Groups_[2] = BuildParameterGroup("MotorControl", "      Motor control settings");
  // These members alias the widgets in Groups_, so either name reaches the same controls.
  grbxSettingsSpeed = Groups_[0].Box;
  cbxParameterStgsSpeed = Groups_[0].Combo;
  editParameterValueSpeed = Groups_[0].Edit;
  pnlRgrStgsSpeed = Groups_[0].Radios;
  rbtnStgs1Speed = Groups_[0].One;
  rbtnStgs0Speed = Groups_[0].Zero;
  btnAddParameterSpeed = Groups_[0].Add;
  pnlSpeedSettings = Groups_[0].Hide;
  btnShowSpeedGroup = Groups_[0].Show;
  // Speed's radios read Enable and Disable until a one-bit register's own texts replace them.
  rbtnStgs1Speed->setText(QStringLiteral("Enable"));
  rbtnStgs0Speed->setText(QStringLiteral("Disable   "));

  grbxSettingsMovement = Groups_[1].Box;
  cbxParameterStgsMovement = Groups_[1].Combo;
  editParameterValueMovement = Groups_[1].Edit;
  pnlRgrStgsMovement = Groups_[1].Radios;
  rbtnStgs1Movement = Groups_[1].One;
  rbtnStgs0Movement = Groups_[1].Zero;
  btnAddParameterMovement = Groups_[1].Add;
  pnlMovementSettings = Groups_[1].Hide;
  btnShowMovementGroup = Groups_[1].Show;
  rbtnStgs1Movement->setText(QStringLiteral("Forward"));
  rbtnStgs0Movement->setText(QStringLiteral("Backward"));
  // A second value for movement commands. It must exist before BuildInterruptionsGroup, which
  // connects its signals.
  editParameterValue2Movement = Named(new QLineEdit(grbxSettingsMovement), "editParameterValue2Movement");
  editParameterValue2Movement->setToolTip(QStringLiteral("Min=-2147483647; max=2147483647 "));
  editParameterValue2Movement->setText(QStringLiteral("0"));
  // Sized for the longest text of that range, like the groups' own edits.
  KeepRoomFor(*editParameterValue2Movement, LongestNumberText(INT32_MIN + 1, INT32_MAX));
  grbxSettingsMovement->layout()->addWidget(editParameterValue2Movement);

  grbxSettingsMotorControl = Groups_[2].Box;
  cbxParameterStgsMotorControl = Groups_[2].Combo;
  editParameterValueMotorControl = Groups_[2].Edit;
  pnlRgrStgsMotorControl = Groups_[2].Radios;
  rbtnStgs1MotorControl = Groups_[2].One;
  rbtnStgs0MotorControl = Groups_[2].Zero;
  btnAddParameterMotorControl = Groups_[2].Add;
  pnlMotorControlSettings = Groups_[2].Hide;
  btnShowMotorControlGroup = Groups_[2].Show;
  rbtnStgs1MotorControl->setText(QStringLiteral("1"));
  rbtnStgs0MotorControl->setText(QStringLiteral("0"));
  // Shown in place of the value edit only for the MICROSTEP register; the default item is chosen
  // up front.
  cbxMicrostepinMotorControl = Named(new QComboBox(grbxSettingsMotorControl), "cbxMicrostepinMotorControl");
  for (const char *item : MicrostepItems) cbxMicrostepinMotorControl->addItem(QString::fromLatin1(item));
  cbxMicrostepinMotorControl->setCurrentIndex(MicrostepDefaultItem);
  cbxMicrostepinMotorControl->hide();
  grbxSettingsMotorControl->layout()->addWidget(cbxMicrostepinMotorControl);
  // activated fires only on a user's choice, so setting the index in code does not run this
  // handler.
  connect(cbxMicrostepinMotorControl, &QComboBox::activated, this, [this] { cbxMicrostepinMotorControlEditingDone(); });

  // The groups side by side; the buttons that stand in for the hidden ones one below the other
  // after them, so that the page fits the window's width.
  BuildInterruptionsGroup();
  auto *shows = new QVBoxLayout;
  shows->setSpacing(2);
  // Boxes and their show buttons in group order, Interruptions last, matching the indexes
  // SetGroupVisible uses.
  for (const TParameterGroup &group : Groups_) {
    layout->addWidget(group.Box);
    shows->addWidget(group.Show);
  }
  layout->addWidget(grbxSettingsInterruptions);
  shows->addWidget(btnShowInterruptionsGroup);
  shows->addStretch(1);
  layout->addLayout(shows);
  layout->addStretch(1);

  grbxSettingsMotorControl->hide();
  grbxSettingsInterruptions->hide();
  connect(btnAllRegisters, &QPushButton::clicked, this, [this] { btnAllRegistersClick(); });
}

// Each control's object name is a fixed prefix plus the group's suffix, which GroupOf matches to
// find the group from a handler's sender.
TMotorBlocksPanel::TParameterGroup TMotorBlocksPanel::BuildParameterGroup(const char *suffix, const char *caption) {
  TParameterGroup g;
  g.Suffix = QString::fromLatin1(suffix);
  g.Box = Named(new QGroupBox(QString::fromLatin1(caption), this), QStringLiteral("grbxSettings") + g.Suffix);
  auto *column = new QVBoxLayout(g.Box);
  column->setContentsMargins(4, 2, 4, 2);
  // Any suffix other than Speed or Movement gets the motor control name.
  g.Hide = Named(new QPushButton(QStringLiteral("<<<"), g.Box), g.Suffix == "Speed"          ? "pnlSpeedSettings"
                                                               : g.Suffix == "Movement"       ? "pnlMovementSettings"
                                                                                              : "pnlMotorControlSettings");
  SetHideButton(*g.Hide, g.Box->title().trimmed());
  g.Combo = Named(new QComboBox(g.Box), QStringLiteral("cbxParameterStgs") + g.Suffix);
  g.Combo->setPlaceholderText(QStringLiteral(".."));
  g.Combo->setMinimumContentsLength(14);
  g.Combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  g.Combo->setAccessibleName(g.Box->title().trimmed());
  column->addWidget(g.Combo);
  g.Edit = Named(new QLineEdit(QStringLiteral("0"), g.Box), QStringLiteral("editParameterValue") + g.Suffix);
  // Held within a register's limits, which are at most 32 bits and never -2147483648.
  KeepRoomFor(*g.Edit, LongestNumberText(INT32_MIN + 1, INT32_MAX));
  column->addWidget(g.Edit);
  g.Radios = Named(new QWidget(g.Box), QStringLiteral("pnlRgrStgs") + g.Suffix);
  auto *radios = new QHBoxLayout(g.Radios);
  radios->setContentsMargins(0, 0, 0, 0);
  g.One = Named(new QRadioButton(g.Radios), QStringLiteral("rbtnStgs1") + g.Suffix);
  g.Zero = Named(new QRadioButton(g.Radios), QStringLiteral("rbtnStgs0") + g.Suffix);
  // Checked before the toggled handler is connected, so the edit keeps its "0" until a one-bit
  // register is chosen and sets it from One.
  g.One->setChecked(true);
  radios->addWidget(g.One);
  radios->addWidget(g.Zero);
  // The radios stay hidden until a one-bit register is chosen.
  g.Radios->hide();
  column->addWidget(g.Radios);
  g.Add = Named(new QPushButton(QStringLiteral("Add"), g.Box), QStringLiteral("btnAddParameter") + g.Suffix);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(g.Hide);
  bottom->addWidget(g.Add, 1);
  column->addLayout(bottom);
  g.Show = Named(new QToolButton(this), QStringLiteral("btnShow") + g.Suffix + QStringLiteral("Group"));
  g.Show->setText(g.Box->title().trimmed());
  g.Show->setToolButtonStyle(Qt::ToolButtonTextOnly);

  QComboBox *combo = g.Combo;
  QLineEdit *edit = g.Edit;
  QPushButton *add = g.Add;
  connect(combo, &QComboBox::activated, this, [this, combo] { cbxParameterStgsEditingDone(combo); });
  connect(edit, &QLineEdit::textEdited, this, [edit](const QString &text) {
    // Each keystroke is filtered down to a signed number's characters; only a changed text is
    // written back.
    const QString kept = Q(KeepSignedDigits(S(text)));
    if (kept != text) edit->setText(kept);
  });
  // All three groups share this clamping handler; it finds the group from the edit.
  connect(edit, &QLineEdit::editingFinished, this, [this, edit] { editParameterValueSpeedEditingDone(edit); });
  // Only One is connected: checking Zero unchecks One, whose toggled(false) writes "0", so the
  // edit carries the radio value even while hidden.
  connect(g.One, &QRadioButton::toggled, this, [edit](bool on) { edit->setText(on ? "1" : "0"); });
  connect(add, &QPushButton::clicked, this, [this, add] { btnAddParameterSpeedClick(add); });
  // Group index for SetGroupVisible: Speed 0, Movement 1, anything else 2.
  const int index = static_cast<int>(g.Suffix == "Speed" ? 0 : g.Suffix == "Movement" ? 1 : 2);
  connect(g.Hide, &QPushButton::clicked, this, [this, index] { SetGroupVisible(index, false); });
  connect(g.Show, &QToolButton::clicked, this, [this, index] { SetGroupVisible(index, true); });
  return g;
}

void TMotorBlocksPanel::BuildInterruptionsGroup() {
  // Index 3 of SetGroupVisible. Its controls are not in Groups_, so GroupOf never finds them, and
  // they have handlers of their own.
  grbxSettingsInterruptions = Named(new QGroupBox(QStringLiteral("      Interruptions settings"), this),
                                    "grbxSettingsInterruptions");
  auto *column = new QVBoxLayout(grbxSettingsInterruptions);
  column->setContentsMargins(4, 2, 4, 2);
  pnlInterruptionsSettings = Named(new QPushButton(QStringLiteral("<<<"), grbxSettingsInterruptions),
                                   "pnlInterruptionsSettings");
  SetHideButton(*pnlInterruptionsSettings, QStringLiteral("Interruptions settings"));
  cbxParameterStgsInterruptions = Named(new QComboBox(grbxSettingsInterruptions), "cbxParameterStgsInterruptions");
  cbxParameterStgsInterruptions->setMinimumContentsLength(14);
  cbxParameterStgsInterruptions->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbxParameterStgsInterruptions->setAccessibleName(QStringLiteral("Interruptions settings"));
  column->addWidget(cbxParameterStgsInterruptions);
  editParameterValueInterruptions =
      Named(new QLineEdit(QStringLiteral("0"), grbxSettingsInterruptions), "editParameterValueInterruptions");
  KeepRoomFor(*editParameterValueInterruptions, LongestNumberText(0, INT32_MAX)); // digits only
  column->addWidget(editParameterValueInterruptions);
  // Shown in place of the edit for kind 1 interruptions, whose numbers form a range.
  cbxValueInterruptions = Named(new QComboBox(grbxSettingsInterruptions), "cbxValueInterruptions");
  cbxValueInterruptions->hide();
  column->addWidget(cbxValueInterruptions);
  btnAddParameterInterruptions =
      Named(new QPushButton(QStringLiteral("Add"), grbxSettingsInterruptions), "btnAddParameterInterruptions");
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(pnlInterruptionsSettings);
  bottom->addWidget(btnAddParameterInterruptions, 1);
  column->addLayout(bottom);
  btnShowInterruptionsGroup = Named(new QToolButton(this), "btnShowInterruptionsGroup");
  btnShowInterruptionsGroup->setText(QStringLiteral("Interruptions settings"));

  // Also when the model change fills the list, so the value controls fit its first kind.
  connect(cbxParameterStgsInterruptions, &QComboBox::currentIndexChanged, this,
          [this] { cbxParameterStgsInterruptionsEditingDone(); });
  connect(cbxValueInterruptions, &QComboBox::activated, this, [this] { cbxValueInterruptionsEditingDone(); });
  connect(editParameterValueInterruptions, &QLineEdit::textEdited, this, [this](const QString &text) {
    // Digits only: an interruption number has no sign.
    const QString kept = Q(KeepDigits(S(text)));
    if (kept != text) editParameterValueInterruptions->setText(kept);
  });
  connect(editParameterValueInterruptions, &QLineEdit::editingFinished, this,
          [this] { editParameterValueInterruptionsEditingDone(); });
  connect(editParameterValue2Movement, &QLineEdit::textEdited, this, [this](const QString &text) {
    const QString kept = Q(KeepSignedDigits(S(text)));
    if (kept != text) editParameterValue2Movement->setText(kept);
  });
  connect(editParameterValue2Movement, &QLineEdit::editingFinished, this,
          [this] { editParameterValue2MovementEditingDone(); });
  connect(btnAddParameterInterruptions, &QPushButton::clicked, this, [this] { btnAddParameterInterruptionsClick(); });
  connect(pnlInterruptionsSettings, &QPushButton::clicked, this, [this] { SetGroupVisible(3, false); });
  connect(btnShowInterruptionsGroup, &QToolButton::clicked, this, [this] { SetGroupVisible(3, true); });
}

void TMotorBlocksPanel::ConnectEntryControls() {
  // Only the panel's own entry controls are connected here. activated ignores indexes set in code,
  // so a selection made in code runs a handler only where it is called explicitly, as
  // ShowConditionIn does.
  connect(Entry_.cbxEntryContact, &QComboBox::activated, this, [this] { EntryCondition.cbxEntryContactEditingDone(); });
  connect(Entry_.cbxEntryOperandType, &QComboBox::activated, this,
          [this] { EntryCondition.cbxEntryOperandTypeEditingDone(); });
  connect(Entry_.cbxEntryOperandValue, &QComboBox::activated, this,
          [this] { EntryCondition.cbxEntryOperandValueEditingDone(); });
}

// ---- groups ---------------------------------------------------------------------------------

void TMotorBlocksPanel::SetGroupVisible(int group, bool visible) {
  QWidget *boxes[] = {grbxSettingsSpeed, grbxSettingsMovement, grbxSettingsMotorControl, grbxSettingsInterruptions};
  // Indexes 0 to 3 are Speed, Movement, MotorControl and Interruptions; others are ignored.
  if (group < 0 || group > 3) return;
  boxes[group]->setVisible(visible);
  ArrangeParameterGroups();
}

bool TMotorBlocksPanel::GroupVisible(int group) const {
  const QWidget *boxes[] = {grbxSettingsSpeed, grbxSettingsMovement, grbxSettingsMotorControl,
                            grbxSettingsInterruptions};
  // isHidden rather than isVisible: a group that is not hidden counts as shown even while the
  // panel itself is not on screen.
  return group >= 0 && group <= 3 && !boxes[group]->isHidden();
}

void TMotorBlocksPanel::ArrangeParameterGroups() {
  // The layout keeps the visible ones side by side from the left; a show button stands in for
  // a hidden group.
  QToolButton *buttons[] = {btnShowSpeedGroup, btnShowMovementGroup, btnShowMotorControlGroup,
                            btnShowInterruptionsGroup};
  // A show button is visible exactly when its group is hidden.
  for (int group = 0; group < 4; ++group) buttons[group]->setVisible(!GroupVisible(group));
}

TMotorBlocksPanel::TParameterGroup *TMotorBlocksPanel::GroupOf(const QObject *control) {
  if (!control) return nullptr;
  const QString name = control->objectName();
  // Only the combo, the value edit and the Add button are matched; any other control, including
  // the interruptions controls, gives nullptr.
  for (TParameterGroup &group : Groups_)
    if (name == QStringLiteral("cbxParameterStgs") + group.Suffix ||
        name == QStringLiteral("editParameterValue") + group.Suffix ||
        name == QStringLiteral("btnAddParameter") + group.Suffix)
      return &group;
  return nullptr;
}

void TMotorBlocksPanel::cbxParameterStgsEditingDone(QComboBox *combo) {
  TParameterGroup *group = GroupOf(combo);
  const auto device = Device();
  // Needs a group, a chosen caption and a device with a non-empty register map.
  if (!group || !HasSelection(group->Combo) || !device || device->RegisterMap.empty()) return;
  const QString caption = group->Combo->currentText();
  const TFieldDescr *row = MapRow(*device, caption);
  // A caption the map lacks changes nothing.
  if (!row) return;
  group->Combo->setToolTip(Q(row->Description));
  QLineEdit *edit = group->Edit;
  // Movement shows the main edit for four captions and the second edit, reset to 0, for the three
  // move commands; other captions show neither.
  if (group->Suffix == "Movement") {
    edit->hide();
    editParameterValue2Movement->hide();
    group->Radios->hide();
    if (caption == "ABS POS" || caption == "TARGET POS" || caption == "RUN/MOVE COMMAND" ||
        caption == "GO_UNTIL INPUT NUM")
      edit->show();
    if (caption == "MOVE" || caption == "GO TO POS" || caption == "GO TO DIR POS") editParameterValue2Movement->show();
    editParameterValue2Movement->setText(QStringLiteral("0"));
  }
  // Motor control shows the microstep list in place of the edit only for MICROSTEP.
  const bool microstep = group->Suffix == "MotorControl" && caption == "MICROSTEP";
  if (group->Suffix == "MotorControl") {
    cbxMicrostepinMotorControl->setVisible(microstep);
    edit->setVisible(!microstep);
  }
  // A one-bit register other than SPIN is entered with the radios, labelled with the row's texts,
  // and the edit takes 1 or 0 from One.
  if (row->BitWidth == 1 && caption != "SPIN") {
    group->One->setText(Q(row->TextForOne));
    group->Zero->setText(Q(row->TextForZero));
    group->Radios->show();
    edit->hide();
    edit->setText(group->One->isChecked() ? "1" : "0");
  } else {
    group->Radios->hide();
    // Only Speed shows its edit again here; the other groups' edit visibility was settled above.
    if (group->Suffix == "Speed") edit->show();
    // The microstepping value is the one the list shows.
    edit->setText(microstep ? QString::number(MicrostepBlockValue(cbxMicrostepinMotorControl->currentIndex()))
                            : QString::number(row->MaxValue));
  }
  // The limits show as a tooltip, e.g. "min=0; max=255" for a row with those limits.
  edit->setToolTip(QStringLiteral("min=%1; max=%2").arg(row->MinValue).arg(row->MaxValue));
}

void TMotorBlocksPanel::cbxMicrostepinMotorControlEditingDone() {
  // No choice falls back to the default item, index 7.
  if (!HasSelection(cbxMicrostepinMotorControl)) cbxMicrostepinMotorControl->setCurrentIndex(MicrostepDefaultItem);
  // The motor control edit carries the microstep value that Add sends.
  editParameterValueMotorControl->setText(QString::number(MicrostepBlockValue(cbxMicrostepinMotorControl->currentIndex())));
}

// Shared by every group's value edit, and called before each Add: the text, stripped to a signed
// number, is clamped to the map row's MinValue and MaxValue.
void TMotorBlocksPanel::editParameterValueSpeedEditingDone(QLineEdit *edit) {
  TParameterGroup *group = GroupOf(edit);
  const auto device = Device();
  // Without a group, a chosen caption or a device, the text stays as typed.
  if (!group || group->Combo->count() == 0 || !HasSelection(group->Combo) || !device) return;
  const TFieldDescr *row = MapRow(*device, group->Combo->currentText());
  if (!row) return;
  const QString text = Q(ClampNumberText(KeepSignedDigits(S(edit->text())), row->MinValue, row->MaxValue, row->MaxValue));
  // Written back only when clamping changed it.
  if (text != edit->text()) edit->setText(text);
}

void TMotorBlocksPanel::editParameterValue2MovementEditingDone() {
  // The displacement is a target position; the register's limits hold (never -2147483648).
  const auto device = Device();
  const TFieldDescr *row = device ? MapRow(*device, QStringLiteral("TARGET POS")) : nullptr;
  // Without a device or a TARGET POS row, the limits are -2147483647 and 2147483647.
  const int64_t min = row ? row->MinValue : -2147483647;
  const int64_t max = row ? row->MaxValue : 2147483647;
  const QString text = Q(ClampNumberText(KeepSignedDigits(S(editParameterValue2Movement->text())), min, max, 0));
  if (text != editParameterValue2Movement->text()) editParameterValue2Movement->setText(text);
}

void TMotorBlocksPanel::btnAddParameterSpeedClick(QPushButton *sender) {
  // Runs on the cursor's row even when nothing is then added.
  ClearVirtualInstructions(Page_, Page_.LDRow);
  TParameterGroup *group = GroupOf(sender);
  // These early returns come before BeginUpdate, so no update bracket is left open.
  if (!group || !HasSelection(group->Combo) || group->Edit->text().isEmpty()) return;
  // Every value is checked against the register map before it goes into the diagram.
  editParameterValueSpeedEditingDone(group->Edit);
  // Read again after clamping, so the clamped text is what goes in.
  const std::string value = KeepSignedDigits(S(group->Edit->text()));
  if (value.empty()) return;
  const QString caption = group->Combo->currentText();
  Page_.BeginUpdate();
  // Move commands take two blocks: first TARGET POS with the second value, then the command
  // itself.
  if (caption == "MOVE" || caption == "GO TO POS" || caption == "GO TO DIR POS") {
    editParameterValue2MovementEditingDone();
    AddParameterInstruction("TARGET POS", S(editParameterValue2Movement->text()));
  }
  AddParameterInstruction(S(caption), value);
  // Both the row above the cursor and the cursor's row are cleared after adding.
  ClearVirtualInstructions(Page_, Page_.LDRow - 1);
  ClearVirtualInstructions(Page_, Page_.LDRow);
  Page_.EndUpdate();
}

TMotorBlockResult TMotorBlocksPanel::AddParameterInstruction(const std::string &caption, const std::string &valueText) {
  const auto device = Device();
  // No device: Skipped, nothing added.
  if (!device) return TMotorBlockResult::Skipped;
  // The register comes from the map row found by caption; the join checkbox and the entry
  // condition go with it.
  const TMotorBlockRegister row = BlockRegister(FindFieldDescrByCaption(*device, caption));
  const TMotorBlockResult result =
      AddMotorCommandBlock(Page_, EntryCondition, chbxJoinConditions->isChecked(), row, valueText);
  // Repainted after every addition, whatever the result.
  Page_.Repaint();
  return result;
}

// ---- interruptions --------------------------------------------------------------------------

const TSingleInterruption *TMotorBlocksPanel::SelectedInterruption() const {
  // The list's index is the index into the device's Kinds. The pointer points into that device, so
  // callers hold their own device pointer while they use it.
  const auto device = Device();
  const int index = cbxParameterStgsInterruptions->currentIndex();
  // No device, or no valid selection: nullptr.
  if (!device || index < 0 || index >= static_cast<int>(device->Interruptions.Kinds.size())) return nullptr;
  return &device->Interruptions.Kinds[static_cast<size_t>(index)];
}

void TMotorBlocksPanel::cbxParameterStgsInterruptionsEditingDone() {
  const auto device = Device(); // keeps the selected kind alive
  const TSingleInterruption *kind = SelectedInterruption();
  if (!kind) return;
  cbxValueInterruptions->hide();
  editParameterValueInterruptions->hide();
  // Kind 0: the edit takes FirstIndex but stays hidden. Kind 1: the list holds
  // FirstIndex..LastIndex (2..5 gives 2, 3, 4, 5) and its first item goes into the edit. Kind 3:
  // the edit is shown with FirstIndex. Other kinds hide both and keep the text.
  switch (kind->Kind) {
  case 0:
    editParameterValueInterruptions->setText(QString::number(kind->FirstIndex));
    break;
  case 1:
    cbxValueInterruptions->clear();
    for (int32_t i = kind->FirstIndex; i <= kind->LastIndex; ++i) cbxValueInterruptions->addItem(QString::number(i));
    cbxValueInterruptions->show();
    cbxValueInterruptions->setCurrentIndex(0);
    // With FirstIndex above LastIndex the list is empty and the edit gets an empty text.
    editParameterValueInterruptions->setText(cbxValueInterruptions->itemText(0));
    break;
  case 3:
    editParameterValueInterruptions->setText(QString::number(kind->FirstIndex));
    editParameterValueInterruptions->show();
    break;
  default:
    break;
  }
}

void TMotorBlocksPanel::cbxValueInterruptionsEditingDone() {
  // A list with items but no choice falls back to its first.
  if (!HasSelection(cbxValueInterruptions) && cbxValueInterruptions->count() > 0) cbxValueInterruptions->setCurrentIndex(0);
  if (HasSelection(cbxValueInterruptions)) editParameterValueInterruptions->setText(cbxValueInterruptions->currentText());
}

void TMotorBlocksPanel::editParameterValueInterruptionsEditingDone() {
  const auto device = Device();
  const TSingleInterruption *kind = SelectedInterruption();
  if (!kind) return;
  // Clamped to the kind's FirstIndex..LastIndex.
  const QString text = Q(ClampNumberText(KeepDigits(S(editParameterValueInterruptions->text())), kind->FirstIndex,
                                         kind->LastIndex, kind->FirstIndex));
  if (text != editParameterValueInterruptions->text()) editParameterValueInterruptions->setText(text);
}

void TMotorBlocksPanel::btnAddParameterInterruptionsClick() {
  const auto device = Device();
  const TSingleInterruption *kind = SelectedInterruption();
  if (!kind) return;
  const TInstructions instruction = FindInstructionByName(kind->Mnemonic);
  // A mnemonic that names no instruction (Code 0) adds nothing.
  if (instruction.Code == 0) return;
  // Kind 4 skips clamping; its edit text goes in as it stands.
  if (kind->Kind != 4) editParameterValueInterruptionsEditingDone();
  // The device's FendInstruction and IretInstruction go with each interruption block.
  TInterruptionBlock block{kind->Kind, instruction, device->Interruptions.FendInstruction,
                           device->Interruptions.IretInstruction};
  Page_.BeginUpdate();
  AddInterruptionBlock(Page_, EntryCondition, block, S(editParameterValueInterruptions->text()));
  Page_.EndUpdate();
  Page_.Repaint();
}

// ---- the dialog --------------------------------------------------------------------------------

void TMotorBlocksPanel::btnAllRegistersClick() {
  // Made on first use, parented to the window.
  if (!FormAllMotorControlRegisters) FormAllMotorControlRegisters = new TFormAllMotorControlRegisters(*this, window());
  {
    // The unique_ptr owns the dialog for this block and deletes it at its end, so each click makes
    // a fresh dialog.
    std::unique_ptr<TFormAllMotorControlRegisters> dialog(FormAllMotorControlRegisters.data());
    // RunDialog_, when set, runs the dialog in place of exec; while the dialog is shown,
    // EntryCondition works on its entry controls.
    if (RunDialog_)
      RunDialog_(*dialog);
    else
      dialog->exec();
    dialog->hide();
  }
  // From here on, VisibleEntryControls returns Entry_, the set ShowConditionIn is given.
  FormAllMotorControlRegisters = nullptr;
  // The page's entry controls show the condition the dialog chose.
  EntryCondition.ShowConditionIn(Entry_);
}

// =============================================================================================
// The main window's steps for the blocks

void TFormMain::CreateEntryCondition() {
  // The device source returns an empty pointer while there are no device descriptions; the panel's
  // steps check for it.
  auto *panel = new TMotorBlocksPanel(
      *LadderPage,
      [this] { return DeviceDescriptions ? DeviceDescriptions->CurrentDevice() : std::shared_ptr<const TDeviceDescription>(); },
      LadderPage->TabSheetMotorControlBlocks);
  // The page scrolls sideways where the window is narrower than the groups.
  auto *scroll = new QScrollArea(LadderPage->TabSheetMotorControlBlocks);
  scroll->setObjectName(QStringLiteral("grbxMotorControlBlocks"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Only sideways scrolling. The minimum height adds the horizontal bar's height to the panel's,
  // so the bar does not cover the panel.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(panel);
  scroll->setMinimumHeight(panel->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
  LadderPage->MotorControlBlocksLayout->addWidget(scroll);
  // The page clears CanJoin through this; the QPointer makes it a no-op once the panel is gone.
  LadderPage->SetCanJoinClearer([panel = QPointer<TMotorBlocksPanel>(panel)] {
    if (panel) panel->EntryCondition.CanJoin = false;
  });
}

TMotorBlocksPanel *TFormMain::MotorBlocks() const {
  // findChild searches all descendants; nullptr without a page or before CreateEntryCondition has
  // run.
  return LadderPage ? LadderPage->findChild<TMotorBlocksPanel *>() : nullptr;
}

void TFormMain::cbxEntryContactEditingDone() {
  // Both forwarders do nothing without a panel.
  if (TMotorBlocksPanel *panel = MotorBlocks()) panel->EntryCondition.cbxEntryContactEditingDone();
}

void TFormMain::cbxParameterStgsEditingDone(QComboBox *combo) {
  if (TMotorBlocksPanel *panel = MotorBlocks()) panel->cbxParameterStgsEditingDone(combo);
}
