#pragma once
// The direct motor control page of the main window: relative moves, moves to a coordinate,
// going home, going until an input changes, continuous run with speed and acceleration steps,
// the four stops, the four speed parameters, and the driver parameter panel over its right
// half. Every command goes to the driver through the command sink (the Modbus facade); what a
// button sends is decided by UnitDirectCommands.
//
// The main window embeds the page in its tab sheet TabSheetKOVA_Modbus_DirectControl:
//   auto *page = new TMotorControlPage(Prompt(), TabSheetKOVA_Modbus_DirectControl);
//   (a layout of the tab sheet holds it)
//   page->SetCommandSink(ModBus);              // the facade, once it exists
//   page->SetDeviceSource([this] { return DeviceDescriptions->CurrentDevice(); });
//   page->SetDriveStateSource([this] { return TDriveState{...from ModBus...}; });
//   page->SetGoUntilCommandStore([this](uint8_t code) { ModBus->SetGoUntilCommand(code); });
//   page->sliderSettingsGoUntilChange();      // once at start-up
//   page->ResetMotionCommand();               // at every connect
// The device-state setters find the page's and the panel's controls by object name.
#include <QAbstractSlider>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "PictureOnFirstUse.h"
#include "UnitDirectCommands.h"

class IPrompt;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class TParameterPanel;
struct TDeviceDescription;

// An up-down: two arrow buttons that step the number of an edit. Its position (the slider
// value) is state that the device-state setters may write; no handler reads it.
class TUpDown : public QAbstractSlider {
  Q_OBJECT

public:
  explicit TUpDown(QWidget *parent = nullptr);
  QToolButton *UpButton() const { return Up_; }
  // The names assistive tools read: the value it steps, then "up" and "down" for the arrows.
  void NameAfter(const QString &value);
  QToolButton *DownButton() const { return Down_; }

signals:
  void Clicked(bool up);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QToolButton *Up_;
  QToolButton *Down_;
};

using TDeviceSource = std::function<std::shared_ptr<const TDeviceDescription>()>;

// The numeric edits shared by the page and the panel, known by their object names.
// Leaving such an edit repairs its text and holds it within the limits of its class.
void EditSettingsExit(QLineEdit &edit, const TDeviceDescription &device);
// An up-down steps the edit named after it ("UpDown" -> "Edit") in its window.
void UpDownSettingsClick(TUpDown &upDown, bool up, const TDeviceDescription &device);
// Combo boxes of inputs and microsteps keep a valid item when they are left.
void KeepComboOnValidItem(QComboBox &combo);
// Wires the exit of a numeric edit, an up-down's arrows and a combo's exit to the rules above.
void ConnectClassEdit(QLineEdit &edit, TDeviceSource device);
void ConnectClassUpDown(TUpDown &upDown, TDeviceSource device);
void ConnectComboExit(QComboBox &combo);

class TMotorControlPage : public QWidget {
  Q_OBJECT

public:
  explicit TMotorControlPage(IPrompt &prompt, QWidget *parent = nullptr);
  ~TMotorControlPage() override;

  // Where commands go; none: nothing is sent.
  void SetCommandSink(IDirectCommandSink *sink);
  void SetDeviceSource(TDeviceSource source);
  void SetDriveStateSource(std::function<TDriveState()> source);
  // TModBus.SetGoUntilCommand: the go-until command chosen with the track bars.
  void SetGoUntilCommandStore(std::function<void(uint8_t)> store);
  // Forgets the motion command sent last (a new connection).
  void ResetMotionCommand() { LastMotionCommand_.reset(); }
  std::optional<uint16_t> LastMotionCommand() const { return LastMotionCommand_; }

  TParameterPanel *Panel() const { return scrbxSettings; }

  // Handlers.
  void btnMoveForwardClick();
  void btnMoveBackwardClick();
  void BtnGotoCoordinateForwardClick();
  void BtnGotoCoordinateBackwardClick();
  void chbxMoveShortestWayClick();
  void btnGoHomeForwardClick();
  void btnGoHomeBackwardClick();
  void btnGoUntilClick();
  void sliderSettingsRisingFallingEdgeChanging();
  void sliderSettingsSmoothHardStopChanging();
  void sliderSettingsCheckInputStateChanging();
  void sliderSettingsGoUntilChange();
  void btnRunForwardClick();
  void btnRunBackwardClick();
  void btnRunReverseClick();
  void btnSpeedUpClick();
  void btnSpeedDownClick();
  void UpDownRunACCELClick(bool up);
  void UpDownRunDECELClick(bool up);
  void BtnHardStopClick();
  void BtnHardHizClick();
  void btnSlowSTOPClick();
  void btnSlowHizClick();
  void UpDownMoveValueClick(bool up);
  void UpDownMoveCoordinateClick(bool up);
  void BtnMoveMaxSpeedClick();
  void BtnMoveMinSpeedClick();
  void BtnMoveAccelClick();
  void btnMoveDecelClick();
  void btnHideShowParametersPanelClick();

  // Controls (object names as the handlers, the device-state setters and tests find them).
  QGroupBox *grbxMotorControlMove = nullptr;
  QToolButton *btnGoHomeBackward = nullptr;
  QToolButton *btnGoHomeForward = nullptr;
  QToolButton *btnMoveBackward = nullptr;
  QToolButton *btnMoveForward = nullptr;
  QLineEdit *editMoveValue = nullptr;
  TUpDown *UpDownMoveValue = nullptr;
  QToolButton *BtnGotoCoordinateBackward = nullptr;
  QToolButton *BtnGotoCoordinateForward = nullptr;
  QLineEdit *EditMoveCoordinate = nullptr;
  TUpDown *UpDownMoveCoordinate = nullptr;
  QCheckBox *chbxMoveShortestWay = nullptr;
  QLabel *imgSettingsGoUntil = nullptr;
  QSlider *sliderSettingsSmoothHardStop = nullptr;
  QLabel *lblSettingsSmoothStop = nullptr;
  QSlider *sliderSettingsRisingFallingEdge = nullptr;
  QLabel *lblSettingsRisingFallingEdge = nullptr;
  QSlider *sliderSettingsCheckInputState = nullptr;
  QLabel *lblSettingsCheckStartLevel = nullptr;
  QComboBox *cbxSW_Input = nullptr;
  QPushButton *btnGoUntil = nullptr;
  QToolButton *btnSpeedUp = nullptr;
  QToolButton *btnSpeedDown = nullptr;
  QToolButton *btnRunBackward = nullptr;
  QToolButton *btnRunForward = nullptr;
  QPushButton *btnRunReverse = nullptr;
  QLineEdit *editRun_Accel = nullptr;
  TUpDown *UpDownRunACCEL = nullptr;
  QLabel *pnlRun_Max_Speed = nullptr;
  QLineEdit *editRun_Decel = nullptr;
  TUpDown *UpDownRunDECEL = nullptr;
  QPushButton *BtnHardStop = nullptr;
  QPushButton *BtnHardHiz = nullptr;
  QPushButton *btnSlowSTOP = nullptr;
  QPushButton *btnSlowHiz = nullptr;
  QLabel *lblMaxSpeed = nullptr;
  QLabel *lblMinSpeed = nullptr;
  QLabel *lblAcceleration = nullptr;
  QLabel *lblDeceleration = nullptr;
  QLineEdit *EditMaxSpeed = nullptr;
  QLineEdit *EditMinSpeed = nullptr;
  QLineEdit *EditAcceleration = nullptr;
  QLineEdit *EditDeceleration = nullptr;
  TUpDown *UpDownMaxSpeed = nullptr;
  TUpDown *UpDownMinSpeed = nullptr;
  TUpDown *UpDownAcceleration = nullptr;
  TUpDown *UpDownDeceleration = nullptr;
  QPushButton *BtnMoveMaxSpeed = nullptr;
  QPushButton *BtnMoveMinSpeed = nullptr;
  QPushButton *BtnMoveAccel = nullptr;
  QPushButton *btnMoveDecel = nullptr;
  QPushButton *btnHideShowParametersPanel = nullptr;
  TParameterPanel *scrbxSettings = nullptr;
  QWidget *pnlWarningLabel = nullptr;
  QLabel *lblMotorControlRunStopWorning = nullptr;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  QWidget *BuildGoHomeArea();
  QWidget *BuildMoveArea();
  QWidget *BuildCoordinateArea();
  QWidget *BuildGoUntilArea();
  QWidget *BuildRunArea();
  QWidget *BuildStopArea();
  QWidget *BuildSpeedParameterArea();
  void ArrangeLayers();
  // The warning covers the page: nothing under it takes clicks while it shows.
  void FollowWarning();
  std::shared_ptr<const TDeviceDescription> Device() const;
  // Shows the outcome's message or sends its command; a motion the driver took is kept.
  void Deliver(const TDirectOutcome &outcome);
  void SendSpeedParameter(const char *registerName, const QLineEdit &edit);

  IPrompt &Prompt_;
  IDirectCommandSink *Sink_ = nullptr;
  TDeviceSource DeviceSource_;
  std::function<TDriveState()> DriveStateSource_;
  std::function<void(uint8_t)> GoUntilStore_;
  std::optional<uint16_t> LastMotionCommand_;
  // The pictures of the buttons: the page is not shown at start, so they load when first drawn.
  TStandardPictures Pictures_{*this};
  // The go-until pictures by command, each made the first time it is shown.
  std::map<uint8_t, QPixmap> GoUntilPictures_;
};
