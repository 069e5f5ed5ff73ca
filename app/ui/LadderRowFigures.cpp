/*
 * Keeps, for each grid row, its cells' texts and motor blocks as numbered items, and from them
 * per-column tables that count how many texts of each kind fit at each size for each cell size the
 * drawing asks about. Change notices mark rows dirty or shift the row vectors, and move items'
 * counts between the tables of a row's old and new heights. Flush recomputes the dirty rows, or
 * every row after AllChanged. The queries flush first, build missing tables lazily in one pass
 * over the rows of the asked height, then read the smallest counted size. Version_ goes up
 * whenever text counts or column widths change, so cached per-size sums go stale.
 */
#include "LadderRowFigures.h"

#include <QPaintDevice>
#include <algorithm>
#include <utility>

#include "LadderDiagram.h"
#include "LadderGrid.h"
#include "LadderGridModel.h"

namespace {

// The cell sizes (for each column) and block geometries whose counts are kept: a few zoom
// steps, the screen's and the printout's, the row numbers' column at a few widths.
constexpr std::size_t MostTables = 8;
// More rows changed than this (or this share of the rows) are worked out anew as a whole.
constexpr std::size_t FewRows = 1024;
// More rows than this getting another height between two looks: the counts at the old heights
// are given up rather than moved row by row (a zoom step sets every row's height).
constexpr int FewHeightChanges = 64;

// Example: with 20000 rows the bound is 20000 / 8 = 2500, so 2501 changed rows count as many;
// below 8192 rows the fixed 1024 applies.
bool Many(std::size_t changed, std::size_t rows) { return changed > std::max(FewRows, rows / 8); }

} // namespace

// Sizes are kept in half points: startPoints 9 gives Start_ 18 for texts and NumberStart_ 16 for
// row and column numbers, each capped at TTextInks::Largest.
TLadderRowFigures::TLadderRowFigures(const ILadderGrid &grid, const QFont &font, int startPoints,
                                     TMotorBlockFontSizes blockSizes, TBounds bounds)
    : Grid_(grid), Bounds_(bounds), Inks_(font), Blocks_(font, blockSizes, bounds.Layouts), Start_(std::min(2 * startPoints, TTextInks::Largest)),
      NumberStart_(std::min(2 * (startPoints - 1), TTextInks::Largest)) {}

TLadderRowFigures::~TLadderRowFigures() = default;

// ---- what changed ------------------------------------------------------------------------------

void TLadderRowFigures::RowChanged(int row) {
  // Notices are dropped while a full rebuild is pending, since Rebuild reads every row anyway, and
  // for rows outside the known range.
  if (AllChanged_ || row < 0 || static_cast<std::size_t>(row) >= IsDirty_.size()) return;
  char &dirty = IsDirty_[static_cast<std::size_t>(row)];
  // IsDirty_ keeps each row in Dirty_ at most once, however often it is told.
  if (dirty) return;
  dirty = 1;
  Dirty_.push_back(row);
  // Once too many rows are dirty, rebuilding everything replaces recomputing them one by one.
  if (Many(Dirty_.size(), IsDirty_.size())) AllChanged();
}

void TLadderRowFigures::AllChanged() {
  AllChanged_ = true;
  // The leftover IsDirty_ flags are reset by Rebuild, which the next Flush runs.
  Dirty_.clear();
}

void TLadderRowFigures::RowCountChanged(int rows) {
  if (AllChanged_) return;
  const auto count = static_cast<std::size_t>(std::max(rows, 0));
  const std::size_t old = Margins_.size();
  // Example: going from 100 to 1200 rows changes 1100, more than max(1024, 150), so everything is
  // rebuilt.
  if (Many(count > old ? count - old : old - count, std::max(count, old))) return AllChanged();
  // The removed rows' counts are taken out before the resize drops their items, while Margins_ and
  // Heights_ still hold them.
  for (std::size_t r = count; r < old; ++r) CountRow(static_cast<int>(r), -1);
  if (count < old) {
    // lower_bound(rows) drops every preview row at or past the new count.
    MarginPreviews_.erase(MarginPreviews_.lower_bound(rows), MarginPreviews_.end());
    LadderPreviews_.erase(LadderPreviews_.lower_bound(rows), LadderPreviews_.end());
  }
  Margins_.resize(count);
  Ladders_.resize(count);
  Heights_.resize(count);
  IsDirty_.resize(count, 0);
  // Added rows are read from the grid and counted straight into the existing tables, so the tables
  // need not be dropped.
  for (std::size_t r = old; r < count; ++r) {
    const int row = static_cast<int>(r);
    Heights_[r] = Grid_.RowHeight(row);
    Compute(row, Margins_[r], Ladders_[r]);
    if (Margins_[r].Preview) MarginPreviews_.insert(row);
    if (Ladders_[r].Preview) LadderPreviews_.insert(row);
    CountRow(row, +1);
  }
}

void TLadderRowFigures::RowHeightChanged(int row, int height) {
  if (AllChanged_ || row < 0 || static_cast<std::size_t>(row) >= Heights_.size()) return;
  int &counted = Heights_[static_cast<std::size_t>(row)];
  if (counted == height) return;
  // Without tables nothing is counted by height, so only the height is recorded.
  if (!Tables_.empty() || !BlockTables_.empty()) {
    // HeightChanges_ is reset by Flush; the 65th change before a flush drops all tables, which the
    // next query rebuilds at the new heights.
    if (++HeightChanges_ > FewHeightChanges) {
      DropTables();
    } else {
      // The row's counts move from the tables of its old height to those of its new one; the -1
      // has to run before counted is overwritten because CountRow reads Heights_.
      CountRow(row, -1);
      counted = height;
      CountRow(row, +1);
      return;
    }
  }
  counted = height;
}

void TLadderRowFigures::ColumnWidthsChanged() {
  // Each column's counts are kept by the width they were worked out at: nothing to count again.
  WidthsKnown_ = false;
  // Widths_ is read again on the next query, and the new version makes every cached per-size sum
  // stale, since the set of columns of a width may differ.
  ++Version_;
}

void TLadderRowFigures::RowsMovedDown(int row) {
  if (AllChanged_) return;
  const int n = static_cast<int>(Ladders_.size());
  // The grid must already hold the moved rows with its row count unchanged; anything else falls
  // back to a full rebuild.
  if (row < 0 || row + 1 >= n || n != Grid_.RowCount()) return AllChanged();
  const auto at = [](int r) { return static_cast<std::size_t>(r); };
  // Rows row + 1 .. n - 1 now hold what the rows above them held: the row's texts come in once
  // more (at the next row's height), the last row's go, and the texts that moved onto a row of
  // another height move between the counts of the two heights.
  Count(Ladders_[at(n - 1)].Items, Heights_[at(n - 1)], -1);
  // The row keeps its items, and its copy at row + 1 is counted once more at that row's height.
  Count(Ladders_[at(row)].Items, Heights_[at(row + 1)], +1);
  if (!Tables_.empty() || !BlockTables_.empty())
    for (int r = row + 1; r + 1 < n; ++r)
      if (Heights_[at(r + 1)] != Heights_[at(r)]) {
        Count(Ladders_[at(r)].Items, Heights_[at(r)], -1);
        Count(Ladders_[at(r)].Items, Heights_[at(r + 1)], +1);
      }
  // Only ladder items move; margin items, heights and row numbers stay with their row indices, and
  // IsDirty_ is not moved, hence the flush before the move.
  TLadderFigures copy = Ladders_[at(row)];
  Ladders_.pop_back();
  Ladders_.insert(Ladders_.begin() + row + 1, std::move(copy));
  LadderPreviews_.erase(n - 1);
  // Preview rows past row move down by one after the last row's entry went; the copy takes row's
  // preview flag.
  Shift(LadderPreviews_, row + 1, +1);
  if (LadderPreviews_.count(row)) LadderPreviews_.insert(row + 1);
  // The first row's texts have places of their own (the column numbers): the row that was
  // the first one is worked out again where it stands now.
  if (row == 0) RowChanged(1);
}

void TLadderRowFigures::RowRemoved(int row) {
  if (AllChanged_) return;
  const int n = static_cast<int>(Ladders_.size());
  // The grid must already be one row shorter than the figures.
  if (row < 0 || row >= n || n != Grid_.RowCount() + 1) return AllChanged();
  const auto at = [](int r) { return static_cast<std::size_t>(r); };
  // Rows row .. n - 2 now hold what the rows below them held, the last row went; the heights
  // and the row numbers stay where they are, the place of a number moves with its cell.
  Count(Margins_[at(row)].Items, Heights_[at(row)], -1);
  Count(Ladders_[at(row)].Items, Heights_[at(row)], -1);
  // Row numbers stay with positions, so with one row fewer the last number is the one that goes.
  CountNumber(n - 1, Margins_[at(n - 1)].NumberPlace, Heights_[at(n - 1)], -1);
  if (!Tables_.empty() || !BlockTables_.empty()) {
    // Each row below the removed one moves up, so its items go from the tables of its old height
    // to those of the height above.
    for (int r = row + 1; r < n; ++r)
      if (Heights_[at(r - 1)] != Heights_[at(r)])
        for (const auto *items : {&Margins_[at(r)].Items, &Ladders_[at(r)].Items}) {
          Count(*items, Heights_[at(r)], -1);
          Count(*items, Heights_[at(r - 1)], +1);
        }
    // Number r now sits in the place shape the cell below it had; its count moves only when the
    // two shapes differ.
    for (int r = row; r + 1 < n; ++r) {
      const int32_t before = Margins_[at(r)].NumberPlace;
      const int32_t after = Margins_[at(r + 1)].NumberPlace;
      if (before == after) continue;
      CountNumber(r, before, Heights_[at(r)], -1);
      CountNumber(r, after, Heights_[at(r)], +1);
    }
  }
  Margins_.erase(Margins_.begin() + row);
  Ladders_.erase(Ladders_.begin() + row);
  // Heights stay with positions, so only the last one goes.
  Heights_.pop_back();
  IsDirty_.pop_back();
  for (std::set<int> *previews : {&MarginPreviews_, &LadderPreviews_}) {
    previews->erase(row);
    Shift(*previews, row + 1, -1);
  }
  // The new first row has to gain its column numbers.
  if (row == 0 && n > 1) RowChanged(0);
}

void TLadderRowFigures::Flush() {
  // Past the bounds the text and block numbers are dropped together; every stored item refers to
  // them, so every row is recomputed.
  if (Inks_.Count() > Bounds_.Texts || Blocks_.Count() > Bounds_.Blocks) {
    Inks_.Clear();
    Blocks_.Clear();
    AllChanged_ = true;
  }
  HeightChanges_ = 0;
  if (AllChanged_) return Rebuild();
  for (const int row : Dirty_) {
    const auto r = static_cast<std::size_t>(row);
    // Rows cut off by RowCountChanged after being marked are skipped.
    if (r >= IsDirty_.size()) continue;
    IsDirty_[r] = 0;
    TMarginFigures margin;
    TLadderFigures ladder;
    Compute(row, margin, ladder);
    // An unchanged row leaves the counts alone, so a row told both before and after an edit costs
    // one compute.
    if (margin == Margins_[r] && ladder == Ladders_[r]) continue;
    CountRow(row, -1);
    Margins_[r] = std::move(margin);
    Ladders_[r] = std::move(ladder);
    CountRow(row, +1);
    const auto mark = [row](std::set<int> &previews, bool preview) {
      if (preview) previews.insert(row);
      else previews.erase(row);
    };
    mark(MarginPreviews_, Margins_[r].Preview);
    mark(LadderPreviews_, Ladders_[r].Preview);
  }
  Dirty_.clear();
}

void TLadderRowFigures::Rebuild() {
  const auto rows = static_cast<std::size_t>(std::max(Grid_.RowCount(), 0));
  Margins_.assign(rows, {});
  Ladders_.assign(rows, {});
  Heights_.assign(rows, 0);
  IsDirty_.assign(rows, 0);
  Dirty_.clear();
  MarginPreviews_.clear();
  LadderPreviews_.clear();
  for (std::size_t r = 0; r < rows; ++r) {
    const int row = static_cast<int>(r);
    Heights_[r] = Grid_.RowHeight(row);
    Compute(row, Margins_[r], Ladders_[r]);
    if (Margins_[r].Preview) MarginPreviews_.insert(row);
    if (Ladders_[r].Preview) LadderPreviews_.insert(row);
  }
  AllChanged_ = false;
  // The old counts no longer match the recomputed items, so all tables go and are rebuilt on
  // demand.
  DropTables();
}

void TLadderRowFigures::DropTables() {
  Tables_.clear();
  BlockTables_.clear();
  SizeCounts_.clear();
  WidthsKnown_ = false;
  ++Version_;
}

// ---- a row's texts ---------------------------------------------------------------------------------

int32_t TLadderRowFigures::Place(const std::string &kinds, bool rail, bool caption, bool firstRow) {
  // Kind strings and place shapes are interned, so each item stores just 32-bit ids.
  const auto [kind, added] = KindIds_.try_emplace(kinds, static_cast<int32_t>(Kinds_.size()));
  if (added) Kinds_.push_back(kinds);
  // The key packs the three flags under the kind id: kind 5 with rail true, caption false and
  // firstRow false gives 5 * 8 + 4 = 44.
  const int64_t key = static_cast<int64_t>(kind->second) * 8 + rail * 4 + caption * 2 + firstRow;
  const auto [place, placeAdded] = PlaceIds_.try_emplace(key, static_cast<int32_t>(Places_.size()));
  if (placeAdded) {
    TPlaceShape shape{kind->second, rail, caption, firstRow, TCellTextKind::Other};
    // A shape's text kind is taken once from a fixed 100×100 rect and reused at every cell size.
    shape.Kind = CellTextPlaces(kinds, QRect(0, 0, 100, 100), rail, caption, firstRow).Kind;
    Places_.push_back(shape);
  }
  return place->second;
}

void TLadderRowFigures::Compute(int row, TMarginFigures &margin, TLadderFigures &ladder) {
  margin = {};
  ladder = {};
  const int cols = Grid_.ColCount();
  for (int col = 0; col < cols; ++col) {
    const bool inMargin = col < FixedLadderColumns;
    std::vector<TItem> &items = inMargin ? margin.Items : ladder.Items;
    const TLDMLayers &cell = Grid_.Cell(row, col);
    // Layer 4 marks a preview, layer 1 a block's cell, layer 2 a caption, and layer 0 gives the
    // kinds string that shapes the places.
    if (!cell.Layers[4].empty()) (inMargin ? margin.Preview : ladder.Preview) = true;
    // A block's cells write the block's texts, none of their own.
    if (!cell.Layers[1].empty()) continue;
    const std::string text = col != 0 ? Grid_.CellText(col, row) : std::string();
    const std::string &caption = cell.Layers[2];
    // Most cells hold no text: their places need not be known.
    if (text.empty() && caption.empty() && col != 0 && row != 0) continue;
    const bool firstRow = row == 0 && col > LabelColumn;
    const int32_t place = Place(cell.Layers[0], col == FirstLadderColumn, !caption.empty(), firstRow);
    const auto c = static_cast<uint8_t>(col);
    if (!text.empty()) items.push_back({static_cast<uint8_t>(Places_[static_cast<std::size_t>(place)].Kind), c, place, Inks_.Intern(text)});
    if (!caption.empty()) items.push_back({static_cast<uint8_t>(TCellTextKind::Caption), c, place, Inks_.Intern(caption)});
    if (firstRow) items.push_back({static_cast<uint8_t>(TCellTextKind::ColumnNumber), c, place, Inks_.Number(col - 2)});
    if (col == 0) margin.NumberPlace = place;
  }
  // The block takes the last MotorBlockCells columns, told by its first cell's layer 1; its item
  // has no place and its number, from Blocks_, covers layers 1 and 3 and every cell's text.
  const int first = cols - MotorBlockCells;
  if (first >= 0 && !Grid_.Cell(row, first).Layers[1].empty()) {
    const TLDMLayers &cell = Grid_.Cell(row, first);
    std::array<std::string, MotorBlockCells> texts;
    for (int i = 0; i < MotorBlockCells; ++i) texts[static_cast<std::size_t>(i)] = Grid_.CellText(first + i, row);
    const TItem block{BlockItem, static_cast<uint8_t>(first), -1, Blocks_.Intern(cell.Layers[1], cell.Layers[3], texts)};
    (first < FixedLadderColumns ? margin.Items : ladder.Items).push_back(block);
  }
}

// ---- the counts --------------------------------------------------------------------------------------

const QRect &TLadderRowFigures::PlaceRect(TTextTable &table, const TItem &item) {
  const auto p = static_cast<std::size_t>(item.Place);
  // A table made before a new shape was interned grows to the current shape count; each shape's
  // rects are worked out once per table, at its width and height.
  if (table.Places.size() <= p) {
    table.Places.resize(Places_.size());
    table.PlacesKnown.resize(Places_.size(), 0);
  }
  if (!table.PlacesKnown[p]) {
    const TPlaceShape &shape = Places_[p];
    table.Places[p] = CellTextPlaces(Kinds_[static_cast<std::size_t>(shape.Kinds)], QRect(0, 0, table.Width, table.Height),
                                     shape.Rail, shape.Caption, shape.FirstRow);
    table.PlacesKnown[p] = 1;
  }
  const TCellTextPlaces &places = table.Places[p];
  if (item.Kind == static_cast<uint8_t>(TCellTextKind::Caption)) return places.Caption;
  if (item.Kind == static_cast<uint8_t>(TCellTextKind::ColumnNumber)) return places.ColumnNumber;
  // Texts and row numbers both use the text rect.
  return places.Text;
}

int TLadderRowFigures::OwnSize(TTextTable &table, const TItem &item) {
  const QRect &place = PlaceRect(table, item);
  if (place.isEmpty()) return 0;
  const bool number = item.Kind == static_cast<uint8_t>(TCellTextKind::RowNumber) ||
                      item.Kind == static_cast<uint8_t>(TCellTextKind::ColumnNumber);
  // Trying the largest size first makes the first fit the text's own size.
  for (int halfPoints = number ? NumberStart_ : Start_; halfPoints >= TTextInks::Smallest; --halfPoints)
    if (InkFits(Inks_.Ink(item.Text, halfPoints, table.Dpi), place)) return halfPoints;
  return 0;
}

void TLadderRowFigures::CountIn(TTextTable &table, const TItem &item, int sign) {
  // Each text table belongs to one column, so items of other columns are skipped.
  if (item.Kind == BlockItem || item.Col != table.Col) return;
  if (const int own = OwnSize(table, item); own > 0) {
    // A text fitting at Smallest + 3 half points adds sign to slot 3 of its kind.
    table.Counts[item.Kind][static_cast<std::size_t>(own - TTextInks::Smallest)] += sign;
    ++Version_;
  }
}

void TLadderRowFigures::CountIn(TBlockTable &table, const TItem &item, int sign) {
  if (item.Kind != BlockItem) return;
  // Lines whose size is 0 or past BlockSlots - 1 are not counted.
  const TMotorBlockSizes own = Blocks_.OwnSizes(item.Text, table.Geometry);
  for (std::size_t line = 0; line < own.size(); ++line)
    if (own[line] > 0 && own[line] < BlockSlots) table.Counts[line][static_cast<std::size_t>(own[line])] += sign;
}

void TLadderRowFigures::Count(const std::vector<TItem> &items, int height, int sign) {
  if (items.empty()) return;
  // Tables are matched by height only, so a column's tables at widths it had before stay up to
  // date as well.
  for (auto &table : Tables_)
    if (table->Height == height)
      for (const TItem &item : items) CountIn(*table, item, sign);
  for (auto &table : BlockTables_)
    if (table->Geometry.Height == height)
      for (const TItem &item : items) CountIn(*table, item, sign);
}

void TLadderRowFigures::CountNumber(int row, int32_t place, int height, int sign) {
  if (place < 0 || Tables_.empty()) return;
  // Row numbers are not stored as items; they are made from the row index here, so a number
  // follows its position.
  const TItem item{static_cast<uint8_t>(TCellTextKind::RowNumber), 0, place, Inks_.Number(row)};
  for (auto &table : Tables_)
    if (table->Height == height) CountIn(*table, item, sign);
}

void TLadderRowFigures::CountRow(int row, int sign) {
  const auto r = static_cast<std::size_t>(row);
  Count(Margins_[r].Items, Heights_[r], sign);
  Count(Ladders_[r].Items, Heights_[r], sign);
  CountNumber(row, Margins_[r].NumberPlace, Heights_[r], sign);
}

void TLadderRowFigures::KnowWidths() {
  if (WidthsKnown_) return;
  Widths_.resize(static_cast<std::size_t>(std::max(Grid_.ColCount(), 0)));
  for (std::size_t col = 0; col < Widths_.size(); ++col) Widths_[col] = Grid_.ColWidth(static_cast<int>(col));
  WidthsKnown_ = true;
}

const TLadderRowFigures::TCounts &TLadderRowFigures::SizeCounts(const QSize &size, const QPaintDevice *device) {
  const int dpi = device ? device->logicalDpiY() : 0;
  // A cached sum is reused only while Version_ is unchanged.
  for (const TSizeCounts &counts : SizeCounts_)
    if (counts.Width == size.width() && counts.Height == size.height() && counts.Dpi == dpi && counts.Version == Version_)
      return counts.Counts;
  KnowWidths();
  // The columns of that width whose counts at that size are not known yet are counted in one
  // look at the rows.
  // The counts of the columns that are of that width now (a column's counts at a width it had
  // before are kept, not summed).
  std::vector<TTextTable *> tables(Widths_.size(), nullptr);
  for (auto &table : Tables_) {
    const auto col = static_cast<std::size_t>(table->Col);
    if (table->Width == size.width() && table->Height == size.height() && table->Dpi == dpi && col < tables.size() &&
        Widths_[col] == size.width())
      tables[col] = table.get();
  }
  std::vector<TTextTable *> added(Widths_.size(), nullptr);
  bool adding = false;
  for (std::size_t col = 0; col < Widths_.size(); ++col) {
    if (Widths_[col] != size.width() || tables[col]) continue;
    // A column keeps its counts at a few sizes; the one worked out first goes.
    const auto same = [col](const auto &table) { return static_cast<std::size_t>(table->Col) == col; };
    // When a column already holds MostTables tables, its oldest one goes.
    if (static_cast<std::size_t>(std::count_if(Tables_.begin(), Tables_.end(), same)) >= MostTables)
      Tables_.erase(std::find_if(Tables_.begin(), Tables_.end(), same));
    auto table = std::make_unique<TTextTable>();
    table->Col = static_cast<int>(col);
    table->Width = size.width();
    table->Height = size.height();
    table->Dpi = dpi;
    tables[col] = added[col] = table.get();
    Tables_.push_back(std::move(table));
    adding = true;
  }
  // One pass over the rows of that height fills only the new tables; the existing ones are kept
  // current by the change notices.
  if (adding) {
    Inks_.Prepare(device);
    const auto countIn = [&](const TItem &item) {
      if (item.Col < added.size() && added[item.Col]) CountIn(*added[item.Col], item, +1);
    };
    for (std::size_t r = 0; r < Heights_.size(); ++r) {
      if (Heights_[r] != size.height()) continue;
      for (const TItem &item : Margins_[r].Items) countIn(item);
      for (const TItem &item : Ladders_[r].Items) countIn(item);
      if (const int32_t place = Margins_[r].NumberPlace; place >= 0)
        countIn({static_cast<uint8_t>(TCellTextKind::RowNumber), 0, place, Inks_.Number(static_cast<int>(r))});
    }
  }
  TSizeCounts sum;
  sum.Width = size.width();
  sum.Height = size.height();
  sum.Dpi = dpi;
  sum.Version = Version_;
  // Example: column widths 40, 60, 60 asked at 60 wide sum columns 1 and 2 only; column 0's tables
  // are kept but not summed.
  for (const TTextTable *table : tables)
    if (table)
      for (std::size_t kind = 0; kind < sum.Counts.size(); ++kind)
        for (std::size_t i = 0; i < Sizes; ++i) sum.Counts[kind][i] += table->Counts[kind][i];
  const auto old = std::find_if(SizeCounts_.begin(), SizeCounts_.end(), [&](const TSizeCounts &counts) {
    return counts.Width == sum.Width && counts.Height == sum.Height && counts.Dpi == sum.Dpi;
  });
  // An older sum of the same size is replaced, and the list stays bounded by dropping its oldest
  // entry.
  if (old != SizeCounts_.end()) SizeCounts_.erase(old);
  if (SizeCounts_.size() >= MostTables) SizeCounts_.erase(SizeCounts_.begin());
  SizeCounts_.push_back(sum);
  // The reference stays valid until the next call changes SizeCounts_.
  return SizeCounts_.back().Counts;
}

TLadderRowFigures::TBlockTable &TLadderRowFigures::BlockTable(const TMotorBlockGeometryKey &geometry) {
  for (auto &table : BlockTables_)
    if (table->Geometry == geometry) return *table;
  auto table = std::make_unique<TBlockTable>();
  table->Geometry = geometry;
  for (std::size_t r = 0; r < Heights_.size(); ++r) {
    if (Heights_[r] != geometry.Height) continue;
    for (const TItem &item : Margins_[r].Items) CountIn(*table, item, +1);
    for (const TItem &item : Ladders_[r].Items) CountIn(*table, item, +1);
  }
  // The returned reference points into a unique_ptr, so it survives the vector growing, until the
  // table is dropped.
  if (BlockTables_.size() >= MostTables) BlockTables_.erase(BlockTables_.begin());
  BlockTables_.push_back(std::move(table));
  return *BlockTables_.back();
}

void TLadderRowFigures::Shift(std::set<int> &rows, int from, int by) {
  // Rows from from on are copied out before reinserting, since inserting shifted values while
  // walking the set would meet them again.
  std::vector<int> moved(rows.lower_bound(from), rows.end());
  rows.erase(rows.lower_bound(from), rows.end());
  for (const int row : moved) rows.insert(row + by);
}

// ---- what the drawing asks -------------------------------------------------------------------------

int TLadderRowFigures::HalfPoints(TCellTextKind kind, const QSize &size, const QPaintDevice *device) {
  // Flushing first makes the counts reflect every notice told so far.
  Flush();
  const auto &counts = SizeCounts(size, device)[static_cast<std::size_t>(kind)];
  // The first filled slot is the smallest size any text of the kind takes: slots 0 to 3 empty and
  // slot 4 holding 2 give Smallest + 4, and when those two go the next filled slot answers without
  // measuring.
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] > 0) return TTextInks::Smallest + static_cast<int>(i);
  return 0;
}

TMotorBlockSizes TLadderRowFigures::BlockSizes(const TMotorBlockGeometryKey &geometry) {
  Flush();
  const TBlockTable &table = BlockTable(geometry);
  TMotorBlockSizes sizes{};
  for (std::size_t line = 0; line < sizes.size(); ++line)
    for (int halfPoints = 1; halfPoints < BlockSlots; ++halfPoints)
      if (table.Counts[line][static_cast<std::size_t>(halfPoints)] > 0) {
        sizes[line] = halfPoints;
        break;
      }
  return sizes;
}

std::vector<int> TLadderRowFigures::PreviewRows() {
  Flush();
  // A row can be in both sets; the set union sorts and removes duplicates.
  std::set<int> rows = MarginPreviews_;
  rows.insert(LadderPreviews_.begin(), LadderPreviews_.end());
  return {rows.begin(), rows.end()};
}
