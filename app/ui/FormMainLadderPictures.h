#pragma once
// The pictures of the ladder cells: one 70 x 49 image with transparency for every picture name
// of the cell kinds ("IMG_Open_contact", "IMG_Horiz_line" ...), the free-cell frame
// "IMG_cell_edges" and the fallback "IMG_temp", each also in a "GREEN_" and a "RED_" variant
// for the placement preview. Each is painted by this unit the first time it is asked for and
// kept by its upper-case name, so a name is found whatever its letter case
// ("green_IMG_Horiz_line" finds GREEN_IMG_HORIZ_LINE) and a picture nobody shows is never painted.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string_view>
#include <unordered_map>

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

class TLadderPictures {
public:
  // The picture of that name, or nullptr when there is none; it stays where it is for as long
  // as this object lives.
  const QImage *Find(std::string_view name);
  const QImage *Find(const QString &name);
  // Every picture name this unit paints, in upper case.
  static QStringList Names();

private:
  std::unordered_map<QString, QImage> Painted_; // by upper-case name
};
