#pragma once
// Message boxes and Yes/No questions as Qt message boxes over a parent window.
#include <QString>
#include <string>

#include "LinkInterfaces.h"

class QWidget;

class TQtPrompt final : public IPrompt {
public:
  explicit TQtPrompt(QWidget *parent = nullptr) : Parent_(parent) {}
  void ShowMessage(const std::string &text) override;
  bool AskYesNo(const std::string &text) override;

private:
  QWidget *Parent_;
};

// The text as a message box shows it. A box wraps its text only where a line may break; a run
// longer than MaxUnbrokenRun characters without such a place (a line of a file that is not
// text) gets a zero-width space after every MaxUnbrokenRun characters, so that the box wraps
// it instead of cutting it.
inline constexpr qsizetype MaxUnbrokenRun = 40;
QString MessageBoxText(const std::string &text);
