#include "QtPrompt.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QString PromptTitle() { return QApplication::applicationName(); }
} // namespace

void TQtPrompt::ShowMessage(const std::string &text) {
  QMessageBox::information(Parent_, PromptTitle(), QString::fromStdString(text), QMessageBox::Ok);
}

bool TQtPrompt::AskYesNo(const std::string &text) {
  return QMessageBox::question(Parent_, PromptTitle(), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
