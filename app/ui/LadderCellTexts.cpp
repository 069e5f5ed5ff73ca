#include "LadderCellTexts.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "FormMainLadderPictures.h"
#include "LadderGridModel.h"

namespace {

QFont Sized(QFont font, int halfPoints) {
  font.setPointSizeF(halfPoints / 2.0);
  return font;
}

// The text's letters written with their line's top left at (0, 0): the advance or the
// letters' width where they reach further, and the letters' rows.
QRect InkOf(const QFontMetrics &metrics, const QString &text) {
  const QRect ink = metrics.tightBoundingRect(text);
  const int left = std::min(0, ink.left());
  const int right = std::max(metrics.horizontalAdvance(text), ink.right() + 1);
  return QRect(left, metrics.ascent() + ink.top(), right - left, ink.height());
}

// A rectangle from its first and last columns and rows, counted from the cell's top left.
QRect Inside(const QRect &cell, int left, int top, int right, int bottom) {
  return QRect(QPoint(cell.left() + left, cell.top() + top), QPoint(cell.left() + right, cell.top() + bottom));
}

} // namespace

TCellTextPlaces CellTextPlaces(std::string_view kinds, const QRect &rect, bool railColumn, bool caption, bool firstRow) {
  const TCellPlaces lines = LadderCellPlaces(rect.size());
  const int w = rect.width();
  const int h = rect.height();
  const bool vertical = LayerHasAnyKind(kinds, {"VLine1", "VLine2"});
  int left = railColumn ? lines.RailEnd + 1 : 1;
  if (vertical) left = std::max(left, lines.VerticalEnd + 1);
  TCellTextPlaces places;
  const bool instruction = LayerHasAnyKind(kinds, {"InstrStart", "InstrOperand1", "InstrOperand2", "InstrOperand3",
                                                   "InstrOperand4", "InstrEnd"});
  const bool bracket = LayerHasAnyKind(kinds, {"TransStart", "TransOperand1", "TransOperand2", "TransEnd"});
  if (LayerHasAnyKind(kinds, {"LD", "LDI", "OUT", "LDF", "LDP"})) {
    places.Kind = TCellTextKind::Contact;
    places.Text = Inside(rect, left, 1, w - 2, lines.SymbolTop - 2);
  } else if (instruction || bracket) {
    places.Kind = TCellTextKind::Box;
    const TBoxInside box = InstructionBoxInside(rect.size());
    int first = 1, last = w - 2, top = 1, bottom = h - 2;
    if (instruction) {
      top = box.FirstRow + 1;
      bottom = box.LastRow - 1;
      if (LayerHasKind(kinds, "InstrStart")) first = box.FirstColumn + 1;
      else first = 2; // right of the dotted separator
      if (LayerHasKind(kinds, "InstrEnd")) last = box.LastColumn - 1;
    } else {
      top = lines.BracketFirstRow + 1;
      bottom = lines.BracketLastRow - 1;
      if (LayerHasKind(kinds, "TransStart")) first = lines.BracketFirstColumn + 1;
      if (LayerHasKind(kinds, "TransEnd")) last = lines.BracketLastColumn - 1;
    }
    first = std::max(first, left);
    places.Text = Inside(rect, first, top, last, bottom);
    if (caption) {
      // The caption takes the lower half, the text the upper, a row apart.
      const int middle = (top + bottom) / 2;
      places.Text = Inside(rect, first, top, last, middle - 1);
      places.Caption = Inside(rect, first, middle + 1, last, bottom);
    }
  } else {
    places.Text = Inside(rect, left, 1, w - 2, h - 2);
    if (caption) {
      places.Text = Inside(rect, left, 1, w - 2, h / 2 - 1);
      places.Caption = Inside(rect, left, h / 2 + 1, w - 2, h - 2);
    }
  }
  if (firstRow && places.Kind == TCellTextKind::Other && !LayerHasKind(kinds, "INV"))
    places.ColumnNumber = Inside(rect, std::max(left, 5), 1, w - 2, lines.RungFirstRow - 2);
  return places;
}

// The fonts of one resolution, a size each, and the texts' letters at each size.
struct TTextInks::TResolution {
  static constexpr int Sizes = Largest - Smallest + 1;
  int Dpi = 0;
  std::array<QFont, Sizes> Fonts;
  std::array<std::unique_ptr<QFontMetrics>, Sizes> Metrics;
  std::vector<std::array<QRect, Sizes>> Inks; // by text id
  std::vector<uint16_t> Measured;             // by text id, a bit a size

  const QFontMetrics &MetricsAt(int halfPoints) {
    auto &metrics = Metrics[static_cast<std::size_t>(halfPoints - Smallest)];
    if (!metrics) metrics = std::make_unique<QFontMetrics>(Fonts[static_cast<std::size_t>(halfPoints - Smallest)]);
    return *metrics;
  }
};

TTextInks::TTextInks(QFont font) : Font_(std::move(font)) {}
TTextInks::~TTextInks() = default;

int TTextInks::Intern(const std::string &text) {
  const auto [at, added] = Ids_.try_emplace(text, static_cast<int>(Texts_.size()));
  if (added) Texts_.push_back(QString::fromStdString(text));
  return at->second;
}

int TTextInks::Number(int n) {
  if (n < 0) return Intern(std::to_string(n));
  if (static_cast<std::size_t>(n) >= Numbers_.size()) Numbers_.resize(static_cast<std::size_t>(n) + 1, -1);
  int &id = Numbers_[static_cast<std::size_t>(n)];
  if (id < 0) id = Intern(std::to_string(n));
  return id;
}

void TTextInks::Clear() {
  Texts_.clear();
  Ids_.clear();
  Numbers_.clear();
  for (auto &resolution : Resolutions_) {
    resolution->Inks.clear();
    resolution->Measured.clear();
  }
}

void TTextInks::Prepare(const QPaintDevice *device) { At(device); }

TTextInks::TResolution &TTextInks::At(int dpi) {
  for (auto &resolution : Resolutions_)
    if (resolution->Dpi == dpi) return *resolution;
  // Not prepared: the screen's resolution is the best guess there is.
  return At(static_cast<const QPaintDevice *>(nullptr));
}

TTextInks::TResolution &TTextInks::At(const QPaintDevice *device) {
  const int dpi = device ? device->logicalDpiY() : 0;
  for (auto &resolution : Resolutions_)
    if (resolution->Dpi == dpi) return *resolution;
  auto resolution = std::make_unique<TResolution>();
  resolution->Dpi = dpi;
  // A font made for the device keeps its resolution; its metrics need the device no more.
  const QFont onDevice = device ? QFont(Font_, device) : Font_;
  for (int halfPoints = Smallest; halfPoints <= Largest; ++halfPoints)
    resolution->Fonts[static_cast<std::size_t>(halfPoints - Smallest)] = Sized(onDevice, halfPoints);
  Resolutions_.push_back(std::move(resolution));
  return *Resolutions_.back();
}

QRect TTextInks::Ink(int id, int halfPoints, int dpi) {
  if (halfPoints < Smallest || halfPoints > Largest || id < 0 || id >= Count()) return {};
  TResolution &resolution = At(dpi);
  const auto index = static_cast<std::size_t>(id);
  if (resolution.Inks.size() <= index) {
    resolution.Inks.resize(Texts_.size());
    resolution.Measured.resize(Texts_.size(), 0);
  }
  const auto bit = static_cast<uint16_t>(1u << (halfPoints - Smallest));
  QRect &ink = resolution.Inks[index][static_cast<std::size_t>(halfPoints - Smallest)];
  if (!(resolution.Measured[index] & bit)) {
    ink = InkOf(resolution.MetricsAt(halfPoints), Texts_[index]);
    resolution.Measured[index] |= bit;
  }
  return ink;
}

void TTextInks::Write(QPainter &painter, int id, const QRect &place, int halfPoints, int centreX, TAlign align) {
  TResolution &resolution = At(painter.device());
  // No ink at no size, for no text or for one without letters: nothing to write.
  const QRect ink = Ink(id, halfPoints, resolution.Dpi);
  if (ink.isEmpty() || !InkFits(ink, place)) return;
  // Where the letters' rectangle goes, then the line's top left from it.
  const int left = std::clamp(centreX - ink.width() / 2, place.left(), place.right() + 1 - ink.width());
  int top = place.top();
  if (align == TAlign::Middle) top = place.top() + (place.height() - ink.height()) / 2;
  if (align == TAlign::Bottom) top = place.bottom() + 1 - ink.height();
  painter.setFont(resolution.Fonts[static_cast<std::size_t>(halfPoints - Smallest)]);
  painter.drawText(left - ink.left(), top - ink.top() + resolution.MetricsAt(halfPoints).ascent(),
                   Texts_[static_cast<std::size_t>(id)]);
}
