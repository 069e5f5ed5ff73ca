// The ladder-file reader on arbitrary bytes: no crash; a file that does not load leaves the
// diagram as it was; a loaded diagram has the header's size within the grid's limits and the
// rail in every row, and saving it reads back to the same file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LadderFile.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool SavesVerbatim(const ILadderGrid &grid) {
  const auto plain = [](const std::string &text) { return text.find_first_of("\"\r\n") == std::string::npos; };
  for (int row = 0; row < grid.RowCount(); ++row)
    for (int col = 0; col < grid.ColCount(); ++col) {
      const TLDMLayers &cell = grid.Cell(row, col);
      if (!plain(grid.CellText(col, row)) || !plain(cell.Layers[1]) || !plain(cell.Layers[2])) return false;
    }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  for (const std::string &line : SplitLadderFileLines(bytes)) {
    int32_t row = 0, col = 0;
    std::string cmd, lbl, value, kinds;
    if (ParseLDCellLine(line, row, col, cmd, lbl, value, kinds)) Require(row >= 0 && col >= 0);
  }

  TLadderPlainGrid grid = GridFromPicture(".|.|L P 1|B,LD X0|-|OUT Y0\n.|.|.|B|.|.\n");
  const std::string before = LadderFileText(grid);
  unsigned questions = 0;
  const TLadderLoadResult result = LoadLadderText(grid, bytes, "fuzz.ld", [&questions, size](const std::string &) {
    return ++questions % 7 != 0 || size % 2 == 0; // some runs cancel, some go on
  });
  Require(grid.MatrixRows() == grid.RowCount() && grid.MatrixCols() == grid.ColCount());
  if (result != TLadderLoadResult::Loaded) {
    Require(LadderFileText(grid) == before);
    Require(grid.Messages.size() == (result == TLadderLoadResult::BadFile ? 1u : 0u));
    return 0;
  }
  Require(grid.ColCount() > FirstLadderColumn && grid.ColCount() <= MaxLadderColumns);
  Require(grid.RowCount() >= 1 && grid.RowCount() <= MaxLadderFileRows);
  for (int row = 0; row < grid.RowCount(); ++row)
    Require(LayerHasKind(grid.Cell(row, FirstLadderColumn).Layers[0], "CommonBus"));
  if (SavesVerbatim(grid)) {
    const std::string saved = LadderFileText(grid);
    TLadderPlainGrid again;
    Require(LoadLadderText(again, saved, "again.ld", [](const std::string &) { return true; }) == TLadderLoadResult::Loaded);
    Require(LadderFileText(again) == saved);
  }
  return 0;
}
