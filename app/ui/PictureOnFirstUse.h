#pragma once
// Pictures that are loaded the first time they are drawn or measured, not when a control gets
// them: a button of a page nobody has turned to yet carries its picture without loading it.
// Copies of such an icon share the one picture, loaded once.
#include <QIcon>
#include <QPointer>
#include <QStyle>
#include <functional>
#include <map>

class QWidget;

// An icon that calls load the first time it is drawn or measured and is that icon from then on.
QIcon PictureOnFirstUse(std::function<QIcon()> load);

// The picture of the theme of that name when there is one (themeName not empty), else the
// standard picture of the owner's style, loaded when first drawn.
QIcon StandardPictureOnFirstUse(const QWidget &owner, QStyle::StandardPixmap picture, const QString &themeName = {});

// The standard pictures of a widget's style, each loaded when first drawn and shared by every
// control that shows it.
class TStandardPictures {
public:
  explicit TStandardPictures(const QWidget &owner) : Owner_(&owner) {}
  QIcon Get(QStyle::StandardPixmap picture);

private:
  QPointer<const QWidget> Owner_;
  std::map<QStyle::StandardPixmap, QIcon> Icons_;
};
