/*
 * Draws a chevron onto a transparent pixmap at the button's device pixel ratio, once in the active
 * and once in the disabled button-text colour, and sets both as the icon's normal and disabled
 * pictures at the glyph's logical size.
 */
#include "PanelHandleGlyph.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr QSize GlyphSize(8, 14);

// A chevron pointing left or right, as tall as the glyph.
QPixmap Chevron(bool pointsLeft, const QColor &colour, qreal ratio) {
  // At ratio 2 the pixmap has 16 by 28 device pixels but is painted in 8 by 14 logical
  // coordinates.
  QPixmap pixmap(GlyphSize * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The 1.5 inset keeps the 1.8-wide round-capped pen inside the pixmap; the point sits at y 7.
  const qreal tip = pointsLeft ? 1.5 : GlyphSize.width() - 1.5;
  const qreal back = pointsLeft ? GlyphSize.width() - 1.5 : 1.5;
  QPainterPath chevron;
  chevron.moveTo(back, 1.5);
  chevron.lineTo(tip, GlyphSize.height() / 2.0);
  chevron.lineTo(back, GlyphSize.height() - 1.5);
  painter.drawPath(chevron);
  return pixmap;
}

} // namespace

void ShowPanelHandleGlyph(QAbstractButton &handle, bool panelOpen) {
  const bool pointsLeft = !panelOpen;
  const qreal ratio = handle.devicePixelRatioF();
  QIcon icon;
  icon.addPixmap(Chevron(pointsLeft, handle.palette().color(QPalette::Active, QPalette::ButtonText), ratio),
                 QIcon::Normal);
  icon.addPixmap(Chevron(pointsLeft, handle.palette().color(QPalette::Disabled, QPalette::ButtonText), ratio),
                 QIcon::Disabled);
  handle.setIcon(icon);
  handle.setIconSize(GlyphSize);
}
