// The forms of the contact-type instructions: the table against the instruction table, the
// lookup, and every comparison contact compiled at each place of a rung, whichever form its
// cell holds.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILContactForms.h"
#include "CompileLadderPrint.h"
#include "LadderFile.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace {

const TInstructions &Row(std::string_view name) {
  static const auto table = InstructionTable();
  return FindInstructionByName(*table, name);
}

void SetCell(TLadderPlainGrid &grid, int row, int col, const std::string &kinds, const std::string &text = "") {
  grid.LDCells(row, col).Layers[0] = kinds;
  grid.SetCellText(col, row, text);
}

// A comparison contact with the operands D0 and K5 from the cell on.
void SetComparison(TLadderPlainGrid &grid, int row, int col, std::string_view name, const std::string &kinds) {
  SetCell(grid, row, col, kinds, std::string(name));
  SetCell(grid, row, col + 1, "TransOperand1;", "D0");
  SetCell(grid, row, col + 2, "TransOperand2;TransEnd;", "K5");
}

std::vector<std::string> Compile(const ILadderGrid &grid) {
  TCommonDatas common;
  TLDtoIL compiler(grid, common);
  const TCompileResult result = compiler.CompileLadder();
  EXPECT_EQ(result.Code, ccOk) << CompileResultMessage(result);
  return result.Lines;
}

} // namespace

// Every contact-type instruction of the instruction table stands in the table once, in the
// column of its ladder role, and the forms of one contact differ in nothing but that role.
TEST(CompileLadderContactForms, CoverEveryContactOfTheInstructionTable) {
  const std::map<uint8_t, int> column = {{ldStartContact, 0}, {ldSeriesContact, 1}, {ldParallelContact, 2},
                                         {ldCompareStart, 0}, {ldCompareSeries, 1}, {ldCompareParallel, 2}};
  std::map<std::string, int> listed;
  for (const TContactForms &forms : ContactForms) {
    const TInstructions &start = Row(forms.Start);
    const std::array<std::string_view, 3> names = {forms.Start, forms.Series, forms.Parallel};
    for (int place = 0; place < 3; ++place) {
      SCOPED_TRACE(std::string(names[place]));
      const TInstructions &row = Row(names[place]);
      ASSERT_NE(row.Code, 0);
      ASSERT_EQ(column.count(row.LDKind), 1u);
      EXPECT_EQ(column.at(row.LDKind), place);
      EXPECT_EQ(row.CellKind, start.CellKind);
      EXPECT_EQ(row.Group, start.Group);
      EXPECT_EQ(row.DWord, start.DWord);
      EXPECT_EQ(row.Impulse, start.Impulse);
      EXPECT_EQ(GetOperandCount(row), GetOperandCount(start));
      ++listed[std::string(names[place])];
    }
  }
  const auto table = InstructionTable();
  for (const TInstructions &row : *table) {
    if (row.Code != 0 && column.count(row.LDKind)) {
      EXPECT_EQ(listed[row.Name], 1) << row.Name;
    }
  }
}

TEST(CompileLadderContactForms, MnemonicFollowsThePlace) {
  struct TCase {
    std::string_view Given, Start, Series, Parallel;
  };
  const TCase cases[] = {
      {"LD", "LD", "AND", "OR"},
      {"ORI", "LDI", "ANI", "ORI"},
      {"ANDP", "LDP", "ANDP", "ORP"},
      {"ORF", "LDF", "ANDF", "ORF"},
      {"AND=", "LD=", "AND=", "OR="},
      {"OR=", "LD=", "AND=", "OR="},
      {"DLD>", "DLD>", "DAND>", "DOR>"},
      {"DOR<>", "DLD<>", "DAND<>", "DOR<>"},
      {"AND&", "LD&", "AND&", "OR&"},
      {"DAND^", "DLD^", "DAND^", "DOR^"},
      // No contacts: the 32-bit word boxes whose names read like series and parallel forms, a
      // coil, an inversion, lower case, nothing.
      {"DAND", "DAND", "DAND", "DAND"},
      {"DOR", "DOR", "DOR", "DOR"},
      {"OUT", "OUT", "OUT", "OUT"},
      {"INV", "INV", "INV", "INV"},
      {"and=", "and=", "and=", "and="},
      {"", "", "", ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Given));
    EXPECT_EQ(ContactMnemonicAt(c.Given, TContactPlace::Start), c.Start);
    EXPECT_EQ(ContactMnemonicAt(c.Given, TContactPlace::Series), c.Series);
    EXPECT_EQ(ContactMnemonicAt(c.Given, TContactPlace::Parallel), c.Parallel);
  }
}

// Each form of every comparison contact at the rail, in series after a contact and joined in
// parallel below one compiles to the form of that place.
TEST(CompileLadderContactForms, EveryComparisonTakesTheFormOfItsPlace) {
  int families = 0;
  for (const TContactForms &forms : ContactForms) {
    if (Row(forms.Start).CellKind != ckTransStart) continue;
    ++families;
    const auto line = [](std::string_view name) { return std::string(name) + "\tD0\tK5"; };
    for (const std::string_view written : {forms.Start, forms.Series, forms.Parallel}) {
      SCOPED_TRACE(std::string(written));
      TLadderPlainGrid rail(1, 8);
      SetComparison(rail, 0, 3, written, "CommonBus;TransStart;");
      SetCell(rail, 0, 6, "HLine;");
      SetCell(rail, 0, 7, "OUT;", "Y0");
      EXPECT_EQ(Compile(rail), (std::vector<std::string>{line(forms.Start), "OUT\tY0"}));

      TLadderPlainGrid series(1, 8);
      SetCell(series, 0, 3, "CommonBus;LD;", "X0");
      SetComparison(series, 0, 4, written, "TransStart;");
      SetCell(series, 0, 7, "OUT;", "Y0");
      EXPECT_EQ(Compile(series), (std::vector<std::string>{"LD\tX0", line(forms.Series), "OUT\tY0"}));

      TLadderPlainGrid parallel(2, 8);
      SetCell(parallel, 0, 3, "CommonBus;LD;", "X0");
      SetCell(parallel, 0, 4, "HLine;");
      SetCell(parallel, 0, 5, "HLine;");
      SetCell(parallel, 0, 6, "VLine1;HLine;");
      SetCell(parallel, 0, 7, "OUT;", "Y0");
      SetComparison(parallel, 1, 3, written, "CommonBus;TransStart;");
      SetCell(parallel, 1, 6, "VLine2;");
      EXPECT_EQ(Compile(parallel), (std::vector<std::string>{"LD\tX0", line(forms.Parallel), "OUT\tY0"}));
    }
  }
  EXPECT_EQ(families, 18);
}

// A stored diagram whose comparison cells hold the series form at the rail and the parallel
// form in series loads as it was saved and compiles to what it shows.
TEST(CompileLadderContactForms, StoredDiagramWithOtherFormsLoadsAndCompiles) {
  const TLadderPlainGrid saved = GridFromPicture(".|.|.|B,TS AND=|T1 D0|T2,TE K5|-|-|OUT Y0\n"
                                                 ".|.|.|B,LD X0|TS OR=|T1 D1|T2,TE K6|-|OUT Y1\n");
  TLadderPlainGrid loaded;
  ASSERT_EQ(LoadLadderText(loaded, LadderFileText(saved), "forms.ld", {}), TLadderLoadResult::Loaded);
  EXPECT_EQ(LadderPicture(loaded), LadderPicture(saved));
  EXPECT_EQ(Compile(loaded), (std::vector<std::string>{"LD=\tD0\tK5", "OUT\tY0", "LD\tX0", "AND=\tD1\tK6",
                                                       "OUT\tY1"}));
}
