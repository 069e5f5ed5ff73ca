#pragma once
// The pictures of the ladder cells: one 70 x 49 image with transparency for every picture name
// of the cell kinds ("IMG_Open_contact", "IMG_Horiz_line" ...), the free-cell frame
// "IMG_cell_edges" and the fallback "IMG_temp", each also in a "GREEN_" and a "RED_" variant
// for the placement preview. They are painted by this unit on first use and kept by their
// upper-case name, so a name is found whatever its letter case ("green_IMG_Horiz_line" finds
// GREEN_IMG_HORIZ_LINE).
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <string_view>

inline constexpr int LadderPictureWidth = 70;
inline constexpr int LadderPictureHeight = 49;
// Height of the rung line in a picture: every picture that a rung passes joins its
// neighbours there.
inline constexpr int LadderPictureRungY = 30;

class TLadderPictures {
public:
  // The picture of that name, or nullptr when there is none.
  const QImage *Find(std::string_view name);
  const QImage *Find(const QString &name);
  // Every picture name this unit paints, in upper case.
  static QStringList Names();

private:
  void PaintAll();
  QHash<QString, QImage> Cache_;
};
