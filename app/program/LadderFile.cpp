#include "LadderFile.h"

#include <charconv>
#include <system_error>

#include "BoundedFileRead.h"
#include "Commands.h"
#include "LadderGridEditing.h"
#include "LadderGridModel.h"
#include "WholeFileWrite.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr int LineEndWeight = 13 + 10; // the reader counts CR LF for every line

int32_t Wrap(int64_t sum) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum))); }

int64_t ByteSum(std::string_view bytes) {
  int64_t sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return sum;
}

// A whole decimal number with an optional sign that fits 32 bits.
bool ToInt32(std::string_view text, int32_t &value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Decimal digits from pos; false when there is none or the number does not fit 32 bits.
bool ReadDigits(std::string_view line, std::size_t &pos, int32_t &value) {
  const std::size_t start = pos;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  if (pos == start) return false;
  const auto [end, ec] = std::from_chars(line.data() + start, line.data() + pos, value);
  return ec == std::errc() && end == line.data() + pos;
}

// After a field's opening pattern at pos, the text up to the next double quote; pos ends on
// that quote. False when it is missing.
bool ReadQuoted(std::string_view line, std::size_t &pos, std::string &text) {
  const std::size_t close = line.find('"', pos);
  if (close == std::string_view::npos) return false;
  text.assign(line.substr(pos, close - pos));
  pos = close;
  return true;
}

// The pattern must first occur in the line exactly at the quote that closed the last field.
bool PatternAt(std::string_view line, std::size_t quote, std::string_view pattern) {
  return line.find(pattern) == quote;
}

void AppendCellLine(std::string &out, int row, int col, const TLDMLayers &cell, const std::string &text) {
  out += 'R';
  out += std::to_string(row);
  out += 'C';
  out += std::to_string(col);
  out += "=\"";
  out += cell.Layers[0];
  out += "\" value=\"";
  out += text;
  out += "\" cmd=\"";
  out += cell.Layers[1];
  out += "\" lbl=\"";
  out += cell.Layers[2];
  out += "\";";
  out += LineEnd;
}

struct THeader {
  int32_t Rows = 0;
  int32_t Cols = 0;
};

enum class THeaderCheck { Good, Short, Bad };

THeaderCheck CheckFile(const std::vector<std::string> &lines, THeader &header) {
  if (lines.size() < 3) return THeaderCheck::Bad;
  if (lines[0].size() < 10 || lines[1].size() < 10) return THeaderCheck::Short;
  bool good = true;
  const auto sizeLine = [&good](const std::string &line, std::string_view key, int32_t &value) {
    if (!line.starts_with(key) || !ToInt32(std::string_view(line).substr(key.size()), value) || value < 1) good = false;
  };
  sizeLine(lines[0], "RawCount=", header.Rows);
  sizeLine(lines[1], "ColCount=", header.Cols);
  // The grid's own limits: a header beyond them would make a grid no editor can hold.
  if (header.Cols <= FirstLadderColumn || header.Cols > MaxLadderColumns || header.Rows > MaxLadderFileRows) good = false;
  const std::string &last = lines.back();
  int32_t stored = 0;
  if (!last.starts_with("CR=") || !ToInt32(std::string_view(last).substr(3), stored)) good = false;
  int64_t sum = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) sum += ByteSum(lines[i]) + LineEndWeight;
  if (Wrap(sum) != stored) good = false;
  return good ? THeaderCheck::Good : THeaderCheck::Bad;
}

} // namespace

std::string LadderFileText(const ILadderGrid &grid) {
  const int rows = grid.RowCount();
  const int cols = grid.ColCount();
  if (rows <= 0 || cols <= 0) return {};
  std::string out = "RawCount=" + std::to_string(rows) + std::string(LineEnd);
  out += "ColCount=" + std::to_string(cols) + std::string(LineEnd);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      const TLDMLayers &cell = grid.Cell(row, col);
      const std::string text = grid.CellText(col, row);
      if (!cell.Layers[0].empty() || !text.empty()) AppendCellLine(out, row, col, cell, text);
    }
  const int32_t checksum = LadderFileChecksum(out);
  out += "CR=" + std::to_string(checksum);
  return out;
}

int32_t LadderFileChecksum(std::string_view bytes) { return Wrap(ByteSum(bytes)); }

bool ParseLDCellLine(std::string_view line, int32_t &row, int32_t &col, std::string &cmd, std::string &lbl,
                     std::string &value, std::string &kinds) {
  cmd.clear();
  lbl.clear();
  value.clear();
  kinds.clear();
  // Indexes from 0 below.
  if (line.size() < 17 || line[0] != 'R') return false;
  std::size_t pos = 1;
  if (!ReadDigits(line, pos, row)) return false;
  if (pos >= line.size() || line[pos] != 'C' || line.size() < pos + 1 + 14) return false;
  ++pos;
  if (!ReadDigits(line, pos, col)) return false;
  // pos is the 0-based index of the character after the column digits (position pos + 1).
  if (line.size() < pos + 1 + 13 || line[pos] != '=' || line[pos + 1] != '"') return false;
  pos += 2;
  std::size_t pieceStart = pos;
  for (; pos < line.size() && line[pos] != '"'; ++pos) {
    if (line[pos] != ';') continue;
    const std::string_view piece = line.substr(pieceStart, pos + 1 - pieceStart);
    uint8_t kind = 0;
    if (!ParseCellKindName(piece, kind)) return false;
    kinds += piece;
    pieceStart = pos + 1;
  }
  if (pos >= line.size()) return false; // no quote closes the kinds
  constexpr std::string_view ValueKey = "\" value=\"";
  if (!PatternAt(line, pos, ValueKey) || line.size() < pos + ValueKey.size() + 2) return false;
  pos += ValueKey.size();
  if (!ReadQuoted(line, pos, value)) return false;
  constexpr std::string_view CmdKey = "\" cmd=\"";
  if (!PatternAt(line, pos, CmdKey)) return false;
  pos += CmdKey.size();
  if (!ReadQuoted(line, pos, cmd)) return false;
  constexpr std::string_view LblKey = "\" lbl=\"";
  if (!PatternAt(line, pos, LblKey)) return false;
  pos += LblKey.size();
  return ReadQuoted(line, pos, lbl);
}

std::string BadCellLineQuestion(std::size_t index, std::string_view line) {
  // Characters, not bytes: a UTF-8 sequence is not cut in two. A lead byte takes as many
  // continuation bytes as it announces; any other byte counts as one character.
  const auto continuation = [&line](std::size_t at) {
    return at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
  };
  std::size_t end = 0;
  for (std::size_t characters = 0; end < line.size() && characters < MaxQuotedLineCharacters; ++characters) {
    const auto lead = static_cast<unsigned char>(line[end++]);
    const int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    for (int k = 0; k < following && continuation(end); ++k) ++end;
  }
  const bool cut = end < line.size();
  return "Line " + std::to_string(index) + " error: " + std::string(line.substr(0, end)) + (cut ? "..." : "") +
         "! Continue?";
}

std::vector<std::string> SplitLadderFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.emplace_back(bytes.substr(start, i - start));
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = ++i;
      continue;
    }
    ++i;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

TLadderLoadResult LoadLadderText(ILadderGrid &grid, std::string_view bytes, const std::string &fileName,
                                 const TAskContinue &askContinue) {
  const std::vector<std::string> lines = SplitLadderFileLines(bytes);
  THeader header;
  switch (CheckFile(lines, header)) {
  case THeaderCheck::Short:
    return TLadderLoadResult::NothingDone;
  case THeaderCheck::Bad:
    grid.ShowMessage(std::string(MsgLadderFileError) + fileName);
    return TLadderLoadResult::BadFile;
  case THeaderCheck::Good:
    break;
  }
  // Every cell line is read, and every question answered, before the diagram changes: a
  // Cancel leaves the diagram as it was.
  struct TCellLine {
    int32_t Row = 0;
    int32_t Col = 0;
    std::string Cmd, Lbl, Value, Kinds;
  };
  std::vector<TCellLine> cells;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    TCellLine cell;
    if (ParseLDCellLine(lines[i], cell.Row, cell.Col, cell.Cmd, cell.Lbl, cell.Value, cell.Kinds) &&
        cell.Row < header.Rows && cell.Col < header.Cols) {
      cells.push_back(std::move(cell));
      continue;
    }
    if (!askContinue || !askContinue(BadCellLineQuestion(i, lines[i]))) return TLadderLoadResult::Cancelled;
  }
  const int width = grid.ColCount() > FirstLadderColumn ? grid.ColWidth(FirstLadderColumn) : 0;
  // The diagram is built anew in one update bracket: the grid sets every row's height and
  // every cell while it shows nothing, and repaints once at the end.
  grid.BeginUpdate();
  ClearLadderTable(grid, width);
  grid.SetColCount(header.Cols);
  grid.SetRowCount(header.Rows);
  for (int row = 0; row < header.Rows; ++row) grid.SetRowHeight(row, AddedRowHeight);
  for (int col = LabelColumn; col < header.Cols; ++col) grid.SetColWidth(col, width);
  for (TCellLine &line : cells) {
    grid.SetCellText(line.Col, line.Row, std::move(line.Value));
    TLDMLayers &cell = grid.LDCells(line.Row, line.Col);
    cell.Layers[0] = std::move(line.Kinds);
    cell.Layers[1] = std::move(line.Cmd);
    cell.Layers[2] = std::move(line.Lbl);
  }
  for (int row = 0; row < header.Rows; ++row) {
    std::string &rail = grid.LDCells(row, FirstLadderColumn).Layers[0];
    if (!LayerHasKind(rail, "CommonBus")) rail += CommonBusItem;
  }
  grid.EndUpdate();
  grid.Repaint();
  return TLadderLoadResult::Loaded;
}

TLadderLoadResult LoadLadderFile(ILadderGrid &grid, const std::filesystem::path &path, const TAskContinue &askContinue) {
  const TFileRead file = ReadBoundedFile(path, MaxLadderFileSize);
  if (!file.Ok()) {
    grid.ShowMessage(std::string(MsgLadderFileError) + path.string());
    return TLadderLoadResult::BadFile;
  }
  return LoadLadderText(grid, file.Bytes, path.string(), askContinue);
}

bool SaveLadderFile(const ILadderGrid &grid, const std::filesystem::path &path, std::string &error) {
  const std::string text = LadderFileText(grid);
  if (text.empty()) return true;
  if (const std::string reason = WriteWholeFile(path, text); !reason.empty()) {
    error = "Cannot write " + path.string() + ": " + reason;
    return false;
  }
  return true;
}
