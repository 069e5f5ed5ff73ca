#include "LadderCellTexts.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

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

bool Fits(const QRect &ink, const QRect &place) { return ink.width() <= place.width() && ink.height() <= place.height(); }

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

QRect TTextInkCache::Ink(const QFontMetrics &metrics, const QFont &font, int halfPoints, int dpi, const QString &text) {
  // Far more than a diagram's texts: past it the cache starts again rather than grow.
  constexpr qsizetype MostInks = 200000;
  const QString key = font.key() + QChar(0x1F) + QString::number(halfPoints) + QChar(0x1F) + QString::number(dpi) +
                      QChar(0x1F) + text;
  if (const auto found = Inks_.constFind(key); found != Inks_.constEnd()) return *found;
  if (Inks_.size() >= MostInks) Inks_.clear();
  return *Inks_.insert(key, InkOf(metrics, text));
}

TCommonFittingSize::TCommonFittingSize(const QFont &font, int start, int smallest, const QPaintDevice *device,
                                       TTextInkCache &inks)
    : Font_(font), Start_(start), Smallest_(smallest), Device_(device), Inks_(&inks),
      Metrics_(static_cast<size_t>(std::max(start - smallest + 1, 0))) {}

TCommonFittingSize::TCommonFittingSize(TCommonFittingSize &&) noexcept = default;
TCommonFittingSize::~TCommonFittingSize() = default;

bool TCommonFittingSize::FitsAt(const QString &text, const QRect &place, int halfPoints) {
  auto &metrics = Metrics_[static_cast<size_t>(Start_ - halfPoints)];
  if (!metrics) metrics = std::make_unique<QFontMetrics>(Sized(Font_, halfPoints), Device_);
  return Fits(Inks_->Ink(*metrics, Font_, halfPoints, Device_ ? Device_->logicalDpiY() : 0, text), place);
}

void TCommonFittingSize::Add(const QString &text, const QRect &place) {
  if (text.isEmpty() || place.isEmpty()) return;
  // Fitting at the common size, its own largest size is no smaller.
  if (Common_ > 0 && FitsAt(text, place, Common_)) return;
  for (int halfPoints = Start_; halfPoints >= Smallest_; --halfPoints)
    if (FitsAt(text, place, halfPoints)) {
      Common_ = Common_ > 0 ? std::min(Common_, halfPoints) : halfPoints;
      return;
    }
}

void WriteInPlace(QPainter &painter, const QString &text, const QRect &place, QFont font, int halfPoints,
                  int centreX, TAlign align) {
  if (text.isEmpty() || halfPoints <= 0) return;
  font = Sized(font, halfPoints);
  const QFontMetrics metrics(font, painter.device());
  const QRect ink = InkOf(metrics, text);
  if (!Fits(ink, place)) return;
  // Where the letters' rectangle goes, then the line's top left from it.
  const int left = std::clamp(centreX - ink.width() / 2, place.left(), place.right() + 1 - ink.width());
  int top = place.top();
  if (align == TAlign::Middle) top = place.top() + (place.height() - ink.height()) / 2;
  if (align == TAlign::Bottom) top = place.bottom() + 1 - ink.height();
  painter.setFont(font);
  painter.drawText(left - ink.left(), top - ink.top() + metrics.ascent(), text);
}
