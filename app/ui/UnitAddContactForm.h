#pragma once
// The add-element dialog: places a contact or a coil (normally open, normally closed, rising
// edge, falling edge, output coil) at the current cell of the ladder diagram. It shows the
// element's picture, the operand kinds the element takes ("Contact name") and the operand
// numbers of the chosen kind, and inserts the element through the editing operations.
#include <QDialog>
#include <cstdint>

#include "Commands.h"

class ILadderGrid;
class IPrompt;
class QComboBox;
class QLabel;
class QPushButton;
class TLadderPictures;

inline constexpr const char *MsgCheckOperandNumber = "Check operand number!";

class TFormAddLDMElement : public QDialog {
  Q_OBJECT

public:
  // kind: the cell kind of the element (LD, LDI, OUT, LDF or LDP).
  TFormAddLDMElement(uint8_t kind, ILadderGrid &grid, IPrompt &prompt, TLadderPictures &pictures,
                     QWidget *parent = nullptr);

  void FillOperandNumbers();
  void cboxContactNameChange();
  void BtnAddElementClick();
  void BtnCancelClick();

  QLabel *InstrImage = nullptr;
  QLabel *lblContactName = nullptr;
  QComboBox *cboxContactName = nullptr;
  QComboBox *cbxParameterNumbers = nullptr;
  QPushButton *BtnAddElement = nullptr;
  QPushButton *BtnCancel = nullptr;

private:
  uint8_t Kind = 0;
  TInstructions Instruction;
  ILadderGrid &Grid_;
  IPrompt &Prompt_;
};
