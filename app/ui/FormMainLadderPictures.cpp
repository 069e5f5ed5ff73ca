#include "FormMainLadderPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int W = LadderPictureWidth;
constexpr int H = LadderPictureHeight;
constexpr int Y = LadderPictureRungY;

// Contact plates and the coil sit in the middle of the cell, below the operand text.
constexpr int PlateLeft = 27;
constexpr int PlateRight = 43;
constexpr int PlateTop = 21;
constexpr int PlateBottom = 40;
// Instruction boxes fill the cell's height but for a small margin.
constexpr int BoxTop = 5;
constexpr int BoxBottom = 45;
constexpr int BoxLeft = 6;
constexpr int BoxRight = 63;
// Every picture's straight lines are this wide in the picture; a line at y covers the rows
// y - 1 and y (the columns x - 1 and x), and it reaches a pixel beyond its ends.
constexpr int PenWidth = 2;

// One axis of a cell: where a picture coordinate falls in the cell's pixels.
struct TAxis {
  int Size = 0;        // the cell's pixels
  int PictureSize = 1; // the picture's
  int At(double v) const { return static_cast<int>(std::lround(v * Size / PictureSize)); }
  // The pixels from..to of the picture cover in the cell, [first, end): at least one, inside.
  std::pair<int, int> Band(double from, double to) const {
    const int first = std::clamp(At(from), 0, std::max(0, Size - 1));
    return {first, std::clamp(At(to), first + 1, std::max(first + 1, Size))};
  }
  // The pixels a line at v covers across this axis: as many for every line of the cell.
  std::pair<int, int> Line(double v) const {
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<double>(PenWidth) * Size / PictureSize)));
    const int first = std::clamp(At(v - PenWidth / 2), 0, std::max(0, Size - width));
    return {first, std::min(first + width, std::max(1, Size))};
  }
};

// A picture painted onto a cell of any size: the straight lines are whole pixels at least one
// wide, at the same pixels in every cell of that size, so that a rung, a rail or a frame runs
// on from one cell into the next; the slanted lines and the arcs are drawn scaled, smoothed.
class TCanvas {
public:
  TCanvas(QPainter &p, const QRect &cell, const QColor &ink, bool separators, TBoxCell box)
      : P_(p), Cell_(cell), Ink_(ink), Separators_(separators), Box_(box), X_{cell.width(), W}, Y_{cell.height(), H} {}

  void Line(int x1, int y1, int x2, int y2) {
    if (x1 == x2 || y1 == y2) return Straight(x1, y1, x2, y2);
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    Smooth(path);
  }
  void Arc(const QRectF &circle, int start, int span) {
    QPainterPath path;
    path.arcMoveTo(circle, start / 16.0);
    path.arcTo(circle, start / 16.0, span / 16.0);
    Smooth(path);
  }
  // A vertical line of that width in the picture.
  void Wide(int x, int y1, int y2, int width) {
    const auto [left, right] = X_.Band(x - width / 2.0, x + width / 2.0);
    const auto [top, bottom] = Y_.Band(y1, y2);
    Fill(left, top, right, bottom, Ink_);
  }
  // A faint dotted line one pixel wide, at the cell's left edge or round the cell.
  void DottedLeft(int y1, int y2, const QColor &colour) {
    Dotted(colour, Qt::DotLine, [&] { P_.drawLine(Cell_.left(), Cell_.top() + Y_.At(y1), Cell_.left(), Cell_.top() + Y_.At(y2) - 1); });
  }
  void DottedFrame(const QColor &colour) {
    Dotted(colour, Qt::DotLine, [&] { P_.drawRect(Cell_.adjusted(0, 0, -1, -1)); });
  }
  void DashedCross(const QColor &colour) {
    Dotted(colour, Qt::DashLine, [&] {
      const QRect r(QPoint(Cell_.left() + X_.At(8), Cell_.top() + Y_.At(6)),
                    QPoint(Cell_.left() + X_.At(W - 9), Cell_.top() + Y_.At(H - 7)));
      P_.drawRect(r);
      P_.drawLine(r.topLeft(), r.bottomRight());
      P_.drawLine(r.bottomLeft(), r.topRight());
    });
  }
  const QColor &Ink() const { return Ink_; }
  bool Separators() const { return Separators_; }
  // Where a box's top and bottom lines start and end in the cell: at the box's left and right
  // lines where it starts or ends in the cell, at the cell's edges where it runs on.
  int BoxFrom() const { return Box_.Starts ? BoxLeft : 0; }
  int BoxTo() const { return Box_.Ends ? BoxRight : W; }

private:
  void Straight(int x1, int y1, int x2, int y2) {
    const bool across = y1 == y2;
    const int a = std::min(across ? x1 : y1, across ? x2 : y2);
    const int b = std::max(across ? x1 : y1, across ? x2 : y2);
    // Each end reaches over the whole width of a line that ends or crosses there.
    const TAxis &axis = across ? X_ : Y_;
    const std::pair<int, int> along{axis.Line(a).first, axis.Line(b).second};
    const auto width = (across ? Y_ : X_).Line(across ? y1 : x1);
    if (across) Fill(along.first, width.first, along.second, width.second, Ink_);
    else Fill(width.first, along.first, width.second, along.second, Ink_);
  }
  void Fill(int left, int top, int right, int bottom, const QColor &colour) {
    P_.fillRect(QRect(Cell_.left() + left, Cell_.top() + top, right - left, bottom - top), colour);
  }
  void Smooth(const QPainterPath &path) {
    P_.save();
    P_.setRenderHint(QPainter::Antialiasing, true);
    P_.translate(Cell_.topLeft());
    const double sx = static_cast<double>(X_.Size) / W;
    const double sy = static_cast<double>(Y_.Size) / H;
    P_.scale(sx, sy);
    QPen pen(Ink_, std::max(1.0, PenWidth * std::min(sx, sy)));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    P_.setPen(pen);
    P_.setBrush(Qt::NoBrush);
    P_.drawPath(path);
    P_.restore();
  }
  template <class F> void Dotted(const QColor &colour, Qt::PenStyle style, F draw) {
    P_.save();
    P_.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour);
    pen.setWidth(1);
    pen.setStyle(style);
    P_.setPen(pen);
    P_.setBrush(Qt::NoBrush);
    draw();
    P_.restore();
  }

  QPainter &P_;
  QRect Cell_;
  QColor Ink_;
  bool Separators_;
  TBoxCell Box_;
  TAxis X_;
  TAxis Y_;
};

using TPainterFn = void (*)(TCanvas &);

void Line(TCanvas &p, int x1, int y1, int x2, int y2) { p.Line(x1, y1, x2, y2); }

void Rung(TCanvas &p, int from, int to) { Line(p, from, Y, to, Y); }

void Plates(TCanvas &p) {
  Rung(p, 0, PlateLeft);
  Rung(p, PlateRight, W);
  Line(p, PlateLeft, PlateTop, PlateLeft, PlateBottom);
  Line(p, PlateRight, PlateTop, PlateRight, PlateBottom);
}

void Arrow(TCanvas &p, bool up) {
  const int x = (PlateLeft + PlateRight) / 2;
  const int tip = up ? PlateTop + 3 : PlateBottom - 3;
  const int tail = up ? PlateBottom - 3 : PlateTop + 3;
  const int head = up ? 5 : -5;
  Line(p, x, tail, x, tip);
  Line(p, x, tip, x - 4, tip + head);
  Line(p, x, tip, x + 4, tip + head);
}

void CommonBus(TCanvas &p) { p.Wide(2, 0, H, 4); }

void OpenContact(TCanvas &p) { Plates(p); }

void CloseContact(TCanvas &p) {
  Plates(p);
  Line(p, PlateLeft - 3, PlateBottom, PlateRight + 3, PlateTop);
}

void RisingEdge(TCanvas &p) {
  Plates(p);
  Arrow(p, true);
}

void FallingEdge(TCanvas &p) {
  Plates(p);
  Arrow(p, false);
}

void CoilOutput(TCanvas &p) {
  Rung(p, 0, 25);
  Rung(p, 45, W);
  const QRectF circle(24, Y - 11, 22, 22);
  p.Arc(circle, 120 * 16, 120 * 16); // the left bracket
  p.Arc(circle, -60 * 16, 120 * 16); // the right bracket
}

void InstrStart(TCanvas &p) {
  Rung(p, 0, BoxLeft);
  Line(p, BoxLeft, BoxTop, BoxLeft, BoxBottom);
  Line(p, BoxLeft, BoxTop, p.BoxTo(), BoxTop);
  Line(p, BoxLeft, BoxBottom, p.BoxTo(), BoxBottom);
}

// A faint separator between the operands, a pixel wide.
void Separator(TCanvas &p) {
  if (!p.Separators()) return;
  QColor faint = p.Ink();
  faint.setAlpha(70);
  p.DottedLeft(BoxTop + 4, BoxBottom - 4, faint);
}

void InstrMiddle(TCanvas &p) {
  Line(p, p.BoxFrom(), BoxTop, p.BoxTo(), BoxTop);
  Line(p, p.BoxFrom(), BoxBottom, p.BoxTo(), BoxBottom);
  Separator(p);
}

void InstrEnd(TCanvas &p) {
  Line(p, p.BoxFrom(), BoxTop, BoxRight, BoxTop);
  Line(p, p.BoxFrom(), BoxBottom, BoxRight, BoxBottom);
  Line(p, BoxRight, BoxTop, BoxRight, BoxBottom);
}

void VertLinePart1(TCanvas &p) { Line(p, 1, Y, 1, H); }

void VertLinePart2(TCanvas &p) { Line(p, 1, 0, 1, Y); }

void HorizLine(TCanvas &p) { Rung(p, 0, W); }

void TransLogicStart(TCanvas &p) {
  Rung(p, 0, BoxLeft);
  Line(p, BoxLeft, PlateTop - 6, BoxLeft, PlateBottom + 6);
  Line(p, BoxLeft, PlateTop - 6, BoxLeft + 6, PlateTop - 6);
  Line(p, BoxLeft, PlateBottom + 6, BoxLeft + 6, PlateBottom + 6);
}

void TransLogicEnd(TCanvas &p) {
  Line(p, BoxRight, PlateTop - 6, BoxRight, PlateBottom + 6);
  Line(p, BoxRight - 6, PlateTop - 6, BoxRight, PlateTop - 6);
  Line(p, BoxRight - 6, PlateBottom + 6, BoxRight, PlateBottom + 6);
  Rung(p, BoxRight, W);
}

void Empty(TCanvas &) {}

void InverseLogic(TCanvas &p) {
  Rung(p, 0, W);
  Line(p, 28, PlateBottom + 2, 42, PlateTop - 2);
}

void CellEdges(TCanvas &p) { p.DottedFrame(QColor(200, 200, 200)); }

void Temp(TCanvas &p) {
  QColor faint = p.Ink();
  faint.setAlpha(90);
  p.DashedCross(faint);
}

struct TPictureRow {
  const char *Name;
  TPainterFn Paint;
};

// clang-format off
const std::array<TPictureRow, 18> Pictures = {{
  {"IMG_Common_bus",      CommonBus},
  {"IMG_Open_contact",    OpenContact},
  {"IMG_Close_contact",   CloseContact},
  {"IMG_coil_output",     CoilOutput},
  {"IMG_falling_edge",    FallingEdge},
  {"IMG_rising_edge",     RisingEdge},
  {"IMG_InstrStart",      InstrStart},
  {"IMG_InstrMiddle",     InstrMiddle},
  {"IMG_InstrEnd",        InstrEnd},
  {"IMG_Vert_line_part1", VertLinePart1},
  {"IMG_Vert_line_part2", VertLinePart2},
  {"IMG_Horiz_line",      HorizLine},
  {"IMG_TransLogicStart", TransLogicStart},
  {"IMG_TransLogicEnd",   TransLogicEnd},
  {"IMG_empty",           Empty},
  {"IMG_inverse_logic",   InverseLogic},
  {"IMG_cell_edges",      CellEdges},
  {"IMG_temp",            Temp},
}};

struct TVariant {
  const char *Prefix;
  QColor Ink;
};

const std::array<TVariant, 3> Variants = {{
  {"",       QColor(0, 0, 0)},
  {"GREEN_", QColor(0, 170, 0)},
  {"RED_",   QColor(230, 0, 0)},
}};
// clang-format on

const TPictureRow *RowNamed(const QString &upper, QColor &ink) {
  for (const TVariant &variant : Variants)
    for (const TPictureRow &row : Pictures)
      if ((QLatin1String(variant.Prefix) + QLatin1String(row.Name)).toUpper() == upper) {
        ink = variant.Ink;
        return &row;
      }
  return nullptr;
}

QString UpperName(const TVariant &variant, const TPictureRow &row) {
  return (QLatin1String(variant.Prefix) + QLatin1String(row.Name)).toUpper();
}

} // namespace

TBoxInside InstructionBoxInside(const QSize &cellSize) {
  const TAxis across{cellSize.width(), W};
  const TAxis down{cellSize.height(), H};
  return {down.Line(BoxTop).second, down.Line(BoxBottom).first - 1, across.Line(BoxLeft).second,
          across.Line(BoxRight).first - 1};
}

QRect BoxFrameInside(const QRect &firstCell, const QRect &lastCell) {
  const TBoxInside inside = InstructionBoxInside(lastCell.size());
  const int firstInside = InstructionBoxInside(firstCell.size()).FirstColumn;
  return QRect(QPoint(firstCell.x() + firstInside, firstCell.y() + inside.FirstRow),
               QPoint(lastCell.x() + inside.LastColumn, firstCell.y() + inside.LastRow));
}

TCellPlaces LadderCellPlaces(const QSize &cellSize) {
  const TAxis across{cellSize.width(), W};
  const TAxis down{cellSize.height(), H};
  TCellPlaces places;
  places.RungFirstRow = down.Line(Y).first;
  places.RungLastRow = down.Line(Y).second - 1;
  // The coil's arcs reach highest, to its circle's top less half their line (smoothed, at least
  // a pixel wide); the plates start a line's half above their top.
  const double sx = static_cast<double>(cellSize.width()) / W;
  const double sy = static_cast<double>(cellSize.height()) / H;
  const double halfArc = std::max(1.0, PenWidth * std::min(sx, sy)) / 2;
  places.SymbolTop = std::min(down.Line(PlateTop).first, static_cast<int>(std::floor((Y - 11) * sy - halfArc)));
  places.RailEnd = across.Band(0, 4).second;
  places.VerticalEnd = across.Line(1).second;
  places.BracketFirstRow = down.Line(PlateTop - 6).second;
  places.BracketLastRow = down.Line(PlateBottom + 6).first - 1;
  places.BracketFirstColumn = across.Line(BoxLeft).second;
  places.BracketLastColumn = across.Line(BoxRight).first - 1;
  return places;
}

bool TLadderPictures::Draw(QPainter &painter, const QRect &cell, const QString &name, bool separators, TBoxCell box) {
  QColor ink;
  const TPictureRow *row = RowNamed(name.toUpper(), ink);
  if (!row) return false;
  if (cell.isEmpty()) return true;
  painter.save();
  TCanvas canvas(painter, cell, ink, separators, box);
  row->Paint(canvas);
  painter.restore();
  return true;
}

bool TLadderPictures::Draw(QPainter &painter, const QRect &cell, std::string_view name, bool separators, TBoxCell box) {
  return Draw(painter, cell, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), separators, box);
}

const QImage *TLadderPictures::Find(const QString &name) {
  const QString upper = name.toUpper();
  if (const auto found = Painted_.find(upper); found != Painted_.end()) return &found->second;
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  if (!Draw(p, image.rect(), upper)) return nullptr;
  p.end();
  return &Painted_.emplace(upper, std::move(image)).first->second;
}

const QImage *TLadderPictures::Find(std::string_view name) {
  return Find(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

QStringList TLadderPictures::Names() {
  QStringList names;
  for (const TVariant &variant : Variants)
    for (const TPictureRow &row : Pictures) names << UpperName(variant, row);
  return names;
}
