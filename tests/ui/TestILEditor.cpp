// The instruction-list page: numbering while typing and pasting, the limit and "Enumerate",
// Clean up in both modes, the program file, the three memos in lockstep, the popup, and the
// upload button with its refusals.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "EditorDialogs.h"
#include "FileSizeLimit.h"
#include "LinkInterfaces.h"
#include "ProgramFile.h"
#include "FormMainILEditor.h"
#include "../link/LoadedDescriptions.h"
#include "UnitDeviceDesc.h"
#include "WaitUntil.h"
#include "TestFolder.h"

namespace fs = std::filesystem;

// Readable failure output.
void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Records every message and every question. AskYesNo returns false, so each yes/no question is
// answered no.
class TILRecordingPrompt final : public IPrompt {
public:
  void ShowMessage(const std::string &text) override { Messages.push_back(text); }
  bool AskYesNo(const std::string &text) override {
    Messages.push_back(text);
    return false;
  }
  std::vector<std::string> Messages;
};

// Scripted dialogs: the file choices return the preset paths, and an empty optional stands for a
// cancelled dialog. The save suffix asked for is kept. Each question is recorded as
// "caption|text"; yes/no/cancel questions get Answer and ok/cancel questions get false.
class TScriptedDialogs final : public IEditorDialogs {
public:
  std::optional<std::string> ChooseOpenFile() override { return OpenPath; }
  std::optional<std::string> ChooseSaveFile(const std::string &defaultSuffix) override {
    SaveSuffix = defaultSuffix;
    return SavePath;
  }
  TDialogAnswer AskYesNoCancel(const std::string &text, const std::string &caption) override {
    Questions.push_back(caption + "|" + text);
    return Answer;
  }
  bool AskOkCancel(const std::string &text) override {
    Questions.push_back("OkCancel|" + text);
    return false;
  }
  std::optional<std::string> OpenPath;
  std::optional<std::string> SavePath;
  std::string SaveSuffix;
  TDialogAnswer Answer = TDialogAnswer::Yes;
  std::vector<std::string> Questions;
};

// Reads and writes in binary mode, so the bytes compared are exactly the file's, CR and LF
// included.
std::string ReadBytes(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// Builds the list from UTF-8 literals, so non-ASCII test text compares equal to what the editor
// holds.
QStringList Strings(std::initializer_list<const char *> texts) {
  QStringList list;
  for (const char *text : texts) list.append(QString::fromUtf8(text));
  return list;
}

// The numbers column's text for instruction index n: Numbered(3) is "3->  ".
QString Numbered(int n) { return QString::number(n) + QStringLiteral("->  "); }

class ILEditorTest : public ::testing::Test {
protected:
  // Each test gets a fresh folder and page. The 5 ms renumber delay keeps numbering quick, and the
  // polling enabler only counts its calls. The fixed 900x400 size keeps the visible line counts
  // stable, and Settle lets the numbering from showing the page finish first.
  void SetUp() override {
    Folder = FreshTestFolder("tvk-il-");
    Page = std::make_unique<TILEditorPage>(Prompt, Dialogs);
    Page->SetRenumberDelay(5);
    Page->SetStatusPollingEnabler([this] { ++PollingEnabled; });
    Page->resize(900, 400);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Settle();
  }
  void TearDown() override {
    // The page goes first, before the folder it may have files open in is removed.
    Page.reset();
    fs::remove_all(Folder);
  }

  // Until the delayed renumbering and an "Enumerate" run are done.
  void Settle() {
    // Waits up to 3000 ms until the renumber timer is idle and no Enumerate run is going. An
    // ASSERT inside a void helper returns only from the helper, so the caller runs on after a
    // failure.
    ASSERT_TRUE(WaitUntil([this] { return !Page->TimerUpdateNum->isActive() && !Page->Enumerating(); }, 3000));
  }

  // Writes the bytes to a file of the folder and opens it through "Load", a change to the
  // listing given up; the file's path.
  fs::path OpenFileHolding(const char *name, const std::string &bytes) {
    const fs::path path = Folder / name;
    WriteBytes(path, bytes);
    // Clears old messages, so a case sees only its own. The Yes answer clears a non-empty listing
    // instead of appending to it.
    Prompt.Messages.clear();
    Dialogs.OpenPath = path.string();
    Dialogs.Answer = TDialogAnswer::Yes;
    Page->btnLoadProg->click();
    Settle();
    return path;
  }

  // Types the lines into the listing at the caret, each ended by Return except the last.
  void Type(const QStringList &lines) {
    // Return goes only between lines, so n lines leave the caret at the end of the last one, with
    // no empty line after it.
    for (int i = 0; i < lines.size(); ++i) {
      QTest::keyClicks(Page->RichEditILP, lines[i]);
      if (i + 1 < lines.size()) QTest::keyClick(Page->RichEditILP, Qt::Key_Return);
    }
  }

  void Paste(const QString &text) {
    // Goes through the clipboard and Ctrl+V, so the text takes the editor's own paste path, as a
    // user's paste would.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(Page->RichEditILP, Qt::Key_V, Qt::ControlModifier);
  }

  void PutCaret(int line, bool selectToLine = false, int toLine = 0) {
    QTextCursor cursor(Page->RichEditILP->document()->findBlockByNumber(line));
    if (selectToLine) {
      const QTextBlock end = Page->RichEditILP->document()->findBlockByNumber(toLine);
      cursor.setPosition(end.position() + end.length() - 1, QTextCursor::KeepAnchor);
    }
    Page->RichEditILP->setTextCursor(cursor);
  }

  // The listing as a loaded file puts it in, numbered.
  void Load(const QStringList &lines) {
    // Every line, the last one included, is ended by CR LF.
    std::string bytes;
    for (const QString &line : lines) bytes += line.toStdString() + "\r\n";
    OpenFileHolding("program.txt", bytes);
  }

  // The numbers the listing must show: each instruction line the next index, others " ".
  static QStringList ExpectedNumbers(const QStringList &listing) {
    // Uses the page's own IsInstructionLine, so the expected column follows the same rule; the
    // code it returns is not used. For example, {"LD X0", "// x", "OUT Y0"} gives "0->  ", " ",
    // "1->  ".
    QStringList numbers;
    int next = 0;
    for (const QString &line : listing) {
      uint8_t code = 0;
      numbers.append(TILEditorPage::IsInstructionLine(line, code) ? Numbered(next++) : QStringLiteral(" "));
    }
    return numbers;
  }

  // The listing as typed or pasted (a file drops empty lines).
  void SetListing(const QStringList &lines) {
    // setPlainText keeps empty lines, which loading a file would drop.
    Page->RichEditILP->setPlainText(lines.join(QLatin1Char('\n')));
    Settle();
  }

  QStringList Listing() const { return Page->RichEditILP->Lines(); }
  QStringList Numbers() const { return Page->MemoIlNums->Lines(); }

  fs::path Folder;
  TILRecordingPrompt Prompt;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TILEditorPage> Page;
  // Counts the calls to the polling enabler; each Open click adds one.
  int PollingEnabled = 0;
};

// ---------------------------------------------------------------------------------------------
// Numbering

TEST_F(ILEditorTest, PageCarriesTheControlsByName) {
  // Every named control must exist. The defaults are a limit of 500, the clear mode, the main
  // program type, no protection, a hidden upload button and values memo, and a read-only numbers
  // column. All three memos share one font.
  for (const char *name : {"pnlILPToolBar", "RichEditILP", "MemoIlNums", "MemoParamValues",
                           "EditMaxAutoEnumerating", "BtnEnumerate", "btnLoadProg", "btnSaveProg",
                           "btnClearILP", "btnCleanUpILP", "pnlRgrClearOrCommentWrongLines",
                           "rbtClearWrLine", "rbtCommentWrLine", "TimerUpdateNum", "btnSendToControllerIL",
                           "pnlRgrProgType", "rbtMainProgType", "rbtServiceProgType",
                           "pnlRgrProgProtection", "chbxReadingProtection", "PopupMenuMemoStandard"})
    EXPECT_NE(Page->findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(Page->objectName(), "TabSheetILM");
  EXPECT_EQ(Page->btnLoadProg->text(), "Open");
  EXPECT_EQ(Page->btnCleanUpILP->text(), "Clean up");
  EXPECT_EQ(Page->EditMaxAutoEnumerating->text(), "500");
  EXPECT_EQ(Page->AutoEnumerateLimit(), 500);
  EXPECT_TRUE(Page->rbtClearWrLine->isChecked());
  EXPECT_TRUE(Page->rbtMainProgType->isChecked());
  EXPECT_FALSE(Page->chbxReadingProtection->isChecked());
  EXPECT_FALSE(Page->btnSendToControllerIL->isVisible());
  EXPECT_EQ(Page->btnSendToControllerIL->text(), "Upload");
  EXPECT_EQ(Page->btnSendToControllerIL->toolTip(), "Send to controller");
  EXPECT_FALSE(Page->MemoParamValues->isVisible());
  EXPECT_TRUE(Page->MemoIlNums->isReadOnly());
  EXPECT_EQ(Page->RichEditILP->font(), Page->MemoIlNums->font());
  EXPECT_EQ(Page->RichEditILP->font(), Page->MemoParamValues->font());
  EXPECT_TRUE(Page->ILChangeTracking());
}

TEST_F(ILEditorTest, TypedLinesAreNumberedOverInstructionLinesOnly) {
  Page->RichEditILP->setFocus();
  // Only instruction lines take numbers. The comment, the empty line and the unknown FOO each show
  // " ".
  Type(Strings({"LD X0", "// a comment", "", "OUT Y0", "FOO X1"}));
  Settle();
  EXPECT_EQ(Numbers(), Strings({"0->  ", " ", " ", "1->  ", " "}));

  // An instruction typed between renumbers the lines below it.
  PutCaret(1);
  QTest::keyClick(Page->RichEditILP, Qt::Key_Home);
  Type(Strings({"LDI X2", ""}));
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "LDI X2", "// a comment", "", "OUT Y0", "FOO X1"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  ", " ", " ", "2->  ", " "}));
}

TEST_F(ILEditorTest, EditsOneSecondApartAreNumberedOnceAfterTheFirst) {
  // The interval is 5 ms from SetUp. With 1000 ms, the column stays empty right after typing.
  EXPECT_EQ(Page->TimerUpdateNum->interval(), 5);
  Page->SetRenumberDelay(1000);
  Page->RichEditILP->setFocus();
  QTest::keyClicks(Page->RichEditILP, "LD X0");
  EXPECT_TRUE(Page->TimerUpdateNum->isActive());
  EXPECT_TRUE(Numbers().isEmpty()); // nothing until the timer fires
  // Setting the interval of an active QTimer restarts it with the new value, so the pending
  // renumbering fires about 5 ms later.
  Page->TimerUpdateNum->setInterval(5);
  Settle();
  EXPECT_EQ(Numbers(), Strings({"0->  "}));
}

TEST_F(ILEditorTest, PastedLinesAreNumberedWhereverThePasteLands) {
  QStringList listing;
  // Twenty lines in which every line with i % 3 == 1 is a comment; the numbers follow
  // ExpectedNumbers.
  for (int i = 0; i < 20; ++i) listing.append(i % 3 == 1 ? QStringLiteral("// note") : QStringLiteral("LD X%1").arg(i % 8));
  Load(listing);
  ASSERT_EQ(Numbers(), ExpectedNumbers(listing));

  // Three lines pasted in at line 10.
  PutCaret(10);
  Paste(QStringLiteral("OUT Y1\n// pasted\nOUT Y2\n"));
  Settle();
  EXPECT_EQ(Listing().size(), 23);
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));

  // Lines 2..5 replaced by as many other lines: the caret ends below the change.
  PutCaret(2, true, 5);
  Paste(QStringLiteral("// a\n// b\n// c\n// d"));
  Settle();
  EXPECT_EQ(Listing()[2], "// a");
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));
  EXPECT_EQ(Numbers()[6], Numbered(1)); // numbering goes on below the replaced lines

  // Deleting the last lines shortens the numbers column to the same count.
  PutCaret(18, true, 22);
  QTest::keyClick(Page->RichEditILP, Qt::Key_Backspace);
  QTest::keyClick(Page->RichEditILP, Qt::Key_Backspace);
  Settle();
  EXPECT_EQ(Listing().size(), 18);
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));
}

TEST_F(ILEditorTest, EditingALineInTheMiddleKeepsTheNumbersRight) {
  QStringList listing;
  for (int i = 0; i < 30; ++i) listing.append(QStringLiteral("NOP"));
  Load(listing);
  PutCaret(10);
  QTest::keyClick(Page->RichEditILP, Qt::Key_End);
  QTest::keyClicks(Page->RichEditILP, " x"); // line 10 becomes wrong
  Settle();
  QStringList expected = ExpectedNumbers(Listing());
  EXPECT_EQ(Numbers(), expected);
  EXPECT_EQ(Numbers()[10], " ");
  EXPECT_EQ(Numbers()[11], Numbered(10));

  QTest::keyClick(Page->RichEditILP, Qt::Key_Return); // a new line after line 10
  QTest::keyClicks(Page->RichEditILP, "LD M5");
  Settle();
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));
  EXPECT_EQ(Numbers()[11], Numbered(10));
  EXPECT_EQ(Numbers().last(), Numbered(29));
}

TEST_F(ILEditorTest, OverTheLimitOnlyEnumerateOrAHigherLimitNumbers) {
  QStringList program;
  // Six hundred lines, every tenth a comment: 540 instructions, more than the limit of 500, so
  // pasting leaves the column empty.
  for (int i = 0; i < 600; ++i) program.append(i % 10 == 0 ? QStringLiteral("// part") : QStringLiteral("LD X1"));
  Page->RichEditILP->setFocus();
  Paste(program.join(QLatin1Char('\n')));
  Settle();
  EXPECT_EQ(Listing().size(), 600);
  EXPECT_TRUE(Numbers().isEmpty());

  // Enumerate works in steps. After the first step the listing is disabled and greyed to (192,
  // 192, 192), and a second click during the run starts nothing. Once the run is done the column
  // ends at 539, and the listing is enabled and white again.
  Page->BtnEnumerate->click();
  EXPECT_TRUE(Page->Enumerating());
  QCoreApplication::processEvents(); // the first step: the listing greys
  EXPECT_FALSE(Page->RichEditILP->isEnabled());
  EXPECT_EQ(Page->RichEditILP->palette().color(QPalette::Base), QColor(192, 192, 192));
  Page->BtnEnumerate->click(); // a second run does not start while one runs
  Settle();
  EXPECT_EQ(Numbers(), ExpectedNumbers(program));
  EXPECT_EQ(Numbers().last(), Numbered(539));
  EXPECT_TRUE(Page->RichEditILP->isEnabled());
  EXPECT_TRUE(Page->BtnEnumerate->isEnabled());
  EXPECT_EQ(Page->RichEditILP->palette().color(QPalette::Base), QColor(255, 255, 255));

  // Any edit over the limit empties the column again; a limit of 1000 numbers it.
  PutCaret(0);
  QTest::keyClicks(Page->RichEditILP, "/");
  Settle();
  EXPECT_TRUE(Numbers().isEmpty());
  Page->EditMaxAutoEnumerating->setText("1000");
  Page->EditMaxAutoEnumeratingEditingDone();
  Settle();
  EXPECT_EQ(Page->AutoEnumerateLimit(), 1000);
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));

  // Back to 100: the column empties.
  Page->EditMaxAutoEnumerating->setText("100");
  Page->EditMaxAutoEnumeratingEditingDone();
  EXPECT_TRUE(Numbers().isEmpty());
}

TEST_F(ILEditorTest, ALimitThatIsNotANumberBecomes500) {
  // A limit that is not a number is reset to 500 in the field and in AutoEnumerateLimit.
  Page->EditMaxAutoEnumerating->setText("abc");
  Page->EditMaxAutoEnumeratingEditingDone();
  EXPECT_EQ(Page->EditMaxAutoEnumerating->text(), "500");
  EXPECT_EQ(Page->AutoEnumerateLimit(), 500);
}

TEST_F(ILEditorTest, WithoutTrackingEditsAreNotNumbered) {
  Page->SetILChangeTracking(false);
  Page->RichEditILP->setPlainText("LD X0\nOUT Y0");
  Settle();
  EXPECT_TRUE(Numbers().isEmpty());
  Page->SetILChangeTracking(true);
  Page->RenumberIlListing(0);
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  "}));
  EXPECT_EQ(Page->RenumberedLineCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Clean up and clear

const QStringList Untidy = Strings({"LD X0", "", "  \t", "LD X8 // octal", "// keep me", "END x",
                                    "LD X0 X1", "FOO", "MOV K1", "OUT Y0"});

TEST_F(ILEditorTest, CleanUpClearDeletesBlankAndWrongLines) {
  // In clear mode, empty and blank-only lines go, and so does each line the page finds wrong: the
  // octal X8, END with text, FOO and MOV K1. Comments stay, and so does "LD X0 X1", which keeps "
  // " in the numbers column.
  SetListing(Untidy);
  ASSERT_EQ(Listing(), Untidy);
  Page->btnCleanUpILP->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "// keep me", "LD X0 X1", "OUT Y0"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", " ", " ", "1->  "}));
  EXPECT_TRUE(Prompt.Messages.empty()); // Clean up never asks

  // A single undo brings back the whole untidy listing.
  Page->RichEditILP->undo(); // one step takes the whole clean-up back
  EXPECT_EQ(Listing(), Untidy);
}

TEST_F(ILEditorTest, CleanUpCommentMarksWrongLinesAndDeletesOnlyBlankOnes) {
  SetListing(Untidy);
  // In comment mode, each wrong line is kept behind a "// " prefix that names the fault and "-> ".
  // Blank lines are still deleted, and "LD X0 X1" is left as it is.
  Page->rbtCommentWrLine->click();
  Page->btnCleanUpILP->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "// wrong parameter 1: -> LD X8 // octal", "// keep me",
                                "// wrong parameters number: -> END x", "LD X0 X1",
                                "// wrong command: -> FOO", "// wrong parameters number: -> MOV K1",
                                "OUT Y0"}));
  EXPECT_EQ(Numbers(), ExpectedNumbers(Listing()));

  // A second clean-up finds nothing more to do.
  const QStringList once = Listing();
  Page->btnCleanUpILP->click();
  EXPECT_EQ(Listing(), once);
}

TEST_F(ILEditorTest, ClearEmptiesListingValuesAndNumbers) {
  // Clear empties the listing, the values memo and the numbers column.
  Load(Strings({"LD X0", "OUT Y0"}));
  Page->MemoParamValues->setPlainText("0\tX0=???");
  Page->btnClearILP->click();
  Settle();
  EXPECT_EQ(Page->RichEditILP->LineCount(), 0);
  EXPECT_EQ(Page->MemoParamValues->LineCount(), 0);
  EXPECT_TRUE(Numbers().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Program file

TEST_F(ILEditorTest, OpenAndSaveRoundTripByteForByte) {
  // The bytes hold non-ASCII UTF-8 text, a blank-only line, a tab and an ending CR LF. The listing
  // keeps the blank-only line, which shows " ", and only empty lines are dropped. Saving writes
  // the same bytes back, with the suffix "txt".
  const std::string bytes = "LD X0\r\n  // k\xC3\xB6mment \xE2\x82\xAC\r\n   \r\n\tOUT Y0 ; coil\r\nEND\r\n";
  const fs::path in = Folder / "in.txt";
  WriteBytes(in, bytes);
  Dialogs.OpenPath = in.string();
  Page->btnLoadProg->click();
  Settle();
  EXPECT_TRUE(Dialogs.Questions.empty()); // an empty listing is not asked about
  EXPECT_EQ(Listing(), Strings({"LD X0", "  // k\xC3\xB6mment \xE2\x82\xAC", "   ", "\tOUT Y0 ; coil", "END"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", " ", " ", "1->  ", "2->  "}));
  // One open calls the polling enabler once, and no busy cursor is left behind.
  EXPECT_EQ(PollingEnabled, 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  const fs::path out = Folder / "out.txt";
  Dialogs.SavePath = out.string();
  Page->btnSaveProg->click();
  EXPECT_EQ(Dialogs.SaveSuffix, "txt");
  EXPECT_EQ(ReadBytes(out), bytes);

  // Saving again replaces the file.
  Page->btnClearILP->click();
  Type(Strings({"NOP"}));
  Page->btnSaveProg->click();
  EXPECT_EQ(ReadBytes(out), "NOP\r\n");
}

// A long file goes into the listing as one change of its document, and its numbers into the
// numbers column as one more (each change is an event for a screen reader); numbering an
// unchanged listing again changes nothing.
TEST_F(ILEditorTest, OpeningAndNumberingChangeEachDocumentOnce) {
  QStringList program;
  // Two thousand lines, with the limit raised to 5000 through the field's editingFinished signal
  // so that the whole file is numbered. Each document's contentsChange is counted. Loading changes
  // each document exactly once, and renumbering the unchanged listing adds no change.
  for (int i = 0; i < 2000; ++i) program << (i % 4 == 3 ? QStringLiteral("// note") : QStringLiteral("LD\tX%1").arg(i % 8));
  Page->EditMaxAutoEnumerating->setText("5000");
  emit Page->EditMaxAutoEnumerating->editingFinished();
  int listingChanges = 0;
  int numberChanges = 0;
  QObject::connect(Page->RichEditILP->document(), &QTextDocument::contentsChange, Page.get(), [&] { ++listingChanges; });
  QObject::connect(Page->MemoIlNums->document(), &QTextDocument::contentsChange, Page.get(), [&] { ++numberChanges; });
  Load(program);
  EXPECT_EQ(Listing(), program);
  EXPECT_EQ(Numbers(), ExpectedNumbers(program));
  EXPECT_EQ(listingChanges, 1);
  EXPECT_EQ(numberChanges, 1);
  Page->RenumberIlListing(0);
  EXPECT_EQ(numberChanges, 1);
  EXPECT_EQ(Numbers(), ExpectedNumbers(program));
}

TEST_F(ILEditorTest, OpenDropsEmptyLinesAndTakesAnyLineEnd) {
  const fs::path in = Folder / "mixed.txt";
  // A byte-order mark at the start is dropped. LF, CR LF and a lone CR each end a line, a last
  // line without an end is kept, and empty lines are dropped. Saving writes CR LF after every
  // line.
  WriteBytes(in, "\xEF\xBB\xBFLD X0\n\n\r\nOUT Y0\rEND");
  Dialogs.OpenPath = in.string();
  Page->btnLoadProg->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0", "END"}));

  const fs::path out = Folder / "out.txt";
  Dialogs.SavePath = out.string();
  Page->btnSaveProg->click();
  EXPECT_EQ(ReadBytes(out), "LD X0\r\nOUT Y0\r\nEND\r\n");
}

TEST_F(ILEditorTest, OpenIntoANonEmptyListingAsksToClearAppendOrCancel) {
  // Opening into a non-empty listing asks once. Cancel keeps the listing, No appends the file
  // after it and renumbers, and Yes replaces the listing.
  Load(Strings({"LD X0", "OUT Y0"}));
  const fs::path more = Folder / "more.txt";
  WriteBytes(more, "LD X1\r\nOUT Y1\r\n");
  Dialogs.OpenPath = more.string();

  Dialogs.Answer = TDialogAnswer::Cancel;
  Page->btnLoadProg->click();
  Settle();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0], "Clear program?|The program list is not empty. Clear the list?");
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  "}));

  Dialogs.Answer = TDialogAnswer::No;
  Page->btnLoadProg->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0", "LD X1", "OUT Y1"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  ", "2->  ", "3->  "}));

  Dialogs.Answer = TDialogAnswer::Yes;
  Page->btnLoadProg->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X1", "OUT Y1"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  "}));
}

TEST_F(ILEditorTest, AFileThatFailsToLoadChangesNothing) {
  // A missing file and a folder each give one message that names the path. The listing, the
  // numbers and tracking stay as they were, and no busy cursor is left. The polling enabler is
  // still called once per attempt, which adds 2.
  Load(Strings({"LD X0", "// old", "OUT Y0"}));
  const QStringList before = Listing();
  const QStringList numbersBefore = Numbers();
  const int polling = PollingEnabled;

  for (const fs::path &bad : {Folder / "missing.txt", Folder}) {
    SCOPED_TRACE(bad.string());
    Prompt.Messages.clear();
    Dialogs.OpenPath = bad.string();
    Dialogs.Answer = TDialogAnswer::Yes;
    Page->btnLoadProg->click();
    Settle();
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_NE(Prompt.Messages[0].find(bad.string()), std::string::npos);
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(Numbers(), numbersBefore);
    EXPECT_TRUE(Page->ILChangeTracking());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(PollingEnabled, polling + 2);

  // Numbering still follows the edits.
  PutCaret(2);
  QTest::keyClick(Page->RichEditILP, Qt::Key_End);
  QTest::keyClick(Page->RichEditILP, Qt::Key_Return);
  QTest::keyClicks(Page->RichEditILP, "END");
  Settle();
  EXPECT_EQ(Numbers(), Strings({"0->  ", " ", "1->  ", "2->  "}));
}

TEST_F(ILEditorTest, WhatIsNoRegularFileOfASaneSizeIsRefusedWithoutReading) {
  Load(Strings({"LD X0", "OUT Y0"}));
  const QStringList before = Listing();
  // A fifo, /dev/zero, a folder, and a sparse file of 16 * 1024 * 1024 + 1 = 16777217 bytes, one
  // byte past 16 MiB. Each gives one message, "\"path\": reason", and the listing is unchanged.
  const fs::path pipe = Folder / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path huge = Folder / "huge.txt";
  WriteBytes(huge, "LD X0\r\n");
  fs::resize_file(huge, 16 * 1024 * 1024 + 1);
  struct TCase {
    fs::path Path;
    const char *Reason;
  };
  for (const TCase &c : {TCase{pipe, "it is not a regular file"}, TCase{"/dev/zero", "it is not a regular file"},
                         TCase{Folder, "it is not a regular file"}, TCase{huge, "it is larger than 16 MiB"}}) {
    SCOPED_TRACE(c.Path.string());
    Prompt.Messages.clear();
    Dialogs.Questions.clear();
    Dialogs.OpenPath = c.Path.string();
    Page->btnLoadProg->click(); // a pipe without a writer must not block the window
    Settle();
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_NE(Prompt.Messages[0].find("\"" + c.Path.string() + "\": " + c.Reason), std::string::npos)
        << Prompt.Messages[0];
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(ILEditorTest, TextThatIsNotUtf8IsRefusedNamingItsFirstBadLine) {
  Load(Strings({"LD X0"}));
  const QStringList before = Listing();
  struct TCase {
    const char *Name;
    std::string Bytes;
    int Line;
  };
  const std::vector<TCase> cases = {
      {"a Latin-1 comment", "LD X0\r\n// caf\xE9\r\nEND\r\n", 2},
      {"after LF, CR and empty lines", "LD X0\n\nOUT Y0\r\rAND X1\r\n// \xC3\x28\r\n", 6},
      {"an overlong slash", "// \xC0\xAF\r\n", 1},
      {"a surrogate", "LD X0\r\n// \xED\xA0\x80\r\n", 2},
      {"beyond U+10FFFF", "LD X0\r\n// \xF4\x90\x80\x80\r\n", 2},
      {"cut off at the end", "LD X0\r\nEND \xE2\x82", 2},
      {"a lone continuation byte", "\x80LD X0\r\n", 1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case rewrites bad.txt and opens it with Yes. A refused file leaves the listing as it
    // was.
    const fs::path path = OpenFileHolding("bad.txt", c.Bytes);
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0], "Unable to read the file \"" + path.string() + "\": line " + std::to_string(c.Line) +
                                      " is not valid UTF-8 text");
    EXPECT_EQ(Listing(), before);
  }

  // Every kind of valid sequence, a byte-order mark included, opens and saves unchanged.
  const std::string good = "\xEF\xBB\xBFLD X0\r\n// \x7F \xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 "
                           "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF\r\nEND\r\n";
  // The saved file equals the opened one without its first three bytes, the byte-order mark, which
  // opening drops.
  OpenFileHolding("good.txt", good);
  EXPECT_TRUE(Prompt.Messages.empty());
  const fs::path out = Folder / "out.txt";
  Dialogs.SavePath = out.string();
  Page->btnSaveProg->click();
  EXPECT_EQ(ReadBytes(out), good.substr(3));
}

// A character the listing would take as a line break inside a line would make one line of the
// file two (and the save would keep them two): the file is refused naming its line.
TEST_F(ILEditorTest, ALineTheListingWouldBreakIsRefusedNamingIt) {
  Load(Strings({"LD X0"}));
  const QStringList before = Listing();
  struct TCase {
    const char *Name;
    std::string Bytes;
    int Line;
    const char *Character;
  };
  const std::vector<TCase> cases = {
      {"a paragraph separator in a comment", "LD X0\r\n// a\xE2\x80\xA9OUT Y0\r\nEND\r\n", 2, "U+2029"},
      {"a line separator after an instruction", "LD X0 ; x\xE2\x80\xA8OUT Y0\r\n", 1, "U+2028"},
      {"U+FDD0 at the start of a line", "LD X0\nOUT Y0\n\xEF\xB7\x90LD X1\n", 3, "U+FDD0"},
      {"U+FDD1 at the end, after CR and empty lines", "LD X0\r\rOUT Y0\r\n\r\nEND\xEF\xB7\x91", 5, "U+FDD1"},
      {"before a line that is not UTF-8", "// \xE2\x80\xA9\r\n// caf\xE9\r\n", 1, "U+2029"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path path = OpenFileHolding("breaks.txt", c.Bytes);
    ASSERT_EQ(Prompt.Messages.size(), 1u);
    EXPECT_EQ(Prompt.Messages[0], "Unable to read the file \"" + path.string() + "\": line " + std::to_string(c.Line) +
                                      " holds the character " + c.Character +
                                      ", which the listing takes as a line break");
    EXPECT_EQ(Listing(), before);
    EXPECT_EQ(ReadBytes(path), c.Bytes);
  }
  // A line that is not UTF-8 before one the listing would break is the one named.
  const fs::path path = OpenFileHolding("both.txt", "// caf\xE9\r\n// \xE2\x80\xA9\r\n");
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], "Unable to read the file \"" + path.string() + "\": line 1 is not valid UTF-8 text");
}

// Every other character comes back as it was: the characters next to those the listing breaks
// at, the other control and separator characters, a no-break space, the character of a
// byte-order mark within a line and at a line's start, and a second byte-order mark at the
// file's start, whose line the next open reads as it was.
TEST_F(ILEditorTest, AFileOfCharactersTheListingKeepsOpensAndSavesUnchanged) {
  // The NUL is appended as a char, because inside the literal it would end the string. The second
  // pass adds another byte-order mark in front. Both files must save back byte for byte and open
  // again to the same three lines.
  const std::string good = std::string("LD X0 // \x0B \x0C \xC2\x85 \xC2\xA0 \xE2\x80\xA7 \xE2\x80\xAA \xEF\xB7\x8F "
                                       "\xEF\xB7\x92 \xEF\xBB\xBF \xEF\xBF\xBE \xEF\xBF\xBF \xF0\x9F\x98\x80 ") +
                           '\0' + "\r\n\xEF\xBB\xBF// the start of a line\r\nEND\r\n";
  for (const std::string &file : {good, "\xEF\xBB\xBF\xEF\xBB\xBF" + good}) {
    SCOPED_TRACE(file.substr(0, 6));
    OpenFileHolding("good.txt", file);
    ASSERT_TRUE(Prompt.Messages.empty()) << Prompt.Messages[0];
    // Three lines: the line of sample characters, the comment that starts with the mark, and END.
    ASSERT_EQ(Page->RichEditILP->LineCount(), 3);
    const QStringList opened = Listing();
    const fs::path out = Folder / "out.txt";
    Dialogs.SavePath = out.string();
    Page->btnSaveProg->click();
    EXPECT_EQ(ReadBytes(out), file);
    Dialogs.OpenPath = out.string();
    Page->btnLoadProg->click();
    Settle();
    EXPECT_EQ(Listing(), opened);
  }
}

// What the user types or pastes stays as the listing shows it: Shift+Return and a pasted line
// separator break the line as Return does, so that the saved file opens again as it was.
TEST_F(ILEditorTest, ALineBreakTypedOrPastedEndsTheLine) {
  // Shift+Return and Shift+Enter end a line as Return does. The pasted separators split the paste
  // into lines too, and "two" and "three" show " ". The save holds CR LF line ends only.
  Type({"LD X0"});
  QTest::keyClick(Page->RichEditILP, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(Page->RichEditILP, "OUT Y0");
  QTest::keyClick(Page->RichEditILP, Qt::Key_Enter, Qt::ShiftModifier);
  Paste(QString::fromUtf8("LD X1\xE2\x80\xA8OUT Y1 // one\xE2\x80\xA9two\xEF\xB7\x90three"));
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0", "LD X1", "OUT Y1 // one", "two", "three"}));
  EXPECT_EQ(Numbers(), Strings({"0->  ", "1->  ", "2->  ", "3->  ", " ", " "}));
  const fs::path out = Folder / "out.txt";
  Dialogs.SavePath = out.string();
  Page->btnSaveProg->click();
  EXPECT_EQ(ReadBytes(out), "LD X0\r\nOUT Y0\r\nLD X1\r\nOUT Y1 // one\r\ntwo\r\nthree\r\n");
  // Undone in one step, as the paste was done.
  Page->RichEditILP->undo();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0"}));
}

// The characters the file check knows as line breaks are those the listing takes as such: it
// starts a new line at them, or lays the rest of the line out below. The text document looks
// at single UTF-16 units, so the basic plane is gone through whole and the others sampled.
TEST(ListingLineBreaks, AreTheCharactersTheFileCheckRefuses) {
  // Every basic-plane code point except the surrogates, which cannot stand alone, plus every
  // 0x3FF-th point above it. Each is placed between "a" and "b" on its own line.
  std::vector<char32_t> points;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) points.push_back(c);
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 0x3FF) points.push_back(c);
  QString text;
  for (const char32_t c : points) text += QLatin1Char('a') + QString::fromUcs4(&c, 1) + QStringLiteral("b\n");
  TILMemo memo;
  memo.setPlainText(text);
  QTextBlock block = memo.document()->begin();
  for (const char32_t c : points) {
    ASSERT_TRUE(block.isValid()) << std::hex << static_cast<unsigned>(c);
    bool breaks = false;
    // A block of just "a" means the character started a new block, so the block after it must be
    // "b".
    if (block.text() == QStringLiteral("a")) { // a new line begins at it
      block = block.next();
      ASSERT_EQ(block.text(), QStringLiteral("b")) << std::hex << static_cast<unsigned>(c);
      breaks = true;
    } else {
      ASSERT_EQ(block.text(), QLatin1Char('a') + QString::fromUcs4(&c, 1) + QLatin1Char('b'))
          << std::hex << static_cast<unsigned>(c);
      // Asking for the bounding rectangle lays the block out, so lineCount is known. More than one
      // line means the character sends the rest of the line below.
      memo.document()->documentLayout()->blockBoundingRect(block); // lays the block out
      breaks = block.layout()->lineCount() > 1;
    }
    // Either way, a break must show exactly where IsListingLineBreak says it does.
    EXPECT_EQ(breaks, IsListingLineBreak(c)) << std::hex << static_cast<unsigned>(c);
    block = block.next();
  }
}

TEST_F(ILEditorTest, ASaveThatRunsOutOfRoomLeavesTheOldFile) {
  const fs::path out = Folder / "out.txt";
  WriteBytes(out, "OLD\r\n");
  ::chmod(out.c_str(), 0640);
  QStringList lines;
  // Each line is 43 characters plus CR LF, so 400 lines make 18000 bytes, far over the 4096-byte
  // limit in force during the first save.
  for (int i = 0; i < 400; ++i) lines << QStringLiteral("LD X0 // a comment that makes the file long");
  Load(lines);
  Dialogs.SavePath = out.string();
  {
    TFileSizeLimit limit(4096); // the listing is about 18 kB
    Page->btnSaveProg->click();
  }
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], "Unable to save the file \"" + out.string() + "\": File too large");
  EXPECT_EQ(ReadBytes(out), "OLD\r\n");
  size_t files = 0;
  // Counts the entries whose names start with "out.txt". Only the file itself may be there, so no
  // file was left beside it.
  for (const auto &entry : fs::directory_iterator(Folder)) files += entry.path().filename().string().rfind("out.txt", 0) == 0;
  EXPECT_EQ(files, 1u); // no temporary file left

  // With room again the file is replaced and keeps its permissions.
  Page->btnSaveProg->click();
  // The second save adds no message, writes all 18000 bytes, and keeps owner read-write and group
  // read.
  EXPECT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(ReadBytes(out).size(), 400 * (lines[0].size() + 2));
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ILEditorTest, ASaveThroughALinkReplacesItsPrivateFileAndKeepsTheLink) {
  // The target sits in a subfolder with 0600 permissions and is reached through a relative
  // symlink. Saving through the link must write the target, keep its permissions, leave the link a
  // link with the same text, and leave one entry in the subfolder.
  const fs::path target = Folder / "programs" / "main.txt";
  fs::create_directories(target.parent_path());
  WriteBytes(target, "OLD\r\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = Folder / "current.txt";
  fs::create_symlink("programs/main.txt", link);
  Load(Strings({"LD X0", "OUT Y0"}));
  Dialogs.SavePath = link.string();
  Page->btnSaveProg->click();
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_EQ(ReadBytes(target), "LD X0\r\nOUT Y0\r\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "programs/main.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);

  // Opened through the link, the file reads back.
  Dialogs.OpenPath = link.string();
  Dialogs.Answer = TDialogAnswer::Yes;
  Page->btnLoadProg->click();
  Settle();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0"}));
}

TEST_F(ILEditorTest, CancelledDialogsChangeNothing) {
  Load(Strings({"LD X0"}));
  const int polling = PollingEnabled;
  // A cancelled open changes nothing but still calls the polling enabler once. A cancelled save
  // shows no message.
  Dialogs.OpenPath.reset();
  Page->btnLoadProg->click();
  EXPECT_EQ(Listing(), Strings({"LD X0"}));
  EXPECT_EQ(PollingEnabled, polling + 1);

  Dialogs.SavePath.reset();
  Page->btnSaveProg->click();
  EXPECT_TRUE(Prompt.Messages.empty());
}

TEST_F(ILEditorTest, ASaveThatFailsIsReportedAndKeepsTheListing) {
  Load(Strings({"LD X0"}));
  // Saving into a folder that does not exist gives one message naming the path and leaves the
  // listing as it was.
  Dialogs.SavePath = (Folder / "no-such-folder" / "out.txt").string();
  Page->btnSaveProg->click();
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_NE(Prompt.Messages[0].find("no-such-folder"), std::string::npos);
  EXPECT_EQ(Listing(), Strings({"LD X0"}));
}

// ---------------------------------------------------------------------------------------------
// Scrolling and popup

TEST_F(ILEditorTest, TheThreeMemosScrollTogether) {
  QStringList program;
  for (int i = 0; i < 300; ++i) program.append(QStringLiteral("LD X%1").arg(i % 8));
  Load(program);
  // The values memo is filled and shown, so all three memos scroll.
  Page->MemoParamValues->SetLinesFast(program, false);
  Page->MemoParamValues->show();
  QApplication::processEvents();
  auto expectSame = [this](int line) {
    EXPECT_EQ(Page->RichEditILP->FirstVisibleLine(), line);
    EXPECT_EQ(Page->MemoIlNums->FirstVisibleLine(), line);
    EXPECT_EQ(Page->MemoParamValues->FirstVisibleLine(), line);
  };

  // Moving the scroll bar of either the listing or the numbers column brings all three memos to
  // the same first visible line.
  Page->RichEditILP->verticalScrollBar()->setValue(100); // dragging the listing's thumb
  expectSame(100);
  Page->MemoIlNums->verticalScrollBar()->setValue(40); // the numbers column
  expectSame(40);

  Page->RichEditILP->setFocus();
  // With the caret on the last visible line, PageDown has to scroll the view.
  PutCaret(40 + Page->RichEditILP->VisibleLineCount() - 1); // the last visible line
  QTest::keyClick(Page->RichEditILP, Qt::Key_PageDown);
  EXPECT_GT(Page->RichEditILP->FirstVisibleLine(), 40);
  expectSame(Page->RichEditILP->FirstVisibleLine());

  QTest::keyClick(Page->RichEditILP, Qt::Key_End, Qt::ControlModifier);
  EXPECT_GT(Page->RichEditILP->FirstVisibleLine(), 200);
  expectSame(Page->RichEditILP->FirstVisibleLine());

  // Renumbering keeps the numbers on the listing's lines.
  Page->BtnEnumerate->click();
  Settle();
  expectSame(Page->RichEditILP->FirstVisibleLine());
}

TEST_F(ILEditorTest, PopupItemsFollowTheMemoState) {
  // The clipboard is cleared first, so Paste starts disabled. On an empty listing, Undo, Cut,
  // Copy, Delete and Paste are all disabled. After typing and Select All, Undo and Cut are
  // enabled, and after Copy, Paste is enabled too.
  QGuiApplication::clipboard()->clear();
  Page->PopupMenuMemoStandardPopup(Page->RichEditILP);
  EXPECT_EQ(Page->PopupMemo, Page->RichEditILP);
  EXPECT_FALSE(Page->MenuItemUndo->isEnabled());
  EXPECT_FALSE(Page->MenuItemCut->isEnabled());
  EXPECT_FALSE(Page->MenuItemCopy->isEnabled());
  EXPECT_FALSE(Page->MenuItemDelete->isEnabled());
  EXPECT_FALSE(Page->MenuItemPaste->isEnabled());
  EXPECT_EQ(Page->MenuItemSelectAll->text(), "Select All");

  Page->RichEditILP->setFocus();
  Type(Strings({"LD X0", "OUT Y0"}));
  Page->MenuItemSelectAll->trigger();
  Page->PopupMenuMemoStandardPopup(Page->RichEditILP);
  EXPECT_TRUE(Page->MenuItemUndo->isEnabled());
  EXPECT_TRUE(Page->MenuItemCut->isEnabled());
  Page->MenuItemCopy->trigger();
  Page->PopupMenuMemoStandardPopup(Page->RichEditILP);
  EXPECT_TRUE(Page->MenuItemPaste->isEnabled());

  // Delete empties the listing, Paste brings the two lines back, and Undo takes the paste back.
  Page->MenuItemDelete->trigger();
  EXPECT_EQ(Page->RichEditILP->LineCount(), 0);
  Page->MenuItemPaste->trigger();
  EXPECT_EQ(Listing(), Strings({"LD X0", "OUT Y0"}));
  Page->MenuItemUndo->trigger();
  EXPECT_EQ(Page->RichEditILP->LineCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Upload button

class ILUploadTest : public ILEditorTest {
protected:
  void SetUp() override {
    ILEditorTest::SetUp();
    // The first loaded device description is copied into a shared pointer, so a test can change
    // its limits. The device source hands that copy out, and the submitter records the rows and
    // reports success. The upload controls are shown because they start hidden.
    Device = std::make_shared<TDeviceDescription>(LoadedDescriptions().DeviceDescriptions().front());
    Page->SetDeviceSource([this] { return std::shared_ptr<const TDeviceDescription>(Device); });
    Page->SetUploadSubmitter([this](TRegistersArray rows) {
      Submitted.push_back(std::move(rows));
      return true;
    });
    Page->btnSendToControllerIL->show();
    Page->pnlRgrProgType->show();
    Page->pnlRgrProgProtection->show();
  }
  std::shared_ptr<TDeviceDescription> Device;
  std::vector<TRegistersArray> Submitted;
};

TEST_F(ILUploadTest, AGoodListingIsSubmittedAsOneSequence) {
  // Three instruction lines give 7 + 5 * 3 = 22 rows. Row 2 holds the program type, 00 00 for the
  // main program. Row 12, 7 + 5, holds index 1, the OUT Y0 line. The listing is left as it was.
  Load(Strings({"LD X0 // start", "// comment", "OUT Y0", "END"}));
  Page->btnSendToControllerIL->click();
  ASSERT_EQ(Submitted.size(), 1u);
  const TRegistersArray &rows = Submitted[0];
  ASSERT_EQ(rows.size(), 7u + 5u * 3u);
  EXPECT_EQ(rows[2].Data, (std::vector<uint8_t>{0x00, 0x00})); // main program
  EXPECT_EQ(rows[7 + 5].Data, (std::vector<uint8_t>{0x00, 0x01})); // index 1: OUT Y0
  EXPECT_EQ(rows[8 + 5].Data[0], 0x20);
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_EQ(Listing(), Strings({"LD X0 // start", "// comment", "OUT Y0", "END"}));

  // The service type makes row 2 hold 00 01. Reading protection adds one row at the end, at
  // address 0xF002, making 23 rows.
  Page->rbtServiceProgType->click();
  Page->chbxReadingProtection->click();
  Page->btnSendToControllerIL->click();
  ASSERT_EQ(Submitted.size(), 2u);
  EXPECT_EQ(Submitted[1].size(), 7u + 5u * 3u + 1u);
  EXPECT_EQ(Submitted[1][2].Data, (std::vector<uint8_t>{0x00, 0x01}));
  EXPECT_EQ(Submitted[1].back().Address, 0xF002);
}

TEST_F(ILUploadTest, TheFirstWrongLineIsMarkedAndNothingIsSent) {
  // Only the first wrong line, LD X9, is marked; FOO after it is left alone. The message quotes
  // the line without its leading spaces and comment, with the line counted from 0, and nothing is
  // submitted.
  Load(Strings({"LD X0", "  LD X9 // nine", "FOO", "OUT Y0"}));
  Page->btnSendToControllerIL->click();
  EXPECT_TRUE(Submitted.empty());
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], "There is a wrong command in the list: \"LD X9 \". Line: 1");
  EXPECT_EQ(Listing(), Strings({"LD X0", "// wrong parameter 1: ->   LD X9 // nine", "FOO", "OUT Y0"}));
  Settle();
  EXPECT_EQ(Numbers(), Strings({"0->  ", " ", " ", "1->  "}));

  // Text after an operand-less instruction is refused without a mark.
  Page->btnClearILP->click();
  // "END now" is refused with a message, but its line is not marked.
  Load(Strings({"END now"}));
  Prompt.Messages.clear();
  Page->btnSendToControllerIL->click();
  EXPECT_TRUE(Submitted.empty());
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0], "There is a wrong command in the list: \"END now\". Line: 0");
  EXPECT_EQ(Listing(), Strings({"END now"}));
}

TEST_F(ILUploadTest, AProgramLongerThanTheProgramMemoryIsRefused) {
  Device->MaxMainProgramLines = 3;
  Load(Strings({"NOP", "NOP", "// x", "NOP", "NOP"}));
  Page->btnSendToControllerIL->click();
  EXPECT_TRUE(Submitted.empty());
  EXPECT_EQ(Prompt.Messages, std::vector<std::string>{"Too long program"});
  EXPECT_EQ(Listing(), Strings({"NOP", "NOP", "// x", "NOP", "NOP"}));

  Prompt.Messages.clear();
  PutCaret(4, true, 4);
  QTest::keyClick(Page->RichEditILP, Qt::Key_Delete);
  Page->btnSendToControllerIL->click();
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_EQ(Submitted.size(), 1u);
}

TEST_F(ILUploadTest, AnEmptyListingDoesNothing) {
  // An empty listing submits nothing and shows no message.
  Page->btnSendToControllerIL->click();
  EXPECT_TRUE(Submitted.empty());
  EXPECT_TRUE(Prompt.Messages.empty());
}

} // namespace
