#pragma once
// Where the texts of a ladder cell stand that is no motor-command block, and how large they are
// written: each text's letters inside its place, a pixel clear of the cell's pictures and of
// the other texts, or the text left out where even the smallest size does not fit its place.
//   contact and coil: the operand above the symbol, right of a rail or a vertical line;
//   instruction box: the mnemonic or operand between the frame lines (a contact-type
//     instruction's between its brackets' arms), the register caption below it;
//   row 0: the grey column number in the top left, above the rung, in cells without a
//     contact, coil, box or inversion;
//   any other cell: the text inside the cell.
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <string_view>
#include <vector>

class QFontMetrics;
class QPaintDevice;
class QPainter;

enum class TCellTextKind { Contact, Box, Caption, ColumnNumber, RowNumber, Other };
inline constexpr int CellTextKindCount = 6;

struct TCellTextPlaces {
  TCellTextKind Kind = TCellTextKind::Other; // of the cell's own text
  QRect Text;
  QRect Caption;      // empty when the cell has no caption
  QRect ColumnNumber; // empty where no column number is written
};

// The places in the cell rect (whose layer 0 holds kinds) for its column: the rail's column and
// whether the cell has a caption and is in row 0.
TCellTextPlaces CellTextPlaces(std::string_view kinds, const QRect &rect, bool railColumn, bool caption, bool firstRow);

// The one size in half points that a kind of text takes: the smallest of the sizes each text
// of that kind fits its place at, each text's size being the largest from start down to smallest
// at which its letters fit (a text that fits at none, or an empty one, is left out and counts
// not). A diagram has thousands of such texts: each is measured once at the size found so far
// (a text that fits there takes no smaller one) and searched only when it does not, with one
// font metrics a size.
// The letters' rectangles of texts already measured, by font, size and resolution: the same
// texts (row numbers, operands) are measured again at every change of the diagram.
class TTextInkCache {
public:
  QRect Ink(const QFontMetrics &metrics, const QFont &font, int halfPoints, int dpi, const QString &text);

private:
  QHash<QString, QRect> Inks_;
};

class TCommonFittingSize {
public:
  TCommonFittingSize(const QFont &font, int start, int smallest, const QPaintDevice *device, TTextInkCache &inks);
  TCommonFittingSize(TCommonFittingSize &&) noexcept;
  ~TCommonFittingSize();
  void Add(const QString &text, const QRect &place);
  int HalfPoints() const { return Common_; } // 0 while no text fits

private:
  bool FitsAt(const QString &text, const QRect &place, int halfPoints);

  QFont Font_;
  int Start_;
  int Smallest_;
  const QPaintDevice *Device_;
  TTextInkCache *Inks_;
  int Common_ = 0;
  std::vector<std::unique_ptr<QFontMetrics>> Metrics_; // by start - halfPoints
};

enum class TAlign { Top, Middle, Bottom };

// Writes the text at that size inside the place: across, centred on centreX where it fits
// there, else as near as it fits (or from the place's left edge when centreX is below it);
// down, as aligned. Nothing when the text does not fit the place at that size.
void WriteInPlace(QPainter &painter, const QString &text, const QRect &place, QFont font, int halfPoints,
                  int centreX, TAlign align);
