// The example page of the main window (never shown): "Homing" and "STOP" write the command
// register to the driver while it runs; the four value buttons write their rows only when the
// model's map has them and the value lies within the row's limits.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "../link/RecordingSink.h"
#include "FormMainExampleSheet.h"
#include "MainWindowOnSim.h"
#include "SimMotion.h"
#include "UnitModbus.h"

namespace {

using mainwindowtest::TApplication;
using mainwindowtest::TPortFolder;
using motortest::TRecordingSink;
using motortest::TSinkCall;

constexpr int Port = 33;

TEST(ExampleSheet, IsBuiltWithItsSixButtonsAndNeverShown) {
  TApplication app;
  TFormMain &main = *app.Main;
  ASSERT_NE(main.TabSheet1, nullptr);
  QTabWidget &pages = *main.sPageControl1;
  // Neither sheet is a page of the page control: no tab, hidden or not, can show it.
  EXPECT_EQ(pages.indexOf(main.TabSheet1), -1);
  EXPECT_EQ(main.TabSheet1->windowTitle().toStdString(), "Пример работы");
  EXPECT_FALSE(main.TabSheet1->isVisible());
  EXPECT_EQ(pages.indexOf(main.TabSheetQBXDravoDirectControl), -1);
  EXPECT_EQ(main.TabSheetQBXDravoDirectControl->windowTitle().toStdString(), "Direct control - QBX-Dravo");
  EXPECT_FALSE(main.TabSheetQBXDravoDirectControl->isVisible());
  EXPECT_TRUE(main.TabSheetQBXDravoDirectControl->findChildren<QWidget *>().isEmpty());
  const std::pair<const char *, const char *> buttons[] = {{"btnTest0", "Homing"},     {"btnTestStop", "STOP"},
                                                           {"btnTest1", "low=300"},    {"btnTest2", "low=100"},
                                                           {"btnTest3", "high=1000"}, {"btnTest4", "high=500"}};
  for (const auto &[name, caption] : buttons) {
    auto *button = main.TabSheet1->findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text().toStdString(), caption);
  }
  for (int model : {1, 2, 3, 0}) {
    main.cbxDeviceModel->setCurrentIndex(model);
    main.cbxDeviceModelChange();
    EXPECT_FALSE(main.TabSheet1->isVisible());
    EXPECT_FALSE(main.TabSheetQBXDravoDirectControl->isVisible());
    EXPECT_EQ(pages.indexOf(main.TabSheet1), -1);
    EXPECT_EQ(pages.indexOf(main.TabSheetQBXDravoDirectControl), -1);
  }
}

// On the driver: the two register writes go out, each after the run check; the four value
// buttons send nothing, for no model has their rows.
TEST(ExampleSheetOnSim, HomingAndStopWriteTheCommandRegister) {
  for (const char *model : {"KOVA-Tovi ver.2", "KOVA-Cosk"}) {
    SCOPED_TRACE(model);
    TPortFolder folder;
    auto sim = mainwindowtest::StartSim(folder, Port, model);
    SetSimRunState(*sim, true);
    sim->SetRegister(TSimSpace::HoldingRegisters, TExampleSheet::CommandRegister, 0); // a driver that has it
    TApplication app;
    TExampleSheet &sheet = *app.Main->TabSheet1;
    app.ConnectTo(Port);
    auto idle = [&] {
      TCriticalSectionGuard lock(app.Shared().ThreadLock);
      return !app.ModBus().Busy.load() && !app.Shared().RWRegistersThread && !app.Shared().PrevRWRegistersThread;
    };
    // Status polling would mix its reads in.
    app.Main->TimerGetState->setInterval(600000);
    app.Main->TimerResetStateInfo->stop();
    TVK_WAIT_UNTIL(idle(), 10000);
    auto written = [&](size_t from) {
      std::vector<std::pair<int, int>> writes; // (address, value) of every function-6 request
      const auto requests = sim->Requests();
      for (size_t i = from; i < requests.size(); ++i)
        if (requests[i].Function == 6 && requests[i].Data.size() >= 2)
          writes.emplace_back(requests[i].Address, requests[i].Data[0] << 8 | requests[i].Data[1]);
      return writes;
    };
    const std::pair<QPushButton *, int> commands[] = {{sheet.btnTest0, TExampleSheet::HomingValue},
                                                      {sheet.btnTestStop, TExampleSheet::StopValue}};
    for (const auto &[button, value] : commands) {
      const size_t mark = sim->RequestCount();
      // The value buttons first: had any of them sent, its write would come before this one.
      for (QPushButton *quiet : {sheet.btnTest1, sheet.btnTest2, sheet.btnTest3, sheet.btnTest4})
        QTest::mouseClick(quiet, Qt::LeftButton);
      QTest::mouseClick(button, Qt::LeftButton);
      TVK_WAIT_UNTIL(!written(mark).empty() && idle(), 10000);
      EXPECT_EQ(written(mark), (std::vector<std::pair<int, int>>{{TExampleSheet::CommandRegister, value}}));
      EXPECT_EQ(sim->Value(TSimSpace::HoldingRegisters, TExampleSheet::CommandRegister), std::optional<uint16_t>(value));
      const auto requests = sim->Requests();
      ASSERT_GE(requests.size(), mark + 2);
      EXPECT_EQ(requests[mark].Function, 2); // the run check: discrete input 0xF001
      EXPECT_EQ(requests[mark].Address, 0xF001);
    }
    EXPECT_TRUE(app.Prompt->Messages.empty());
  }
}

// A model whose map has the two rows: a value within a row's limits is written with
// read-back, one outside them is refused with the message.
TEST(ExampleSheet, ValueButtonsWriteTheirRowsWithinItsLimits) {
  auto device = std::make_shared<TDeviceDescription>(motortest::BareModel());
  device->RegisterMap = {motortest::MapRow(1, motortest::R("SET_D256/257", 16, 0x4100, 2, 0), 0, 200),
                         motortest::MapRow(2, motortest::R("SET_D258/259", 16, 0x4102, 2, 0), 0, 600)};
  TRecordingPrompt prompt;
  TRecordingSink sink;
  TExampleSheet sheet(prompt);
  sheet.SetDeviceSource([device] { return device; });
  sheet.SetCommandSink(&sink);
  for (QPushButton *button : {sheet.btnTest1, sheet.btnTest2, sheet.btnTest3, sheet.btnTest4})
    QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(sink.Calls, (std::vector<TSinkCall>{{"Value", true, false, true, {device->RegisterMap[0].DC}, 100, {}},
                                                {"Value", true, false, true, {device->RegisterMap[1].DC}, 500, {}}}));
  EXPECT_EQ(prompt.Messages, (std::vector<std::string>{std::string(MsgOutOfRange), std::string(MsgOutOfRange)}));

  sink.Calls.clear();
  QTest::mouseClick(sheet.btnTest0, Qt::LeftButton);
  QTest::mouseClick(sheet.btnTestStop, Qt::LeftButton);
  const TDC_Record homing{6, TExampleSheet::CommandRegister, 1, TExampleSheet::HomingValue, true, {}};
  const TDC_Record stop{6, TExampleSheet::CommandRegister, 1, TExampleSheet::StopValue, true, {}};
  EXPECT_EQ(sink.Calls, (std::vector<TSinkCall>{{"Record", true, false, false, {homing}, 0, {}},
                                                {"Record", true, false, false, {stop}, 0, {}}}));
}

} // namespace
