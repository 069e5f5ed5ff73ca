// Every page, the debugger layout and every dialog of the main window, before connecting and
// connected to each model with the driver in STOP and in RUN, debugging in either; the program's
// message boxes with their longest texts; the print dialog: each window fits a 1366 by 768
// screen and stands inside it, every control lies inside what shows it, clear of its siblings,
// and shows its whole text, and every control has an accessible name. The message boxes wrap
// long runs on screen and copy the text as the program wrote it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "EditorDialogs.h"
#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderMotorBlocks.h"
#include "FormMainMotorControl.h"
#include "FormMainParameterPanel.h"
#include "FormMainPrinting.h"
#include "LadderEditorCommands.h"
#include "LadderFile.h"
#include "MainWindowOnSim.h"
#include "QtPrompt.h"
#include "SimMotion.h"
#include "SimProgramRead.h"
#include "UnitDebug.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "WidgetFit.h"
#include "WrappingMessageBox.h"

using namespace mainwindowtest;

namespace {

constexpr int Port = 31;

using widgetfit::ModalDialogProblems;
using widgetfit::WindowProblems;

struct TCase {
  const char *Model;
  bool Run;
};

void PrintTo(const TCase &c, std::ostream *out) { *out << c.Model << (c.Run ? ", RUN" : ", STOP"); }

std::string CaseName(const ::testing::TestParamInfo<TCase> &info) {
  std::string name = info.param.Model;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name + (info.param.Run ? "_RUN" : "_STOP");
}

const std::vector<std::string> Program{"LD X0", "OUT Y0", "LD T3", "MOV K5 D100", "DMOV K7 D200", "END"};

class EveryWindowFits : public ::testing::TestWithParam<TCase> {
protected:
  void SetUp() override {
    int bad = 0;
    ASSERT_TRUE(LoadSimProgram(*Sim, TSimProgram::Main, Program, bad)) << bad;
    SetSimRunState(*Sim, GetParam().Run);
    App = std::make_unique<TApplication>();
    Main().CommonDatas->TimeoutSum = 100;
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    App->ConnectTo(Port);
    ASSERT_EQ(Main().DeviceDescriptions->CurrentDevice()->Name, GetParam().Model);
    // The run state has reached the window: the pages show what they show in it.
    if (GetParam().Run) {
      TVK_WAIT_UNTIL(Main().lblTurnToStopMode->isVisibleTo(Main().ILEditorPage), 10000);
    } else {
      TVK_WAIT_UNTIL(Main().btnDebug->isVisibleTo(Main().ILEditorPage), 10000);
    }
  }
  void TearDown() override { App.reset(); }

  TFormMain &Main() { return *App->Main; }
  TDebuggerPage &Dbg() { return *Main().DebuggerPage(); }
  void ExpectFits(const std::string &where) {
    const auto failures = WindowProblems(Main());
    EXPECT_TRUE(failures.empty()) << where << ":" << widgetfit::Joined(failures);
  }
  void ExpectDialogFits(const std::function<void()> &open, const std::string &what) {
    const auto failures = ModalDialogProblems(open, what);
    EXPECT_TRUE(failures.empty()) << what << ":" << widgetfit::Joined(failures);
  }
  bool LinkFree() {
    TCriticalSectionGuard lock(App->Shared().ThreadLock);
    return !App->ModBus().Busy.load() && !App->Shared().PrevRWRegistersThread;
  }

  TPortFolder Folder;
  std::unique_ptr<TSimDriver> Sim = StartSim(Folder, Port, GetParam().Model);
  std::unique_ptr<TApplication> App;
};

TEST_P(EveryWindowFits, PagesDebuggerAndDialogs) {
  QTabWidget &pages = *Main().sPageControl1;

  // The direct-control page, with the driver parameters beside it and without.
  pages.setCurrentWidget(Main().TabSheetKOVA_Modbus_DirectControl);
  ExpectFits("direct control");
  Main().MotorControlPage->btnHideShowParametersPanel->click();
  ExpectFits("direct control with the parameter panel");
  Main().MotorControlPage->btnHideShowParametersPanel->click();

  // The ladder page: its two tool pages, the motor-command groups all shown and all hidden, and
  // the change-instruction box.
  pages.setCurrentWidget(Main().TabSheetLDM);
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMainContacts);
  ExpectFits("ladder, main contacts");
  Main().LadderPage->grbxChangeInstruction->show();
  ExpectFits("ladder, change-instruction box");
  Main().LadderPage->grbxChangeInstruction->hide();
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMotorControlBlocks);
  ExpectFits("ladder, motor control commands");
  TMotorBlocksPanel &blocks = *Main().MotorBlocks();
  for (bool shown : {true, false}) {
    for (int group = 0; group < 4; ++group) blocks.SetGroupVisible(group, shown);
    ExpectFits(std::string("ladder, motor control commands, every group ") + (shown ? "shown" : "hidden"));
  }

  // The instruction-list page, then the debugger layout on it.
  pages.setCurrentWidget(Main().TabSheetILM);
  ExpectFits("instruction list");
  if (GetParam().Run) SetSimRunState(*Sim, false); // the program is read back in STOP
  TVK_WAIT_UNTIL(Main().btnDebug->isVisible(), 10000);
  Main().btnDebug->click();
  TVK_WAIT_UNTIL(Dbg().pnlDebugTools->isVisible() && pages.isEnabled(), 30000);
  TVK_WAIT_UNTIL(Dbg().lblDebuggingState->text() == TxtStateStop, 10000);
  ExpectFits("debugger, STOP");
  // "Start debug" with the driver still in STOP.
  TVK_WAIT_UNTIL(LinkFree(), 10000);
  Dbg().btnStartDebug->click();
  TVK_WAIT_UNTIL(Dbg().Debug().DebugActive && Dbg().btnStartDebug->text() == TxtStopDebug, 10000);
  TVK_WAIT_UNTIL(Dbg().lblDebuggingState->text() == TxtStateStop, 10000);
  ExpectFits("debugging, the driver in STOP");
  TVK_WAIT_UNTIL(LinkFree(), 10000);
  Dbg().btnStartDebug->click(); // "Stop debug"
  TVK_WAIT_UNTIL(!Dbg().Debug().DebugActive, 10000);
  if (GetParam().Run) {
    SetSimRunState(*Sim, true);
    TVK_WAIT_UNTIL(Dbg().lblDebuggingState->text() == TxtStateRun, 10000);
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    Dbg().btnStartDebug->click();
    TVK_WAIT_UNTIL(Dbg().Debug().DebugActive && Dbg().Debug().ProgramSuspended, 10000);
    TVK_WAIT_UNTIL(Dbg().lblDebugCurrentInstruction->text() == "Current instruction = 0", 10000);
    ExpectFits("debugger, suspended");
    TVK_WAIT_UNTIL(LinkFree(), 10000);
    Dbg().btnStartDebug->click(); // "Stop debug"
    TVK_WAIT_UNTIL(!Dbg().Debug().DebugActive, 10000);
  }
  Dbg().btnExitDebugMode->click();
  ExpectFits("instruction list after the debugger");

  // Every dialog the window opens.
  ExpectDialogFits([&] { Main().btnProgSettings->click(); }, "program settings");
  ExpectDialogFits([&] { Main().btnTransferParams->click(); }, "communication parameters");
  pages.setCurrentWidget(Main().TabSheetLDM);
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMainContacts);
  ExpectDialogFits([&] { Main().LadderPage->BtnAddNOContact->click(); }, "add element (contact)");
  ExpectDialogFits([&] { Main().LadderPage->BtnAddCoilOutput->click(); }, "add element (coil)");
  ExpectDialogFits([&] { Main().LadderPage->BtnAddInstruction->click(); }, "add instruction");
  Main().PgControlAddLDMElements->setCurrentWidget(Main().TabSheetMotorControlBlocks);
  ExpectDialogFits([&] { blocks.btnAllRegisters->click(); }, "all registers");
  Main().btnShowLogList->click();
  const auto logFailures = WindowProblems(*Main().FormLogs());
  EXPECT_TRUE(logFailures.empty()) << "log window:" << widgetfit::Joined(logFailures);
}

// Before any driver is connected: the page the window starts on, then every page for each model
// the user may choose.
TEST(EveryWindowFitsBeforeConnecting, TheStartPageAndEveryPageOfEachModel) {
  TApplication app;
  TFormMain &main = *app.Main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const auto start = WindowProblems(main);
  EXPECT_TRUE(start.empty()) << "the start page:" << widgetfit::Joined(start);
  main.UpdatePortCombo({}); // a machine with no serial port at all: the combo's placeholder
  const auto noPort = WindowProblems(main);
  EXPECT_TRUE(noPort.empty()) << "the start page without a port:" << widgetfit::Joined(noPort);
  QTabWidget &pages = *main.sPageControl1;
  for (int model = 0; model < main.cbxDeviceModel->count(); ++model) {
    main.cbxDeviceModel->setCurrentIndex(model);
    main.cbxDeviceModelChange();
    for (int page = 0; page < pages.count(); ++page) {
      if (!pages.isTabVisible(page)) continue;
      pages.setCurrentIndex(page);
      const auto problems = WindowProblems(main);
      EXPECT_TRUE(problems.empty()) << main.cbxDeviceModel->currentText().toStdString() << ", "
                                    << pages.tabText(page).toStdString() << ":" << widgetfit::Joined(problems);
    }
  }
}

// The main window with the program's own Qt message boxes and file dialogs.
class WindowWithQtBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    Main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  }
  void TearDown() override {
    Main.close();
    Main.FormDestroy();
  }
  void ExpectBoxFits(const std::function<void()> &open, const std::string &what,
                     const std::vector<widgetfit::TDialogTurn> &turns = {}) {
    const auto problems = ModalDialogProblems(open, what, turns);
    EXPECT_TRUE(problems.empty()) << what << ":" << widgetfit::Joined(problems);
  }
  TFormMain Main;
};

// The longest of the user-program error texts of all models, with its model and code.
struct TLongestError {
  int Model = 0;
  uint16_t Code = 0;
  size_t Length = 0;
};
TLongestError LongestUserProgramError(const TDeviceDescriptions &descriptions) {
  TLongestError longest;
  const auto &models = descriptions.DeviceDescriptions();
  for (size_t model = 0; model < models.size(); ++model)
    for (const TDeviceErrors &group : models[model].Errors)
      for (const TErrorCode &code : group.Codes)
        if (group.Kind == 1 && code.Text.size() > longest.Length)
          longest = {static_cast<int>(model), code.Code, code.Text.size()};
  return longest;
}

TEST_F(WindowWithQtBoxes, RefusalsAndQuestionsWithTheirLongestTexts) {
  IPrompt &prompt = Main.Prompt();
  ExpectBoxFits([&] { prompt.ShowMessage(MsgOutdatedFirmware); }, "the refusal of outdated firmware");
  ExpectBoxFits([&] { prompt.ShowMessage(UnknownDeviceMessage(0xFFFFFFFFu)); }, "the refusal of an unknown device");
  ExpectBoxFits([&] { prompt.AskYesNo(std::string(MsgPasteNotEmpty)); }, "the Yes/No question of a paste");

  // The user-program error shown from the status panel, and the question of its line.
  const TLongestError error = LongestUserProgramError(*Main.DeviceDescriptions);
  ASSERT_GT(error.Length, 0u);
  Main.cbxDeviceModel->setCurrentIndex(error.Model);
  Main.cbxDeviceModelChange();
  Main.DeviceState().UserProgramErrorCode = error.Code;
  ExpectBoxFits([&] { Main.lblUserProgramErrorCodeClick(); }, "the longest user-program error");
  Main.DeviceState().UserProgramErrorLine = 65535;
  ExpectBoxFits([&] { Main.lblUserProgramErrorLineClick(); }, "the question of the error line");

  // The ladder reader's OK/Cancel question quoting a line of a file that is no ladder file.
  TQtEditorDialogs dialogs(&Main);
  const std::string junk(4 * MaxQuotedLineCharacters, 'A');
  ExpectBoxFits([&] { dialogs.AskOkCancel(BadCellLineQuestion(MaxLadderFileRows, junk)); },
                "the question of a line that does not load");
  ExpectBoxFits([&] { dialogs.AskYesNoCancel("The commands list is not empty. Clear it?", "Confirmation"); },
                "the Yes/No/Cancel question");
  // A file that does not open, deep in folders whose names have no blank.
  std::string path;
  for (int folder = 0; folder < 12; ++folder) path += "/conveyor_line_" + std::to_string(folder);
  ExpectBoxFits([&] { prompt.ShowMessage("Unable to open the file \"" + path + "/main.txt\": No such file or directory"); },
                "the refusal of a file in a deep folder");
}

// The print dialog as printing builds it, with its options shown and on each page of them; the
// dialog that asks for the printer, or where no printer exists for the file to print into.
TEST_F(WindowWithQtBoxes, ThePrintDialogs) {
  QPrinter printer(QPrinter::HighResolution);
  int optionButtons = 0;
  const widgetfit::TDialogTurn showOptions = [&](QDialog &dialog) {
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->isVisible() && button->text().contains(QStringLiteral("Options"))) {
        ++optionButtons;
        button->click();
      }
  };
  int optionPages = 0;
  const widgetfit::TDialogTurn lastPages = [&](QDialog &dialog) {
    for (QTabWidget *pages : dialog.findChildren<QTabWidget *>())
      if (pages->isVisible()) {
        optionPages += pages->count();
        pages->setCurrentIndex(pages->count() - 1);
      }
  };
  ExpectBoxFits([&] { ExecPrintDialog(printer, &Main); }, "the print dialog", {showOptions, lastPages});
  EXPECT_EQ(optionButtons, 1);
  EXPECT_GE(optionPages, 2);
  TQtPrinterChooser chooser(&Main);
  ExpectBoxFits([&] { chooser.ChoosePrinter(); }, "the printer or the file to print into");
}

// A message box wraps a long run without a blank instead of cutting it; other texts keep
// their characters, and the run keeps its own once the breaks are taken out.
TEST(MessageBoxText, BreaksOnlyLongRunsThatHaveNoPlaceToBreak) {
  const std::string prose = "The controller has an outdated software version. Please update the firmware.";
  EXPECT_EQ(MessageBoxText(prose).toStdString(), prose);
  const std::string path = "/home/operator/conveyor_line/programs/main.txt";
  EXPECT_EQ(MessageBoxText(path).toStdString(), path);
  const std::string junk = "Line 7 error: " + std::string(100, 'A') + "! Continue?";
  const QString shown = MessageBoxText(junk);
  EXPECT_EQ(shown.count(QChar(0x200B)), 2);
  for (const QString &run : shown.split(QLatin1Char(' ')))
    for (const QString &piece : run.split(QChar(0x200B))) EXPECT_LE(piece.size(), MaxUnbrokenRun);
  QString back = shown;
  EXPECT_EQ(back.remove(QChar(0x200B)).toStdString(), junk);
}

constexpr QChar ZeroWidthSpace(0x200B);
const QString Rule = QStringLiteral("---------------------------\n");

// A file in a folder whose name is longer than a message box may show unbroken.
const std::string FileNotOpened =
    "Unable to open the file \"/srv/programs/ConveyorLine3ProgramsBackupOfTheNightShift20240517/main.txt\": "
    "No such file or directory";

QLabel *TextLabel(const QMessageBox &box) { return box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")); }

// Ctrl+C on the box copies title, text and buttons between rules, the text without the breaks
// the box shows.
TEST(MessageBoxCopy, CtrlCCopiesTheBoxWithTheTextAsWritten) {
  TWrappingMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FileNotOpened,
                          QMessageBox::Ok | QMessageBox::Cancel);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QLabel *label = TextLabel(box);
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->text(), MessageBoxText(FileNotOpened));
  ASSERT_TRUE(label->text().contains(ZeroWidthSpace));
  QClipboard &clipboard = *QGuiApplication::clipboard();
  clipboard.setText(QStringLiteral("nothing copied"));
  ASSERT_EQ(clipboard.text(), "nothing copied"); // the clipboard of the test platform holds a text

  QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
  const QString copied = clipboard.text();
  EXPECT_FALSE(copied.contains(ZeroWidthSpace));
  QString buttons;
  for (const QAbstractButton *button : box.buttons()) buttons += button->text() + QStringLiteral("   ");
  EXPECT_EQ(copied.toStdString(),
            (Rule + "Error\n" + Rule + QString::fromStdString(FileNotOpened) + '\n' + Rule + buttons + '\n' + Rule)
                .toStdString());
  EXPECT_EQ(box.buttons().size(), 2);
  EXPECT_EQ(label->text(), MessageBoxText(FileNotOpened)); // still wrapped on screen
}

// A part of the text selected in the box, across both breaks of a long run and the line ends,
// is copied as the program wrote it.
TEST(MessageBoxCopy, ASelectionOfTheTextIsCopiedAsWritten) {
  const std::string text = "Line 7 does not load:\n" + std::string(100, 'A') + "\nContinue?";
  TWrappingMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok | QMessageBox::Cancel);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse); // as the style of the desktop lets it be
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  QLabel *label = TextLabel(box);
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(label->text().count(ZeroWidthSpace), 2);
  label->setSelection(5, int(label->text().size()) - 5);
  ASSERT_TRUE(label->hasSelectedText());
  QClipboard &clipboard = *QGuiApplication::clipboard();
  clipboard.setText(QStringLiteral("nothing copied"));

  QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(clipboard.text().toStdString(), text.substr(5));
  EXPECT_EQ(label->text(), MessageBoxText(text));
}

// What a modal message box showed, what Ctrl+C on it copied, and what the call that showed it
// answered.
struct TSeenBox {
  bool Seen = false;
  std::string Title, Text, Copied, Default, Buttons;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Answer = -1;
};

// Runs ask(), which shows a modal message box, waits for it and returns its answer; once the
// box shows, it is noted, Ctrl+C is pressed on it, then press is clicked (Escape is pressed
// for NoButton).
TSeenBox AnswerMessageBox(const std::function<int()> &ask, QMessageBox::StandardButton press) {
  TSeenBox seen;
  seen.Seen = widgetfit::WhileModalShows<QMessageBox>([&] { seen.Answer = ask(); }, [&](QMessageBox &box) {
    seen.Title = box.windowTitle().toStdString();
    seen.Text = TextLabel(box) ? TextLabel(box)->text().toStdString() : "(no label)";
    seen.Icon = box.icon();
    for (const QAbstractButton *button : box.buttons()) seen.Buttons += button->text().toStdString() + '|';
    seen.Default = box.defaultButton() ? box.defaultButton()->text().toStdString() : "(none)";
    QGuiApplication::clipboard()->setText(QStringLiteral("nothing copied"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    seen.Copied = QGuiApplication::clipboard()->text().toStdString();
    if (press == QMessageBox::NoButton) {
      QTest::keyClick(&box, Qt::Key_Escape);
    } else if (QAbstractButton *button = box.button(press)) {
      button->click();
    } else {
      box.reject();
    }
  });
  return seen;
}

// The program's message boxes, each beside the Qt box it showed before with the same text on
// screen: the same title, icon, buttons, default button and answers; Ctrl+C copies the text
// as written.
TEST_F(WindowWithQtBoxes, MessageBoxesCopyTheirTextAsWrittenAndLookAndAnswerAsBefore) {
  const QString shown = MessageBoxText(FileNotOpened);
  ASSERT_TRUE(shown.contains(ZeroWidthSpace));
  const QString promptTitle = QApplication::applicationName();
  IPrompt &prompt = Main.Prompt();
  TQtEditorDialogs dialogs(&Main);
  QWidget *parent = &Main;
  struct TCase {
    const char *What;
    std::function<int()> Ours, Before;
    std::vector<QMessageBox::StandardButton> Presses;
  };
  const TCase cases[] = {
      {"ShowMessage",
       [&] {
         prompt.ShowMessage(FileNotOpened);
         return 0;
       },
       [&] {
         QMessageBox::information(parent, promptTitle, shown, QMessageBox::Ok);
         return 0;
       },
       {QMessageBox::Ok, QMessageBox::NoButton}},
      {"AskYesNo", [&] { return int(prompt.AskYesNo(FileNotOpened)); },
       [&] {
         return int(QMessageBox::question(parent, promptTitle, shown, QMessageBox::Yes | QMessageBox::No) ==
                    QMessageBox::Yes);
       },
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}},
      {"AskYesNoCancel", [&] { return int(dialogs.AskYesNoCancel(FileNotOpened, "Confirmation")); },
       [&] {
         const auto answer = QMessageBox::question(parent, QStringLiteral("Confirmation"), shown,
                                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                   QMessageBox::Cancel);
         return int(answer == QMessageBox::Yes  ? TDialogAnswer::Yes
                    : answer == QMessageBox::No ? TDialogAnswer::No
                                                : TDialogAnswer::Cancel);
       },
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel, QMessageBox::NoButton}},
      {"AskOkCancel", [&] { return int(dialogs.AskOkCancel(FileNotOpened)); },
       [&] {
         QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), shown, QMessageBox::Ok | QMessageBox::Cancel,
                         parent);
         box.setDefaultButton(QMessageBox::Ok);
         return int(box.exec() == QMessageBox::Ok);
       },
       {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}},
  };
  for (const TCase &c : cases) {
    for (QMessageBox::StandardButton press : c.Presses) {
      SCOPED_TRACE(std::string(c.What) + ", answered with button " + std::to_string(int(press)));
      const TSeenBox ours = AnswerMessageBox(c.Ours, press);
      const TSeenBox before = AnswerMessageBox(c.Before, press);
      ASSERT_TRUE(ours.Seen && before.Seen);
      EXPECT_EQ(ours.Title, before.Title);
      EXPECT_EQ(ours.Icon, before.Icon);
      EXPECT_EQ(ours.Buttons, before.Buttons);
      EXPECT_EQ(ours.Default, before.Default);
      EXPECT_EQ(ours.Answer, before.Answer);
      EXPECT_EQ(ours.Text, shown.toStdString()); // wrapped on screen
      const std::string rule = Rule.toStdString();
      EXPECT_EQ(ours.Copied.substr(0, 3 * rule.size() + ours.Title.size() + FileNotOpened.size() + 2),
                rule + ours.Title + '\n' + rule + FileNotOpened + '\n' + rule);
      EXPECT_EQ(ours.Copied.find("\u200B"), std::string::npos);
    }
  }
}

// Buttons that show only a picture read their hint to assistive tools.
TEST(MainWindowNames, PictureButtonsAreNamedAfterTheirHints) {
  TApplication app;
  int pictureButtons = 0;
  for (const QAbstractButton *button : app.Main->findChildren<QAbstractButton *>()) {
    if (!button->text().isEmpty() || button->toolTip().isEmpty()) continue;
    ++pictureButtons;
    EXPECT_EQ(button->accessibleName(), button->toolTip()) << button->objectName().toStdString();
  }
  EXPECT_GE(pictureButtons, 29);
  const auto unnamed = widgetfit::UnnamedControls(*app.Main);
  EXPECT_TRUE(unnamed.empty()) << widgetfit::Joined(unnamed);
  app.Main->UpdatePortCombo({}); // a machine with no serial port at all
  const auto unnamedWithoutPorts = widgetfit::UnnamedControls(*app.Main);
  EXPECT_TRUE(unnamedWithoutPorts.empty()) << widgetfit::Joined(unnamedWithoutPorts);
}

TEST(MainWindowNames, LadderPageCaptions) {
  TApplication app;
  TFormMain &main = *app.Main;
  EXPECT_EQ(main.PgControlAddLDMElements->tabText(main.PgControlAddLDMElements->indexOf(main.TabSheetMainContacts)),
            "Main Contacts");
  EXPECT_EQ(main.LadderPage->btnCompileLDtoIL->text(), "Compile LD to IL");
  EXPECT_EQ(main.LadderPage->btnCompileLDtoIL1->text(), "Compile LD to IL");
}

INSTANTIATE_TEST_SUITE_P(ModelsAndRunStates, EveryWindowFits,
                         ::testing::Values(TCase{"KOVA-Tovi ver.2", false}, TCase{"KOVA-Tovi ver.2", true},
                                           TCase{"KOVA-Tovi ver.3", false}, TCase{"KOVA-Tovi ver.3", true},
                                           TCase{"KOVA-Brenn", false}, TCase{"KOVA-Brenn", true},
                                           TCase{"KOVA-Cosk", false}, TCase{"KOVA-Cosk", true}),
                         CaseName);

} // namespace
