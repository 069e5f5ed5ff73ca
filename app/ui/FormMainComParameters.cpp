// The main window's communication parameters button and dialog, the address field that
// follows a confirmed change of the driver's address, and the language tables.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <iterator>

#include "FormMain.h"
#include "Lang.h"
#include "UnitCommonTypes.h"
#include "UnitComParameters.h"
#include "UnitCommonDatas.h"

// ---------------------------------------------------------------------------------------------
// Communication parameters

QWidget *TFormMain::BuildComParametersButton(QWidget *panel) {
  btnTransferParams = new QPushButton(QStringLiteral("Comm. parameters"), panel);
  btnTransferParams->setObjectName(QStringLiteral("btnTransferParams"));
  connect(btnTransferParams, &QPushButton::clicked, this, [this] { btnTransferParamsClick(); });
  return btnTransferParams;
}

IWindowControls *TFormMain::ComParametersDialog() { return FormComParameters; }

void TFormMain::btnTransferParamsClick() {
  if (FormComParameters) return;
  TFormComParameters dialog(*this);
  dialog.exec();
}

std::optional<uint8_t> TFormMain::FollowWrittenSlaveAddress(const TRWmbrReg &row) {
  if (row.Caption != "SET_ID" || row.Data.size() < 2) return std::nullopt;
  const int address = row.Data[0] << 8 | row.Data[1];
  if (address < UpDownID->minimum() || address > UpDownID->maximum()) return std::nullopt;
  UpDownID->setValue(address);
  return static_cast<uint8_t>(address);
}

// ---------------------------------------------------------------------------------------------
// Language

void TFormMain::CreateLanguageStrings() {
  LangStrings = std::make_shared<TLangStrings>();
  // The settings outlive this window (the log window keeps them): the loader holds neither.
  CommonDatas->SetLanguageLoader([window = QPointer<TFormMain>(this),
                                  strings = std::weak_ptr<TLangStrings>(LangStrings)](const std::u16string &code) {
    const auto target = strings.lock();
    if (!target) return;
    LoadLanguageFiles(*target, code, &TFormMain::LanguageTable);
    if (window) window->UpdateLanguage();
  });
}

std::optional<std::string> TFormMain::LanguageTable(const std::string &name) {
  const QDir folder(QStringLiteral(":/lang"));
  for (const QString &entry : folder.entryList(QDir::Files)) {
    if (entry.compare(QString::fromStdString(name), Qt::CaseInsensitive) != 0) continue;
    QFile file(folder.filePath(entry));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll().toStdString();
  }
  return std::nullopt;
}

void TFormMain::UpdateLanguage() {}

void TFormMain::cbxLanguageChange() {
  static constexpr const char16_t *Codes[] = {u"EN", u"RU", u"ES"};
  const int index = cbxLanguage->currentIndex();
  if (index < 0 || index >= static_cast<int>(std::size(Codes))) return;
  // A table with a bad number ends the load; the error is reported here, as the application
  // reports any error of a handler, and never leaves the event loop.
  try {
    CommonDatas->SetLanguage(Codes[index]);
  } catch (const TConvertError &error) {
    Prompt_->ShowMessage(error.what());
  }
}
