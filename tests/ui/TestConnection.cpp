#include <ostream>
// The connection panel against simulated drivers: the port list and its scan, connecting to
// each model, the driver's identification, refusals that end the connection, a driver that
// stops answering, and disconnecting.
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <grp.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "../link/LinkTestSupport.h"
#include "AsOtherUser.h"
#include "MainWindowOnSim.h"
#include "PortPermissionNotice.h"
#include "PseudoTerminal.h"
#include "FormMainILEditor.h"
#include "FormMainMotorControl.h"
#include "UnitDeviceDesc.h"
#include "UnitModbusState.h"
#include "UnitRenewComPortList.h"
#include "StartUpPreparation.h"

using namespace mainwindowtest;

namespace {

// Ports 193..256 exist only as links of the port folder, so no device of the machine shows up
// among them.
constexpr int PortA = 231;
constexpr int PortB = 244;

// ---- The scan ------------------------------------------------------------------------------

TEST(ComPortScan, ProbesEveryPortOnceExceptTheOpenOne) {
  std::vector<int> probed;
  const auto found = ScanComPorts(12, [&](int n) {
    probed.push_back(n);
    return n == 3 || n == 256;
  });
  EXPECT_EQ(found, (std::vector<int>{3, 12, 256}));
  EXPECT_EQ(probed.size(), 255u); // 1..256 without 12
  EXPECT_EQ(std::count(probed.begin(), probed.end(), 12), 0);
  EXPECT_EQ(probed.front(), 1);
  EXPECT_EQ(probed.back(), 256);
}

TEST(ComPortScan, StopsAtOnceWhenAsked) {
  int probes = 0;
  const auto found = ScanComPorts(-1, [&](int) { return ++probes <= 2; }, [&] { return probes >= 5; });
  EXPECT_EQ(found, (std::vector<int>{1, 2}));
  EXPECT_EQ(probes, 5);
}

TEST(ComPortScan, ProbeOpensThePortExclusivelyAndLetsItGo) {
  TPortFolder folder;
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.LinkAs(folder.Link(PortA)));
  EXPECT_TRUE(ProbeComPort(PortA));
  EXPECT_TRUE(ProbeComPort(PortA)); // the probe closed it again
  TSerialDevice holder;
  ASSERT_TRUE(holder.Open(folder.Link(PortA).string()));
  EXPECT_FALSE(ProbeComPort(PortA)); // held by someone else
  EXPECT_FALSE(ProbeComPort(PortB)); // no link, no device
}

// ---- A port there but not permitted ---------------------------------------------------------

const std::string PermissionDenied =
    "COM65 (/dev/ttyUSB0): permission denied; add your user to the group dialout and log in again";

// The ports of the machine's table (the folder is empty: port 65 is /dev/ttyUSB0), probed
// through a trial open that answers as the test says for each device; every other device is
// missing. The device's group is dialout.
class PortPermission : public ::testing::Test {
protected:
  std::vector<int> Scan() {
    return ScanComPorts(-1, [this](int n) { return Probe(n); });
  }
  bool Probe(int n) {
    return ProbeComPort(n, &Notice, [this](const std::string &path) {
      const auto answer = Answers.find(path);
      return answer == Answers.end() ? ENOENT : answer->second;
    });
  }
  std::vector<std::string> LogLines() const { return Log.Starting(TLogKind::Error, ""); }

  TPortFolder Folder;
  std::map<std::string, int> Answers;
  std::vector<std::string> GroupsAskedFor;
  TLogRecorder Log;
  std::ostringstream Errors;
  TPortPermissionNotice Notice{Log, Errors, [this](const std::string &path) {
                                 GroupsAskedFor.push_back(path);
                                 return std::string("dialout");
                               }};
};

// Whatever the open answers, a port that does not open is not listed; only a lack of
// permission is told, once, however often the ports are scanned.
TEST_F(PortPermission, OnlyAPortTheUserMayNotOpenIsToldOfAndOnlyOnce) {
  const struct {
    const char *What;
    int Error;
    bool Listed, Told;
  } cases[] = {
      {"opens", 0, true, false},
      {"not permitted", EACCES, false, true},
      {"not permitted", EPERM, false, true},
      {"held by another program", EBUSY, false, false},
      {"missing", ENOENT, false, false},
      {"no line behind it", EIO, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.What) + ", errno " + std::to_string(c.Error));
    TLogRecorder log;
    std::ostringstream errors;
    TPortPermissionNotice notice(log, errors, [](const std::string &) { return std::string("dialout"); });
    const auto probe = [&](int n) {
      return ProbeComPort(n, &notice, [&](const std::string &path) { return path == "/dev/ttyUSB0" ? c.Error : ENOENT; });
    };
    for (int scan = 0; scan < 2; ++scan)
      EXPECT_EQ(ScanComPorts(-1, probe), c.Listed ? std::vector<int>{65} : std::vector<int>{});
    EXPECT_EQ(log.Starting(TLogKind::Error, ""), c.Told ? std::vector<std::string>{PermissionDenied}
                                                        : std::vector<std::string>{});
    EXPECT_EQ(log.Lines().size(), c.Told ? 1u : 0u);
    EXPECT_EQ(errors.str(), c.Told ? PermissionDenied + "\n" : "");
  }
}

// Each device once a run, in the log and on the error stream alike: the start-up scan, the
// scans after it and the list button all probe through the one notice.
TEST_F(PortPermission, EachDeviceIsToldOnceAndAPortThatOpensIsListed) {
  Answers = {{"/dev/ttyS0", 0}, {"/dev/ttyUSB0", EACCES}, {"/dev/ttyUSB1", EBUSY}, {"/dev/ttyACM2", EPERM}};
  EXPECT_EQ(Scan(), std::vector<int>{1});
  EXPECT_EQ(Scan(), std::vector<int>{1});
  EXPECT_FALSE(Probe(65)); // the list button
  const std::vector<std::string> told{
      PermissionDenied,
      "COM131 (/dev/ttyACM2): permission denied; add your user to the group dialout and log in again"};
  EXPECT_EQ(LogLines(), told);
  EXPECT_EQ(Log.Lines().size(), 2u);
  EXPECT_EQ(Errors.str(), told[0] + "\n" + told[1] + "\n");
  EXPECT_EQ(GroupsAskedFor, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM2"}));
}

// A port of the folder is told by the device its link leads to (the one whose group `ls -l`
// shows), however many links lie between; the group asked for is that device's.
TEST_F(PortPermission, APortOfTheFolderIsToldByTheDeviceItsLinkLeadsTo) {
  const std::string link = Folder.Link(PortA).string();
  const fs::path between = Folder.Path / "adapter";
  fs::create_symlink("/dev/null", between);
  fs::create_symlink(between, link);
  Answers = {{link, EACCES}};
  EXPECT_EQ(Scan(), std::vector<int>{});
  EXPECT_EQ(LogLines(), std::vector<std::string>{"COM" + std::to_string(PortA) +
                                                 " (/dev/null): permission denied; add your user to the group "
                                                 "dialout and log in again"});
  EXPECT_EQ(GroupsAskedFor, std::vector<std::string>{"/dev/null"});
}

TEST(PortPermissionText, NamesThePortTheDeviceAndTheGroupToJoin) {
  EXPECT_EQ(PortPermissionText(65, "/dev/ttyUSB0", "dialout"), PermissionDenied);
  EXPECT_EQ(PortPermissionText(3, "/dev/ttyS2", "uucp"),
            "COM3 (/dev/ttyS2): permission denied; add your user to the group uucp and log in again");
  // No group to join (its group may not open the device, or it could not be looked at).
  EXPECT_EQ(PortPermissionText(129, "/dev/ttyACM0", ""), "COM129 (/dev/ttyACM0): permission denied");
}

// The group to join is the device's own, through a link, by number where it has no name; none
// where that group may not both read and write the device.
TEST(DeviceAccessGroup, IsTheGroupOwningTheDeviceWhereItMayReadAndWrite) {
  TPortFolder folder;
  const fs::path file = folder.Path / "device";
  const std::string link = (folder.Path / "COM7").string();
  std::ofstream(file).put('x');
  fs::create_symlink(file, link);
  const group *own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);
  const std::string ownName = own->gr_name;
  const struct {
    mode_t Mode;
    bool Named;
  } modes[] = {{0660, true}, {0666, true}, {0600, false}, {0640, false}, {0620, false}, {0606, false}};
  for (const auto &m : modes) {
    ASSERT_EQ(chmod(file.c_str(), m.Mode), 0);
    EXPECT_EQ(DeviceAccessGroup(file.string()), m.Named ? ownName : "") << std::oct << m.Mode;
    EXPECT_EQ(DeviceAccessGroup(link), m.Named ? ownName : "") << "link, " << std::oct << m.Mode;
  }
  ASSERT_EQ(chmod(file.c_str(), 0660), 0);
  EXPECT_EQ(DeviceAccessGroup((folder.Path / "missing").string()), "");
  const group *dialout = getgrnam("dialout");
  if (geteuid() == 0 && dialout) {
    ASSERT_EQ(chown(file.c_str(), 0, dialout->gr_gid), 0);
    EXPECT_EQ(DeviceAccessGroup(file.string()), "dialout");
    EXPECT_EQ(DeviceAccessGroup(link), "dialout"); // not the link's own
  }
  // A number no group of this machine has.
  gid_t unnamed = 54321;
  while (getgrgid(unnamed)) ++unnamed;
  if (chown(file.c_str(), static_cast<uid_t>(-1), unnamed) == 0) {
    EXPECT_EQ(DeviceAccessGroup(file.string()), std::to_string(unnamed));
  }
}

// A port held by another program stays silent when the device is really opened.
TEST_F(PortPermission, ABusyPortStaysSilent) {
  TPseudoTerminal pty;
  ASSERT_TRUE(pty.LinkAs(Folder.Link(PortA)));
  TSerialDevice holder;
  ASSERT_TRUE(holder.Open(Folder.Link(PortA).string()));
  EXPECT_FALSE(ProbeComPort(PortA, &Notice));
  EXPECT_TRUE(Log.Lines().empty());
  EXPECT_EQ(Errors.str(), "");
}

// For real: a user outside the group the device belongs to (a child dropped from root to
// nobody) probes the ports twice through the real open and the real group: told once to join
// the group, and only that it may not open a device no group may open.
TEST(PortPermissionForReal, AUserOutsideTheDevicesGroupIsToldOnce) {
  const group *dialout = getgrnam("dialout");
  if (!dialout) GTEST_SKIP() << "no group dialout on this machine";
  TPortFolder folder;
  TPseudoTerminal adapter, rootsOnly;
  ASSERT_TRUE(adapter.LinkAs(folder.Link(PortA)));
  ASSERT_TRUE(rootsOnly.LinkAs(folder.Link(PortB)));
  // As a USB adapter: root's and its group's. The other root's alone.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(adapter.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(chmod(adapter.SlavePath().c_str(), 0660), 0);
    ASSERT_EQ(chown(rootsOnly.SlavePath().c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(rootsOnly.SlavePath().c_str(), 0600), 0);
  }
  const auto answer = RunAsNobody([&] {
    TLogRecorder log;
    std::ostringstream errors;
    TPortPermissionNotice notice(log, errors);
    std::string report;
    for (int scan = 0; scan < 2; ++scan)
      for (int port : {PortA, PortB}) report += ProbeComPort(port, &notice) ? "opened\n" : "not opened\n";
    for (const TRecordedLine &line : log.Lines())
      report += (line.Kind == TLogKind::Error ? "log: " : "other log: ") + line.Text + "\n";
    return report + "errors: " + errors.str();
  });
  if (!answer) GTEST_SKIP() << "needs root to run as another user";
  const std::string joinDialout = "COM" + std::to_string(PortA) + " (" + adapter.SlavePath() +
                                  "): permission denied; add your user to the group dialout and log in again\n";
  const std::string denied = "COM" + std::to_string(PortB) + " (" + rootsOnly.SlavePath() + "): permission denied\n";
  EXPECT_EQ(*answer, "not opened\nnot opened\nnot opened\nnot opened\nlog: " + joinDialout + "log: " + denied +
                         "errors: " + joinDialout + denied);
}

// What the window takes at start-up is prepared on a thread of its own while the controls are
// built: the same ports a scan finds, and the four models.
TEST(StartUpPreparation, FindsThePortsOfTheFolderAndLoadsTheModelsOnce) {
  TPortFolder folder;
  const auto sim = StartSim(folder, PortA, "KOVA-Tovi ver.2");
  TLogRecorder log;
  std::ostringstream errors;
  TPortPermissionNotice notice(log, errors);
  TStartUpPreparation preparation(notice);
  TStartUpData data = preparation.Take();
  EXPECT_EQ(std::count(data.PortsPresent.begin(), data.PortsPresent.end(), PortA), 1);
  EXPECT_EQ(std::count(data.PortsPresent.begin(), data.PortsPresent.end(), PortB), 0);
  EXPECT_TRUE(std::is_sorted(data.PortsPresent.begin(), data.PortsPresent.end()));
  ASSERT_TRUE(data.DeviceDescriptions);
  EXPECT_EQ(data.DeviceDescriptions->DeviceDescriptions().size(), static_cast<std::size_t>(DeviceModelCount));
  EXPECT_THROW(preparation.Take(), std::logic_error);
}

// Nobody takes it: the thread is joined all the same.
TEST(StartUpPreparation, IsJoinedWhenNotTaken) {
  TLogRecorder log;
  std::ostringstream errors;
  TPortPermissionNotice notice(log, errors);
  TStartUpPreparation preparation(notice);
}

class Connection : public ::testing::Test {
protected:
  void SetUp() override { App = std::make_unique<TApplication>(); }
  void TearDown() override { App.reset(); }
  TFormMain &Main() { return *App->Main; }
  // Scans again at once and waits until the scan after this call has completed and its list
  // has reached the window.
  void ScanAgain() {
    TRenewComPortList &scan = *Main().ComPortListThread;
    const unsigned before = scan.ScanCount();
    scan.SetScanInterval(50);
    scan.ScanNow();
    TVK_WAIT_UNTIL(scan.ScanCount() >= before + 2, 10000);
    QCoreApplication::processEvents();
  }

  TPortFolder Folder; // before the window: the start-up probe looks into it
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, "KOVA-Tovi ver.2");
  std::unique_ptr<TApplication> App;
};

TEST_F(Connection, StartUpListsTheSimulatedPortAndTheControlsReadNotConnected) {
  EXPECT_TRUE(App->Listed(PortA));
  EXPECT_FALSE(App->Listed(PortB));
  EXPECT_TRUE(Main().ComPortListThread);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect ");
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
  EXPECT_EQ(Main().shpState->BrushColor(), ColorWhite);
  EXPECT_TRUE(Main().lblPortConnected->isHidden());
  EXPECT_TRUE(Main().lblControllerVersion->isHidden());
  EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
}

TEST_F(Connection, APortThatVanishesLeavesTheListAtTheNextScanAndANewOneJoins) {
  ScanAgain();
  ASSERT_TRUE(App->Listed(PortA));
  Sim.reset(); // the link goes with the driver
  auto other = StartSim(Folder, PortB, "base");
  ScanAgain();
  EXPECT_FALSE(App->Listed(PortA));
  EXPECT_TRUE(App->Listed(PortB));
}

TEST_F(Connection, TheOpenPortStaysListedAndIsNotProbed) {
  App->ConnectTo(PortA);
  EXPECT_EQ(Main().ComPortListThread->CurrentPort, PortA);
  // The link is gone, but the port is held open: every scan lists it.
  fs::remove(Folder.Link(PortA));
  ScanAgain();
  EXPECT_TRUE(App->Listed(PortA));
  const auto found = Main().ComPortListThread->FoundPorts();
  EXPECT_NE(std::find(found.begin(), found.end(), PortA), found.end());
  // Renewing the list on the main thread keeps it too, and the button keeps reading Disconnect.
  App->Click(Main().btnRenewComList);
  EXPECT_TRUE(App->Listed(PortA));
  EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");

  App->Click(Main().btnConnectComPort); // disconnects
  EXPECT_EQ(Main().ComPortListThread->CurrentPort, -1);
  ScanAgain();
  EXPECT_FALSE(App->Listed(PortA));
}

TEST_F(Connection, ASameListLeavesTheUsersChoiceAlone) {
  auto other = StartSim(Folder, PortB, "base");
  ScanAgain();
  App->SelectPort(PortB);
  ScanAgain();
  EXPECT_EQ(Main().cbxPortNumber->currentText().toInt(), PortB);
}

TEST_F(Connection, ConnectWithoutAPortOnlyShowsTheLog) {
  Main().cbxPortNumber->clear();
  App->Click(Main().btnConnectComPort);
  EXPECT_TRUE(App->Logs->isVisible());
  EXPECT_FALSE(App->Shared().SerialPort.IsOpen());
  EXPECT_EQ(Sim->RequestCount(), 0u);
}

TEST_F(Connection, APortThatDoesNotOpenReadsNotConnected) {
  TSerialDevice holder; // another program holds the port
  {
    // Not while a probe of the port scan has the port open for a moment.
    std::lock_guard probes(Main().ComPortListThread->ProbeLock());
    ASSERT_TRUE(holder.Open(Folder.Link(PortA).string()));
  }
  App->SelectPort(PortA);
  App->Click(Main().btnConnectComPort);
  EXPECT_FALSE(App->Shared().SerialPort.IsOpen());
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
  EXPECT_EQ(Main().shpState->BrushColor(), ColorWhite);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
  EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
  EXPECT_FALSE(App->Logs->isVisible()); // shown for the attempt, hidden again
  EXPECT_TRUE(App->Prompt->Messages.empty());
}

TEST_F(Connection, ConnectSetsTheLineAndTheControlsThenDisconnectPutsThemBack) {
  Main().UpDownID->setValue(1);
  App->ConnectTo(PortA);
  const TComPort &port = App->Shared().SerialPort;
  EXPECT_EQ(port.PortNumber(), PortA);
  EXPECT_EQ(port.ByteSizeIndex(), 2); // 7 data bits
  EXPECT_EQ(port.Parity(), 2);        // even
  EXPECT_EQ(port.StopBits(), 0);      // 1 stop bit
  EXPECT_EQ(port.BaudIndex(), 12);    // 115200
  EXPECT_EQ(Text(Main().lblPortConnected), "COM" + std::to_string(PortA) + " connected");
  EXPECT_FALSE(Main().lblPortConnected->isHidden());
  EXPECT_FALSE(Main().lblControllerVersion->isHidden());
  EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");
  EXPECT_TRUE(Main().cbxPortNumber->isHidden());
  EXPECT_TRUE(Main().lblComPortSelect->isHidden());
  EXPECT_FALSE(Main().cbxDeviceModel->isEnabled());
  EXPECT_FALSE(App->Logs->isVisible()); // hidden before, hidden after

  // The same button disconnects.
  App->Click(Main().btnConnectComPort);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Text(Main().lblPortConnected).empty());
  EXPECT_TRUE(Main().lblPortConnected->isHidden());
  EXPECT_TRUE(Main().lblControllerVersion->isHidden());
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
  EXPECT_EQ(Main().shpState->BrushColor(), ColorWhite);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
  EXPECT_FALSE(Main().cbxPortNumber->isHidden());
  EXPECT_FALSE(Main().lblComPortSelect->isHidden());
  EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
  EXPECT_EQ(Main().DeviceState().HardwareVersion, 0u);
  EXPECT_EQ(Main().DeviceState().FirmwareVersion, 0u);
  EXPECT_TRUE(App->Prompt->Messages.empty());

  // And connects again.
  App->ConnectTo(PortA);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");
  EXPECT_EQ(Main().DeviceState().HardwareVersion, 0x20001u);
}

TEST_F(Connection, TheSlaveAddressComesFromTheIdFieldAndLeavingItRepairsTheText) {
  Main().UpDownID->setValue(7);
  Sim->SetSlave(7);
  App->ConnectTo(PortA);
  EXPECT_EQ(App->ModBus().SlaveId, 7);
  const auto requests = Sim->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(std::all_of(requests.begin(), requests.end(), [](const TSimRequest &r) { return r.Slave == 7; }));

  Main().EditID->setText(QStringLiteral("12x"));
  Main().EditIDExit();
  EXPECT_EQ(Main().EditID->text(), QString::number(Main().UpDownID->value()));
}

TEST_F(Connection, ChangingTheIdWhileConnectedKeepsTheRepliesAccepted) {
  Main().TimerGetState->setInterval(10);
  App->ConnectTo(PortA);
  // Both ends change the address while no request is on the line; a request to the old
  // address caught between the two would go unanswered.
  Main().TimerGetState->setInterval(60000);
  TVK_WAIT_UNTIL(!App->Shared().RWRegistersThread && !App->ModBus().Busy, 5000);
  Sim->SetSlave(9);
  Main().UpDownID->setValue(9);
  Sim->ClearRequests();
  Main().TimerGetState->setInterval(10);
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 5, 5000);
  EXPECT_EQ(Sim->Requests().back().Slave, 9);
  EXPECT_TRUE(App->Shared().SerialPort.IsOpen());
  EXPECT_TRUE(App->Prompt->Messages.empty());
}

TEST_F(Connection, TheEmbeddedPagesWorkThroughTheFacade) {
  TFormMain &main = Main();
  // The instruction-list page is the tab of its name, with the read-back and debugger buttons.
  const int ilTab = main.sPageControl1->indexOf(main.TabSheetILM);
  ASSERT_GE(ilTab, 0);
  EXPECT_EQ(main.sPageControl1->tabText(ilTab), "Instructions List Mode");
  EXPECT_EQ(main.TabSheetILM, static_cast<QWidget *>(main.ILEditorPage));
  EXPECT_EQ(main.btnReadFromControllerIL->parentWidget(), main.pnlILPToolBar);
  EXPECT_EQ(main.btnDebug->parentWidget(), main.pnlILPToolBar);

  // The direct-control page sends its commands to the driver.
  Sim->SetBit(TSimSpace::DiscreteInputs, 0xF001, true); // RUN
  main.TimerGetState->setInterval(10);
  App->ConnectTo(PortA);
  TVK_WAIT_UNTIL(Text(main.lblRunStop) == "RUN mode", 5000);
  main.TimerGetState->setInterval(60000);
  TVK_WAIT_UNTIL(!App->Shared().RWRegistersThread, 5000);
  Sim->ClearRequests();
  auto *hardStop = main.MotorControlPage->BtnHardStop;
  main.sPageControl1->setCurrentWidget(main.TabSheetKOVA_Modbus_DirectControl);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  App->Click(hardStop);
  TVK_WAIT_UNTIL(Sim->RequestCount() >= 2, 5000);
  const auto requests = Sim->Requests();
  EXPECT_EQ((TRequestKey{requests[0].Function, requests[0].Address, requests[0].Count}), (TRequestKey{2, 0xF001, 1}));
  const TFieldDescr stop = main.DeviceDescriptions->FindFieldDescr("SET_HARD_STOP");
  EXPECT_EQ(requests[1].Function, stop.DC.Func);
  EXPECT_EQ(requests[1].Address, stop.DC.Address);
}

// ---- Identification of each model ---------------------------------------------------------

struct TModelCase {
  const char *Model;
  const char *Versions; // lblControllerVersion
};
void PrintTo(const TModelCase &c, std::ostream *os) { *os << c.Model; }

class ConnectToModel : public ::testing::TestWithParam<TModelCase> {
protected:
  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, GetParam().Model);
  TApplication App;
};

TEST_P(ConnectToModel, IdentifiesTheDriverAndPollsItsRowsRoundRobin) {
  TFormMain &main = *App.Main;
  // Another model is chosen before connecting; the driver decides.
  main.cbxDeviceModel->setCurrentIndex(GetParam().Model == std::string("KOVA-Cosk") ? 0 : 3);
  main.cbxDeviceModelChange();
  // No status request before the connect chain has ended.
  main.TimerGetState->setInterval(60000);
  App.ConnectTo(PortA);

  EXPECT_EQ(main.cbxDeviceModel->currentText().toStdString(), GetParam().Model);
  EXPECT_EQ(main.DeviceDescriptions->CurrentDevice()->Name, GetParam().Model);
  EXPECT_EQ(Text(main.lblControllerVersion), GetParam().Versions);
  EXPECT_FALSE(main.lblControllerVersion->isHidden());
  EXPECT_EQ(Text(main.lblCommunicationState), "Com port ready");
  EXPECT_EQ(main.shpState->BrushColor(), ColorGreen);
  EXPECT_FALSE(main.cbxDeviceModel->isEnabled());
  EXPECT_TRUE(App.Prompt->Messages.empty());
  // The chain read the versions, the map versions and the model's settings.
  const uint32_t regMap = uint32_t{*Sim->Value(TSimSpace::InputRegisters, 0x8008)} << 16 |
                          *Sim->Value(TSimSpace::InputRegisters, 0x8007);
  EXPECT_EQ(main.DeviceState().DeviceRegMapVersion, regMap);

  // Status polling: the rows of the model's poll list, one a tick, in order, then again.
  const TRegistersArray &poll = main.DeviceDescriptions->CurrentDevice()->StatePollList;
  ASSERT_FALSE(poll.empty());
  Sim->ClearRequests();
  main.TimerGetState->setInterval(10);
  const size_t wanted = 2 * poll.size() + 1;
  TVK_WAIT_UNTIL(Sim->RequestCount() >= wanted, 15000);
  const auto requests = Sim->Requests();
  // No tick came before the chain ended, so the poll starts at row 0.
  for (size_t i = 0; i < wanted; ++i) {
    const TRWmbrReg &row = poll[i % poll.size()];
    EXPECT_EQ((TRequestKey{requests[i].Function, requests[i].Address, requests[i].Count}),
              (TRequestKey{row.Func, row.Address, row.Count}))
        << "request " << i << " (" << row.Caption << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, ConnectToModel,
    ::testing::Values(TModelCase{"KOVA-Tovi ver.2", "HW1.2  FW1.10   BL1.3"},
                      TModelCase{"KOVA-Tovi ver.3", "HW2.1  FW1.10   BL1.3"},
                      TModelCase{"KOVA-Brenn", "HW3.1  FW1.10   BL1.3"},
                      TModelCase{"KOVA-Cosk", "HW4.1  FW1.10   BL1.3"}),
    [](const auto &info) {
      std::string name = info.param.Model;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

// ---- Refusals that end the connection -----------------------------------------------------

struct TRefusalCase {
  const char *Model;
  const char *Message;
};
void PrintTo(const TRefusalCase &c, std::ostream *os) { *os << c.Model; }

class RefusedDriver : public ::testing::TestWithParam<TRefusalCase> {
protected:
  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, PortA, GetParam().Model);
  TApplication App;
};

TEST_P(RefusedDriver, ShowsTheMessageClosesThePortAndSendsNothingMore) {
  TFormMain &main = *App.Main;
  App.SelectPort(PortA);
  App.Click(main.btnConnectComPort);
  TVK_WAIT_UNTIL(!App.Shared().SerialPort.IsOpen(), 10000);
  TVK_WAIT_UNTIL(!App.ModBus().Connecting, 5000);
  const size_t sent = Sim->RequestCount();
  // Nothing follows: no further step of the chain, no status request.
  QTest::qWait(400);
  EXPECT_EQ(Sim->RequestCount(), sent);
  ASSERT_EQ(App.Prompt->Messages.size(), 1u) << (App.Prompt->Messages.empty() ? "" : App.Prompt->Messages.back());
  EXPECT_EQ(App.Prompt->Messages[0], GetParam().Message);
  // Only the version step went out.
  for (const TSimRequest &r : Sim->Requests()) {
    EXPECT_EQ(r.Function, 4);
    EXPECT_TRUE(r.Address == 0x8005 || r.Address == 0x8003 || r.Address == 0x8001) << std::hex << r.Address;
  }
  // The version step, ended by the refusal, shows that the connect failed.
  EXPECT_EQ(Text(main.lblCommunicationResult), "Data transfer result: failed ");
  EXPECT_EQ(main.lblCommunicationResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(Text(main.lblCommunicationState), "Not Connected");
  EXPECT_EQ(main.shpState->BrushColor(), ColorWhite);
  EXPECT_EQ(main.btnConnectComPort->text(), "Connect");
  EXPECT_FALSE(main.cbxPortNumber->isHidden());
  EXPECT_TRUE(main.cbxDeviceModel->isEnabled());
  EXPECT_EQ(main.DeviceState().HardwareVersion, 0u);
  EXPECT_EQ(main.DeviceState().FirmwareVersion, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, RefusedDriver,
    ::testing::Values(TRefusalCase{"unknown-hw", "Unknown device. HW version 327681 . DEV_ID=1; HW_VERSION=5"},
                      TRefusalCase{"old-firmware", MsgOutdatedFirmware}),
    [](const auto &info) {
      std::string name = info.param.Model;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// ---- A communication error code -----------------------------------------------------------

TEST_F(Connection, ACommunicationErrorCodeEndsTheConnectionOnlyWhenFreshlyRead) {
  Main().TimerGetState->setInterval(10);
  Sim->SetRegister(TSimSpace::InputRegisters, 0xE003, 5); // the driver reports a Modbus error
  App->ConnectTo(PortA);
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 10000);
  EXPECT_EQ(Main().DeviceState().ModbusErrorCode, 5);

  // The driver cleared its error: the next connection stays, although the user-program error
  // line (read before the codes) comes first.
  Sim->SetRegister(TSimSpace::InputRegisters, 0xE003, 0);
  Sim->ClearRequests();
  App->ConnectTo(PortA);
  EXPECT_EQ(Main().DeviceState().ModbusErrorCode, 0);
  const size_t rows = Main().DeviceDescriptions->CurrentDevice()->StatePollList.size();
  TVK_WAIT_UNTIL(Sim->RequestCount() > 40 + rows, 15000);
  EXPECT_TRUE(App->Shared().SerialPort.IsOpen());
}

// ---- A port number change while connected -------------------------------------------------

TEST_F(Connection, APortNumberChangeWhileConnectedEndsTheConnectionAsADisconnectDoes) {
  App->ConnectTo(PortA);
  TComPort &port = App->Shared().SerialPort;
  port.SetPortNumber(PortB);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not connected");
  EXPECT_TRUE(Main().lblPortConnected->isHidden());
  EXPECT_FALSE(Main().cbxPortNumber->isHidden());
  EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
  EXPECT_TRUE(App->Prompt->Messages.empty());
  // And the next Connect works.
  App->ConnectTo(PortA);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");
}

// ---- A driver that stops answering --------------------------------------------------------

TEST_F(Connection, ADriverThatStopsAnsweringIsDisconnectedAndCanBeConnectedAgain) {
  TCommonDatas &common = *Main().CommonDatas;
  common.SetResponseTimeout(60);
  common.SetTotalTimeout(400);
  Main().TimerGetState->setInterval(20);
  Main().TimerResetStateInfo->setInterval(100);
  App->ConnectTo(PortA);
  // Live data on the display.
  TVK_WAIT_UNTIL(Text(Main().lblStateDirection) == "Direction: forward", 5000);

  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Times = -1;
  Sim->AddFault(silent);
  // The frame thread gives up on its three attempts: the port is closed with the message.
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 10000);
  TVK_WAIT_UNTIL(!App->Prompt->Messages.empty(), 5000);
  // The closing ends the poll sequence at once: it shows its failure, and no row of it goes on
  // to find the port closed ("No connection").
  TVK_WAIT_UNTIL(App->Shared().EventSequenceIdle.IsSet(), 5000);
  QTest::qWait(5);
  EXPECT_EQ(App->Prompt->Messages,
            std::vector<std::string>{"Wrong connection or data transfer error: Communication failed. Port disconnected"});
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not Connected");
  EXPECT_TRUE(Main().cbxDeviceModel->isEnabled());
  // Without status requests the watchdog blanks the display.
  TVK_WAIT_UNTIL(Text(Main().lblStateDirection) == "Direction: ", 5000);
  EXPECT_EQ(Text(Main().lblRunStop), "Run/Stop");
  EXPECT_EQ(Main().shpRunStop->BrushColor(), ColorWhite);

  // The driver answers again: connecting works.
  Sim->ClearFaults();
  App->Prompt->Messages.clear();
  ASSERT_TRUE(App->Listed(PortA));
  App->ConnectTo(PortA);
  EXPECT_EQ(Main().btnConnectComPort->text(), "Disconnect");
  TVK_WAIT_UNTIL(Text(Main().lblStateDirection) == "Direction: forward", 5000);
  EXPECT_TRUE(App->Prompt->Messages.empty());
}

// ---- A connect that fails ---------------------------------------------------------------------

TEST_F(Connection, AConnectThatFailsShowsFailedInRedNotTheEarlierSuccess) {
  App->ConnectTo(PortA);
  TVK_WAIT_UNTIL(Text(Main().lblCommunicationResult) == "Data transfer result:  successful", 5000);
  App->Click(Main().btnConnectComPort); // disconnect

  // No driver answers to this address: the frame thread gives the line up.
  Main().UpDownID->setValue(2);
  App->SelectPort(PortA);
  App->Click(Main().btnConnectComPort);
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 10000);
  TVK_WAIT_UNTIL(!App->ModBus().Connecting && !App->ModBus().Busy, 10000);
  TVK_WAIT_UNTIL(Text(Main().lblCommunicationResult) == "Data transfer result: failed ", 10000);
  EXPECT_EQ(Main().lblCommunicationResult->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_FALSE(Main().lblCommunicationResult->isHidden());
  ASSERT_FALSE(App->Prompt->Messages.empty());
  EXPECT_EQ(App->Prompt->Messages.back(),
            "Wrong connection or data transfer error: Communication failed. Port disconnected");
  // The failed sequence's result display, which finds the port closed.
  EXPECT_EQ(Text(Main().lblCommunicationState), "Not Connected");
  EXPECT_EQ(Main().btnConnectComPort->text(), "Connect");
}

} // namespace
