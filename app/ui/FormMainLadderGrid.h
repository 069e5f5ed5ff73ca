#pragma once
// The grid widget of the ladder page: a table whose cells the page paints itself, with the
// page's own handling of the mouse, the keys and scrolling. The table keeps the visible text
// of each cell (its items' display text), the column widths and the row heights; the page
// keeps the cell layers beside it.
#include <QStyledItemDelegate>
#include <QTableWidget>

class TLadderPage;

class TLadderGridWidget : public QTableWidget {
  Q_OBJECT

public:
  TLadderGridWidget(TLadderPage &page, int rows, int cols, QWidget *parent = nullptr);
  // The cell under a point of the viewport: false when there is none.
  bool MouseToCell(const QPoint &pos, int &col, int &row) const;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  TLadderPage &Page_;
};

// Hands the painting of every cell to the page.
class TLadderCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  TLadderCellDelegate(TLadderPage &page, QObject *parent) : QStyledItemDelegate(parent), Page_(page) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
  TLadderPage &Page_;
};
