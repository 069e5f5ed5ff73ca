/*
 * Keeps the grid view in step with the diagram it reads from. Counts and texts come straight from
 * the TLadderDiagram, and each resize goes through this model so that the diagram changes between
 * the begin and end signals the view needs. Text changes only widen a pending rectangle. The
 * rectangle goes out as one dataChanged, either from a queued Flush once control is back in the
 * event loop or from the EndBulk that closes the outermost bracket.
 */
#include "FormMainLadderGridModel.h"

#include <QMetaObject>
#include <algorithm>

#include "LadderDiagram.h"

TLadderGridModel::TLadderGridModel(TLadderDiagram &diagram, QObject *parent)
    : QAbstractTableModel(parent), Diagram_(diagram) {}

// The table is flat: a valid parent has no children.
int TLadderGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Diagram_.RowCount(); }

int TLadderGridModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : Diagram_.ColCount();
}

QVariant TLadderGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || !Diagram_.Contains(index.row(), index.column())) return {};
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  return QString::fromStdString(Diagram_.At(index.row(), index.column()).Text);
}

Qt::ItemFlags TLadderGridModel::flags(const QModelIndex &index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Negative counts become 0. Growing from 5 to 8 rows inserts rows 5..7, and shrinking back removes
// them. An unchanged count sends nothing and adds no signal.
void TLadderGridModel::SetRowCount(int rows) {
  rows = std::max(rows, 0);
  const int old = Diagram_.RowCount();
  if (rows > old) {
    beginInsertRows(QModelIndex(), old, rows - 1);
    Diagram_.SetRowCount(rows);
    endInsertRows();
  } else if (rows < old) {
    beginRemoveRows(QModelIndex(), rows, old - 1);
    Diagram_.SetRowCount(rows);
    endRemoveRows();
  } else {
    return;
  }
  ++Signals_;
}

void TLadderGridModel::SetColCount(int cols) {
  cols = std::max(cols, 0);
  const int old = Diagram_.ColCount();
  if (cols > old) {
    beginInsertColumns(QModelIndex(), old, cols - 1);
    Diagram_.SetColCount(cols);
    endInsertColumns();
  } else if (cols < old) {
    beginRemoveColumns(QModelIndex(), cols, old - 1);
    Diagram_.SetColCount(cols);
    endRemoveColumns();
  } else {
    return;
  }
  ++Signals_;
}

void TLadderGridModel::CellChanged(int row, int col) {
  // An empty rectangle takes the first cell as it is, and later cells widen it: changes at (2,3)
  // then (5,1) give rows 2..5, columns 1..3.
  if (FirstRow_ > LastRow_) {
    FirstRow_ = LastRow_ = row;
    FirstCol_ = LastCol_ = col;
  } else {
    FirstRow_ = std::min(FirstRow_, row);
    LastRow_ = std::max(LastRow_, row);
    FirstCol_ = std::min(FirstCol_, col);
    LastCol_ = std::max(LastCol_, col);
  }
  // Inside a bracket, EndBulk flushes; FlushPosted_ keeps it to one queued Flush however many
  // cells change before it runs.
  if (BulkDepth_ > 0 || FlushPosted_) return;
  FlushPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FlushPosted_ = false;
        Flush();
      },
      Qt::QueuedConnection);
}

void TLadderGridModel::CellsChanged(int firstRow, int firstCol, int lastRow, int lastCol) {
  if (firstRow > lastRow || firstCol > lastCol) return;
  CellChanged(firstRow, firstCol);
  CellChanged(lastRow, lastCol);
}

void TLadderGridModel::RemoveRow(int row) {
  const int rows = Diagram_.RowCount();
  if (row < 0 || row >= rows) return;
  // The view loses its last row and the rows from row on are marked changed: with 10 rows,
  // removing row 3 drops view row 9 and marks rows 3..8. With one row, the marked range is empty
  // and ignored.
  beginRemoveRows(QModelIndex(), rows - 1, rows - 1);
  Diagram_.RemoveRow(row);
  endRemoveRows();
  ++Signals_;
  CellsChanged(row, 0, rows - 2, Diagram_.ColCount() - 1);
}

void TLadderGridModel::BeginBulk() { ++BulkDepth_; }

void TLadderGridModel::EndBulk() {
  if (BulkDepth_ == 0) return;
  if (--BulkDepth_ == 0) Flush();
}

void TLadderGridModel::Flush() {
  if (BulkDepth_ > 0 || FirstRow_ > LastRow_) return;
  // Rows or columns removed since the change was noted are no longer there to tell of.
  const int lastRow = std::min(LastRow_, Diagram_.RowCount() - 1);
  const int lastCol = std::min(LastCol_, Diagram_.ColCount() - 1);
  const int firstRow = FirstRow_;
  const int firstCol = FirstCol_;
  // Only the rows are reset, because the next CellChanged tests emptiness on rows alone and
  // replaces the column bounds.
  FirstRow_ = 0;
  LastRow_ = -1;
  if (firstRow > lastRow || firstCol > lastCol) return;
  ++Signals_;
  emit dataChanged(index(firstRow, firstCol), index(lastRow, lastCol), {Qt::DisplayRole});
}
