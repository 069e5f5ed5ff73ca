#pragma once
// A box outline around the controls it holds, drawn in a pen colour of its own. The colour is
// the outline's only: it is not set on the palette, so the controls inside keep the colours the
// style gives them for their own state (enabled or disabled).
#include <QFrame>

#include "LinkInterfaces.h"

class TOutlineFrame : public QFrame {
  Q_OBJECT

public:
  TOutlineFrame(int penWidth, TColor penColor, QWidget *parent = nullptr);
  void SetPenColor(TColor color);
  TColor PenColor() const { return Color_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  TColor Color_;
};
