#include "PrinterPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The printer on a 32 by 32 canvas: the sheet going in at the top, the body with its paper
// slot and lamp, and the printed sheet coming out at the front with its lines.
void PaintPrinter(QPainter &p) {
  const QColor outline(60, 60, 60);
  p.setPen(QPen(outline, 1.2));

  p.setBrush(Qt::white);
  p.drawRect(QRectF(9.5, 3.5, 13, 9)); // the sheet going in

  QPainterPath body;
  body.addRoundedRect(QRectF(3.5, 11.5, 25, 12), 2.5, 2.5);
  p.setBrush(QColor(150, 155, 165));
  p.drawPath(body);
  p.setBrush(QColor(95, 100, 110));
  p.drawRect(QRectF(7.5, 19.5, 17, 2)); // the paper slot

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 190, 60));
  p.drawEllipse(QRectF(23, 14, 3, 3)); // the lamp

  p.setPen(QPen(outline, 1.2));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9.5, 20.5, 13, 8.5)); // the printed sheet
  p.setPen(QPen(QColor(120, 120, 120), 1));
  for (const double y : {23.5, 25.5, 27.5}) p.drawLine(QPointF(11.5, y), QPointF(20.5, y));
}

QPixmap PrinterPixmap(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  PaintPrinter(p);
  return pixmap;
}

} // namespace

QIcon PrinterPicture() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48}) icon.addPixmap(PrinterPixmap(size));
  return icon;
}
