#pragma once
// The file dialogs and the three-way question of the editors, behind an interface so that the
// widget tests can answer them. Called on the main thread only.
#include <optional>
#include <string>

class QWidget;

enum class TDialogAnswer { Yes, No, Cancel };

class IEditorDialogs {
public:
  virtual ~IEditorDialogs() = default;
  // The file to open; nothing when the user cancels.
  virtual std::optional<std::string> ChooseOpenFile() = 0;
  // The file to save into; the default suffix (without the dot) is added to a name without
  // one. Nothing when the user cancels.
  virtual std::optional<std::string> ChooseSaveFile(const std::string &defaultSuffix) = 0;
  // A question with the question icon and Yes, No and Cancel buttons.
  virtual TDialogAnswer AskYesNoCancel(const std::string &text, const std::string &caption) = 0;
  // An error box with OK and Cancel buttons: true for OK.
  virtual bool AskOkCancel(const std::string &text) = 0;
};

// Qt file dialogs without filters and a Qt message box, over a parent window.
class TQtEditorDialogs final : public IEditorDialogs {
public:
  explicit TQtEditorDialogs(QWidget *parent = nullptr) : Parent_(parent) {}
  std::optional<std::string> ChooseOpenFile() override;
  std::optional<std::string> ChooseSaveFile(const std::string &defaultSuffix) override;
  TDialogAnswer AskYesNoCancel(const std::string &text, const std::string &caption) override;
  bool AskOkCancel(const std::string &text) override;

private:
  QWidget *Parent_;
};
