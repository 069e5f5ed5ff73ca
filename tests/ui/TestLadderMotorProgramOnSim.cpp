// One motion program the whole way on the real main window: motor-command blocks inserted from
// the page "Motor control commands", the diagram compiled, the listing uploaded from the
// instruction-list page to the simulated driver, and the driver's request log and program
// memory holding the registers and values the blocks named.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <sstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "CompilationLDMtoIL.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderMotorBlocks.h"
#include "LadderPlainGrid.h"
#include "MainWindowOnSim.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitProgramUpload.h"
#include "UserInput.h"

namespace {

using namespace mainwindowtest;

constexpr int Port = 29;

using userinput::Choose;
using userinput::Type;

TStrToPort Assembled(const std::string &line) {
  TStrToPort bytes;
  EXPECT_EQ(AssembleILLine(line, bytes), AsmOk) << line;
  return bytes;
}

// The instruction with its words one blank apart ("LD\tX10" is "LD X10").
std::string Words(const std::string &line) {
  std::istringstream in(line);
  std::string word, words;
  while (in >> word) words += (words.empty() ? "" : " ") + word;
  return words;
}

class LadderMotorProgramOnSim : public ::testing::Test {
protected:
  void SetUp() override {
    App = std::make_unique<TApplication>();
    App->Main->show();
    App->ConnectTo(Port);
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TMotorBlocksPanel &Panel() { return *Main().MotorBlocks(); }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, "KOVA-Tovi ver.3");
  std::unique_ptr<TApplication> App;
};

} // namespace

TEST_F(LadderMotorProgramOnSim, BlocksFromThePageCompileAndUploadIntoTheDriver) {
  ASSERT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, "KOVA-Tovi ver.3");
  TLadderPage &page = *Main().LadderPage;
  Main().sPageControl1->setCurrentWidget(Main().TabSheetLDM);
  page.PgControlAddLDMElements->setCurrentWidget(page.TabSheetMotorControlBlocks);
  page.LDRow = 0;
  page.LDCol = 3;
  page.SelectCurrentCell();

  // On input X10 (octal): acceleration, deceleration and maximum speed, then a move by -1200.
  TEntryControls &entry = Panel().MainEntryControls();
  Choose(entry.cbxEntryContact, "LD");
  Choose(entry.cbxEntryOperandType, "X");
  Choose(entry.cbxEntryOperandValue, "10");
  const auto speed = [&](const char *caption, const char *value) {
    Choose(Panel().cbxParameterStgsSpeed, caption);
    Type(Panel().editParameterValueSpeed, value);
    Panel().btnAddParameterSpeed->click();
  };
  speed("ACCEL", "500");
  speed("DECEL", "400");
  speed("MAX SPEED", "20000");
  Choose(Panel().cbxParameterStgsMovement, "MOVE");
  Type(Panel().editParameterValue2Movement, "-1200");
  Panel().btnAddParameterMovement->click();
  // Microstepping 1/16 on the same input.
  Panel().btnShowMotorControlGroup->click();
  Choose(Panel().cbxParameterStgsMotorControl, "MICROSTEP");
  Choose(Panel().cbxMicrostepinMotorControl, "1/16");
  Panel().btnAddParameterMotorControl->click();
  // The main program's end.
  Panel().btnShowInterruptionsGroup->click();
  Choose(Panel().cbxParameterStgsInterruptions, "End of main program");
  Panel().btnAddParameterInterruptions->click();
  ASSERT_TRUE(App->Prompt->Messages.empty());

  // Compiled ...
  TLDtoIL compiler(page, *Main().CommonDatas, {});
  const TCompileResult result = compiler.CompileLadder();
  ASSERT_EQ(result.Code, ccOk) << "at row " << result.Cell.Row << ", column " << result.Cell.Col << "\n"
                               << LadderPicture(page);
  std::vector<std::string> listing = CompiledListing(result);
  std::vector<std::string> instructions;
  for (const std::string &line : listing) {
    uint8_t code = 0;
    if (IsInstructionLine(line, code)) instructions.push_back(Words(std::string(InstructionPartOf(line))));
  }
  for (const char *line : {"MOV K500 D361", "MOV K400 D362", "DMOV K20000 D357", "DMOV K-1200 D372",
                                  "MOV K1 D376", "MOV K4 D366", "FEND"})
    EXPECT_NE(std::find(instructions.begin(), instructions.end(), line), instructions.end()) << line;
  EXPECT_EQ(instructions.front(), "LD X10");

  // ... and uploaded from the instruction-list page.
  QStringList text;
  for (const std::string &line : listing) text << QString::fromStdString(line);
  Main().ILEditorPage->RichEditILP->setPlainText(text.join('\n'));
  Main().ILEditorPage->btnSendToControllerIL->click();
  TVK_WAIT_UNTIL(!App->ModBus().Busy && App->Shared().EventSequenceIdle.IsSet(), 30000);
  EXPECT_TRUE(App->Prompt->Messages.empty());

  // The driver's program memory holds every instruction in order ...
  const auto memory = Sim->ProgramMemory().Lines(TSimProgram::Main);
  ASSERT_EQ(memory.size(), instructions.size());
  for (size_t i = 0; i < instructions.size(); ++i)
    EXPECT_EQ(memory.at(static_cast<uint16_t>(i)), Assembled(instructions[i])) << instructions[i];
  // ... and the request log the writes that carried the blocks' registers and values.
  std::vector<uint8_t> written;
  for (const TSimRequest &request : Sim->Requests())
    if (request.Function == 16) written.insert(written.end(), request.Data.begin(), request.Data.end());
  for (const char *line : {"MOV K500 D361", "DMOV K20000 D357", "DMOV K-1200 D372", "MOV K1 D376"}) {
    const TStrToPort bytes = Assembled(line);
    EXPECT_NE(std::search(written.begin(), written.end(), bytes.begin(), bytes.end()), written.end()) << line;
  }

  // A block without a condition is part of the diagram the compiler reads: a box alone is no
  // program line, and the compiler says so at the block instead of leaving it out.
  page.LDRow = 0;
  page.LDCol = 3;
  page.SelectCurrentCell();
  Choose(entry.cbxEntryContact, "None");
  speed("ACCEL", "100");
  const TCompileResult lone = TLDtoIL(page, *Main().CommonDatas, {}).CompileLadder();
  EXPECT_EQ(lone.Code, ccIncorrectFragment);
  EXPECT_EQ(lone.Cell.Row, 0);
}
