// The communication log window: the line of each kind, lines written from worker threads, and
// saving (by the button and automatically past LinesToLog) into the "logs" folder.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "FileSizeLimit.h"
#include "PortNames.h"
#include "QtMainThreadDispatch.h"
#include "UnitCommonDatas.h"
#include "UnitLogs.h"
#include "TestFolder.h"

namespace fs = std::filesystem;

namespace {

// Each window that Make builds reads this fixed clock, so the timestamps on timed lines and the
// names of saved files come out the same in every run.
const QDateTime FixedNow(QDate(2026, 12, 14), QTime(11, 30, 5));

// Binary mode gives the file back byte for byte, so the checks see the exact '\n' line ends that
// the save wrote.
std::string ReadText(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The error_code overload makes a folder that does not exist give an empty list instead of
// throwing. Sorting fixes the order: "… (2).txt" sorts before "….txt" because a space sorts before
// a dot.
std::vector<fs::path> FilesIn(const fs::path &folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Each test gets a fresh folder as its log path, so the "logs" folder inside it starts out absent.
class FormLogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = FreshTestFolder("tvk-logs-");
    Common->LogPath = Folder.string();
  }
  void TearDown() override {
    // The window is destroyed before the folder it saves into is removed.
    Logs.reset();
    fs::remove_all(Folder);
  }
  TFormLogs &Make() {
    // The window shares Common, so tests set LinesToLog, SaveLog or LogPath before calling Make.
    Logs = std::make_unique<TFormLogs>(Common, Dispatch);
    Logs->SetClock([] { return FixedNow; });
    return *Logs;
  }
  // Lets the GUI thread handle every request posted so far.
  void Handle() {
    // Several passes, not one, so that work posted while earlier requests are handled also runs
    // before the checks.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // AddLine only posts the line. Handling right away is what makes it show up in Lines() and
  // LineCount().
  void Add(TLogKind kind, const std::string &text) {
    Logs->AddLine(kind, text);
    Handle();
  }
  // Looked up by object name, so the check also confirms the text area carries that name.
  QPlainTextEdit *Edit() { return Logs->findChild<QPlainTextEdit *>("richeditLog"); }

  fs::path Folder;
  std::shared_ptr<TCommonDatas> Common = std::make_shared<TCommonDatas>();
  // The dispatcher given to the window; it is the event queue that Handle drains.
  TQtMainThreadDispatch Dispatch;
  std::unique_ptr<TFormLogs> Logs;
};

TEST_F(FormLogsTest, DesignOfTheWindow) {
  TFormLogs &logs = Make();
  EXPECT_EQ(logs.windowTitle(), "Data transition logs");
  auto *edit = Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  ASSERT_NE(logs.findChild<QPushButton *>("btnClear"), nullptr);
  EXPECT_EQ(logs.findChild<QPushButton *>("btnClear")->text(), "Clear");
  ASSERT_NE(logs.findChild<QPushButton *>("btnSave"), nullptr);
  EXPECT_EQ(logs.findChild<QPushButton *>("btnSave")->text(), "Save to file");
  ASSERT_NE(logs.findChild<QLabel *>("ErrMsgPanel"), nullptr);
  EXPECT_TRUE(logs.findChild<QLabel *>("ErrMsgPanel")->isHidden());
  EXPECT_TRUE(logs.isHidden()); // created hidden
}

TEST_F(FormLogsTest, EachKindHasItsLine) {
  Make();
  // Each kind gets its own prefix, and the trailing CR LF of a frame is dropped. Text lines and
  // timed lines also get the clock's timestamp before their text, while Plain lines get no prefix
  // at all.
  Add(TLogKind::Sent, ":01030000000AF2\r\n");
  Add(TLogKind::Received, ":010314\r\n");
  Add(TLogKind::Error, "No answer!");
  Add(TLogKind::Text, ":0103");
  Add(TLogKind::Plain, "Attempt 1=> ");
  Logs->LogText = "timed";
  Logs->AddLogLine(LogKindTimed);
  EXPECT_EQ(Logs->Lines(), QStringList({" Send: :01030000000AF2", " Recv: :010314", "Error: No answer!",
                                        "14.12.2026 11:30:05Str: :0103", "Attempt 1=> ", "14.12.2026 11:30:05timed"}));
  EXPECT_EQ(Logs->LineCount(), 6);
}

TEST_F(FormLogsTest, EveryLineIsBlackOnWhite) {
  Make();
  // Five lines, one of each kind, so every prefix is checked for colour.
  for (TLogKind kind : {TLogKind::Sent, TLogKind::Received, TLogKind::Error, TLogKind::Text, TLogKind::Plain})
    Add(kind, "x");
  const QTextDocument *document = Edit()->document();
  ASSERT_EQ(document->blockCount(), 5);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it)
      EXPECT_EQ(it.fragment().charFormat().foreground().color(), QColor(0, 0, 0)) << block.text().toStdString();
  }
  EXPECT_EQ(Edit()->palette().color(QPalette::Base), QColor(255, 255, 255));
}

// In the window as it opens (535 px wide), a line wider than the window reads whole: it goes on
// below, no part of it lies beyond the text area, and no sideways scrolling is needed. Also a
// frame, which has no space to break at.
TEST_F(FormLogsTest, ALineWiderThanTheWindowReadsWhole) {
  Make();
  const std::string permission = "COM65 (/dev/ttyUSB0): permission denied; add your user to the group dialout and "
                                 "log in again";
  // A 240-character frame with no space in it, so the layout must break it mid-word.
  const std::string frame = ":" + std::string(240, 'A') + "\r\n";
  Add(TLogKind::Error, permission);
  Add(TLogKind::Received, frame);
  // The window is shown only after the lines are added, so the wrapping is done at its opening
  // size.
  Logs->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Logs.get()));
  Handle();
  EXPECT_EQ(Logs->width(), 535);
  QPlainTextEdit *edit = Edit();
  // The width of the visible text area, which every wrapped line must fit within.
  const int room = edit->viewport()->width();
  const QTextDocument *document = edit->document();
  ASSERT_EQ(document->blockCount(), 2);
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    SCOPED_TRACE(block.text().toStdString());
    const QTextLayout *layout = block.layout();
    ASSERT_NE(layout, nullptr);
    // More than one layout line proves that the block was wrapped rather than clipped.
    ASSERT_GT(layout->lineCount(), 1);
    int shown = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      EXPECT_LE(line.x() + line.naturalTextWidth(), room) << "line " << i;
      shown += line.textLength();
    }
    // block.length() also counts the block separator, hence the minus one.
    EXPECT_EQ(shown, block.length() - 1); // every character, on one line or another
  }
  // A maximum of zero means the horizontal scroll bar has nowhere to go.
  EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0);
  // Lines() returns the logical lines, unaffected by wrapping.
  EXPECT_EQ(Logs->Lines(), QStringList({"Error: " + QString::fromStdString(permission),
                                        " Recv: " + QString::fromStdString(frame.substr(0, frame.size() - 2))}));
}

TEST_F(FormLogsTest, ReceivedBytesAreOneCharacterEach) {
  Make();
  // Bytes 0xff and 0x80 are not valid UTF-8 on their own. Each must still become the one character
  // with the same code.
  Add(TLogKind::Received, std::string(":01\xff\x80", 5));
  EXPECT_EQ(Logs->Lines().at(0), QString(" Recv: :01") + QChar(0xff) + QChar(0x80));
}

TEST_F(FormLogsTest, LinesFromManyThreadsAllArriveWithTheirOwnText) {
  Make();
  std::vector<std::thread> workers;
  // 4 threads × 50 lines = 200 lines. Odd-numbered threads send Sent lines and even-numbered ones
  // send Error lines, so a line's kind shows which thread wrote it.
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        const std::string text = std::to_string(w) + ":" + std::to_string(i);
        Logs->AddLine(w % 2 ? TLogKind::Sent : TLogKind::Error, text);
      }
    });
  for (auto &w : workers) w.join();
  Handle();
  const QStringList lines = Logs->Lines();
  ASSERT_EQ(lines.size(), 200);
  std::vector<int> next(4, 0);
  for (const QString &line : lines) {
    const bool sent = line.startsWith(" Send: ");
    // " Send: " and "Error: " are both 7 characters, so mid(7) leaves "w:i" for either kind.
    const QStringList parts = line.mid(7).split(':');
    ASSERT_EQ(parts.size(), 2) << line.toStdString();
    const int w = parts[0].toInt();
    EXPECT_EQ(sent, w % 2 == 1) << line.toStdString(); // the kind belongs to its text
    // The threads' lines may interleave, but the lines from any one thread must keep their own
    // order.
    EXPECT_EQ(parts[1].toInt(), next[w]++);            // each thread's lines in its order
  }
}

TEST_F(FormLogsTest, ClearEmptiesTheLog) {
  Make();
  Add(TLogKind::Error, "a");
  QTest::mouseClick(Logs->findChild<QPushButton *>("btnClear"), Qt::LeftButton);
  EXPECT_EQ(Logs->LineCount(), 0);
  EXPECT_TRUE(Logs->Lines().isEmpty());
}

TEST_F(FormLogsTest, SaveButtonWritesTheFileAndKeepsTheLog) {
  Make();
  Add(TLogKind::Error, "first");
  Add(TLogKind::Sent, "second");
  QTest::mouseClick(Logs->findChild<QPushButton *>("btnSave"), Qt::LeftButton);
  // The file is named after the clock, in day-month-year order, with dashes in place of
  // separators.
  const fs::path file = Folder / "logs" / "14-12-2026 11-30-05.txt";
  ASSERT_TRUE(fs::exists(file));
  // The file holds only the lines from before the save; the notice naming the file is added to the
  // log afterwards.
  EXPECT_EQ(ReadText(file), "Error: first\n Send: second\n");
  EXPECT_EQ(Logs->Lines(), QStringList({"Error: first", " Send: second",
                                        "Transferring log is saved to file: " + QString::fromStdString(file.string())}));
}

TEST_F(FormLogsTest, FileNameCarriesNoSeparatorOfTheDateFormat) {
  Make();
  Logs->SetClock([] { return QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)); });
  // Called directly with a null sender. An empty log still produces a file.
  Logs->btnSaveClick(nullptr);
  const auto files = FilesIn(Folder / "logs");
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name, "02-01-2027 03-04-05.txt");
  // None of these characters may appear, since a slash or colon from the date or time format would
  // break the path.
  EXPECT_EQ(name.find_first_of("/:\\"), std::string::npos);
}

TEST_F(FormLogsTest, TwoSavesInOneSecondKeepBothFiles) {
  Make();
  Add(TLogKind::Error, "one");
  QTest::mouseClick(Logs->findChild<QPushButton *>("btnSave"), Qt::LeftButton);
  QTest::mouseClick(Logs->findChild<QPushButton *>("btnSave"), Qt::LeftButton);
  const auto files = FilesIn(Folder / "logs");
  ASSERT_EQ(files.size(), 2u);
  // The second save in the same second gets " (2)" and so leaves the first file intact; the plain
  // name still holds the first save.
  EXPECT_EQ(files[0].filename(), "14-12-2026 11-30-05 (2).txt");
  EXPECT_EQ(files[1].filename(), "14-12-2026 11-30-05.txt");
  EXPECT_EQ(ReadText(files[1]), "Error: one\n");
}

TEST_F(FormLogsTest, SavesAutomaticallyOnceItHasMoreThanLinesToLog) {
  Common->LinesToLog = 100;
  Make();
  // 101 lines, one past the limit of 100.
  for (int i = 0; i < 101; ++i) Logs->AddLine(TLogKind::Error, std::to_string(i));
  Handle();
  EXPECT_EQ(Logs->LineCount(), 101); // exactly at 101 nothing is saved yet
  EXPECT_FALSE(fs::exists(Folder / "logs"));
  // The save runs only when a line arrives while the log already holds more than LinesToLog lines.
  // It writes those 101 lines and clears the log, and then the new line is added after the notice.
  Add(TLogKind::Sent, "next");
  const fs::path file = Folder / "logs" / "14-12-2026 11-30-05.txt";
  ASSERT_TRUE(fs::exists(file));
  const std::string saved = ReadText(file);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 101);
  // "Error: 100\n" is 7 + 3 + 1 = 11 characters, so it must be the very last thing in the file.
  EXPECT_EQ(saved.rfind("Error: 100\n"), saved.size() - 11);
  EXPECT_EQ(Logs->Lines(), QStringList({"Transferring log is saved to file: " + QString::fromStdString(file.string()),
                                        " Send: next"}));
}

TEST_F(FormLogsTest, PlainLinesNeverTriggerTheAutomaticSave) {
  Common->LinesToLog = 100;
  Make();
  // 150 Plain lines stay past the limit of 100 without causing a save.
  for (int i = 0; i < 150; ++i) Logs->AddLine(TLogKind::Plain, "...");
  Handle();
  EXPECT_EQ(Logs->LineCount(), 150);
  EXPECT_FALSE(fs::exists(Folder / "logs"));
}

TEST_F(FormLogsTest, NoAutomaticSaveWhenTheSettingsSwitchItOff) {
  Common->LinesToLog = 100;
  Common->SaveLog = false;
  Make();
  EXPECT_FALSE(Logs->LogSavingEnabled());
  for (int i = 0; i < 120; ++i) Logs->AddLine(TLogKind::Error, "x");
  Handle();
  EXPECT_EQ(Logs->LineCount(), 120);
  EXPECT_FALSE(fs::exists(Folder / "logs"));
}

TEST_F(FormLogsTest, EmptyLogPathSavesBesideTheSettingsFile) {
  Common->LogPath.clear();
  Make();
  EXPECT_EQ(Logs->LogsFolder(), AppConfigFolder() / "logs");
  Logs->btnSaveClick(nullptr);
  EXPECT_TRUE(fs::exists(AppConfigFolder() / "logs" / "14-12-2026 11-30-05.txt"));
  // This folder lies outside the test folder, so TearDown would not remove it.
  fs::remove_all(AppConfigFolder() / "logs");
}

TEST_F(FormLogsTest, FolderThatCannotBeCreatedSwitchesSavingOff) {
  // A plain file named "logs" takes the folder's name, so creating the folder fails.
  std::ofstream(Folder / "logs") << "a file where the folder should be";
  Common->LinesToLog = 100;
  Make();
  for (int i = 0; i < 105; ++i) Logs->AddLine(TLogKind::Error, "x");
  Handle();
  auto *panel = Logs->findChild<QLabel *>("ErrMsgPanel");
  EXPECT_FALSE(panel->isHidden());
  // The reason is the system's.
  EXPECT_EQ(panel->text(),
            "Can not create folder \"logs\": " + QString::fromStdString((Folder / "logs").string()) + ": Not a directory");
  EXPECT_FALSE(Logs->LogSavingEnabled());
  // A failed folder creation does not clear the log; all 105 lines remain.
  EXPECT_EQ(Logs->LineCount(), 105); // the log keeps growing, nothing is lost
}

TEST_F(FormLogsTest, FileThatCannotBeWrittenLeavesTheLogAndStopsRetrying) {
  fs::create_directories(Folder / "logs");
  const fs::path file = Folder / "logs" / "14-12-2026 11-30-05.txt";
  // A dangling symlink at the file's exact name makes opening it for writing fail.
  fs::create_symlink(Folder / "missing" / "target.txt", file); // leads nowhere: cannot be written
  Common->LinesToLog = 100;
  Make();
  for (int i = 0; i < 101; ++i) Logs->AddLine(TLogKind::Error, "x");
  Add(TLogKind::Error, "y");
  Add(TLogKind::Error, "z");
  const QStringList lines = Logs->Lines();
  // 101 lines, then the error line from the failed save that "y" set off, then "y" and "z": 104 in
  // all.
  ASSERT_EQ(lines.size(), 104);
  EXPECT_EQ(lines[101], "Error saving log to file: " + QString::fromStdString(file.string()) + ": No such file or directory");
  EXPECT_EQ(lines[102], "Error: y");
  EXPECT_EQ(lines[103], "Error: z"); // tried once, not again at every line
  EXPECT_FALSE(Logs->LogSavingEnabled());
}

TEST_F(FormLogsTest, AFailedWriteLeavesNoPartialFileAndNamesTheReason) {
  Common->LinesToLog = 100;
  Make();
  // 101 lines of 7 + 100 + 1 = 108 bytes each, about 10.9 kB, well past the 4096-byte limit below.
  for (int i = 0; i < 101; ++i) Logs->AddLine(TLogKind::Error, std::string(100, 'x'));
  Handle();
  const QStringList before = Logs->Lines();
  {
    TFileSizeLimit limit(4096); // the log is about 10 kB
    Add(TLogKind::Error, "y");  // the automatic save fails
  }
  // A failed write must not leave behind a partial log or any temporary file.
  EXPECT_TRUE(FilesIn(Folder / "logs").empty()); // neither a partial log nor a temporary file
  const QStringList lines = Logs->Lines();
  // The failed save keeps every line and adds its error line and "y".
  ASSERT_EQ(lines.size(), before.size() + 2);
  const QString path = QString::fromStdString((Folder / "logs" / "14-12-2026 11-30-05.txt").string());
  EXPECT_EQ(lines[before.size()], "Error saving log to file: " + path + ": File too large");
  EXPECT_EQ(lines.back(), "Error: y");
  EXPECT_FALSE(Logs->LogSavingEnabled());

  // With room again, the button saves the whole log.
  Logs->findChild<QPushButton *>("btnSave")->click();
  const std::string saved = ReadText(Folder / "logs" / "14-12-2026 11-30-05.txt");
  // The file holds every line, the error line included, each followed by '\n'.
  EXPECT_EQ(saved, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
}

TEST_F(FormLogsTest, ASavedLogTakesTheModeTheUmaskGivesANewFile) {
  Make();
  Add(TLogKind::Error, "private");
  struct TCase {
    mode_t Umask;
    fs::perms Mode;
  };
  using P = fs::perms;
  const P privateMode = P::owner_read | P::owner_write;
  // A new file's mode is read-write for everyone with the umask removed: with 077 it is 0600, and
  // with 022 it is 0666 & ~022 = 0644.
  for (const TCase &c : {TCase{077, privateMode}, TCase{022, privateMode | P::group_read | P::others_read}}) {
    SCOPED_TRACE(c.Umask);
    fs::remove_all(Folder / "logs");
    // The previous umask is put back right after the save, so later tests see the usual mode.
    const mode_t saved = ::umask(c.Umask);
    Logs->findChild<QPushButton *>("btnSave")->click();
    ::umask(saved);
    const std::vector<fs::path> files = FilesIn(Folder / "logs");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::status(files[0]).permissions() & P::mask, c.Mode);
  }
}

TEST_F(FormLogsTest, ClosingOnlyHides) {
  Make();
  Logs->show();
  EXPECT_TRUE(Logs->isVisible());
  // Closing only hides the window; it is not destroyed, so lines still arrive.
  Logs->close();
  EXPECT_FALSE(Logs->isVisible());
  Add(TLogKind::Error, "still collecting");
  EXPECT_EQ(Logs->LineCount(), 1);
}

TEST_F(FormLogsTest, RequestsQueuedForAWindowThatWentAreDropped) {
  Make();
  // The request is posted while the window is still alive.
  Logs->AddLine(TLogKind::Error, "late");
  // The window is destroyed before its request is handled.
  Logs.reset();
  Handle(); // must not touch the freed window
  // Getting here without a crash is the whole check.
  SUCCEED();
}

} // namespace
