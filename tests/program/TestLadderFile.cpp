// The ladder-diagram file: saved text and checksum, the cell-line reader, the line splitter,
// loading with each failure's message, and save then load of diagrams equal cell for cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LadderFile.h"
#include "LadderGridEditing.h"
#include "LadderPlainGrid.h"

namespace {

// Every cell line and the header with CR LF, then "CR=" and the sum of what precedes it.
std::string FileOf(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text + "CR=" + std::to_string(LadderFileChecksum(text));
}

std::string SeriesRung() {
  return ".|.|.|B,LD X0|LD X1|-|-|OUT Y0\n"
         ".|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n";
}

std::string ParallelRung() {
  return ".|.|.|B,LD X0|V1,-|-|-|OUT Y0\n"
         ".|.|.|B,LD X1|V2|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n";
}

// Cells of both grids equal: size, texts and layers 0 to 2.
void ExpectSameDiagram(const ILadderGrid &a, const ILadderGrid &b) {
  ASSERT_EQ(a.RowCount(), b.RowCount());
  ASSERT_EQ(a.ColCount(), b.ColCount());
  for (int row = 0; row < a.RowCount(); ++row)
    for (int col = 0; col < a.ColCount(); ++col) {
      EXPECT_EQ(a.CellText(col, row), b.CellText(col, row)) << row << "," << col;
      for (int layer = 0; layer <= 2; ++layer)
        EXPECT_EQ(a.Cell(row, col).Layers[layer], b.Cell(row, col).Layers[layer]) << row << "," << col << " " << layer;
    }
}

struct TAnswers {
  std::vector<std::string> Questions;
  std::vector<bool> Replies; // one per question; missing ones answer OK
  TAskContinue Ask() {
    return [this](const std::string &question) {
      Questions.push_back(question);
      return Questions.size() > Replies.size() || Replies[Questions.size() - 1];
    };
  }
};

} // namespace

TEST(LadderFile, SavedTextAndChecksums) {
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
  const std::vector<TCase> cases = {
      {"rail only", ".|.|.|B|.|.\n", 4976},
      {"the empty diagram", LadderPicture(TLadderPlainGrid()), 17354},
      {"series rung", SeriesRung(), 27907},
      {"parallel rung", ParallelRung(), 31710},
  };
  for (const TCase &c : cases) {
    const std::string text = LadderFileText(GridFromPicture(c.Picture));
    EXPECT_TRUE(text.ends_with("\r\nCR=" + std::to_string(c.Checksum))) << c.Name << "\n" << text;
  }
  // The empty diagram: the headers, R0C3..R4C3 with the rail, the checksum.
  const std::string empty = LadderFileText(TLadderPlainGrid());
  EXPECT_EQ(SplitLadderFileLines(empty).size(), 8u);
  EXPECT_TRUE(empty.starts_with("RawCount=5\r\nColCount=15\r\nR0C3=\"CommonBus;\" value=\"\" cmd=\"\" lbl=\"\";\r\n"));
  // Label column and layers 1 and 2 are written; layers 3 and 4 are not.
  TLadderPlainGrid grid = GridFromPicture(".|.|L P 1|B|IS MOV|I1 K3|I2,IE D376\n");
  grid.LDCells(0, 6).Layers[1] = "MOVE to TARGET_POS";
  grid.LDCells(0, 6).Layers[2] = "RUN/MOVE COMMAND";
  grid.LDCells(0, 6).Layers[3] = "Set RUN/MOVE COMMAND = K3";
  grid.LDCells(0, 6).Layers[4] = "HLine;";
  const std::string text = LadderFileText(grid);
  EXPECT_NE(text.find("R0C2=\"Label;\" value=\"P 1\" cmd=\"\" lbl=\"\";\r\n"), std::string::npos);
  EXPECT_NE(text.find("R0C6=\"InstrOperand2;InstrEnd;\" value=\"D376\" cmd=\"MOVE to TARGET_POS\" lbl=\"RUN/MOVE COMMAND\";"),
            std::string::npos);
  EXPECT_EQ(text.find("Set RUN"), std::string::npos);
  TLadderPlainGrid none;
  none.SetRowCount(0);
  EXPECT_EQ(LadderFileText(none), "");
}

TEST(LadderFile, ParseCellLine) {
  struct TCase {
    const char *Line;
    bool Ok;
    int32_t Row, Col;
    const char *Kinds, *Value, *Cmd, *Lbl;
  };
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
    int32_t row = -7, col = -7;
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
  EXPECT_EQ(SplitLadderFileLines("a\r\nb\nc\rd"), (TLines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLadderFileLines("a\r\n"), TLines{"a"});
  EXPECT_EQ(SplitLadderFileLines("a\r"), TLines{"a"});
  EXPECT_EQ(SplitLadderFileLines("a\n\n"), (TLines{"a", ""}));
  EXPECT_EQ(SplitLadderFileLines("a\n\r"), (TLines{"a", ""}));
  EXPECT_EQ(SplitLadderFileLines("\r\n"), TLines{""});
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
    EXPECT_EQ(LoadLadderText(target, LadderFileText(source), "a.ld", answers.Ask()), TLadderLoadResult::Loaded);
    ExpectSameDiagram(source, target);
    EXPECT_TRUE(answers.Questions.empty());
    EXPECT_TRUE(target.Messages.empty());
    EXPECT_EQ(CheckLadderInvariants(target), "");
  }
  // Line ends changed to LF still pass: the reader counts 23 a line.
  {
    std::string text = LadderFileText(GridFromPicture(SeriesRung()));
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    TLadderPlainGrid target;
    EXPECT_EQ(LoadLadderText(target, text, "lf.ld", {}), TLadderLoadResult::Loaded);
    EXPECT_EQ(LadderPicture(target), LadderPicture(GridFromPicture(SeriesRung())));
  }
  // Two characters that swap places pass the checksum.
  {
    std::string text = LadderFileText(GridFromPicture(SeriesRung()));
    text.replace(text.find("\"X0\""), 4, "\"0X\"");
    TLadderPlainGrid target;
    EXPECT_EQ(LoadLadderText(target, text, "swap.ld", {}), TLadderLoadResult::Loaded);
    EXPECT_EQ(target.CellText(3, 0), "0X");
  }
  // A file without the rail gets it appended.
  {
    const std::string text = FileOf({"RawCount=1", "ColCount=6", R"(R0C3="LD;" value="X0" cmd="" lbl="";)",
                                     R"(R0C4="HLine;" value="" cmd="" lbl="";)", R"(R0C5="OUT;" value="Y0" cmd="" lbl="";)"});
    EXPECT_TRUE(text.ends_with("CR=9521"));
    TLadderPlainGrid target;
    EXPECT_EQ(LoadLadderText(target, text, "norail.ld", {}), TLadderLoadResult::Loaded);
    EXPECT_EQ(target.Cell(0, 3).Layers[0], "LD;CommonBus;");
  }
}

TEST(LadderFile, LoadSizesAndKeptLayers) {
  TLadderPlainGrid target; // 5 x 15
  target.SetColWidth(3, 81);
  target.LDCells(1, 6).Layers[3] = "Set RUN/MOVE COMMAND = K3";
  target.LDCells(1, 6).Layers[4] = "HLine;";
  target.LDCells(0, 4).Layers[1] = "old block";
  target.LDRow = 3;
  target.LDCol = 9;
  const TLadderPlainGrid source = GridFromPicture(".|.|.|B,LD X0|-|-|-|OUT Y0\n.|.|.|B|.|.|.|.\n" +
                                                  LadderPicture(TLadderPlainGrid(6, 8)));
  ASSERT_EQ(LoadLadderText(target, LadderFileText(source), "a.ld", {}), TLadderLoadResult::Loaded);
  EXPECT_EQ(target.RowCount(), 8);
  EXPECT_EQ(target.ColCount(), 8);
  for (int row = 0; row < 8; ++row) EXPECT_EQ(target.RowHeight(row), AddedRowHeight);
  for (int col = 2; col < 8; ++col) EXPECT_EQ(target.ColWidth(col), 81);
  // Layers 3 and 4 within the old 5 x 15 keep what they held; layers 0..2 come from the file.
  EXPECT_EQ(target.Cell(1, 6).Layers[3], "Set RUN/MOVE COMMAND = K3");
  EXPECT_EQ(target.Cell(1, 6).Layers[4], "HLine;");
  EXPECT_EQ(target.Cell(0, 4).Layers[1], "");
  EXPECT_EQ(target.LDRow, 0);
  EXPECT_EQ(target.LDCol, 3);
  ExpectSameDiagram(source, target);
}

TEST(LadderFile, BadFilesChangeNothing) {
  const std::string good = LadderFileText(GridFromPicture(SeriesRung()));
  std::string changed = good;
  changed.replace(changed.find("X0"), 2, "X1");
  const std::string rows5 = "RawCount=5\r\nColCount=15\r\n";
  struct TCase {
    const char *Name;
    std::string Text;
    TLadderLoadResult Result;
  };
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
    EXPECT_EQ(LoadLadderText(target, c.Text, "/tmp/bad.ld", answers.Ask()), c.Result);
    EXPECT_EQ(LadderPicture(target), before);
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
    EXPECT_EQ(answers.Questions,
              (std::vector<std::string>{"Line 2 error: " + outside + "! Continue?", "Line 4 error: " + unknown + "! Continue?"}));
    EXPECT_EQ(LadderPicture(target), ".|.|.|B|LD X0|.|.|.\n.|.|.|B|.|.|.|.\n.|.|.|B|.|OUT Y0|.|.\n"
                                     ".|.|.|B|.|.|.|.\n.|.|.|B|.|.|.|.\n");
  }
  {
    // Cancel stops reading cell lines; what was read stays, the grid has the header's size.
    TLadderPlainGrid target;
    TAnswers answers;
    answers.Replies = {true, false};
    ASSERT_EQ(LoadLadderText(target, text, "a.ld", answers.Ask()), TLadderLoadResult::Loaded);
    EXPECT_EQ(answers.Questions.size(), 2u);
    EXPECT_EQ(LadderPicture(target), ".|.|.|B|LD X0|.|.|.\n" + LadderPicture(TLadderPlainGrid(4, 8)));
  }
}

TEST(LadderFile, SaveAndLoadFiles) {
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
    EXPECT_EQ(bytes, LadderFileText(source));
  }
  TLadderPlainGrid target;
  EXPECT_EQ(LoadLadderFile(target, file, {}), TLadderLoadResult::Loaded);
  ExpectSameDiagram(source, target);
  // Saving over it replaces it whole, and leaves no temporary file behind.
  ASSERT_TRUE(SaveLadderFile(GridFromPicture(SeriesRung()), file, error)) << error;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  // A save that cannot write leaves the old file as it was.
  EXPECT_FALSE(SaveLadderFile(source, folder / "missing" / "x.ld", error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  TLadderPlainGrid again;
  EXPECT_EQ(LoadLadderFile(again, file, {}), TLadderLoadResult::Loaded);
  EXPECT_EQ(LadderPicture(again), LadderPicture(GridFromPicture(SeriesRung())));
  // A file that cannot be read.
  TLadderPlainGrid unread = GridFromPicture(SeriesRung());
  EXPECT_EQ(LoadLadderFile(unread, folder / "none.ld", {}), TLadderLoadResult::BadFile);
  EXPECT_EQ(unread.Messages, std::vector<std::string>{"File error: " + (folder / "none.ld").string()});
  EXPECT_EQ(LoadLadderFile(unread, folder, {}), TLadderLoadResult::BadFile); // a folder
  std::filesystem::remove_all(folder);
}
