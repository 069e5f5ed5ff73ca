#pragma once
// The pictures of the ladder cells: one for every picture name of the cell kinds
// ("IMG_Open_contact", "IMG_Horiz_line" ...), the free-cell frame "IMG_cell_edges" and the
// fallback "IMG_temp", each also in a "GREEN_" and a "RED_" variant for the placement preview,
// found by its name whatever its letter case ("green_IMG_Horiz_line" finds GREEN_IMG_HORIZ_LINE).
// The grid and the printout paint each picture onto its cell at the cell's size, so that no
// line of it is lost however small the cell: the straight lines are whole pixels, at least one
// wide, and a rung, a rail or a box frame meets its neighbour's in the next cell of that row
// height. The buttons and dialogs show the pictures as 70 x 49 images with transparency, each
// painted the first time it is asked for and kept.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string_view>
#include <unordered_map>

class QPainter;

inline constexpr int LadderPictureWidth = 70;
inline constexpr int LadderPictureHeight = 49;
// Height of the rung line in a picture: every picture that a rung passes joins its
// neighbours there.
inline constexpr int LadderPictureRungY = 30;

// The part of an instruction box's cells that its frame lines leave free when its pictures
// are stretched onto cells of that size, counted from a cell's top left: the rows between the
// top and the bottom line, the columns right of the left line in the box's first cell, and
// those left of the right line in its last cell.
struct TBoxInside {
  int FirstRow = 0;
  int LastRow = 0;
  int FirstColumn = 0; // in the first cell
  int LastColumn = 0;  // in the last cell
};
TBoxInside InstructionBoxInside(const QSize &cellSize);
// What the frame of a box over the cells from firstCell to lastCell (of one row) leaves free.
QRect BoxFrameInside(const QRect &firstCell, const QRect &lastCell);

// Where the lines of the contact, coil and rail pictures fall in a cell of that size, counted
// from its top left.
struct TCellPlaces {
  int RungFirstRow = 0; // the rung's rows
  int RungLastRow = 0;
  int SymbolTop = 0;    // the first row of a contact's plates or a coil's arcs
  int RailEnd = 0;      // the first column right of the rail
  int VerticalEnd = 0;  // the first column right of a vertical line
  // What the brackets of a contact-type instruction leave free between their arms, and right
  // of the opening bracket's line and left of the closing one's.
  int BracketFirstRow = 0;
  int BracketLastRow = 0;
  int BracketFirstColumn = 0;
  int BracketLastColumn = 0;
};
TCellPlaces LadderCellPlaces(const QSize &cellSize);

// Where a cell stands in an instruction box: the box starts in it (its left line is there)
// or ends in it (its right line is), or both (a box of one cell). The box's top and bottom
// lines in the cell's pictures start at the left line and end at the right line.
struct TBoxCell {
  bool Starts = false;
  bool Ends = false;
};

class TLadderPictures {
public:
  // Paints the picture of that name onto the cell; false when there is none. Without
  // separators, an instruction box's operand cells show no dotted line between them.
  static bool Draw(QPainter &painter, const QRect &cell, const QString &name, bool separators = true,
                   TBoxCell box = {});
  static bool Draw(QPainter &painter, const QRect &cell, std::string_view name, bool separators = true,
                   TBoxCell box = {});
  // The picture of that name, or nullptr when there is none; it stays where it is for as long
  // as this object lives.
  const QImage *Find(std::string_view name);
  const QImage *Find(const QString &name);
  // Every picture name this unit paints, in upper case.
  static QStringList Names();
  // How many pictures were painted and are kept.
  int Painted() const { return static_cast<int>(Painted_.size()); }

private:
  std::unordered_map<QString, QImage> Painted_; // by upper-case name
};
