// "Download" on the instruction-list page of the real main window against the simulated driver:
// a listing uploaded through the page reads back into it line for line, with its numbers and
// counts; the question before a non-empty listing, a firmware without reading, status polling
// held off for the whole read-back, and a port closed in the middle of it.
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "MainWindowOnSim.h"
#include "UnitModbus.h"
#include "UnitPacketReading.h"
#include "UnitProgramUpload.h"

namespace {

using namespace mainwindowtest;

constexpr int Port = 23;

const std::vector<std::string> Program{
    "LD X0 // start", "AND M5B7", "", "P 5", "  OUT Y0 ; lamp", "// a comment line", "MOV K5@A3 D10B7",
    "\tTMR T0 K100",   "MOV F-1.5 D11", "DMOV HFFFFFFFF D20", "CNT C1 K7", "LDI X1", "OR Y1", "ANI M2",
    "ORI T0",         "RST C1",       "SET M9",         "CJ P5",        "INC D1", "END",
};

// The listing the page must hold after the read-back.
std::vector<std::string> ReadBackListing(const std::vector<std::string> &lines) {
  std::vector<std::string> listing;
  for (const std::string &line : lines) {
    uint8_t code = 0;
    if (!IsInstructionLine(line, code)) continue;
    TStrToPort bytes;
    EXPECT_EQ(AssembleILLine(InstructionPartOf(line), bytes), AsmOk) << line;
    TSingleInstruction single;
    EXPECT_TRUE(DecodeStrToPort(bytes, single));
    listing.push_back(SingleInstructionToText(single));
  }
  listing.push_back("//Totally " + std::to_string(listing.size()) + " commands were read from the controller");
  return listing;
}

QString Joined(const std::vector<std::string> &lines) {
  QStringList list;
  for (const auto &line : lines) list.push_back(QString::fromStdString(line));
  return list.join('\n');
}

class ReadBackOnSim : public ::testing::Test {
protected:
  void SetUp() override {
    App = std::make_unique<TApplication>();
    App->Main->show();
    App->ConnectTo(Port);
    ASSERT_TRUE(App->Main->ProgramReadingSupported);
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TILEditorPage &Page() { return *App->Main->ILEditorPage; }
  std::vector<std::string> Listing() { return Page().RichEditILP->StdLines(); }
  bool Reading() { return TPacketReadThread::Running(App->Shared()); }

  void UploadThroughThePage(const std::vector<std::string> &lines) {
    Page().RichEditILP->setPlainText(Joined(lines));
    Page().btnSendToControllerIL->click();
    TVK_WAIT_UNTIL(!App->ModBus().Busy && App->Shared().EventSequenceIdle.IsSet(), 30000);
    ASSERT_FALSE(Sim->ProgramMemory().Lines(TSimProgram::Main).empty());
  }
  void ClickDownloadAndWait() {
    Main().btnReadFromControllerIL->click();
    TVK_WAIT_UNTIL(!Reading() && Main().sPageControl1->isEnabled(), 30000);
    QTest::qWait(5);
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, "KOVA-Tovi ver.3");
  std::unique_ptr<TApplication> App;
};

} // namespace

TEST_F(ReadBackOnSim, AnUploadedListingReadsBackLineForLine) {
  UploadThroughThePage(Program);
  App->Dialogs->Answer = TDialogAnswer::Yes; // clear the listing for the read-back
  ClickDownloadAndWait();

  EXPECT_EQ(App->Dialogs->Questions.back(), "The commands list is not empty. Clear it?");
  const std::vector<std::string> expected = ReadBackListing(Program);
  EXPECT_EQ(Listing(), expected);
  EXPECT_EQ(Text(Main().lblProgramReadingCounter), "Commands: " + std::to_string(expected.size() - 1));
  EXPECT_TRUE(Main().pnlProgramReading->isHidden());
  EXPECT_TRUE(Page().RichEditILP->isEnabled());
  EXPECT_TRUE(Main().pnlILPToolBar->isEnabled());
  EXPECT_EQ(Page().RichEditILP->palette().color(QPalette::Base), QColor(255, 255, 255));
  EXPECT_TRUE(App->Prompt->Messages.empty());
  // The numbers column counts the instruction lines from 0.
  TVK_WAIT_UNTIL(Page().MemoIlNums->LineCount() >= static_cast<int>(expected.size()) - 1, 5000);
  EXPECT_EQ(Page().MemoIlNums->Line(0).trimmed().toStdString(), "0->");
  EXPECT_EQ(Page().MemoIlNums->Line(static_cast<int>(expected.size()) - 2).trimmed().toStdString(),
            std::to_string(expected.size() - 2) + "->");

  // The listing as read back uploads again unchanged.
  UploadThroughThePage(Listing());
  App->Dialogs->Answer = TDialogAnswer::Yes;
  ClickDownloadAndWait();
  EXPECT_EQ(Listing(), expected);
}

TEST_F(ReadBackOnSim, CancelKeepsTheListing) {
  Page().RichEditILP->setPlainText("LD X1");
  App->Dialogs->Answer = TDialogAnswer::Cancel;
  Main().btnReadFromControllerIL->click();
  QTest::qWait(5);
  EXPECT_FALSE(Reading());
  EXPECT_EQ(App->Prompt->Messages, std::vector<std::string>{"User program was not read. The commands list is not empty."});
  EXPECT_EQ(Listing(), std::vector<std::string>{"LD X1"});

  App->Dialogs->Answer = TDialogAnswer::No; // the dialog closed otherwise
  Main().btnReadFromControllerIL->click();
  QTest::qWait(5);
  EXPECT_FALSE(Reading());
  EXPECT_EQ(App->Prompt->Messages.size(), 1u);
}

TEST_F(ReadBackOnSim, AFirmwareWithoutReadingIsRefused) {
  Main().SetProgramReadingSupported(false);
  Main().btnReadFromControllerIL->click();
  QTest::qWait(5);
  EXPECT_FALSE(Reading());
  EXPECT_EQ(App->Prompt->Messages,
            std::vector<std::string>{"User program reading is not supported for this version of the firmware "});
}

TEST_F(ReadBackOnSim, TheServiceProgramAndNoStatusPollBetweenThePackets) {
  std::vector<std::string> service;
  for (int i = 0; i < 40; ++i) service.push_back("OUT Y" + std::to_string(i % 8));
  service.push_back("END");
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Service, service, bad));
  Sim->ProgramRead().SetBusyReads(4); // slow packets: many poll ticks pass meanwhile
  Page().rbtServiceProgType->setChecked(true);
  Sim->ClearRequests();
  ClickDownloadAndWait();
  EXPECT_EQ(Listing(), ReadBackListing(service));

  // From the first request of the read-back to its last sector read, only its own requests.
  const std::vector<TSimRequest> requests = Sim->Requests();
  const auto first = std::find_if(requests.begin(), requests.end(),
                                  [](const TSimRequest &r) { return r.Function == 5 && r.Address == 0xF005; });
  auto last = std::find_if(requests.rbegin(), requests.rend(),
                           [](const TSimRequest &r) { return r.Function == 3 && r.Address == 0xF4F7; });
  ASSERT_NE(first, requests.end());
  ASSERT_NE(last, requests.rend());
  const std::set<std::pair<int, int>> own{{2, 0xF001}, {5, 0xF005}, {1, 0xF002}, {5, 0xF006}, {2, 0xF000},
                                          {6, 0xF100}, {6, 0xF400}, {5, 0xF007}, {3, 0xF400}, {3, 0xF401},
                                          {3, 0xF47C}, {3, 0xF4F7}};
  for (auto it = first; it != last.base(); ++it)
    EXPECT_TRUE(own.count({it->Function, it->Address})) << "fn" << int{it->Function} << " " << std::hex << it->Address;
  EXPECT_EQ(Sim->ProgramRead().PacketsStarted(), 3);
}

TEST_F(ReadBackOnSim, ClosingThePortMidReadEndsItQuietly) {
  std::vector<std::string> program(60, "LD X1");
  program.push_back("END");
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, program, bad));
  Sim->ProgramRead().SetBusyReads(6);
  Main().btnReadFromControllerIL->click();
  TVK_WAIT_UNTIL(Sim->ProgramRead().PacketsStarted() >= 1, 10000);
  ASSERT_TRUE(Reading());
  Main().btnClosePort->click();
  TVK_WAIT_UNTIL(!Reading(), 10000);
  QTest::qWait(20);
  for (const std::string &message : App->Prompt->Messages) EXPECT_NE(message, "No connection");
  EXPECT_TRUE(Listing().empty());
  EXPECT_TRUE(Main().sPageControl1->isEnabled());
  EXPECT_TRUE(Main().pnlProgramReading->isHidden());
  EXPECT_TRUE(Page().RichEditILP->isEnabled());
  EXPECT_FALSE(App->LogHas("Program reading failed"));
}

// A sector reply one register short: the link refuses it, tries again and gives the line up,
// closing the port under the read-back. Started by "Download" or by "Debug", the read-back still
// lists its result and the page is left as it was before.
TEST_F(ReadBackOnSim, ALinkThatGivesUpLeavesTheResultLineAndANormalPage) {
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, {"LD X1", "OUT Y1", "END"}, bad));
  std::string error;
  ASSERT_TRUE(ApplySimReadFault(Sim->ProgramRead(), "short-sector", error)) << error;
  const std::vector<std::string> expected{
      "//Program reading error.",
      "//Unable to read the program. Update settings in the application file \"tvk-program-modbus.txt\"",
      "//The program was not read completely."};
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "Debug" : "Download");
    if (!App->Shared().SerialPort.IsOpen()) App->ConnectTo(Port);
    Main().sPageControl1->setCurrentWidget(&Page());
    // A sequence waits for a reply far longer than the frame thread tries: the link gives up
    // while the read-back still waits for its packet.
    Main().CommonDatas->SetTotalTimeout(5000);
    Page().RichEditILP->clear();
    App->Prompt->Messages.clear();
    QPushButton *button = debug ? Main().btnDebug : Main().btnReadFromControllerIL;
    TVK_WAIT_UNTIL(button->isVisible(), 10000);
    button->click();
    TVK_WAIT_UNTIL(Reading(), 10000);
    TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 30000);
    TVK_WAIT_UNTIL(!Reading() && Main().sPageControl1->isEnabled(), 30000);
    QTest::qWait(5);

    EXPECT_EQ(Listing(), expected);
    EXPECT_TRUE(App->LogHas("Program reading failed"));
    for (const std::string &message : App->Prompt->Messages) EXPECT_NE(message, "No connection");
    EXPECT_TRUE(Main().pnlProgramReading->isHidden());
    EXPECT_TRUE(Page().RichEditILP->isEnabled());
    EXPECT_FALSE(Page().RichEditILP->isReadOnly());
    EXPECT_EQ(Page().RichEditILP->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_TRUE(Main().pnlILPToolBar->isEnabled());
    EXPECT_TRUE(Main().pnlILPToolBar->isVisible());
    EXPECT_FALSE(Main().DebuggerPage()->Debug().DebugMode);
    EXPECT_FALSE(Main().DebuggerPage()->pnlDebugTools->isVisible());
    EXPECT_FALSE(Page().MemoParamValues->isVisible());
  }
}

TEST_F(ReadBackOnSim, WhileReadingThePageIsGreyAndTheTableRebuildWaits) {
  std::vector<std::string> program(40, "LD X1");
  program.push_back("END");
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, program, bad));
  Sim->ProgramRead().SetBusyReads(6);
  Main().btnReadFromControllerIL->click();
  TVK_WAIT_UNTIL(Sim->ProgramRead().PacketsStarted() >= 1, 10000);
  ASSERT_TRUE(Reading());
  EXPECT_FALSE(Main().pnlProgramReading->isHidden());
  EXPECT_FALSE(Page().RichEditILP->isEnabled());
  EXPECT_FALSE(Main().pnlILPToolBar->isEnabled());
  EXPECT_FALSE(Main().sPageControl1->isEnabled());
  EXPECT_EQ(Page().RichEditILP->palette().color(QPalette::Base), QColor(192, 192, 192));
  // A second Download while one runs does nothing.
  Main().btnReadFromControllerILClick();
  // The decoder's table is not rebuilt under it: the rebuild waits for its end.
  Main().RebuildInstructionTable();
  EXPECT_TRUE(Main().InstructionTableRebuildPending());

  TVK_WAIT_UNTIL(!Reading() && Main().sPageControl1->isEnabled(), 30000);
  EXPECT_FALSE(Main().InstructionTableRebuildPending());
  EXPECT_EQ(Listing().size(), program.size() + 1);
  EXPECT_EQ(Text(Main().lblProgramReadingCounter), "Commands: 41");
  EXPECT_TRUE(App->Prompt->Messages.empty());
  EXPECT_TRUE(App->Dialogs->Questions.empty());
}
