// The ladder-diagram file: saved text and checksum, the cell-line reader, the line splitter,
// loading with each failure's message, and save then load of diagrams equal cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../ui/FileSizeLimit.h"
#include "LadderFile.h"
#include "LadderGridEditing.h"
#include "LadderPlainGrid.h"
#include "TestFolder.h"

namespace {

// Every cell line and the header with CR LF, then "CR=" and the sum of what precedes it.
std::string FileOf(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  // The checksum covers each line with its CR LF, the last one included. The CR= line closes the
  // text with no line end of its own, which is how LadderFileText ends its text too.
  return text + "CR=" + std::to_string(LadderFileChecksum(text));
}

// Builds strings of a set number of multi-byte sequences, so the quoting tests below can count
// characters rather than bytes.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Five rows of eight cells, with B in column 3 of every row. Row 0 holds two LD cells one after
// the other, then two "-" cells and an OUT. As the first expectation below shows, B saves as
// CommonBus and "-" as HLine.
std::string SeriesRung() {
  return ".|.|.|B,LD X0|LD X1|-|-|OUT Y0\n"
         ".|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n";
}

// Like SeriesRung, but LD X1 sits in row 1, under LD X0. The V1 and V2 parts in column 4 join the
// two rows.
std::string ParallelRung() {
  return ".|.|.|B,LD X0|V1,-|-|-|OUT Y0\n"
         ".|.|.|B,LD X1|V2|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n";
}

// Cells of both grids equal: size, texts and layers 0 to 2.
void ExpectSameDiagram(const ILadderGrid &a, const ILadderGrid &b) {
  // Sizes are asserted first, so the loops never index past the smaller grid.
  ASSERT_EQ(a.RowCount(), b.RowCount());
  ASSERT_EQ(a.ColCount(), b.ColCount());
  for (int row = 0; row < a.RowCount(); ++row)
    for (int col = 0; col < a.ColCount(); ++col) {
      // CellText takes the column first, while Cell takes the row first. Both name the same cell
      // here.
      EXPECT_EQ(a.CellText(col, row), b.CellText(col, row)) << row << "," << col;
      // Only layers 0 to 2 are compared, because only those reach the file. Layers 3 and 4 are not
      // written, as SavedTextAndChecksums shows.
      for (int layer = 0; layer <= 2; ++layer)
        EXPECT_EQ(a.Cell(row, col).Layers[layer], b.Cell(row, col).Layers[layer]) << row << "," << col << " " << layer;
    }
}

// Records every question the loader asks and answers them in order from Replies. The callback
// captures this, so the TAnswers must outlive the load that uses it.
struct TAnswers {
  std::vector<std::string> Questions;
  std::vector<bool> Replies; // one per question; missing ones answer OK
  TAskContinue Ask() {
    return [this](const std::string &question) {
      Questions.push_back(question);
      // The size test comes first, so Replies is never read past its end. With Replies {true,
      // false}, the first question reads Replies[0] (true) and the second reads Replies[1]
      // (false). A third would find 3 > 2 and answer true.
      return Questions.size() > Replies.size() || Replies[Questions.size() - 1];
    };
  }
};

} // namespace

TEST(LadderFile, SavedTextAndChecksums) {
  // Cells holding nothing, here columns 0 to 2, get no line. Each written cell lists its kinds,
  // each followed by ';', then value, cmd and lbl, all quoted.
  EXPECT_EQ(LadderFileText(GridFromPicture(".|.|.|B,LD X0|-|OUT Y0\n")),
            "RawCount=1\r\nColCount=6\r\n"
            "R0C3=\"CommonBus;LD;\" value=\"X0\" cmd=\"\" lbl=\"\";\r\n"
            "R0C4=\"HLine;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"
            "R0C5=\"OUT;\" value=\"Y0\" cmd=\"\" lbl=\"\";\r\n"
            "CR=10495");
  struct TCase {
    const char *Name;
    std::string Picture;
    int32_t Checksum;
  };
  // The sums are fixed numbers. Any change to the saved text of these diagrams, even to spacing or
  // quoting, changes them.
  const std::vector<TCase> cases = {
      {"rail only", ".|.|.|B|.|.\n", 4976},
      {"the empty diagram", LadderPicture(TLadderPlainGrid()), 17354},
      {"series rung", SeriesRung(), 27907},
      {"parallel rung", ParallelRung(), 31710},
  };
  for (const TCase &c : cases) {
    const std::string text = LadderFileText(GridFromPicture(c.Picture));
    // Only the ending is checked. The CR= line must follow a CR LF and be the last thing in the
    // text.
    EXPECT_TRUE(text.ends_with("\r\nCR=" + std::to_string(c.Checksum))) << c.Name << "\n" << text;
  }
  // The empty diagram: the headers, R0C3..R4C3 with the rail, the checksum.
  const std::string empty = LadderFileText(TLadderPlainGrid());
  // A default grid is 5 by 15. That gives two header lines, five rail cells (R0C3 to R4C3) and the
  // checksum line: 8 in all.
  EXPECT_EQ(SplitLadderFileLines(empty).size(), 8u);
  EXPECT_TRUE(empty.starts_with("RawCount=5\r\nColCount=15\r\nR0C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"));
  // Label column and layers 1 and 2 are written; layers 3 and 4 are not.
  TLadderPlainGrid grid = GridFromPicture(".|.|L P 1|B|IS MOV|I1 K3|I2,IE D376\n");
  // Layer 1 is saved as cmd and layer 2 as lbl, as the find below expects.
  grid.LDCells(0, 6).Layers[1] = "MOVE to TARGET_POS";
  grid.LDCells(0, 6).Layers[2] = "RUN/MOVE COMMAND";
  grid.LDCells(0, 6).Layers[3] = "Set RUN/MOVE COMMAND = K3";
  grid.LDCells(0, 6).Layers[4] = "HLine;";
  const std::string text = LadderFileText(grid);
  EXPECT_NE(text.find("R0C2=\"Label;\" value=\"P 1\" cmd=\"\" lbl=\"\";\r\n"), std::string::npos);
  EXPECT_NE(text.find("R0C6=\"InstrOperand2;InstrEnd;\" value=\"D376\" cmd=\"MOVE to TARGET_POS\" lbl=\"RUN/MOVE COMMAND\";"),
            std::string::npos);
  // Layer 3's text must not appear anywhere in the saved text.
  EXPECT_EQ(text.find("Set RUN"), std::string::npos);
  TLadderPlainGrid none;
  none.SetRowCount(0);
  // A grid with no rows saves as empty text, without even headers or a checksum.
  EXPECT_EQ(LadderFileText(none), "");
}

TEST(LadderFile, ParseCellLine) {
  struct TCase {
    const char *Line;
    bool Ok;
    int32_t Row, Col;
    const char *Kinds, *Value, *Cmd, *Lbl;
  };
  // The rules these cases pin down: leading zeros are allowed, and a final unterminated kind is
  // dropped ("CommonBus;LD" gives "CommonBus;"). The ';' after lbl may be missing. Kinds are
  // matched with case and must be known and non-empty. Fields come in a fixed order with single
  // spaces. A quote inside a value fails, and so do a row past 32 bits and a space before '='.
  const std::vector<TCase> cases = {
      {R"(R12C14="InstrOperand2;InstrEnd;" value="D357" cmd="" lbl="MAX SPEED";)", true, 12, 14,
       "InstrOperand2;InstrEnd;", "D357", "", "MAX SPEED"},
      {R"(R0C3="CommonBus;LD" value="X0" cmd="" lbl="";)", true, 0, 3, "CommonBus;", "X0", "", ""},
      {R"(R0C3="HLine;" value="" cmd="" lbl="")", true, 0, 3, "HLine;", "", "", ""},
      {R"(R00C03="LD;" value="X0" cmd="" lbl="";)", true, 0, 3, "LD;", "X0", "", ""},
      {R"(R0C2="" value="P 1" cmd="" lbl="";)", true, 0, 2, "", "P 1", "", ""},
      {R"(R1C5="InstrStart;" value="MOV" cmd="Set MAX SPEED = K5" lbl="";)", true, 1, 5, "InstrStart;", "MOV",
       "Set MAX SPEED = K5", ""},
      {R"(R0C3="Foo;" value="" cmd="" lbl="";)", false, 0, 3, "", "", "", ""},
      {R"(R0C3="hline;" value="" cmd="" lbl="";)", false, 0, 3, "", "", "", ""},
      {R"(R0C3="LD;;" value="" cmd="" lbl="";)", false, 0, 3, "LD;", "", "", ""},
      {R"(R0C3="HLine;"  value="" cmd="" lbl="";)", false, 0, 3, "HLine;", "", "", ""},
      {R"(R0C3="HLine;" value="a"b" cmd="" lbl="";)", false, 0, 3, "HLine;", "a", "", ""},
      {R"(R0C3="CommonBus;")", false, 0, 3, "", "", "", ""},
      {R"(R-1C3="LD;" value="X0" cmd="" lbl="";)", false, 0, 0, "", "", "", ""},
      {R"(R0X3="LD;" value="X0" cmd="" lbl="";)", false, 0, 0, "", "", "", ""},
      {R"(X0C3="LD;" value="X0" cmd="" lbl="";)", false, 0, 0, "", "", "", ""},
      {R"(R0C3="LD;" value="X0" cmd="" lbl=";)", false, 0, 3, "LD;", "X0", "", ""},
      {R"(R0C3="LD;" value="X0" lbl="" cmd="";)", false, 0, 3, "LD;", "X0", "", ""},
      {R"(R0C3="LD; value="X0" cmd="" lbl="";)", false, 0, 3, "LD;", "", "", ""},
      {R"(R99999999999C3="LD;" value="X0" cmd="" lbl="";)", false, 0, 0, "", "", "", ""},
      {R"(R0C3 ="LD;" value="X0" cmd="" lbl="";)", false, 0, 3, "", "", "", ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Line);
    // Row and column start at -7 and are checked only on success. After a failure they are left
    // unchecked.
    int32_t row = -7, col = -7;
    // The text outputs start as "x" and are always compared. Every case, even a failing one,
    // therefore pins down what the reader left in them. For "LD;;", kinds keeps "LD;" and value,
    // cmd and lbl come back empty.
    std::string cmd = "x", lbl = "x", value = "x", kinds = "x";
    EXPECT_EQ(ParseLDCellLine(c.Line, row, col, cmd, lbl, value, kinds), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(row, c.Row);
      EXPECT_EQ(col, c.Col);
    }
    EXPECT_EQ(kinds, c.Kinds);
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(cmd, c.Cmd);
    EXPECT_EQ(lbl, c.Lbl);
  }
}

TEST(LadderFile, LineSplitter) {
  using TLines = std::vector<std::string>;
  EXPECT_EQ(SplitLadderFileLines(""), TLines{});
  EXPECT_EQ(SplitLadderFileLines("a"), TLines{"a"});
  // CR LF, a lone LF and a lone CR each end one line.
  EXPECT_EQ(SplitLadderFileLines("a\r\nb\nc\rd"), (TLines{"a", "b", "c", "d"}));
  // A line end at the very end of the text adds no empty line.
  EXPECT_EQ(SplitLadderFileLines("a\r\n"), TLines{"a"});
  EXPECT_EQ(SplitLadderFileLines("a\r"), TLines{"a"});
  EXPECT_EQ(SplitLadderFileLines("a\n\n"), (TLines{"a", ""}));
  // LF followed by CR is two line ends, not one pair, so an empty line follows "a".
  EXPECT_EQ(SplitLadderFileLines("a\n\r"), (TLines{"a", ""}));
  EXPECT_EQ(SplitLadderFileLines("\r\n"), TLines{""});
  // A NUL byte is kept as part of the line. The length-taking string constructor is needed to put
  // it there.
  EXPECT_EQ(SplitLadderFileLines(std::string("x\0y\n", 4)), TLines{std::string("x\0y", 3)});
}

TEST(LadderFile, LoadGoodFiles) {
  // Save then load: the same diagram cell for cell.
  for (const std::string &picture :
       {SeriesRung(), ParallelRung(), std::string(".|.|L P 1|B,TS LD=|T1 D0|T2,TE K5|IS MOV|I1 K3|I2,IE D376\n"),
        LadderPicture(TLadderPlainGrid(12, 30))}) {
    SCOPED_TRACE(picture);
    const TLadderPlainGrid source = GridFromPicture(picture);
    TLadderPlainGrid target;
    TAnswers answers;
    // A good file loads with no question asked and no message. CheckLadderInvariants returns empty
    // text when the loaded grid keeps its rules.
    EXPECT_EQ(LoadLadderText(target, LadderFileText(source), "a.ld", answers.Ask()), TLadderLoadResult::Loaded);
    ExpectSameDiagram(source, target);
    EXPECT_TRUE(answers.Questions.empty());
    EXPECT_TRUE(target.Messages.empty());
    EXPECT_EQ(CheckLadderInvariants(target), "");
  }
  // Line ends changed to LF still pass: the reader counts 23 a line.
  {
    std::string text = LadderFileText(GridFromPicture(SeriesRung()));
    // Erasing one character at `at` leaves the LF there. Searching again from `at` therefore
    // cannot skip a pair.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    TLadderPlainGrid target;
    // No bad cell lines here, so the empty Ask callback is never called.
    EXPECT_EQ(LoadLadderText(target, text, "lf.ld", {}), TLadderLoadResult::Loaded);
    EXPECT_EQ(LadderPicture(target), LadderPicture(GridFromPicture(SeriesRung())));
  }
  // Two characters that swap places pass the checksum.
  {
    std::string text = LadderFileText(GridFromPicture(SeriesRung()));
    // The value changes from X0 to 0X, a swap of two characters. The file's CR line is left as it
    // was.
    text.replace(text.find("\"X0\""), 4, "\"0X\"");
    TLadderPlainGrid target;
    EXPECT_EQ(LoadLadderText(target, text, "swap.ld", {}), TLadderLoadResult::Loaded);
    // Column 3 of row 0, since CellText takes the column first.
    EXPECT_EQ(target.CellText(3, 0), "0X");
  }
  // A file without the rail gets it appended.
  {
    const std::string text = FileOf({"RawCount=1", "ColCount=6", R"(R0C3="LD;" value="X0" cmd="" lbl="";)",
                                     R"(R0C4="HLine;" value="" cmd="" lbl="";)", R"(R0C5="OUT;" value="Y0" cmd="" lbl="";)"});
    // The file's own sum is known in advance, so a change in FileOf or the checksum shows up here
    // first.
    EXPECT_TRUE(text.ends_with("CR=9521"));
    TLadderPlainGrid target;
    EXPECT_EQ(LoadLadderText(target, text, "norail.ld", {}), TLadderLoadResult::Loaded);
    // The rail kind is added after the kinds the file gave the cell.
    EXPECT_EQ(target.Cell(0, 3).Layers[0], "LD;CommonBus;");
  }
}

TEST(LadderFile, LoadSizesAndKeptLayers) {
  // Layers 3 and 4, a column width and the LD cursor are set before the load, to see which of them
  // the load keeps.
  TLadderPlainGrid target; // 5 x 15
  target.SetColWidth(3, 81);
  target.LDCells(1, 6).Layers[3] = "Set RUN/MOVE COMMAND = K3";
  target.LDCells(1, 6).Layers[4] = "HLine;";
  target.LDCells(0, 4).Layers[1] = "old block";
  target.LDRow = 3;
  target.LDCol = 9;
  // Two picture rows plus the six rows of a 6 by 8 grid give a diagram of 8 rows and 8 columns.
  const TLadderPlainGrid source = GridFromPicture(".|.|.|B,LD X0|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.\n" +
                                                  LadderPicture(TLadderPlainGrid(6, 8)));
  ASSERT_EQ(LoadLadderText(target, LadderFileText(source), "a.ld", {}), TLadderLoadResult::Loaded);
  EXPECT_EQ(target.RowCount(), 8);
  EXPECT_EQ(target.ColCount(), 8);
  for (int row = 0; row < 8; ++row) EXPECT_EQ(target.RowHeight(row), AddedRowHeight);
  // Columns 2 to 7 are expected to end with the width column 3 had before the load.
  for (int col = 2; col < 8; ++col) EXPECT_EQ(target.ColWidth(col), 81);
  // Layers 3 and 4 within the old 5 x 15 keep what they held; layers 0..2 come from the file.
  EXPECT_EQ(target.Cell(1, 6).Layers[3], "Set RUN/MOVE COMMAND = K3");
  EXPECT_EQ(target.Cell(1, 6).Layers[4], "HLine;");
  // Layer 1 of R0C4 is cleared, because the file gives that cell an empty cmd.
  EXPECT_EQ(target.Cell(0, 4).Layers[1], "");
  // The cursor goes back to row 0, column 3, where the rail starts.
  EXPECT_EQ(target.LDRow, 0);
  EXPECT_EQ(target.LDCol, 3);
  ExpectSameDiagram(source, target);
}

TEST(LadderFile, BadFilesChangeNothing) {
  const std::string good = LadderFileText(GridFromPicture(SeriesRung()));
  std::string changed = good;
  // Changes one character of the text while leaving the old CR value. This is expected to fail,
  // unlike the swap in LoadGoodFiles.
  changed.replace(changed.find("X0"), 2, "X1");
  const std::string rows5 = "RawCount=5\r\nColCount=15\r\n";
  struct TCase {
    const char *Name;
    std::string Text;
    TLadderLoadResult Result;
  };
  // Header keys are matched with case and the values must be whole numbers. 31 columns fail while
  // the 30-column grid above loads. Three columns fail, since the rail needs column 3. A header
  // line missing its value or its '=' gives NothingDone rather than BadFile.
  const std::vector<TCase> cases = {
      {"a changed character", changed, TLadderLoadResult::BadFile},
      {"no rows", FileOf({"RawCount=0", "ColCount=15"}), TLadderLoadResult::BadFile},
      {"header key case", FileOf({"Rawcount=5", "ColCount=15"}), TLadderLoadResult::BadFile},
      {"column key", FileOf({"RawCount=5", "Colcount=15"}), TLadderLoadResult::BadFile},
      {"rows not a number", FileOf({"RawCount=5x", "ColCount=15"}), TLadderLoadResult::BadFile},
      {"checksum not a number", rows5 + "CR=abc", TLadderLoadResult::BadFile},
      {"no checksum line", rows5 + "R0C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";", TLadderLoadResult::BadFile},
      {"only two lines", "RawCount=5\r\nColCount=15", TLadderLoadResult::BadFile},
      {"a trailing empty line", good + "\r\n\r\n", TLadderLoadResult::BadFile},
      {"too many columns", FileOf({"RawCount=5", "ColCount=31"}), TLadderLoadResult::BadFile},
      {"no ladder column", FileOf({"RawCount=5", "ColCount=3"}), TLadderLoadResult::BadFile},
      {"too many rows", FileOf({"RawCount=10001", "ColCount=15"}), TLadderLoadResult::BadFile},
      {"rows beyond 32 bits", FileOf({"RawCount=99999999999", "ColCount=15"}), TLadderLoadResult::BadFile},
      {"empty file", "", TLadderLoadResult::BadFile},
      {"short first header", FileOf({"RawCount=", "ColCount=15"}), TLadderLoadResult::NothingDone},
      {"short second header", FileOf({"RawCount=5", "ColCount"}), TLadderLoadResult::NothingDone},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLadderPlainGrid target = GridFromPicture(".|.|L P 1|B,LD X7|OUT Y7\n");
    const std::string before = LadderPicture(target);
    TAnswers answers;
    // The path passed in is the one quoted in the message.
    EXPECT_EQ(LoadLadderText(target, c.Text, "/tmp/bad.ld", answers.Ask()), c.Result);
    EXPECT_EQ(LadderPicture(target), before);
    // File-wide failures never ask. Questions are only for single bad cell lines.
    EXPECT_TRUE(answers.Questions.empty());
    const std::vector<std::string> messages =
        c.Result == TLadderLoadResult::BadFile ? std::vector<std::string>{"File error: /tmp/bad.ld"} : std::vector<std::string>{};
    EXPECT_EQ(target.Messages, messages);
  }
}

TEST(LadderFile, CellLinesThatDoNotLoad) {
  const std::string outside = R"(R9C3="CommonBus;" value="" cmd="" lbl="";)";
  const std::string unknown = R"(R1C4="Foo;" value="X1" cmd="" lbl="";)";
  const std::string text = FileOf({"RawCount=5", "ColCount=8", outside, R"(R0C4="LD;" value="X0" cmd="" lbl="";)",
                                   unknown, R"(R2C5="OUT;" value="Y0" cmd="" lbl="";)"});
  {
    // OK goes on: the other lines load.
    TLadderPlainGrid target;
    TAnswers answers;
    ASSERT_EQ(LoadLadderText(target, text, "a.ld", answers.Ask()), TLadderLoadResult::Loaded);
    // OK on both questions keeps loading. The lines between and after the bad ones still load.
    EXPECT_EQ(answers.Questions,
              (std::vector<std::string>{"Line 2 error: " + outside + "! Continue?", "Line 4 error: " + unknown + "! Continue?"}));
    // The file has no rail, so CommonBus is added in column 3 of every row, as in LoadGoodFiles.
    EXPECT_EQ(LadderPicture(target), ".|.|.|B|LD X0|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|OUT Y0|.|.\n"
                                     ".|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n");
  }
  // Cancel, at the first bad line or at a later one, ends the load: the diagram the user had
  // stays as it was, cell for cell and in size, and nothing is shown.
  for (const std::vector<bool> &replies : {std::vector<bool>{false}, std::vector<bool>{true, false}}) {
    SCOPED_TRACE(replies.size());
    TLadderPlainGrid target = GridFromPicture(".|.|L P 1|B,LD X7|OUT Y7\n.|.|.|B|.\n");
    target.LDCells(0, 4).Layers[1] = "a description";
    const std::string before = LadderPicture(target);
    TAnswers answers;
    answers.Replies = replies;
    // Cancel leaves the grid as before the load, including the extra row and layer 1. The load
    // adds no message.
    ASSERT_EQ(LoadLadderText(target, text, "a.ld", answers.Ask()), TLadderLoadResult::Cancelled);
    // Loading stops at the first refused question, so no later line is asked about.
    EXPECT_EQ(answers.Questions.size(), replies.size());
    EXPECT_EQ(LadderPicture(target), before);
    EXPECT_EQ(target.Cell(0, 4).Layers[1], "a description");
    EXPECT_TRUE(target.Messages.empty());
  }
}

TEST(LadderFile, TheQuestionQuotesAtMost200CharactersOfTheLine) {
  const std::string a200(200, 'a');
  struct TCase {
    const char *Name;
    std::string Line;
    std::string Quoted;
  };
  // Characters are counted, not bytes. A multi-byte sequence counts as one, and so does a lone
  // continuation byte. Past 200 characters, the rest is cut and "..." follows.
  const std::vector<TCase> cases = {
      {"a short line", "R0C4=\"Foo;\"", "R0C4=\"Foo;\""},
      {"200 characters", a200, a200},
      {"201 characters", a200 + "b", a200 + "..."},
      {"a megabyte", std::string(1 << 20, 'x'), std::string(200, 'x') + "..."},
      {"a sequence is not cut", std::string(199, 'a') + "\xC3\xA9" + "\xE2\x82\xAC", std::string(199, 'a') + "\xC3\xA9..."},
      {"200 characters of three bytes", Repeat("\xE2\x82\xAC", 200), Repeat("\xE2\x82\xAC", 200)},
      {"201 characters of three bytes", Repeat("\xE2\x82\xAC", 201), Repeat("\xE2\x82\xAC", 200) + "..."},
      {"stray continuation bytes count one each", std::string(1 << 20, '\x80'), std::string(200, '\x80') + "..."},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The line number passed in appears as given in the question.
    EXPECT_EQ(BadCellLineQuestion(7, c.Line), "Line 7 error: " + c.Quoted + "! Continue?");
  }

  // Through the reader: a bad line of a megabyte asks a short question.
  const std::string huge = "R0C4=\"Foo;\" value=\"" + std::string(1 << 20, 'v') + "\" cmd=\"\" lbl=\"\";";
  TLadderPlainGrid target;
  TAnswers answers;
  // Replies is empty, so the question is answered OK. The load goes on and ends Loaded, with that
  // line left out.
  ASSERT_EQ(LoadLadderText(target, FileOf({"RawCount=5", "ColCount=8", huge}), "a.ld", answers.Ask()),
            TLadderLoadResult::Loaded);
  ASSERT_EQ(answers.Questions.size(), 1u);
  // This line is plain ASCII, so its first 200 bytes are its first 200 characters.
  EXPECT_EQ(answers.Questions[0], "Line 2 error: " + huge.substr(0, 200) + "...! Continue?");
}

TEST(LadderFile, SaveAndLoadFiles) {
  // The name joins the test run's random seed with the address of a local variable. Different runs
  // and processes then seldom share a folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tvk-ladder-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "diagram.ld";
  const TLadderPlainGrid source = GridFromPicture(ParallelRung());
  std::string error;
  ASSERT_TRUE(SaveLadderFile(source, file, error)) << error;
  {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Read in binary, the file equals LadderFileText byte for byte, CR LF included.
    EXPECT_EQ(bytes, LadderFileText(source));
  }
  TLadderPlainGrid target;
  EXPECT_EQ(LoadLadderFile(target, file, {}), TLadderLoadResult::Loaded);
  ExpectSameDiagram(source, target);
  // Saving over it replaces it whole, and leaves no temporary file behind.
  ASSERT_TRUE(SaveLadderFile(GridFromPicture(SeriesRung()), file, error)) << error;
  // One entry in the folder: the diagram itself, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  // A save that cannot write leaves the old file as it was.
  EXPECT_FALSE(SaveLadderFile(source, folder / "missing" / "x.ld", error));
  // The error names the path that failed, here through its missing folder.
  EXPECT_NE(error.find("missing"), std::string::npos);
  TLadderPlainGrid again;
  EXPECT_EQ(LoadLadderFile(again, file, {}), TLadderLoadResult::Loaded);
  EXPECT_EQ(LadderPicture(again), LadderPicture(GridFromPicture(SeriesRung())));
  // A file that cannot be read.
  TLadderPlainGrid unread = GridFromPicture(SeriesRung());
  EXPECT_EQ(LoadLadderFile(unread, folder / "none.ld", {}), TLadderLoadResult::BadFile);
  // The message quotes the path in full, as it was passed.
  EXPECT_EQ(unread.Messages, std::vector<std::string>{"File error: " + (folder / "none.ld").string()});
  EXPECT_EQ(LoadLadderFile(unread, folder, {}), TLadderLoadResult::BadFile); // a folder
  // Removal runs only when no ASSERT above has ended the test early.
  std::filesystem::remove_all(folder);
}

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps CR LF as it is on disk.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is closed and flushed before the next statement reads or
// resizes the file.
void WriteBytes(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The process's umask for as long as it lives.
class TUmask {
public:
  // ::umask returns the mask it replaces. The constructor keeps it so the destructor can put it
  // back. Copies are deleted, so it is put back exactly once.
  explicit TUmask(mode_t mask) : Saved_(::umask(mask)) {}
  ~TUmask() { ::umask(Saved_); }
  TUmask(const TUmask &) = delete;
  TUmask &operator=(const TUmask &) = delete;

private:
  mode_t Saved_;
};

// Only permission bits are kept, so file type bits never enter a comparison.
fs::perms Mode(const fs::path &path) { return fs::status(path).permissions() & fs::perms::mask; }

// A folder of the test's own, emptied and removed afterwards (made writable again first).
class LadderFileOnDisk : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = FreshTestFolder("tvk-ladder-disk-");
  }
  void TearDown() override {
    std::error_code ec;
    // Error codes keep a failure from throwing out of TearDown. Folders get owner_all back so
    // remove_all can enter one a test left read-only. Links are skipped, so permissions are never
    // changed through them.
    for (const auto &entry : fs::recursive_directory_iterator(Folder, ec))
      if (entry.is_directory(ec) && !entry.is_symlink(ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(Folder, ec);
  }
  // The names in a folder, sorted: what a save leaves behind.
  static std::vector<std::string> Names(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path Folder;
};

} // namespace

TEST_F(LadderFileOnDisk, OnlyARegularFileOfABoundedSizeIsRead) {
  const std::string good = LadderFileText(GridFromPicture(SeriesRung()));
  const fs::path regular = Folder / "regular.ld";
  WriteBytes(regular, good);
  // The link is relative, so it resolves against Folder, where regular.ld lies.
  fs::create_symlink("regular.ld", Folder / "link.ld");
  const fs::path pipe = Folder / "pipe.ld";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path huge = Folder / "huge.ld";
  WriteBytes(huge, good);
  // One byte past MaxLadderFileSize, so the size alone must refuse it.
  fs::resize_file(huge, MaxLadderFileSize + 1); // sparse: takes no room
  struct TCase {
    fs::path Path;
    TLadderLoadResult Result;
  };
  // Only a regular file, reached directly or through a link, and within the size limit, loads. A
  // fifo, device files, a folder, a missing path and an oversize file all fail the same way.
  const std::vector<TCase> cases = {
      {regular, TLadderLoadResult::Loaded},
      {Folder / "link.ld", TLadderLoadResult::Loaded},
      {pipe, TLadderLoadResult::BadFile}, // no writer: must not wait for one
      {"/dev/zero", TLadderLoadResult::BadFile},
      {"/dev/null", TLadderLoadResult::BadFile},
      {Folder, TLadderLoadResult::BadFile},
      {Folder / "missing.ld", TLadderLoadResult::BadFile},
      {huge, TLadderLoadResult::BadFile},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Path.string());
    TLadderPlainGrid target = GridFromPicture(".|.|L P 1|B,LD X7|OUT Y7\n");
    const std::string before = LadderPicture(target);
    EXPECT_EQ(LoadLadderFile(target, c.Path, {}), c.Result);
    if (c.Result == TLadderLoadResult::Loaded) {
      EXPECT_EQ(LadderPicture(target), LadderPicture(GridFromPicture(SeriesRung())));
      EXPECT_TRUE(target.Messages.empty());
    } else {
      EXPECT_EQ(LadderPicture(target), before);
      // Each refusal leaves the diagram as it was and adds one message quoting the path as passed.
      EXPECT_EQ(target.Messages, std::vector<std::string>{"File error: " + c.Path.string()});
    }
  }
}

TEST_F(LadderFileOnDisk, ASaveKeepsTheModeAndTheLinksOfTheFileItReplaces) {
  // Under umask 027, a file created with 0666 ends up 0640: owner read and write, group read. The
  // test expects that mode for new files.
  const TUmask umask(027);
  const TLadderPlainGrid diagram = GridFromPicture(SeriesRung());
  const std::string text = LadderFileText(diagram);
  const fs::path elsewhere = Folder / "elsewhere";
  fs::create_directories(elsewhere);
  struct TCase {
    const char *Name;
    std::function<fs::path()> Prepare;  // makes the scene, gives the path the user saves to
    fs::path Saved;                     // the regular file that must hold the diagram
    fs::perms Mode;
    std::vector<std::string> Left;      // the names in the folder afterwards
  };
  // An old file of the given mode.
  const auto file = [](const fs::path &path, fs::perms mode) {
    WriteBytes(path, "the old diagram");
    fs::permissions(path, mode);
    return path;
  };
  const auto link = [](const fs::path &to, const fs::path &path) {
    fs::create_symlink(to, path);
    return path;
  };
  using P = fs::perms;
  const P privateMode = P::owner_read | P::owner_write;
  const P groupMode = privateMode | P::group_read; // also what the umask 027 gives a new file
  const P sharedMode = groupMode | P::others_read;
  // With a link, the file written is the link's final target, keeping its mode. The link itself
  // stays as it was. A link to a file not yet there creates that file, with the umask's mode.
  const std::vector<TCase> cases = {
      {"a new file takes the umask's mode", [&] { return Folder / "new.ld"; }, Folder / "new.ld", groupMode,
       {"elsewhere", "new.ld"}},
      {"a private file stays private", [&] { return file(Folder / "private.ld", privateMode); }, Folder / "private.ld",
       privateMode, {"elsewhere", "private.ld"}},
      {"a file readable by all stays so", [&] { return file(Folder / "shared.ld", sharedMode); }, Folder / "shared.ld",
       sharedMode, {"elsewhere", "shared.ld"}},
      {"a relative link stays a link to the saved file",
       [&] {
         file(Folder / "target.ld", privateMode);
         return link("target.ld", Folder / "link.ld");
       },
       Folder / "target.ld", privateMode, {"elsewhere", "link.ld", "target.ld"}},
      {"a link into another folder writes beside its target",
       [&] { return link(file(elsewhere / "far.ld", privateMode), Folder / "link.ld"); }, elsewhere / "far.ld",
       privateMode, {"elsewhere", "link.ld"}},
      {"a chain of links",
       [&] {
         file(elsewhere / "end.ld", groupMode);
         link("elsewhere/end.ld", Folder / "middle.ld");
         return link("middle.ld", Folder / "first.ld");
       },
       elsewhere / "end.ld", groupMode, {"elsewhere", "first.ld", "middle.ld"}},
      {"a link whose file is not there yet", [&] { return link("elsewhere/later.ld", Folder / "link.ld"); },
       elsewhere / "later.ld", groupMode, {"elsewhere", "link.ld"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from empty folders. Only the elsewhere folder itself is kept in Folder.
    for (const auto &entry : fs::directory_iterator(Folder))
      if (entry.path() != elsewhere) fs::remove(entry.path());
    for (const auto &entry : fs::directory_iterator(elsewhere)) fs::remove(entry.path());
    const fs::path path = c.Prepare();
    const bool wasLink = fs::is_symlink(path);
    // The link's text is kept so that, after the save, it can be shown unchanged.
    const fs::path leadsTo = wasLink ? fs::read_symlink(path) : fs::path();
    std::string error;
    ASSERT_TRUE(SaveLadderFile(diagram, path, error)) << error;
    EXPECT_EQ(ReadBytes(c.Saved), text);
    // symlink_status checks c.Saved itself, so it must be a regular file and not a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.Saved)));
    EXPECT_EQ(Mode(c.Saved), c.Mode);
    EXPECT_EQ(fs::is_symlink(path), wasLink);
    if (wasLink) {
      EXPECT_EQ(fs::read_symlink(path), leadsTo);
    }
    EXPECT_EQ(Names(Folder), c.Left);
    const std::vector<std::string> far = Names(elsewhere);
    // At most one name in elsewhere: the target, with no temporary file left beside it.
    EXPECT_LE(far.size(), 1u); // nothing but the target
  }
}

TEST_F(LadderFileOnDisk, ASaveThatCannotWriteLeavesTheOldFileWhole) {
  // A diagram larger than the size limit below.
  TLadderPlainGrid diagram(200, 30);
  // Each of the 200 rows gets 100 characters in column 10. The saved text is then well past the
  // 4096 bytes the second case allows.
  for (int row = 0; row < 200; ++row) diagram.SetCellText(10, row, std::string(100, 'x'));
  const fs::path locked = Folder / "locked";
  fs::create_directories(locked);
  const fs::path old = locked / "diagram.ld";
  WriteBytes(old, "the old diagram");
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write);
  // The link is absolute, so it leads to the old file from any folder.
  fs::create_symlink(old, Folder / "link.ld");
  struct TCase {
    const char *Name;
    std::function<bool()> Fail; // false when this user cannot be made to fail so
    std::function<void()> Undo;
    std::string Reason;
  };
  // Holds a TFileSizeLimit only while the second case runs. emplace(4096) starts it and reset ends
  // it.
  std::optional<TFileSizeLimit> limit;
  const std::vector<TCase> cases = {
      {"a read-only folder",
       [&] {
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
         return ::access(locked.c_str(), W_OK) != 0; // a privileged user writes anyway
       },
       [&] { fs::permissions(locked, fs::perms::owner_all); }, "Permission denied"},
      {"a write past the file size limit", [&] { limit.emplace(4096); return true; }, [&] { limit.reset(); },
       "File too large"},
  };
  for (const TCase &c : cases) {
    // When the refusal cannot be arranged for this user, the case is undone and reported as
    // skipped rather than failed.
    const bool failing = c.Fail();
    if (!failing) {
      c.Undo();
      std::cout << "[ SKIPPED  ] " << c.Name << ": this user is not refused\n";
      continue;
    }
    // Saved by its own name and through a link to it.
    for (const fs::path &path : {old, Folder / "link.ld"}) {
      SCOPED_TRACE(std::string(c.Name) + ": " + path.string());
      std::string error;
      EXPECT_FALSE(SaveLadderFile(diagram, path, error));
      // The error quotes the path as passed, even the link, and ends with the reason.
      EXPECT_EQ(error, "Cannot write " + path.string() + ": " + c.Reason);
      EXPECT_EQ(ReadBytes(old), "the old diagram");
      EXPECT_EQ(Mode(old), fs::perms::owner_read | fs::perms::owner_write);
      // No temporary file is left in the locked folder.
      EXPECT_EQ(Names(locked), std::vector<std::string>{"diagram.ld"});
      EXPECT_TRUE(fs::is_symlink(Folder / "link.ld"));
    }
    // Undo runs before the next case, so each case finds the folder writable and no limit in
    // place.
    c.Undo();
  }
}

TEST_F(LadderFileOnDisk, WhatIsNoRegularFileIsNotReplacedByASave) {
  const fs::path pipe = Folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("pipe", Folder / "link");
  fs::create_directories(Folder / "folder");
  // A fifo, a link to it and a folder are each refused by name, before anything is written.
  for (const fs::path &path : {pipe, Folder / "link", Folder / "folder"}) {
    SCOPED_TRACE(path.string());
    std::string error;
    EXPECT_FALSE(SaveLadderFile(GridFromPicture(SeriesRung()), path, error));
    EXPECT_EQ(error, "Cannot write " + path.string() + ": it is not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_symlink(Folder / "link"));
  EXPECT_TRUE(fs::is_directory(Folder / "folder"));
  // Only the three entries made above remain, so the save left no file of its own.
  EXPECT_EQ(Names(Folder), (std::vector<std::string>{"folder", "link", "pipe"}));
}
