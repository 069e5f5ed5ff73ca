#pragma once
// The message boxes and questions of a test: every message and every question is recorded,
// and each question is answered with Answer, No unless the test sets it.
#include <string>
#include <vector>

#include "LinkInterfaces.h"

class TRecordingPrompt final : public IPrompt {
public:
  void ShowMessage(const std::string &text) override { Messages.push_back(text); }
  bool AskYesNo(const std::string &text) override {
    Questions.push_back(text);
    return Answer;
  }
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  bool Answer = false;
};
