#pragma once
// The table model of the ladder grid: its data is the diagram itself (the page's
// TLadderDiagram), one item a cell, the cell's grid text its display text. The page paints the
// cells; the model only tells the view what there is and what changed.
//
// Changes reach the view in few steps, so that views and the accessibility layer (which raises
// an event for every model signal while a screen reader runs) are told once per change, not
// once per cell: a change of the row or column count is one signal; changed texts are gathered
// into one changed rectangle, told at the end of an update bracket (BeginBulk, EndBulk) or,
// outside one, once control is back in the event loop.
#include <QAbstractTableModel>

class TLadderDiagram;

class TLadderGridModel : public QAbstractTableModel {
  Q_OBJECT

public:
  TLadderGridModel(TLadderDiagram &diagram, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // The diagram resized through the model (cells that stay keep their content).
  void SetRowCount(int rows);
  void SetColCount(int cols);
  // The text of a cell was changed in the diagram.
  void CellChanged(int row, int col);
  // The texts of the cells of that rectangle were changed in the diagram.
  void CellsChanged(int firstRow, int firstCol, int lastRow, int lastCol);
  // The diagram's row removed (TLadderDiagram::RemoveRow): the view keeps its rows where they
  // are, loses the last one, and the rows from there on show what the rows below them did.
  void RemoveRow(int row);
  // Changes between the outermost BeginBulk and EndBulk are told at its EndBulk.
  void BeginBulk();
  void EndBulk();
  // Tells the changed rectangle now (no-op when nothing is pending or inside a bracket).
  void Flush();

  // How many change signals the model sent (dataChanged, row and column changes, resets).
  int Signals() const { return Signals_; }

private:
  TLadderDiagram &Diagram_;
  int BulkDepth_ = 0;
  bool FlushPosted_ = false;
  // The changed rectangle; empty while FirstRow_ > LastRow_.
  int FirstRow_ = 0, LastRow_ = -1, FirstCol_ = 0, LastCol_ = -1;
  int Signals_ = 0;
};
