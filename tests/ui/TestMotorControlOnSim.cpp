// The direct motor control page and the driver parameter panel end to end: the real widgets
// clicked as a user clicks them, the real Modbus facade and device state on a pseudo-terminal,
// the simulated driver at the far end, and the driver's request log checked request by request
// (function, address, quantity, data, in order).
//
// The replies are dispatched on the Qt thread (TQtMainThreadDispatch), as in the application,
// so the page, the device-state setters and the test all run on that one thread; the test waits
// for conditions with deadlines while the event loop runs.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "../link/LinkTestSupport.h"
#include "DirectCommandRecorder.h"
#include "QtMainThreadDispatch.h"
#include "SimMotion.h"
#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"

namespace {

namespace fs = std::filesystem;
using motortest::Click;
using TRequests = std::vector<std::string>;

// ---- Requests as the driver logs them ----------------------------------------------------------

std::string Hex(unsigned value, int digits) {
  // Zero-pads to the given width in upper-case hex, so Hex(0x5000, 4) gives "5000" and Hex(7, 2)
  // gives "07"; the 16-byte buffer holds any 32-bit value at these widths.
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Renders one logged request in the same shape the expectation builders produce, so the two can be
// compared as plain strings; the data bytes follow one space in logged order, e.g. a 32-bit write
// of 250 logs as "fn16 500E x2 00FA0000".
std::string Text(const TSimRequest &r) {
  // Only the address is hex; function and count stay decimal, so a coil write reads "fn5 5100 x1
  // FF00".
  std::string text = "fn" + std::to_string(r.Function) + " " + Hex(r.Address, 4) + " x" + std::to_string(r.Count);
  if (!r.Data.empty()) {
    text += " ";
    for (uint8_t b : r.Data) text += Hex(b, 2);
  }
  return text;
}

// Expected requests, written from the driver's register description.
const std::string RunCheck = "fn2 F001 x1"; // every direct command reads RUN/STOP first
// A read carries no data, so it matches a logged read only when the count agrees too; the 32-bit
// registers need count 2.
std::string Read(int function, uint16_t address, int count = 1) {
  return "fn" + std::to_string(function) + " " + Hex(address, 4) + " x" + std::to_string(count);
}
// A single-register write: one word, high byte first, so Write(Command, 5) is "fn6 5010 x1 0005".
std::string Write(uint16_t address, uint16_t value) { return "fn6 " + Hex(address, 4) + " x1 " + Hex(value, 4); }
// Two registers, low word first, each word high byte first.
std::string Write32(uint16_t address, int32_t value) {
  // The cast keeps the bit pattern of negative values: -3 becomes 0xFFFFFFFD, which splits into
  // low word FFFD and high word FFFF, giving "fn16 500E x2 FFFDFFFF".
  const auto v = static_cast<uint32_t>(value);
  return "fn16 " + Hex(address, 4) + " x2 " + Hex(v & 0xFFFF, 4) + Hex(v >> 16, 4);
}
// FF00 is the Modbus value that switches a single coil on with function 5.
std::string SetCoil(uint16_t address) { return "fn5 " + Hex(address, 4) + " x1 FF00"; }
// A write and the read that takes it back.
TRequests WriteBack(uint16_t address, uint16_t value) { return {Write(address, value), Read(3, address)}; }
// The 32-bit read-back asks for both words of the pair.
TRequests Write32Back(uint16_t address, int32_t value) { return {Write32(address, value), Read(3, address, 2)}; }
// Coils are read back with function 1, not 3.
TRequests CoilBack(uint16_t address) { return {SetCoil(address), Read(1, address)}; }
// Concatenates the groups in the order given, so an expectation can be written as the run check
// followed by write/read pairs.
TRequests Join(std::initializer_list<TRequests> parts) {
  TRequests all;
  for (const TRequests &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Registers.
constexpr uint16_t MaxSpeed = 0x5000, MinSpeed = 0x5002, Accel = 0x5004, Decel = 0x5005, Position = 0x5006,
                   Micro = 0x5009, Direction = 0x500A, FullStepSpeed = 0x500B, FullStepSwitch = 0x500D,
                   Target = 0x500E, Command = 0x5010, UntilInput = 0x5011, AccCurrent = 0x5012,
                   DecCurrent = 0x5013, RunCurrent = 0x5014, HoldCurrent = 0x5015, MinSpeedAuto = 0x5016,
                   ErrorHandling = 0x5017;
// Coils, not registers: the page and panel set them with function 5 and read them back with
// function 1.
constexpr uint16_t Apply = 0x5100, Torque = 0x5101, HardStop = 0x5102, HardHiz = 0x5103, SlowStop = 0x5104,
                   SlowHiz = 0x5105;

// ---- The window around the page ------------------------------------------------------------------

// The main window's side of the device state: a known hardware key applies its model.
class TStateWindow final : public IDeviceStateWindow {
public:
  // Keeps a reference only, so the descriptions must outlive this window.
  explicit TStateWindow(TDeviceDescriptions &devices) : Devices_(devices) {}
  // This is the path by which the device state switches the current model that the page and the
  // panel read their limits from.
  void ApplyDeviceModel(const TDeviceDescription &description) override { Devices_.SetCurrentDevice(description); }
  // Both close paths count as a disconnect; the command test expects none over all its cases.
  void btnClosePortClick() override { ++Disconnects; }
  void ClosePortAndResetUi() override { ++Disconnects; }
  void HideErrorIndicators() override {}
  void ShowErrorIndicators() override {}
  void ResetStateDisplay() override {}
  // There is no dialog here, so anything asking for one gets null.
  IWindowControls *ComParametersDialog() override { return nullptr; }
  // Public so the tests can read it directly.
  int Disconnects = 0;

private:
  TDeviceDescriptions &Devices_;
};

// What the simulated driver holds before the connect: values that differ from the design
// texts of the page and the panel, so that what shows can only have come from the driver.
struct TDriverSettings {
  // The 32-bit values go to register pairs, the rest to single registers; these values are what
  // the connect test expects to see in every edit and label.
  int32_t MaxSpeed = 1200, MinSpeed = 50, FullStepSpeed = 2000;
  uint16_t Accel = 200, Decel = 300, RunCurrent = 1400, AccCurrent = 1400, DecCurrent = 1400, HoldCurrent = 900;
  // Micro 5 shows as 1/32; ErrorHandling 6 is expected to check the software and command error
  // boxes and leave thermal and data unchecked.
  uint16_t Micro = 5, UntilInput = 2, FullStepSwitch = 0, MinSpeedAuto = 0, ErrorHandling = 6;
};

// Each test builds its own simulator, port folder, link and page in Open and takes them down in
// TearDown; the tests share no state.
class MotorControlOnSim : public ::testing::Test {
protected:
  // The simulator links as COM7 in the test's folder, and the link opens the same number.
  static constexpr int PortNumber = 7;

  // Shared is null when Open failed before creating it; there is then no link to wait for or stop.
  void TearDown() override {
    if (!Shared) return;
    // Waiting for idle first keeps a sequence from being cut off while the threads stop.
    EXPECT_TRUE(WaitUntil([this] { return Idle(); }));
    Shared->StopThreads();
    Shared->SerialPort.ClosePort();
    // Each reset is followed by a pass of the event loop, so work already posted to the Qt thread
    // runs while the objects it reaches still exist.
    QCoreApplication::processEvents();
    ReadPort.reset();
    QCoreApplication::processEvents();
    Shared.reset();
    Page.reset();
    QCoreApplication::processEvents();
    // The dispatcher goes only after everything built on it, since the shared objects were given a
    // reference to it.
    Dispatch.reset();
    // The simulator stops last, once nothing on the link side can still write to it.
    Sim->Stop();
    unsetenv("TVK_PORTS_DIR");
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing in TearDown.
    fs::remove_all(Folder, ec);
  }

  // The driver of that model on COM7 of a port folder of the test's own, in RUN, its motor
  // model on; the link with shrunk time-outs; the page bound to the facade as the main window
  // binds it.
  void Open(const std::string &simModel, const TDriverSettings &settings = {}) {
    // Process id plus a per-process counter gives each test its own folder, even when several test
    // binaries run at once.
    static int counter = 0;
    Folder = fs::temp_directory_path() /
             ("tvk-motor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(Folder);
    // The port folder is passed through the environment; TearDown unsets it again.
    setenv("TVK_PORTS_DIR", Folder.c_str(), 1);
    Sim = std::make_unique<TSimDriver>(1);
    ASSERT_TRUE(Sim->IsOpen());
    // The model name is streamed into the failure message, so a bad name shows which one.
    ASSERT_TRUE(LoadModelImage(*Sim, simModel)) << simModel;
    using enum TSimSpace;
    // Every register is seeded before the simulator starts, so the first reply at connect already
    // carries these values.
    Sim->SetRegister32(HoldingRegisters, MaxSpeed, static_cast<uint32_t>(settings.MaxSpeed));
    Sim->SetRegister32(HoldingRegisters, MinSpeed, static_cast<uint32_t>(settings.MinSpeed));
    Sim->SetRegister32(HoldingRegisters, FullStepSpeed, static_cast<uint32_t>(settings.FullStepSpeed));
    Sim->SetRegister(HoldingRegisters, Accel, settings.Accel);
    Sim->SetRegister(HoldingRegisters, Decel, settings.Decel);
    Sim->SetRegister(HoldingRegisters, RunCurrent, settings.RunCurrent);
    Sim->SetRegister(HoldingRegisters, AccCurrent, settings.AccCurrent);
    Sim->SetRegister(HoldingRegisters, DecCurrent, settings.DecCurrent);
    Sim->SetRegister(HoldingRegisters, HoldCurrent, settings.HoldCurrent);
    Sim->SetRegister(HoldingRegisters, Micro, settings.Micro);
    Sim->SetRegister(HoldingRegisters, UntilInput, settings.UntilInput);
    Sim->SetRegister(HoldingRegisters, FullStepSwitch, settings.FullStepSwitch);
    Sim->SetRegister(HoldingRegisters, MinSpeedAuto, settings.MinSpeedAuto);
    Sim->SetRegister(HoldingRegisters, ErrorHandling, settings.ErrorHandling);
    // RUN, so the run check that precedes each direct command passes until a test sets STOP.
    SetSimRunState(*Sim, true);
    // Motion makes the simulated motor move, which the motion test relies on for position and
    // status changes.
    Sim->EnableMotion();
    // The link path is the folder plus COM and the port number, the same name the link side opens
    // below.
    ASSERT_TRUE(Sim->LinkAs(Folder / ("COM" + std::to_string(PortNumber))));
    Sim->Start();

    // Nothing here waits for a time-out to run out: a generous one costs no time and keeps a
    // busy machine, where the Qt thread that parses the replies may lag, from retrying a request.
    Common.SetComPortTimeoutRead(10);
    Common.SetComPortTimeoutHandle(20);
    Common.SetResponseHandleTimeout1(970);
    Common.SetCycleReadDelay(50);
    // With three attempts, a lost reply is retried rather than failing the request at once.
    Common.SetSendAttempts(3);

    // The dispatcher is made before the shared objects because they keep a reference to it.
    Dispatch = std::make_unique<TQtMainThreadDispatch>();
    // Common, Log, LinkPrompt and Window are members declared before Shared, so they exist for its
    // whole life.
    Shared = std::make_unique<TSharedObjects>(Common, *Dispatch, Log, LinkPrompt, Window);
    ReadPort = std::make_unique<TReadPortThread>(*Shared);
    // Bytes read from the port go to the read-port thread's handler, which the replies reach the
    // facade through.
    Shared->SerialPort.SetOnRead(ReadPort->ReceiveHandler());
    // A close request from the window recorder closes the real port.
    Window.OnClosePort = [this] { Shared->SerialPort.ClosePort(); };

    Devices.LoadDeviceDescriptions();
    TModBus &modBus = ModBus();
    modBus.SetDeviceDescriptions(&Devices);
    // The slave address is fixed at 1 for every request.
    modBus.SetSlaveAddressSource([] { return uint8_t{1}; });

    // Messages the page shows land in Prompt.Messages, which the cases compare with.
    Page = std::make_unique<TMotorControlPage>(Prompt);
    Controls = std::make_unique<motortest::TNamedControls>(*Page);
    StateWindow = std::make_unique<TStateWindow>(Devices);
    // Binds the device state to the page's named controls and this test's window, as the main
    // window does; from then on a recognized hardware key switches the current model.
    modBus.BindDeviceState(*Controls, *StateWindow, Prompt, Devices);
    // Each reply is parsed by the facade on the thread the dispatcher uses, the Qt thread, so the
    // page and the test see its results in order.
    Shared->Hooks.DispatchResponse = [this](uint16_t) { DispatchResponse(ModBus(), ModBus(), Common); };
    Page->SetCommandSink(&modBus);
    Page->SetDeviceSource([this] { return Devices.CurrentDevice(); });
    // The page asks for the drive state when it needs it, so what it shows follows the last poll.
    Page->SetDriveStateSource([this] { return DriveStateOf(ModBus()); });
    Page->SetGoUntilCommandStore([this](uint8_t code) { ModBus().SetGoUntilCommand(code); });
    // Showing the page and waiting until it is exposed lets key clicks and button clicks reach
    // real, visible widgets.
    Page->resize(1500, 900);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));

    // The port opens only after the page is bound, so no reply arrives before there is a page to
    // show it.
    OpenLinkPort(Shared->SerialPort, PortNumber);
    ASSERT_TRUE(Shared->SerialPort.IsOpen());
  }

  // The connect chain, then one status poll (which reports RUN and uncovers the page); the
  // request log and the messages start empty afterwards.
  void Connect() {
    // Clears any motion command the page holds before the connect chain starts.
    Page->ResetMotionCommand();
    ASSERT_TRUE(ModBus().GetVersionInfo());
    // The recorded RefreshBreakPoints call marks the end of the connect chain; the longer deadline
    // allows for the whole chain.
    ASSERT_TRUE(WaitUntil([this] { return Window.Has("RefreshBreakPoints") && Idle(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(Poll());
    // The page is uncovered only after the poll reported RUN, so a hidden warning here shows the
    // poll was parsed.
    ASSERT_TRUE(Page->pnlWarningLabel->isHidden());
    // Clearing after the poll means every test's log begins with its own first request.
    Sim->ClearRequests();
    Prompt.Messages.clear();
  }

  // One round of the status poll, as the poll timer submits it.
  void Poll() {
    // Waiting for idle before submitting keeps the poll from overlapping a running sequence, and
    // waiting after it means its reply has been parsed.
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    ASSERT_TRUE(ModBus().SubmitRegisterRequest(false, 1, Devices.CurrentDevice()->StatePollList, false, "poll"));
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  }
  // Polls until the condition holds.
  bool PollUntil(const std::function<bool()> &condition) {
    // A fatal failure inside Poll only returns from Poll, so the loop checks for one and stops
    // instead of polling on until the deadline.
    QDeadlineTimer deadline(5000);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      Poll();
      if (::testing::Test::HasFatalFailure()) return false;
    }
    return true;
  }

  TModBus &ModBus() { return Shared->ModBus; }
  TParameterPanel &Panel() { return *Page->Panel(); }

  // No sequence runs or waits, and what the sequences posted has run.
  bool Idle() {
    // The thread pointers are read under the shared lock because the link threads set and clear
    // them.
    bool idle;
    {
      TCriticalSectionGuard lock(Shared->ThreadLock);
      idle = !Shared->RWRegistersThread && !Shared->PrevRWRegistersThread;
    }
    // Busy and Connecting are checked after the lock, so idle needs no running sequence, no queued
    // one and no connect in progress.
    idle = idle && !ModBus().Busy && !ModBus().Connecting;
    // The extra pass of the event loop runs what the finished sequence posted, so the widgets show
    // its result before the caller looks; calling Idle therefore has this side effect.
    if (idle) QCoreApplication::processEvents();
    return idle;
  }
  // qWait runs the event loop between checks, which the replies need because they are dispatched
  // on this same thread; a plain sleep would stall them until the deadline.
  static bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QTest::qWait(1);
    }
    return true;
  }

  // Converts the simulator's whole log in arrival order, the order the expectations are written
  // in.
  TRequests Requests() const {
    TRequests texts;
    for (const TSimRequest &r : Sim->Requests()) texts.push_back(Text(r));
    return texts;
  }

  // The user types the text into the edit and leaves it with Return.
  static void Type(QLineEdit *edit, const char *text) {
    // Return leaves the edit, which is what lets it clamp or repair its text: 99999 typed this way
    // becomes the model's maximum, while the same kind of value typed with TypeOnly stays as typed
    // and is rejected at the button.
    TypeOnly(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // ... and goes straight to a button.
  static void TypeOnly(QLineEdit *edit, const char *text) {
    // Select and Delete clear the old text by keys, so the edit sees the change as typing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }
  // A track bar to its end (1) or its start (0).
  static void Slide(QSlider *slider, int position) {
    // End and Home move to the slider's ends; the check against position holds because these
    // sliders run from 0 to 1.
    QTest::keyClick(slider, position ? Qt::Key_End : Qt::Key_Home);
    EXPECT_EQ(slider->value(), position);
  }
  static void Check(QCheckBox *box, bool checked) {
    // Clicking, rather than setting the state, fires the same signals a user's click does, and
    // does nothing if the box is already in the wanted state.
    if (box->isChecked() != checked) box->click();
  }
  void ShowPanel() {
    // The button toggles the panel, so it is clicked only when the panel is hidden.
    if (Panel().isHidden()) Click(Page->btnHideShowParametersPanel);
    ASSERT_TRUE(Panel().isVisible());
  }

  // One user action and what the driver must receive for it.
  struct TCase {
    const char *Name;
    std::function<void()> Prepare;
    std::function<QAbstractButton *()> Control;
    TRequests Expected;
    std::string Message; // the message box it shows, if any
  };
  // Runs the cases in order on the one connection.
  void RunCases(const std::vector<TCase> &cases) {
    // Cases share one connection and the widget state each leaves behind, so their order matters;
    // a fatal failure stops the rest.
    for (const TCase &c : cases) {
      SCOPED_TRACE(c.Name);
      ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
      // Log and messages are cleared before Prepare so what Prepare itself sends, if anything,
      // counts against the case.
      Sim->ClearRequests();
      Prompt.Messages.clear();
      if (c.Prepare) c.Prepare();
      ASSERT_NO_FATAL_FAILURE(Click(c.Control()));
      ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
      EXPECT_EQ(Requests(), c.Expected);
      // An empty Message means no message at all, not an empty one.
      EXPECT_EQ(Prompt.Messages, c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
    }
  }

  // The test's own port folder; TearDown removes it.
  fs::path Folder;
  std::unique_ptr<TSimDriver> Sim;
  // Link settings and time-outs, filled in by Open before the shared objects take them.
  TCommonDatas Common;
  TLogRecorder Log;
  TPromptRecorder LinkPrompt;
  TWindowRecorder Window;
  std::unique_ptr<TQtMainThreadDispatch> Dispatch;
  // Owns the port, the facade and the link threads; TearDown resets it before the page.
  std::unique_ptr<TSharedObjects> Shared;
  std::unique_ptr<TReadPortThread> ReadPort;
  TDeviceDescriptions Devices;
  // Records every message the page or panel shows, in order.
  TRecordingPrompt Prompt;
  std::unique_ptr<TMotorControlPage> Page;
  std::unique_ptr<motortest::TNamedControls> Controls;
  std::unique_ptr<TStateWindow> StateWindow;
};

std::string TextOf(const QLineEdit *edit) { return edit->text().toStdString(); }
std::string TextOf(const QLabel *label) { return label->text().toStdString(); }

// The message for a value beyond its register's or the model's range; apply-all appends the
// register name to it.
const std::string OutOfRange = "The value is out of valid range for the device";

// ---- What the connect shows ------------------------------------------------------------------------

TEST_F(MotorControlOnSim, ThePageAndThePanelShowWhatTheDriverReportedAtConnect) {
  // Only the driver can have supplied what shows here, because the seeded values differ from the
  // design texts.
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(Devices.CurrentDevice()->Name, "KOVA-Tovi ver.2");
  const TParameterPanel &panel = Panel();
  EXPECT_EQ(TextOf(panel.EditSettingsMaxSpeed), "1200");
  EXPECT_EQ(TextOf(panel.EditSettingsMinSpeed), "50");
  EXPECT_EQ(TextOf(panel.EditSettingsFullStepSpeed), "2000");
  EXPECT_EQ(TextOf(panel.EditSettingsACCEL), "200");
  EXPECT_EQ(TextOf(panel.EditSettingsDECEL), "300");
  EXPECT_EQ(TextOf(panel.EditSettingsWORK_CURRENT), "1400");
  EXPECT_EQ(TextOf(panel.EditSettingsHOLD_CURRENT), "900");
  // Micro code 5 selects the 1/32 entry.
  EXPECT_EQ(panel.cbxSettingsMicrostepping->currentText().toStdString(), "1/32");
  // The go-until input index equals the seeded UntilInput of 2.
  EXPECT_EQ(panel.cbxSettingsGOUNTIL_INPUT->currentIndex(), 2);
  EXPECT_EQ(panel.sliderFS_SW_EN->value(), 1);    // the driver reports full-step switching off
  EXPECT_EQ(panel.sliderCMIN_SPD_EN->value(), 1); // ... and the automatic minimum speed off
  // ErrorHandling 6 checks exactly the software and command boxes.
  EXPECT_FALSE(panel.chbxThermal_Error->isChecked());
  EXPECT_TRUE(panel.chbxSoftware_error->isChecked());
  EXPECT_TRUE(panel.chbxCMD_Error->isChecked());
  EXPECT_FALSE(panel.chbxData_Error->isChecked());
  // The label names the acceleration and deceleration currents together because all three currents
  // were seeded equal; with differing values it shows the work current alone.
  EXPECT_EQ(TextOf(panel.lblSettingsWORK_CURRENT), "Work current = ACC/DEC current = 1400");
  EXPECT_EQ(TextOf(panel.lblSettingsMICRO), "Microstepping: 1/32");
  EXPECT_EQ(TextOf(Page->EditMaxSpeed), "1200");
  // The page's own maximum speed display follows the same 32-bit register as the panel.
  EXPECT_EQ(TextOf(Page->pnlRun_Max_Speed), "1200 pulses/sec");
  EXPECT_EQ(TextOf(Page->editRun_Accel), "Acceleration = 200");
  EXPECT_EQ(TextOf(Page->editRun_Decel), "Deceleration = 300");
  // The minimum speed label shows the seeded 50, not a design text.
  EXPECT_EQ(TextOf(Page->lblMinSpeed), "MIN_SPEED = 50");
}

// ---- Every command of the page -----------------------------------------------------------------------

TEST_F(MotorControlOnSim, EachCommandOfThePageWritesItsRegistersInOrder) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Every command here first reads the RUN/STOP input; the move commands then write direction,
  // target and command code and set the apply coil, while the speed, acceleration and deceleration
  // buttons write and read back their register.
  TMotorControlPage &p = *Page;
  // Command codes as expected: run 0, move 1, shortest way 2, go to 3, home 4; go-until sends 5,
  // 8, 9 or 10 from its sliders. Speed steps are 100, so 3000 goes to 3100 and back; acceleration
  // and deceleration steps are 1. A rejected value sends nothing, not even the run check.
  const std::vector<TCase> cases = {
      {"move forward", [&] { Type(p.editMoveValue, "250"); }, [&] { return p.btnMoveForward; },
       {RunCheck, Write(Direction, 1), Write32(Target, 250), Write(Command, 1), SetCoil(Apply)}},
      {"move backward", [&] { Type(p.editMoveValue, "-3"); }, [&] { return p.btnMoveBackward; },
       {RunCheck, Write(Direction, 0), Write32(Target, -3), Write(Command, 1), SetCoil(Apply)}},
      {"go to a coordinate forward", [&] { Type(p.EditMoveCoordinate, "777"); },
       [&] { return p.BtnGotoCoordinateForward; },
       {RunCheck, Write(Direction, 1), Write32(Target, 777), Write(Command, 3), SetCoil(Apply)}},
      {"go to a coordinate backward", [&] { Type(p.EditMoveCoordinate, "-777"); },
       [&] { return p.BtnGotoCoordinateBackward; },
       {RunCheck, Write(Direction, 0), Write32(Target, -777), Write(Command, 3), SetCoil(Apply)}},
      {"go to a coordinate the shortest way",
       [&] {
         // Checking shortest way hides the backward button, and the command then carries no
         // direction write.
         Type(p.EditMoveCoordinate, "100000");
         Click(p.chbxMoveShortestWay);
         EXPECT_TRUE(p.BtnGotoCoordinateBackward->isHidden());
       },
       [&] { return p.BtnGotoCoordinateForward; }, {RunCheck, Write32(Target, 100000), Write(Command, 2), SetCoil(Apply)}},
      {"go home forward",
       [&] {
         // The second click unchecks it again, so the following cases see both buttons.
         Click(p.chbxMoveShortestWay);
         EXPECT_TRUE(p.BtnGotoCoordinateBackward->isVisible());
       },
       [&] { return p.btnGoHomeForward; }, {RunCheck, Write(Direction, 1), Write(Command, 4), SetCoil(Apply)}},
      {"go home backward", {}, [&] { return p.btnGoHomeBackward; },
       {RunCheck, Write(Direction, 0), Write(Command, 4), SetCoil(Apply)}},
      {"go until X3: rising edge, smooth stop, level checked", [&] { p.cbxSW_Input->setCurrentIndex(3); },
       [&] { return p.btnGoUntil; }, {RunCheck, Write(UntilInput, 3), Write(Command, 5), SetCoil(Apply)}},
      {"go until X0: rising edge, hard stop, no level check",
       [&] {
         // The sliders keep their positions into the next cases: the X7 cases start from hard stop
         // and no level check.
         p.cbxSW_Input->setCurrentIndex(0);
         Slide(p.sliderSettingsSmoothHardStop, 1);
         Slide(p.sliderSettingsCheckInputState, 1);
       },
       [&] { return p.btnGoUntil; }, {RunCheck, Write(UntilInput, 0), Write(Command, 8), SetCoil(Apply)}},
      {"go until X7: falling edge, level checked",
       [&] {
         // A falling edge hides the stop-kind slider; code 9 is expected with level checking on,
         // code 10 with it off.
         p.cbxSW_Input->setCurrentIndex(7);
         Slide(p.sliderSettingsRisingFallingEdge, 1);
         Slide(p.sliderSettingsCheckInputState, 0);
         EXPECT_TRUE(p.sliderSettingsSmoothHardStop->isHidden());
       },
       [&] { return p.btnGoUntil; }, {RunCheck, Write(UntilInput, 7), Write(Command, 9), SetCoil(Apply)}},
      {"go until X7: falling edge, no level check", [&] { Slide(p.sliderSettingsCheckInputState, 1); },
       [&] { return p.btnGoUntil; }, {RunCheck, Write(UntilInput, 7), Write(Command, 10), SetCoil(Apply)}},
      {"run forward", {}, [&] { return p.btnRunForward; },
       {RunCheck, Write(Direction, 1), Write(Command, 0), SetCoil(Apply)}},
      {"run backward", {}, [&] { return p.btnRunBackward; },
       {RunCheck, Write(Direction, 0), Write(Command, 0), SetCoil(Apply)}},
      // The last poll saw the motor stand, forward: only the direction turns, and is read back.
      {"reverse a standing motor", {}, [&] { return p.btnRunReverse; },
       Join({{RunCheck}, WriteBack(Direction, 0)})},
      {"hard stop", {}, [&] { return p.BtnHardStop; }, {RunCheck, SetCoil(HardStop)}},
      {"hard hiz", {}, [&] { return p.BtnHardHiz; }, {RunCheck, SetCoil(HardHiz)}},
      {"slow stop", {}, [&] { return p.btnSlowSTOP; }, {RunCheck, SetCoil(SlowStop)}},
      {"slow hiz", {}, [&] { return p.btnSlowHiz; }, {RunCheck, SetCoil(SlowHiz)}},
      {"maximum speed", [&] { Type(p.EditMaxSpeed, "3000"); }, [&] { return p.BtnMoveMaxSpeed; },
       Join({{RunCheck}, Write32Back(MaxSpeed, 3000)})},
      // The read-back of the maximum speed is what the speed steps start from.
      {"speed up", [&] { EXPECT_EQ(TextOf(p.pnlRun_Max_Speed), "3000 pulses/sec"); },
       [&] { return p.btnSpeedUp; }, Join({{RunCheck}, Write32Back(MaxSpeed, 3100)})},
      {"speed down", [&] { EXPECT_EQ(TextOf(p.pnlRun_Max_Speed), "3100 pulses/sec"); },
       [&] { return p.btnSpeedDown; }, Join({{RunCheck}, Write32Back(MaxSpeed, 3000)})},
      {"minimum speed", [&] { Type(p.EditMinSpeed, "50"); }, [&] { return p.BtnMoveMinSpeed; },
       Join({{RunCheck}, Write32Back(MinSpeed, 50)})},
      {"acceleration", [&] { Type(p.EditAcceleration, "500"); }, [&] { return p.BtnMoveAccel; },
       Join({{RunCheck}, WriteBack(Accel, 500)})},
      {"acceleration step up", [&] { EXPECT_EQ(TextOf(p.editRun_Accel), "Acceleration = 500"); },
       [&] { return p.UpDownRunACCEL->UpButton(); }, Join({{RunCheck}, WriteBack(Accel, 501)})},
      {"deceleration", [&] { Type(p.EditDeceleration, "600"); }, [&] { return p.btnMoveDecel; },
       Join({{RunCheck}, WriteBack(Decel, 600)})},
      {"deceleration step down", [&] { EXPECT_EQ(TextOf(p.editRun_Decel), "Deceleration = 600"); },
       [&] { return p.UpDownRunDECEL->DownButton(); }, Join({{RunCheck}, WriteBack(Decel, 599)})},
      {"acceleration above the register's 1000", [&] { Type(p.EditAcceleration, "1001"); },
       [&] { return p.BtnMoveAccel; }, {}, OutOfRange},
      {"a maximum speed with a letter repairs itself to the minimum",
       [&] {
         // Leaving the edit repairs the invalid text to the lowest speed it accepts, 8, and that
         // is what the button then writes.
         Type(p.EditMaxSpeed, "12x");
         // At 8, a step down would go below that lowest speed, so the next case expects nothing
         // sent and no message.
         EXPECT_EQ(TextOf(p.EditMaxSpeed), "8");
       },
       [&] { return p.BtnMoveMaxSpeed; }, Join({{RunCheck}, Write32Back(MaxSpeed, 8)})},
      {"speed down below the minimum", {}, [&] { return p.btnSpeedDown; }, {}},
      {"a displacement that is no number", [&] { Type(p.editMoveValue, "12a"); }, [&] { return p.btnMoveForward; },
       {}, "Check parameter"},
      {"the displacement's up-down sends nothing",
       [&] { Type(p.editMoveValue, "41"); }, [&] { return p.UpDownMoveValue->UpButton(); }, {}},
  };
  // Each case above runs on the connection the previous one left.
  RunCases(cases);
  // The up-down of the displacement only changed the edit, 41 to 42, without sending anything.
  EXPECT_EQ(TextOf(p.editMoveValue), "42");
  // No case, including the rejected ones, led to a disconnect.
  EXPECT_EQ(StateWindow->Disconnects, 0);
}

// ---- Every parameter of the panel -------------------------------------------------------------------

TEST_F(MotorControlOnSim, EachParameterOfThePanelWritesAndReadsBackItsRegisters) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The panel starts hidden or shown depending on its button, so it is made visible before its
  // buttons are clicked.
  ASSERT_NO_FATAL_FAILURE(ShowPanel());
  TParameterPanel &p = Panel();
  // Each setting follows the run check with a write and its read-back. The work current writes
  // run, acceleration and deceleration currents, then sets and reads back the torque coil; the
  // holding current sets that coil too. The combo index is not the code: index 6 writes 7, index 7
  // writes 8, index 0 writes 0.
  const std::vector<TCase> cases = {
      {"maximum speed", [&] { Type(p.EditSettingsMaxSpeed, "2000"); }, [&] { return p.btnSettingsMaxSpeed; },
       Join({{RunCheck}, Write32Back(MaxSpeed, 2000)})},
      {"minimum speed", [&] { Type(p.EditSettingsMinSpeed, "20"); }, [&] { return p.btnSettingsMinSpeed; },
       Join({{RunCheck}, Write32Back(MinSpeed, 20)})},
      {"full-step speed", [&] { Type(p.EditSettingsFullStepSpeed, "5000"); },
       [&] { return p.btnSettingsSetFSSPEED; }, Join({{RunCheck}, Write32Back(FullStepSpeed, 5000)})},
      {"acceleration", [&] { Type(p.EditSettingsACCEL, "300"); }, [&] { return p.btnSettingsACCEL; },
       Join({{RunCheck}, WriteBack(Accel, 300)})},
      {"deceleration", [&] { Type(p.EditSettingsDECEL, "400"); }, [&] { return p.btnSettingsDECEL; },
       Join({{RunCheck}, WriteBack(Decel, 400)})},
      {"automatic minimum speed off", [&] { Slide(p.sliderCMIN_SPD_EN, 1); },
       [&] { return p.btnSettingsSetCMINSpeed; }, Join({{RunCheck}, WriteBack(MinSpeedAuto, 0)})},
      {"automatic minimum speed on", [&] { Slide(p.sliderCMIN_SPD_EN, 0); },
       [&] { return p.btnSettingsSetCMINSpeed; }, Join({{RunCheck}, WriteBack(MinSpeedAuto, 1)})},
      {"full-step switching off", [&] { Slide(p.sliderFS_SW_EN, 1); }, [&] { return p.btnSettingsEN_FS_Speed; },
       Join({{RunCheck}, WriteBack(FullStepSwitch, 0)})},
      {"full-step switching on", [&] { Slide(p.sliderFS_SW_EN, 0); }, [&] { return p.btnSettingsEN_FS_Speed; },
       Join({{RunCheck}, WriteBack(FullStepSwitch, 1)})},
      {"work current: all three currents, then torque", [&] { Type(p.EditSettingsWORK_CURRENT, "1000"); },
       [&] { return p.btnSettingsWorkCurrent; },
       Join({{RunCheck}, WriteBack(RunCurrent, 1000), WriteBack(AccCurrent, 1000), WriteBack(DecCurrent, 1000),
             CoilBack(Torque)})},
      {"holding current, then torque", [&] { Type(p.EditSettingsHOLD_CURRENT, "800"); },
       [&] { return p.btnSettingsHoldCurrent; }, Join({{RunCheck}, WriteBack(HoldCurrent, 800), CoilBack(Torque)})},
      {"microstepping 1/128 is code 7", [&] { p.cbxSettingsMicrostepping->setCurrentIndex(6); },
       [&] { return p.btnSettingsMicrostep; }, Join({{RunCheck}, WriteBack(Micro, 7)})},
      {"microstepping 1/256 is code 8", [&] { p.cbxSettingsMicrostepping->setCurrentIndex(7); },
       [&] { return p.btnSettingsMicrostep; }, Join({{RunCheck}, WriteBack(Micro, 8)})},
      {"microstepping 1/1", [&] { p.cbxSettingsMicrostepping->setCurrentIndex(0); },
       [&] { return p.btnSettingsMicrostep; }, Join({{RunCheck}, WriteBack(Micro, 0)})},
      {"go-until input", [&] { p.cbxSettingsGOUNTIL_INPUT->setCurrentIndex(5); },
       [&] { return p.btnSettingsGoUntil; }, Join({{RunCheck}, WriteBack(UntilInput, 5)})},
      {"de-energize on thermal and data errors",
       [&] {
         // Thermal and data checked alone give 9, where software and command alone gave 6 at
         // connect.
         Check(p.chbxThermal_Error, true);
         Check(p.chbxSoftware_error, false);
         Check(p.chbxCMD_Error, false);
         Check(p.chbxData_Error, true);
       },
       [&] { return p.sBitBtn3; }, Join({{RunCheck}, WriteBack(ErrorHandling, 9)})},
      {"a work current above the model's, not left", [&] { TypeOnly(p.EditSettingsWORK_CURRENT, "1501"); },
       [&] { return p.btnSettingsWorkCurrent; }, {}, OutOfRange},
      {"a holding current that is no number", [&] { TypeOnly(p.EditSettingsHOLD_CURRENT, "abc"); },
       [&] { return p.btnSettingsHoldCurrent; }, {}},
      {"a work current above the model's, left: held at the maximum",
       [&] {
         // With Return the edit holds the value at this model's 1500, while 1501 without Return
         // reached the button and was rejected.
         Type(p.EditSettingsWORK_CURRENT, "99999");
         // The edit itself shows the clamped value, which is what then goes to all three currents.
         EXPECT_EQ(TextOf(p.EditSettingsWORK_CURRENT), "1500");
       },
       [&] { return p.btnSettingsWorkCurrent; },
       Join({{RunCheck}, WriteBack(RunCurrent, 1500), WriteBack(AccCurrent, 1500), WriteBack(DecCurrent, 1500),
             CoilBack(Torque)})},
  };
  // The last case leaves all three currents at 1500, which the label checks below depend on.
  RunCases(cases);
  // The driver holds what was written, and the read-backs show it.
  EXPECT_EQ(Sim->Value(TSimSpace::HoldingRegisters, ErrorHandling), 9);
  // The labels are updated from the read-backs, so they show the last written values: microstep 0,
  // input 5, holding 800.
  EXPECT_EQ(TextOf(p.lblSettingsMICRO), "Microstepping: 1/1");
  EXPECT_EQ(TextOf(p.lblSettingsGOUNTIL_INPUT), "Input number for GOUNTIL command: 5");
  EXPECT_EQ(TextOf(p.lblSettingsHOLD_CURRENT), "Holding current = 800");
  // All three currents equal again, so the label names them together.
  EXPECT_EQ(TextOf(p.lblSettingsWORK_CURRENT), "Work current = ACC/DEC current = 1500");
}

// ---- Read parameters, apply all -----------------------------------------------------------------------

TEST_F(MotorControlOnSim, ApplyAllWritesBackWhatTheDriverReported) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_NO_FATAL_FAILURE(ShowPanel());
  TParameterPanel &p = Panel();

  // Someone else changed the driver meanwhile.
  using enum TSimSpace;
  // Values changed behind the application's back, so only a fresh read can bring them to the
  // panel.
  Sim->SetRegister32(HoldingRegisters, MaxSpeed, 4321);
  Sim->SetRegister32(HoldingRegisters, MinSpeed, 77);
  Sim->SetRegister32(HoldingRegisters, FullStepSpeed, 9000);
  Sim->SetRegister(HoldingRegisters, Accel, 11);
  Sim->SetRegister(HoldingRegisters, Decel, 22);
  Sim->SetRegister(HoldingRegisters, AccCurrent, 1200);
  Sim->SetRegister(HoldingRegisters, DecCurrent, 1300);
  Sim->SetRegister(HoldingRegisters, RunCurrent, 1100);
  Sim->SetRegister(HoldingRegisters, HoldCurrent, 600);
  Sim->SetRegister(HoldingRegisters, Micro, 8);
  Sim->SetRegister(HoldingRegisters, FullStepSwitch, 1);
  Sim->SetRegister(HoldingRegisters, MinSpeedAuto, 1);
  Sim->SetRegister(HoldingRegisters, UntilInput, 6);
  Sim->SetRegister(HoldingRegisters, ErrorHandling, 12);

  // Reading all parameters sends reads only, with no run check first.
  Click(p.btnSettingsReadAllParameters);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // One read per register in this order, the 32-bit ones with count 2, ending with the command
  // register.
  EXPECT_EQ(Requests(), (TRequests{Read(3, MaxSpeed, 2), Read(3, MinSpeed, 2), Read(3, FullStepSpeed, 2),
                                   Read(3, Accel), Read(3, Decel), Read(3, AccCurrent), Read(3, DecCurrent),
                                   Read(3, RunCurrent), Read(3, HoldCurrent), Read(3, Micro),
                                   Read(3, FullStepSwitch), Read(3, MinSpeedAuto), Read(3, UntilInput),
                                   Read(3, ErrorHandling), Read(3, Command)}));
  EXPECT_EQ(TextOf(p.EditSettingsMaxSpeed), "4321");
  EXPECT_EQ(TextOf(p.EditSettingsWORK_CURRENT), "1100");
  // Acceleration and deceleration currents now differ from the run current, so the label shows the
  // work current alone.
  EXPECT_EQ(TextOf(p.lblSettingsWORK_CURRENT), "Work current = 1100");
  EXPECT_EQ(p.cbxSettingsMicrostepping->currentText().toStdString(), "1/256");
  // Register value 1 puts these sliders at 0, the opposite end from the connect, where 0 put them
  // at 1.
  EXPECT_EQ(p.sliderFS_SW_EN->value(), 0);
  EXPECT_EQ(p.sliderCMIN_SPD_EN->value(), 0);
  EXPECT_EQ(TextOf(Page->editRun_Accel), "Acceleration = 11");

  Sim->ClearRequests();
  // Apply all writes back what was read, one write and read-back per register, with the torque
  // coil after the holding current.
  Click(p.btnSettingsApplyAllParameters);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // The acceleration and deceleration currents follow the work current.
  EXPECT_EQ(Requests(), Join({{RunCheck}, Write32Back(MaxSpeed, 4321), Write32Back(MinSpeed, 77),
                              Write32Back(FullStepSpeed, 9000), WriteBack(Accel, 11), WriteBack(Decel, 22),
                              WriteBack(AccCurrent, 1100), WriteBack(DecCurrent, 1100), WriteBack(RunCurrent, 1100),
                              WriteBack(HoldCurrent, 600), CoilBack(Torque), WriteBack(Micro, 8),
                              WriteBack(FullStepSwitch, 1), WriteBack(MinSpeedAuto, 1), WriteBack(UntilInput, 6),
                              WriteBack(ErrorHandling, 12)}));
  EXPECT_TRUE(Prompt.Messages.empty());

  // A value beyond its register names the register and sends nothing.
  Sim->ClearRequests();
  // 2000 is above the acceleration register's 1000; without Return the edit keeps it.
  TypeOnly(p.EditSettingsACCEL, "2000");
  Click(p.btnSettingsApplyAllParameters);
  // The range check happens before anything is queued, so the page is idle right after the click.
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{OutOfRange + ": SET_ACCEL"}));
  Prompt.Messages.clear();
  // With acceleration still at 2000 and deceleration empty, the message is the invalid-parameter
  // one, so an unparsable field is reported ahead of a value out of range.
  TypeOnly(p.EditSettingsDECEL, "");
  Click(p.btnSettingsApplyAllParameters);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Prompt.Messages, (std::vector<std::string>{"One of the parameters is invalid"}));
}

// ---- A model without the registers --------------------------------------------------------------------

TEST_F(MotorControlOnSim, RegistersTheModelLacksSendNothingAndShowNothing) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_NO_FATAL_FAILURE(ShowPanel());
  // Its map holds the maximum speed and the two direction rows only.
  Devices.SetCurrentDevice(motortest::SmallModel());
  TMotorControlPage &p = *Page;
  TParameterPanel &panel = Panel();
  // Commands whose registers the small model lacks; each must stay silent, with no run check and
  // no message.
  const std::vector<QAbstractButton *> silent = {
      p.btnMoveForward, p.btnMoveBackward, p.BtnGotoCoordinateForward, p.BtnGotoCoordinateBackward,
      p.btnGoHomeForward, p.btnGoHomeBackward, p.btnGoUntil, p.btnRunForward, p.btnRunBackward,
      p.BtnHardStop, p.BtnHardHiz, p.btnSlowSTOP, p.btnSlowHiz, p.UpDownRunACCEL->UpButton(),
      p.UpDownRunDECEL->DownButton(), p.BtnMoveMinSpeed, p.BtnMoveAccel, p.btnMoveDecel,
      panel.btnSettingsMinSpeed, panel.btnSettingsSetFSSPEED, panel.btnSettingsACCEL, panel.btnSettingsDECEL,
      panel.btnSettingsSetCMINSpeed, panel.btnSettingsEN_FS_Speed, panel.btnSettingsWorkCurrent,
      panel.btnSettingsHoldCurrent, panel.btnSettingsMicrostep, panel.btnSettingsGoUntil, panel.sBitBtn3,
      panel.btnSettingsApplyAllParameters};
  for (QAbstractButton *button : silent) {
    SCOPED_TRACE(button->objectName().toStdString());
    // Idle is checked right after each click because a silent button queues nothing.
    ASSERT_NO_FATAL_FAILURE(Click(button));
    EXPECT_TRUE(Idle());
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Prompt.Messages.empty());

  // What it has goes out; the read leaves out what it lacks.
  const std::vector<TCase> cases = {
      {"maximum speed", [&] { Type(p.EditMaxSpeed, "2500"); }, [&] { return p.BtnMoveMaxSpeed; },
       Join({{RunCheck}, Write32Back(MaxSpeed, 2500)})},
      {"read parameters", {}, [&] { return panel.btnSettingsReadAllParameters; }, {Read(3, MaxSpeed, 2)}},
  };
  RunCases(cases);
}

// ---- A driver in STOP ------------------------------------------------------------------------------

TEST_F(MotorControlOnSim, ADriverInStopTakesOnlyTheErrorHandling) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_NO_FATAL_FAILURE(ShowPanel());
  // The driver went to STOP since the last poll: the run check stops the move.
  SetSimRunState(*Sim, false);
  Type(Page->editMoveValue, "100");
  Click(Page->btnMoveForward);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // The run check reads STOP and nothing follows it.
  EXPECT_EQ(Requests(), (TRequests{RunCheck}));
  // The run state it read covers the page.
  EXPECT_TRUE(Page->pnlWarningLabel->isVisible());
  EXPECT_FALSE(Page->btnMoveForward->isEnabled());
  EXPECT_FALSE(Panel().sBitBtn3->isEnabled());

  // The error handling is written whatever the run state.
  SetSimRunState(*Sim, true);
  ASSERT_NO_FATAL_FAILURE(Poll());
  ASSERT_TRUE(Page->pnlWarningLabel->isHidden());
  // STOP again without a poll: the page stays uncovered, but the next run check reads STOP.
  SetSimRunState(*Sim, false);
  Sim->ClearRequests();
  Check(Panel().chbxCMD_Error, false);
  Check(Panel().chbxSoftware_error, false);
  Check(Panel().chbxThermal_Error, true);
  Click(Panel().sBitBtn3);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // The run check still goes first, and the error handling is written and read back whatever it
  // read.
  EXPECT_EQ(Requests(), Join({{RunCheck}, WriteBack(ErrorHandling, 1)}));
  // Thermal alone is 1.
  EXPECT_EQ(Sim->Value(TSimSpace::HoldingRegisters, ErrorHandling), 1);
  // The run check's STOP reading covered the page again.
  EXPECT_TRUE(Page->pnlWarningLabel->isVisible());
}

// ---- The motion -------------------------------------------------------------------------------------

TEST_F(MotorControlOnSim, TheStatusFollowsTheMotorAndReverseTurnsARunningMotor) {
  ASSERT_NO_FATAL_FAILURE(Open("KOVA-Tovi ver.2"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  TModBus &m = ModBus();
  // The connect poll found the motor energized and standing.
  EXPECT_EQ(m.MotorStatus, 0x02); // energized, holding

  Click(Page->btnRunForward);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // Running shows as status 0x50, and the speed reaches the seeded maximum of 1200.
  ASSERT_TRUE(PollUntil([&] { return m.AbsPosition > 0 && m.MotorStatus == 0x50 && m.CurrentSpeed == 1200u; }));

  // Running continuously: the reverse turns it round at once, and reads everything back.
  Sim->ClearRequests();
  Click(Page->btnRunReverse);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // A running motor gets direction, command 0 and the apply coil, each read back.
  EXPECT_EQ(Requests(), Join({{RunCheck}, WriteBack(Direction, 0), WriteBack(Command, 0), CoilBack(Apply)}));
  EXPECT_EQ(m.Direction, 0);
  // The position after the turn is the reference that the polls must see decrease from.
  const int32_t turned = m.AbsPosition;
  ASSERT_TRUE(PollUntil([&] { return m.AbsPosition < turned; }));

  // A stop clears the busy bits and the speed.
  Click(Page->BtnHardStop);
  // Polls continue until both the status and the speed report a stand.
  ASSERT_TRUE(PollUntil([&] { return m.MotorStatus == 0x02 && m.CurrentSpeed == 0u; }));
  // The standing position is the start of the 100-step move below.
  const int32_t stood = m.AbsPosition;

  // Standing: the reverse only turns the direction.
  Sim->ClearRequests();
  Click(Page->btnRunReverse);
  ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
  // The last turn left direction 0, so the reverse writes 1 and nothing else.
  EXPECT_EQ(Requests(), Join({{RunCheck}, WriteBack(Direction, 1)}));

  // A move ends at its target and stands again.
  Type(Page->editMoveValue, "100");
  Click(Page->btnMoveForward);
  // The move ends exactly 100 steps further and reports standing again.
  ASSERT_TRUE(PollUntil([&] { return m.AbsPosition == stood + 100 && m.MotorStatus == 0x02; }));

  // A high-impedance stop de-energizes the motor.
  Click(Page->BtnHardHiz);
  ASSERT_TRUE(PollUntil([&] { return m.MotorStatus == 0x03; }));
}

// ---- The model's limits, per model -----------------------------------------------------------------

struct TModelLimits {
  // A model name and its current range as the panel is expected to clamp to.
  const char *Model;
  int CurrentMin, CurrentMax;
};
// Makes gtest print a parameter as its model name in failure messages.
void PrintTo(const TModelLimits &c, std::ostream *os) { *os << c.Model; }

// The fixture as it is, with a model limits parameter.
class MotorControlOnSimPerModel : public MotorControlOnSim, public ::testing::WithParamInterface<TModelLimits> {};

TEST_P(MotorControlOnSimPerModel, EditsAreHeldWithinTheModelsLimitsOnTheWayToTheDriver) {
  // Each instance opens and connects with its own model, which the driver's reply must select.
  const TModelLimits &model = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(model.Model));
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_EQ(Devices.CurrentDevice()->Name, model.Model);
  ASSERT_NO_FATAL_FAILURE(ShowPanel());
  TParameterPanel &p = Panel();
  // The limits become the 16-bit values the current writes carry.
  const auto max = static_cast<uint16_t>(model.CurrentMax), min = static_cast<uint16_t>(model.CurrentMin);
  // The clamping to the model's current limits happens in the edits when Return leaves them; the
  // maximum speed is held at 120000 for every model listed; 70000 stops at the editor's 65535 and
  // is then refused by the register's range.
  const std::vector<TCase> cases = {
      {"work current above the model's", [&] { Type(p.EditSettingsWORK_CURRENT, "99999"); },
       [&] { return p.btnSettingsWorkCurrent; },
       Join({{RunCheck}, WriteBack(RunCurrent, max), WriteBack(AccCurrent, max), WriteBack(DecCurrent, max),
             CoilBack(Torque)})},
      {"holding current below the model's", [&] { Type(p.EditSettingsHOLD_CURRENT, "1"); },
       [&] { return p.btnSettingsHoldCurrent; }, Join({{RunCheck}, WriteBack(HoldCurrent, min), CoilBack(Torque)})},
      {"speed above the model's", [&] { Type(Page->EditMaxSpeed, "200000"); }, [&] { return Page->BtnMoveMaxSpeed; },
       Join({{RunCheck}, Write32Back(MaxSpeed, 120000)})},
      {"acceleration held at the editor's 65535, beyond the register's 1000",
       [&] {
         Type(p.EditSettingsACCEL, "70000");
         // The edit's own limit applies before the register's range, so the case expects the
         // out-of-range message and no requests.
         EXPECT_EQ(TextOf(p.EditSettingsACCEL), "65535");
       },
       [&] { return p.btnSettingsACCEL; }, {}, OutOfRange},
  };
  // The holding current case leaves its edit at the model's minimum, which the checks below read.
  RunCases(cases);
  // After the cases the edits still show the limits they were held to.
  EXPECT_EQ(TextOf(p.EditSettingsWORK_CURRENT), std::to_string(model.CurrentMax));
  EXPECT_EQ(TextOf(p.EditSettingsHOLD_CURRENT), std::to_string(model.CurrentMin));
}

// The four models and their current limits; the name generator turns each model into the test's
// name.
INSTANTIATE_TEST_SUITE_P(FourModels, MotorControlOnSimPerModel,
                         ::testing::Values(TModelLimits{"KOVA-Tovi ver.2", 150, 1500},
                                           TModelLimits{"KOVA-Tovi ver.3", 150, 1500},
                                           TModelLimits{"KOVA-Brenn", 1000, 4200},
                                           TModelLimits{"KOVA-Cosk", 2800, 8000}),
                         [](const auto &info) {
                           // gtest parameter names may hold only letters, digits and underscores,
                           // so each other character becomes an underscore.
                           std::string name = info.param.Model;
                           for (char &c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

} // namespace
