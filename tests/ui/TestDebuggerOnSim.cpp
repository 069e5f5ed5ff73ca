// The debugger page of the real main window against the simulated driver running its program:
// "Debug" reads the program back and switches the layout; start, step, resume to a break point
// set from the listing's popup, the marker and the "CI" label on the right line, watched
// operands in each format, forcing and cancelling, exit; a driver that stops answering and a
// port closed in the middle of debugging; the tool bar's buttons drawn as their own state is,
// inside the frame's colour.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "MainWindowOnSim.h"
#include "OutlineFrame.h"
#include "SimMotion.h"
#include "UnitCommonDatas.h"
#include "UnitModbus.h"

namespace {

using namespace mainwindowtest;

constexpr int Port = 24;

const std::vector<std::string> Program{"LD X0", "OUT Y0", "LD T3", "MOV K5 D100", "DMOV K7 D200", "END"};

class DebuggerOnSim : public ::testing::Test {
protected:
  void SetUp() override {
    int bad = 0;
    ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, Program, bad)) << bad;
    App = std::make_unique<TApplication>();
    App->Main->CommonDatas->TimeoutSum = 100; // polling cycles of 100 ms
    App->Main->show();
    App->ConnectTo(Port);
    ASSERT_NE(Main().DebuggerPage(), nullptr);
    Main().sPageControl1->setCurrentWidget(&Page());
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TILEditorPage &Page() { return *App->Main->ILEditorPage; }
  TDebuggerPage &Dbg() { return *App->Main->DebuggerPage(); }
  TDebug &Back() { return Dbg().Debug(); }
  std::string ValuesLine(int line) { return Page().MemoParamValues->Line(line).toStdString(); }
  // No command holds the link, and no sequence a command superseded is still ending behind it:
  // the link cannot refuse the next command as a second follower.
  bool LinkFree() {
    TCriticalSectionGuard lock(App->Shared().ThreadLock);
    return !App->ModBus().Busy.load() && !App->Shared().PrevRWRegistersThread;
  }
  // A command the page sends, once the link is free again (a user does not click within a round trip).
  void Click(QAbstractButton *button) {
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    button->click();
    TVK_WAIT_UNTIL(!App->ModBus().Busy, 10000);
  }
  void Trigger(QAction *action) {
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    action->trigger();
    TVK_WAIT_UNTIL(!App->ModBus().Busy, 10000);
  }
  // "Debug" in STOP, then the driver turned to RUN and "Start Debug".
  void EnterDebugging() {
    TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
    Main().btnDebug->click();
    TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && Main().sPageControl1->isEnabled(), 30000);
    SetSimRunState(*Sim, true);
    Click(Dbg().btnStartDebug);
    TVK_WAIT_UNTIL(Back().DebugActive && Back().ProgramSuspended, 10000);
  }
  static bool Is(const TSimRequest &r, uint8_t function, uint16_t address) {
    return r.Function == function && r.Address == address;
  }
  static uint16_t Written(const TSimRequest &r) {
    return r.Data.size() >= 2 ? static_cast<uint16_t>(r.Data[0] << 8 | r.Data[1]) : 0;
  }
  void PutCaret(int line) {
    TILMemo *listing = Page().RichEditILP;
    listing->setTextCursor(QTextCursor(listing->document()->findBlockByNumber(line)));
  }
  void Choose(const char *type, const char *index) {
    Dbg().cbxDebugOperandTypes->setCurrentText(QString::fromLatin1(type));
    Dbg().cbxDebugOperandIndex->setCurrentText(QString::fromLatin1(index));
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, "KOVA-Tovi ver.3");
  std::unique_ptr<TApplication> App;
};

// The button as the style draws it in its own state: with every colour of the application's
// palette set on it, nothing of its parents' palettes reaches it.
QImage DrawnInTheStylesColours(QAbstractButton &button) {
  const QPalette style = QApplication::palette(&button);
  QPalette own;
  for (int group = 0; group < QPalette::NColorGroups; ++group)
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto g = static_cast<QPalette::ColorGroup>(group);
      const auto r = static_cast<QPalette::ColorRole>(role);
      own.setBrush(g, r, style.brush(g, r));
    }
  button.setPalette(own);
  QImage image = button.grab().toImage();
  button.setPalette(QPalette()); // inherits again
  return image;
}

struct TButtonState {
  QPushButton *Button;
  bool Enabled;
};

// Each button in the state given, drawn exactly as the style draws a button in that state; the
// frame around them in its colour.
void ExpectDrawnByTheirOwnState(const std::vector<TButtonState> &buttons, TOutlineFrame &frame, TColor color,
                                const char *where) {
  for (const TButtonState &b : buttons) {
    const std::string name =
        b.Button->objectName().toStdString() + " \"" + b.Button->text().toStdString() + "\", " + where;
    EXPECT_EQ(b.Button->isEnabled(), b.Enabled) << name;
    ASSERT_FALSE(b.Button->testAttribute(Qt::WA_SetPalette)) << name;
    const QImage drawn = b.Button->grab().toImage();
    EXPECT_TRUE(drawn == DrawnInTheStylesColours(*b.Button)) << name;
  }
  const QImage outline = frame.grab().toImage();
  for (const QPoint at : {QPoint(1, 1), QPoint(outline.width() - 2, outline.height() / 2)})
    EXPECT_EQ(outline.pixelColor(at), QColor(color.r, color.g, color.b)) << where;
}

} // namespace

TEST_F(DebuggerOnSim, ButtonsAreDrawnByTheirOwnStateInsideTheFramesColour) {
  TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
  Main().btnDebug->click();
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && Main().sPageControl1->isEnabled(), 30000);
  TVK_WAIT_UNTIL(Text(Dbg().lblDebuggingState) == TxtStateStop, 10000);
  ExpectDrawnByTheirOwnState({{Dbg().btnStartDebug, true},
                              {Dbg().btnDebugSuspendResume, false},
                              {Dbg().btnDebugNext, false},
                              {Dbg().btnExitDebugMode, true}},
                             *Dbg().shpDebugFrame, ColorDebugRed, "outside debugging");
  // Debugging started and stopped again with the driver in STOP: the page shows the STOP state
  // over again.
  Click(Dbg().btnStartDebug);
  TVK_WAIT_UNTIL(Back().DebugActive && Dbg().btnStartDebug->text() == TxtStopDebug, 10000);
  Click(Dbg().btnStartDebug); // "Stop debug"
  TVK_WAIT_UNTIL(!Back().DebugActive && Dbg().btnStartDebug->text() == TxtStartDebug, 10000);
  ExpectDrawnByTheirOwnState({{Dbg().btnStartDebug, true},
                              {Dbg().btnDebugSuspendResume, false},
                              {Dbg().btnDebugNext, false},
                              {Dbg().btnExitDebugMode, true}},
                             *Dbg().shpDebugFrame, ColorDebugRed, "after debugging in STOP");

  SetSimRunState(*Sim, true);
  Click(Dbg().btnStartDebug);
  TVK_WAIT_UNTIL(Back().DebugActive && Back().ProgramSuspended, 10000);
  TVK_WAIT_UNTIL(Text(Dbg().lblDebuggingState) == TxtStateSuspended, 10000);
  ExpectDrawnByTheirOwnState({{Dbg().btnStartDebug, true},
                              {Dbg().btnDebugSuspendResume, true},
                              {Dbg().btnDebugNext, true},
                              {Dbg().btnExitDebugMode, true}},
                             *Dbg().shpDebugFrame, ColorDebugBlue, "debugging");
}

TEST_F(DebuggerOnSim, DebugReadsBackAndSwitchesLayout) {
  TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
  Main().btnDebug->click();
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && Main().sPageControl1->isEnabled(), 30000);
  EXPECT_TRUE(Back().DebugMode);
  EXPECT_TRUE(Page().MemoParamValues->isVisible());
  EXPECT_TRUE(Dbg().pnlDebugInfo->isVisible());
  EXPECT_FALSE(Page().pnlILPToolBar->isVisible());
  EXPECT_TRUE(Page().RichEditILP->isReadOnly());
  EXPECT_EQ(Page().RichEditILP->Line(0).toStdString(), "LD\tX0");
  EXPECT_EQ(ValuesLine(0), "0\tX0=???\t");
  EXPECT_EQ(Back().InstructionCount(), Program.size());
  // Still in STOP: the page says so in red.
  TVK_WAIT_UNTIL(Text(Dbg().lblDebuggingState) == TxtStateStop, 10000);

  Dbg().btnExitDebugMode->click();
  EXPECT_FALSE(Back().DebugMode);
  EXPECT_FALSE(Dbg().pnlDebugTools->isVisible());
  EXPECT_FALSE(Page().MemoParamValues->isVisible());
  EXPECT_TRUE(Page().pnlILPToolBar->isVisible());
  EXPECT_FALSE(Page().RichEditILP->isReadOnly());
  TVK_WAIT_UNTIL(!Back().DebugReadThreadRunning(), 10000);
}

TEST_F(DebuggerOnSim, StepResumeBreakPointMarkerAndLabel) {
  Sim->Debug().SetOperand('X', 0, 0, 2);
  EnterDebugging();
  TVK_WAIT_UNTIL(Text(Dbg().lblDebugCurrentInstruction) == "Current instruction = 0", 10000);
  EXPECT_EQ(Text(Dbg().lblDebuggingState), TxtStateSuspended);
  EXPECT_EQ(Dbg().btnStartDebug->text().toStdString(), TxtStopDebug);
  EXPECT_EQ(Dbg().btnDebugSuspendResume->text().toStdString(), TxtResume);
  EXPECT_TRUE(Dbg().btnDebugNext->isEnabled());
  TVK_WAIT_UNTIL(ValuesLine(0) == "\t-->\t0\tX0=H; \t", 10000);

  for (int expected : {1, 2}) {
    Click(Dbg().btnDebugNext);
    TVK_WAIT_UNTIL(Text(Dbg().lblDebugCurrentInstruction) == "Current instruction = " + std::to_string(expected), 10000);
    TVK_WAIT_UNTIL(ValuesLine(expected).rfind("\t-->\t", 0) == 0, 10000);
    EXPECT_EQ(ValuesLine(expected - 1).find("-->"), std::string::npos) << "the marker left the line before";
    EXPECT_EQ(Page().RichEditILP->CaretLine(), expected);
  }

  // Break point 2 from the listing's popup with the caret on line 4: one request, that line.
  PutCaret(4);
  const size_t mark = Sim->RequestCount();
  Trigger(Dbg().MenuItemSetBP[1]);
  TVK_WAIT_UNTIL(Back().GetBreakPointState(1) == (TBreakPoint{4, true}), 10000);
  size_t lineWrites = 0;
  for (size_t i = mark; i < Sim->Requests().size(); ++i) {
    const TSimRequest r = Sim->Requests()[i];
    if (Is(r, 6, 0x6201)) {
      ++lineWrites;
      EXPECT_EQ(Written(r), 4);
    }
  }
  EXPECT_EQ(lineWrites, 1u);
  EXPECT_TRUE(Dbg().chbxBreakPoint[1]->isChecked());
  TVK_WAIT_UNTIL(!Dbg().EditBreakPoint[1]->isEnabled() && Dbg().EditBreakPoint[1]->text() == "4", 5000);

  Click(Dbg().btnDebugSuspendResume); // "Resume"
  TVK_WAIT_UNTIL(Text(Dbg().lblDebugCurrentInstruction) == "Current instruction = 4", 10000);
  EXPECT_EQ(Sim->Debug().CurrentIndex(), 4);
  TVK_WAIT_UNTIL(ValuesLine(4).rfind("\t-->\t4\t", 0) == 0, 10000);
  EXPECT_EQ(Page().RichEditILP->CaretLine(), 4);

  Click(Dbg().btnStartDebug); // "Stop debug"
  TVK_WAIT_UNTIL(!Back().DebugActive, 10000);
  EXPECT_FALSE(Dbg().btnDebugNext->isEnabled());
  EXPECT_EQ(Dbg().btnStartDebug->text().toStdString(), TxtStartDebug);
  Dbg().btnExitDebugMode->click();
  EXPECT_FALSE(Dbg().pnlDebugTools->isVisible());
}

// A break-point box acts on its change of state, whatever made it: the keyboard and an
// assistive tool's toggle send the break point; the page's own refresh of a box from the
// driver sends nothing.
TEST_F(DebuggerOnSim, BreakPointBoxesActOnEveryChangeButTheirRefresh) {
  TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
  Main().btnDebug->click();
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && Main().sPageControl1->isEnabled(), 30000);
  QCheckBox *bp1 = Dbg().chbxBreakPoint[0];
  QCheckBox *bp2 = Dbg().chbxBreakPoint[1];
  auto toggle = [](QCheckBox *box) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };

  Dbg().EditBreakPoint[0]->setText(QStringLiteral("3"));
  TVK_WAIT_UNTIL(LinkFree(), 10000);
  bp1->setFocus();
  QTest::keyClick(bp1, Qt::Key_Space);
  EXPECT_TRUE(bp1->isChecked());
  TVK_WAIT_UNTIL(Back().GetBreakPointState(0) == (TBreakPoint{3, true}), 10000);

  TVK_WAIT_UNTIL(LinkFree(), 10000);
  toggle(bp1);
  EXPECT_FALSE(bp1->isChecked());
  TVK_WAIT_UNTIL(Back().GetBreakPointState(0) == (TBreakPoint{3, false}), 10000);

  // The refresh of box 1 goes nowhere: the next write the driver sees is break point 2's.
  TVK_WAIT_UNTIL(LinkFree(), 10000);
  const size_t mark = Sim->RequestCount();
  Dbg().ShowBreakPoint(0, TBreakPoint{6, true});
  EXPECT_TRUE(bp1->isChecked());
  Dbg().EditBreakPoint[1]->setText(QStringLiteral("2"));
  toggle(bp2);
  EXPECT_TRUE(bp2->isChecked());
  TVK_WAIT_UNTIL(Back().GetBreakPointState(1) == (TBreakPoint{2, true}), 10000);
  const auto requests = Sim->Requests();
  for (size_t i = mark; i < requests.size(); ++i) {
    const TSimRequest &r = requests[i];
    EXPECT_FALSE((r.Function == 5 || r.Function == 6) && r.Address == 0x6200) << "request " << i;
  }
  EXPECT_EQ(Back().GetBreakPointState(0), (TBreakPoint{3, false}));
}

TEST_F(DebuggerOnSim, WatchedOperandsInEachFormat) {
  Sim->Debug().SetOperand('D', 100, 100000, 0);
  Sim->Debug().SetOperand('X', 8, 0, 2);
  EnterDebugging();
  Choose("D", "100");
  Dbg().RadioButton2->setChecked(true); // 32 bit
  Dbg().btnAddDebugOperand->click();
  Choose("X", "10"); // octal: X8
  Dbg().btnAddDebugOperand->click();
  ASSERT_EQ(Dbg().listBoxDebugOperands->count(), 2);
  EXPECT_EQ(Dbg().listBoxDebugOperands->item(0)->text().toStdString(), "32b:D100=???");
  EXPECT_EQ(Dbg().listBoxDebugOperands->item(1)->text().toStdString(), "X10=???");
  Click(Dbg().btnDebugNext); // a change: the watched operands are read
  TVK_WAIT_UNTIL(Dbg().listBoxDebugOperands->item(0)->text() == "32b:D100=100000 ", 10000);
  TVK_WAIT_UNTIL(Dbg().listBoxDebugOperands->item(1)->text() == "X10=H", 10000);

  Dbg().listBoxDebugOperands->setCurrentRow(0);
  Dbg().MenuItems[6]->trigger(); // "Hex"
  Click(Dbg().btnDebugNext);
  TVK_WAIT_UNTIL(Dbg().listBoxDebugOperands->item(0)->text() == "32b:D100=0x186A0 ", 10000);
  Dbg().MenuItems[7]->trigger(); // "Float"
  Click(Dbg().btnDebugNext);
  TVK_WAIT_UNTIL(Dbg().listBoxDebugOperands->item(0)->text().startsWith("32b:D100=F"), 10000);

  // Inactive entries are not read; deleting one moves the next up.
  Dbg().MenuItems[4]->trigger(); // "Set inactive"
  EXPECT_EQ(Dbg().listBoxDebugOperands->item(0)->text().toStdString(), "D100 not active");
  Dbg().MenuItems[0]->trigger(); // "Delete"
  ASSERT_EQ(Dbg().listBoxDebugOperands->count(), 1);
  EXPECT_EQ(Dbg().listBoxDebugOperands->item(0)->text().toStdString(), "X10=H");
}

TEST_F(DebuggerOnSim, ForceAndCancelSelectTheChosenOperand) {
  Sim->Debug().SetOperand('T', 3, 250, 0);
  EnterDebugging();
  Choose("T", "3");
  EXPECT_TRUE(Dbg().grbxSetDebugOperandSignal->isEnabled());
  EXPECT_TRUE(Dbg().grbxSetDebugOperandValue->isEnabled());
  EXPECT_TRUE(Dbg().btnCancelOperandValue->isEnabled());
  Dbg().EditSetOperandValue->setText("7");
  Dbg().rbtnSetOperandSignalH->setChecked(true);
  Click(Dbg().btnSetOperandSignalValue);
  TVK_WAIT_UNTIL(Sim->Debug().Operand('T', 3) == (TSimDebugOperand{7, 2, true, true}), 10000);

  for (QPushButton *cancel : {Dbg().btnCancelOperandValue, Dbg().btnCancelOperandSignal}) {
    // Let the polling select the instruction's X0 first.
    Click(Dbg().btnDebugNext);
    Click(Dbg().btnDebugNext);
    TVK_WAIT_UNTIL(Back().CurrentIndex == 0 || Back().CurrentIndex == 2, 10000);
    const size_t mark = Sim->RequestCount();
    Click(cancel);
    const uint16_t coil = cancel == Dbg().btnCancelOperandValue ? 0x6003 : 0x6004;
    const auto requests = Sim->Requests();
    size_t c = mark;
    while (c < requests.size() && !Is(requests[c], 5, coil)) ++c;
    ASSERT_LT(c, requests.size());
    ASSERT_GE(c, mark + 3);
    EXPECT_TRUE(Is(requests[c - 3], 5, 0x6002));
    EXPECT_TRUE(Is(requests[c - 2], 6, 0x6000));
    EXPECT_EQ(Written(requests[c - 2]), 'T');
    EXPECT_TRUE(Is(requests[c - 1], 6, 0x6001));
    EXPECT_EQ(Written(requests[c - 1]), 3);
  }
  EXPECT_EQ(Sim->Debug().Operand('T', 3), (TSimDebugOperand{250, 0, false, false}));

  // D100 := 40000 does not fit the 16 bits the force row carries, whichever size is chosen;
  // -5 is sent. 100000 cannot be sent at all.
  Choose("D", "100");
  Dbg().rbt16bitDebugOperand->setChecked(true);
  Dbg().EditSetOperandValue->setText("40000");
  Dbg().btnSetOperandSignalValue->click();
  EXPECT_EQ(App->Prompt->Messages.back(), "Operand value out of range. Valid range: -32768..32767");
  Dbg().RadioButton2->setChecked(true);
  const size_t messages = App->Prompt->Messages.size();
  Dbg().btnSetOperandSignalValue->click();
  ASSERT_EQ(App->Prompt->Messages.size(), messages + 1);
  EXPECT_EQ(App->Prompt->Messages.back(), "Operand value out of range. Valid range: -32768..32767");
  Dbg().rbt16bitDebugOperand->setChecked(true);
  Dbg().EditSetOperandValue->setText("-5");
  Click(Dbg().btnSetOperandSignalValue);
  TVK_WAIT_UNTIL(Sim->Debug().Operand('D', 100)->Value == -5, 10000);
  Dbg().EditSetOperandValue->setText("100000");
  Dbg().btnSetOperandSignalValue->click();
  ASSERT_EQ(App->Prompt->Messages.size(), messages + 2);
  EXPECT_EQ(App->Prompt->Messages.back(), "Operand value out of range. Valid range: -32768..32767");
  // X has no value to cancel.
  Choose("X", "0");
  EXPECT_FALSE(Dbg().btnCancelOperandValue->isEnabled());
}

// Each kind takes the one 16-bit range its force row can carry (signed for D, in either size):
// every value accepted goes out as a register word no other accepted value gives, and a value
// outside is refused with the range, nothing sent.
struct TForceCase {
  const char *Type;
  const char *Index;
  bool Wide; // "32 bit" chosen (D only)
  const char *Value;
  std::optional<uint16_t> Word; // the value register written; nothing when refused
  const char *Range;            // of the refusal
};

TEST_F(DebuggerOnSim, AForcedValueGoesOutAsItsOwnWordOrIsRefusedWithTheRange) {
  EnterDebugging();
  const std::vector<TForceCase> cases{
      {"D", "100", true, "-5", 0xFFFB, ""},           {"D", "100", true, "65531", std::nullopt, "-32768..32767"},
      {"D", "100", false, "-5", 0xFFFB, ""},          {"D", "100", false, "65531", std::nullopt, "-32768..32767"},
      {"D", "100", true, "32767", 0x7FFF, ""},        {"D", "100", true, "-32768", 0x8000, ""},
      {"D", "100", true, "32768", std::nullopt, "-32768..32767"},
      {"D", "100", true, "-32769", std::nullopt, "-32768..32767"},
      {"T", "3", false, "65535", 0xFFFF, ""},         {"T", "3", false, "-1", std::nullopt, "0..65535"},
      {"C", "1", false, "0", 0x0000, ""},             {"C", "1", false, "65536", std::nullopt, "0..65535"},
      {"A", "1", false, "40000", 0x9C40, ""},         {"B", "7", false, "-32768", std::nullopt, "0..65535"},
  };
  for (const TForceCase &c : cases) {
    SCOPED_TRACE(std::string(c.Type) + c.Index + (c.Wide ? " 32 bit " : " ") + c.Value);
    Choose(c.Type, c.Index);
    (c.Wide ? Dbg().RadioButton2 : Dbg().rbt16bitDebugOperand)->setChecked(true);
    Dbg().EditSetOperandValue->setText(QString::fromLatin1(c.Value));
    const size_t messages = App->Prompt->Messages.size();
    const size_t mark = Sim->RequestCount();
    Click(Dbg().btnSetOperandSignalValue);
    const auto requests = Sim->Requests();
    size_t v = mark;
    while (v < requests.size() && !Is(requests[v], 6, 0x6002)) ++v;
    if (!c.Word) {
      ASSERT_EQ(App->Prompt->Messages.size(), messages + 1);
      EXPECT_EQ(App->Prompt->Messages.back(), std::string("Operand value out of range. Valid range: ") + c.Range);
      EXPECT_EQ(v, requests.size()) << "sent: " << requests[v].Frame;
      continue;
    }
    EXPECT_EQ(App->Prompt->Messages.size(), messages);
    ASSERT_LT(v, requests.size());
    ASSERT_GE(v, mark + 3);
    EXPECT_EQ(Written(requests[v]), *c.Word);
    // The size goes first: 32 bits only for a D chosen so.
    EXPECT_TRUE(Is(requests[v - 3], 5, 0x6002));
    EXPECT_EQ(Written(requests[v - 3]), c.Wide ? 0xFF00 : 0x0000);
    EXPECT_EQ(Written(requests[v - 2]), static_cast<uint16_t>(c.Type[0]));
  }
}

TEST_F(DebuggerOnSim, ADriverThatStopsAnsweringLeavesThePageNormal) {
  EnterDebugging();
  TSimFault silent;
  silent.Kind = TSimFaultKind::NoAnswer;
  silent.Times = -1;
  Sim->AddFault(silent);
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 30000);
  TVK_WAIT_UNTIL(!Back().DebugReadThreadRunning(), 10000);
  EXPECT_FALSE(Back().DebugMode);
  EXPECT_FALSE(Dbg().pnlDebugTools->isVisible());
  EXPECT_TRUE(Page().pnlILPToolBar->isVisible());
}

TEST_F(DebuggerOnSim, APortClosedMidDebugLeavesThePageNormal) {
  EnterDebugging();
  Main().btnConnectComPort->click(); // disconnects
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 10000);
  TVK_WAIT_UNTIL(!Back().DebugReadThreadRunning(), 10000);
  EXPECT_FALSE(Back().DebugMode);
  EXPECT_FALSE(Dbg().pnlDebugTools->isVisible());
  EXPECT_TRUE(Page().pnlILPToolBar->isVisible());
}

TEST_F(DebuggerOnSim, ClosingThePortOutsideDebuggingSendsNoStop) {
  const size_t mark = Sim->RequestCount();
  Main().btnConnectComPort->click(); // disconnects
  TVK_WAIT_UNTIL(!App->Shared().SerialPort.IsOpen(), 10000);
  QTest::qWait(5);
  const auto requests = Sim->Requests();
  for (size_t i = mark; i < requests.size(); ++i) EXPECT_FALSE(Is(requests[i], 5, 0x6100)) << requests[i].Frame;
  EXPECT_TRUE(App->Prompt->Messages.empty());
}

TEST_F(DebuggerOnSim, ADebugThatReadsNothingLeavesNoDebugMode) {
  Page().RichEditILP->setPlainText("LD X1");
  App->Dialogs->Answer = TDialogAnswer::Cancel; // keep the listing: nothing is read
  Main().btnDebug->click();
  QTest::qWait(5);
  EXPECT_FALSE(Back().DebugMode);
  EXPECT_TRUE(Dbg().pnlDebugTools->isHidden());
  EXPECT_EQ(Page().RichEditILP->toPlainText().toStdString(), "LD X1");
  EXPECT_FALSE(Back().DebugReadThreadRunning());
}
