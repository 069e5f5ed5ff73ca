// The ladder-file reader on arbitrary bytes: no crash; a file that does not load leaves the
// diagram as it was; a loaded diagram has the header's size within the grid's limits and the
// rail in every row, and saving it reads back to the same file. Each input is read twice: as
// it is, and with its last "CR=" line (if any) replaced by the checksum its other lines need,
// so that the cell lines of almost every input are parsed as well.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The input's lines, each ended by CR LF, and the "CR=" line that fits them.
std::string WithFittingChecksum(std::string_view bytes) {
  std::vector<std::string> lines = SplitLadderFileLines(bytes);
  if (!lines.empty() && lines.back().starts_with("CR=")) lines.pop_back();
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text + "CR=" + std::to_string(LadderFileChecksum(text));
}

void LoadAndCheck(std::string_view bytes) {
  TLadderPlainGrid grid = GridFromPicture(".|.|L P 1|B,LD X0|-|OUT Y0\n.|.|.|B|.|.\n");
  const std::string before = LadderFileText(grid);
  unsigned questions = 0;
  const TLadderLoadResult result = LoadLadderText(grid, bytes, "fuzz.ld", [&questions, &bytes](const std::string &) {
    return ++questions % 7 != 0 || bytes.size() % 2 == 0; // some runs cancel, some go on
  });
  Require(grid.MatrixRows() == grid.RowCount() && grid.MatrixCols() == grid.ColCount());
  if (result != TLadderLoadResult::Loaded) {
    Require(LadderFileText(grid) == before);
    Require(grid.Messages.size() == (result == TLadderLoadResult::BadFile ? 1u : 0u));
    return;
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  for (const std::string &line : SplitLadderFileLines(bytes)) {
    int32_t row = 0, col = 0;
    std::string cmd, lbl, value, kinds;
    if (ParseLDCellLine(line, row, col, cmd, lbl, value, kinds)) Require(row >= 0 && col >= 0);
  }
  LoadAndCheck(bytes);
  LoadAndCheck(WithFittingChecksum(bytes));
  return 0;
}
