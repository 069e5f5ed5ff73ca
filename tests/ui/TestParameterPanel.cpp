// The driver parameter panel, clicked as a user clicks it: what each "Change", "Apply all
// parameters" and "Read parameters" hand to the facade, the values the driver reported
// reaching its inputs, the limits of each model, and a model that lacks registers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "DirectCommandRecorder.h"
#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"
#include "WidgetFit.h"

using namespace motortest;

namespace {

// Fixture that builds a fresh motor control page for each test, with a recording sink and prompt
// standing in for the command path and the message boxes.
class ParameterPanel : public ::testing::Test {
protected:
  void SetUp() override { MakePage(); }

  void MakePage() {
    Page = std::make_unique<TMotorControlPage>(Prompt);
    Page->SetCommandSink(&Sink);
    // The source returns the fixture's current Device each time it is asked, so a test can switch
    // models by assigning Device without rebuilding the page, as the current-limits test does for
    // each model.
    Page->SetDeviceSource([this] { return Device; });
    Page->resize(1400, 800);
    Page->show();
    Page->pnlWarningLabel->setVisible(false);
    Page->btnHideShowParametersPanelClick();
    // P is taken only after the page is set up and the toggle is clicked, so the tests act on the
    // panel in the state that click leaves it.
    P = Page->Panel();
  }

  // Sink belongs to the fixture, not to the page, so its calls build up across rebuilds until a
  // test clears them.
  TRecordingSink Sink;
  TRecordingPrompt Prompt;
  // Starts on the first model; tests replace it with Model(n) or SmallModel().
  std::shared_ptr<const TDeviceDescription> Device = Model(0);
  std::unique_ptr<TMotorControlPage> Page;
  // Non-owning and points into Page; each MakePage refreshes it, because replacing Page destroys
  // the panel it pointed to.
  TParameterPanel *P = nullptr;
};

// Each case starts from a new page with default values, sets one input, clicks one button and
// compares the whole list of sink calls, so an extra call fails as surely as a missing one.
TEST_F(ParameterPanel, EachChangeButtonWritesItsRegisterWithReadBack) {
  // Prepare sets the input, Button picks the button to click, and Expected is the full call list;
  // an empty list means the click must send nothing.
  struct Case {
    const char *Name;
    std::function<void(TParameterPanel &)> Prepare;
    std::function<QAbstractButton *(TParameterPanel &)> Button;
    std::vector<TSinkCall> Expected;
  };
  // DECEL at 1001 sends nothing because 1000 is the top of its row. The microstep cases send the
  // exponent of the chosen divisor: 1/128 at index 6 sends 7 and 1/256 at index 7 sends 8. The
  // CMINSPEED slider at its default 0 sends 1, and at 1 sends 0. The FS switch slider at 1 sends
  // the CLR record instead of SET.
  const Case cases[] = {
      {"max speed", [](auto &p) { p.EditSettingsMaxSpeed->setText("4000"); }, [](auto &p) { return p.btnSettingsMaxSpeed; },
       {Value(R("SET_MAX_SPEED", 16, 0x5000, 2, 100), 4000)}},
      {"min speed", [](auto &p) { p.EditSettingsMinSpeed->setText("20"); }, [](auto &p) { return p.btnSettingsMinSpeed; },
       {Value(R("SET_MIN_SPEED", 16, 0x5002, 2, 100), 20)}},
      {"full-step speed", [](auto &p) { p.EditSettingsFullStepSpeed->setText("900"); },
       [](auto &p) { return p.btnSettingsSetFSSPEED; }, {Value(R("SET_FS_SPEED", 16, 0x500B, 2, 100), 900)}},
      {"acceleration", [](auto &p) { p.EditSettingsACCEL->setText("250"); }, [](auto &p) { return p.btnSettingsACCEL; },
       {Value(R("SET_ACCEL", 6, 0x5004, 1, 100), 250)}},
      {"deceleration", [](auto &p) { p.EditSettingsDECEL->setText("350"); }, [](auto &p) { return p.btnSettingsDECEL; },
       {Value(R("SET_DECEL", 6, 0x5005, 1, 100), 350)}},
      {"deceleration above the row", [](auto &p) { p.EditSettingsDECEL->setText("1001"); },
       [](auto &p) { return p.btnSettingsDECEL; }, {}},
      {"automatic min speed", [](auto &) {}, [](auto &p) { return p.btnSettingsSetCMINSpeed; },
       {Value(R("SET_CMINSPEED", 6, 0x5016, 1, 1), 1)}},
      {"fixed min speed", [](auto &p) { p.sliderCMIN_SPD_EN->setValue(1); },
       [](auto &p) { return p.btnSettingsSetCMINSpeed; }, {Value(R("SET_CMINSPEED", 6, 0x5016, 1, 1), 0)}},
      {"full-step switching on", [](auto &) {}, [](auto &p) { return p.btnSettingsEN_FS_Speed; },
       {Record(R("SET_FS_SW_EN", 6, 0x500D, 1, 1), true)}},
      {"full-step switching off", [](auto &p) { p.sliderFS_SW_EN->setValue(1); },
       [](auto &p) { return p.btnSettingsEN_FS_Speed; }, {Record(R("CLR_FS_SW_EN", 6, 0x500D, 1, 0), true)}},
      {"work current", [](auto &p) { p.EditSettingsWORK_CURRENT->setText("1500"); },
       [](auto &p) { return p.btnSettingsWorkCurrent; },
       {List({R("SET_RUN_CUR", 6, 0x5014, 1, 1500), R("SET_ACC_CUR", 6, 0x5012, 1, 1500),
              R("SET_DEC_CUR", 6, 0x5013, 1, 1500), Torque},
             true)}},
      {"holding current", [](auto &p) { p.EditSettingsHOLD_CURRENT->setText("800"); },
       [](auto &p) { return p.btnSettingsHoldCurrent; },
       {List({R("SET_HOLD_CUR", 6, 0x5015, 1, 800), Torque}, true)}},
      {"microstep 1/128", [](auto &p) { p.cbxSettingsMicrostepping->setCurrentIndex(6); },
       [](auto &p) { return p.btnSettingsMicrostep; }, {Value(R("SET_MICRO", 6, 0x5009, 1, 0), 7)}},
      {"microstep 1/256", [](auto &p) { p.cbxSettingsMicrostepping->setCurrentIndex(7); },
       [](auto &p) { return p.btnSettingsMicrostep; }, {Value(R("SET_MICRO", 6, 0x5009, 1, 0), 8)}},
      {"go-until input", [](auto &p) { p.cbxSettingsGOUNTIL_INPUT->setCurrentIndex(5); },
       [](auto &p) { return p.btnSettingsGoUntil; }, {Value(R("SET_SW_INPUT", 6, 0x5011, 1, 0), 5)}},
      {"de-energizing on thermal and data errors, without the run check",
       [](auto &p) {
         // Thermal stays checked from its default, so thermal plus data gives the expected mask 9.
         // The apply-all test's mask 7 covers thermal, software and CMD, so thermal counts 1 and
         // data 8.
         p.chbxSoftware_error->setChecked(false);
         p.chbxData_Error->setChecked(true);
       },
       [](auto &p) { return p.sBitBtn3; }, {Value(R("SET_ERROR_SET_HIZ", 6, 0x5017, 1, 3), 9, false)}},
      {"read parameters", [](auto &) {}, [](auto &p) { return p.btnSettingsReadAllParameters; },
       {TSinkCall{"Read", false, false, false,
                  {R("GET_MAX_SPEED", 3, 0x5000, 2, 100), R("GET_MIN_SPEED", 3, 0x5002, 2, 100),
                   R("GET_FS_SPEED", 3, 0x500B, 2, 100), R("GET_ACCEL", 3, 0x5004, 1, 100),
                   R("GET_DECEL", 3, 0x5005, 1, 100), R("GET_ACC_CUR", 3, 0x5012, 1, 1500),
                   R("GET_DEC_CUR", 3, 0x5013, 1, 1500), R("GET_RUN_CUR", 3, 0x5014, 1, 1500),
                   R("GET_HOLD_CUR", 3, 0x5015, 1, 1200), R("GET_MICRO", 3, 0x5009, 1, 0),
                   R("GET_FS_SW_EN", 3, 0x500D, 1, 1), R("GET_CMINSPEED", 3, 0x5016, 1, 1),
                   R("GET_SW_INPUT", 3, 0x5011, 1, 0), R("GET_ERROR_SET_HIZ", 3, 0x5017, 1, 3),
                   R("GET_CMD_RUN", 3, 0x5010, 1, 0)},
                  0,
                  "btnSettingsReadAllParametersClick"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    // A new page resets every edit, slider and box to its default, so no case sees what an earlier
    // case prepared; the previous page and its panel are destroyed here.
    MakePage();
    // The sink outlives the page, so the previous case's calls would otherwise still be in the
    // list.
    Sink.Calls.clear();
    c.Prepare(*P);
    Click(c.Button(*P));
    EXPECT_EQ(Sink.Calls, c.Expected);
  }
}

// The edits are filled as the connect sequence's replies fill them. Apply-all then sends those
// values back unchanged, except for the one the user edited.
TEST_F(ParameterPanel, ApplyAllSendsWhatTheDriverReportedUnlessTheUserChangedIt) {
  // The connect sequence's replies, as the device-state setters hand them on.
  TNamedControls controls(*Page);
  const std::pair<const char *, int32_t> reported[] = {
      {"GET_MAX_SPEED", 2500}, {"GET_MIN_SPEED", 50}, {"GET_FS_SPEED", 900}, {"GET_ACCEL", 300},
      {"GET_DECEL", 400},      {"GET_RUN_CUR", 700},  {"GET_HOLD_CUR", 300}, {"GET_MICRO", 8},
      {"GET_SW_INPUT", 6},
  };
  for (const auto &[name, value] : reported) ShowReportedOnPanel(controls, name, value);
  // CMD error is checked on top of the thermal and software defaults, which gives the error mask 7
  // expected below.
  controls.SetChecked("chbxCMD_Error", true); // what the setters write themselves
  // At 1 the slider means full-step switching off, so apply-all's SET_FS_SW_EN record carries 0
  // instead of the single button's CLR record.
  P->sliderFS_SW_EN->setValue(1);
  // The user changes the deceleration only.
  Leave(P->EditSettingsDECEL, "450");

  // One List call carries every register in a fixed order. The reported work current of 700 is
  // written to ACC, DEC and RUN alike, Torque follows the hold current, and the untouched
  // CMINSPEED slider still sends 1.
  Click(P->btnSettingsApplyAllParameters);
  EXPECT_EQ(Sink.Calls,
            (std::vector<TSinkCall>{List(
                {R("SET_MAX_SPEED", 16, 0x5000, 2, 2500), R("SET_MIN_SPEED", 16, 0x5002, 2, 50),
                 R("SET_FS_SPEED", 16, 0x500B, 2, 900), R("SET_ACCEL", 6, 0x5004, 1, 300),
                 R("SET_DECEL", 6, 0x5005, 1, 450), R("SET_ACC_CUR", 6, 0x5012, 1, 700),
                 R("SET_DEC_CUR", 6, 0x5013, 1, 700), R("SET_RUN_CUR", 6, 0x5014, 1, 700),
                 R("SET_HOLD_CUR", 6, 0x5015, 1, 300), Torque, R("SET_MICRO", 6, 0x5009, 1, 8),
                 R("SET_FS_SW_EN", 6, 0x500D, 1, 0), R("SET_CMINSPEED", 6, 0x5016, 1, 1),
                 R("SET_SW_INPUT", 6, 0x5011, 1, 6), R("SET_ERROR_SET_HIZ", 6, 0x5017, 1, 7)},
                true)}));
  // The reported GET_MICRO of 8 selected 1/256, the same exponent the microstep button sends for
  // that item.
  EXPECT_EQ(P->cbxSettingsMicrostepping->currentText(), "1/256");
  // Every value was within its row, so no prompt was raised.
  EXPECT_TRUE(Prompt.Messages.empty());
}

// Each refused click raises one prompt and sends nothing. Range failures from apply-all name the
// register, a text that is no number gets a generic message, and the single button's range message
// carries no name.
TEST_F(ParameterPanel, ApplyAllRefusesValuesOutsideTheRowsAndTextsThatAreNoNumbers) {
  // 2000 is over the ACCEL row's top; the next line's 1000 is accepted, since only DECEL is named
  // in the second message.
  P->EditSettingsACCEL->setText("2000");
  Click(P->btnSettingsApplyAllParameters);
  P->EditSettingsACCEL->setText("1000");
  // The whole number is range-checked, not a value cut to 16 bits that would pass as 1.
  P->EditSettingsDECEL->setText("65537"); // 1 in its low 16 bits
  Click(P->btnSettingsApplyAllParameters);
  P->EditSettingsDECEL->setText("1000");
  // An empty edit is no number and gets the generic invalid-parameter message instead of a range
  // one.
  P->EditSettingsMaxSpeed->setText("");
  Click(P->btnSettingsApplyAllParameters);
  P->EditSettingsMaxSpeed->setText("1000");
  // 1001 is one over the top of the row.
  P->EditSettingsACCEL->setText("1001");
  Click(P->btnSettingsACCEL);
  // Not one of the four clicks reached the sink.
  EXPECT_TRUE(Sink.Calls.empty());
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"The value is out of valid range for the device: SET_ACCEL",
                                                       "The value is out of valid range for the device: SET_DECEL",
                                                       "One of the parameters is invalid",
                                                       "The value is out of valid range for the device"}));
}

// Leaving a current edit clamps its value to the model's own limits and replaces a non-number with
// the low limit; the speed and acceleration edits are repaired too.
TEST_F(ParameterPanel, CurrentEditsRepairThemselvesWithinEachModelsLimits) {
  struct Case {
    int Model;
    const char *Low, *High;
  };
  // Low and high current-edit limits for each model index; models 0 and 1 share theirs.
  const Case cases[] = {{0, "150", "1500"}, {1, "150", "1500"}, {2, "1000", "4200"}, {3, "2800", "8000"}};
  for (const Case &c : cases) {
    // The device source returns this model on its next call, so the same page changes model
    // without MakePage.
    Device = Model(c.Model);
    SCOPED_TRACE(Device->Name);
    // 1 is below every model's low limit, so it rises to Low, for example 150 for model 0.
    Leave(P->EditSettingsWORK_CURRENT, "1");
    EXPECT_EQ(P->EditSettingsWORK_CURRENT->text(), c.Low);
    Leave(P->EditSettingsHOLD_CURRENT, "99999");
    EXPECT_EQ(P->EditSettingsHOLD_CURRENT->text(), c.High);
    // "12a" is no number and falls back to Low, not to its leading 12.
    Leave(P->EditSettingsHOLD_CURRENT, "12a");
    EXPECT_EQ(P->EditSettingsHOLD_CURRENT->text(), c.Low);
    // The down button at the low limit leaves the value there.
    Click(P->UpDownSettingsHOLD_CURRENT->DownButton());
    EXPECT_EQ(P->EditSettingsHOLD_CURRENT->text(), c.Low);
    Click(P->UpDownSettingsWORK_CURRENT->UpButton());
    // Up from the low limit adds 1, for example 1000 to 1001 for model 2.
    EXPECT_EQ(P->EditSettingsWORK_CURRENT->text().toInt(), std::stoi(c.Low) + 1);
    // The repair of "1-" in the max speed edit gives "8" for every model.
    Leave(P->EditSettingsMaxSpeed, "1-");
    EXPECT_EQ(P->EditSettingsMaxSpeed->text(), "8");
    // 70000 is clamped to 65535, the 16-bit maximum, not wrapped.
    Leave(P->EditSettingsACCEL, "70000");
    EXPECT_EQ(P->EditSettingsACCEL->text(), "65535");
    // What the edit holds after its repair is what the button sends: within the row here.
    Click(P->btnSettingsHoldCurrent);
    // Sink is not cleared between models, so back() is this model's click; the ASSERT stops the
    // loop before indexing an empty list.
    ASSERT_FALSE(Sink.Calls.empty());
    // The hold edit still holds Low after "12a" and the down click, so the first record of the
    // button's list carries Low.
    EXPECT_EQ(Sink.Calls.back().Records.front().Value, std::stoi(c.Low));
  }
}

// Each slider's label caption follows its value in both directions. The ACC/DEC current slider is
// hidden, and the work current label names ACC/DEC current as well.
TEST_F(ParameterPanel, TrackBarsCaptionTheirLabels) {
  P->sliderCMIN_SPD_EN->setValue(1);
  EXPECT_EQ(P->lblSettingsCalculateMinSpeed->text(), "Use MIN_SPEED for MOVE commands");
  P->sliderCMIN_SPD_EN->setValue(0);
  EXPECT_EQ(P->lblSettingsCalculateMinSpeed->text(), "Calcuate optimal MIN speed for MOVE commands");
  P->sliderFS_SW_EN->setValue(1);
  EXPECT_EQ(P->lblSettingsFS_SW_EN->text(), "Disable full step mode at FULL_STEP_SPEED");
  P->sliderFS_SW_EN->setValue(0);
  EXPECT_EQ(P->lblSettingsFS_SW_EN->text(), "Change to full step mode at FULL_STEP_SPEED");
  EXPECT_FALSE(P->sliderCurrent_Work_ACC_DEC->isVisible());
  EXPECT_EQ(P->lblSettingsWORK_CURRENT->text(), "Work current = ACC/DEC current = ");
}

// With a model whose description lacks these registers, every write button does nothing and shows
// no prompt, and Read asks only for the one register the model has.
TEST_F(ParameterPanel, RegistersTheModelLacksAreLeftOutSilently) {
  Device = SmallModel();
  // The max speed Change button is left out of this list; the GET_MAX_SPEED read below shows this
  // model has that register.
  for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
           P->btnSettingsApplyAllParameters, P->btnSettingsMinSpeed, P->btnSettingsSetFSSPEED, P->btnSettingsACCEL,
           P->btnSettingsDECEL, P->btnSettingsSetCMINSpeed, P->btnSettingsEN_FS_Speed, P->btnSettingsWorkCurrent,
           P->btnSettingsHoldCurrent, P->btnSettingsMicrostep, P->btnSettingsGoUntil, P->sBitBtn3})
    Click(button);
  EXPECT_TRUE(Sink.Calls.empty());
  EXPECT_TRUE(Prompt.Messages.empty());
  Click(P->btnSettingsReadAllParameters);
  EXPECT_EQ(Sink.Calls, (std::vector<TSinkCall>{TSinkCall{"Read", false, false, false,
                                                          {R("GET_MAX_SPEED", 3, 0x5000, 2, 100)}, 0,
                                                          "btnSettingsReadAllParametersClick"}}));
}

// Its rows stand in columns where they fit beside a vertical scroll bar and each caption above
// its value and button where not; at any width from that of the narrower arrangement on, the
// panel holds nothing wider than its view and its buttons show their captions whole, also in a
// larger font.
TEST_F(ParameterPanel, AtAnyWidthItsRowsFitItsWidth) {
  // The bar's width is counted because at height 300 the rows may need a vertical scroll bar,
  // which takes that width from the viewport.
  const int bar = P->verticalScrollBar()->sizeHint().width();
  // Sweeps widths 200 to 480 in steps of 2 at two heights and checks every layout the panel takes.
  auto sweep = [&](const std::string &font) {
    for (const int height : {300, 800})
      for (int width = 200; width <= 480; width += 2) {
        P->setGeometry(P->x(), 0, width, height);
        // Lets the layout settle after the resize before anything is measured.
        QCoreApplication::processEvents();
        const std::string where = font + ", " + std::to_string(width) + "x" + std::to_string(height);
        // Below the stacked arrangement's minimum width plus the bar, the rows cannot fit, so such
        // widths are skipped; in columns no width is skipped.
        if (!P->InColumns() && P->Contents->minimumSizeHint().width() + bar > P->maximumViewportSize().width())
          continue; // narrower than the rows can be
        ASSERT_LE(P->Contents->width(), P->viewport()->width()) << where;
        for (const QWidget *control : P->Contents->findChildren<QWidget *>()) {
          if (!control->isVisible()) continue;
          // Maps the control's top-right corner into viewport coordinates, so however deeply it is
          // nested, its right edge is measured against the viewport.
          const int right = control->mapTo(P->viewport(), QPoint(control->width(), 0)).x();
          ASSERT_LE(right, P->viewport()->width()) << where << ": " << control->objectName().toStdString();
        }
        // The buttons, narrowed to their captions, show them whole.
        std::vector<std::string> cut;
        // CheckButton adds to cut the name of each button whose caption does not show whole.
        for (const QPushButton *button : P->Contents->findChildren<QPushButton *>())
          widgetfit::detail::CheckButton(*button, cut);
        ASSERT_TRUE(cut.empty()) << where << widgetfit::Joined(cut);
      }
  };
  sweep("the window's font");
  // With the window's font, the rows stack at 230 and stand in columns at 420.
  for (const int width : {230, 420}) {
    P->setGeometry(P->x(), 0, width, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(P->InColumns(), width == 420) << width;
  }
  QFont larger = P->font();
  // Scales the font by 1.3, so a 9-point font becomes 11.7 points, and the sweep then repeats with
  // the larger captions.
  larger.setPointSizeF(larger.pointSizeF() * 1.3);
  P->setFont(larger);
  sweep("a larger font");
  P->setGeometry(P->x(), 0, 480, 800);
  QCoreApplication::processEvents();
  // Even with the larger font, 480 is wide enough for columns.
  EXPECT_TRUE(P->InColumns());
}

// Checks the names, captions and start values the panel begins with; the change-button cases build
// on these defaults.
TEST_F(ParameterPanel, ControlsCarryTheirNamesAndCaptions) {
  const std::pair<const char *, const char *> texts[] = {
      {"btnSettingsReadAllParameters", "Read parameters"},
      {"btnSettingsApplyAllParameters", "Apply all parameters"},
      {"lblSettingsMaxSpeed", "MAX_SPEED = "},
      {"lblSettingsMinSpeed", "MIN_SPEED = "},
      {"lblSettingsFullStepSpeed", "FULL_STEP_SPEED = "},
      {"lblSettingsACCEL", "ACCELERATION = "},
      {"lblSettingsDECEL", "DECELERATION = "},
      {"lblSettingsHOLD_CURRENT", "Holding current = "},
      {"lblSettingsMICRO", "Microstepping: "},
      {"lblSettingsGOUNTIL_INPUT", "Input number for GOUNTIL command: "},
      {"EditSettingsMaxSpeed", "1000"},
      {"EditSettingsMinSpeed", "100"},
      {"EditSettingsFullStepSpeed", "1000"},
      {"EditSettingsACCEL", "1000"},
      {"EditSettingsDECEL", "1000"},
      {"EditSettingsWORK_CURRENT", "1500"},
      {"EditSettingsHOLD_CURRENT", "1200"},
      {"chbxThermal_Error", "Thermal error"},
      {"chbxSoftware_error", "Software error"},
      {"chbxCMD_Error", "CMD error"},
      {"chbxData_Error", "Data error"},
  };
  for (const auto &[name, text] : texts) {
    // Controls are looked up by object name, so a renamed control fails here.
    QWidget *w = P->findChild<QWidget *>(name);
    ASSERT_NE(w, nullptr) << name;
    EXPECT_EQ(ShownText(*w), text) << name;
  }
  for (const char *name : {"btnSettingsMaxSpeed", "btnSettingsMinSpeed", "btnSettingsSetCMINSpeed",
                           "btnSettingsSetFSSPEED", "btnSettingsEN_FS_Speed", "btnSettingsACCEL", "btnSettingsDECEL",
                           "btnSettingsWorkCurrent", "btnSettingsHoldCurrent", "btnSettingsMicrostep",
                           "btnSettingsGoUntil", "sBitBtn3"}) {
    auto *b = P->findChild<QPushButton *>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->text(), "Change") << name;
  }
  // Thermal and software error start checked and CMD and data start unchecked; these defaults give
  // the masks 9 and 7 in the tests above.
  EXPECT_TRUE(P->chbxThermal_Error->isChecked());
  EXPECT_TRUE(P->chbxSoftware_error->isChecked());
  EXPECT_FALSE(P->chbxCMD_Error->isChecked());
  EXPECT_FALSE(P->chbxData_Error->isChecked());
  QStringList items;
  for (int i = 0; i < P->cbxSettingsMicrostepping->count(); ++i) items << P->cbxSettingsMicrostepping->itemText(i);
  // Index 6 is 1/128 and index 7 is 1/256, the items the microstep cases select.
  EXPECT_EQ(items.join(','), "1,1/2,1/4,1/8,1/16,1/32,1/128,1/256");
  // Eight inputs, indexes 0 to 7; the go-until case picks index 5.
  EXPECT_EQ(P->cbxSettingsGOUNTIL_INPUT->count(), 8);
}

} // namespace
