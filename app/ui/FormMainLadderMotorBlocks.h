#pragma once
// The page "Motor control commands" of the ladder page's tool area: the entry condition and
// the four parameter groups (speed, movement, motor control, interruptions) whose "Add"
// inserts motor-command blocks into the ladder grid, the show buttons of hidden groups and the
// button that opens the "Set all parameters" dialog. The entry condition (EntryCondition)
// works on the dialog's entry controls while the dialog is visible and on this page's
// otherwise. Main thread only.
//
// The main window creates it in CreateEntryCondition (FormCreate, before the first model is
// applied) inside the ladder page's tab and finds it again with TFormMain::MotorBlocks(). The
// model change fills the combos by name and calls TFormMain::cbxEntryContactEditingDone and
// cbxParameterStgsEditingDone, which come here; the ladder page's CanJoin clearer clears the
// join of EntryCondition.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "LadderMotorBlocks.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TFormAllMotorControlRegisters;
class TLadderPage;
struct TDeviceDescription;
struct TSingleInterruption;

// One set of entry controls: the main window's or the dialog's.
struct TEntryControls {
  QGroupBox *grbxEntryContact = nullptr;
  QLabel *imgEntryCondition = nullptr;
  QComboBox *cbxEntryContact = nullptr;
  QComboBox *cbxEntryOperandType = nullptr;
  QComboBox *cbxEntryOperandValue = nullptr;
};

// Builds a set into the group box (its controls named as above) and fills the contact list
// with the contact instructions of the current instruction table, then "None", selecting
// DefaultEntryContact.
TEntryControls BuildEntryControls(QGroupBox *box);
void FillEntryContacts(QComboBox &combo);

class TEntryCondition : public TEntryConditionState {
public:
  using TSetSource = std::function<TEntryControls &()>;
  using TPictureSource = std::function<QPixmap(const std::string &imageName)>;
  TEntryCondition(TSetSource visibleSet, TPictureSource pictures);

  // Shows the condition in the visible set: the chosen contact with its operand lists, or
  // "none".
  void ShowEntryCondition(bool show);
  void SetOperandType(TOperandType kind);
  void SetOperandValue(int32_t value) { OperandValue = value; }
  void SetContactInstruction(const TInstructions &instruction);
  // Refills the visible set's value list from the contact and operand kind.
  void FillEntryOperandValues();

  // The editing-done handlers of a set's three combos.
  void cbxEntryContactEditingDone();
  void cbxEntryOperandTypeEditingDone();
  void cbxEntryOperandValueEditingDone();
  // The set shows what the condition holds (its contact, or "None", the kind and number).
  void ShowConditionIn(TEntryControls &set);

private:
  TEntryControls &Set() { return VisibleSet_(); }
  TSetSource VisibleSet_;
  TPictureSource Pictures_;
};

class TMotorBlocksPanel : public QWidget {
  Q_OBJECT

public:
  using TDeviceSource = std::function<std::shared_ptr<const TDeviceDescription>()>;
  TMotorBlocksPanel(TLadderPage &page, TDeviceSource device, QWidget *parent = nullptr);
  ~TMotorBlocksPanel() override;

  // Runs the "Set all parameters" dialog; exec() unless replaced (tests drive its widgets).
  using TDialogRunner = std::function<int(QDialog &)>;
  void SetDialogRunner(TDialogRunner runner) { RunDialog_ = std::move(runner); }

  // Inserts one block for the register of that caption with the value text.
  TMotorBlockResult AddParameterInstruction(const std::string &caption, const std::string &valueText);
  void ArrangeParameterGroups();
  // Shows or hides a group: 0 speed, 1 movement, 2 motor control, 3 interruptions.
  void SetGroupVisible(int group, bool visible);
  bool GroupVisible(int group) const;

  // Handlers.
  void cbxParameterStgsEditingDone(QComboBox *combo);
  void cbxParameterStgsInterruptionsEditingDone();
  void cbxMicrostepinMotorControlEditingDone();
  void cbxValueInterruptionsEditingDone();
  void editParameterValueSpeedEditingDone(QLineEdit *edit);
  void editParameterValue2MovementEditingDone();
  void editParameterValueInterruptionsEditingDone();
  void btnAddParameterSpeedClick(QPushButton *sender);
  void btnAddParameterInterruptionsClick();
  void btnAllRegistersClick();

  TLadderPage &Page() { return Page_; }
  std::shared_ptr<const TDeviceDescription> Device() const { return Device_ ? Device_() : nullptr; }
  TEntryControls &MainEntryControls() { return Entry_; }
  // The dialog's set while the dialog is visible, else this page's.
  TEntryControls &VisibleEntryControls();

  TEntryCondition EntryCondition;
  // While it exists, the open "Set all parameters" dialog.
  QPointer<TFormAllMotorControlRegisters> FormAllMotorControlRegisters;

  // Controls (object names as the handlers and tests find them).
  QPushButton *btnAllRegisters = nullptr;
  QGroupBox *grbxEntryContact = nullptr;
  QCheckBox *chbxJoinConditions = nullptr;
  QGroupBox *grbxSettingsSpeed = nullptr;
  QComboBox *cbxParameterStgsSpeed = nullptr;
  QLineEdit *editParameterValueSpeed = nullptr;
  QWidget *pnlRgrStgsSpeed = nullptr;
  QRadioButton *rbtnStgs1Speed = nullptr;
  QRadioButton *rbtnStgs0Speed = nullptr;
  QPushButton *btnAddParameterSpeed = nullptr;
  QPushButton *pnlSpeedSettings = nullptr;
  QGroupBox *grbxSettingsMovement = nullptr;
  QComboBox *cbxParameterStgsMovement = nullptr;
  QLineEdit *editParameterValueMovement = nullptr;
  QLineEdit *editParameterValue2Movement = nullptr;
  QWidget *pnlRgrStgsMovement = nullptr;
  QRadioButton *rbtnStgs1Movement = nullptr;
  QRadioButton *rbtnStgs0Movement = nullptr;
  QPushButton *btnAddParameterMovement = nullptr;
  QPushButton *pnlMovementSettings = nullptr;
  QGroupBox *grbxSettingsMotorControl = nullptr;
  QComboBox *cbxParameterStgsMotorControl = nullptr;
  QLineEdit *editParameterValueMotorControl = nullptr;
  QWidget *pnlRgrStgsMotorControl = nullptr;
  QRadioButton *rbtnStgs1MotorControl = nullptr;
  QRadioButton *rbtnStgs0MotorControl = nullptr;
  QComboBox *cbxMicrostepinMotorControl = nullptr;
  QPushButton *btnAddParameterMotorControl = nullptr;
  QPushButton *pnlMotorControlSettings = nullptr;
  QGroupBox *grbxSettingsInterruptions = nullptr;
  QComboBox *cbxParameterStgsInterruptions = nullptr;
  QLineEdit *editParameterValueInterruptions = nullptr;
  QComboBox *cbxValueInterruptions = nullptr;
  QPushButton *btnAddParameterInterruptions = nullptr;
  QPushButton *pnlInterruptionsSettings = nullptr;
  QToolButton *btnShowSpeedGroup = nullptr;
  QToolButton *btnShowMovementGroup = nullptr;
  QToolButton *btnShowMotorControlGroup = nullptr;
  QToolButton *btnShowInterruptionsGroup = nullptr;

private:
  // The controls of one parameter group, by the suffix of their names.
  struct TParameterGroup {
    QString Suffix;
    QGroupBox *Box = nullptr;
    QComboBox *Combo = nullptr;
    QLineEdit *Edit = nullptr;
    QWidget *Radios = nullptr;
    QRadioButton *One = nullptr;
    QRadioButton *Zero = nullptr;
    QPushButton *Add = nullptr;
    QPushButton *Hide = nullptr;
    QToolButton *Show = nullptr;
  };
  void BuildControls();
  TParameterGroup BuildParameterGroup(const char *suffix, const char *caption);
  void BuildInterruptionsGroup();
  void ConnectEntryControls();
  TParameterGroup *GroupOf(const QObject *control);
  const TSingleInterruption *SelectedInterruption() const;
  QPixmap Picture(const std::string &name);

  TLadderPage &Page_;
  TDeviceSource Device_;
  TEntryControls Entry_;
  TParameterGroup Groups_[3];
  TDialogRunner RunDialog_;
};
