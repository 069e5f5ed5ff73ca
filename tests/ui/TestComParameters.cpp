// The communication parameters dialog against the simulated driver: reading shows the driver's
// settings, applying sends the writes with their read-backs and the driver stores them, a new
// address moves the main window's address field so the driver is still reached, a parity choice
// that is hidden is never sent, and without a connection nothing is sent. And the hidden
// language selector: it stores the code and changes no text.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "Lang.h"
#include "MainWindowOnSim.h"
#include "UnitComParameters.h"

using namespace mainwindowtest;

namespace {

constexpr int PortA = 1;

struct TRequestOf {
  int Slave, Function, Address, Count;
  std::vector<uint8_t> Data;
  friend bool operator==(const TRequestOf &, const TRequestOf &) = default;
};
void PrintTo(const TRequestOf &r, std::ostream *os) {
  *os << "slave " << r.Slave << " fn" << r.Function << " 0x" << std::hex << r.Address << std::dec << " x" << r.Count;
  for (uint8_t b : r.Data) *os << ' ' << std::hex << int(b) << std::dec;
}

std::vector<TRequestOf> RequestsOf(const TSimDriver &sim) {
  std::vector<TRequestOf> list;
  for (const TSimRequest &r : sim.Requests()) list.push_back({r.Slave, r.Function, r.Address, r.Count, r.Data});
  return list;
}

class ComParameters : public ::testing::Test {
protected:
  void SetUp() override {
    Main().TimerGetState->setInterval(600000); // no status request in between
    // The driver answers every request here, so a generous reply time-out costs nothing; it
    // keeps a busy machine, where the main thread that parses the replies may lag, from
    // sending a request again, which the driver would log twice.
    Main().CommonDatas->SetResponseHandleTimeout1(970);
    App.ConnectTo(PortA);
    TVK_WAIT_UNTIL(!App.Shared().RWRegistersThread, 5000);
    Sim->ClearRequests();
  }
  TFormMain &Main() { return *App.Main; }
  // Until the sequences of the dialog have ended.
  void Settle() {
    TVK_WAIT_UNTIL(!App.Shared().RWRegistersThread && !App.ModBus().Busy, 10000);
    QCoreApplication::processEvents();
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, "KOVA-Tovi ver.3");
  TApplication App;
};

TEST_F(ComParameters, OpeningReadsAndShowsTheDriversSettings) {
  Sim->SetBit(TSimSpace::Coils, 0x8100, true); // RTU
  Sim->SetRegister32(TSimSpace::HoldingRegisters, 0x8100, 9600);
  Sim->SetRegister(TSimSpace::HoldingRegisters, 0x8102, 1); // odd
  Sim->SetRegister(TSimSpace::HoldingRegisters, 0x8103, 5);
  TFormComParameters dialog(Main());
  EXPECT_EQ(Main().ComParametersDialog(), static_cast<IWindowControls *>(&dialog));
  TVK_WAIT_UNTIL(dialog.UpDownID->value() == 5, 5000);
  Settle();
  EXPECT_TRUE(dialog.rbtnRTU->isChecked());
  EXPECT_EQ(dialog.cbxBaudeRate->currentText(), "9600");
  EXPECT_TRUE(dialog.rbtnODD->isChecked());
  EXPECT_FALSE(dialog.rbtnNone->isHidden()); // RTU offers "NONE / 2 STOP"
  EXPECT_EQ(dialog.EditID->text(), "5");
  EXPECT_EQ(Main().UpDownID->value(), 1); // reading changes nothing of the main window
  EXPECT_EQ(RequestsOf(*Sim), (std::vector<TRequestOf>{{1, 1, 0x8100, 1, {}},
                                                       {1, 3, 0x8100, 2, {}},
                                                       {1, 3, 0x8102, 1, {}},
                                                       {1, 3, 0x8103, 1, {}}}));

  // A driver in RTU without parity: the choice the reply sets is shown; "Read Settings" reads
  // again.
  Sim->SetRegister(TSimSpace::HoldingRegisters, 0x8102, 0);
  Sim->ClearRequests();
  App.Click(dialog.btnApply1);
  TVK_WAIT_UNTIL(dialog.rbtnNone->isChecked(), 5000);
  Settle();
  EXPECT_FALSE(dialog.rbtnNone->isHidden());
  EXPECT_EQ(Sim->RequestCount(), 4u);
  EXPECT_TRUE(App.Prompt->Messages.empty());
}

TEST_F(ComParameters, ApplyingWritesTheFourSettingsWithTheirReadBacks) {
  TFormComParameters dialog(Main());
  Settle();
  Sim->ClearRequests();
  dialog.rbtnASCII->setChecked(true);
  dialog.cbxBaudeRate->setCurrentIndex(dialog.cbxBaudeRate->findText("38400"));
  dialog.rbtEven1Stop->setChecked(true);
  App.Click(dialog.btnApply);
  Settle();
  // 38400 = 0x9600: the low word first.
  EXPECT_EQ(RequestsOf(*Sim), (std::vector<TRequestOf>{{1, 2, 0xF001, 1, {}},
                                                       {1, 5, 0x8100, 1, {0x00, 0x00}},
                                                       {1, 1, 0x8100, 1, {}},
                                                       {1, 16, 0x8100, 2, {0x96, 0x00, 0x00, 0x00}},
                                                       {1, 3, 0x8100, 2, {}},
                                                       {1, 16, 0x8102, 1, {0x00, 0x02}},
                                                       {1, 3, 0x8102, 1, {}},
                                                       {1, 16, 0x8103, 1, {0x00, 0x01}},
                                                       {1, 3, 0x8103, 1, {}}}));
  // The driver stored them.
  EXPECT_EQ(Sim->Value(TSimSpace::Coils, 0x8100), 0);
  EXPECT_EQ(Sim->Value(TSimSpace::HoldingRegisters, 0x8100), 0x9600);
  EXPECT_EQ(Sim->Value(TSimSpace::HoldingRegisters, 0x8101), 0);
  EXPECT_EQ(Sim->Value(TSimSpace::HoldingRegisters, 0x8102), 2);
  EXPECT_TRUE(App.Prompt->Messages.empty());
  EXPECT_EQ(Text(Main().lblCommunicationResult), "Data transfer result:  successful");

  // RTU, odd parity: SET_RTU writes the coil with 1.
  Sim->ClearRequests();
  dialog.rbtnRTU->setChecked(true);
  dialog.rbtnODD->setChecked(true);
  dialog.cbxBaudeRate->setCurrentIndex(-1); // none chosen: 115200
  App.Click(dialog.btnApply);
  Settle();
  const auto requests = RequestsOf(*Sim);
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(requests[1], (TRequestOf{1, 5, 0x8100, 1, {0xFF, 0x00}}));
  EXPECT_EQ(requests[3], (TRequestOf{1, 16, 0x8100, 2, {0xC2, 0x00, 0x00, 0x01}})); // 115200 = 0x1C200
  EXPECT_EQ(requests[5], (TRequestOf{1, 16, 0x8102, 1, {0x00, 0x01}}));
  EXPECT_EQ(dialog.cbxBaudeRate->currentText(), "115200");
  EXPECT_EQ(Sim->Value(TSimSpace::Coils, 0x8100), 1);
}

TEST_F(ComParameters, ANewAddressMovesTheAddressFieldSoTheDriverIsStillReached) {
  TFormComParameters dialog(Main());
  Settle();
  Sim->ClearRequests();
  dialog.UpDownID->setValue(7);
  App.Click(dialog.btnApply);
  Settle();
  EXPECT_EQ(Sim->Slave(), 7); // the driver took its new address at once
  EXPECT_EQ(Main().UpDownID->value(), 7);
  EXPECT_EQ(App.ModBus().SlaveId, 7);
  const auto requests = RequestsOf(*Sim);
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(requests[7], (TRequestOf{1, 16, 0x8103, 1, {0x00, 0x07}})); // sent to the old address
  EXPECT_EQ(requests[8], (TRequestOf{7, 3, 0x8103, 1, {}}));            // read back at the new one
  EXPECT_EQ(dialog.UpDownID->value(), 7);
  EXPECT_TRUE(App.Shared().SerialPort.IsOpen());
  EXPECT_TRUE(App.Prompt->Messages.empty());
  EXPECT_EQ(Text(Main().lblCommunicationResult), "Data transfer result:  successful");

  // Status polling goes on at the new address.
  Sim->ClearRequests();
  Main().TimerGetState->setInterval(10);
  Main().SetStatePolling(true);
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 3, 5000);
  for (const TRequestOf &r : RequestsOf(*Sim)) EXPECT_EQ(r.Slave, 7);
  EXPECT_TRUE(App.Shared().SerialPort.IsOpen());
}

TEST_F(ComParameters, AHiddenParityChoiceIsNeverSent) {
  TFormComParameters dialog(Main());
  Settle();
  dialog.show(); // clicked as the user clicks
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(dialog.rbtnNone->isHidden()); // ASCII: no "NONE / 2 STOP"
  App.Click(dialog.rbtnRTU);
  EXPECT_FALSE(dialog.rbtnNone->isHidden());
  App.Click(dialog.rbtnNone);
  ASSERT_TRUE(dialog.rbtnNone->isChecked());
  App.Click(dialog.rbtnASCII);
  EXPECT_TRUE(dialog.rbtnNone->isHidden());
  EXPECT_TRUE(dialog.rbtEven1Stop->isChecked());
  Sim->ClearRequests();
  App.Click(dialog.btnApply);
  Settle();
  const auto requests = RequestsOf(*Sim);
  ASSERT_EQ(requests.size(), 9u);
  EXPECT_EQ(requests[1], (TRequestOf{1, 5, 0x8100, 1, {0x00, 0x00}}));  // ASCII
  EXPECT_EQ(requests[5], (TRequestOf{1, 16, 0x8102, 1, {0x00, 0x02}})); // EVEN

  // A driver that reports ASCII without parity: the hidden choice gives way as well.
  Sim->SetRegister(TSimSpace::HoldingRegisters, 0x8102, 0);
  App.Click(dialog.btnApply1);
  Settle();
  EXPECT_TRUE(dialog.rbtnASCII->isChecked());
  EXPECT_TRUE(dialog.rbtnNone->isHidden());
  EXPECT_FALSE(dialog.rbtnNone->isChecked());
  EXPECT_TRUE(dialog.rbtEven1Stop->isChecked());
}

TEST_F(ComParameters, TheButtonShowsTheDialogModallyAndFreesIt) {
  Main().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
  TFormComParameters *seen = nullptr;
  QString caption;
  QTimer::singleShot(0, [&] {
    TVK_WAIT_UNTIL(QApplication::activeModalWidget() != nullptr, 5000);
    seen = qobject_cast<TFormComParameters *>(QApplication::activeModalWidget());
    if (!seen) return;
    caption = seen->windowTitle();
    EXPECT_EQ(Main().ComParametersDialog(), static_cast<IWindowControls *>(seen));
    seen->reject();
  });
  App.Click(Main().btnTransferParams);
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(caption, "Communication parameters");
  EXPECT_EQ(Main().ComParametersDialog(), nullptr);
  EXPECT_EQ(Main().btnTransferParams->text(), "Comm. parameters");
}

TEST(ComParametersOffline, WithoutAConnectionShowsTheDesignValuesAndSendsNothing) {
  TApplication app;
  TFormComParameters dialog(*app.Main);
  EXPECT_TRUE(dialog.rbtnASCII->isChecked());
  EXPECT_TRUE(dialog.rbtEven1Stop->isChecked());
  EXPECT_TRUE(dialog.rbtnNone->isHidden());
  EXPECT_EQ(dialog.cbxBaudeRate->count(), 14);
  EXPECT_EQ(dialog.cbxBaudeRate->currentText(), "115200");
  EXPECT_EQ(dialog.UpDownID->minimum(), 1);
  EXPECT_EQ(dialog.UpDownID->maximum(), 247);
  EXPECT_EQ(dialog.EditID->text(), "1");
  EXPECT_EQ(dialog.rgrBaudRate->title(), "Parity / Stop bits");
  EXPECT_EQ(dialog.rbtEven1Stop->text(), "EVEN  / 1 STOP");
  EXPECT_EQ(dialog.btnApply1->text(), "Read Settings");
  EXPECT_EQ(dialog.btnApply->text(), "Apply Settings");
  app.Click(dialog.btnApply1);
  app.Click(dialog.btnApply);
  EXPECT_EQ(app.Prompt->Messages, (std::vector<std::string>{"No connection", "No connection"}));
  EXPECT_FALSE(app.Shared().RWRegistersThread);
}

// ---- The language selector ------------------------------------------------------------------

TEST(LanguageSelector, StoresTheCodeAndLeavesEveryText) {
  TApplication app;
  TFormMain &main = *app.Main;
  auto texts = [&main] {
    QStringList all{main.windowTitle()};
    for (const QLabel *label : main.findChildren<QLabel *>()) all << label->text();
    for (const QAbstractButton *button : main.findChildren<QAbstractButton *>()) all << button->text();
    return all;
  };
  const QStringList before = texts();
  ASSERT_TRUE(main.cbxLanguage->isHidden());
  EXPECT_EQ(main.cbxLanguage->currentIndex(), -1);
  EXPECT_EQ(main.cbxLanguage->placeholderText(), "Select language...");
  ASSERT_EQ(main.cbxLanguage->count(), 3);
  for (const auto &[index, code] : {std::pair{1, u"RU"}, std::pair{2, u"ES"}, std::pair{0, u"EN"}}) {
    main.cbxLanguage->setCurrentIndex(index);
    emit main.cbxLanguage->activated(index);
    EXPECT_EQ(main.CommonDatas->Language(), code);
    EXPECT_EQ(texts(), before);
  }
  // No tables are built in: the texts stay empty.
  ASSERT_TRUE(main.LangStrings);
  EXPECT_TRUE(main.LangStrings->InterfaceStrings.empty());
  EXPECT_TRUE(main.LangStrings->MessageStrings.empty());
  EXPECT_FALSE(TFormMain::LanguageTable("EN_LANG_Interface"));
  EXPECT_TRUE(app.Prompt->Messages.empty());
}

} // namespace
