#include "FormMainLadderPictures.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <array>
#include <functional>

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
// Every picture's lines are this wide; a line at y covers the rows y - 1 and y.
constexpr int PenWidth = 2;

using TPainterFn = void (*)(QPainter &);

void Line(QPainter &p, int x1, int y1, int x2, int y2) { p.drawLine(x1, y1, x2, y2); }

void Rung(QPainter &p, int from, int to) { Line(p, from, Y, to, Y); }

void Plates(QPainter &p) {
  Rung(p, 0, PlateLeft);
  Rung(p, PlateRight, W);
  Line(p, PlateLeft, PlateTop, PlateLeft, PlateBottom);
  Line(p, PlateRight, PlateTop, PlateRight, PlateBottom);
}

void Arrow(QPainter &p, bool up) {
  const int x = (PlateLeft + PlateRight) / 2;
  const int tip = up ? PlateTop + 3 : PlateBottom - 3;
  const int tail = up ? PlateBottom - 3 : PlateTop + 3;
  const int head = up ? 5 : -5;
  p.setRenderHint(QPainter::Antialiasing, true);
  Line(p, x, tail, x, tip);
  Line(p, x, tip, x - 4, tip + head);
  Line(p, x, tip, x + 4, tip + head);
}

void CommonBus(QPainter &p) {
  QPen pen = p.pen();
  pen.setWidth(4);
  p.setPen(pen);
  Line(p, 2, 0, 2, H);
}

void OpenContact(QPainter &p) { Plates(p); }

void CloseContact(QPainter &p) {
  Plates(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  Line(p, PlateLeft - 3, PlateBottom, PlateRight + 3, PlateTop);
}

void RisingEdge(QPainter &p) {
  Plates(p);
  Arrow(p, true);
}

void FallingEdge(QPainter &p) {
  Plates(p);
  Arrow(p, false);
}

void CoilOutput(QPainter &p) {
  Rung(p, 0, 25);
  Rung(p, 45, W);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF circle(24, Y - 11, 22, 22);
  p.drawArc(circle, 120 * 16, 120 * 16); // the left bracket
  p.drawArc(circle, -60 * 16, 120 * 16); // the right bracket
}

void InstrStart(QPainter &p) {
  Rung(p, 0, BoxLeft);
  Line(p, BoxLeft, BoxTop, BoxLeft, BoxBottom);
  Line(p, BoxLeft, BoxTop, W, BoxTop);
  Line(p, BoxLeft, BoxBottom, W, BoxBottom);
}

void InstrMiddle(QPainter &p) {
  Line(p, 0, BoxTop, W, BoxTop);
  Line(p, 0, BoxBottom, W, BoxBottom);
  // A faint separator between the operands.
  QPen pen = p.pen();
  QColor faint = pen.color();
  faint.setAlpha(70);
  pen.setColor(faint);
  pen.setWidth(1);
  pen.setStyle(Qt::DotLine);
  p.setPen(pen);
  Line(p, 0, BoxTop + 4, 0, BoxBottom - 4);
}

void InstrEnd(QPainter &p) {
  Line(p, 0, BoxTop, BoxRight, BoxTop);
  Line(p, 0, BoxBottom, BoxRight, BoxBottom);
  Line(p, BoxRight, BoxTop, BoxRight, BoxBottom);
}

void VertLinePart1(QPainter &p) { Line(p, 1, Y, 1, H); }

void VertLinePart2(QPainter &p) { Line(p, 1, 0, 1, Y); }

void HorizLine(QPainter &p) { Rung(p, 0, W); }

void TransLogicStart(QPainter &p) {
  Rung(p, 0, BoxLeft);
  Line(p, BoxLeft, PlateTop - 6, BoxLeft, PlateBottom + 6);
  Line(p, BoxLeft, PlateTop - 6, BoxLeft + 6, PlateTop - 6);
  Line(p, BoxLeft, PlateBottom + 6, BoxLeft + 6, PlateBottom + 6);
}

void TransLogicEnd(QPainter &p) {
  Line(p, BoxRight, PlateTop - 6, BoxRight, PlateBottom + 6);
  Line(p, BoxRight - 6, PlateTop - 6, BoxRight, PlateTop - 6);
  Line(p, BoxRight - 6, PlateBottom + 6, BoxRight, PlateBottom + 6);
  Rung(p, BoxRight, W);
}

void Empty(QPainter &) {}

void InverseLogic(QPainter &p) {
  Rung(p, 0, W);
  p.setRenderHint(QPainter::Antialiasing, true);
  Line(p, 28, PlateBottom + 2, 42, PlateTop - 2);
}

void CellEdges(QPainter &p) {
  QPen pen(QColor(200, 200, 200));
  pen.setWidth(1);
  pen.setStyle(Qt::DotLine);
  p.setPen(pen);
  p.drawRect(0, 0, W - 1, H - 1);
}

void Temp(QPainter &p) {
  QPen pen = p.pen();
  QColor faint = pen.color();
  faint.setAlpha(90);
  pen.setColor(faint);
  pen.setWidth(1);
  pen.setStyle(Qt::DashLine);
  p.setPen(pen);
  p.drawRect(8, 6, W - 17, H - 13);
  Line(p, 8, 6, W - 9, H - 7);
  Line(p, 8, H - 7, W - 9, 6);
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

QImage Paint(TPainterFn paint, const QColor &ink) {
  QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  QPen pen(ink);
  pen.setWidth(PenWidth);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  paint(p);
  return image;
}

QString UpperName(const TVariant &variant, const TPictureRow &row) {
  return (QLatin1String(variant.Prefix) + QLatin1String(row.Name)).toUpper();
}

} // namespace

TBoxInside InstructionBoxInside(const QSize &cellSize) {
  // A pixel of the cell shows the picture's pixel its middle falls into. The first pixel of a
  // cell that shows a picture row (or column) at or beyond line, of size pixels in all:
  const auto firstShowing = [](int line, int size, int pictureSize) {
    return (2 * line * size + pictureSize - 1) / (2 * pictureSize);
  };
  const int height = cellSize.height();
  const int width = cellSize.width();
  // A line at y covers the rows y - PenWidth + 1 to y (and the same for columns).
  return {firstShowing(BoxTop + 1, height, H), firstShowing(BoxBottom - PenWidth + 1, height, H) - 1,
          firstShowing(BoxLeft + 1, width, W), firstShowing(BoxRight - PenWidth + 1, width, W) - 1};
}

const QImage *TLadderPictures::Find(const QString &name) {
  const QString upper = name.toUpper();
  if (const auto found = Painted_.find(upper); found != Painted_.end()) return &found->second;
  for (const TVariant &variant : Variants)
    for (const TPictureRow &row : Pictures)
      if (UpperName(variant, row) == upper)
        return &Painted_.emplace(upper, Paint(row.Paint, variant.Ink)).first->second;
  return nullptr;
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
