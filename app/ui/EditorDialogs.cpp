/*
 * Implements the editor dialogs with Qt. Each method builds a modal dialog over Parent_, runs it
 * with exec and turns the outcome into a plain value, so callers see std::string paths, a bool or
 * TDialogAnswer and never a Qt type.
 */
#include "EditorDialogs.h"

#include <QFileDialog>

#include "WrappingMessageBox.h"

std::optional<std::string> TQtEditorDialogs::ChooseOpenFile() {
  QFileDialog dialog(Parent_);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A cancelled dialog and an accepted one that names no file both give nothing. Otherwise only
  // the first selected path is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> TQtEditorDialogs::ChooseSaveFile(const std::string &defaultSuffix) {
  QFileDialog dialog(Parent_);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

TDialogAnswer TQtEditorDialogs::AskYesNoCancel(const std::string &text, const std::string &caption) {
  // Cancel is the default button. Any result other than Yes or No maps to Cancel, including the
  // box being closed.
  const auto answer = TWrappingMessageBox::Ask(Parent_, QMessageBox::Question, QString::fromStdString(caption), text,
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                               QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return TDialogAnswer::Yes;
  if (answer == QMessageBox::No) return TDialogAnswer::No;
  return TDialogAnswer::Cancel;
}

bool TQtEditorDialogs::AskOkCancel(const std::string &text) {
  TWrappingMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok | QMessageBox::Cancel,
                          Parent_);
  // Unlike the question, OK is the default here. Only an OK press returns true.
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}
