// The compile command of the ladder page ("Compile LD to IL"): the diagram compiled into the
// instruction listing, or the failing cell shown with the compiler's message.
#include <QStringList>
#include <QTabWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "CompilationLDMtoIL.h"
#include "FormMain.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "PortNames.h"
#include "UnitCommonDatas.h"

void TFormMain::btnCompileLDtoILClick() {
  TLadderPage &page = *LadderPage;
  // The next motor-command block may not join the previous one.
  page.InstructionInserted();

  // The debug log lives in the folder of the communication logs; a log that cannot be written
  // only goes without its trace, the compilation runs all the same.
  std::filesystem::path logFolder;
  if (CommonDatas && CommonDatas->AddCompilationInfoToLog) {
    logFolder = CompilationLogFolder(CommonDatas->LogPath, AppConfigFolder());
    if (!TCompileDebugLog::Restart(logFolder)) logFolder.clear();
  }
  const TCommonDatas defaults;
  TCompileResult result;
  {
    TLDtoIL compiler(page, CommonDatas ? *CommonDatas : defaults, logFolder);
    result = compiler.CompileLadder();
  }

  const std::vector<std::string> listing = CompiledListing(result);
  if (!listing.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(listing.size()));
    for (const std::string &line : listing) lines << QString::fromStdString(line);
    TILMemo &memo = *ILEditorPage->RichEditILP;
    const bool tracking = ILEditorPage->ILChangeTracking();
    ILEditorPage->SetILChangeTracking(false);
    memo.BeginEdit();
    memo.ReplaceAll(lines);
    memo.EndEdit();
    ILEditorPage->SetILChangeTracking(tracking);
    ILEditorPage->RenumberIlListing(0);
    sPageControl1->setCurrentWidget(TabSheetILM);
  }

  Prompt_->ShowMessage(CompileResultMessage(result));

  if (result.Code > 0) {
    page.LDRow = result.Cell.Row;
    page.LDCol = result.Cell.Col;
    page.SelectCurrentCell();
    page.Repaint();
    page.LDMGrid->setFocus(Qt::OtherFocusReason);
  }
}
