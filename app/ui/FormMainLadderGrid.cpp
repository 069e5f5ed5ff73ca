#include "FormMainLadderGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "FormMainLadder.h"
#include "FormMainLadderGridModel.h"
#include "LadderGridModel.h"

TLadderGridWidget::TLadderGridWidget(TLadderPage &page, TLadderGridModel &model, QWidget *parent)
    : QTableView(parent), Page_(page) {
  setModel(&model);
  setAccessibleName(QStringLiteral("Ladder diagram"));
  horizontalHeader()->setVisible(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setDefaultSectionSize(49);
  verticalHeader()->setDefaultSectionSize(40);
  setShowGrid(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The page keeps the region selection and paints it; the view only keeps its cursor.
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setMouseTracking(true);
  setTabKeyNavigation(false);
  setWordWrap(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  setPalette(colours);
  QFont gridFont(QStringLiteral("Tahoma"));
  gridFont.setPixelSize(12);
  setFont(gridFont);
  setItemDelegate(new TLadderCellDelegate(page, this));
}

void TLadderGridWidget::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  // The page takes the new cell (or puts the cursor back) before the view scrolls to it: a
  // scroll re-selects the page's current cell, which must be the new one by then.
  if (!Page_.ShowingCurrentCell_ && current.isValid()) {
    Page_.LDMGridSelectCell(current.column(), current.row());
    if (currentIndex() != current) return; // refused: the cursor already went elsewhere
  }
  QTableView::currentChanged(current, previous);
}

void TLadderGridWidget::setCurrentCell(int row, int col) { setCurrentIndex(model()->index(row, col)); }

bool TLadderGridWidget::MouseToCell(const QPoint &pos, int &col, int &row) const {
  row = rowAt(pos.y());
  col = columnAt(pos.x());
  return row >= 0 && col >= 0;
}

void TLadderGridWidget::mousePressEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  Page_.LDMGridMouseDown(event->button(), false, event->position().toPoint());
  event->accept();
}

void TLadderGridWidget::mouseDoubleClickEvent(QMouseEvent *event) {
  setFocus(Qt::MouseFocusReason);
  Page_.LDMGridMouseDown(event->button(), true, event->position().toPoint());
  if (event->button() == Qt::LeftButton) Page_.LDMGridDblClick();
  event->accept();
}

void TLadderGridWidget::mouseMoveEvent(QMouseEvent *event) {
  Page_.LDMGridMouseMove(event->position().toPoint(), event->globalPosition().toPoint());
  event->accept();
}

void TLadderGridWidget::mouseReleaseEvent(QMouseEvent *event) {
  const bool click = event->button() == Qt::LeftButton && Page_.LDLeftButtonDown;
  Page_.LDMGridMouseUp(event->button(), event->position().toPoint(), event->globalPosition().toPoint());
  if (click) Page_.LDMGridClick();
  event->accept();
}

void TLadderGridWidget::keyPressEvent(QKeyEvent *event) {
  int key = 0;
  switch (event->key()) {
  case Qt::Key_Delete: key = TLadderPage::KeyDelete; break;
  case Qt::Key_Left: key = 37; break;
  case Qt::Key_Up: key = 38; break;
  case Qt::Key_Right: key = 39; break;
  case Qt::Key_Down: key = 40; break;
  default: break;
  }
  if (key != 0) Page_.LDMGridKeyDown(key);
  switch (event->key()) {
  // The view's own cursor keys move its cursor and scroll it there; the page's cell
  // selection takes it from there.
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_Home:
  case Qt::Key_End:
    QTableView::keyPressEvent(event);
    break;
  default:
    event->accept();
    break;
  }
}

QModelIndex TLadderGridWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex target = QTableView::moveCursor(action, modifiers);
  if (action != MoveHome || !target.isValid() || target.column() >= FirstLadderColumn) return target;
  // The margins never take the cursor, and the label cell only when it holds a label.
  const int row = target.row();
  const int col = Page_.CellText(LabelColumn, row).empty() ? FirstLadderColumn : LabelColumn;
  return model()->index(row, std::min(col, model()->columnCount() - 1));
}

void TLadderGridWidget::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  Page_.LDMGridTopLeftChanged();
}

void TLadderCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
  painter->save();
  painter->setClipRect(option.rect);
  Page_.LDMGridDrawCell(*painter, option.rect, index.column(), index.row());
  painter->restore();
}
