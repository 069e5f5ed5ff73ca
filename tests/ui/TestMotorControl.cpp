// The direct motor control page, clicked as a user clicks it: what each control hands to the
// facade, the warning that covers the page outside RUN, the go-until track bars, the edits
// that repair themselves, and a model that lacks registers.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "DirectCommandRecorder.h"
#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"

using namespace motortest;

namespace {

// The move-forward and move-backward cases both expect this record between the target and Apply.
// The go-to, go-home and go-until records below share its 0x5010 and differ only in the last
// argument.
const TDC_Record IncMove = R("CMD_INC_MOVE", 6, 0x5010, 1, 1);

// Each test gets one page wired to the recording sink and prompt. The device and drive state are
// read through lambdas that capture this, so a test can change Device or State after SetUp and the
// page sees the new values at its next click.
class MotorControlPage : public ::testing::Test {
protected:
  void SetUp() override {
    Page = std::make_unique<TMotorControlPage>(Prompt);
    Page->SetCommandSink(&Sink);
    Page->SetDeviceSource([this] { return Device; });
    Page->SetDriveStateSource([this] { return State; });
    // Every go-until code the page stores is appended here; the track-bar test compares the whole
    // sequence.
    Page->SetGoUntilCommandStore([this](uint8_t code) { StoredGoUntil.push_back(code); });
    Page->resize(1200, 700);
    Page->show();
    // A fatal failure here skips the test body. The later isVisible checks and grabs need the page
    // actually shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    // The driver reports RUN: the run-state setter hides the warning.
    TNamedControls(*Page).SetVisible("pnlWarningLabel", false);
    State.StateInfoValid = true;
    State.Direction = 1;
    State.MotorStatus = 0x40;
    // The speed-up and speed-down cases expect 1100 and 900 from this 1000, a step of 100 each
    // way.
    State.MaxSpeed = 1000;
  }

  // Collects every call the page hands to the facade; a test sets Accept to false to make the sink
  // refuse.
  TRecordingSink Sink;
  TRecordingPrompt Prompt;
  std::shared_ptr<const TDeviceDescription> Device = Model(0);
  TDriveState State;
  std::vector<uint8_t> StoredGoUntil;
  // Declared last, so it is destroyed first, while the Sink and Prompt it was given are still
  // alive.
  std::unique_ptr<TMotorControlPage> Page;
};

TEST_F(MotorControlPage, EachControlHandsItsRowsToTheFacade) {
  struct Case {
    const char *Name;
    std::function<void(TMotorControlPage &)> Prepare;
    std::function<QAbstractButton *(TMotorControlPage &)> Button;
    std::vector<TSinkCall> Expected;
  };
  auto none = [](TMotorControlPage &) {};
  // Each case prepares edits or sliders, clicks one button and expects the whole call list in
  // order. An empty Expected means the click must send nothing, as for acceleration 1001 against
  // the row's 1000, or for text that is no number.
  const Case cases[] = {
      {"move forward", [](auto &p) { p.editMoveValue->setText("250"); }, [](auto &p) { return p.btnMoveForward; },
       {List({FDir, Target(250), IncMove, Apply}, false)}},
      {"move backward", [](auto &p) { p.editMoveValue->setText("-3"); }, [](auto &p) { return p.btnMoveBackward; },
       {List({RDir, Target(-3), IncMove, Apply}, false)}},
      {"go to forward", [](auto &p) { p.EditMoveCoordinate->setText("777"); },
       [](auto &p) { return p.BtnGotoCoordinateForward; },
       {List({FDir, Target(777), R("CMD_GOTO_DIR", 6, 0x5010, 1, 3), Apply}, false)}},
      {"go to backward", [](auto &p) { p.EditMoveCoordinate->setText("-777"); },
       [](auto &p) { return p.BtnGotoCoordinateBackward; },
       {List({RDir, Target(-777), R("CMD_GOTO_DIR", 6, 0x5010, 1, 3), Apply}, false)}},
      {"go home forward", none, [](auto &p) { return p.btnGoHomeForward; },
       {List({FDir, R("CMD_GOHOME", 6, 0x5010, 1, 4), Apply}, false)}},
      {"go home backward", none, [](auto &p) { return p.btnGoHomeBackward; },
       {List({RDir, R("CMD_GOHOME", 6, 0x5010, 1, 4), Apply}, false)}},
      {"go until input 2, falling edge, no level check",
       [](auto &p) {
         // The expected SET_SW_INPUT record ends in 2, this combo index, just as the input-0 case
         // ends in 0.
         p.cbxSW_Input->setCurrentIndex(2);
         p.sliderSettingsRisingFallingEdge->setValue(1);
         // With the edge and level sliders both at 1 the expected go-until code is 10, the same
         // code the track-bar test shows as GOUNTIL_CMD10.
         p.sliderSettingsCheckInputState->setValue(1);
       },
       [](auto &p) { return p.btnGoUntil; },
       {List({R("SET_SW_INPUT", 6, 0x5011, 1, 2), R("CMD_GOUNTIL_SSTOP", 6, 0x5010, 1, 10), Apply}, false)}},
      {"go until input 0, hard stop", [](auto &p) { p.sliderSettingsSmoothHardStop->setValue(1); },
       [](auto &p) { return p.btnGoUntil; },
       {List({R("SET_SW_INPUT", 6, 0x5011, 1, 0), R("CMD_GOUNTIL_SSTOP", 6, 0x5010, 1, 7), Apply}, false)}},
      {"run forward", none, [](auto &p) { return p.btnRunForward; }, {List({FDir, CmdRun, Apply}, false)}},
      {"run backward", none, [](auto &p) { return p.btnRunBackward; }, {List({RDir, CmdRun, Apply}, false)}},
      {"hard stop", none, [](auto &p) { return p.BtnHardStop; }, {Record(R("SET_HARD_STOP", 5, 0x5102, 1, 1), false)}},
      {"hard hiz", none, [](auto &p) { return p.BtnHardHiz; }, {Record(R("SET_HARD_HIZ", 5, 0x5103, 1, 1), false)}},
      {"slow stop", none, [](auto &p) { return p.btnSlowSTOP; }, {Record(R("SET_SLOW_STOP", 5, 0x5104, 1, 1), false)}},
      {"slow hiz", none, [](auto &p) { return p.btnSlowHiz; }, {Record(R("SET_SLOW_HIZ", 5, 0x5105, 1, 1), false)}},
      {"speed up", none, [](auto &p) { return p.btnSpeedUp; }, {Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 1100)}},
      {"speed down", none, [](auto &p) { return p.btnSpeedDown; }, {Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 900)}},
      {"acceleration up", [](auto &p) { p.editRun_Accel->setText("Acceleration = 10"); },
       [](auto &p) { return p.UpDownRunACCEL->UpButton(); }, {Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 11)}},
      {"acceleration up at the row's limit", [](auto &p) { p.editRun_Accel->setText("Acceleration = 1000"); },
       [](auto &p) { return p.UpDownRunACCEL->UpButton(); }, {Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 1000)}},
      {"deceleration down", [](auto &p) { p.editRun_Decel->setText("Deceleration = 10"); },
       [](auto &p) { return p.UpDownRunDECEL->DownButton(); }, {Value(R("SET_DECEL", 6, 0x5005, 1, 100), 9)}},
      {"max speed", [](auto &p) { p.EditMaxSpeed->setText("3000"); }, [](auto &p) { return p.BtnMoveMaxSpeed; },
       {Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 3000)}},
      {"min speed", [](auto &p) { p.EditMinSpeed->setText("50"); }, [](auto &p) { return p.BtnMoveMinSpeed; },
       {Value(R("SET_MIN_SPEED", 16, 0x5002, 2, 100), 50)}},
      {"acceleration", [](auto &p) { p.EditAcceleration->setText("500"); }, [](auto &p) { return p.BtnMoveAccel; },
       {Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 500)}},
      {"deceleration", [](auto &p) { p.EditDeceleration->setText("600"); }, [](auto &p) { return p.btnMoveDecel; },
       {Value(R("SET_DECEL", 6, 0x5005, 1, 100), 600)}},
      {"acceleration 1001 against the row's 1000", [](auto &p) { p.EditAcceleration->setText("1001"); },
       [](auto &p) { return p.BtnMoveAccel; }, {}},
      {"a speed that is no number", [](auto &p) { p.EditMaxSpeed->setText("abc"); },
       [](auto &p) { return p.BtnMoveMaxSpeed; }, {}},
      {"up-downs of the positions send nothing", none, [](auto &p) { return p.UpDownMoveValue->UpButton(); }, {}},
  };
  // Each case gets a fresh page, so one case's edits and slider positions never carry into the
  // next. These pages get no go-until store and no resize.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // Assigning the new page destroys the previous one before the new one is wired up.
    Page = std::make_unique<TMotorControlPage>(Prompt);
    Page->SetCommandSink(&Sink);
    Page->SetDeviceSource([this] { return Device; });
    Page->SetDriveStateSource([this] { return State; });
    Page->show();
    // The warning is hidden before clicking; the warning test shows that a covered page sends
    // nothing.
    Page->pnlWarningLabel->setVisible(false);
    // Clears the calls left by earlier cases, including the calls of pages already destroyed.
    Sink.Calls.clear();
    c.Prepare(*Page);
    Click(c.Button(*Page));
    EXPECT_EQ(Sink.Calls, c.Expected);
  }
}

// Four bad inputs yield three messages: "12a" and an empty coordinate each give "Check parameter",
// 1001 gives the range message, and "1x" in max speed gives none.
TEST_F(MotorControlPage, MessagesForBadNumbersAndValuesOutOfRange) {
  Page->editMoveValue->setText("12a");
  Click(Page->btnMoveForward);
  Page->EditMoveCoordinate->setText("");
  Click(Page->BtnGotoCoordinateForward);
  Page->EditAcceleration->setText("1001");
  Click(Page->BtnMoveAccel);
  Page->EditMaxSpeed->setText("1x");
  Click(Page->BtnMoveMaxSpeed); // ignored silently
  // None of the four clicks reaches the sink, whether or not it raised a message.
  EXPECT_TRUE(Sink.Calls.empty());
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"Check parameter", "Check parameter",
                                                       "The value is out of valid range for the device"}));
}

TEST_F(MotorControlPage, TheWarningCoversThePageOutsideRun) {
  TNamedControls controls(*Page);
  // Showing the warning through the named setter disables the move group and the stop buttons.
  controls.SetVisible("pnlWarningLabel", true); // STOP reported
  EXPECT_FALSE(Page->grbxMotorControlMove->isEnabled());
  EXPECT_FALSE(Page->BtnHardStop->isEnabled());
  // QTest::mouseClick is used here because Qt emits no click for a disabled button; the empty call
  // list proves the press was ignored.
  QTest::mouseClick(Page->BtnHardStop, Qt::LeftButton);
  EXPECT_TRUE(Sink.Calls.empty());
  EXPECT_EQ(Page->lblMotorControlRunStopWorning->text(),
            "Motor control is possible in RUN mode only. Turn the controller to RUN mode.");
  controls.SetVisible("pnlWarningLabel", false); // RUN reported
  EXPECT_TRUE(Page->grbxMotorControlMove->isEnabled());
  Click(Page->BtnHardStop);
  // Once the warning is hidden, the same button sends exactly one call.
  EXPECT_EQ(Sink.Calls.size(), 1u);

  // A fresh page starts covered.
  TMotorControlPage fresh(Prompt);
  // isHidden is checked rather than isVisible, because this page is never shown and isVisible
  // would be false regardless of the label's own state.
  EXPECT_FALSE(fresh.pnlWarningLabel->isHidden());
  EXPECT_FALSE(fresh.grbxMotorControlMove->isEnabled());
}

TEST_F(MotorControlPage, ShortestWayHidesTheBackwardButtonAndDropsTheDirection) {
  EXPECT_TRUE(Page->BtnGotoCoordinateBackward->isVisible());
  Click(Page->chbxMoveShortestWay);
  EXPECT_FALSE(Page->BtnGotoCoordinateBackward->isVisible());
  Page->EditMoveCoordinate->setText("1000");
  Click(Page->BtnGotoCoordinateForward);
  // With the shortest way ticked, no direction record goes out, and the command is CMD_GOTO ending
  // in 2 instead of CMD_GOTO_DIR ending in 3.
  EXPECT_EQ(Sink.Calls, (std::vector<TSinkCall>{List({Target(1000), R("CMD_GOTO", 6, 0x5010, 1, 2), Apply}, false)}));
  Click(Page->chbxMoveShortestWay);
  EXPECT_TRUE(Page->BtnGotoCoordinateBackward->isVisible());
}

TEST_F(MotorControlPage, GoUntilTrackBarsSetLabelsPictureAndTheStoredCommand) {
  // With all three sliders at 0 the picture starts at code 5.
  EXPECT_EQ(Page->imgSettingsGoUntil->property("resourceName").toString(), "GOUNTIL_CMD5");
  EXPECT_FALSE(Page->imgSettingsGoUntil->pixmap().isNull());
  Page->sliderSettingsCheckInputState->setValue(1);
  EXPECT_EQ(Page->lblSettingsCheckStartLevel->text(), "Do not Check input level at start");
  Page->sliderSettingsSmoothHardStop->setValue(1);
  EXPECT_EQ(Page->lblSettingsSmoothStop->text(), "Hard stop");
  EXPECT_EQ(Page->imgSettingsGoUntil->property("resourceName").toString(), "GOUNTIL_CMD8");
  Page->sliderSettingsRisingFallingEdge->setValue(1);
  EXPECT_EQ(Page->lblSettingsRisingFallingEdge->text(), "Falling edge");
  EXPECT_FALSE(Page->sliderSettingsSmoothHardStop->isVisible());
  EXPECT_FALSE(Page->lblSettingsSmoothStop->isVisible());
  EXPECT_EQ(Page->imgSettingsGoUntil->property("resourceName").toString(), "GOUNTIL_CMD10");
  // Although the slider is hidden, moving it still stores a code (the second 10 in the stored
  // list), but the code stays unchanged.
  Page->sliderSettingsSmoothHardStop->setValue(0); // hidden: no effect on the code
  EXPECT_EQ(Page->imgSettingsGoUntil->property("resourceName").toString(), "GOUNTIL_CMD10");
  Page->sliderSettingsCheckInputState->setValue(0);
  EXPECT_EQ(Page->imgSettingsGoUntil->property("resourceName").toString(), "GOUNTIL_CMD9");
  Page->sliderSettingsRisingFallingEdge->setValue(0);
  EXPECT_TRUE(Page->sliderSettingsSmoothHardStop->isVisible());
  // Each slider change stores the resulting code: level check off gives 6, hard stop 8, falling
  // edge 10, the hidden slider 10 again, level check on 9, rising edge 5.
  EXPECT_EQ(StoredGoUntil, (std::vector<uint8_t>{6, 8, 10, 10, 9, 5}));
}

TEST_F(MotorControlPage, ReverseTurnsOnlyAContinuousRunTheUserStarted) {
  // The driver last reported a continuous run, but the user has since started a finite move.
  State.MotionCommand = 0;
  Page->editMoveValue->setText("100000");
  Click(Page->btnMoveForward);
  // After a finite move, reverse sends only the direction.
  Click(Page->btnRunReverse);
  ASSERT_EQ(Sink.Calls.size(), 2u);
  // The reverse button's calls carry true as List's second argument, where the other buttons'
  // calls carry false.
  EXPECT_EQ(Sink.Calls[1], List({RDir}, true));

  // A continuous run turns round at once.
  Click(Page->btnRunForward);
  Click(Page->btnRunReverse);
  ASSERT_EQ(Sink.Calls.size(), 4u);
  EXPECT_EQ(Sink.Calls[3], List({RDir, CmdRun, Apply}, true));

  // While the motor stands only the direction goes out.
  State.MotorStatus = 0x02;
  // With Direction 0 the reversed direction is FDir; with SetUp's 1 it was RDir, as in the first
  // reverse.
  State.Direction = 0;
  Click(Page->btnRunReverse);
  EXPECT_EQ(Sink.Calls.back(), List({FDir}, true));

  // A refused command is not taken as the user's last motion.
  State.MotorStatus = 0x40;
  Sink.Accept = false;
  Click(Page->btnGoHomeForward);
  // The sink refused the go-home, so the page keeps 0 as its last motion rather than go home.
  EXPECT_EQ(Page->LastMotionCommand(), uint16_t{0});
  Sink.Accept = true;
  // After clearing the page's own last motion, the driver-reported MotionCommand 4 decides, and
  // reverse again sends only the direction.
  Page->ResetMotionCommand();
  State.MotionCommand = 4; // what the driver reported: go home
  Click(Page->btnRunReverse);
  EXPECT_EQ(Sink.Calls.back(), List({FDir}, true));
}

TEST_F(MotorControlPage, SpeedStepsStayWithinTheModelsSpeedRange) {
  // 119901 + 100 = 120001 is above the 120000 top the speed edits repair to, so speed up sends
  // nothing.
  State.MaxSpeed = 119901;
  Click(Page->btnSpeedUp);
  State.MaxSpeed = 100;
  // 100 - 100 = 0 lies below the range, so nothing is sent; 108 - 100 = 8 is the floor the edits
  // repair to, so it is sent.
  Click(Page->btnSpeedDown);
  EXPECT_TRUE(Sink.Calls.empty());
  State.MaxSpeed = 108;
  Click(Page->btnSpeedDown);
  EXPECT_EQ(Sink.Calls, (std::vector<TSinkCall>{Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 8)}));
}

TEST_F(MotorControlPage, SpeedEditsRepairThemselvesWithinEachModelsLimits) {
  // All four models are expected to repair to the same limits.
  for (int model = 0; model < 4; ++model) {
    Device = Model(model);
    SCOPED_TRACE(Device->Name);
    // Text that is no number becomes the floor 8, not the 12 it begins with.
    Leave(Page->EditMaxSpeed, "12x");
    EXPECT_EQ(Page->EditMaxSpeed->text(), "8");
    Leave(Page->EditMaxSpeed, "200000");
    EXPECT_EQ(Page->EditMaxSpeed->text(), "120000");
    Leave(Page->EditMinSpeed, "");
    EXPECT_EQ(Page->EditMinSpeed->text(), "8");
    Leave(Page->EditAcceleration, "99999999999");
    EXPECT_EQ(Page->EditAcceleration->text(), "65535");
    Leave(Page->EditDeceleration, "-4");
    EXPECT_EQ(Page->EditDeceleration->text(), "1");

    Page->EditMaxSpeed->setText("120000");
    Click(Page->UpDownMaxSpeed->UpButton());
    EXPECT_EQ(Page->EditMaxSpeed->text(), "120000");
    Click(Page->UpDownMaxSpeed->DownButton());
    // One step down from 120000 gives 119999, so the up-down steps by 1 while the up step at the
    // top stays put.
    EXPECT_EQ(Page->EditMaxSpeed->text(), "119999");
    Page->EditAcceleration->setText("x");
    Click(Page->UpDownAcceleration->UpButton());
    // The result ends at 2, one step above the acceleration floor of 1 seen with -4.
    EXPECT_EQ(Page->EditAcceleration->text(), "2");
  }
  // None of the repairs or steps sends anything to the facade.
  EXPECT_TRUE(Sink.Calls.empty());
}

TEST_F(MotorControlPage, PositionUpDownsRepairAndHoldTheText) {
  Page->EditMoveCoordinate->setText("2147483647");
  Click(Page->UpDownMoveCoordinate->UpButton());
  // 2147483647 is the largest int32, so a step up leaves it unchanged.
  EXPECT_EQ(Page->EditMoveCoordinate->text(), "2147483647");
  Page->editMoveValue->setText("12a");
  Click(Page->UpDownMoveValue->UpButton());
  EXPECT_EQ(Page->editMoveValue->text(), "1");
  Page->editMoveValue->setText("1-2");
  Click(Page->UpDownMoveValue->DownButton());
  // "12a" up gives 1 and "1-2" down gives -1; both results fit unreadable text being taken as 0
  // before the step.
  EXPECT_EQ(Page->editMoveValue->text(), "-1");
  EXPECT_TRUE(Sink.Calls.empty());
  // The position up-downs neither send anything nor raise a message.
  EXPECT_TRUE(Prompt.Messages.empty());
}

TEST_F(MotorControlPage, RegistersTheModelLacksSendNothingAndShowNothing) {
  Device = SmallModel();
  for (QAbstractButton *button :
       std::initializer_list<QAbstractButton *>{Page->btnMoveForward, Page->BtnGotoCoordinateForward,
                                                Page->btnGoHomeBackward, Page->btnGoUntil, Page->btnRunForward,
                                                Page->btnRunReverse, Page->BtnHardStop, Page->BtnHardHiz,
                                                Page->btnSlowSTOP, Page->btnSlowHiz, Page->UpDownRunACCEL->UpButton(),
                                                Page->BtnMoveMinSpeed, Page->BtnMoveAccel, Page->btnMoveDecel})
    Click(button);
  // On the small model, every listed button sends nothing and raises no message.
  EXPECT_TRUE(Sink.Calls.empty());
  EXPECT_TRUE(Prompt.Messages.empty());
  Click(Page->BtnMoveMaxSpeed); // the one register it has
  // The 1000 sent is the max-speed edit's start text, as the captions test lists it.
  EXPECT_EQ(Sink.Calls, (std::vector<TSinkCall>{Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 1000)}));
}

TEST_F(MotorControlPage, ThePanelButtonsShowAndHideThePanel) {
  TParameterPanel *panel = Page->Panel();
  EXPECT_EQ(panel->objectName(), "scrbxSettings");
  EXPECT_FALSE(panel->isVisible());
  Click(Page->btnHideShowParametersPanel);
  EXPECT_TRUE(panel->isVisible());
  // The opened panel lies in the right half of the page.
  EXPECT_GE(panel->x(), Page->width() / 2 - 1);
  Click(panel->btnHideShowParametersPanel1);
  EXPECT_FALSE(panel->isVisible());
  // Closing the panel with its own button leaves the page's handle showing, so the panel can be
  // opened again.
  EXPECT_TRUE(Page->btnHideShowParametersPanel->isVisible());
}

// What a handle paints beyond a blank button of its size and style: the pixels inside its frame
// that differ, and the mean column of those in the middle rows of the glyph (its tip) and in its
// top and bottom quarters (its ends).
struct TGlyphInk {
  int Count = 0;
  double TipX = 0;
  double EndsX = 0;
  QImage Picture;
};
// Counts the pixels where the handle's grab differs from a blank button of the same style, palette
// and size. It then averages the x of the differing pixels in the glyph's middle rows and in its
// outer quarters.
TGlyphInk InkOf(QPushButton &handle) {
  QPushButton blank;
  blank.setStyle(handle.style());
  blank.setPalette(handle.palette());
  blank.setFixedSize(handle.size());
  const QImage with = handle.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage without = blank.grab().toImage().convertToFormat(QImage::Format_RGB32);
  TGlyphInk ink;
  ink.Picture = with;
  // Inside the frame, whose corners show what lies behind the button.
  std::vector<QPoint> points;
  // A 3-pixel margin is skipped because the frame's corners show what lies behind the button.
  for (int y = 3; y < with.height() - 3; ++y)
    for (int x = 3; x < with.width() - 3; ++x)
      if (with.pixel(x, y) != without.pixel(x, y)) points.emplace_back(x, y);
  ink.Count = static_cast<int>(points.size());
  if (points.empty()) return ink;
  // Points are collected row by row, so the first point is the top row and the last is the bottom
  // row. For example, rows 10 to 29 give quarter 5 and middle 19: the tip band is rows 18 to 20,
  // and the ends are rows 10 to 14 and 25 to 29.
  const int top = points.front().y(), bottom = points.back().y(), quarter = (bottom - top + 1) / 4;
  const int middle = (top + bottom) / 2;
  double tipSum = 0, endsSum = 0;
  int tipCount = 0, endsCount = 0;
  for (const QPoint &p : points) {
    if (std::abs(p.y() - middle) <= 1) {
      tipSum += p.x();
      ++tipCount;
    } else if (p.y() < top + quarter || p.y() > bottom - quarter) {
      endsSum += p.x();
      ++endsCount;
    }
  }
  // A band with no pixels reports 0.
  ink.TipX = tipCount ? tipSum / tipCount : 0;
  ink.EndsX = endsCount ? endsSum / endsCount : 0;
  return ink;
}

// The handle shows a chevron pointing where the panel goes when it is pressed: to the left,
// out of the edge, while the panel is closed; to the right, back, while it is open; its hint
// and name stay.
TEST_F(MotorControlPage, ThePanelHandleDrawsWhereThePanelWillMove) {
  QPushButton &handle = *Page->btnHideShowParametersPanel;
  const QString hint = handle.toolTip(), name = handle.accessibleName();
  const TGlyphInk closed = InkOf(handle);
  Click(&handle);
  ASSERT_TRUE(Page->Panel()->isVisible());
  const TGlyphInk open = InkOf(handle);
  // The panel's own handle is grabbed while the panel is open, before the click that closes it.
  const TGlyphInk panelOwn = InkOf(*Page->Panel()->btnHideShowParametersPanel1);
  Click(Page->Panel()->btnHideShowParametersPanel1);
  ASSERT_FALSE(Page->Panel()->isVisible());
  const TGlyphInk closedAgain = InkOf(handle);

  for (const TGlyphInk *ink : {&closed, &open, &panelOwn}) EXPECT_GE(ink->Count, 10) << "a glyph is painted";
  // A tip more than 2 pixels left of the ends means a chevron pointing left.
  EXPECT_LT(closed.TipX + 2, closed.EndsX) << "its tip points left";
  EXPECT_GT(open.TipX, open.EndsX + 2) << "its tip points right";
  EXPECT_GT(panelOwn.TipX, panelOwn.EndsX + 2) << "the panel's own handle closes it to the right";
  EXPECT_NE(closed.Picture, open.Picture);
  // Closing the panel again restores exactly the first picture, so the glyph depends only on the
  // panel's state.
  EXPECT_EQ(closedAgain.Picture, closed.Picture);
  EXPECT_EQ(handle.toolTip(), hint);
  EXPECT_EQ(handle.accessibleName(), name);
  EXPECT_FALSE(hint.isEmpty());
}

TEST_F(MotorControlPage, ControlsCarryTheirNamesAndCaptions) {
  const std::pair<const char *, const char *> texts[] = {
      {"btnRunReverse", "Reverse"},          {"BtnHardStop", "HARD STOP"},
      {"BtnHardHiz", "HARD HIZ"},            {"btnSlowSTOP", "SLOW STOP"},
      {"btnSlowHiz", "SLOW HIZ"},            {"lblMaxSpeed", "MAX_SPEED = "},
      {"lblMinSpeed", "MIN_SPEED = "},       {"lblAcceleration", "ACCELERATION = "},
      {"lblDeceleration", "DECELERATION = "}, {"EditMaxSpeed", "1000"},
      {"EditMinSpeed", "100"},               {"EditAcceleration", "1000"},
      {"EditDeceleration", "1000"},          {"editRun_Accel", "Acceleration = 10"},
      {"editRun_Decel", "Deceleration = 10"}, {"pnlRun_Max_Speed", "100 pulse/sec"},
      {"editMoveValue", "0"},                {"EditMoveCoordinate", "0"},
      {"chbxMoveShortestWay", "Shortest way"}, {"lblSettingsSmoothStop", "Smooth stop"},
      {"lblSettingsRisingFallingEdge", "Rising edge"}, {"lblSettingsCheckStartLevel", "Check input level at start"},
  };
  // ShownText reads each control's visible text, so labels, edits and the checkbox are all checked
  // the same way.
  for (const auto &[name, text] : texts) {
    QWidget *w = Page->findChild<QWidget *>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(ShownText(*w), text) << name;
  }
  EXPECT_FALSE(Page->editRun_Accel->isEnabled());
  EXPECT_FALSE(Page->editRun_Decel->isEnabled());
  // Eight entries are expected in the go-until input combo.
  EXPECT_EQ(Page->cbxSW_Input->count(), 8);
  for (const char *name : {"UpDownMoveValue", "UpDownMoveCoordinate", "UpDownRunACCEL", "UpDownRunDECEL",
                           "UpDownMaxSpeed", "UpDownMinSpeed", "UpDownAcceleration", "UpDownDeceleration"})
    EXPECT_NE(Page->findChild<TUpDown *>(name), nullptr) << name;
  // Every track bar has exactly two positions, 0 and 1, as the go-until cases assume.
  for (QSlider *s : {Page->sliderSettingsSmoothHardStop, Page->sliderSettingsRisingFallingEdge,
                     Page->sliderSettingsCheckInputState}) {
    EXPECT_EQ(s->minimum(), 0);
    EXPECT_EQ(s->maximum(), 1);
  }
  // The setters write the page's texts by name.
  TNamedControls controls(*Page);
  // The named setter reaches the widget through its object name alone.
  controls.SetText("pnlRun_Max_Speed", "2000 pulses/sec");
  EXPECT_EQ(Page->pnlRun_Max_Speed->text(), "2000 pulses/sec");
}

} // namespace
