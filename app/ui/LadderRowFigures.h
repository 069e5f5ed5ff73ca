#pragma once
// What the drawing of the ladder diagram needs to know of every row, kept up to date from what
// changed, so that neither a change, nor a preview, nor a zoom step looks at the whole diagram
// again: the texts of each row's cells (by number, with the shape of their places), each kind
// of text's common size at each cell size the drawing asks for, the motor-command blocks'
// common sizes, and the rows whose cells hold a preview.
//
// One size per kind of text at a cell size over the whole diagram: the smallest of the sizes the
// texts of that kind in cells of that size each take, a text's size being the largest from its
// kind's start down to the smallest at which its letters fit its place (a text that fits at none
// is left out and counts not). For each cell size asked for, the figures count the texts of
// each kind at each size, column by column (a column's counts stay known at the widths it had
// before); a change takes its rows' texts out of the counts and puts their new
// ones in, so that a text added lowers its kind's size at most to its own, and when the text
// that held a size down goes, the size is the next one counted, nothing measured again. The
// blocks' common sizes are counted the same way, a block's lines each at the size it takes on
// its own.
//
// The page tells what changed: a row's cells (RowChanged, before or after the change), the row
// count, the columns, a row's height, the columns' widths, rows moved (MoveRowsDown, RemoveRow,
// told after the diagram moved them). Everything it asks flushes what was told first.
#include <QFont>
#include <QRect>
#include <QSize>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "LadderCellTexts.h"
#include "MotorBlockLayouts.h"
#include "MotorBlockTextLayout.h"

class ILadderGrid;
class QPaintDevice;

// Far more than a diagram holds: past so many texts and blocks' texts given numbers, the
// numbers (of texts nobody writes any more, too) start again; the blocks' layouts and measures
// are kept up to their own bounds.
struct TLadderFigureBounds {
  int Texts = 200000;
  int Blocks = 50000;
  TMotorBlockLayouts::TBounds Layouts;
};

class TLadderRowFigures {
public:
  using TBounds = TLadderFigureBounds;
  // The cells' texts start at startPoints (the row and column numbers a point lower) and get no
  // smaller than TTextInks::Smallest; the blocks' texts take blockSizes.
  TLadderRowFigures(const ILadderGrid &grid, const QFont &font, int startPoints, TMotorBlockFontSizes blockSizes,
                    TBounds bounds = {});
  ~TLadderRowFigures();
  TLadderRowFigures(const TLadderRowFigures &) = delete;
  TLadderRowFigures &operator=(const TLadderRowFigures &) = delete;

  // ---- what changed --------------------------------------------------------------------------
  // A cell of the row may change or have changed (its text or any of its layers).
  void RowChanged(int row);
  // Anything may have changed.
  void AllChanged();
  // The grid has that many rows now: rows were added or removed at its end.
  void RowCountChanged(int rows);
  // The row's height is now height.
  void RowHeightChanged(int row, int height);
  // A column's width changed.
  void ColumnWidthsChanged();
  // The diagram moved its rows (TLadderDiagram::MoveRowsDown and RemoveRow); told after the
  // move, with nothing else changed since the figures last flushed (Flush before the move).
  void RowsMovedDown(int row);
  void RowRemoved(int row);
  // Brings the figures up to date with what was told.
  void Flush();

  // ---- what the drawing asks ---------------------------------------------------------------------
  // The size in half points the texts of the kind take on cells of that size painted on the
  // device; 0 when none of them fits.
  int HalfPoints(TCellTextKind kind, const QSize &size, const QPaintDevice *device);
  // The sizes the blocks' lines take in cells of that geometry (Geometry of the blocks'
  // layouts): each line's smallest over the blocks in rows of that height; 0 where no block
  // writes the line.
  TMotorBlockSizes BlockSizes(const TMotorBlockGeometryKey &geometry);
  // The rows whose cells hold a preview (layer 4), in order.
  std::vector<int> PreviewRows();

  TTextInks &Inks() { return Inks_; }
  TMotorBlockLayouts &Blocks() { return Blocks_; }

private:
  // A text of a cell, or a block: its kind (a TCellTextKind, or BlockItem), column, the shape of
  // its place (the cell's kinds, column and caption) and its text's number.
  struct TItem {
    uint8_t Kind = 0;
    uint8_t Col = 0;
    int32_t Place = -1;
    int32_t Text = -1;
    friend bool operator==(const TItem &, const TItem &) = default;
  };
  static constexpr uint8_t BlockItem = CellTextKindCount;
  // What the two margin columns of a row hold, and what the other columns do: they move apart.
  struct TMarginFigures {
    std::vector<TItem> Items;
    int32_t NumberPlace = -1; // the place of the row number; -1 where none is written
    bool Preview = false;
    friend bool operator==(const TMarginFigures &, const TMarginFigures &) = default;
  };
  struct TLadderFigures {
    std::vector<TItem> Items;
    bool Preview = false;
    friend bool operator==(const TLadderFigures &, const TLadderFigures &) = default;
  };
  struct TPlaceShape {
    int32_t Kinds = 0;
    bool Rail = false;
    bool Caption = false;
    bool FirstRow = false;
    TCellTextKind Kind = TCellTextKind::Other;
  };
  static constexpr int Sizes = TTextInks::Largest - TTextInks::Smallest + 1;
  using TCounts = std::array<std::array<int, Sizes>, CellTextKindCount>;
  // The counts of one column's texts as if the column were of that width and every row of
  // that height held them: texts of each kind at each size (by half points from the smallest).
  // A column's counts at another width are kept, and kept up to date, while the column is of
  // another width (the row numbers' column gets wider and narrower as rows come and go).
  struct TTextTable {
    int Col = 0;
    int Width = 0;
    int Height = 0;
    int Dpi = 0;
    TCounts Counts{};
    std::vector<TCellTextPlaces> Places; // by place shape, at this size
    std::vector<char> PlacesKnown;
  };
  // The counts at one cell size: the sum of the counts of the columns of that width.
  struct TSizeCounts {
    int Width = 0;
    int Height = 0;
    int Dpi = 0;
    uint64_t Version = 0;
    TCounts Counts{};
  };
  // The counts of the blocks' lines at each size (by half points) in one geometry.
  static constexpr int BlockSlots = 64;
  struct TBlockTable {
    TMotorBlockGeometryKey Geometry;
    std::array<std::array<int, BlockSlots>, 3> Counts{};
  };

  void Compute(int row, TMarginFigures &margin, TLadderFigures &ladder);
  int32_t Place(const std::string &kinds, bool rail, bool caption, bool firstRow);
  const QRect &PlaceRect(TTextTable &table, const TItem &item);
  int OwnSize(TTextTable &table, const TItem &item);
  void CountIn(TTextTable &table, const TItem &item, int sign);
  void CountIn(TBlockTable &table, const TItem &item, int sign);
  // Counts the items (at a row of that height) in every table of that height.
  void Count(const std::vector<TItem> &items, int height, int sign);
  void CountNumber(int row, int32_t place, int height, int sign);
  void CountRow(int row, int sign);
  void Rebuild();
  void DropTables();
  void KnowWidths();
  const TCounts &SizeCounts(const QSize &size, const QPaintDevice *device);
  TBlockTable &BlockTable(const TMotorBlockGeometryKey &geometry);
  static void Shift(std::set<int> &rows, int from, int by);

  const ILadderGrid &Grid_;
  TBounds Bounds_;
  TTextInks Inks_;
  TMotorBlockLayouts Blocks_;
  int Start_;
  int NumberStart_;

  bool AllChanged_ = true;
  std::vector<int> Dirty_;
  std::vector<char> IsDirty_;
  int HeightChanges_ = 0;

  std::vector<TMarginFigures> Margins_;
  std::vector<TLadderFigures> Ladders_;
  std::vector<int> Heights_;
  std::set<int> MarginPreviews_;
  std::set<int> LadderPreviews_;
  std::vector<int> Widths_;
  bool WidthsKnown_ = false;

  std::vector<std::string> Kinds_;
  std::unordered_map<std::string, int32_t> KindIds_;
  std::vector<TPlaceShape> Places_;
  std::unordered_map<int64_t, int32_t> PlaceIds_;

  std::vector<std::unique_ptr<TTextTable>> Tables_;
  std::vector<TSizeCounts> SizeCounts_;
  uint64_t Version_ = 1; // counted up at every change of a table's counts
  std::vector<std::unique_ptr<TBlockTable>> BlockTables_;
};
