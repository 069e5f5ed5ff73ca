/*
 * Shows the wizard's prompts with Qt: message and question boxes are modal and run by exec on the
 * calling thread, so the caller waits for the answer. IconOf turns each TBoxIcon into its
 * QMessageBox icon, and the file dialog returns an empty name on cancel.
 */
#include "UpdaterPrompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QToolTip>
#include <QWidget>

namespace {
QMessageBox::Icon IconOf(TBoxIcon icon) {
  switch (icon) {
  case TBoxIcon::Error: return QMessageBox::Critical;
  case TBoxIcon::Warning: return QMessageBox::Warning;
  case TBoxIcon::Question: return QMessageBox::Question;
  case TBoxIcon::Information: return QMessageBox::Information;
  }
  // Only a value outside the four enumerators gets here, and it shows no icon.
  return QMessageBox::NoIcon;
}
} // namespace

void TQtUpdaterPrompt::Message(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) {
  QMessageBox box(IconOf(icon), caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool TQtUpdaterPrompt::Question(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) {
  QMessageBox box(IconOf(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  // No is the default, so pressing Enter declines.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString TQtUpdaterPrompt::OpenFile(QWidget *owner, const QString &filter) {
  return QFileDialog::getOpenFileName(owner, QString(), QString(), filter);
}

void TQtUpdaterPrompt::BalloonHint(QWidget *at, const QString &title, const QString &text) {
  const int half = at->height() / 2;
  const QPoint point = at->mapToGlobal(QPoint(half, half));
  // Both texts are HTML-escaped, so markup in them shows as plain characters; the tip closes after
  // 2000 ms.
  QToolTip::showText(point, "<b>" + title.toHtmlEscaped() + "</b><br>" + text.toHtmlEscaped(), at, QRect(), 2000);
}
