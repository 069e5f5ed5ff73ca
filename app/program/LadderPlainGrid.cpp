/*
 * Stores a ladder grid in memory and turns it into a one-line-per-row text picture and back, so
 * grids can be compared as text. The grid keeps its cells in a TLadderDiagram and keeps column
 * widths and row heights in two vectors that the size setters hold at the diagram's size. The
 * window calls are counted in public fields rather than drawn. KindsToPicture and PictureToKinds
 * map the layer-0 kind lists to short names through the one ShortNames table. ParseLadderPicture
 * uses SplitCells, ParseCell and Unescape to read a picture, then swaps the result into the grid
 * only when every line parsed. CheckLadderInvariants then verifies the grid's shape.
 */
#include "LadderPlainGrid.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "Commands.h"
#include "LadderGridModel.h"

namespace {

constexpr int DefaultColumnWidth = 49;
constexpr int DefaultRowHeight = 40;
// ParseLadderPicture refuses a picture with more rows than this.
constexpr int MaxPictureRows = 1000;

// One pair of the picture's short name and the layer-0 kind name, which is written without its
// trailing ';'.
struct TShortName {
  std::string_view Short;
  std::string_view Kind;
};

// clang-format off
constexpr std::array<TShortName, 21> ShortNames = {{
  {"B",   "CommonBus"},     {"-",   "HLine"},         {"V1",  "VLine1"},        {"V2",  "VLine2"},
  {"LD",  "LD"},            {"LDI", "LDI"},           {"LDF", "LDF"},           {"LDP", "LDP"},
  {"INV", "INV"},           {"OUT", "OUT"},
  {"TS",  "TransStart"},    {"T1",  "TransOperand1"}, {"T2",  "TransOperand2"}, {"TE",  "TransEnd"},
  {"IS",  "InstrStart"},    {"I1",  "InstrOperand1"}, {"I2",  "InstrOperand2"}, {"I3",  "InstrOperand3"},
  {"I4",  "InstrOperand4"}, {"IE",  "InstrEnd"},      {"L",   "Label"},
}};
// clang-format on

std::string_view ShortOf(std::string_view kind) {
  // A linear search of the table. An unknown kind gives an empty view, which makes KindsToPicture
  // fall back to the raw bracketed form.
  for (const TShortName &n : ShortNames)
    if (n.Kind == kind) return n.Short;
  return {};
}

// The reverse lookup. No entry has an empty short name, so an empty piece such as the middle of
// "B,,LD" also gives an empty result, which PictureToKinds reports as false.
std::string_view KindOf(std::string_view shortName) {
  for (const TShortName &n : ShortNames)
    if (n.Short == shortName) return n.Kind;
  return {};
}

// Appends text to out, writing a line break as the two characters "\n" and putting a backslash
// before '|', '\' and extra. For example, "a|b" becomes "a\|b". Raw kinds pass '>' so that a '>'
// inside them cannot close the brackets early; texts pass '\0'.
void Escape(std::string &out, std::string_view text, char extra) {
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '|' || c == '\\' || c == extra) out += '\\';
    out += c;
  }
}

// Splits a line into cells at unescaped "|"; each piece keeps its escapes.
std::vector<std::string_view> SplitCells(std::string_view line) {
  // The character after a backslash is skipped, so an escaped "|" stays inside its cell. There is
  // always at least one cell, and a trailing "|" yields an empty last cell. For example, "B|\|x"
  // splits into "B" and "\|x".
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == '|') {
      cells.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  cells.push_back(line.substr(start));
  return cells;
}

// Fails only when the text ends in a lone backslash. "\n" becomes a line break and any other
// escaped character stands for itself.
bool Unescape(std::string_view text, std::string &out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    out += text[i] == 'n' ? '\n' : text[i];
  }
  return true;
}

// Kinds holds layer 0 in stored form (items each ending in ';'); Text holds the unescaped grid
// text.
struct TParsedCell {
  std::string Kinds;
  std::string Text;
};

// A cell starting with '<' carries raw layer 0 up to the first unescaped '>'. Any other cell
// carries short names up to its first blank. In both forms the text follows a single blank, and
// error is set to a message that quotes the cell.
bool ParseCell(std::string_view cell, TParsedCell &out, std::string &error) {
  std::string_view kinds = cell;
  std::string_view text;
  if (cell.starts_with('<')) {
    // Raw layer 0 up to the first unescaped ">".
    std::size_t i = 1;
    // Escaped characters are stepped over so that "\>" does not end the raw part.
    for (; i < cell.size() && cell[i] != '>'; ++i)
      if (cell[i] == '\\') ++i;
    if (i >= cell.size()) {
      error = "unterminated raw kinds in \"" + std::string(cell) + "\"";
      return false;
    }
    if (!Unescape(cell.substr(1, i - 1), out.Kinds)) {
      error = "bad escape in \"" + std::string(cell) + "\"";
      return false;
    }
    std::string_view rest = cell.substr(i + 1);
    // After '>' there may be nothing, or one blank and then the text. For example, "<CommonBus;LD>
    // X0" gives the kinds "CommonBus;LD" and the text "X0".
    if (!rest.empty() && rest.front() != ' ') {
      error = "text must follow a blank in \"" + std::string(cell) + "\"";
      return false;
    }
    text = rest.empty() ? rest : rest.substr(1);
  } else {
    // Only the first blank splits, so the text may itself hold blanks. "LD X0" gives kinds "LD"
    // and text "X0". An empty kinds part or "." clears layer 0.
    const std::size_t blank = cell.find(' ');
    if (blank != std::string_view::npos) {
      kinds = cell.substr(0, blank);
      text = cell.substr(blank + 1);
    }
    if (kinds.empty() || kinds == ".") {
      out.Kinds.clear();
    } else if (!PictureToKinds(kinds, out.Kinds)) {
      error = "unknown kind in \"" + std::string(cell) + "\"";
      return false;
    }
  }
  if (!Unescape(text, out.Text)) {
    error = "bad escape in \"" + std::string(cell) + "\"";
    return false;
  }
  return true;
}

// Walks rows, then columns, joining cells with '|' and ending each row with '\n'. A grid without
// rows gives an empty string.
template <typename CellFn> std::string Picture(const ILadderGrid &grid, CellFn cellText) {
  std::string out;
  for (int row = 0; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      if (col > 0) out += '|';
      out += cellText(row, col);
    }
    out += '\n';
  }
  return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::optional<TLadderRegister> TLadderRegisterTable::FindByDRegister(std::string_view operand) const {
  // The first row whose operand text matches exactly wins; only its caption and bit width are
  // returned.
  for (const TRow &row : Rows)
    if (row.Operand == operand) return TLadderRegister{row.Caption, row.BitWidth};
  return std::nullopt;
}

TLadderPlainGrid::TLadderPlainGrid() : TLadderPlainGrid(DefaultLadderRows, DefaultLadderColumns) {}

TLadderPlainGrid::TLadderPlainGrid(int rows, int cols) {
  // Both sizes are raised to at least 1.
  SetColCount(cols < 1 ? 1 : cols);
  SetRowCount(rows < 1 ? 1 : rows);
  // The rail goes into the first ladder column only when the grid is wide enough to have it. The
  // current cell then falls back to the last column.
  if (ColCount() > FirstLadderColumn)
    for (int row = 0; row < RowCount(); ++row) Diagram.At(row, FirstLadderColumn).Layers.Layers[0] = CommonBusItem;
  LDCol = ColCount() > FirstLadderColumn ? FirstLadderColumn : ColCount() - 1;
  LDRow = 0;
}

void TLadderPlainGrid::SetRowCount(int rows) {
  if (rows < 0) rows = 0;
  Diagram.SetRowCount(rows);
  // Added rows get the default height; shrinking drops heights from the end.
  Heights.resize(static_cast<std::size_t>(rows), DefaultRowHeight);
}

void TLadderPlainGrid::SetColCount(int cols) {
  if (cols < 0) cols = 0;
  Diagram.SetColCount(cols);
  const int old = static_cast<int>(Widths.size());
  Widths.resize(static_cast<std::size_t>(cols));
  // Only columns added by this call get a width: margin width for columns 0 and 1, the default for
  // the rest. Existing widths are kept.
  for (int col = old; col < cols; ++col) Widths[static_cast<std::size_t>(col)] = col < 2 ? MarginColumnWidth : DefaultColumnWidth;
}

// The interface takes (col, row) while the diagram is indexed (row, col).
std::string TLadderPlainGrid::CellText(int col, int row) const { return Diagram.At(row, col).Text; }

void TLadderPlainGrid::SetCellText(int col, int row, std::string text) { Diagram.At(row, col).Text = std::move(text); }

// These use at(), so a column or row outside the vectors throws std::out_of_range.
int TLadderPlainGrid::ColWidth(int col) const { return Widths.at(static_cast<std::size_t>(col)); }
void TLadderPlainGrid::SetColWidth(int col, int width) { Widths.at(static_cast<std::size_t>(col)) = width; }
int TLadderPlainGrid::RowHeight(int row) const { return Heights.at(static_cast<std::size_t>(row)); }
void TLadderPlainGrid::SetRowHeight(int row, int height) { Heights.at(static_cast<std::size_t>(row)) = height; }

const TLDMLayers &TLadderPlainGrid::Cell(int row, int col) const { return Diagram.At(row, col).Layers; }
TLDMLayers &TLadderPlainGrid::LDCells(int row, int col) { return Diagram.At(row, col).Layers; }

// An out-of-range row is ignored. Heights shrinks by one so its size keeps matching the row count.
void TLadderPlainGrid::RemoveRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  Diagram.RemoveRow(row);
  Heights.pop_back();
}

// ---------------------------------------------------------------------------------------------

std::string KindsToPicture(std::string_view layer0) {
  // Every item must end in ';' and have a short name; otherwise the whole layer is written raw.
  // For example, "CommonBus;LD;" becomes "B,LD", while "CommonBus;Foo;" becomes
  // "<CommonBus;Foo;>".
  if (layer0.empty()) return ".";
  std::string out;
  std::string_view rest = layer0;
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view shortName = semi == std::string_view::npos ? std::string_view{} : ShortOf(rest.substr(0, semi));
    if (shortName.empty()) {
      std::string raw = "<";
      Escape(raw, layer0, '>');
      return raw + ">";
    }
    if (!out.empty()) out += ',';
    out += shortName;
    rest.remove_prefix(semi + 1);
  }
  return out;
}

// Each comma-separated short name is mapped and followed by ';', so "B,LD" becomes
// "CommonBus;LD;". layer0 is written only when every name is known.
bool PictureToKinds(std::string_view kinds, std::string &layer0) {
  std::string out;
  while (true) {
    const std::size_t comma = kinds.find(',');
    const std::string_view kind = KindOf(kinds.substr(0, comma));
    if (kind.empty()) return false;
    out += kind;
    out += ';';
    if (comma == std::string_view::npos) break;
    kinds.remove_prefix(comma + 1);
  }
  layer0 = std::move(out);
  return true;
}

// The text is added after one blank only when it is not empty, so cells read "B" or "B X0".
std::string LadderPicture(const ILadderGrid &grid) {
  return Picture(grid, [&grid](int row, int col) {
    std::string cell = KindsToPicture(grid.Cell(row, col).Layers[0]);
    const std::string text = grid.CellText(col, row);
    if (!text.empty()) {
      cell += ' ';
      Escape(cell, text, '\0');
    }
    return cell;
  });
}

// Shows a layer's stored text without converting its kinds; a layer index outside the cell's
// layers throws from at().
std::string LadderLayerPicture(const ILadderGrid &grid, int layer) {
  return Picture(grid, [&grid, layer](int row, int col) {
    const std::string &text = grid.Cell(row, col).Layers.at(static_cast<std::size_t>(layer));
    if (text.empty()) return std::string(".");
    std::string cell;
    Escape(cell, text, '\0');
    return cell;
  });
}

// All lines are parsed into rows first; grid is replaced only at the end, so any failure leaves it
// as it was.
bool ParseLadderPicture(std::string_view picture, TLadderPlainGrid &grid, std::string *error) {
  std::string reason;
  std::vector<std::vector<TParsedCell>> rows;
  while (!picture.empty()) {
    const std::size_t end = picture.find('\n');
    std::string_view line = picture.substr(0, end);
    picture.remove_prefix(end == std::string_view::npos ? picture.size() : end + 1);
    // Stripping a trailing CR lets CR LF text parse, and stripping leading blanks and tabs allows
    // indented pictures.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) {
      // Blank lines only around the picture (raw string literals start and end with one).
      if (rows.empty()) continue;
      const std::size_t more = picture.find_first_not_of(" \t\r\n");
      if (more == std::string_view::npos) break;
      reason = "blank line inside the picture";
      break;
    }
    std::vector<TParsedCell> cells;
    for (const std::string_view text : SplitCells(line)) {
      TParsedCell cell;
      // The first bad cell stops the row; its non-empty reason then ends the whole parse.
      if (!ParseCell(text, cell, reason)) break;
      cells.push_back(std::move(cell));
    }
    if (!reason.empty()) break;
    // Every row must have as many cells as row 0.
    if (!rows.empty() && cells.size() != rows.front().size()) {
      reason = "row " + std::to_string(rows.size()) + " has " + std::to_string(cells.size()) + " cells, row 0 has " +
               std::to_string(rows.front().size());
      break;
    }
    if (cells.size() > static_cast<std::size_t>(MaxLadderColumns)) {
      reason = "more than " + std::to_string(MaxLadderColumns) + " columns";
      break;
    }
    rows.push_back(std::move(cells));
    // Checked after the push, so the row beyond the limit is the one that triggers the error.
    if (rows.size() > static_cast<std::size_t>(MaxPictureRows)) {
      reason = "more than " + std::to_string(MaxPictureRows) + " rows";
      break;
    }
  }
  if (reason.empty() && rows.empty()) reason = "empty picture";
  if (!reason.empty()) {
    if (error) *error = reason;
    return false;
  }
  const int rowCount = static_cast<int>(rows.size());
  const int colCount = static_cast<int>(rows.front().size());
  // The constructor places rails, but the loop below overwrites layer 0 of every cell. A rail
  // therefore remains only where the picture has "B".
  TLadderPlainGrid parsed(rowCount, colCount);
  for (int row = 0; row < rowCount; ++row)
    for (int col = 0; col < colCount; ++col) {
      parsed.LDCells(row, col).Layers[0] = rows[row][col].Kinds;
      parsed.SetCellText(col, row, rows[row][col].Text);
    }
  // Keep what the window offers and was told; take the new diagram.
  parsed.Messages = std::move(grid.Messages);
  parsed.SelectionCol = grid.SelectionCol;
  parsed.SelectionRow = grid.SelectionRow;
  parsed.InstructionsInserted = grid.InstructionsInserted;
  parsed.CurrentCellShown = grid.CurrentCellShown;
  parsed.Repaints = grid.Repaints;
  parsed.RightEndScrolls = grid.RightEndScrolls;
  parsed.UpdateDepth = grid.UpdateDepth;
  parsed.VerticalsAtRightFlag = grid.VerticalsAtRightFlag;
  parsed.RegisterMap = grid.RegisterMap;
  grid = std::move(parsed);
  return true;
}

TLadderPlainGrid GridFromPicture(std::string_view picture) {
  TLadderPlainGrid grid;
  std::string error;
  // The same parse, but any failure becomes an exception carrying the reason.
  if (!ParseLadderPicture(picture, grid, &error)) throw std::invalid_argument("bad ladder picture: " + error);
  return grid;
}

// Checks run in a fixed order and the first failure is returned. The grid-wide sizes are checked
// first, then each row's rail, then every cell's layer 0.
std::string CheckLadderInvariants(const ILadderGrid &grid) {
  if (grid.RowCount() < 1) return "no rows";
  if (grid.ColCount() <= FirstLadderColumn) return "no ladder column";
  if (grid.ColCount() > MaxLadderColumns) return "more than 30 columns";
  // The matrix size can only be checked on the plain grid, so other grids skip this step.
  if (const auto *plain = dynamic_cast<const TLadderPlainGrid *>(&grid))
    if (plain->MatrixRows() != grid.RowCount() || plain->MatrixCols() != grid.ColCount())
      return "cell matrix " + std::to_string(plain->MatrixRows()) + "x" + std::to_string(plain->MatrixCols()) +
             " for a grid of " + std::to_string(grid.RowCount()) + "x" + std::to_string(grid.ColCount());
  for (int row = 0; row < grid.RowCount(); ++row) {
    const std::string where = "row " + std::to_string(row);
    if (!LayerHasKind(grid.Cell(row, FirstLadderColumn).Layers[0], "CommonBus")) return where + ": no rail";
    for (int col = 0; col < grid.ColCount(); ++col) {
      const std::string &layer0 = grid.Cell(row, col).Layers[0];
      const std::string cell = where + " col " + std::to_string(col);
      // Columns before the label column must have an empty layer 0.
      if (col < LabelColumn && !layer0.empty()) return cell + ": kinds in a margin column";
      std::string_view rest = layer0;
      while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        uint8_t kind = 0;
        // Each item must end in ';' and ParseCellKindName must accept it together with its ';'.
        if (semi == std::string_view::npos || !ParseCellKindName(rest.substr(0, semi + 1), kind))
          return cell + ": bad kinds \"" + layer0 + "\"";
        rest.remove_prefix(semi + 1);
      }
    }
  }
  return {};
}
