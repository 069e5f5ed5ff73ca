/*
 * Puts up information and Yes/No boxes through TWrappingMessageBox, titled with the application
 * name. MessageBoxText splits over-long runs that have no break opportunity.
 */
#include "QtPrompt.h"

#include <QApplication>
#include <QTextBoundaryFinder>

#include "WrappingMessageBox.h"

namespace {
QString PromptTitle() { return QApplication::applicationName(); }

// A zero-width space may not go between the halves of a surrogate pair or before a mark.
bool MayBreakBefore(const QString &text, qsizetype at) {
  return at < text.size() && !text[at].isLowSurrogate() && !text[at].isMark();
}
} // namespace

QString MessageBoxText(const std::string &text) {
  const QString source = QString::fromStdString(text);
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, source);
  QString shown;
  shown.reserve(source.size());
  qsizetype from = 0;
  while (from < source.size()) {
    breaks.setPosition(from);
    // A segment reaches the next break opportunity; a failed search (-1, or no progress) takes the
    // rest of the text.
    qsizetype to = breaks.toNextBoundary();
    if (to <= from) to = source.size();
    qsizetype run = 0;
    for (qsizetype at = from; at < to; ++at) {
      // For example, a 100-character run with no break gets a zero-width space before its 40th and
      // 80th characters. The count restarts in each segment. A space that would fall before a low
      // surrogate or a mark moves on to the next allowed place.
      if (run >= MaxUnbrokenRun && MayBreakBefore(source, at)) {
        shown += QChar(0x200B);
        run = 0;
      }
      shown += source[at];
      ++run;
    }
    from = to;
  }
  return shown;
}

void TQtPrompt::ShowMessage(const std::string &text) {
  TWrappingMessageBox::Ask(Parent_, QMessageBox::Information, PromptTitle(), text, QMessageBox::Ok);
}

bool TQtPrompt::AskYesNo(const std::string &text) {
  // Any result other than Yes gives false.
  return TWrappingMessageBox::Ask(Parent_, QMessageBox::Question, PromptTitle(), text,
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
