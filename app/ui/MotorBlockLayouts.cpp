/*
 * Turns block texts into numbers and cell sizes into geometry ids, and keeps one set of text
 * measures per resolution plus two result caches: the sizes a block takes laid out on its own, and
 * its layout capped by given sizes. Geometry must come before OwnSizes or Layout, because LayOut
 * looks up the measures that Geometry registered for the key's resolution. Clear drops the texts,
 * their numbers and both caches, but keeps the geometry ids and the measures. Layouts start at x
 * 0, and Moved shifts them to where the block is painted.
 */
#include "MotorBlockLayouts.h"

#include <QPaintDevice>
#include <QRect>
#include <utility>

#include "FormMainLadderPictures.h"

namespace {

// How many of a block's texts its layout writes.
int ShownTexts(const TMotorBlockTextLayout &layout) {
  // Each bool adds 0 or 1: a description and one cell text count 2.
  int shown = !layout.Description.Text.isEmpty() + !layout.Setting.Text.isEmpty();
  for (const TPlacedText &placed : layout.CellTexts) shown += !placed.Text.isEmpty();
  return shown;
}

} // namespace

TMotorBlockLayouts::TMotorBlockLayouts(QFont font, TMotorBlockFontSizes sizes, TBounds bounds)
    : Font_(std::move(font)), Sizes_(sizes), Bounds_(bounds) {}
TMotorBlockLayouts::~TMotorBlockLayouts() = default;

int TMotorBlockLayouts::KeptMeasures() const {
  int kept = 0;
  for (const auto &[dpi, measures] : Measures_) kept += measures->Kept();
  return kept;
}

int TMotorBlockLayouts::Intern(const std::string &description, const std::string &setting,
                               const std::array<std::string, MotorBlockCells> &cellTexts) {
  // Each text after its length: no two blocks' texts give the same key.
  std::string key;
  // "ab" then "c" gives 2:ab1:c, while "a" then "bc" gives 1:a2:bc, so the same characters split
  // differently stay apart.
  const auto add = [&key](const std::string &text) {
    key += std::to_string(text.size());
    key += ':';
    key += text;
  };
  add(description);
  add(setting);
  for (const std::string &text : cellTexts) add(text);
  // The offered number is the next index into Texts_ and is only taken for a new key, so numbers
  // stay positions in Texts_ and repeated texts get their first number.
  const auto [at, added] = Ids_.try_emplace(std::move(key), static_cast<int>(Texts_.size()));
  if (added) {
    TMotorBlockTexts texts{QString::fromStdString(description), QString::fromStdString(setting), {}};
    for (std::size_t i = 0; i < MotorBlockCells; ++i) texts.CellTexts[i] = QString::fromStdString(cellTexts[i]);
    Texts_.push_back(std::move(texts));
  }
  return at->second;
}

// Geometries_ and Measures_ survive, so geometry keys stay usable; text numbers restart at 0, and
// older numbers no longer name the same texts.
void TMotorBlockLayouts::Clear() {
  Texts_.clear();
  Ids_.clear();
  Own_.clear();
  Layouts_.clear();
}

TMotorBlockGeometryKey TMotorBlockLayouts::Geometry(int height, const std::array<int, MotorBlockCells> &widths,
                                                    const QPaintDevice *device) {
  // A null device gives resolution 0, and its measures use the font as given.
  TMotorBlockGeometryKey key{height, device ? device->logicalDpiY() : 0, widths};
  // Measures are made once per resolution; every geometry at that resolution shares them.
  if (!Measures_.count(key.Dpi)) Measures_.emplace(key.Dpi, std::make_unique<TTextMeasures>(Font_, device, Bounds_.MeasuredTexts));
  return key;
}

int TMotorBlockLayouts::GeometryId(const TMotorBlockGeometryKey &geometry) {
  // Ids follow insertion order and are never removed, so the size before insertion is the new id.
  return Geometries_.try_emplace(geometry, static_cast<int>(Geometries_.size())).first->second;
}

// A cache is emptied whole once it reaches the bound, not trimmed: with 100000, the call after the
// 100000th entry starts it again.
void TMotorBlockLayouts::KeepFew() {
  if (Own_.size() >= Bounds_.Layouts) Own_.clear();
  if (Layouts_.size() >= Bounds_.Layouts) Layouts_.clear();
}

TMotorBlockTextLayout TMotorBlockLayouts::LayOut(int texts, const TMotorBlockGeometryKey &geometry,
                                                 const TMotorBlockSizes *most) {
  TMotorBlockGeometry cells;
  int x = 0;
  // Cells are laid left to right from x 0: widths {30, 40, 50} at height 45 give x 0, 30 and 70.
  for (std::size_t i = 0; i < MotorBlockCells; ++i) {
    cells.Cells[i] = QRect(x, 0, geometry.Widths[i], geometry.Height);
    x += geometry.Widths[i];
  }
  // The block's cells are the box's: the texts keep a row clear of its top and bottom lines,
  // unless only the rows next to the lines leave room for more of them.
  const QRect inside = BoxFrameInside(cells.Cells.front(), cells.Cells.back());
  cells.Inside = inside.adjusted(0, 1, 0, -1);
  // at throws for a resolution that Geometry never registered.
  TTextMeasures *measures = Measures_.at(geometry.Dpi).get();
  const TMotorBlockTexts &blockTexts = Texts_.at(static_cast<std::size_t>(texts));
  // No device is passed because the measures already carry the resolution.
  const TMotorBlockTextLayout apart = LayoutMotorBlockTexts(blockTexts, cells, Font_, Sizes_, nullptr, most, measures);
  if (apart.Fits) return apart;
  cells.Inside = inside;
  TMotorBlockTextLayout close = LayoutMotorBlockTexts(blockTexts, cells, Font_, Sizes_, nullptr, most, measures);
  // On a tie the spaced layout is kept; the close one wins only by showing more texts, for example
  // 3 against 2.
  return ShownTexts(close) > ShownTexts(apart) ? close : apart;
}

TMotorBlockSizes TMotorBlockLayouts::OwnSizes(int texts, const TMotorBlockGeometryKey &geometry) {
  KeepFew();
  const std::pair<int, int> key{texts, GeometryId(geometry)};
  if (const auto found = Own_.find(key); found != Own_.end()) return found->second;
  // No cap is passed, so the sizes are those the block reaches on its own.
  return Own_.emplace(key, LayOut(texts, geometry, nullptr).Sizes).first->second;
}

const TMotorBlockTextLayout &TMotorBlockLayouts::Layout(int texts, const TMotorBlockGeometryKey &geometry,
                                                        const TMotorBlockSizes &most) {
  KeepFew();
  const std::pair<int, int> key{texts, GeometryId(geometry)};
  auto found = Layouts_.find(key);
  // A kept layout is reused only when it was made under the same cap; otherwise it is worked out
  // again and replaced in place, so each texts–geometry pair has one entry.
  if (found != Layouts_.end() && found->second.Most == most) return found->second.Layout;
  TKept kept{most, LayOut(texts, geometry, &most)};
  if (found != Layouts_.end()) found->second = std::move(kept);
  else found = Layouts_.emplace(key, std::move(kept)).first;
  // The reference points into Layouts_: a later call with another cap overwrites it, and Clear or
  // KeepFew emptying the cache destroys it.
  return found->second.Layout;
}

TMotorBlockTextLayout Moved(TMotorBlockTextLayout layout, int dx, int dy) {
  layout.Block.translate(dx, dy);
  const auto move = [&](TPlacedText &placed) {
    placed.Origin += QPoint(dx, dy);
    // An absent text keeps its null Box rather than gaining a moved one.
    if (!placed.Box.isNull()) placed.Box.translate(dx, dy);
  };
  move(layout.Description);
  move(layout.Setting);
  for (TPlacedText &placed : layout.CellTexts) move(placed);
  return layout;
}
