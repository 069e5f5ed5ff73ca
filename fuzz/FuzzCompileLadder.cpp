// The ladder compiler on small grids of random cell kinds and texts: no crash, no hang, and
// always a listed result code with a failing cell inside the grid. A compiled program never
// holds an unknown instruction or an empty operand, and every fragment starts with a contact
// in its start form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Commands.h"
#include "CompilationLDMtoIL.h"
#include "CompilationLDMtoILContactForms.h"
#include "LadderPlainGrid.h"
#include "UnitCommonDatas.h"

namespace {

// Layer-0 contents the editor produces, and some it never does.
constexpr const char *Kinds[] = {
    "",
    "CommonBus;",
    "HLine;",
    "LD;",
    "LDI;",
    "LDP;",
    "LDF;",
    "INV;",
    "OUT;",
    "VLine1;",
    "VLine2;",
    "VLine1;VLine2;",
    "VLine1;HLine;",
    "VLine2;HLine;",
    "VLine1;VLine2;HLine;",
    "VLine1;LD;",
    "VLine2;LDI;",
    "VLine1;VLine2;LD;",
    "VLine2;INV;",
    "TransStart;",
    "TransOperand1;",
    "TransOperand2;TransEnd;",
    "TransStart;TransEnd;",
    "InstrStart;",
    "InstrStart;InstrEnd;",
    "InstrOperand1;",
    "InstrOperand1;InstrEnd;",
    "InstrOperand2;InstrEnd;",
    "InstrOperand3;",
    "InstrOperand4;InstrEnd;",
    "Label;",
    "CommonBus;HLine;",
    "CommonBus;LD;",
    "CommonBus;INV;",
    "CommonBus;TransStart;",
    "CommonBus;OUT;",
};
constexpr const char *Texts[] = {
    "", "X0", "X1", "Y0", "M7", "K5", "D0", "T0", "MOV", "ADD", "ZCP", "TMR", "LD=", "DLD>", "AND<>",
    "FEND", "END", "P 1", "I 0", "MRDs0r1", "MRDs0r1active", "MRD", "LDI", "x",
    "mov", "AND=", "OR=", "DOR>", "OR", "ANI", "DAND",
};

template <std::size_t N>
const char *Pick(const char *const (&table)[N], uint8_t byte) { return table[byte % N]; }

class TReader {
public:
  TReader(const uint8_t *data, std::size_t size) : Data(data), Size(size) {}
  uint8_t Next() { return Pos < Size ? Data[Pos++] : 0; }

private:
  const uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  TReader in(data, size);
  const int rows = 1 + in.Next() % 8;
  const int cols = 4 + in.Next() % 10; // 4..13: narrow grids have no ladder column at all
  TLadderPlainGrid grid(rows, cols);
  for (int row = 0; row < rows; ++row)
    for (int col = 2; col < cols; ++col) {
      const uint8_t kind = in.Next();
      const uint8_t text = in.Next();
      if (col == 2 && kind % 4 != 0) continue; // the label column is mostly empty
      grid.LDCells(row, col).Layers[0] = col == 2 ? "Label;" : Pick(Kinds, kind);
      grid.SetCellText(col, row, Pick(Texts, text));
    }
  TCommonDatas common;
  common.MaxBlocksInFragment = 100 + in.Next() % 200;
  TLDtoIL compiler(grid, common);
  const TCompileResult result = compiler.CompileLadder();
  Require(result.Code >= 0 && result.Code <= 15);
  Require(result.FragmentCount >= 0 && result.FragmentCount <= rows);
  if (result.Code > 0) {
    Require(result.Cell.Row >= 0 && result.Cell.Row < rows);
    Require(result.Cell.Col >= 0 && result.Cell.Col < cols);
    Require(result.Lines.empty());
    Require(!CompileResultMessage(result).empty());
  } else {
    Require(result.FragmentCount > 0 || result.Lines.empty());
    Require(result.FragmentCount == 0 || !result.Lines.empty());
    for (const std::string &line : result.Lines) {
      Require(GetFirstWord(line) != "Unknown");
      Require(line.find("\t\t") == std::string::npos && (line.empty() || line.back() != '\t'));
    }
    for (const TFragment &fragment : compiler.Fragments) {
      // The last block puts the labels in front of the code of the block before it.
      Require(fragment.Blocks.size() >= 2);
      const std::vector<std::string> &code = fragment.Blocks[fragment.Blocks.size() - 2].Elements;
      if (code.empty()) continue;
      const std::string first = GetFirstWord(code.front());
      Require(ContactMnemonicAt(first, TContactPlace::Start) == first);
    }
  }
  return 0;
}
