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
#include <QPoint>
#include <QRect>
#include <QString>
#include <string_view>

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

// The largest size in half points from start down to smallest at which the text's letters fit
// the place; 0 when none does (and for an empty text).
int FittingHalfPoints(const QString &text, const QRect &place, const QFont &font, int start, int smallest,
                      const QPaintDevice *device);

enum class TAlign { Top, Middle, Bottom };

// Writes the text at that size inside the place: across, centred on centreX where it fits
// there, else as near as it fits (or from the place's left edge when centreX is below it);
// down, as aligned. Nothing when the text does not fit the place at that size.
void WriteInPlace(QPainter &painter, const QString &text, const QRect &place, QFont font, int halfPoints,
                  int centreX, TAlign align);
