// TForm1 page 2: choosing and checking a local image file.
#include "MainForm.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Asks for a file and checks its header. Cancelling changes nothing and keeps the previous file.
// Any other outcome drops the previous file first. Only a header that reads Ok fills the version
// labels and enables Button4.
void TForm1::Button3Click() {
  const QString name = Env_.Prompt->OpenFile(this, QString::fromUtf8("Файл прошивки (*.cbin);;Все файлы (*)"));
  if (name.isEmpty()) return;
  // The old file is closed before the new one opens, so a choice that fails leaves no image behind
  // at all.
  ImageFile.reset(); // the first file is closed before the second is opened
  auto file = std::make_unique<TImageFile>(std::filesystem::path(name.toStdString()));
  if (!file->IsOpen()) return FailedImageCheck();
  FirmwareHeader header;
  switch (ReadFirmwareHeader(*file, header)) {
  case THeaderCheck::TooShort:
    Env_.Prompt->Message(this, "Error E004", "Failed to get the file signature.", TBoxIcon::Error);
    return FailedImageCheck();
  case THeaderCheck::BadCheck:
    Env_.Prompt->Message(this, "Error E003", "Invalid file signature.", TBoxIcon::Error);
    return FailedImageCheck();
  case THeaderCheck::Ok:
    break;
  }
  ImageHeader = header;
  Edit1->setText(QFileInfo(name).absoluteFilePath());
  Label6->setText(QString::fromStdString(VersionText(header.HardwareMajor(), header.HardwareMinor())));
  Label7->setText(QString::fromStdString(VersionText(header.SoftwareMajor(), header.SoftwareMinor())));
  for (QWidget *w : std::initializer_list<QWidget *>{GroupBox1, Label4, Label5, Button4}) w->setEnabled(true);
  // ImageFile is set only after the check passed, so Button4Click's null test sees a checked file
  // or nothing.
  ImageFile = std::move(file);
}

// Undoes what a good check enables: no image, no version texts, and the start controls disabled.
void TForm1::FailedImageCheck() {
  ImageFile.reset();
  for (QWidget *w : std::initializer_list<QWidget *>{GroupBox1, Label4, Label5, Button4}) w->setEnabled(false);
  Label6->clear();
  Label7->clear();
}
