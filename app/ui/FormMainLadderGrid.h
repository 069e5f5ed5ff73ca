#pragma once
// The grid widget of the ladder page: a table view over the page's diagram (its table model,
// FormMainLadderGridModel.h) whose cells the page paints itself, with the page's own handling
// of the mouse, the keys and scrolling. The view keeps the column widths and the row heights.
#include <QStyledItemDelegate>
#include <QTableView>

class TLadderPage;
class TLadderGridModel;

class TLadderGridWidget : public QTableView {
  Q_OBJECT

public:
  TLadderGridWidget(TLadderPage &page, TLadderGridModel &model, QWidget *parent = nullptr);
  // The cell under a point of the viewport: false when there is none.
  bool MouseToCell(const QPoint &pos, int &col, int &row) const;
  // The grid's cursor (its current cell); -1 when there is none.
  int currentRow() const { return currentIndex().row(); }
  int currentColumn() const { return currentIndex().column(); }
  void setCurrentCell(int row, int col);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Home (and Ctrl+Home) go to the first cell of the row that takes the cursor.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void scrollContentsBy(int dx, int dy) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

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
