/*
 * A fixed-size frame, at least 16 pixels square, painted as a black-outlined rectangle in Color_.
 * Setting an unchanged colour asks for no repaint.
 */
#include "StatusShape.h"

#include <QPainter>

TShape::TShape(QWidget *parent) : QFrame(parent) {
  setMinimumSize(16, 16);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TShape::SetBrushColor(TColor color) {
  if (color == Color_) return;
  Color_ = color;
  update();
}

void TShape::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(QColor(0, 0, 0));
  painter.setBrush(QColor(Color_.r, Color_.g, Color_.b));
  // Shrinking by one keeps the right and bottom edges of the outline inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
