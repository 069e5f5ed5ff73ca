#pragma once
// A Qt message box that shows its text as MessageBoxText gives it (long runs without a place
// to break wrapped at zero-width spaces) and hands the text out as the program wrote it: Ctrl+C
// on the box copies title, text and buttons in the layout of Qt's own copy of a message box,
// and a part of the text selected in the box is copied without the breaks the box put in.
#include <QClipboard>
#include <QMessageBox>
#include <string>

class QLabel;

class TWrappingMessageBox final : public QMessageBox {
  Q_OBJECT
public:
  TWrappingMessageBox(Icon icon, const QString &title, const std::string &text, StandardButtons buttons = NoButton,
                      QWidget *parent = nullptr);

  // A modal box with the buttons, the default one chosen as QMessageBox::information() and
  // question() choose it; the button clicked, Cancel when the box was closed without one.
  static StandardButton Ask(QWidget *parent, Icon icon, const QString &title, const std::string &text,
                            StandardButtons buttons, StandardButton defaultButton = NoButton);

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  QString CopyOfBox() const;
  void ClipboardChanged(QClipboard::Mode mode);

  QString Written_;
  QLabel *Label_ = nullptr;
  bool Restoring_ = false;
};
