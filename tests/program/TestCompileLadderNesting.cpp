// Parallel pairs nested in parallel pairs, a row per nesting: whether the compiler takes it,
// and, where it refuses one, the cell it shows and a drawing of the same power that it
// compiles. Each refusal stands where the block rules do no better: they refuse the diagram
// too, or compile it to something other than its picture. The cell lies in the part that
// causes the refusal: the inner pair, the lines after it, the branch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../fuzz/CompileLadderPowerFlowCase.h"
#include "CompileLadderPrint.h"

using namespace LadderPowerFlow;

namespace {

// One row of the table. Name labels the entry in failure output, and Picture is the diagram in the
// form GridFromPicture reads, one row per line with cells split by |. An entry giving only Name
// and Picture takes ccOk and no Instead, and must compile to what its picture shows. A refused
// entry gives Code, Cell and Instead together.
struct TNesting {
  const char *Name;
  const char *Picture;
  // The refused entries use ccInterruptedLines, ccCellContent, ccVerticalLine, ccParallelBlock and
  // ccFragmentError.
  int Code = ccOk;               // ccOk: it compiles, and the program agrees with its picture
  // Given as {row, column} from 0. Every picture puts the rail B in column 3, so {1, 4} is the
  // cell just right of the rail on the second row.
  TCell Cell;                    // the cell a refusal shows
  // Example: in the pair in the middle of a rung starting the upper run, X5 sits on the rail in
  // row 0 and the outer left line runs down column 4 from {0,4}, the cell refused with
  // ccParallelBlock. The Instead drawing starts rows 0 to 2 with X0, X1 and X3 on the rail and
  // puts X5 at {0,5}, after the outer right line.
  const char *Instead = nullptr; // for a refusal: the same power, drawn so that it compiles
};

// Built once on first call and returned by reference. In the pictures, . is an empty cell, B the
// rail, - a horizontal line, and a mnemonic with its operand a contact or coil. V1 in a cell and
// V2 in the cell below draw one vertical line, and a cell with both passes it on, as
// ParallelAtRail in the model tests sets VLine1 on the top row, both on middle rows and VLine2 on
// the last.
const std::vector<TNesting> &Nestings() {
  // Example: in the entry at the rail starting the lower run with lines alone after it, rows 1 and
  // 2 carry X2 and X3 on the rail, joined by V1 at {1,4} and V2 at {2,4}. {1,4} also holds the
  // line leading on to the outer right line in column 5, and it is the cell refused with
  // ccInterruptedLines. Its Instead puts plain lines at {1,4} and {2,4} and extends column 5's
  // vertical line down to row 2, so three runs join at one line.
  static const std::vector<TNesting> table = {
      // A pair nested in a pair whose left line is the rail.
      {"in a pair at the rail: starting the upper run",
       ".|.|.|B,LD X0|V1,LD X2|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"in a pair at the rail: after a contact in the upper run",
       ".|.|.|B,LD X2|V1,LD X0|V1,-|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|.\n"},
      {"in a pair at the rail: ending the upper run on the outer right line",
       ".|.|.|B,LD X2|V1,LD X0|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run, a contact after it",
       ".|.|.|B,LD X0|LD X1|V1,-|OUT Y0\n"
       ".|.|.|B,LD X2|V1,LD X4|V2|.\n"
       ".|.|.|B,LD X3|V2|.|.\n"},
      {"in a pair at the rail: starting the lower run, lines alone after it",
       ".|.|.|B,LD X0|LD X1|V1,-|OUT Y0\n"
       ".|.|.|B,LD X2|V1,-|V2|.\n"
       ".|.|.|B,LD X3|V2|.|.\n",
       ccInterruptedLines, {1, 4},
       ".|.|.|B,LD X0|LD X1|V1,-|OUT Y0\n"
       ".|.|.|B,LD X2|-|V2,V1|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run, lines alone after it, the run above ending in a line",
       ".|.|.|B,LD X0|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|V2|.\n"
       ".|.|.|B,LD X2|V2|.|.\n",
       ccCellContent, {1, 4},
       ".|.|.|B,LD X0|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|-|V1,V2|.\n"
       ".|.|.|B,LD X2|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run, lines alone after it into a branch",
       ".|.|.|B,LD X0|LD X5|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|V2|.|.\n",
       ccVerticalLine, {1, 5},
       ".|.|.|B,LD X0|LD X5|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|-|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run, lines alone after it, a comparison above",
       ".|.|.|B,TS LD>=|T1 D5|T2,TE K10|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|-|V1,-|V2|.\n"
       ".|.|.|B,LD X2|INV|V2|.|.\n",
       ccCellContent, {1, 5},
       ".|.|.|B,TS LD>=|T1 D5|T2,TE K10|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|-|-|V2,V1|.\n"
       ".|.|.|B,LD X2|INV|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run with a pair that starts its upper run, lines alone after each",
       ".|.|.|B,LD X0|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|V1,-|V2|.\n"
       ".|.|.|B,LD X2|V2|V1,V2|.|.\n"
       ".|.|.|B,LD X3|-|V2|.|.\n",
       ccCellContent, {1, 5},
       ".|.|.|B,LD X0|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|-|-|V1,V2|.\n"
       ".|.|.|B,LD X2|-|-|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run with a pair and a contact, lines alone after it",
       ".|.|.|B,LD X0|-|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|-|V1,-|V2|.\n"
       ".|.|.|B,LD X3|V2|.|V1,V2|.|.\n"
       ".|.|.|B,LD X4|-|-|V2|.|.\n",
       ccVerticalLine, {1, 6},
       ".|.|.|B,LD X0|-|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|-|-|V2,V1|.\n"
       ".|.|.|B,LD X3|V2|.|.|V1,V2|.\n"
       ".|.|.|B,LD X4|-|-|-|V2|.\n"},
      {"in a pair at the rail: starting the lower run, lines alone after it, under a pair that starts the upper run",
       ".|.|.|B,LD X0|LD X1|V1,-|V1,-|-|OUT Y0\n"
       ".|.|.|B,LD X0|-|V2|V1,V2|.|.\n"
       ".|.|.|B,LD X2|-|V1,-|V2|.|.\n"
       ".|.|.|B,LD X3|INV|V2|.|.|.\n",
       ccCellContent, {2, 5},
       ".|.|.|B,LD X0|LD X1|V1,-|V1,-|-|OUT Y0\n"
       ".|.|.|B,LD X0|-|V2|V1,V2|.|.\n"
       ".|.|.|B,LD X2|-|-|V1,V2|.|.\n"
       ".|.|.|B,LD X3|INV|-|V2|.|.\n"},
      {"in a pair at the rail: after a contact in the lower run",
       ".|.|.|B,LD X0|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V1,-|V2|.\n"
       ".|.|.|B|V2,LD X3|V2|.|.\n"},
      {"in a pair at the rail: ending the lower run on the outer right line",
       ".|.|.|B,LD X0|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|.\n"
       ".|.|.|B|V2,LD X3|V2|.\n"},
      {"in a pair at the rail: starting the middle of three runs",
       ".|.|.|B,LD X0|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X2|V1,LD X4|V1,V2|.\n"
       ".|.|.|B,LD X3|V2|V1,V2|.\n"
       ".|.|.|B,LD X1|-|V2|.\n"},
      {"three deep at the rail: each starting an upper run",
       ".|.|.|B,LD X0|V1,LD X2|V1,LD X4|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|V1,V2|.\n"
       ".|.|.|B,LD X5|-|-|V2|.\n"},
      {"three deep at the rail: each starting a lower run",
       ".|.|.|B,LD X0|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X1|-|V1,LD X2|V2|.\n"
       ".|.|.|B,LD X3|V1,LD X5|V2|.|.\n"
       ".|.|.|B,LD X4|V2|.|.|.\n"},
      {"three deep at the rail: after a contact in a pair that starts an upper run",
       ".|.|.|B,LD X2|V1,LD X0|V1,-|V1,LD X4|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|V1,V2|.\n"
       ".|.|.|B,LD X5|-|-|-|V2|.\n"},
      // A pair nested in a pair whose left line is not the rail: the same power with the
      // contact in front drawn after the outer pair compiles.
      {"in a pair after a contact in the upper run of a pair at the rail",
       ".|.|.|B,LD X4|V1,LD X2|V1,LD X0|V1,-|V1,-|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2|V2,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|-|V2|V1,V2|.\n"
       ".|.|.|B,LD X5|-|-|-|-|V2|.\n",
       ccParallelBlock, {0, 5},
       ".|.|.|B,LD X2|V1,LD X0|V1,-|V1,LD X4|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|V1,V2|.\n"
       ".|.|.|B,LD X5|-|-|-|V2|.\n"},
      {"in a pair after a contact in the lower run of a pair at the rail",
       ".|.|.|B,LD X4|-|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X5|V1,LD X0|V1,LD X2|V1,-|V2|.\n"
       ".|.|.|B|V1,V2,LD X1|V2|V1,V2|.|.\n"
       ".|.|.|B|V2,LD X3|-|V2|.|.\n",
       ccVerticalLine, {1, 4},
       ".|.|.|B,LD X4|-|-|-|V1,-|OUT Y0\n"
       ".|.|.|B,LD X0|V1,LD X2|V1,LD X5|-|V2|.\n"
       ".|.|.|B,LD X1|V2|V1,V2|.|.|.\n"
       ".|.|.|B,LD X3|-|V2|.|.|.\n"},
      {"in a pair in the middle of a rung: starting the upper run",
       ".|.|.|B,LD X5|V1,LD X0|V1,LD X2|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2,LD X1|V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|V2|.\n",
       ccParallelBlock, {0, 4},
       ".|.|.|B,LD X0|V1,LD X2|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"in a pair in the middle of a rung: after a contact in the upper run",
       ".|.|.|B,LD X5|V1,LD X2|V1,LD X0|V1,-|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2|V2,LD X1|V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|-|V2|.\n",
       ccParallelBlock, {0, 5},
       ".|.|.|B,LD X2|V1,LD X0|V1,-|V1,LD X5|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|.\n"},
      {"in a pair in the middle of a rung: ending the upper run on the outer right line",
       ".|.|.|B,LD X5|V1,LD X2|V1,LD X0|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2|V2,LD X1|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|V2|.\n",
       ccParallelBlock, {0, 5},
       ".|.|.|B,LD X2|V1,LD X0|V1,LD X5|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"in a pair in the middle of a rung: starting the lower run",
       ".|.|.|B,LD X5|V1,LD X0|LD X1|V1,-|OUT Y0\n"
       ".|.|.|B|V2,V1,LD X2|V1,LD X4|V2|.\n"
       ".|.|.|B|V2,LD X3|V2|.|.\n",
       ccVerticalLine, {1, 4},
       ".|.|.|B,LD X0|LD X1|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X2|V1,LD X4|V2|.\n"
       ".|.|.|B,LD X3|V2|.|.\n"},
      {"in a pair in the middle of a rung: after a contact in the lower run",
       ".|.|.|B,LD X5|V1,LD X0|-|-|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V1,LD X2|V1,-|V2|.\n"
       ".|.|.|B|.|V2,LD X3|V2|.|.\n",
       ccVerticalLine, {1, 5},
       ".|.|.|B,LD X0|-|-|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V1,-|V2|.\n"
       ".|.|.|B|V2,LD X3|V2|.|.\n"},
      {"in a pair in the middle of a rung: ending the lower run on the outer right line",
       ".|.|.|B,LD X5|V1,LD X0|-|V1,-|OUT Y0\n"
       ".|.|.|B|V2,LD X1|V1,LD X2|V2,V1|.\n"
       ".|.|.|B|.|V2,LD X3|V2|.\n",
       ccVerticalLine, {1, 5},
       ".|.|.|B,LD X0|-|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|.\n"
       ".|.|.|B|V2,LD X3|V2|.\n"},
      {"in a pair in the middle of a rung: three deep",
       ".|.|.|B,LD X5|V1,LD X0|V1,LD X2|V1,INV|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B|V1,V2,LD X3|-|V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X4|-|-|V2|.\n",
       ccParallelBlock, {0, 4},
       ".|.|.|B,LD X0|V1,LD X2|V1,INV|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|V1,V2|.\n"
       ".|.|.|B,LD X4|-|-|V2|.\n"},
      {"in a pair in the middle of a rung: a contact after it in the last of three runs",
       ".|.|.|B,LD X1|V1,LD X5|LDI X4|V1,LD X3|OUT Y0\n"
       ".|.|.|B|V1,V2,LD X0|LDI X2|V1,V2|.\n"
       ".|.|.|B|V2,V1,LD X4|V1,LDI X1|V2|.\n"
       ".|.|.|B|V2,LD X5|V2|.|.\n",
       ccVerticalLine, {2, 4},
       ".|.|.|B,LD X5|LDI X4|V1,LD X1|LD X3|OUT Y0\n"
       ".|.|.|B,LD X0|LDI X2|V1,V2|.|.\n"
       ".|.|.|B,LD X4|V1,LDI X1|V2|.|.\n"
       ".|.|.|B,LD X5|V2|.|.|.\n"},
      {"in a pair in the middle of a rung: the whole upper run but for lines after it",
       ".|.|.|B,LD X5|V1,LD X0|V1,-|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2,LD X1|V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|V2|.\n"},
      {"in a pair in the middle of a rung: the whole upper run but for lines, twice over",
       ".|.|.|B,LD X5|V1,LD X0|V1,-|V1,-|V1,-|OUT Y0\n"
       ".|.|.|B|V1,V2,LD X1|V2|V1,V2|V1,V2|.\n"
       ".|.|.|B|V1,V2,LD X2|-|V2|V1,V2|.\n"
       ".|.|.|B|V2,LD X3|-|-|V2|.\n"},
      {"in a pair in the middle of a rung: the whole lower run (a pair of three runs)",
       ".|.|.|B,LD X5|V1,LD X3|V1,-|OUT Y0\n"
       ".|.|.|B|V2,V1,LD X0|V2,V1|.\n"
       ".|.|.|B|V2,LD X1|V2|.\n"},
      // Branches on the right line of a pair that holds a pair, beside its rows.
      {"branches beside a pair nested in the upper run",
       ".|.|.|B,LD X0|V1,LD X2|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V2|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X3|-|V2,-|OUT Y2\n"},
      {"branches beside a pair that makes up the last run from the rail: a line alone on its first row",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|-|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|-|V2|.\n"},
      {"branches beside a pair nested in the last run: an inversion first on its first row",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1,INV|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|.\n"},
      {"branches beside a pair nested in the last run: a line alone on its first row",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1,-|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|.\n",
       ccFragmentError, {1, 5},
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|.\n"
       ".|.|.|B|V2,LD X3|V1,V2|.\n"
       ".|.|.|B|.|V2,-|OUT Y1\n"},
      {"branches beside a pair nested in the last run: a line and a pair on its first row",
       ".|.|.|B,LD X0|-|V1,-|-|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1,-|V1,LD X4|V1,-|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|V2,LD X5|V2|.\n",
       ccFragmentError, {1, 5},
       ".|.|.|B,LD X0|-|V1,-|-|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|.|.|.\n"
       ".|.|.|B|V2,LD X3|V1,V2|.|.|.\n"
       ".|.|.|B|.|V2,-|V1,LD X4|V1,-|OUT Y1\n"
       ".|.|.|B|.|.|V2,LD X5|V2|.\n"},
      {"branches beside a pair nested in the last run: two lines on its first row, an inversion after the pair",
       ".|.|.|B,LD X0|-|-|V1,LD X4|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V1,INV|V2,-|-|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|.|.|.\n",
       ccFragmentError, {1, 6},
       ".|.|.|B,LD X0|-|-|V1,LD X4|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V1,INV|V2,V1|.|.\n"
       ".|.|.|B|V2,LD X3|V2|V1,V2|.|.\n"
       ".|.|.|B|.|.|V2,-|-|OUT Y1\n"},
      {"branches beside a pair nested in the last run: a contact first on its first row",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1,LD X5|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|.\n"},
      {"branches beside a pair nested in the middle of three runs: a line alone on its first row, a branch below",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,INV|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|V2|V1,V2,-|OUT Y2\n"
       ".|.|.|B,LD X3|-|V2,-|OUT Y3\n",
       ccFragmentError, {1, 5},
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,INV|V1,V2|.\n"
       ".|.|.|B,LD X2|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V1,V2|.\n"
       ".|.|.|B|.|V1,V2,-|OUT Y1\n"
       ".|.|.|B|.|V1,V2,-|OUT Y2\n"
       ".|.|.|B|.|V2,-|OUT Y3\n"},
      {"branches beside a pair nested in the middle of three runs: a line alone on its first row, no branch below",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,INV|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|V2|V1,V2|.\n"
       ".|.|.|B,LD X3|-|V2|.\n"},
      {"branches beside a pair starting the middle of three runs, a line and an inversion after it: "
       "a line alone on its first row",
       ".|.|.|B,LD X0|-|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|INV|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|V2|.|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2|.\n"},
      {"branches beside a pair starting the middle of three runs, a line and an inversion after it: "
       "a line alone on its first row and on the last run's",
       ".|.|.|B,LD X0|-|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|INV|V1,V2,-|OUT Y1\n"
       ".|.|.|B,LD X2|V2|.|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V2,-|OUT Y3\n",
       ccFragmentError, {1, 6},
       ".|.|.|B,LD X0|-|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V1,-|INV|V1,V2|.\n"
       ".|.|.|B,LD X2|V2|.|V1,V2|.\n"
       ".|.|.|B,LD X3|-|-|V1,V2,-|OUT Y3\n"
       ".|.|.|B|.|.|V2,-|OUT Y1\n"},
      {"branches beside a pair nested in the last run: lines alone beside both its rows",
       ".|.|.|B,LD X0|-|V1,LD X4|-|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1,-|-|-|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2,-|INV|-|OUT Y2\n",
       ccCellContent, {1, 5},
       ".|.|.|B,LD X0|-|V1,LD X4|-|-|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|.|.|.\n"
       ".|.|.|B|V2,LD X3|V2,V1|.|.|.\n"
       ".|.|.|B|.|V2,V1,-|-|-|OUT Y1\n"
       ".|.|.|B|.|V2,-|INV|-|OUT Y2\n"},
      {"branches beside a pair ending the middle of three runs on the outer right line after a contact: "
       "a line alone beside each of its rows",
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X3|V1,LD X1|V2,V1,-|OUT Y1\n"
       ".|.|.|B|V2,LD X2|V2,V1,-|OUT Y2\n"
       ".|.|.|B,LD X5|-|V2|.\n",
       ccCellContent, {1, 5},
       ".|.|.|B,LD X0|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X3|V1,LD X1|V2,V1|.\n"
       ".|.|.|B|V2,LD X2|V2,V1|.\n"
       ".|.|.|B,LD X5|-|V2,V1|.\n"
       ".|.|.|B|.|V2,V1,-|OUT Y1\n"
       ".|.|.|B|.|V2,-|OUT Y2\n"},
      {"branches beside a pair after a contact in the middle of three runs under a pair starting the upper run: "
       "a line alone on its first row",
       ".|.|.|B,LD X0|LD X5|V1,-|-|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|-|V2|.|V2,V1|.\n"
       ".|.|.|B,LD X2|V1,LD X3|V1,LD X0|-|V2,V1,-|OUT Y2\n"
       ".|.|.|B|V2,LD X4|V2|.|V2,V1|.\n"
       ".|.|.|B,LD X1|-|-|-|V2|.\n",
       ccParallelBlock, {2, 7},
       ".|.|.|B,LD X0|LD X5|V1,-|-|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|-|V2|.|V2,V1|.\n"
       ".|.|.|B,LD X2|V1,LD X3|V1,LD X0|-|V2,V1|.\n"
       ".|.|.|B|V2,LD X4|V2|.|V2,V1|.\n"
       ".|.|.|B,LD X1|-|-|-|V2,V1|.\n"
       ".|.|.|B|.|.|.|V2,-|OUT Y2\n"},
      {"branches beside a pair after a contact in the last run, a line after it: a line alone on its first row",
       ".|.|.|B,LD X0|V1,-|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V2|.|V1,V2|.\n"
       ".|.|.|B,LD X5|V1,LD X2|V1,-|V2,-|OUT Y2\n"
       ".|.|.|B|V2,LD X3|V2|.|.\n",
       ccFragmentError, {2, 6},
       ".|.|.|B,LD X0|V1,-|-|V1,LD X4|OUT Y0\n"
       ".|.|.|B,LD X1|V2|.|V1,V2|.\n"
       ".|.|.|B,LD X5|V1,LD X2|V1,-|V2,V1|.\n"
       ".|.|.|B|V2,LD X3|V2|V1,V2|.\n"
       ".|.|.|B|.|.|V2,-|OUT Y2\n"},
      {"branches beside a pair in the last run, a pair and contacts before it: a line alone on its first row",
       ".|.|.|B,LD X2|INV|-|-|-|-|-|V1,LDI X0|-|LDI X2|OUT Y0\n"
       ".|.|.|B,LD X3|LD X1|LD X0|-|-|V1,LDI X1|INV|V1,V2,-|-|-|OUT Y1\n"
       ".|.|.|B,LD X2|V1,LD X4|LDI X3|INV|V1,INV|V2|.|V2,-|-|-|OUT Y2\n"
       ".|.|.|B|V2,LD X4|-|-|V2|.|.|.|.|.|.\n",
       ccFragmentError, {1, 10},
       ".|.|.|B,LD X2|INV|-|-|-|-|-|V1,LDI X0|-|LDI X2|OUT Y0\n"
       ".|.|.|B,LD X3|LD X1|LD X0|-|-|V1,LDI X1|INV|V1,V2|.|.|.\n"
       ".|.|.|B,LD X2|V1,LD X4|LDI X3|INV|V1,INV|V2|.|V2,V1|.|.|.\n"
       ".|.|.|B|V2,LD X4|-|-|V2|.|.|V1,V2|.|.|.\n"
       ".|.|.|B|.|.|.|.|.|.|V1,V2,-|-|-|OUT Y1\n"
       ".|.|.|B|.|.|.|.|.|.|V2,-|-|-|OUT Y2\n"},
      {"branches beside a pair nested in the last run: a contact before the branch point",
       ".|.|.|B,LD X0|-|V1,LD X4|V1,LD X5|OUT Y0\n"
       ".|.|.|B,LD X1|V1,LD X2|V2,V1|V2,-|OUT Y1\n"
       ".|.|.|B|V2,LD X3|V2|.|.\n"},
  };
  // The reference stays valid for the whole run because the vector is a function-local static.
  return table;
}

// Text shown when an expectation fails: the checked picture, the compiler's message and listing,
// then the message and listing the block rules give for the same diagram.
std::string Listings(const TPowerFlowCheck &check) {
  return check.Picture + "compiled (" + CompileResultMessage(check.Result) + "):\n" + ListingText(check.Result.Lines) +
         "by the block rules (" + CompileResultMessage(check.RulesResult) + "):\n" + ListingText(check.RulesResult.Lines);
}

} // namespace

// Every entry goes through CheckDiagram. It yields the compiler's result and verdict and, beside
// them, the result and verdict of the block rules. A refused entry is further checked through its
// Instead drawing and the power both drawings give.
TEST(CompileLadderNesting, EachNestingCompilesOrIsRefusedAsTheTableGives) {
  for (const TNesting &nesting : Nestings()) {
    // The entry's name is added to every failure raised inside this iteration, since nothing else
    // labels it.
    SCOPED_TRACE(nesting.Name);
    const TLadderPlainGrid grid = GridFromPicture(nesting.Picture);
    const TPowerFlowCheck check = CheckDiagram(grid);
    // CheckFault must give an empty string for every entry, compiled or refused. Any other text is
    // shown with both listings.
    EXPECT_EQ(CheckFault(check), "") << Listings(check);
    if (nesting.Code == ccOk) {
      // For an entry that compiles, the verdict must be Agrees. None of the refusal fields is read
      // for it, so continue skips straight to the next entry.
      EXPECT_EQ(check.Verdict, TVerdict::Agrees) << check.Reason << "\n" << Listings(check);
      continue;
    }
    // Code and cell are checked separately, so the right code at the wrong cell still fails.
    EXPECT_EQ(check.Result.Code, nesting.Code) << Listings(check);
    EXPECT_EQ(check.Result.Cell, nesting.Cell);
    // A refusal belongs in the table only while the block rules fail to agree with the picture as
    // well. If they compiled it as drawn, this fails and prints both listings.
    EXPECT_NE(check.RulesVerdict, TVerdict::Agrees) << "the block rules compile it as its picture shows\n"
                                                    << Listings(check);
    // ASSERT_NE returns from the whole test, not just this iteration, so an entry missing its
    // drawing stops the checks of every entry after it.
    ASSERT_NE(nesting.Instead, nullptr) << "a refusal without a drawing that compiles";
    const TLadderPlainGrid instead = GridFromPicture(nesting.Instead);
    // The replacement drawing must itself compile to what its picture shows.
    const TPowerFlowCheck insteadCheck = CheckDiagram(instead);
    EXPECT_EQ(insteadCheck.Verdict, TVerdict::Agrees) << "instead: " << insteadCheck.Reason << "\n" << Listings(insteadCheck);
    // Both drawings are evaluated under the same default-made TConditions value, so the two Power
    // results are compared for identical inputs.
    TConditions conditions;
    const TOutputs refused = DiagramOutputs(grid, conditions);
    // Example: for the pair nested in the last run with a line alone on its first row, the refused
    // picture takes OUT Y1 from {1,5} beside the pair and is refused there with ccFragmentError.
    // The Instead drawing extends column 5's line down to a new row 3 and takes OUT Y1 from there,
    // so the comparison spans grids of different heights.
    const TOutputs drawn = DiagramOutputs(instead, conditions);
    // Concatenating the two Failure texts checks both evaluations in one expectation. It holds
    // only when each text is empty, and otherwise prints whatever either one reported.
    EXPECT_EQ(refused.Failure + drawn.Failure, "");
    // Equal Power means the drawing that compiles gives the same outputs as the refused one. On a
    // mismatch the Instead picture is printed.
    EXPECT_EQ(drawn.Power, refused.Power) << "instead, another power:\n" << insteadCheck.Picture;
  }
}
