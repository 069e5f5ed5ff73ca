// The ladder page's commands through the real main window: the diagram saved and opened with
// the file dialogs answered (the question on a bad cell line answered both ways, bad files and
// what is no regular file of a bounded size, which leave the diagram as it was), the compile
// command into the listing or onto the failing cell, its debug log in the folder of the communication logs, and the whole road from a
// diagram drawn in the editor over the compiler and the upload into tvk-sim's program memory.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AssembledProgram.h"
#include "Commands.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "LadderFile.h"
#include "LadderGridModel.h"
#include "LadderFixtureRows.h"
#include "LadderPlainGrid.h"
#include "MainWindowOnSim.h"
#include "UnitAddContactForm.h"
#include "UnitPacketReading.h"
#include "UnitProgramUpload.h"
#include "WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using namespace laddertest;

// Reads the whole file in binary mode, so CR LF line ends come back exactly as written and
// byte-for-byte comparisons see them. A file that cannot be opened yields an empty string rather
// than an error.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps the CR LF ends the tests build. Truncation makes sure nothing of an earlier
// file by that name survives.
void WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file's lines ending in CR LF, the last one bare, with the checksum line the reader wants.
std::string WithChecksum(const std::vector<std::string> &lines) {
  // The checksum covers every line with its CR LF but not the CR= line itself. For {"RawCount=2",
  // "ColCount=6"} the text is "RawCount=2\r\nColCount=6\r\n" followed by "CR=" and
  // LadderFileChecksum of those 24 bytes.
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text + "CR=" + std::to_string(LadderFileChecksum(text));
}

// A folder of the test's own.
struct TTempFolder {
  TTempFolder() {
    // The process id together with a counter that grows with each fixture gives every test its own
    // folder. This holds within one run and between runs going on at the same time.
    static int counter = 0;
    Path = fs::temp_directory_path() / ("tvk-ladder-cmd-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(Path);
  }
  ~TTempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  fs::path Path;
};

// The main window shown, its ladder page worked with the mouse; the add-element dialog answers
// through its real widgets.
class LadderCommandsOnWindow : public mainwindowtest::TLadderOnWindowTest {
protected:
  void SetUp() override {
    TLadderOnWindowTest::SetUp();
    // If the base set-up failed, the page is not there to be touched.
    if (HasFatalFailure()) return;
    // Replaces the dialog's modal run. The dialog is shown without modality so the script can work
    // its real widgets. Anything still visible afterwards is rejected, so a dialog with no script,
    // or one whose script left it open, ends as rejected instead of waiting for a user.
    Page().SetDialogRunner([this](QDialog &dialog) {
      dialog.setModal(false);
      dialog.show();
      if (DialogScript) DialogScript(dialog);
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
  }
  mainwindowtest::TRecordingDialogs &Dialogs() { return *App->Dialogs; }
  std::vector<std::string> &Messages() { return App->Prompt->Messages; }

  // Arguments are column first, but the model index is row first. The cell is scrolled into view
  // first, because visualRect of a cell outside the viewport would put the click somewhere else.
  void ClickCell(int col, int row) {
    QTableView &grid = *Page().LDMGrid;
    const QModelIndex index = grid.model()->index(row, col);
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
  }
  // The script answers the add-element dialog this one click opens. The enter and leave events
  // surround the click as the pointer would, resting on the button and then moving off it. The
  // script is cleared afterwards, so a later dialog is rejected by the runner.
  void Element(QAbstractButton *button, const QString &letter, const QString &number) {
    DialogScript = [letter, number](QDialog &dialog) {
      auto &form = dynamic_cast<TFormAddLDMElement &>(dialog);
      form.cboxContactName->setCurrentText(letter);
      form.cbxParameterNumbers->setCurrentText(number);
      QTest::mouseClick(form.BtnAddElement, Qt::LeftButton);
    };
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    QTest::mouseClick(button, Qt::LeftButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    DialogScript = nullptr;
  }
  // Three rungs: X0 and not X1 to Y0; X2 or X3 to Y1; a rising edge of X4 to Y2.
  void DrawThreeRungs() {
    ClickCell(3, 0);
    Element(Page().BtnAddNOContact, "X", "0");
    Element(Page().BtnAddNCContact, "X", "1");
    Element(Page().BtnAddCoilOutput, "Y", "0");
    // After X2 at (3, 1) the current cell is (4, 1), so the vertical line joins rows 1 and 2 in
    // column 4. X3 at (3, 2) then meets it, and the coil from (4, 1) closes the OR branch.
    ClickCell(3, 1);
    Element(Page().BtnAddNOContact, "X", "2");
    QTest::mouseClick(Page().BtnAddVerticalLine, Qt::LeftButton);
    ClickCell(3, 2);
    Element(Page().BtnAddNOContact, "X", "3");
    ClickCell(4, 1);
    Element(Page().BtnAddCoilOutput, "Y", "1");
    // The horizontal line between the edge contact and the coil in row 3 is the one the
    // broken-diagram test deletes at column 8.
    ClickCell(3, 3);
    Element(Page().BtnAddRisingEdge, "X", "4");
    Element(Page().BtnAddCoilOutput, "Y", "2");
  }
  std::string Picture() { return LadderPicture(Page()); }
  std::vector<std::string> Listing() { return Main().ILEditorPage->RichEditILP->StdLines(); }

  std::function<void(QDialog &)> DialogScript;
  TTempFolder Folder;
};

// ---------------------------------------------------------------------------------------------
// The file

TEST_F(LadderCommandsOnWindow, SavedDiagramOpensCellForCell) {
  DrawThreeRungs();
  // These texts are written straight into layers 1 and 2, past the editor, to show that layers
  // other than the instructions survive the round trip.
  Page().LDCells(3, 5).Layers[1] = "MOVE to TARGET_POS"; // a block description and a caption
  Page().LDCells(3, 4).Layers[2] = "MAX SPEED";
  const std::string drawn = Picture();
  const std::string layer1 = LadderLayerPicture(Page(), 1);
  const std::string layer2 = LadderLayerPicture(Page(), 2);
  const fs::path file = Folder.Path / "three rungs";
  // The recording dialog answers the save with this path, which has no extension.
  Dialogs().SavePath = file.string();
  QTest::mouseClick(Page().btnSaveLDToFile, Qt::LeftButton);
  EXPECT_EQ(Dialogs().SaveSuffixes, std::vector<std::string>{""}); // no default extension
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(ReadBytes(file), LadderFileText(Page()));
  // The header carries the row and column counts under the key names the file format uses.
  EXPECT_TRUE(ReadBytes(file).starts_with("RawCount=5\r\nColCount=15\r\n"));

  // The diagram is cleared and the scale set to 2 first. The open then has to both restore the
  // drawing and set the zoom back, as the checks below show.
  QTest::mouseClick(Page().btnClearLDMTable, Qt::LeftButton);
  ASSERT_NE(Picture(), drawn);
  Page().SetLadderScale(2);
  Dialogs().OpenPath = file.string();
  QTest::mouseClick(Page().btnReadLDFromFile1, Qt::LeftButton); // the copy on the motor page
  EXPECT_EQ(Picture(), drawn);
  EXPECT_EQ(LadderLayerPicture(Page(), 1), layer1);
  EXPECT_EQ(LadderLayerPicture(Page(), 2), layer2);
  EXPECT_EQ(Page().LDScale, 0);
  // After opening, row height follows the column width: half of the first ladder column.
  EXPECT_EQ(Page().RowHeight(4), Page().ColWidth(FirstLadderColumn) / 2);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Dialogs().OkCancelQuestions.empty());

  // Saved again through the other copy of the button, the file is the same byte for byte.
  const fs::path again = Folder.Path / "again";
  Dialogs().SavePath = again.string();
  QTest::mouseClick(Page().btnSaveLDToFile1, Qt::LeftButton);
  EXPECT_EQ(ReadBytes(again), ReadBytes(file));
}

// The file buttons on both tool pages read as their commands, to the eye and to assistive
// tools, with their whole caption in view.
TEST_F(LadderCommandsOnWindow, FileButtonsReadSaveToFileAndReadFromFile) {
  const struct {
    QPushButton *Button;
    QWidget *ToolPage;
    const char *Caption;
  } buttons[] = {{Page().btnSaveLDToFile, Page().TabSheetMainContacts, "Save To File"},
                 {Page().btnReadLDFromFile, Page().TabSheetMainContacts, "Read From File"},
                 {Page().btnSaveLDToFile1, Page().TabSheetMotorControlBlocks, "Save To File"},
                 {Page().btnReadLDFromFile1, Page().TabSheetMotorControlBlocks, "Read From File"}};
  for (const auto &b : buttons) {
    SCOPED_TRACE(b.Button->objectName().toStdString());
    // Each tool page is shown and events are processed so its buttons are laid out before their
    // visibility and width are read.
    Page().PgControlAddLDMElements->setCurrentWidget(b.ToolPage);
    QApplication::processEvents();
    EXPECT_EQ(b.Button->text().toStdString(), b.Caption);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(b.Button);
    ASSERT_NE(accessible, nullptr);
    // Assistive tools must read the same caption as the eye.
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), b.Caption);
    ASSERT_TRUE(b.Button->isVisible());
    // The button must be at least 8 pixels wider than its caption's advance, so the whole caption
    // stays in view.
    EXPECT_GE(b.Button->width(), b.Button->fontMetrics().horizontalAdvance(b.Button->text()) + 8);
  }
}

TEST_F(LadderCommandsOnWindow, CancelledDialogsDoNothing) {
  DrawThreeRungs();
  const std::string drawn = Picture();
  // No save or open path is set here, so both dialogs come back cancelled.
  QTest::mouseClick(Page().btnSaveLDToFile, Qt::LeftButton);
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  EXPECT_EQ(Picture(), drawn);
  EXPECT_TRUE(Messages().empty());
  // A cancelled save writes nothing into the test's folder.
  EXPECT_TRUE(fs::is_empty(Folder.Path));
}

TEST_F(LadderCommandsOnWindow, BadFilesLeaveTheDiagramAsItWas) {
  DrawThreeRungs();
  const std::string drawn = Picture();
  // A valid file with one contact. Each case below spoils it in one way.
  const std::string good = WithChecksum({"RawCount=2", "ColCount=6", R"(R0C3="CommonBus;LD;" value="X0" cmd="" lbl="";)"});
  std::string changed = good;
  // This overwrites the character after "X", turning X0 into X1 while the checksum stays that of
  // X0.
  changed[good.find("X0") + 1] = '1'; // X1: the checksum no longer matches
  const struct {
    const char *name;
    std::string bytes;
    bool message;
  } cases[] = {
      {"checksum", changed, true},
      {"no checksum line", good.substr(0, good.rfind("CR=")) + "XX=1", true},
      {"two lines", "RawCount=2\r\nColCount=6", true},
      {"wrong header", WithChecksum({"RowCount=2", "ColCount=6"}), true},
      {"no rows", WithChecksum({"RawCount=0", "ColCount=6"}), true},
      {"short header line", WithChecksum({"RawCount=", "ColCount=6"}), false},
  };
  for (const auto &c : cases) {
    const fs::path file = Folder.Path / c.name;
    WriteBytes(file, c.bytes);
    // Messages are cleared per case, so each case is checked only against its own message.
    Messages().clear();
    Dialogs().OpenPath = file.string();
    QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
    EXPECT_EQ(Picture(), drawn) << c.name;
    EXPECT_EQ(Messages(), c.message ? std::vector<std::string>{"File error: " + file.string()} : std::vector<std::string>{})
        << c.name;
  }
  // A file that cannot be read.
  Messages().clear();
  // A path that does not exist is refused with the same message as the other bad files, and no
  // OK/Cancel question is asked.
  Dialogs().OpenPath = (Folder.Path / "missing").string();
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  EXPECT_EQ(Picture(), drawn);
  EXPECT_EQ(Messages(), std::vector<std::string>{"File error: " + (Folder.Path / "missing").string()});
  EXPECT_TRUE(Dialogs().OkCancelQuestions.empty());
}

TEST_F(LadderCommandsOnWindow, BadCellLineAsksWhetherToGoOn) {
  const std::string bytes = WithChecksum({
      "RawCount=2",
      "ColCount=6",
      R"(R0C3="CommonBus;LD;" value="X0" cmd="" lbl="";)",
      R"(R0C4="Foo;" value="" cmd="" lbl="";)",
      R"(R0C5="OUT;" value="Y0" cmd="" lbl="";)",
      R"(R9C3="CommonBus;LD;" value="X1" cmd="" lbl="";)",
      R"(R1C3="CommonBus;LD;" value="X2" cmd="" lbl="";)",
  });
  const fs::path file = Folder.Path / "bad lines";
  WriteBytes(file, bytes);
  Dialogs().OpenPath = file.string();

  // OK goes on with the next line: both bad lines are asked about, every other loads.
  Dialogs().OkCancelAnswer = true;
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  EXPECT_EQ(Dialogs().OkCancelQuestions,
            (std::vector<std::string>{R"(Line 3 error: R0C4="Foo;" value="" cmd="" lbl="";! Continue?)",
                                      R"(Line 5 error: R9C3="CommonBus;LD;" value="X1" cmd="" lbl="";! Continue?)"}));
  // Only the good cells load into the 6 columns: X0, an empty cell where Foo stood, OUT Y0, and X2
  // on row 1.
  EXPECT_EQ(Picture(), Rows({Rung({"B,LD X0", ".", "OUT Y0"}, 6), Rung({"B,LD X2"}, 6)}));

  // Cancel at the first bad line ends the load: the diagram the user had stays as it was, in
  // size and cell for cell.
  QTest::mouseClick(Page().btnClearLDMTable, Qt::LeftButton);
  DrawThreeRungs();
  const std::string drawn = Picture();
  // The file has 2 rows and the drawing has 5. The row count is saved so the test can show that a
  // cancelled load does not resize the grid.
  const int rows = Page().RowCount();
  Dialogs().OkCancelQuestions.clear();
  Dialogs().OkCancelAnswer = false;
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  // Cancel at the first question stops the load, so the second bad line is never asked about.
  EXPECT_EQ(Dialogs().OkCancelQuestions.size(), 1u);
  EXPECT_EQ(Picture(), drawn);
  EXPECT_EQ(Page().RowCount(), rows);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(LadderCommandsOnWindow, ABadLineOfAMegabyteIsQuotedShort) {
  // The value alone is 1 << 20 = 1048576 characters.
  const std::string line = R"(R0C4="Foo;" value=")" + std::string(1 << 20, 'v') + R"(" cmd="" lbl="";)";
  const fs::path file = Folder.Path / "long line";
  WriteBytes(file, WithChecksum({"RawCount=2", "ColCount=6", line}));
  Dialogs().OpenPath = file.string();
  Dialogs().OkCancelAnswer = true;
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  EXPECT_EQ(Dialogs().OkCancelQuestions,
            std::vector<std::string>{"Line 2 error: " + line.substr(0, 200) + "...! Continue?"});
  // The only cell line was bad, so both rows are bare rails in the file's 6 columns.
  EXPECT_EQ(Picture(), Rows({Rail(6), Rail(6)}));
}

TEST_F(LadderCommandsOnWindow, WhatIsNoRegularFileOfABoundedSizeIsRefusedUnread) {
  DrawThreeRungs();
  const std::string drawn = Picture();
  const fs::path pipe = Folder.Path / "pipe";
  // A FIFO with no writer: opening it for reading the usual way would block.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path huge = Folder.Path / "huge";
  WriteBytes(huge, "RawCount=2\r\n");
  fs::resize_file(huge, MaxLadderFileSize + 1); // sparse: takes no room
  // A FIFO, a character device, a directory, and a regular file one byte over MaxLadderFileSize.
  // Each is refused with "File error" and the drawing is kept.
  for (const fs::path &path : {pipe, fs::path("/dev/zero"), Folder.Path, huge}) {
    SCOPED_TRACE(path.string());
    Messages().clear();
    Dialogs().OpenPath = path.string();
    QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton); // a pipe without a writer must not block
    EXPECT_EQ(Picture(), drawn);
    EXPECT_EQ(Messages(), std::vector<std::string>{"File error: " + path.string()});
  }
  EXPECT_TRUE(Dialogs().OkCancelQuestions.empty());
}

TEST_F(LadderCommandsOnWindow, SaveThatCannotReplaceItsTargetLeavesNoTrace) {
  DrawThreeRungs();
  // The name the user gave is a folder: the new file cannot take its place.
  const fs::path target = Folder.Path / "a folder";
  // The folder is not empty, so it can be neither removed nor replaced by a file.
  fs::create_directories(target / "inside");
  Dialogs().SavePath = target.string();
  QTest::mouseClick(Page().btnSaveLDToFile, Qt::LeftButton);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].starts_with("Cannot write " + target.string())) << Messages()[0];
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path), fs::directory_iterator()), 1);
}

TEST_F(LadderCommandsOnWindow, FailedSaveKeepsTheOldFileWhole) {
  DrawThreeRungs();
  // A name as long as the system allows: the new file written beside it cannot be created.
  const fs::path file = Folder.Path / std::string(250, 'd');
  WriteBytes(file, "the old diagram");
  ASSERT_EQ(ReadBytes(file), "the old diagram");
  Dialogs().SavePath = file.string();
  QTest::mouseClick(Page().btnSaveLDToFile, Qt::LeftButton);
  // The old content survives because the new bytes could not be written anywhere beside it.
  EXPECT_EQ(ReadBytes(file), "the old diagram");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].starts_with("Cannot write " + file.string())) << Messages()[0];
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------------------------------------
// Compiling

TEST_F(LadderCommandsOnWindow, OpenedSeriesRungCompiles) {
  // The checksum is written out literally, so any change to these lines needs it recomputed with
  // LadderFileChecksum. The file has 8 columns instead of the default 15.
  const std::string file = "RawCount=5\r\nColCount=8\r\n"
                           "R0C3=\"CommonBus;LD;\" value=\"X0\" cmd=\"\" lbl=\"\";\r\n"
                           "R0C4=\"LD;\" value=\"X1\" cmd=\"\" lbl=\"\";\r\n"
                           "R0C5=\"HLine;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "R0C6=\"HLine;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "R0C7=\"OUT;\" value=\"Y0\" cmd=\"\" lbl=\"\";\r\n"
                           "R1C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "R2C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "R3C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "R4C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
                           "CR=27907";
  WriteBytes(Folder.Path / "series", file);
  Dialogs().OpenPath = (Folder.Path / "series").string();
  QTest::mouseClick(Page().btnReadLDFromFile, Qt::LeftButton);
  // front() is only read when the assertion fails, that is, when a message is there.
  ASSERT_TRUE(Messages().empty()) << Messages().front();
  EXPECT_EQ(Page().ColCount(), 8);
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  // The message text is matched as the program spells it.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 1 fragments"});
  // Two contacts in series become LD and AND. The horizontal lines add no instruction.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"LD\tX0", "AND\tX1", "OUT\tY0", "END"}));
}

TEST_F(LadderCommandsOnWindow, DrawnDiagramCompilesIntoTheListing) {
  DrawThreeRungs();
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 3 fragments"});
  // The normally closed contact becomes ANI, the parallel branch OR, and the rising edge LDP. END
  // is added after the last rung.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"LD\tX0", "ANI\tX1", "OUT\tY0", "LD\tX2", "OR\tX3", "OUT\tY1",
                                                 "LDP\tX4", "OUT\tY2", "END"}));
  // A successful compile switches to the IL tab.
  EXPECT_EQ(Main().sPageControl1->currentWidget(), Main().TabSheetILM);
  // The number column gets one entry per listing line: 9 lines, numbered 0 to 8.
  EXPECT_EQ(Main().ILEditorPage->MemoIlNums->StdLines(),
            (std::vector<std::string>{"0->  ", "1->  ", "2->  ", "3->  ", "4->  ", "5->  ", "6->  ", "7->  ",
                                      "8->  "}));
}

TEST_F(LadderCommandsOnWindow, RailsOnlySayTableIsEmptyAndLeaveTheListing) {
  // The listing is filled beforehand so the test can show that an empty table leaves it alone. The
  // button used is the copy on the motor page.
  Main().RichEditILP->setPlainText(QStringLiteral("LD\tX7\nEND"));
  QTest::mouseClick(Page().btnCompileLDtoIL1, Qt::LeftButton);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Table is empty"});
  EXPECT_EQ(Listing(), (std::vector<std::string>{"LD\tX7", "END"}));
  EXPECT_EQ(Main().sPageControl1->currentWidget(), Main().TabSheetLDM);
}

TEST_F(LadderCommandsOnWindow, BrokenDiagramSelectsItsFailingCell) {
  DrawThreeRungs();
  // Row 3 loses a piece of its line between the edge contact and the coil.
  ClickCell(8, 3);
  QTest::keyClick(Page().LDMGrid, Qt::Key_Delete);
  // The current cell is moved away first, so the check below shows the compile moving it.
  ClickCell(3, 0);
  Main().RichEditILP->setPlainText(QStringLiteral("LD\tX7\nEND"));
  // The IL tab is shown before the compile, and the grid must still end up with the keyboard
  // focus.
  Main().sPageControl1->setCurrentWidget(Main().TabSheetILM);
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Complilation failed - interrupted lines - Fragment #3 row #3");
  // The current cell moved from (3, 0) to the last cell before the gap, and the grid has the
  // keyboard.
  EXPECT_EQ(Page().LDRow, 3);
  EXPECT_EQ(Page().LDCol, 7);
  EXPECT_EQ(Page().LDMGrid->currentRow(), 3);
  EXPECT_EQ(Page().LDMGrid->currentColumn(), 7);
  EXPECT_TRUE(Page().LDMGrid->hasFocus());
  // A failed compile leaves the old listing untouched.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"LD\tX7", "END"}));
}

TEST_F(LadderCommandsOnWindow, DebugLogStartsAfreshInTheFolderOfTheCommunicationLogs) {
  DrawThreeRungs();
  Main().CommonDatas->LogPath = Folder.Path.string();
  Main().CommonDatas->AddCompilationInfoToLog = true;
  // The logs folder is "logs" under the configured log path.
  const fs::path folder = App->Logs->LogsFolder();
  EXPECT_EQ(folder, Folder.Path / "logs");
  fs::create_directories(folder);
  // An earlier trace is left in place to show that the compile truncates the file instead of
  // appending to it.
  WriteBytes(folder / "debug.log", "an old trace\r\n");
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 3 fragments"});
  const std::string log = ReadBytes(folder / "debug.log");
  EXPECT_TRUE(log.starts_with("Compilation start\r\n")) << log.substr(0, 60);
  EXPECT_GT(log.size(), std::string("Compilation start\r\n").size()); // the compiler's trace follows
  EXPECT_EQ(log.find("an old trace"), std::string::npos);
}

TEST_F(LadderCommandsOnWindow, UnwritableDebugLogNeverStopsTheCompilation) {
  DrawThreeRungs();
  // The log path names a regular file, so no logs folder can be made under it.
  const fs::path notAFolder = Folder.Path / "file";
  WriteBytes(notAFolder, "x");
  Main().CommonDatas->LogPath = notAFolder.string();
  Main().CommonDatas->AddCompilationInfoToLog = true;
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 3 fragments"});
  // All 9 lines are in the listing, the same as when logging succeeds.
  EXPECT_EQ(Listing().size(), 9u);
}

// ---------------------------------------------------------------------------------------------
// The whole road: draw, compile, upload

class LadderToDriver : public LadderCommandsOnWindow {
protected:
  void SetUp() override {
    // The simulator is started before the base set-up builds the window, so the window's start-up
    // scan can find it.
    Sim = mainwindowtest::StartSim(Ports, Port, "KOVA-Tovi ver.2");
    LadderCommandsOnWindow::SetUp();
  }
  void TearDown() override {
    // The window is torn down before the simulator stops.
    LadderCommandsOnWindow::TearDown();
    if (Sim) Sim->Stop();
  }
  // The port number the simulator is listed under and the window connects to.
  static constexpr int Port = 237;
  mainwindowtest::TPortFolder Ports; // before the window: the start-up scan looks into it
  std::unique_ptr<TSimDriver> Sim;
};

TEST_F(LadderToDriver, DrawnDiagramCompiledAndUploadedIsWhatTheDriverHolds) {
  // The port has to appear in the window's list, within 10 seconds, before it can be connected.
  ASSERT_TRUE(WaitUntil([this] { return App->Listed(Port); }, 10000));
  App->ConnectTo(Port);
  DrawThreeRungs();
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  ASSERT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 3 fragments"});
  const std::vector<std::string> listing = Listing();
  // The expected program memory is the listing assembled: 9 entries, one per listing line
  // including END.
  const auto expected = AssembledProgram(listing);
  ASSERT_EQ(expected.size(), 9u);

  Main().btnSendToControllerIL->click();
  // The upload is done when the simulator's main program equals the assembled listing. The label
  // with the count is checked after that.
  ASSERT_TRUE(WaitUntil([&] { return Sim->ProgramMemory().Lines(TSimProgram::Main) == expected; }, 20000));
  ASSERT_TRUE(WaitUntil(
      [this] { return Main().lblCommandsTransfered->text() == QStringLiteral("Commands transferred: 9"); }, 10000));
  EXPECT_EQ(Sim->ProgramMemory().Lines(TSimProgram::Main), expected);
  // Nothing goes into the service program.
  EXPECT_TRUE(Sim->ProgramMemory().Lines(TSimProgram::Service).empty());
  // The only message is still the one from the compile.
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(LadderToDriver, DrawnCompiledAndUploadedProgramReadsBackAsItsListing) {
  ASSERT_TRUE(WaitUntil([this] { return App->Listed(Port); }, 10000));
  App->ConnectTo(Port);
  DrawThreeRungs();
  QTest::mouseClick(Page().btnCompileLDtoIL, Qt::LeftButton);
  ASSERT_EQ(Messages(), std::vector<std::string>{"Complilation successfull - 3 fragments"});
  const std::vector<std::string> compiled = Listing();
  Main().btnSendToControllerIL->click();
  ASSERT_TRUE(WaitUntil([&] { return Sim->ProgramMemory().Lines(TSimProgram::Main) == AssembledProgram(compiled); },
                        20000));
  // The bus and the event sequence must be idle before the read starts, so it does not overlap the
  // end of the upload.
  ASSERT_TRUE(WaitUntil([this] { return !App->ModBus().Busy && App->Shared().EventSequenceIdle.IsSet(); }, 10000));

  // "Download" replaces the listing (the question answered Yes) by the program read back.
  Main().btnReadFromControllerIL->click();
  ASSERT_TRUE(WaitUntil(
      [this] { return !TPacketReadThread::Running(App->Shared()) && Main().sPageControl1->isEnabled(); }, 30000));
  // The expected text goes through the same round trip as the read-back: each instruction line is
  // assembled into port bytes, decoded, and turned back into text. Lines that are not instructions
  // are skipped.
  std::vector<std::string> expected;
  for (const std::string &line : compiled) {
    uint8_t code = 0;
    if (!IsInstructionLine(line, code)) continue;
    TStrToPort bytes;
    ASSERT_EQ(AssembleILLine(InstructionPartOf(line), bytes), AsmOk) << line;
    TSingleInstruction single;
    ASSERT_TRUE(DecodeStrToPort(bytes, single)) << line;
    expected.push_back(SingleInstructionToText(single));
  }
  // The read-back ends with a summary line that gives the number of commands.
  expected.push_back("//Totally " + std::to_string(expected.size()) + " commands were read from the controller");
  EXPECT_EQ(Listing(), expected);
  EXPECT_EQ(Messages().size(), 1u);
}

} // namespace
