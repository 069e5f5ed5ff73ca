// Random sequences of ladder editing operations on a small grid: no crash, no index out of
// range, and after every operation the grid keeps its invariants (a rail in every row, the
// cell matrix the grid's size, well-formed kinds), its picture reads back to the same grid,
// and every query answers for every cell and for cells around the grid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"

namespace {

// Traps instead of returning, so a failed check stops the run as a crash that the fuzzer keeps.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Hands out the input's bytes in order. Once they run out, every read gives 0, so an operation
// that has started still gets its arguments. Index(count) maps a byte to -2..count+2; with count
// 5, byte % 10 - 2 gives -2..7.
class TInput {
public:
  TInput(const uint8_t *data, std::size_t size) : Data(data), Size(size) {}
  bool Empty() const { return Pos >= Size; }
  // Past the end this returns 0, so Pick then gives the first item.
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  // A row or column index from a little before the grid to a little beyond it.
  int Index(int count) { return static_cast<int>(Byte() % static_cast<unsigned>(count + 5)) - 2; }
  // One byte modulo the item count; with the 18 instruction names, byte 20 picks index 2, "LDF".
  template <typename T, std::size_t N> const T &Pick(const T (&items)[N]) { return items[Byte() % N]; }

private:
  const uint8_t *Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

// One list feeds every insert path; each case below keeps only the lookup results whose cell kind
// fits that operation.
constexpr std::string_view Instructions[] = {"LD",  "LDI", "LDF",  "LDP", "INV", "OUT", "LD=", "AND<>",  "MOV",
                                             "DMOV", "SET", "END", "ZCP", "ZRST", "P",  "I",   "Unknown", "NOSUCH"};
// Holds the empty text, plain operands, constants, the four register names set up in the register
// table, and a text with a space.
const std::string Operands[] = {"", "X0", "Y1", "M5", "K3", "K7", "D376", "D366", "D357", "D382", "F1.5", "P 1"};

// The table is built on the first call and then reused for every input.
const TInstructions &Instruction(TInput &in) {
  static const auto table = InstructionTable();
  return FindInstructionByName(*table, in.Pick(Instructions));
}

// Rows and columns run from -1 to the count, so each query must also answer for the ring of cells
// just outside the grid.
void CheckQueries(ILadderGrid &grid) {
  for (int row = -1; row <= grid.RowCount(); ++row)
    for (int col = -1; col <= grid.ColCount(); ++col) {
      const uint8_t mask = GetCellConnections(grid, row, col);
      // The two top bits of the connection mask are never set.
      Require((mask & 0xC0) == 0);
      // A cell counts as empty exactly when the element bit is clear.
      Require(IsCellEmpty(grid, row, col) == ((mask & cmElement) == 0));
      Require(GetInstructionStartOffset(grid, row, col) <= 4);
      uint8_t kind = 0;
      GetCellElementKind(grid, row, col, kind);
      (void)CellHasPlainContact(grid, row, col);
      (void)IsInstructionStartCell(grid, row, col);
      (void)IsContactOrHLine(grid, row, col);
      (void)CellHasVLine1(grid, row, col);
      // Line kinds are asked for only inside the grid.
      if (IsGridCell(grid, row, col)) (void)GetCellLineKinds(grid, row, col);
    }
  for (const std::string &text : Operands) {
    // Two searches with different start arguments, one far past the last row, must agree on
    // whether the text is there at all, and each gives -1 or a row inside the grid.
    const int down = FindRowByCellText(grid, text, 0, -1);
    const int up = FindRowByCellText(grid, text, 1, 1000);
    Require(down >= -1 && down < grid.RowCount());
    Require(up >= -1 && up < grid.RowCount());
    Require((down == -1) == (up == -1));
  }
}

void CheckGrid(const TLadderPlainGrid &grid) {
  Require(CheckLadderInvariants(grid).empty());
  // A nonzero depth would mean that an operation left an update open.
  Require(grid.UpdateDepth == 0);
}

// The picture of the grid reads back to the same grid.
void CheckPicture(const TLadderPlainGrid &grid) {
  // Compares the pictures rather than the grids: parse, then render again to the same text.
  const std::string picture = LadderPicture(grid);
  TLadderPlainGrid back;
  Require(ParseLadderPicture(picture, back));
  Require(LadderPicture(back) == picture);
}

// Arguments are read into locals first because the order in which function arguments are evaluated
// is unspecified, and the same input must consume its bytes in the same order on any compiler.
void Apply(TLadderPlainGrid &grid, TInput &in) {
  const int rows = grid.RowCount();
  const int cols = grid.ColCount();
  // Values 0 to 22 have their own cases; 23 goes to the default.
  switch (in.Byte() % 24) {
  case 0: {
    const TInstructions &instruction = Instruction(in);
    const std::string &op1 = in.Pick(Operands);
    const std::string &op2 = in.Pick(Operands);
    InsertInstruction(grid, instruction, op1, op2, in.Pick(Operands), in.Pick(Operands));
    break;
  }
  case 1: {
    const TInstructions &instruction = Instruction(in);
    // Only contact and coil kinds go to InsertContact.
    if (instruction.CellKind == ckLD || instruction.CellKind == ckLDI || instruction.CellKind == ckLDF ||
        instruction.CellKind == ckLDP || instruction.CellKind == ckINV || instruction.CellKind == ckOUT)
      InsertContact(grid, instruction, in.Pick(Operands));
    break;
  }
  case 2: {
    const TInstructions &instruction = Instruction(in);
    if (instruction.CellKind == ckTransStart) {
      const std::string &op1 = in.Pick(Operands);
      InsertContactInstruction(grid, instruction, op1, in.Pick(Operands));
    }
    break;
  }
  case 3: {
    const TInstructions &instruction = Instruction(in);
    if (instruction.CellKind == ckInstrStart) {
      const std::string &op1 = in.Pick(Operands);
      const std::string &op2 = in.Pick(Operands);
      InsertInstructionBox(grid, instruction, op1, op2, in.Pick(Operands), in.Pick(Operands));
    }
    break;
  }
  case 4: {
    const TInstructions &instruction = Instruction(in);
    // A label needs the label kind and a nonzero code.
    if (instruction.LDKind == ldLabel && instruction.Code != 0) InsertLabel(grid, instruction, in.Pick(Operands));
    break;
  }
  case 5: {
    const int row = in.Index(rows);
    InsertHorizontalLine(grid, row, in.Index(cols));
    break;
  }
  case 6: {
    const int row = in.Index(rows);
    InsertVerticalLine(grid, row, in.Index(cols));
    break;
  }
  case 7: {
    const int row = in.Index(rows);
    InsertInversion(grid, row, in.Index(cols));
    break;
  }
  case 8: {
    // Each of the three column modes is reachable.
    const TAddColumnMode modes[] = {TAddColumnMode::AtEnd, TAddColumnMode::InMiddle, TAddColumnMode::NoShift};
    AddColumn(grid, in.Pick(modes));
    break;
  }
  case 9: DeleteColumn(grid, in.Index(cols)); break;
  case 10: DeleteCurrentRow(grid); break;
  case 11: ShowVirtualInstruction(grid, Instruction(in)); break;
  case 12: {
    const int row = in.Index(rows);
    ShowVirtualHLine(grid, row, in.Index(cols));
    break;
  }
  case 13: {
    const int row = in.Index(rows);
    ShowVirtualVLine(grid, row, in.Index(cols));
    break;
  }
  case 14: ClearVirtualInstructions(grid, in.Index(rows)); break;
  case 15: {
    const int row = in.Index(rows);
    DeleteCellElement(grid, row, in.Index(cols));
    break;
  }
  case 16: {
    const int r1 = in.Index(rows);
    const int c1 = in.Index(cols);
    const int r2 = in.Index(rows);
    DeleteRegion(grid, r1, c1, r2, in.Index(cols));
    break;
  }
  case 17: DeleteInstructionAtCurrentCell(grid); break;
  case 18: InsertRowAtCurrent(grid); break;
  case 19: AddStringToGrid(grid); break;
  case 20: {
    TInstructions instruction;
    const int row = in.Index(rows);
    GetInstructionAtCell(grid, row, in.Index(cols), instruction);
    break;
  }
  case 21:
    // The window may leave the current cell anywhere (a deleted last row, a click).
    grid.LDRow = in.Index(rows);
    // The current cell may end up anywhere from two before the grid to two beyond it.
    grid.LDCol = in.Index(cols);
    break;
  case 22: grid.VerticalsAtRightFlag = !grid.VerticalsAtRightFlag; break;
  // The low bit of the next byte picks the flag argument.
  default: CheckSpaceForInstruction(grid, Instruction(in), (in.Byte() & 1) != 0); break;
  }
}

} // namespace

// Every run reads as many bytes as it can, up to the step limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  TInput in(data, size);
  // Built once and shared by every run; the grid only holds a pointer to it.
  static TLadderRegisterTable registers = [] {
    TLadderRegisterTable table;
    table.Rows = {{"D376", "RUN/MOVE COMMAND", 16}, {"D366", "MICROSTEP", 16}, {"D357", "MAX SPEED", 32},
                  {"D382", "CALCULATE MIN SPEED", 1}};
    return table;
  }();
  // The grid starts with 1 to 4 rows and 5 to 10 columns; bytes 6 and 7 give 3 rows and 6 columns.
  TLadderPlainGrid grid(1 + in.Byte() % 4, 5 + in.Byte() % 6);
  grid.RegisterMap = &registers;
  CheckGrid(grid);
  // At most 32 operations, and the grid is checked after each one.
  for (int step = 0; step < 32 && !in.Empty(); ++step) {
    Apply(grid, in);
    CheckGrid(grid);
    // The costlier query scan and picture round trip run every fourth step and after the last
    // byte.
    if (step % 4 == 3 || in.Empty()) {
      CheckQueries(grid);
      CheckPicture(grid);
    }
    // Keep the grid small: rows only grow by one an operation.
    while (grid.RowCount() > 12) {
      // Moving the current cell to the last row makes DeleteCurrentRow remove rows from the end
      // until 12 are left.
      grid.LDRow = grid.RowCount() - 1;
      DeleteCurrentRow(grid);
    }
    // Messages are dropped after each step so that they do not pile up across operations.
    grid.Messages.clear();
  }
  return 0;
}
