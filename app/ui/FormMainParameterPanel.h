#pragma once
// The driver parameter panel over the right half of the direct motor control page: the
// driver's motion parameters as it last reported them, a "Change" button for each, "Apply all
// parameters" and "Read parameters". What each button sends is decided by UnitDirectCommands;
// the device-state setters write its labels, check boxes and track bars by object name, and
// ShowReportedOnPanel its edits and combos.
//
// The direct motor control page creates it (TMotorControlPage::Panel()) and passes on the
// command sink and the device source.
//
// The panel scrolls up and down only. Its rows stand in three columns (caption, value,
// "Change") where the panel is wide enough for them beside a vertical scroll bar; in a
// narrower panel each caption stands on a line of its own above its value and button.
#include <QScrollArea>
#include <functional>
#include <memory>
#include <vector>

#include "UnitDirectCommands.h"

class IPrompt;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TUpDown;
struct TDeviceDescription;

class TParameterPanel : public QScrollArea {
  Q_OBJECT

public:
  explicit TParameterPanel(IPrompt &prompt, QWidget *parent = nullptr);

  void SetCommandSink(IDirectCommandSink *sink) { Sink_ = sink; }
  void SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source);

  // What "Apply all parameters" takes from the controls.
  TPanelValues Values() const;

  // Whether the rows stand in three columns (else each caption above its value and button).
  bool InColumns() const { return InColumns_; }

  // Handlers.
  void btnSettingsReadAllParametersClick();
  void btnSettingsApplyAllParametersClick();
  void btnSettingsMaxSpeedClick();
  void btnSettingsMinSpeedClick();
  void btnSettingsSetFSSPEEDClick();
  void btnSettingsACCELClick();
  void btnSettingsDECELClick();
  void btnSettingsSetCMINSpeedClick();
  void btnSettingsEN_FS_SpeedClick();
  void btnSettingsWorkCurrentClick();
  void btnSettingsHoldCurrentClick();
  void btnSettingsMicrostepClick();
  void btnSettingsGoUntilClick();
  void sBitBtn3Click();
  void sliderCMIN_SPD_ENChanging();
  void sliderFS_SW_ENChanging();
  void sliderCurrent_Work_ACC_DECChanging();

  // Controls (object names as the handlers, the device-state setters and tests find them).
  QWidget *Contents = nullptr;
  QPushButton *btnSettingsReadAllParameters = nullptr;
  QPushButton *btnSettingsApplyAllParameters = nullptr;
  QLabel *lblSettingsMaxSpeed = nullptr;
  QLineEdit *EditSettingsMaxSpeed = nullptr;
  TUpDown *UpDownSettingsMaxSpeed = nullptr;
  QPushButton *btnSettingsMaxSpeed = nullptr;
  QLabel *lblSettingsMinSpeed = nullptr;
  QLineEdit *EditSettingsMinSpeed = nullptr;
  TUpDown *UpDownSettingsMinSpeed = nullptr;
  QPushButton *btnSettingsMinSpeed = nullptr;
  QLabel *lblSettingsCalculateMinSpeed = nullptr;
  QSlider *sliderCMIN_SPD_EN = nullptr;
  QPushButton *btnSettingsSetCMINSpeed = nullptr;
  QLabel *lblSettingsFullStepSpeed = nullptr;
  QLineEdit *EditSettingsFullStepSpeed = nullptr;
  TUpDown *UpDownSettingsFullStepSpeed = nullptr;
  QPushButton *btnSettingsSetFSSPEED = nullptr;
  QLabel *lblSettingsFS_SW_EN = nullptr;
  QSlider *sliderFS_SW_EN = nullptr;
  QPushButton *btnSettingsEN_FS_Speed = nullptr;
  QLabel *lblSettingsACCEL = nullptr;
  QLineEdit *EditSettingsACCEL = nullptr;
  TUpDown *UpDownSettingsACCEL = nullptr;
  QPushButton *btnSettingsACCEL = nullptr;
  QLabel *lblSettingsDECEL = nullptr;
  QLineEdit *EditSettingsDECEL = nullptr;
  TUpDown *UpDownSettingsDECEL = nullptr;
  QPushButton *btnSettingsDECEL = nullptr;
  QLabel *lblSettingsWORK_CURRENT = nullptr;
  QLineEdit *EditSettingsWORK_CURRENT = nullptr;
  TUpDown *UpDownSettingsWORK_CURRENT = nullptr;
  QSlider *sliderCurrent_Work_ACC_DEC = nullptr;
  QPushButton *btnSettingsWorkCurrent = nullptr;
  QLabel *lblSettingsHOLD_CURRENT = nullptr;
  QLineEdit *EditSettingsHOLD_CURRENT = nullptr;
  TUpDown *UpDownSettingsHOLD_CURRENT = nullptr;
  QPushButton *btnSettingsHoldCurrent = nullptr;
  QLabel *lblSettingsMICRO = nullptr;
  QComboBox *cbxSettingsMicrostepping = nullptr;
  QPushButton *btnSettingsMicrostep = nullptr;
  QLabel *lblSettingsGOUNTIL_INPUT = nullptr;
  QComboBox *cbxSettingsGOUNTIL_INPUT = nullptr;
  QPushButton *btnSettingsGoUntil = nullptr;
  QCheckBox *chbxThermal_Error = nullptr;
  QCheckBox *chbxSoftware_error = nullptr;
  QCheckBox *chbxCMD_Error = nullptr;
  QCheckBox *chbxData_Error = nullptr;
  QPushButton *sBitBtn3 = nullptr;
  QPushButton *btnHideShowParametersPanel1 = nullptr;

signals:
  // btnHideShowParametersPanel1 was clicked: the page shows or hides the panel.
  void HideShowRequested();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // One row of the panel: its caption, what holds its value, and its button.
  struct TRow {
    QWidget *Caption;
    QWidget *Value;
    QPushButton *Button;
    bool CaptionAbove; // also where the rows stand in columns
  };

  void BuildControls();
  void Arrange(bool inColumns);
  void FollowWidth();
  std::shared_ptr<const TDeviceDescription> Device() const;
  void Deliver(const TDirectOutcome &outcome);
  void SendValue(const char *registerName, const QLineEdit &edit);
  int ErrorBits() const;

  IPrompt &Prompt_;
  QHBoxLayout *Outer_ = nullptr;
  QGridLayout *Grid_ = nullptr;
  std::vector<TRow> Rows_; // top to bottom, below the two header buttons
  bool InColumns_ = false;
  int ColumnsLeastWidth_ = -1; // the least width of the rows in columns; -1 when not measured
  IDirectCommandSink *Sink_ = nullptr;
  std::function<std::shared_ptr<const TDeviceDescription>()> DeviceSource_;
};
