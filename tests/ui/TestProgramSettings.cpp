// The program settings dialog: it opens with the settings in force, "Apply" stores what it
// shows, and the poll interval reaches the main window's status timer.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "MainWindowOnSim.h"
#include "UnitCommonDatas.h"
#include "UnitProgramSettings.h"

namespace {

using mainwindowtest::TApplication;

class ProgramSettingsDialog : public ::testing::Test {
protected:
  TCommonDatas Datas;
  QTimer StateTimer;
};

TEST_F(ProgramSettingsDialog, OpensWithTheSettingsInForceAndApplyKeepsThem) {
  Datas.MaxBlocksInFragment = 2500;
  Datas.AddCompilationInfoToLog = true;
  Datas.Timeout = 450;
  Datas.Timeout2 = 120;
  StateTimer.setInterval(5000);
  TFormProgramSettings dialog(Datas, StateTimer);
  EXPECT_EQ(dialog.windowTitle(), "Program Settings");
  EXPECT_EQ(dialog.UpDownBlocksNum->value(), 2500);
  EXPECT_TRUE(dialog.chbxAddCompilationInfoToLog->isChecked());
  EXPECT_FALSE(dialog.rbtn200ms->isChecked());
  EXPECT_TRUE(dialog.rbtn60000ms->isChecked());
  EXPECT_EQ(dialog.lblTimeoutTimeToRead->text(), "TIMEOUT = 450");
  EXPECT_EQ(dialog.lblTimeoutTimeToHandle->text(), "TIMEOUT2 = 120");
  QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
  EXPECT_EQ(Datas.MaxBlocksInFragment, 2500);
  EXPECT_TRUE(Datas.AddCompilationInfoToLog);
  EXPECT_EQ(StateTimer.interval(), 5000);
}

// An interval from the settings file that neither choice sets stays as it is.
TEST_F(ProgramSettingsDialog, AnIntervalNeitherChoiceSetsIsLeftAlone) {
  StateTimer.setInterval(750);
  TFormProgramSettings dialog(Datas, StateTimer);
  EXPECT_EQ(dialog.lblTimeoutTimeToRead->text(), "TIMEOUT = 300");
  EXPECT_EQ(dialog.lblTimeoutTimeToHandle->text(), "TIMEOUT2 = 100");
  EXPECT_FALSE(dialog.rbtn200ms->isChecked());
  EXPECT_FALSE(dialog.rbtn60000ms->isChecked());
  QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
  EXPECT_EQ(StateTimer.interval(), 750);
  EXPECT_EQ(Datas.MaxBlocksInFragment, 1000);
  EXPECT_FALSE(Datas.AddCompilationInfoToLog);
}

TEST_F(ProgramSettingsDialog, ApplyStoresTheChoices) {
  StateTimer.setInterval(200);
  TFormProgramSettings dialog(Datas, StateTimer);
  EXPECT_EQ(dialog.rbtn200ms->text(), "200 ms");
  EXPECT_EQ(dialog.rbtn60000ms->text(), "5 sec");
  dialog.rbtn60000ms->setChecked(true);
  dialog.chbxAddCompilationInfoToLog->setChecked(true);
  dialog.UpDownBlocksNum->setValue(4321);
  QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
  EXPECT_EQ(StateTimer.interval(), 5000);
  EXPECT_TRUE(Datas.AddCompilationInfoToLog);
  EXPECT_EQ(Datas.MaxBlocksInFragment, 4321);
  dialog.rbtn200ms->setChecked(true);
  QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
  EXPECT_EQ(StateTimer.interval(), 200);
}

// Typed block limits are kept within 100..10000.
TEST_F(ProgramSettingsDialog, TypedBlockLimitIsClamped) {
  TFormProgramSettings dialog(Datas, StateTimer);
  auto *edit = dialog.UpDownBlocksNum->findChild<QLineEdit *>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->objectName(), "EditMaximumBlocksNum");
  const struct {
    const char *typed;
    int stored;
  } cases[] = {{"50", 100}, {"20000", 10000}, {"777", 777}, {"abc", 777}, {"99999999999999", 10000}};
  for (const auto &c : cases) {
    edit->setText(QString::fromLatin1(c.typed)); // as pasted: past the spin box's own checks
    QTest::mouseClick(dialog.btnApply, Qt::LeftButton);
    EXPECT_EQ(Datas.MaxBlocksInFragment, c.stored) << c.typed;
  }
}

// At start-up the status poll runs every 200 ms: the dialog opens with that choice made, and
// "Apply" keeps it.
TEST(ProgramSettingsFromMainWindow, OpensWithTheStartUpIntervalChosen) {
  TApplication app;
  ASSERT_EQ(app.Main->TimerGetState->interval(), 200);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<TFormProgramSettings *>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    EXPECT_TRUE(dialog->rbtn200ms->isChecked());
    EXPECT_FALSE(dialog->rbtn60000ms->isChecked());
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    dialog->accept();
  });
  QTest::mouseClick(app.Main->btnProgSettings, Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(app.Main->TimerGetState->interval(), 200);
}

// The button of the main window opens the dialog modally; the chosen interval drives the
// status timer.
TEST(ProgramSettingsFromMainWindow, ButtonOpensTheDialogAndTheIntervalReachesTheStatusTimer) {
  TApplication app;
  ASSERT_NE(app.Main->btnProgSettings, nullptr);
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<TFormProgramSettings *>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    dialog->rbtn60000ms->setChecked(true);
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    dialog->accept();
  });
  QTest::mouseClick(app.Main->btnProgSettings, Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(app.Main->TimerGetState->interval(), 5000);
  EXPECT_EQ(app.Main->findChild<TFormProgramSettings *>(), nullptr); // freed when closed
}

} // namespace
