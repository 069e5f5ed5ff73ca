// Program read-back on the instruction-list page: the "Download" button, the question before a
// non-empty listing is replaced, the start of the read-back thread, and what the thread shows:
// the reading state over the listing, the running count, the result lines and the program.
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>

#include "EditorDialogs.h"
#include "FormMain.h"
#include "FormMainDebugger.h"
#include "FormMainILEditor.h"
#include "UnitModbus.h"
#include "UnitPacketReading.h"
#include "UnitSharedObjects.h"

namespace {

constexpr const char *MsgClearListing = "The commands list is not empty. Clear it?";
constexpr const char *MsgNotRead = "User program was not read. The commands list is not empty.";
constexpr const char *MsgReadingNotSupported = "User program reading is not supported for this version of the firmware ";

const QColor ListingSilver(192, 192, 192);
const QColor ListingDebug(166, 202, 240);
const QColor ListingWhite(255, 255, 255);

QStringList ToQt(const std::vector<std::string> &lines) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string &line : lines) list.push_back(QString::fromStdString(line));
  return list;
}

} // namespace

// The read-back starts only when PrepareListingForReading allows it.
void TFormMain::btnReadFromControllerILClick() {
  if (PrepareListingForReading()) StartProgramReading();
}

// Returns false without asking when there are no shared objects, a fast read is already marked as
// reading, or a read-back thread exists. An empty listing goes ahead at once.
bool TFormMain::PrepareListingForReading() {
  if (!Shared || Shared->ModBus.FastReading.Reading || PacketReadThreadPresent()) return false;
  TILMemo *listing = ILEditorPage->RichEditILP;
  if (listing->toPlainText().isEmpty()) return true;
  // Only Yes clears the listing and lets the read-back go on. Cancel explains why nothing was
  // read, and No refuses without a message.
  switch (EditorDialogs_->AskYesNoCancel(MsgClearListing, "Confirmation")) {
  case TDialogAnswer::Yes:
    listing->clear();
    return true;
  case TDialogAnswer::Cancel:
    Prompt_->ShowMessage(MsgNotRead);
    return false;
  default:
    return false;
  }
}

void TFormMain::StartProgramReading() {
  // The read-back thread is created only when the firmware supports program reading; otherwise the
  // user gets the message and nothing starts.
  if (!ProgramReadingSupported) {
    Prompt_->ShowMessage(MsgReadingNotSupported);
    return;
  }
  // The flag is true when the main-program radio button is not checked, and the device id from
  // UpDownID is passed as one byte.
  TPacketReadThread::Create(*Shared, *this, !ILEditorPage->rbtMainProgType->isChecked(),
                            static_cast<uint8_t>(UpDownID->value()));
}

void TFormMain::ShowReadingState(bool reading) {
  TILMemo *listing = ILEditorPage->RichEditILP;
  // While reading, the panel is shown and raised above the listing, and the listing and its
  // toolbar are disabled. Afterwards the background returns to the debug colour or white.
  pnlProgramReading->setVisible(reading);
  if (reading) pnlProgramReading->raise();
  listing->SetBackground(reading ? ListingSilver : DebugMode() ? ListingDebug : ListingWhite);
  listing->setEnabled(!reading);
  pnlILPToolBar->setEnabled(!reading);
}

void TFormMain::AppendListingLine(const std::string &line) {
  ILEditorPage->RichEditILP->AppendLines({QString::fromStdString(line)});
}

void TFormMain::ShowReadProgram(const TReadProgramListing &result) {
  TILMemo *listing = ILEditorPage->RichEditILP;
  TILMemo *values = ILEditorPage->MemoParamValues;
  // Listing lines are appended between BeginEdit and EndEdit as one edit. The values memo is
  // replaced when ClearValues is set, or extended otherwise.
  listing->BeginEdit();
  listing->AppendLines(ToQt(result.Listing));
  listing->EndEdit();
  if (result.ClearValues) values->SetLinesFast(ToQt(result.Values), false);
  else values->AppendLines(ToQt(result.Values));

  ILChangeTracking = true;
  ILEditorPage->SetILChangeTracking(true);
  ILEditorPage->RenumberIlListing(0);
  unsetCursor();
  if (DebuggerPage_) DebuggerPage_->ReadProgramShown(result);
}

void TFormMain::SetProgramReadingCounter(int count) {
  lblProgramReadingCounter->setText(QStringLiteral("Commands: ") + QString::number(count));
}

void TFormMain::SetPageControlEnabled(bool enabled) { sPageControl1->setEnabled(enabled); }

void TFormMain::ReadBackEnded() {
  // Runs the pending instruction-table rebuild before telling the debugger page.
  RunPendingInstructionTableRebuild();
  if (DebuggerPage_) DebuggerPage_->ReadBackEnded();
}

void TFormMain::StopReadBack() {
  if (!Shared) return;
  // Clearing this flag lets PrepareListingForReading accept a new read-back once no thread
  // remains.
  Shared->ModBus.FastReading.Reading = false;
  ShowReadingState(false);
}

bool TFormMain::PacketReadThreadPresent() const { return Shared && TPacketReadThread::Running(*Shared); }
