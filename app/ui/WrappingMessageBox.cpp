#include "WrappingMessageBox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "QtPrompt.h"

namespace {
constexpr QChar ZeroWidthSpace(0x200B);

// A selection of a label's text as a copy of it reads: line and paragraph ends as line feeds,
// no-break spaces as blanks.
QString AsCopied(QString selected) {
  selected.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n').replace(QChar::Nbsp, u' ');
  return selected;
}
} // namespace

TWrappingMessageBox::TWrappingMessageBox(Icon icon, const QString &title, const std::string &text,
                                         StandardButtons buttons, QWidget *parent)
    : QMessageBox(icon, title, MessageBoxText(text), buttons, parent), Written_(QString::fromStdString(text)) {
  // The label that shows the text; Qt names it so.
  Label_ = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
  connect(QGuiApplication::clipboard(), &QClipboard::changed, this, &TWrappingMessageBox::ClipboardChanged);
}

QMessageBox::StandardButton TWrappingMessageBox::Ask(QWidget *parent, Icon icon, const QString &title,
                                                     const std::string &text, StandardButtons buttons,
                                                     StandardButton defaultButton) {
  TWrappingMessageBox box(icon, title, text, NoButton, parent);
  // The buttons in the order of their values; the default one is the one asked for, else the
  // first that accepts.
  for (uint mask = FirstButton; mask <= LastButton; mask <<= 1) {
    const auto which = StandardButton(uint(buttons) & mask);
    if (which == NoButton) continue;
    QPushButton *button = box.addButton(which);
    if (box.defaultButton()) continue;
    if (defaultButton == NoButton ? box.buttonRole(button) == AcceptRole : which == defaultButton)
      box.setDefaultButton(button);
  }
  if (box.exec() == -1) return Cancel;
  return box.standardButton(box.clickedButton());
}

// Title, text, informative text and buttons between rules, as Qt copies a message box where
// the platform has such a copy.
QString TWrappingMessageBox::CopyOfBox() const {
  const QString rule = QStringLiteral("---------------------------\n");
  QString copy = rule + windowTitle() + u'\n' + rule + text() + u'\n' + rule;
  if (!informativeText().isEmpty()) copy += informativeText() + u'\n' + rule;
  for (const QAbstractButton *button : buttons()) copy += button->text() + QStringLiteral("   ");
  copy += u'\n' + rule;
  return copy;
}

void TWrappingMessageBox::keyPressEvent(QKeyEvent *event) {
  if (!event->matches(QKeySequence::Copy)) {
    QMessageBox::keyPressEvent(event);
    return;
  }
  // Qt copies the box on some platforms only; it takes the key when it did.
  event->accept();
  QMessageBox::keyPressEvent(event);
  QClipboard &clipboard = *QGuiApplication::clipboard();
  QString copy = event->isAccepted() ? clipboard.text() : CopyOfBox();
  event->accept();
  Restoring_ = true;
  clipboard.setText(copy.replace(text(), Written_));
  Restoring_ = false;
}

// A part of the text selected in the box and copied (by key, menu or, where there is one, into
// the selection clipboard) loses the breaks the box put in. When the program's text has
// zero-width spaces of its own, they cannot be told from those, and the copy is left alone.
void TWrappingMessageBox::ClipboardChanged(QClipboard::Mode mode) {
  if (Restoring_ || !Label_ || !Label_->hasSelectedText() || Written_.contains(ZeroWidthSpace)) return;
  QClipboard &clipboard = *QGuiApplication::clipboard();
  QString copy = clipboard.text(mode);
  if (!copy.contains(ZeroWidthSpace) || copy != AsCopied(Label_->selectedText())) return;
  Restoring_ = true;
  clipboard.setText(copy.remove(ZeroWidthSpace), mode);
  Restoring_ = false;
}
