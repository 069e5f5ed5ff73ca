#pragma once
// The instruction-list page of the main window ("Instructions List Mode"): the listing with its
// numbers and values columns scrolling together, the automatic numbering of instruction lines,
// clean-up of wrong lines, the program file, and the upload of the listing into the driver.
//
// The main window embeds the page as its tab TabSheetILM:
//   auto *page = new TILEditorPage(Prompt(), *EditorDialogs, sPageControl1);
//   sPageControl1->addTab(page, "Instructions List Mode");
//   page->SetStatusPollingEnabler([this] { TimerGetState->start(); });
//   page->SetDebugModeQuery([this] { return Debug && Debug->DebugMode; });
//   page->SetDeviceSource([this] { return DeviceDescriptions->CurrentDevice(); });
//   page->SetUploadSubmitter([this](TRegistersArray rows) {
//     return ModBus->SubmitRegisterRequest(true, UpDownID->value(), std::move(rows), true,
//                                          std::string(ProgramUploadLabel));
//   });
//   page->AddToolBarWidget(btnReadFromControllerIL); // the read-back and debugger buttons
// and takes RichEditILP, MemoIlNums, MemoParamValues and pnlILPToolBar from it. The page owns
// the tracking flag of the listing (ILChangeTracking): the read-back sets it through
// SetILChangeTracking before it renumbers with RenumberIlListing(0).
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UnitCommonTypes.h"

class IEditorDialogs;
class IPrompt;
class QAction;
class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
struct TDeviceDescription;

// One memo of the page, addressed by lines. The lines are the text blocks, except the empty
// block that follows a final line break: "a\nb\n" holds two lines, an empty memo none.
class TILMemo : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit TILMemo(QWidget *parent = nullptr);

  bool MouseSelecting = false; // the mouse button went down in this memo and is held
  int32_t MarkedLine = 0;      // the line that carries the debugger's click marker
  QString MarkedLineText;      // that line's text before the marker; empty when none

  int LineCount() const;
  QString Line(int index) const;
  QStringList Lines() const;
  std::vector<std::string> StdLines() const; // UTF-8
  bool EndsWithLineBreak() const;

  // Edits through the document, so that the memo's undo can take them back. Edits between
  // BeginEdit and EndEdit are one undo step and one change notification.
  void BeginEdit();
  void EndEdit();
  void ReplaceLine(int index, const QString &text);
  void DeleteLine(int index);
  void AppendLines(const QStringList &lines);
  void ReplaceAll(const QStringList &lines);
  // Replaces the whole text at once, without undo (the numbers column); a final line break
  // is added when asked for and there are lines.
  void SetLinesFast(const QStringList &lines, bool finalLineBreak);

  int FirstVisibleLine() const;
  void SetFirstVisibleLine(int line);
  int CaretLine() const;
  int VisibleLineCount() const;
  void SetBackground(const QColor &color);
  void SetBottomMargin(int pixels);

protected:
  // A line break typed or pasted ends the line, as the listing shows it: Shift+Return would
  // put a line separator into the line, which shows as a break but is none for the file or
  // the driver.
  void keyPressEvent(QKeyEvent *event) override;
  void insertFromMimeData(const QMimeData *source) override;

private:
  QTextCursor &EditCursor();
  QTextCursor EditCursor_;
};

class TILEditorPage : public QWidget {
  Q_OBJECT

public:
  // prompt: message boxes (refusals, file errors); dialogs: file dialogs and the question
  // before opening a file into a non-empty listing. Both must outlive the page.
  TILEditorPage(IPrompt &prompt, IEditorDialogs &dialogs, QWidget *parent = nullptr);
  ~TILEditorPage() override;

  // What the page needs of the main window.
  void SetStatusPollingEnabler(std::function<void()> enable); // after opening a file
  void SetDebugModeQuery(std::function<bool()> debugMode);    // colour after renumbering
  void SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source);
  // Submits the upload's request list as one command sequence; false when refused.
  void SetUploadSubmitter(std::function<bool(TRegistersArray rows)> submit);
  // Adds a control to the tool bar's second row, after the page's own.
  void AddToolBarWidget(QWidget *widget);
  // The debugger's tool bar (above the listing, where the page's tool bar is) and side panel
  // (right of the values column); both hidden until the debug layout shows them.
  void AddDebugPanels(QWidget *toolBar, QWidget *sidePanel);
  // The popup of the listing; nullptr restores PopupMenuMemoStandard.
  void SetListingPopupMenu(QMenu *menu);

  bool ILChangeTracking() const { return ILChangeTracking_; }
  void SetILChangeTracking(bool on) { ILChangeTracking_ = on; }
  bool Enumerating() const { return Enumerating_; }
  int AutoEnumerateLimit() const { return AutoEnumerateLimit_; }
  int RenumberedLineCount() const { return RenumberedLines_; }
  // Delay of the renumbering after an edit (1000 ms).
  void SetRenumberDelay(int milliseconds);

  static bool IsInstructionLine(const QString &line, uint8_t &code);
  // Rebuilds the numbers column from the listing line on.
  void RenumberIlListing(int fromLine);
  // Scrolls both memos so that firstLine is their first visible line.
  void SyncMemoScroll(int firstLine, TILMemo *memoA, TILMemo *memoB);

  // Handlers.
  void RichEditILPChange();
  void EditMaxAutoEnumeratingEditingDone();
  void BtnEnumerateClick();
  void TimerUpdateNumTimer();
  void btnLoadProgClick();
  void btnSaveProgClick();
  void btnClearILPClick();
  void btnCleanUpILPClick();
  void btnSendToControllerILClick();
  void PopupMenuMemoStandardPopup(TILMemo *memo);
  void MenuItemUndoClick();
  void MenuItemCutClick();
  void MenuItemCopyClick();
  void MenuItemPasteClick();
  void MenuItemDeleteClick();
  void MenuItemSelectAllClick();

  // Controls (object names as the handlers and tests find them).
  QWidget *pnlILPToolBar = nullptr;
  QPushButton *btnLoadProg = nullptr;
  QPushButton *btnSaveProg = nullptr;
  QPushButton *btnClearILP = nullptr;
  QPushButton *btnCleanUpILP = nullptr;
  QWidget *pnlRgrClearOrCommentWrongLines = nullptr;
  QLabel *lblWrongLines = nullptr;
  QRadioButton *rbtClearWrLine = nullptr;
  QRadioButton *rbtCommentWrLine = nullptr;
  QLineEdit *EditMaxAutoEnumerating = nullptr;
  QPushButton *BtnEnumerate = nullptr;
  QPushButton *btnSendToControllerIL = nullptr;
  QWidget *pnlRgrProgType = nullptr;
  QLabel *lblProgramType = nullptr;
  QRadioButton *rbtMainProgType = nullptr;
  QRadioButton *rbtServiceProgType = nullptr;
  QWidget *pnlRgrProgProtection = nullptr;
  QLabel *lblSetReading = nullptr;
  QLabel *lblProtection = nullptr;
  QCheckBox *chbxReadingProtection = nullptr;
  TILMemo *MemoIlNums = nullptr;
  TILMemo *RichEditILP = nullptr;
  TILMemo *MemoParamValues = nullptr;
  QTimer *TimerUpdateNum = nullptr;
  QMenu *PopupMenuMemoStandard = nullptr;
  QAction *MenuItemUndo = nullptr;
  QAction *MenuItemCut = nullptr;
  QAction *MenuItemCopy = nullptr;
  QAction *MenuItemPaste = nullptr;
  QAction *MenuItemDelete = nullptr;
  QAction *MenuItemSelectAll = nullptr;
  TILMemo *PopupMemo = nullptr; // the memo on which the popup was opened

signals:
  // A click in one of the three memos (the debugger acts on it in debug mode).
  void MemoClicked(TILMemo *memo);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  QWidget *BuildToolBar();
  void BuildPopupMenu();
  void HookMemos();
  void OnMemoScrolled(TILMemo *source, int value);
  void FollowListingScroll();
  void OnListingContentsChange(int position);
  int ReadAutoEnumerateLimit();
  void StartEnumerating();
  void EnumerateStepGrey();
  void EnumerateStepNumber();
  void EnumerateStepRestore();
  void EnableStatusPolling();
  void ShowListingPopup(const QPoint &position);

  IPrompt &Prompt_;
  IEditorDialogs &Dialogs_;
  std::function<void()> EnableStatusPolling_;
  std::function<bool()> DebugMode_;
  std::function<std::shared_ptr<const TDeviceDescription>()> DeviceSource_;
  class QHBoxLayout *MemosLayout_ = nullptr; // the three memos and the debugger's side panel
  std::function<bool(TRegistersArray)> SubmitUpload_;
  QMenu *ListingPopup_ = nullptr;
  class QHBoxLayout *DriverRow_ = nullptr; // the tool bar's second row
  QWidget *ToolBarTail_ = nullptr;
  TILMemo *MousePressedIn_ = nullptr;

  bool ILChangeTracking_ = true;
  bool Enumerating_ = false;
  bool SyncingScroll_ = false;
  int AutoEnumerateLimit_ = 500; // the Tag of EditMaxAutoEnumerating
  int RenumberedLines_ = 0;      // listing lines at the end of the last renumbering
  int FirstChangedLine_ = -1;    // first listing line edited since the last renumbering
};
