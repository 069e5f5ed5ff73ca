#pragma once
// The add-instruction dialog: any instruction of the instruction set, chosen from a tree of
// groups, a list of mnemonics or a list of code words, with one group box per operand slot
// (role, kinds, value with up/down buttons, index register), checked and inserted at the
// current cell of the ladder diagram through the editing operations.
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "Commands.h"

class ILadderGrid;
class IPrompt;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;
class TUpDown;

class TFormAddLDMInstr : public QDialog {
  Q_OBJECT

public:
  TFormAddLDMInstr(ILadderGrid &grid, IPrompt &prompt, QWidget *parent = nullptr);

  const TInstructions &CurrentInstruction() const { return Instruction; }
  void FillInstructionTree();
  void SelectInstruction(const TInstructions &instruction);
  void ShowInstruction(const TInstructions &instruction);
  void SelectApiNameByCode(uint16_t code);
  void SelectApiNumByName(const std::string &mnemonic);
  // slot 1..4; false (with its message shown) when the slot's entry is not valid.
  bool GetOperandText(int slot, std::string &text);

  void TreeViewInstructionsClick();
  void cbxApiNameChange();
  void cbxApiNameEditingDone();
  void cbxApiNameExit();
  void cbxApiNumChange();
  void cbxApiNumExit();
  void cbxOperandTypeChange(int slot);
  void EditOperandValueExit(int slot);
  void UpDownOperandValueChanging(int slot, bool up);
  void BtnAddInstructionClick();
  void BtnCancelClick();

  struct TSlotControls {
    QGroupBox *grbxOperand = nullptr;
    QLabel *lblOperandRole = nullptr;
    QLabel *lblOperandValue = nullptr;
    QComboBox *cbxOperandType = nullptr;
    QLineEdit *EditOperandValue = nullptr;
    TUpDown *UpDownOperandValue1 = nullptr;
    QWidget *pnlOperandIndex = nullptr;
    QLabel *lblOperandIndex = nullptr;
    QComboBox *cbxOperandIndex = nullptr;
  };

  QTreeWidget *TreeViewInstructions = nullptr;
  QWidget *pnlInstructionEdit = nullptr;
  QLabel *lblApiNum = nullptr;
  QComboBox *cbxApiNum = nullptr;
  QLabel *lblApiName = nullptr;
  QComboBox *cbxApiName = nullptr;
  QLabel *lblInstructionDescription = nullptr;
  QLabel *LabelOrAnd = nullptr;
  std::array<TSlotControls, 4> Slots; // slot N is Slots[N - 1]
  QPushButton *BtnAddInstruction = nullptr;
  QPushButton *BtnCancel = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildSlot(int slot, QWidget *parent);
  TOperandType SelectedKind(int slot) const;
  const TOperand *SelectedElement(int slot) const;
  bool ReadValue(TOperandType kind, const std::string &text, int64_t &value) const;

  TInstructions Instruction;
  ILadderGrid &Grid_;
  IPrompt &Prompt_;
};
