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

// The power at the left edge of every ladder cell and at the right end of every row. An edge
// that no path of cells joins to the rail is dead: an inversion there gives no power either.
inline TOutputs DiagramOutputs(const ILadderGrid &grid, TConditions &conditions) {
  TOutputs result;
  const int rows = grid.RowCount();
  const int cols = grid.ColCount();
  struct TEdge {
    TTruth Power = 0;
    bool Live = false;
  };
  // edge[r][e]: the left edge of column e in row r (e == cols: the row's right end).
  std::vector<std::vector<TEdge>> edge(static_cast<std::size_t>(rows), std::vector<TEdge>(cols + 1));
  for (auto &row : edge) row[FirstLadderColumn] = {Always, true};
  const auto condition = [&](std::string_view mnemonic, const std::string &operands) {
    const auto truth = ContactCondition(conditions, mnemonic, operands);
    if (!truth) result.Failure = "more than six conditions";
    return truth.value_or(0);
  };
  for (int e = FirstLadderColumn + 1; e <= cols; ++e) {
    const int c = e - 1;
    for (int r = 0; r < rows; ++r) {
      TEdge &out = edge[r][e];
      const TEdge in = edge[r][c];
      uint8_t kind = 0;
      GetCellElementKind(grid, r, c, kind);
      switch (kind) {
      case 0:
        if (CellHas(grid, r, c, "HLine")) out = in;
        break;
      case ckLD: out = {in.Power & condition("LD", grid.CellText(c, r)), in.Live}; break;
      case ckLDI: out = {in.Power & condition("LDI", grid.CellText(c, r)), in.Live}; break;
      case ckLDP: out = {in.Power & condition("LDP", grid.CellText(c, r)), in.Live}; break;
      case ckLDF: out = {in.Power & condition("LDF", grid.CellText(c, r)), in.Live}; break;
      case ckINV: out = {in.Live ? ~in.Power : 0, in.Live}; break;
      case ckTransOperand2:
        // A comparison contact takes three cells: its start cell, then its two operands.
        if (c - 2 >= FirstLadderColumn && CellHas(grid, r, c - 2, "TransStart") &&
            CellHas(grid, r, c - 1, "TransOperand1")) {
          const TEdge start = edge[r][c - 2];
          out = {start.Power & condition(grid.CellText(c - 2, r), grid.CellText(c - 1, r) + "\t" + grid.CellText(c, r)),
                 start.Live};
        }
        break;
      default: break; // outputs and the inner cells of an instruction pass no power
      }
    }
    if (e == cols) break;
    // The vertical lines on the left edge of column e join the rows they connect.
    for (int top = 0; top < rows;) {
      int bottom = top;
      while (bottom + 1 < rows && CellHas(grid, bottom, e, "VLine1") && CellHas(grid, bottom + 1, e, "VLine2"))
        ++bottom;
      TEdge joined;
      for (int r = top; r <= bottom; ++r) joined = {joined.Power | edge[r][e].Power, joined.Live || edge[r][e].Live};
      for (int r = top; r <= bottom; ++r) edge[r][e] = joined;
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
      if (!result.Power.emplace(line, edge[r][c].Power).second) result.Failure = "the output " + line + " stands twice";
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

// A run of contacts and lines on the row below the cell, joined to the cell's row by vertical
// lines on the left edge of its first column and on the right edge of its last one.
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
    if (pick % 4 == 0)
      InsertHorizontalLine(grid, row + 1, col);
    else
      PlaceContact(grid, pick >> 2);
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

struct TPowerFlowCheck {
  TVerdict Verdict = TVerdict::NotCompiled;
  std::string Picture;
  TCompileResult Result;
  std::string Reason; // for Disagrees
};

inline TPowerFlowCheck CheckDiagram(const TLadderPlainGrid &grid) {
  TPowerFlowCheck check;
  check.Picture = LadderPicture(grid);
  TCommonDatas common;
  TLDtoIL compiler(grid, common);
  check.Result = compiler.CompileLadder();
  if (check.Result.Code != ccOk) return check;
  if (check.Result.FragmentCount == 0) {
    check.Verdict = TVerdict::Empty;
    return check;
  }
  TConditions conditions;
  const TOutputs expected = DiagramOutputs(grid, conditions);
  if (!expected.Failure.empty()) {
    check.Verdict = TVerdict::Unchecked;
    return check;
  }
  TOutputs compiled;
  check.Verdict = TVerdict::Disagrees;
  for (const TFragment &fragment : compiler.Fragments)
    if (!RunFragment(fragment.Blocks.back().Elements, conditions, compiled)) {
      check.Reason = compiled.Failure;
      return check;
    }
  for (const auto &[line, truth] : expected.Power) {
    const auto found = compiled.Power.find(line);
    if (found == compiled.Power.end()) {
      check.Reason = "\"" + line + "\" is not compiled";
      return check;
    }
    if (found->second != truth) {
      check.Reason = "\"" + line + "\" gets other power than the picture shows";
      return check;
    }
  }
  for (const auto &entry : compiled.Power)
    if (!expected.Power.contains(entry.first)) {
      check.Reason = "\"" + entry.first + "\" is no output of the picture";
      return check;
    }
  check.Verdict = TVerdict::Agrees;
  return check;
}

} // namespace LadderPowerFlow
