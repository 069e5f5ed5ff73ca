#include "OutlineFrame.h"

#include <QPainter>
#include <QStyleOptionFrame>

TOutlineFrame::TOutlineFrame(int penWidth, TColor penColor, QWidget *parent) : QFrame(parent), Color_(penColor) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(penWidth);
}

void TOutlineFrame::SetPenColor(TColor color) {
  if (color == Color_) return;
  Color_ = color;
  update();
}

// The style draws a plain box in the foreground colour; only the option it draws from gets the
// pen colour.
void TOutlineFrame::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  option.palette.setColor(QPalette::WindowText, QColor(Color_.r, Color_.g, Color_.b));
  style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
}
