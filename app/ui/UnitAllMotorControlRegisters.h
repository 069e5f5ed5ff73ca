#pragma once
// The dialog "Set all parameters": speeds, acceleration and deceleration, automatic minimum
// speed, full-step switching, direction, the four motor currents, microstepping and the
// go-until input inserted as motor-command blocks behind one entry condition, and the check
// boxes that show or hide the parameter groups of the page "Motor control commands". Every
// block goes through TMotorBlocksPanel::AddParameterInstruction; every value is checked
// against the current model's register map before it is added. Opened modally by the page's
// btnAllRegisters, created on opening and freed on closing. Main thread only.
#include <QDialog>

#include "FormMainLadderMotorBlocks.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class TFormAllMotorControlRegisters : public QDialog {
  Q_OBJECT

public:
  TFormAllMotorControlRegisters(TMotorBlocksPanel &panel, QWidget *parent = nullptr);

  TEntryControls &EntryControls() { return Entry_; }

  void FormShow();
  void btnSetSpeedSettingsClick();
  void btnSetCurrentSettingsClick();
  void btnSetMicrosteppingClick();
  void btnSetGoUntilInputClick();
  void btnAddAllParametertsClick();
  // The edit's text clamped to the limits of the register of that caption; a text that is no
  // number becomes the register's minimum.
  void CheckParameterEdit(QLineEdit *sender, const char *caption);

  QCheckBox *chbxSetAcceleration = nullptr;
  QLineEdit *EditAcceleration = nullptr;
  QCheckBox *chbxSetDeceleration = nullptr;
  QLineEdit *EditDeceleration = nullptr;
  QCheckBox *chbxSetMaxSpeed = nullptr;
  QLineEdit *EditMaxSpeed = nullptr;
  QCheckBox *chbxSetMinSpeed = nullptr;
  QLineEdit *EditMinSpeed = nullptr;
  QCheckBox *chbxAutoCalculateMinSpeed = nullptr;
  QRadioButton *rbtnEnableCalculateMinSpeed = nullptr;
  QRadioButton *rbtnDisableCalculateMinSpeed = nullptr;
  QCheckBox *chbxSetFullStepSpeed = nullptr;
  QRadioButton *rbtnEnableFullStepSpeed = nullptr;
  QRadioButton *RadioButton1 = nullptr;
  QLineEdit *EditFullStepSpeed = nullptr;
  QCheckBox *chbxSetDirection = nullptr;
  QRadioButton *rbtnForward = nullptr;
  QRadioButton *rbtnBackward = nullptr;
  QPushButton *btnSetSpeedSettings = nullptr;
  QCheckBox *chbxSetAccelerationCurrent = nullptr;
  QLineEdit *EditAccelerationCurrent = nullptr;
  QCheckBox *chbxSetDecelerationCurrent = nullptr;
  QLineEdit *EditDecelerationCurrent = nullptr;
  QCheckBox *chbxSetOperationCurrent = nullptr;
  QLineEdit *EditOperationCurrent = nullptr;
  QCheckBox *chbxSetHoldingCurrent = nullptr;
  QLineEdit *EditHoldingCurrent = nullptr;
  QPushButton *btnSetCurrentSettings = nullptr;
  QCheckBox *chbxSetMicrostepping = nullptr;
  QComboBox *cbxMicrosteping = nullptr;
  QPushButton *btnSetMicrostepping = nullptr;
  QCheckBox *chbxGoUntilInput = nullptr;
  QComboBox *cbxGoUntilInput = nullptr;
  QPushButton *btnSetGoUntilInput = nullptr;
  QPushButton *btnAddAllParameterts = nullptr;
  QCheckBox *chbxShowSpeedGroup = nullptr;
  QCheckBox *chbxShowMovementGroup = nullptr;
  QCheckBox *chbxShowMotorControlGroup = nullptr;
  QCheckBox *chbxShowInterruptionsGroup = nullptr;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BuildControls();
  // Every value edit checked against its register before any block is added.
  void CheckAllEdits();
  void Add(const char *caption, const QString &value);

  TMotorBlocksPanel &Panel_;
  TEntryControls Entry_;
};
