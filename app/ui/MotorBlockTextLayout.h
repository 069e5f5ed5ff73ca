#pragma once
// Where the texts of a motor-command block stand in its row. The block's box fills the last
// three cells of the row; each of them carries the block's description and, for the motion
// command and the microstepping, the register setting, and writes its own text (the box's
// mnemonic or operand). From top to bottom: the description, from 10 pixels into the block's
// first cell across the block; the setting below it at the same left edge; at the bottom each
// cell's own text, 10 pixels into its cell (where wide columns take the box's left line
// further in, the texts of the first cell start a pixel right of it). The texts start at the
// sizes the cells are written in on rows of 45 pixels and get smaller, half a point at a time
// and the description first, until each fits its width and the three fit the row one below
// the other: every line whole inside the row, apart from the others, its letters between the
// lines of the box's frame. What is left of the height is shared out around them, so that the
// spacing follows the row. The screen and the printout measure the fonts on their own paint
// device; every cell of a block works out the same layout.
#include <QFont>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <map>
#include <memory>

class QFontMetrics;
class QPaintDevice;

inline constexpr int MotorBlockCells = 3;

struct TMotorBlockTexts {
  QString Description;
  QString Setting; // empty for most registers
  std::array<QString, MotorBlockCells> CellTexts;
};

struct TMotorBlockGeometry {
  std::array<QRect, MotorBlockCells> Cells; // the block's cells, left to right in one row
  // What the box's frame lines leave free: the letters stay within its rows, the texts keep a
  // pixel clear of its left and right edges.
  QRect Inside;
};

// The font sizes the texts start at, and the smallest they get, in points.
struct TMotorBlockFontSizes {
  int Description = 11;
  int Setting = 8;
  int CellText = 8;
  int Smallest = 4;
};

struct TPlacedText {
  QString Text;
  QFont Font;
  QPoint Origin; // the top left of the text's line, where it is written
  // All the text takes: its width and its line height from the origin, and its letters where
  // they reach further; empty when there is no text.
  QRect Box;
};

// The sizes a block's lines are written in, in half points (0 for a line left out), in the
// order description, setting, cells' texts.
using TMotorBlockSizes = std::array<int, 3>;

struct TMotorBlockTextLayout {
  QRect Block; // the block's three cells together
  TPlacedText Description;
  TPlacedText Setting;
  std::array<TPlacedText, MotorBlockCells> CellTexts;
  // True when every text is placed whole; false when a text was left out (an empty Text)
  // because even the smallest sizes left it wider than its room or the lines taller than the
  // row.
  bool Fits = false;
  TMotorBlockSizes Sizes{}; // the sizes the lines are written in
};

// Measurements of texts in one font at half-point sizes on one paint device's resolution, each
// taken once and kept: the blocks of a diagram are laid out again at every zoom step, mostly
// with texts measured before.
class TTextMeasures {
public:
  // Past most texts measured at a size, that size's measures start again rather than grow.
  TTextMeasures(const QFont &font, const QPaintDevice *device, int most = 100000);
  ~TTextMeasures();
  TTextMeasures(const TTextMeasures &) = delete;
  TTextMeasures &operator=(const TTextMeasures &) = delete;
  const QFontMetrics &Metrics(int halfPoints);
  // The width a text takes: its advance, or its letters where they reach further.
  int Width(const QString &text, int halfPoints);
  // Its letters' rectangle (tightBoundingRect) from the line's origin on the baseline.
  QRect Tight(const QString &text, int halfPoints);
  // The texts measured and kept, over all sizes.
  int Kept() const;

private:
  struct TMeasured {
    int Width = -1;
    bool HasTight = false;
    QRect Tight;
  };
  TMeasured &Measured(const QString &text, int halfPoints);

  QFont Font_; // made for the device: it keeps the resolution
  int Most_;
  std::map<int, std::unique_ptr<QFontMetrics>> Metrics_;
  std::map<int, QHash<QString, TMeasured>> Texts_; // by size
};

// font gives the family of all three texts. Where the lines do not fit the row one below the
// other at the smallest sizes, the setting is left out, then the cells' texts, then the
// description; a text wider than its room at the smallest size is left out. With most, no
// line is written larger than the sizes given there, so that blocks side by side write each
// kind of text in one size.
TMotorBlockTextLayout LayoutMotorBlockTexts(const TMotorBlockTexts &texts, const TMotorBlockGeometry &geometry,
                                            const QFont &font, const TMotorBlockFontSizes &sizes,
                                            const QPaintDevice *device, const TMotorBlockSizes *most = nullptr,
                                            TTextMeasures *measures = nullptr);
