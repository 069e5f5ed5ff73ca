#pragma once
// The program settings dialog: the ladder compiler's block limit and debug log, and the
// status-poll interval, changed for the rest of the run. The two time-outs are shown only;
// nothing is saved.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class TCommonDatas;

class TFormProgramSettings final : public QDialog {
  Q_OBJECT

public:
  // The status-poll intervals the two choices set: the start-up interval, so that the dialog
  // opens with a choice made, and the slowest the settings file allows.
  static constexpr int ShortPollInterval = 200;
  static constexpr int LongPollInterval = 5000;

  // datas and stateTimer must outlive the dialog.
  TFormProgramSettings(TCommonDatas &datas, QTimer &stateTimer, QWidget *parent = nullptr);

  void btnApplyClick();

  QCheckBox *chbxAddCompilationInfoToLog = nullptr;
  QSpinBox *UpDownBlocksNum = nullptr;
  QRadioButton *rbtn200ms = nullptr;
  QRadioButton *rbtn60000ms = nullptr;
  QLabel *lblTimeoutTimeToRead = nullptr;
  QLabel *lblTimeoutTimeToHandle = nullptr;
  QPushButton *btnApply = nullptr;

private:
  void BuildControls();
  void FormCreate();

  TCommonDatas &Datas_;
  QTimer &StateTimer_;
};
