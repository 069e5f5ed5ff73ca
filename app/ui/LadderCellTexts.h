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
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

enum class TAlign { Top, Middle, Bottom };

// Whether letters of that rectangle fit the place.
inline bool InkFits(const QRect &ink, const QRect &place) {
  return ink.width() <= place.width() && ink.height() <= place.height();
}

// The letters' rectangles of the cells' texts, the texts written where the drawing asks for
// them. A diagram has thousands of texts, mostly the same few (operands, mnemonics) and the row
// numbers, and the drawing needs their letters at every change and every zoom step: each text
// has a number, and its letters are measured once at each size on each resolution and kept by
// that number and size.
class TTextInks {
public:
  // The sizes a cell text is measured and written at, in half points.
  static constexpr int Smallest = 8;
  static constexpr int Largest = 18;

  // All texts in the family and weight of font.
  explicit TTextInks(QFont font);
  ~TTextInks();
  TTextInks(const TTextInks &) = delete;
  TTextInks &operator=(const TTextInks &) = delete;

  // The number of the text, the same for the same text as long as the numbers are kept.
  int Intern(const std::string &text);
  // The number of the text of a row or a column number.
  int Number(int n);
  const QString &Text(int id) const { return Texts_[static_cast<std::size_t>(id)]; }
  int Count() const { return static_cast<int>(Texts_.size()); }
  // Every number given up (the numbers of texts nobody writes any more pile up).
  void Clear();

  // The device's resolution is known from now on: the texts' letters at that resolution need
  // the device no more.
  void Prepare(const QPaintDevice *device);
  // The text's letters written with their line's top left at (0, 0), at that size on a device
  // of that resolution (one prepared before): the advance or the letters' width where they
  // reach further, and the letters' rows.
  QRect Ink(int id, int halfPoints, int dpi);
  // Writes the text at that size inside the place: across, centred on centreX where it fits
  // there, else as near as it fits (or from the place's left edge when centreX is below it);
  // down, as aligned. Nothing when halfPoints is 0 or the text does not fit the place.
  void Write(QPainter &painter, int id, const QRect &place, int halfPoints, int centreX, TAlign align);

private:
  struct TResolution;
  TResolution &At(const QPaintDevice *device);
  TResolution &At(int dpi);

  QFont Font_;
  std::vector<QString> Texts_;
  std::unordered_map<std::string, int> Ids_;
  std::vector<int> Numbers_; // ids by number, -1 while not given
  std::vector<std::unique_ptr<TResolution>> Resolutions_;
};

