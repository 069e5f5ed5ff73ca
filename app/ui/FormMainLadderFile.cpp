// The ladder page's file commands ("Save To File", "Read From File") and the wiring of the
// page's file, compile and print buttons, on both tool pages.
#include <QPushButton>
#include <string>

#include "FormMain.h"
#include "FormMainLadder.h"
#include "LadderFile.h"

void TFormMain::WireLadderCommands() {
  TLadderPage &page = *LadderPage;
  const auto click = [this](QPushButton *button, void (TFormMain::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  for (QPushButton *button : {page.btnSaveLDToFile, page.btnSaveLDToFile1}) click(button, &TFormMain::btnSaveLDToFileClick);
  for (QPushButton *button : {page.btnReadLDFromFile, page.btnReadLDFromFile1})
    click(button, &TFormMain::btnReadLDFromFileClick);
  for (QPushButton *button : {page.btnCompileLDtoIL, page.btnCompileLDtoIL1})
    click(button, &TFormMain::btnCompileLDtoILClick);
  for (QPushButton *button : {page.btnPrinterLD, page.btnPrinterLD1}) click(button, &TFormMain::btnPrinterLDClick);
}

void TFormMain::btnSaveLDToFileClick() {
  TLadderPage &page = *LadderPage;
  if (page.RowCount() <= 0 || page.ColCount() <= 0) return;
  // The user names the file: no filter, no default extension.
  const std::optional<std::string> path = EditorDialogs_->ChooseSaveFile(std::string());
  if (!path) return;
  std::string error;
  // A save that fails leaves a file that was there before whole.
  if (!SaveLadderFile(page, *path, error)) Prompt_->ShowMessage(error);
}

void TFormMain::btnReadLDFromFileClick() {
  const std::optional<std::string> path = EditorDialogs_->ChooseOpenFile();
  if (!path) return;
  TLadderPage &page = *LadderPage;
  const TLadderLoadResult result = LoadLadderFile(
      page, *path, [this](const std::string &question) { return EditorDialogs_->AskOkCancel(question); });
  if (result == TLadderLoadResult::NothingDone) return;
  if (result == TLadderLoadResult::Loaded) {
    // The change box edited a cell of the diagram that is gone.
    page.Button5Click();
    page.SetSelectionCell(page.LDCol, page.LDRow);
    page.SetLadderScale(0);
  }
  page.Repaint();
  FormResize();
}
