#pragma once
// What the wizard asks of the desktop: message boxes, Yes/No questions, the file dialog and the
// balloon hint. TQtUpdaterPrompt shows them with Qt; tests answer them with a recorder.
#include <QString>

class QWidget;

enum class TBoxIcon { Error, Warning, Question, Information };

class IUpdaterPrompt {
public:
  virtual ~IUpdaterPrompt() = default;
  // A modal message box with an OK button, owned by owner.
  virtual void Message(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) = 0;
  // Yes and No, No the default button; true for Yes.
  virtual bool Question(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) = 0;
  // The chosen file's full name, empty when the user cancels.
  virtual QString OpenFile(QWidget *owner, const QString &filter) = 0;
  // The "Attention" bubble at a control: at half its height right of and below its top-left
  // corner, gone after 2000 ms.
  virtual void BalloonHint(QWidget *at, const QString &title, const QString &text) = 0;
};

class TQtUpdaterPrompt final : public IUpdaterPrompt {
public:
  void Message(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) override;
  bool Question(QWidget *owner, const QString &caption, const QString &text, TBoxIcon icon) override;
  QString OpenFile(QWidget *owner, const QString &filter) override;
  void BalloonHint(QWidget *at, const QString &title, const QString &text) override;
};
