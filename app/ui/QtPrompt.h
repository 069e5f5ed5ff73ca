#pragma once
// Message boxes and Yes/No questions as Qt message boxes over a parent window.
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
