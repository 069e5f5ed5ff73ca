#pragma once
// One input of the ladder power-flow fuzz target, replayed: a small diagram is drawn from the
// bytes with the ladder editor's own operations (contacts, coils, inversions, comparison
// contacts, boxes, labels, horizontal and vertical lines, added and deleted columns and rows,
// deleted elements) and compiled. When it compiles, every coil and box must get from the
// compiled lines, run on a small logic stack machine, the power that the picture gives it:
// power enters at the rail, passes lines and closed contacts to the right, is inverted by an
// inversion and spreads along vertical lines. Conditions are truth tables over the diagram's
// (at most six) contact conditions, so one run covers every input combination. Shared by the
// fuzz target and the test that runs it over many inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILContactForms.h"
#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace LadderPowerFlow {

// A truth table over six conditions: bit i is the value for the input combination i.
using TTruth = uint64_t;
inline constexpr TTruth Always = ~TTruth{0};
inline constexpr int MaxConditions = 6;
// The driver's logic stack holds this many saved results (MPS).
inline constexpr std::size_t MaxSavedResults = 8;

// The conditions met so far, each a variable of the truth tables.
class TConditions {
public:
  // The truth table of the condition; none once a seventh different one appears.
  std::optional<TTruth> Of(const std::string &key) {
    static constexpr TTruth Variables[MaxConditions] = {
        0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
        0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull,
    };
    for (std::size_t i = 0; i < Keys.size(); ++i)
      if (Keys[i] == key) return Variables[i];
    if (Keys.size() == MaxConditions) return std::nullopt;
    Keys.push_back(key);
    return Variables[Keys.size() - 1];
  }

private:
  std::vector<std::string> Keys;
};

// The condition of a contact, whichever of its forms names it: "LDI" X0 is the inverse of
// "LD" X0; an edge contact or a comparison is a condition of its own.
inline std::optional<TTruth> ContactCondition(TConditions &conditions, std::string_view mnemonic,
                                              const std::string &operands) {
  const std::string start = ContactMnemonicAt(mnemonic, TContactPlace::Start);
  if (start == "LD") return conditions.Of(operands);
  if (start == "LDI") {
    const auto truth = conditions.Of(operands);
    if (!truth) return std::nullopt;
    return ~*truth;
  }
  return conditions.Of(start + "\t" + operands);
}

// What a picture or a compiled program gives every output (a coil's or a box's line).
struct TOutputs {
  std::map<std::string, TTruth> Power;
  std::string Failure; // empty while the outputs can be compared
};

inline bool CellHas(const ILadderGrid &grid, int row, int col, std::string_view kind) {
  return LayerHasKind(grid.Cell(row, col).Layers[0], kind);
}

// ---- the picture's power ------------------------------------------------------------------
//
// Power enters at the rail and passes lines and closed contacts to the right; vertical lines
// join the rows they connect. An inversion inverts what lies left of it in its own run, as the
// listing's INV inverts its own block: inside a parallel run (rows that leave one vertical
// line and meet again at a later one) that is the run from the line it left; elsewhere it is
// all from the rail. The power at an edge is kept as a stack of frames, one per parallel run
// it is inside: the power where the run began (Base) and what the run itself passed so far
// (Local). A run's inversion inverts its Local; where all the runs of a split meet again, their
// frame closes into the one around it.

struct TFrame {
  int Id = 0;           // 0: the rail; else the split and its group of runs
  TTruth Base = Always; // the power where the run began
  TTruth Local = Always;
  bool Inverted = false; // an inversion acted inside the run
};

struct TEdge {
  bool Live = false; // a path of cells joins the edge to the rail
  std::vector<TFrame> Stack{TFrame{}};
  TTruth Power() const { return Live ? Stack.back().Base & Stack.back().Local : 0; }
};

// Does the cell take power in at its left edge and pass it on at its right one?
inline bool PassesPower(const ILadderGrid &grid, int row, int col) {
  uint8_t kind = 0;
  GetCellElementKind(grid, row, col, kind);
  switch (kind) {
  case 0: return CellHas(grid, row, col, "HLine");
  case ckLD: case ckLDI: case ckLDP: case ckLDF: case ckINV:
  case ckTransStart: case ckTransOperand1: case ckTransOperand2: return true;
  default: return false;
  }
}

// The rows that the vertical lines on the left edge of a column join: top row of each row's
// group.
inline std::vector<int> LineGroups(const ILadderGrid &grid, int col) {
  std::vector<int> top(static_cast<std::size_t>(grid.RowCount()));
  for (int r = 0; r < grid.RowCount(); ++r)
    top[r] = r > 0 && CellHas(grid, r - 1, col, "VLine1") && CellHas(grid, r, col, "VLine2") ? top[r - 1] : r;
  return top;
}

// The runs that leave a vertical line at its rows outs and meet again at a later line: runs
// that meet (directly or through others) share a class, the smallest of their rows; a run that
// meets no other is its own class.
inline std::map<int, int> RunsThatMeetAgain(const ILadderGrid &grid, const std::vector<std::vector<int>> &groups,
                                           int col, const std::vector<int> &outs) {
  const int cols = grid.ColCount();
  std::map<std::pair<int, int>, std::vector<int>> reachedBy; // (column, group top) -> runs
  for (const int out : outs) {
    std::vector<std::pair<int, int>> todo{{out, col}};
    std::map<std::pair<int, int>, bool> seen;
    while (!todo.empty()) {
      const auto [r, c] = todo.back();
      todo.pop_back();
      if (seen[{r, c}] || !PassesPower(grid, r, c)) continue;
      seen[{r, c}] = true;
      const int next = c + 1;
      if (next >= cols) continue;
      const int top = groups[next][r];
      auto &runs = reachedBy[{next, top}];
      if (std::find(runs.begin(), runs.end(), out) == runs.end()) runs.push_back(out);
      for (int rr = top; rr < grid.RowCount() && groups[next][rr] == top; ++rr) todo.push_back({rr, next});
    }
  }
  std::map<int, int> cls;
  for (const int out : outs) cls[out] = out;
  const auto find = [&cls](int x) {
    while (cls[x] != x) x = cls[x];
    return x;
  };
  for (const auto &[group, runs] : reachedBy)
    for (std::size_t k = 1; k < runs.size(); ++k) {
      const int a = find(runs[0]);
      const int b = find(runs[k]);
      cls[std::max(a, b)] = std::min(a, b);
    }
  for (const int out : outs) cls[out] = find(out);
  return cls;
}

// What the runs of a parallel run give relative to the frame at depth k: the product of the
// Locals from that frame up.
inline TTruth LocalFrom(const TEdge &edge, std::size_t k) {
  TTruth local = Always;
  for (std::size_t j = k; j < edge.Stack.size(); ++j) local &= edge.Stack[j].Local;
  return local;
}

// The edges that meet at one vertical line become one. A parallel run closes where all the
// runs of its frame that still carry power meet; runs of it that meet while others are still
// on their way stay in it.
inline TEdge JoinEdges(const std::vector<TEdge> &inputs, const std::vector<TEdge> &column) {
  if (inputs.size() == 1) return inputs.front();
  std::size_t common = inputs.front().Stack.size();
  for (const TEdge &in : inputs) {
    std::size_t k = 0;
    while (k < common && k < in.Stack.size() && in.Stack[k].Id == inputs.front().Stack[k].Id) ++k;
    common = k;
  }
  std::size_t k = common - 1; // the deepest frame all inputs are inside (at least the rail's)
  const int id = inputs.front().Stack[k].Id;
  const std::size_t carrying = static_cast<std::size_t>(std::count_if(column.begin(), column.end(), [&](const TEdge &e) {
    return e.Live && k < e.Stack.size() && e.Stack[k].Id == id;
  }));
  const bool closes = id != 0 && carrying == inputs.size();
  TEdge joined;
  joined.Live = true;
  TTruth local = 0;
  bool inverted = false;
  for (const TEdge &in : inputs) {
    local |= LocalFrom(in, k);
    for (std::size_t j = k; j < in.Stack.size(); ++j) inverted = inverted || in.Stack[j].Inverted;
  }
  joined.Stack.assign(inputs.front().Stack.begin(), inputs.front().Stack.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  if (closes) {
    joined.Stack.pop_back();
    joined.Stack.back().Local &= local;
  } else {
    joined.Stack.back().Local = local;
    joined.Stack.back().Inverted = inverted;
  }
  return joined;
}

// The power that the picture gives every output (a coil's or a box's line).
inline TOutputs DiagramOutputs(const ILadderGrid &grid, TConditions &conditions) {
  TOutputs result;
  const int rows = grid.RowCount();
  const int cols = grid.ColCount();
  // edge[r][e]: the left edge of column e in row r (e == cols: the row's right end).
  std::vector<std::vector<TEdge>> edge(static_cast<std::size_t>(rows), std::vector<TEdge>(cols + 1));
  for (auto &row : edge) row[FirstLadderColumn].Live = true;
  std::vector<std::vector<int>> groups(static_cast<std::size_t>(cols + 1));
  for (int e = FirstLadderColumn; e < cols; ++e) groups[e] = LineGroups(grid, e);
  const auto condition = [&](std::string_view mnemonic, const std::string &operands) {
    const auto truth = ContactCondition(conditions, mnemonic, operands);
    if (!truth) result.Failure = "more than six conditions";
    return truth.value_or(0);
  };
  const auto through = [](const TEdge &in, TTruth truth) {
    TEdge out = in;
    out.Stack.back().Local &= truth;
    return out;
  };
  int splits = 0;
  for (int e = FirstLadderColumn + 1; e <= cols; ++e) {
    const int c = e - 1;
    for (int r = 0; r < rows; ++r) {
      TEdge &out = edge[r][e];
      const TEdge &in = edge[r][c];
      uint8_t kind = 0;
      GetCellElementKind(grid, r, c, kind);
      if (!in.Live && kind != ckTransOperand2) continue;
      switch (kind) {
      case 0:
        if (CellHas(grid, r, c, "HLine")) out = in;
        break;
      case ckLD: out = through(in, condition("LD", grid.CellText(c, r))); break;
      case ckLDI: out = through(in, condition("LDI", grid.CellText(c, r))); break;
      case ckLDP: out = through(in, condition("LDP", grid.CellText(c, r))); break;
      case ckLDF: out = through(in, condition("LDF", grid.CellText(c, r))); break;
      case ckINV:
        out = in;
        out.Stack.back().Local = ~out.Stack.back().Local;
        out.Stack.back().Inverted = true;
        break;
      case ckTransOperand2:
        // A comparison contact takes three cells: its start cell, then its two operands.
        if (c - 2 >= FirstLadderColumn && CellHas(grid, r, c - 2, "TransStart") &&
            CellHas(grid, r, c - 1, "TransOperand1") && edge[r][c - 2].Live)
          out = through(edge[r][c - 2],
                        condition(grid.CellText(c - 2, r), grid.CellText(c - 1, r) + "\t" + grid.CellText(c, r)));
        break;
      default: break; // outputs and the inner cells of an instruction pass no power
      }
    }
    if (e == cols) break;
    // The vertical lines on the left edge of column e join the rows they connect; where runs
    // leave such a line and meet again later, each starts a parallel run.
    std::vector<TEdge> column(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) column[r] = edge[r][e];
    for (int top = 0; top < rows;) {
      int bottom = top;
      while (bottom + 1 < rows && groups[e][bottom + 1] == top) ++bottom;
      if (bottom > top) {
        std::vector<TEdge> inputs;
        std::vector<int> outs;
        for (int r = top; r <= bottom; ++r) {
          if (column[r].Live) inputs.push_back(column[r]);
          if (PassesPower(grid, r, e)) outs.push_back(r);
        }
        const TEdge joined = inputs.empty() ? TEdge{} : JoinEdges(inputs, column);
        const std::map<int, int> cls = RunsThatMeetAgain(grid, groups, e, outs);
        std::map<int, int> runsOfClass;
        for (const auto &[out, k] : cls) ++runsOfClass[k];
        ++splits;
        for (int r = top; r <= bottom; ++r) {
          edge[r][e] = joined;
          const auto k = cls.find(r);
          if (joined.Live && k != cls.end() && runsOfClass[k->second] > 1)
            edge[r][e].Stack.push_back({splits * 64 + k->second + 1, joined.Power(), Always, false});
        }
      }
      top = bottom + 1;
    }
  }
  for (int r = 0; r < rows; ++r)
    for (int c = FirstLadderColumn; c < cols; ++c) {
      uint8_t kind = 0;
      GetCellElementKind(grid, r, c, kind);
      std::string line;
      if (kind == ckOUT) {
        line = "OUT\t" + grid.CellText(c, r);
      } else if (kind == ckInstrStart) {
        line = grid.CellText(c, r);
        for (int i = 1; i <= 4 && c + i < cols && CellHas(grid, r, c + i, "InstrOperand" + std::to_string(i)); ++i)
          line += "\t" + grid.CellText(c + i, r);
      } else {
        continue;
      }
      const TEdge &in = edge[r][c];
      // Inside a parallel run that is still open, an inversion's run is not settled.
      for (std::size_t k = 1; in.Live && k < in.Stack.size(); ++k)
        if (in.Stack[k].Inverted) result.Failure = "an inversion in a parallel run that reaches " + line;
      if (!result.Power.emplace(line, in.Power()).second) result.Failure = "the output " + line + " stands twice";
    }
  return result;
}

// The first word of a compiled line and what follows its first tab.
inline std::string_view Mnemonic(std::string_view line) { return line.substr(0, line.find_first_of("\t ")); }
inline std::string Operands(std::string_view line) {
  const std::size_t tab = line.find('\t');
  return tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
}

// A result of the logic: its truth table, or unknown (nothing has set it yet).
struct TResult {
  TTruth Truth = 0;
  bool Known = false;
};

// Runs one fragment's lines from a fresh machine, adding what its outputs get; false with the
// reason when a line cannot run (an empty stack, an output without condition, an output
// written twice, a saved result left over).
inline bool RunFragment(const std::vector<std::string> &lines, TConditions &conditions, TOutputs &outputs) {
  TResult acc;
  std::vector<TResult> blocks; // results put aside by a new start (LD), combined by ANB and ORB
  std::vector<TResult> saved;  // MPS, MRD, MPP
  const auto fail = [&outputs](const std::string &line, const std::string &why) {
    outputs.Failure = "\"" + line + "\": " + why;
    return false;
  };
  for (const std::string &line : lines) {
    const std::string word(Mnemonic(line));
    const TInstructions instruction = FindInstructionByName(word);
    if (instruction.Code != 0 && instruction.LDKind == ldLabel) continue;
    if (word == "ANB" || word == "ORB") {
      if (blocks.empty()) return fail(line, "no block to combine with");
      const TResult b = blocks.back();
      blocks.pop_back();
      acc = {word == "ANB" ? (b.Truth & acc.Truth) : (b.Truth | acc.Truth), b.Known && acc.Known};
    } else if (word == "MPS") {
      if (saved.size() == MaxSavedResults) return fail(line, "the logic stack is full");
      saved.push_back(acc);
    } else if (word == "MRD" || word == "MPP") {
      if (saved.empty()) return fail(line, "nothing saved");
      acc = saved.back();
      if (word == "MPP") saved.pop_back();
    } else if (word == "INV") {
      acc.Truth = ~acc.Truth;
    } else if (IsContactMnemonic(word)) {
      const auto truth = ContactCondition(conditions, word, Operands(line));
      if (!truth) return fail(line, "more than six conditions");
      if (word == ContactMnemonicAt(word, TContactPlace::Start)) {
        if (acc.Known) blocks.push_back(acc);
        acc = {*truth, true};
      } else if (word == ContactMnemonicAt(word, TContactPlace::Series)) {
        acc.Truth &= *truth;
      } else {
        acc.Truth |= *truth;
      }
    } else if (word == "OUT" || (instruction.CellKind == ckInstrStart && IsConditionalInstruction(word))) {
      if (!acc.Known) return fail(line, "an output without a condition");
      if (!outputs.Power.emplace(line, acc.Truth).second) return fail(line, "the output is written twice");
    } else {
      return fail(line, "a line the machine does not know");
    }
  }
  if (!saved.empty()) return fail(lines.empty() ? std::string() : lines.back(), "a saved result is left over");
  return true;
}

// ---- drawing a diagram with the editor's operations ------------------------------------------

class TByteReader {
public:
  TByteReader(const uint8_t *data, std::size_t size) : Data(data), Size(size) {}
  uint8_t Next() { return Pos < Size ? Data[Pos++] : 0; }
  bool AtEnd() const { return Pos >= Size; }

private:
  const uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

inline const TInstructions &Instruction(std::string_view name) {
  static const auto table = InstructionTable();
  return FindInstructionByName(*table, name);
}

// A coil's or box's operand that no other row's output has.
inline std::string OutputOperand(char letter, int row) {
  std::string octal;
  do {
    octal.insert(octal.begin(), static_cast<char>('0' + row % 8));
    row /= 8;
  } while (row > 0);
  return std::string(1, letter) + octal;
}

inline void PlaceContact(TLadderPlainGrid &grid, uint8_t pick) {
  static constexpr const char *Contacts[][2] = {
      {"LD", "X0"}, {"LD", "X1"}, {"LD", "X2"}, {"LDI", "X0"}, {"LDI", "X1"}, {"LDI", "X2"}, {"LDP", "X0"}, {"LDF", "X1"},
  };
  const auto &contact = Contacts[pick % 8];
  InsertInstruction(grid, Instruction(contact[0]), contact[1], "", "", "");
}

// A run of elements from the current cell towards the row's end, then a coil or a box.
inline void DrawRung(TLadderPlainGrid &grid, TByteReader &in) {
  const int row = grid.LDRow;
  for (int n = in.Next() % 8; n > 0 && grid.LDCol < grid.ColCount() - 1; --n) {
    const uint8_t pick = in.Next();
    switch (pick % 16) {
    case 0: case 1: case 2: case 3: case 4: InsertHorizontalLine(grid, row, grid.LDCol); break;
    case 5: InsertInversion(grid, row, grid.LDCol); break;
    case 6: {
      static constexpr const char *Comparisons[] = {"LD=", "AND=", "OR="};
      InsertInstruction(grid, Instruction(Comparisons[(pick >> 4) % 3]), "D0", "K5", "", "");
      if (grid.LDCol < grid.ColCount() - 1) ++grid.LDCol; // from the comparison's last cell
      break;
    }
    default: PlaceContact(grid, pick >> 4); break;
    }
  }
  grid.LDRow = row;
  if (in.Next() % 4 == 0)
    InsertInstruction(grid, Instruction("MOV"), OutputOperand('K', row), "D0", "", "");
  else
    InsertInstruction(grid, Instruction("OUT"), OutputOperand('Y', row), "", "", "");
}

// A run of contacts, lines and inversions on the row below the cell, joined to the cell's row
// by vertical lines on the left edge of its first column and on the right edge of its last one.
inline void DrawParallel(TLadderPlainGrid &grid, TByteReader &in) {
  const int row = grid.LDRow;
  const int first = grid.LDCol;
  const int last = std::min(first + in.Next() % 3, grid.ColCount() - 2);
  if (first > FirstLadderColumn) InsertVerticalLine(grid, row, first);
  InsertVerticalLine(grid, row, last + 1);
  grid.LDRow = row + 1;
  grid.LDCol = first;
  for (int col = first; col <= last && row + 1 < grid.RowCount(); ++col) {
    grid.LDCol = col;
    const uint8_t pick = in.Next();
    if (pick % 8 == 0 || pick % 8 == 4)
      InsertHorizontalLine(grid, row + 1, col);
    else if (pick % 8 == 1 && col > first)
      InsertInversion(grid, row + 1, col);
    else
      PlaceContact(grid, pick >> 3);
  }
}

// One editing operation at the cell the bytes choose.
inline void EditOnce(TLadderPlainGrid &grid, TByteReader &in) {
  const uint8_t op = in.Next();
  const uint8_t arg = in.Next();
  grid.LDRow = in.Next() % grid.RowCount();
  grid.LDCol = FirstLadderColumn + in.Next() % (grid.ColCount() - FirstLadderColumn);
  const int row = grid.LDRow;
  const int col = grid.LDCol;
  switch (op % 16) {
  case 0: case 1: PlaceContact(grid, arg); break;
  case 2: InsertHorizontalLine(grid, row, col); break;
  case 3: case 4: case 5: InsertVerticalLine(grid, row, col); break;
  case 6: case 7: DrawParallel(grid, in); break;
  case 8: InsertInversion(grid, row, col); break;
  case 9: InsertInstruction(grid, Instruction("OUT"), OutputOperand('Y', row), "", "", ""); break;
  case 10: DeleteCellElement(grid, row, col); break;
  case 11: case 12: DrawRung(grid, in); break;
  case 13: InsertInstruction(grid, Instruction("P"), std::to_string(arg % 4), "", "", ""); break;
  case 14:
    switch (arg % 5) {
    case 0: AddColumn(grid, TAddColumnMode::InMiddle); break;
    case 1: AddColumn(grid, TAddColumnMode::AtEnd); break;
    case 2: DeleteColumn(grid, col); break;
    case 3: InsertRowAtCurrent(grid); break;
    default: DeleteCurrentRow(grid); break;
    }
    break;
  default: {
    static constexpr const char *Comparisons[] = {"LD=", "AND=", "OR="};
    InsertInstruction(grid, Instruction(Comparisons[arg % 3]), "D0", "K5", "", "");
    break;
  }
  }
}

// The diagram the bytes draw: 1 to 4 rows of 6 to 10 columns; most rows get a rung (from the
// rail, or from a later column as a branch would) or contacts in parallel with the row above,
// then up to 12 editing operations follow.
inline TLadderPlainGrid DrawDiagram(const uint8_t *data, std::size_t size) {
  TByteReader in(data, size);
  const int rows = 1 + in.Next() % 4;
  const int cols = 6 + in.Next() % 5;
  TLadderPlainGrid grid(rows, cols);
  for (int row = 0; row < rows; ++row) {
    const uint8_t how = in.Next();
    if (how % 4 == 0) continue;
    grid.LDRow = row;
    grid.LDCol = FirstLadderColumn;
    if (how % 8 == 2 && row > 0) {
      // Contacts in parallel with a part of the row above.
      grid.LDRow = row - 1;
      grid.LDCol = FirstLadderColumn + (how >> 3) % 3;
      DrawParallel(grid, in);
      continue;
    }
    if (how % 4 == 1 && row > 0) {
      // A branch: a vertical line from the row above, then the run.
      const int col = FirstLadderColumn + 1 + (how >> 2) % 3;
      InsertVerticalLine(grid, row - 1, col);
      grid.LDRow = row;
      grid.LDCol = col;
    }
    DrawRung(grid, in);
  }
  for (int n = in.Next() % 13; n > 0 && !in.AtEnd(); --n) EditOnce(grid, in);
  return grid;
}

// ---- the check --------------------------------------------------------------------------------

enum class TVerdict {
  NotCompiled, // the compiler refused the diagram (any code but 0)
  Empty,       // code 0 without a fragment
  Unchecked,   // compiled, but the picture has outputs the check cannot tell apart
  Agrees,
  Disagrees,
};

// How the compiled fragments compare with the picture.
inline TVerdict CompareWithPicture(const ILadderGrid &grid, const TLDtoIL &compiler, const TCompileResult &result,
                                   std::string &reason) {
  if (result.Code != ccOk) return TVerdict::NotCompiled;
  if (result.FragmentCount == 0) return TVerdict::Empty;
  TConditions conditions;
  const TOutputs expected = DiagramOutputs(grid, conditions);
  if (!expected.Failure.empty()) return TVerdict::Unchecked;
  TOutputs compiled;
  for (const TFragment &fragment : compiler.Fragments)
    if (!RunFragment(fragment.Blocks.back().Elements, conditions, compiled)) {
      reason = compiled.Failure;
      return TVerdict::Disagrees;
    }
  for (const auto &[line, truth] : expected.Power) {
    const auto found = compiled.Power.find(line);
    if (found == compiled.Power.end()) {
      reason = "\"" + line + "\" is not compiled";
      return TVerdict::Disagrees;
    }
    if (found->second != truth) {
      reason = "\"" + line + "\" gets other power than the picture shows";
      return TVerdict::Disagrees;
    }
  }
  for (const auto &entry : compiled.Power)
    if (!expected.Power.contains(entry.first)) {
      reason = "\"" + entry.first + "\" is no output of the picture";
      return TVerdict::Disagrees;
    }
  return TVerdict::Agrees;
}

// The compiler on the diagram, and beside it the block rules (the shape checks off but for the
// two that refuse what no fragment takes in: an element on a row that starts no rung, a label
// below the last rung).
struct TPowerFlowCheck {
  TVerdict Verdict = TVerdict::NotCompiled;
  std::string Picture;
  TCompileResult Result;
  std::string Reason; // for Disagrees
  TVerdict RulesVerdict = TVerdict::NotCompiled; // what the block rules compile
  TCompileResult RulesResult;
  std::string RulesReason;
};

inline constexpr TCompileOptions BlockRulesOnly{.ShapeChecks = false};

inline TPowerFlowCheck CheckDiagram(const TLadderPlainGrid &grid) {
  TPowerFlowCheck check;
  check.Picture = LadderPicture(grid);
  TCommonDatas common;
  TLDtoIL compiler(grid, common);
  check.Result = compiler.CompileLadder();
  check.Verdict = CompareWithPicture(grid, compiler, check.Result, check.Reason);
  TLDtoIL rules(grid, common);
  check.RulesResult = rules.CompileLadder(BlockRulesOnly);
  check.RulesVerdict = CompareWithPicture(grid, rules, check.RulesResult, check.RulesReason);
  return check;
}

// The first line of a listing that the instruction-list editor's assembler refuses, with its
// result code; empty when every line assembles.
inline std::string MalformedLine(const std::vector<std::string> &lines) {
  static const auto table = InstructionTable();
  for (const std::string &line : lines) {
    TStrToPort bytes;
    if (const int code = AssembleILLine(*table, line, bytes); code != AsmOk)
      return "\"" + line + "\" does not assemble (" + std::to_string(code) + ")";
  }
  return {};
}

// The shapes that the shape checks refuse, and why: each is refused by its shape, whatever the
// block rules' program happens to give (with the few conditions of a random diagram a wrong
// program can give the right power by chance).
struct TNamedRefusal {
  TShapeRefusal Shape;
  const char *Name;
  const char *Reason;
};

inline const std::vector<TNamedRefusal> &NamedRefusals() {
  static const std::vector<TNamedRefusal> table = {
      {TShapeRefusal::UnconnectedElement, "an element on a row that starts no rung",
       "no fragment takes it in: it would be dropped unseen"},
      {TShapeRefusal::LabelAfterLastRung, "a label below the last rung", "no fragment takes it in: a jump to it would go nowhere"},
      {TShapeRefusal::UnreadOutputPath, "a line or element on the rung's rows that no run reads and that leads on to an output",
       "what it adds to the output would be dropped"},
      {TShapeRefusal::LineOutOfRung, "a vertical line from the rung's rows to a line or element outside them",
       "the rung would go on where its code does not"},
      {TShapeRefusal::BranchFedFromLeft, "a run that leads into a branch's vertical line from the left",
       "its power would not reach the branches"},
      {TShapeRefusal::BranchesJoinedAgain, "a vertical line right of a junction that joins its branches again",
       "the branches' code would run apart"},
      {TShapeRefusal::CodeOutsideParallel, "upper code before a parallel pair's left line or after its right line",
       "an OR would take that code in too"},
      {TShapeRefusal::JunctionInParallel, "a junction's result brought back inside one side of a parallel pair",
       "it would stand over what the other side left"},
      {TShapeRefusal::BlockLeftOut, "a block no combination takes in", "its code or its power would be lost"},
      {TShapeRefusal::BranchesCross, "branch points whose branches cross", "their MPS and MPP would not nest"},
      {TShapeRefusal::RungWithoutCondition, "an inversion or output behind lines alone at a rung's start",
       "it would act on what the previous rung left"},
  };
  return table;
}

inline const TNamedRefusal *FindNamedRefusal(TShapeRefusal shape) {
  for (const TNamedRefusal &named : NamedRefusals())
    if (named.Shape == shape) return &named;
  return nullptr;
}

// What the check finds wrong, empty when nothing: a listing that does not assemble; a compiled
// program that the picture contradicts; a listing that the shape checks changed; a diagram
// compiled that the block rules refuse.
inline std::string CheckFault(const TPowerFlowCheck &check) {
  const bool compiled = check.Result.Code == ccOk;
  const bool rulesCompiled = check.RulesResult.Code == ccOk;
  if (compiled) {
    if (std::string line = MalformedLine(check.Result.Lines); !line.empty()) return "a malformed listing: " + line;
  }
  if (check.Verdict == TVerdict::Disagrees) return "compiled to something other than the picture: " + check.Reason;
  if (compiled && rulesCompiled && check.Result.Lines != check.RulesResult.Lines)
    return "the shape checks changed the listing";
  if (compiled && !rulesCompiled) return "compiled although the block rules refuse it";
  return {};
}

} // namespace LadderPowerFlow
