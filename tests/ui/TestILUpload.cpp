// The upload button of the instruction-list page against the simulated driver: the page's
// submitter wired to the Modbus facade as the main window wires it, a click on "Upload", and
// the driver's program memory holding the listing's instructions as the assembler gives them.
#include <QElapsedTimer>
#include <QRadioButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../link/OpenLinkPort.h"
#include "AssembledProgram.h"
#include "EditorDialogs.h"
#include "MainWindowOnSim.h"
#include "QtMainThreadDispatch.h"
#include "FormMainILEditor.h"
#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitProgramUpload.h"
#include "UnitReadPortThread.h"
#include "UnitSharedObjects.h"

namespace {

using mainwindowtest::TPortFolder;
using mainwindowtest::TRecordingDialogs;

class TQuietLog final : public ILogSink {
public:
  void AddLine(TLogKind kind, const std::string &text) override {
    std::lock_guard lock(Lock_);
    if (kind == TLogKind::Error) Errors_.push_back(text);
  }
  std::vector<std::string> Errors() const {
    std::lock_guard lock(Lock_);
    return Errors_;
  }

private:
  mutable std::mutex Lock_;
  std::vector<std::string> Errors_;
};

// The status panel as the sequence shows its progress and result.
class TStatusPanel final : public IWindowNotifications {
public:
  void ClosePortAndResetUi() override {}
  void RefreshBreakPoints() override {}
  void SetStatePolling(bool) override {}
  void SetStateShapeColor(TColor) override {}
  std::string CommunicationStateCaption() override { return State; }
  void SetCommunicationStateCaption(const std::string &text) override { State = text; }
  void ShowCommunicationResult(const std::string &text, TColor) override { Results.push_back(text); }
  void SetCommandsTransferredCaption(const std::string &text) override { Transferred = text; }
  void SetPortConnectedCaption(const std::string &) override {}
  void SetConnectButtonCaption(const std::string &) override {}
  std::string State;
  std::string Transferred;
  std::vector<std::string> Results;
};

constexpr int Port = 11;

class ILUploadOnSim : public ::testing::Test {
protected:
  void SetUp() override {
    Sim = mainwindowtest::StartSim(Folder, Port, "KOVA-Tovi ver.2");
    Common.SetComPortTimeoutRead(10);
    Common.SetComPortTimeoutHandle(20);
    // A loaded machine can hold the port's reader back: a slower line keeps an answered
    // request from being sent again.
    Common.SetResponseHandleTimeout1(470);
    Common.SetCycleReadDelay(50);
    Common.WriteLog = true;
    Shared = std::make_unique<TSharedObjects>(Common, Dispatch, Log, LinkPrompt, Status);
    ReadPort = std::make_unique<TReadPortThread>(*Shared);
    Shared->SerialPort.SetOnRead(ReadPort->ReceiveHandler());
    OpenLinkPort(Shared->SerialPort, Port);
    ASSERT_TRUE(Shared->SerialPort.IsOpen());

    Devices.LoadDeviceDescriptions();
    Devices.SetCurrentDevice(Devices.DeviceDescriptions()[0]);
    Shared->ModBus.SetDeviceDescriptions(&Devices);
    Shared->ModBus.SetSlaveAddressSource([] { return uint8_t{1}; });

    // As the main window wires its page.
    Page = std::make_unique<TILEditorPage>(PagePrompt, Dialogs);
    Page->SetRenumberDelay(5);
    Page->SetDeviceSource([this] { return Devices.CurrentDevice(); });
    Page->SetUploadSubmitter([this](TRegistersArray rows) {
      return Shared->ModBus.SubmitRegisterRequest(true, Shared->ModBus.SlaveAddress(), rows, true,
                                                  std::string(ProgramUploadLabel));
    });
    Page->btnSendToControllerIL->show();
    Page->pnlRgrProgType->show();
    Page->pnlRgrProgProtection->show();
    Page->resize(900, 400);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
  }

  void TearDown() override {
    Page.reset();
    if (Shared) {
      Dispatch.BeginShutdown(); // no worker is left waiting for the GUI thread
      Shared->StopThreads();
      Shared->SerialPort.ClosePort();
      QTest::qWait(1);
      ReadPort.reset();
      Shared.reset();
    }
    if (Sim) Sim->Stop();
  }

  // Clicks "Upload" and waits until the sequence has ended. The sequence needs the GUI thread
  // until it signals that it is idle, so the wait runs the event loop.
  void ClickUpload() {
    Page->btnSendToControllerIL->click();
    ASSERT_TRUE(WaitUntil([this] { return Shared->EventSequenceIdle.IsSet(); }, 20000));
    Shared->Threads.JoinAll();
    QTest::qWait(1);
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim;
  TQtMainThreadDispatch Dispatch;
  TCommonDatas Common;
  TQuietLog Log;
  TRecordingPrompt LinkPrompt;
  TStatusPanel Status;
  std::unique_ptr<TSharedObjects> Shared;
  std::unique_ptr<TReadPortThread> ReadPort;
  TDeviceDescriptions Devices;
  TRecordingPrompt PagePrompt;
  TRecordingDialogs Dialogs;
  std::unique_ptr<TILEditorPage> Page;
};

} // namespace

TEST_F(ILUploadOnSim, UploadButtonWritesTheListingIntoTheDriver) {
  const std::vector<std::string> lines{"LD X0 // start", "  MOV K5@A3 D10B7", "", "P 5", "; jump back",
                                       "CJ P5", "END"};
  QString text;
  for (const std::string &line : lines) text += QString::fromStdString(line) + QLatin1Char('\n');
  Page->RichEditILP->setPlainText(text);
  Page->rbtServiceProgType->click();
  Page->chbxReadingProtection->click();

  ClickUpload();
  EXPECT_EQ(Status.Results, std::vector<std::string>{"Data transfer result:  successful"});
  EXPECT_EQ(Status.Transferred, "Commands transferred: 5");
  EXPECT_TRUE(Log.Errors().empty());
  EXPECT_TRUE(PagePrompt.Messages.empty());
  EXPECT_TRUE(LinkPrompt.Messages.empty());
  EXPECT_EQ(Sim->ProgramMemory().Lines(TSimProgram::Service), AssembledProgram(lines));
  EXPECT_TRUE(Sim->ProgramMemory().Lines(TSimProgram::Main).empty());
  EXPECT_EQ(Sim->Value(TSimSpace::Coils, 0xF002), 0); // reading protection set
  EXPECT_EQ(Sim->Requests().back().Address, 0xF002);
  // The listing is left as it was.
  EXPECT_EQ(Page->RichEditILP->StdLines(), lines);
}

TEST_F(ILUploadOnSim, AWrongLineSendsNothingToTheDriver) {
  Page->RichEditILP->setPlainText(QStringLiteral("LD X0\nLD X9\nEND"));
  Page->btnSendToControllerIL->click(); // refused at once, before anything is submitted
  EXPECT_EQ(PagePrompt.Messages, std::vector<std::string>{"There is a wrong command in the list: \"LD X9\". Line: 1"});
  EXPECT_EQ(Sim->RequestCount(), 0u);
  EXPECT_TRUE(Status.Results.empty());
  EXPECT_EQ(Sim->ProgramMemory().WritesStarted(), 0);
}
