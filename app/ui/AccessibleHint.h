#pragma once
// A button that shows a picture and no text: its hint is also the name assistive tools read.
#include <QAbstractButton>
#include <QString>

inline void SetPictureButtonHint(QAbstractButton &button, const QString &hint) {
  button.setToolTip(hint);
  button.setAccessibleName(hint);
}
