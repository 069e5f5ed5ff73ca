#pragma once
// A filled indicator shape of the status panels: a rectangle in one brush colour.
#include <QColor>
#include <QFrame>

#include "LinkInterfaces.h"

class TShape : public QFrame {
  Q_OBJECT

public:
  explicit TShape(QWidget *parent = nullptr);
  void SetBrushColor(TColor color);
  TColor BrushColor() const { return Color_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  TColor Color_ = ColorWhite;
};
