/*
 * Implements the instruction-list page: TILMemo, a QPlainTextEdit with line-level editing helpers,
 * and a page that lays out three memos side by side under a two-row tool bar. The memos are the
 * instruction numbers, the editable listing and the operand values used in the debug layout. They
 * are kept on the same first visible line through scroll-bar signals, viewport update requests and
 * a viewport event filter, with SyncingScroll_ guarding against feedback. Edits of the listing
 * record the earliest changed line and start a one-shot timer whose expiry renumbers from there;
 * over the auto-numbering limit the numbers column is emptied, and only "Enumerate" numbers the
 * whole listing, in three event-loop steps. The main window supplies the device model, the polling
 * enabler, the debug-mode query and the upload submitter through setters.
 */
#include "EditRoom.h"
#include "FormMainILEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "BoundedFileRead.h"
#include "EditorDialogs.h"
#include "LinkInterfaces.h"
#include "ProgramFile.h"
#include "UnitDeviceDesc.h"
#include "UnitProgramUpload.h"
#include "WholeFileWrite.h"

// ---------------------------------------------------------------------------------------------
// Memo

TILMemo::TILMemo(QWidget *parent) : QPlainTextEdit(parent) {
  // Without wrapping each block is one screen line, so block numbers and scroll positions of the
  // three memos line up line for line.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab inserts a tab character instead of moving the focus to the next widget.
  setTabChangesFocus(false);
}

int TILMemo::LineCount() const {
  const QTextDocument *doc = document();
  const int blocks = doc->blockCount();
  // A document always has at least one block, and a last block of length 1 holds only its
  // terminator, so it is not counted. For example "a\nb\n" has 3 blocks with an empty last one and
  // gives 2 lines, "a\nb" gives 2, and an empty document gives 0.
  return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString TILMemo::Line(int index) const { return document()->findBlockByNumber(index).text(); }

// Walks the blocks in order instead of calling findBlockByNumber per line, and stops at LineCount,
// so the empty block after a final line break is left out.
QStringList TILMemo::Lines() const {
  QStringList lines;
  const int count = LineCount();
  lines.reserve(count);
  QTextBlock block = document()->begin();
  for (int i = 0; i < count && block.isValid(); ++i, block = block.next()) lines.append(block.text());
  return lines;
}

// The same walk as Lines, with each line converted to UTF-8 std::string for saving and uploading.
std::vector<std::string> TILMemo::StdLines() const {
  std::vector<std::string> lines;
  const int count = LineCount();
  lines.reserve(static_cast<std::size_t>(count));
  QTextBlock block = document()->begin();
  for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
    lines.push_back(block.text().toStdString());
  return lines;
}

bool TILMemo::EndsWithLineBreak() const {
  // Only an empty last block after at least one other means a final line break; a single empty
  // block is an empty document, not a break.
  return document()->blockCount() > 1 && document()->lastBlock().length() <= 1;
}

QTextCursor &TILMemo::EditCursor() {
  // One cursor serves all edits, so BeginEdit and EndEdit group everything between them into one
  // undo step. It is made anew when it is null or when the memo's document was replaced.
  if (EditCursor_.isNull() || EditCursor_.document() != document()) EditCursor_ = QTextCursor(document());
  return EditCursor_;
}

void TILMemo::BeginEdit() { EditCursor().beginEditBlock(); }

void TILMemo::EndEdit() { EditCursor().endEditBlock(); }

void TILMemo::ReplaceLine(int index, const QString &text) {
  const QTextBlock block = document()->findBlockByNumber(index);
  if (!block.isValid()) return;
  QTextCursor &cursor = EditCursor();
  cursor.setPosition(block.position());
  // length() counts the block's terminator, so length - 1 selects only the text and the line break
  // stays in place.
  cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  cursor.insertText(text);
}

void TILMemo::DeleteLine(int index) {
  const QTextBlock block = document()->findBlockByNumber(index);
  if (!block.isValid()) return;
  QTextCursor &cursor = EditCursor();
  const QTextBlock next = block.next();
  if (next.isValid()) {
    cursor.setPosition(block.position());
    cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
  } else if (block.previous().isValid()) {
    const QTextBlock previous = block.previous();
    cursor.setPosition(previous.position() + previous.length() - 1);
    cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(0);
    cursor.setPosition(block.length() - 1, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
}

void TILMemo::AppendLines(const QStringList &lines) {
  if (lines.isEmpty()) return;
  QString text = lines.join(QLatin1Char('\n'));
  // A newline goes in front only when the text has lines and does not already end in a break, so
  // no empty line appears between old and new text. For example "x" plus ["y", "z"] inserts
  // "\ny\nz".
  if (LineCount() > 0 && !EndsWithLineBreak()) text.prepend(QLatin1Char('\n'));
  QTextCursor &cursor = EditCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
}

void TILMemo::ReplaceAll(const QStringList &lines) {
  QTextCursor &cursor = EditCursor();
  // Selecting the whole document and inserting replaces all the text as one edit, inside any open
  // edit block and with undo.
  cursor.select(QTextCursor::Document);
  cursor.insertText(lines.join(QLatin1Char('\n')));
}

void TILMemo::SetLinesFast(const QStringList &lines, bool finalLineBreak) {
  QString text = lines.join(QLatin1Char('\n'));
  // finalLineBreak carries the other memo's trailing newline over, so both have the same block
  // count; an empty list stays empty even when it is set.
  if (finalLineBreak && !lines.isEmpty()) text.append(QLatin1Char('\n'));
  // The same text again changes nothing: no document change, no events, no new layout.
  if (text == toPlainText()) return;
  // One change of the document (not a clearing and then an insertion), without undo, painted
  // once when it is done; the caret goes to the start as with a new text.
  QTextDocument *doc = document();
  const bool undo = doc->isUndoRedoEnabled();
  setUpdatesEnabled(false);
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  doc->setUndoRedoEnabled(undo);
  moveCursor(QTextCursor::Start);
  setUpdatesEnabled(true);
}

void TILMemo::keyPressEvent(QKeyEvent *event) {
  // InsertLineSeparator (Shift+Enter) would put a U+2028 separator inside one block, which every
  // line-based method here treats as a single line. It is replayed as a plain Return so each break
  // starts a new block, and the original event takes the replay's acceptance.
  if (!event->matches(QKeySequence::InsertLineSeparator)) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QPlainTextEdit::keyPressEvent(&enter);
  event->setAccepted(enter.isAccepted());
}

void TILMemo::insertFromMimeData(const QMimeData *source) {
  // Pasted or dropped text with U+2028 separators has them turned into newlines for the same
  // reason; other text goes in unchanged.
  if (!source->text().contains(QChar::LineSeparator)) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QMimeData text;
  text.setText(source->text().replace(QChar::LineSeparator, QLatin1Char('\n')));
  QPlainTextEdit::insertFromMimeData(&text);
}

// QPlainTextEdit scrolls its vertical bar by lines, so with no wrapping the bar's value is the
// first visible line.
int TILMemo::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void TILMemo::SetFirstVisibleLine(int line) { verticalScrollBar()->setValue(line); }

int TILMemo::CaretLine() const { return textCursor().blockNumber(); }

int TILMemo::VisibleLineCount() const {
  const int lineHeight = fontMetrics().lineSpacing();
  // Counts only whole lines that fit in the viewport; a font reporting no line spacing gives 0
  // instead of a division by zero.
  return lineHeight > 0 ? viewport()->height() / lineHeight : 0;
}

void TILMemo::SetBackground(const QColor &color) {
  QPalette colours = palette();
  // Base is set in all three colour groups so the colour holds when the memo loses focus or is
  // disabled, as during Enumerate.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    colours.setColor(group, QPalette::Base, color);
  setPalette(colours);
}

void TILMemo::SetBottomMargin(int pixels) { setViewportMargins(0, 0, 0, pixels); }

// ---------------------------------------------------------------------------------------------
// Page construction

namespace {

const QColor ListingWhite(255, 255, 255);
// The listing's colour while Enumerate runs; the listing is disabled at the same time.
const QColor ListingSilver(192, 192, 192);
// The listing's colour after Enumerate when the debug-mode query says the page is debugging.
const QColor ListingDebug(166, 202, 240);
const QColor ColumnGrey(240, 240, 240);

// Lines up to which edits renumber automatically; the edit is reset to this value when its text is
// not an integer.
constexpr int DefaultAutoEnumerateLimit = 500;
const char *const DefaultAutoEnumerateText = "500";
const char *const ClearProgramQuestion = "The program list is not empty. Clear the list?";
const char *const ClearProgramCaption = "Clear program?";
// Follows each instruction number; RenumberIlListing strips these 4 characters when it reads a
// number back.
const char *const NumberSuffix = "->  ";
// Put in front of an operand-less instruction that is followed by text, when Clean up marks
// wrong lines.
const char *const TextAfterCommandPrefix = "// wrong parameters number: -> ";

// Sets the object name, so findChild by name reaches the object, and returns it, so creating and
// naming fit in one expression.
template <class T> T *Named(T *object, const char *name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// The hourglass for as long as it lives.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor &) = delete;
  TWaitCursor &operator=(const TWaitCursor &) = delete;
};


// An empty line counts as blank too.
bool IsBlank(const QString &line) {
  for (const QChar c : line)
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
  return true;
}

// Only the digits 0 to 9, with no sign; an empty string is not a number.
bool IsDecimalDigits(const QString &text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

} // namespace

TILEditorPage::TILEditorPage(IPrompt &prompt, IEditorDialogs &dialogs, QWidget *parent)
    : QWidget(parent), Prompt_(prompt), Dialogs_(dialogs) {
  setObjectName(QStringLiteral("TabSheetILM"));
  // BuildControls must run first: the menu attaches to RichEditILP, HookMemos wires all three
  // memos, and starting the timer below schedules one renumbering a second after construction.
  BuildControls();
  BuildPopupMenu();
  HookMemos();

  TimerUpdateNum = Named(new QTimer(this), "TimerUpdateNum");
  TimerUpdateNum->setSingleShot(true);
  TimerUpdateNum->setInterval(1000);
  connect(TimerUpdateNum, &QTimer::timeout, this, &TILEditorPage::TimerUpdateNumTimer);
  TimerUpdateNum->start(); // enabled at design: one renumbering after start-up
}

TILEditorPage::~TILEditorPage() = default;

void TILEditorPage::BuildControls() {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The page's tool bar is item 0 of this layout, so AddDebugPanels can insert the debug tool bar
  // at index 1, between it and the memos.
  layout->addWidget(BuildToolBar());

  const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  auto makeMemo = [&](const char *name) {
    auto *memo = Named(new TILMemo(this), name);
    memo->setFont(font);
    // Tab stops are eight space widths of the fixed-pitch font.
    memo->setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 8);
    return memo;
  };
  MemoIlNums = makeMemo("MemoIlNums");
  RichEditILP = makeMemo("RichEditILP");
  MemoParamValues = makeMemo("MemoParamValues");
  MemoIlNums->setAccessibleName(QStringLiteral("Instruction numbers"));
  RichEditILP->setAccessibleName(QStringLiteral("Instruction list"));
  MemoParamValues->setAccessibleName(QStringLiteral("Operand values"));

  MemoIlNums->setReadOnly(true);
  MemoIlNums->setUndoRedoEnabled(false);
  // Numbers are right-aligned so that they line up at their "->" suffix.
  QTextOption rightAligned = MemoIlNums->document()->defaultTextOption();
  rightAligned.setAlignment(Qt::AlignRight);
  MemoIlNums->document()->setDefaultTextOption(rightAligned);
  MemoIlNums->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoIlNums->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The listing always shows a horizontal scroll bar; the same space below the numbers keeps
  // the three visible areas equally high.
  MemoIlNums->SetBottomMargin(MemoIlNums->horizontalScrollBar()->sizeHint().height());
  MemoIlNums->SetBackground(ColumnGrey);
  // Sized for numbers of up to six digits with their suffix; the column has no horizontal scroll
  // bar to reach more.
  MemoIlNums->setFixedWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("000000->  ")) + 40);

  RichEditILP->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEditILP->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEditILP->SetBackground(ListingWhite);

  MemoParamValues->setReadOnly(true);
  MemoParamValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoParamValues->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette grey = MemoParamValues->palette();
  grey.setColor(QPalette::Text, QColor(128, 128, 128));
  MemoParamValues->setPalette(grey);
  // The values memo keeps its place in the row while hidden, so showing it only needs show().
  MemoParamValues->hide(); // shown in the debug layout only

  auto *memos = new QHBoxLayout;
  memos->setSpacing(0);
  memos->addWidget(MemoIlNums);
  memos->addWidget(RichEditILP, 1);
  memos->addWidget(MemoParamValues, 1);
  layout->addLayout(memos, 1);
  MemosLayout_ = memos;
}

void TILEditorPage::AddDebugPanels(QWidget *toolBar, QWidget *sidePanel) {
  // The debug tool bar goes between the page's tool bar and the memos, and the side panel right of
  // the values memo. Both start hidden until their owner shows them.
  static_cast<QVBoxLayout *>(layout())->insertWidget(1, toolBar);
  MemosLayout_->addWidget(sidePanel);
  toolBar->hide();
  sidePanel->hide();
}

QWidget *TILEditorPage::BuildToolBar() {
  // Two rows, so that the tool bar fits beside the connection panel: the listing's own commands,
  // then the commands that talk to the driver (and the controls added later).
  pnlILPToolBar = Named(new QWidget(this), "pnlILPToolBar");
  auto *rows = new QVBoxLayout(pnlILPToolBar);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  auto *bar = new QHBoxLayout;
  rows->addLayout(bar);
  // The second row; AddToolBarWidget inserts into it before ToolBarTail_.
  DriverRow_ = new QHBoxLayout;
  rows->addLayout(DriverRow_);
  auto button = [&](const char *name, const char *caption) {
    auto *b = Named(new QPushButton(QString::fromUtf8(caption), pnlILPToolBar), name);
    bar->addWidget(b);
    return b;
  };
  btnLoadProg = button("btnLoadProg", "Open");
  btnSaveProg = button("btnSaveProg", "Save");
  btnClearILP = button("btnClearILP", "Clear");
  btnCleanUpILP = button("btnCleanUpILP", "Clean up");

  pnlRgrClearOrCommentWrongLines = Named(new QWidget(pnlILPToolBar), "pnlRgrClearOrCommentWrongLines");
  auto *wrong = new QHBoxLayout(pnlRgrClearOrCommentWrongLines);
  wrong->setContentsMargins(0, 0, 0, 0);
  lblWrongLines = Named(new QLabel(QStringLiteral("Wrong lines:"), pnlRgrClearOrCommentWrongLines), "lblWrongLines");
  rbtClearWrLine = Named(new QRadioButton(QStringLiteral("Clear"), pnlRgrClearOrCommentWrongLines), "rbtClearWrLine");
  rbtCommentWrLine = Named(new QRadioButton(QStringLiteral("Comment"), pnlRgrClearOrCommentWrongLines), "rbtCommentWrLine");
  // Clear is the default, so Clean up deletes wrong lines unless Comment is chosen.
  rbtClearWrLine->setChecked(true);
  wrong->addWidget(lblWrongLines);
  wrong->addWidget(rbtClearWrLine);
  wrong->addWidget(rbtCommentWrLine);
  bar->addWidget(pnlRgrClearOrCommentWrongLines);

  EditMaxAutoEnumerating = Named(new QLineEdit(QString::fromLatin1(DefaultAutoEnumerateText), pnlILPToolBar),
                                 "EditMaxAutoEnumerating");
  EditMaxAutoEnumerating->setMaximumWidth(70);
  KeepRoomFor(*EditMaxAutoEnumerating, LongestNumberText(INT32_MIN, INT32_MAX)); // any integer
  EditMaxAutoEnumerating->setAccessibleName(QStringLiteral("Automatic numbering up to lines"));
  bar->addWidget(EditMaxAutoEnumerating);
  BtnEnumerate = button("BtnEnumerate", "Enumerate");
  bar->addStretch(1);

  bar = DriverRow_;
  btnSendToControllerIL = button("btnSendToControllerIL", "Upload");
  btnSendToControllerIL->setToolTip(QStringLiteral("Send to controller"));
  // Upload, the program type and the reading protection start hidden on this page.
  btnSendToControllerIL->hide();

  pnlRgrProgType = Named(new QWidget(pnlILPToolBar), "pnlRgrProgType");
  auto *type = new QHBoxLayout(pnlRgrProgType);
  type->setContentsMargins(0, 0, 0, 0);
  lblProgramType = Named(new QLabel(QStringLiteral("Program type:"), pnlRgrProgType), "lblProgramType");
  rbtMainProgType = Named(new QRadioButton(QStringLiteral("Main"), pnlRgrProgType), "rbtMainProgType");
  rbtServiceProgType = Named(new QRadioButton(QStringLiteral("Service"), pnlRgrProgType), "rbtServiceProgType");
  rbtMainProgType->setChecked(true);
  type->addWidget(lblProgramType);
  type->addWidget(rbtMainProgType);
  type->addWidget(rbtServiceProgType);
  pnlRgrProgType->hide();
  bar->addWidget(pnlRgrProgType);

  pnlRgrProgProtection = Named(new QWidget(pnlILPToolBar), "pnlRgrProgProtection");
  auto *protection = new QHBoxLayout(pnlRgrProgProtection);
  protection->setContentsMargins(0, 0, 0, 0);
  auto *captions = new QVBoxLayout;
  lblSetReading = Named(new QLabel(QStringLiteral("Set reading"), pnlRgrProgProtection), "lblSetReading");
  lblProtection = Named(new QLabel(QStringLiteral("protection"), pnlRgrProgProtection), "lblProtection");
  captions->addWidget(lblSetReading);
  captions->addWidget(lblProtection);
  protection->addLayout(captions);
  chbxReadingProtection = Named(new QCheckBox(pnlRgrProgProtection), "chbxReadingProtection");
  chbxReadingProtection->setAccessibleName(QStringLiteral("Set reading protection"));
  protection->addWidget(chbxReadingProtection);
  pnlRgrProgProtection->hide();
  bar->addWidget(pnlRgrProgProtection);

  ToolBarTail_ = new QWidget(pnlILPToolBar); // controls added later go before it
  ToolBarTail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The tail takes the row's stretch, so the controls inserted before it stay packed to the left.
  bar->addWidget(ToolBarTail_, 1);

  connect(btnLoadProg, &QPushButton::clicked, this, &TILEditorPage::btnLoadProgClick);
  connect(btnSaveProg, &QPushButton::clicked, this, &TILEditorPage::btnSaveProgClick);
  connect(btnClearILP, &QPushButton::clicked, this, &TILEditorPage::btnClearILPClick);
  connect(btnCleanUpILP, &QPushButton::clicked, this, &TILEditorPage::btnCleanUpILPClick);
  connect(BtnEnumerate, &QPushButton::clicked, this, &TILEditorPage::BtnEnumerateClick);
  connect(btnSendToControllerIL, &QPushButton::clicked, this, &TILEditorPage::btnSendToControllerILClick);
  connect(EditMaxAutoEnumerating, &QLineEdit::editingFinished, this,
          &TILEditorPage::EditMaxAutoEnumeratingEditingDone);
  return pnlILPToolBar;
}

void TILEditorPage::BuildPopupMenu() {
  PopupMenuMemoStandard = Named(new QMenu(this), "PopupMenuMemoStandard");
  auto item = [&](const char *name, const char *caption, void (TILEditorPage::*handler)()) {
    QAction *action = Named(PopupMenuMemoStandard->addAction(QString::fromLatin1(caption)), name);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  MenuItemUndo = item("MenuItemUndo", "Undo", &TILEditorPage::MenuItemUndoClick);
  MenuItemCut = item("MenuItemCut", "Cut", &TILEditorPage::MenuItemCutClick);
  MenuItemCopy = item("MenuItemCopy", "Copy", &TILEditorPage::MenuItemCopyClick);
  MenuItemPaste = item("MenuItemPaste", "Paste", &TILEditorPage::MenuItemPasteClick);
  MenuItemDelete = item("MenuItemDelete", "Delete", &TILEditorPage::MenuItemDeleteClick);
  MenuItemSelectAll = item("MenuItemSelectAll", "Select All", &TILEditorPage::MenuItemSelectAllClick);
  // The listing's menu starts as the standard edit menu; SetListingPopupMenu can swap it.
  ListingPopup_ = PopupMenuMemoStandard;
  // A custom context menu replaces the built-in one, so ShowListingPopup chooses which menu to
  // show and refreshes the standard one first.
  RichEditILP->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichEditILP, &QWidget::customContextMenuRequested, this, &TILEditorPage::ShowListingPopup);
}

// The three memos scroll as one: a scroll of any of them moves the other two to the same first
// visible line, whatever moved it (scroll bar, wheel, keys, caret, selecting with the mouse).
void TILEditorPage::HookMemos() {
  for (TILMemo *memo : {RichEditILP, MemoIlNums, MemoParamValues}) {
    // MouseSelecting starts false; eventFilter sets it for the listing between a press and a
    // release.
    memo->MouseSelecting = false;
    connect(memo->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, memo](int value) { OnMemoScrolled(memo, value); });
    // Mouse presses and releases arrive at the viewport, not at the memo, so the filter is
    // installed there.
    memo->viewport()->installEventFilter(this);
  }
  // Moving the caret scrolls a memo without a scroll-bar signal; the viewport's update
  // request carries it. The numbers and values columns pass such scrolls on only while the
  // user works in them, so that rewriting their text never moves the listing.
  for (TILMemo *memo : {RichEditILP, MemoIlNums, MemoParamValues})
    connect(memo, &QPlainTextEdit::updateRequest, this, [this, memo](const QRect &, int dy) {
      // dy is the scroll in pixels; 0 means a repaint without scrolling, which moves nothing.
      if (dy == 0) return;
      if (memo != RichEditILP && !memo->hasFocus() && MousePressedIn_ != memo) return;
      OnMemoScrolled(memo, memo->FirstVisibleLine());
    });
  for (TILMemo *memo : {MemoIlNums, MemoParamValues}) {
    // A change of range or text can move the numbers or values column by itself; it is set back to
    // the listing's position. The text case waits one event-loop turn, so that the new layout and
    // scroll range exist first.
    connect(memo->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { FollowListingScroll(); });
    connect(memo->document(), &QTextDocument::contentsChanged, this,
            [this] { QTimer::singleShot(0, this, &TILEditorPage::FollowListingScroll); });
  }
  connect(RichEditILP, &QPlainTextEdit::textChanged, this, &TILEditorPage::RichEditILPChange);
  // The values memo's text changes also go through RichEditILPChange, which decides on renumbering
  // the listing.
  connect(MemoParamValues, &QPlainTextEdit::textChanged, this, &TILEditorPage::RichEditILPChange);
  // contentsChange gives the position of each edit, from which the earliest changed line is kept
  // for the next renumbering.
  connect(RichEditILP->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int) { OnListingContentsChange(position); });
}

void TILEditorPage::OnMemoScrolled(TILMemo *source, int value) {
  // The flag stops the scrolls made below from re-entering through the other memos' valueChanged
  // signals. For example, dragging the listing's bar to 40 sets the numbers and values memos to
  // 40, and their signals return here at once.
  if (SyncingScroll_) return;
  SyncingScroll_ = true;
  for (TILMemo *memo : {RichEditILP, MemoIlNums, MemoParamValues})
    if (memo != source && memo->FirstVisibleLine() != value) memo->SetFirstVisibleLine(value);
  SyncingScroll_ = false;
}

void TILEditorPage::FollowListingScroll() {
  if (SyncingScroll_) return;
  SyncMemoScroll(RichEditILP->FirstVisibleLine(), MemoIlNums, MemoParamValues);
}

void TILEditorPage::SyncMemoScroll(int firstLine, TILMemo *memoA, TILMemo *memoB) {
  // The earlier flag is restored, not cleared, so a caller that already holds it keeps it.
  const bool wasSyncing = SyncingScroll_;
  SyncingScroll_ = true;
  memoA->SetFirstVisibleLine(firstLine);
  memoB->SetFirstVisibleLine(firstLine);
  SyncingScroll_ = wasSyncing;
}

bool TILEditorPage::eventFilter(QObject *watched, QEvent *event) {
  for (TILMemo *memo : {RichEditILP, MemoIlNums, MemoParamValues}) {
    if (watched != memo->viewport()) continue;
    // The press memo lets the update-request handler pass that memo's scrolls on while the button
    // is held. The release clears it and emits MemoClicked for the memo the release happened in.
    // The event is never consumed, so the memo still handles it.
    if (event->type() == QEvent::MouseButtonPress) {
      MousePressedIn_ = memo;
      if (memo == RichEditILP) RichEditILP->MouseSelecting = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      MousePressedIn_ = nullptr;
      RichEditILP->MouseSelecting = false;
      emit MemoClicked(memo);
    }
    break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Hooks of the main window

void TILEditorPage::SetStatusPollingEnabler(std::function<void()> enable) {
  EnableStatusPolling_ = std::move(enable);
}

void TILEditorPage::SetDebugModeQuery(std::function<bool()> debugMode) { DebugMode_ = std::move(debugMode); }

void TILEditorPage::SetDeviceSource(std::function<std::shared_ptr<const TDeviceDescription>()> source) {
  DeviceSource_ = std::move(source);
}

void TILEditorPage::SetUploadSubmitter(std::function<bool(TRegistersArray)> submit) {
  SubmitUpload_ = std::move(submit);
}

void TILEditorPage::AddToolBarWidget(QWidget *widget) {
  // The widget is reparented into the tool bar and put before the tail, so added widgets keep the
  // order they were added in.
  widget->setParent(pnlILPToolBar);
  DriverRow_->insertWidget(DriverRow_->indexOf(ToolBarTail_), widget);
}

// A null menu returns the listing to the standard edit menu.
void TILEditorPage::SetListingPopupMenu(QMenu *menu) { ListingPopup_ = menu ? menu : PopupMenuMemoStandard; }

void TILEditorPage::SetRenumberDelay(int milliseconds) { TimerUpdateNum->setInterval(milliseconds); }

void TILEditorPage::EnableStatusPolling() {
  if (EnableStatusPolling_) EnableStatusPolling_();
}

// ---------------------------------------------------------------------------------------------
// Numbering

bool TILEditorPage::IsInstructionLine(const QString &line, uint8_t &code) {
  // Delegates to the global classifier: code receives the line's kind, and the result says whether
  // the line gets a number.
  return ::IsInstructionLine(line.toStdString(), code);
}

void TILEditorPage::RenumberIlListing(int fromLine) {
  // Tracking is off while a file is loading, and nothing is renumbered then.
  if (!ILChangeTracking_) return;
  fromLine = std::max(fromLine, 0);
  const QStringList listing = RichEditILP->Lines();
  const int count = static_cast<int>(listing.size());
  // Enumerating_ lifts the limit for the run started by Enumerate or by raising the limit.
  if (!Enumerating_ && AutoEnumerateLimit_ < count) {
    // Over the limit only "Enumerate" numbers the listing.
    if (fromLine == 0 && !MemoIlNums->document()->isEmpty()) {
      SyncingScroll_ = true;
      MemoIlNums->clear();
      SyncingScroll_ = false;
    }
    return;
  }
  // From line 0 the column is built anew and then set in one step (below), not cleared first.
  QStringList numbers;
  SyncingScroll_ = true; // the numbers column follows the listing below, not the other way
  if (fromLine > 0) numbers = MemoIlNums->Lines();

  // A column longer than the listing, as after deleted lines, is cut to the listing's length.
  if (numbers.size() > count) numbers = numbers.mid(0, count);
  int number = 0;
  if (fromLine > 0) {
    while (numbers.size() < count) numbers.append(QStringLiteral(" "));
    for (int i = fromLine; i < count; ++i) numbers[i] = QStringLiteral(" ");
    // Searches upward for the last number written; fromLine itself was just blanked, so the search
    // in effect starts one line above it. For example "7->  " loses its suffix, leaves "7", and
    // numbering goes on at 8. With no number above, counting starts at 0; text that is not digits
    // also restarts it at 0. An empty listing makes the start -1, so the loop is skipped.
    for (int i = std::min(fromLine, count - 1); i >= 0; --i) {
      QString text = numbers[i];
      const qsizetype suffix = text.indexOf(QLatin1String(NumberSuffix));
      if (suffix >= 0) text.remove(suffix, 4);
      const qsizetype blank = text.indexOf(QLatin1Char(' '));
      if (blank >= 0) text.remove(blank, 1);
      if (text.isEmpty()) continue;
      number = IsDecimalDigits(text) ? text.toInt() + 1 : 0;
      break;
    }
  }
  for (int i = fromLine; i < count; ++i) {
    uint8_t code = 0;
    const QString text = IsInstructionLine(listing[i], code)
                             ? QString::number(number++) + QLatin1String(NumberSuffix)
                             : QStringLiteral(" ");
    if (fromLine == 0) {
      numbers.append(text);
    } else {
      numbers[i] = text;
    }
  }
  // The column ends in a line break exactly when the listing does, so both memos have the same
  // block count.
  MemoIlNums->SetLinesFast(numbers, RichEditILP->EndsWithLineBreak());
  // SetLinesFast moved the column's caret to the start, so its scroll is set back to the
  // listing's.
  MemoIlNums->SetFirstVisibleLine(RichEditILP->FirstVisibleLine());
  SyncingScroll_ = false;
  // The listing's length at this renumbering; TimerUpdateNumTimer compares with it to see how many
  // lines were added since.
  RenumberedLines_ = count;
  // A full renumbering covers every change, so the earliest changed line is forgotten.
  if (fromLine == 0) FirstChangedLine_ = -1;
}

int TILEditorPage::ReadAutoEnumerateLimit() {
  bool ok = false;
  // The limit is read from the edit on each call. Any integer, a negative one included, is taken
  // as it stands; other text, empty text included, is replaced in the edit by the default.
  const int limit = EditMaxAutoEnumerating->text().toInt(&ok);
  if (ok) {
    AutoEnumerateLimit_ = limit;
  } else {
    EditMaxAutoEnumerating->setText(QString::fromLatin1(DefaultAutoEnumerateText));
    AutoEnumerateLimit_ = DefaultAutoEnumerateLimit;
  }
  return AutoEnumerateLimit_;
}

void TILEditorPage::OnListingContentsChange(int position) {
  // findBlock maps the character position to its line; only a line smaller than the one kept
  // replaces it.
  const int line = RichEditILP->document()->findBlock(position).blockNumber();
  if (line >= 0 && (FirstChangedLine_ < 0 || line < FirstChangedLine_)) FirstChangedLine_ = line;
}

void TILEditorPage::RichEditILPChange() {
  if (!ILChangeTracking_) return;
  // Above the limit the numbers column is emptied at once instead of waiting for the timer;
  // SyncingScroll_ keeps the clearing from scrolling the other memos.
  if (ReadAutoEnumerateLimit() < RichEditILP->LineCount()) {
    if (!MemoIlNums->document()->isEmpty()) {
      SyncingScroll_ = true;
      MemoIlNums->clear();
      SyncingScroll_ = false;
    }
  } else if (!TimerUpdateNum->isActive()) {
    TimerUpdateNum->start(); // a running timer is not restarted: edits of one period coalesce
  }
}

void TILEditorPage::EditMaxAutoEnumeratingEditingDone() {
  const int limit = ReadAutoEnumerateLimit();
  // A limit below the listing's length empties the column. A limit at or above it, with a column
  // shorter than the listing, numbers the whole listing at once.
  if (limit < RichEditILP->LineCount()) {
    SyncingScroll_ = true;
    MemoIlNums->clear();
    SyncingScroll_ = false;
  } else if (MemoIlNums->LineCount() < RichEditILP->LineCount()) {
    StartEnumerating();
  }
}

// The start line: one above the edit, counted back over the lines added since the last
// renumbering, and never below the first line edited since then.
void TILEditorPage::TimerUpdateNumTimer() {
  int start = 0;
  if (MemoIlNums->LineCount() > 0) {
    const int caret = RichEditILP->CaretLine();
    const int added = RichEditILP->LineCount() - RenumberedLines_;
    start = std::max(0, std::min(caret - added - 1, caret - 1));
    if (FirstChangedLine_ >= 0) start = std::min(start, FirstChangedLine_);
  }
  FirstChangedLine_ = -1;
  RenumberIlListing(start);
  TimerUpdateNum->stop();
}

void TILEditorPage::BtnEnumerateClick() { StartEnumerating(); }

// The listing is greyed, numbered whole (whatever the limit) and restored, each step from
// the event loop so that the grey listing shows while a long listing is numbered.
void TILEditorPage::StartEnumerating() {
  // A second request while the steps are pending is ignored.
  if (Enumerating_) return;
  Enumerating_ = true;
  QTimer::singleShot(0, this, &TILEditorPage::EnumerateStepGrey);
}

void TILEditorPage::EnumerateStepGrey() {
  // Each step returns to the event loop before the next, so the disabled grey listing is painted
  // before the long RenumberIlListing(0) runs.
  RichEditILP->setEnabled(false);
  RichEditILP->SetBackground(ListingSilver);
  QTimer::singleShot(0, this, &TILEditorPage::EnumerateStepNumber);
}

void TILEditorPage::EnumerateStepNumber() {
  BtnEnumerate->setEnabled(false);
  RenumberIlListing(0);
  BtnEnumerate->setEnabled(true);
  QTimer::singleShot(0, this, &TILEditorPage::EnumerateStepRestore);
}

void TILEditorPage::EnumerateStepRestore() {
  // The colour goes back to the debug colour or white, as the debug-mode query says at that
  // moment.
  RichEditILP->SetBackground(DebugMode_ && DebugMode_() ? ListingDebug : ListingWhite);
  RichEditILP->setEnabled(true);
  Enumerating_ = false;
}

// ---------------------------------------------------------------------------------------------
// File, clear and clean up

void TILEditorPage::btnLoadProgClick() {
  const std::optional<std::string> path = Dialogs_.ChooseOpenFile();
  // Cancelling the file dialog only re-enables status polling.
  if (!path) {
    EnableStatusPolling();
    return;
  }
  // The whole file is read before the listing changes, so that a file that cannot be read
  // leaves the listing, its numbers and the tracking as they were.
  TFileRead file;
  {
    TWaitCursor wait;
    // The read is bounded by MaxProgramFileSize, and the wait cursor shows only while the file is
    // read.
    file = ReadBoundedFile(*path, MaxProgramFileSize);
  }
  // Missing and Refused are reported at once, before the user is asked anything. Other read
  // failures are reported after the clear question, because reason starts from file.Error.
  if (file.Result == TFileReadResult::Missing || file.Result == TFileReadResult::Refused) {
    Prompt_.ShowMessage("Unable to open the file \"" + *path + "\": " + file.Error);
    EnableStatusPolling();
    return;
  }
  bool append = false;
  if (RichEditILP->LineCount() > 0) {
    // Yes replaces the listing, No appends the file after it, and Cancel leaves everything as it
    // was.
    switch (Dialogs_.AskYesNoCancel(ClearProgramQuestion, ClearProgramCaption)) {
    case TDialogAnswer::Yes: break;
    case TDialogAnswer::No: append = true; break;
    case TDialogAnswer::Cancel: return;
    }
  }
  std::string reason = file.Error;
  // Text that the listing would change (not UTF-8, or broken into more lines) would be saved
  // changed: it is refused.
  if (const std::optional<TProgramFileRefusal> refusal = file.Ok() ? ProgramFileRefusal(file.Bytes) : std::nullopt)
    reason = refusal->Reason;
  if (!reason.empty()) {
    Prompt_.ShowMessage("Unable to read the file \"" + *path + "\": " + reason);
    EnableStatusPolling();
    return;
  }
  {
    TWaitCursor wait;
    // Every character as it stands: QString::fromStdString drops a byte-order mark at the
    // start of a line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QStringList lines;
    for (const std::string &line : ProgramFileLines(file.Bytes)) lines.append(utf8(line));
    // With tracking off the insertion starts no renumber timer. The full renumbering afterwards
    // numbers the new text once and forgets the changed line that contentsChange recorded
    // meanwhile.
    ILChangeTracking_ = false;
    // The whole file goes in as one edit of the document (one undo step, one change
    // notification), painted once when it is in.
    RichEditILP->setUpdatesEnabled(false);
    RichEditILP->BeginEdit();
    if (append) {
      RichEditILP->AppendLines(lines);
    } else {
      RichEditILP->ReplaceAll(lines);
    }
    RichEditILP->EndEdit();
    RichEditILP->setUpdatesEnabled(true);
    ILChangeTracking_ = true;
    RenumberIlListing(0);
  }
  EnableStatusPolling();
}

void TILEditorPage::btnSaveProgClick() {
  const std::optional<std::string> path = Dialogs_.ChooseSaveFile("txt");
  if (!path) return;
  // Written whole or not at all: a full disk leaves the file as it was.
  const std::string reason = WriteWholeFile(*path, ProgramFileBytes(RichEditILP->StdLines()));
  if (!reason.empty()) Prompt_.ShowMessage("Unable to save the file \"" + *path + "\": " + reason);
}

void TILEditorPage::btnClearILPClick() {
  // Clearing the listing fires textChanged, so the numbers column is emptied through the usual
  // renumbering path.
  RichEditILP->clear();
  MemoParamValues->clear();
}

void TILEditorPage::btnCleanUpILPClick() {
  const bool comment = !rbtClearWrLine->isChecked();
  // One edit block, so a single undo restores the whole listing. i advances only when a line stays
  // or is rewritten, because DeleteLine moves the next line to index i.
  RichEditILP->BeginEdit();
  int i = 0;
  while (i < RichEditILP->LineCount()) {
    const QString line = RichEditILP->Line(i);
    uint8_t code = 0;
    IsInstructionLine(line, code);
    QString prefix;
    if (code == LineCodeEmpty) {
      // A blank line goes whatever the mode; an operand-less instruction followed by text is
      // a wrong line like the others.
      if (IsBlank(line)) {
        RichEditILP->DeleteLine(i);
        continue;
      }
      prefix = QString::fromLatin1(TextAfterCommandPrefix);
    } else {
      prefix = QString::fromStdString(WrongLinePrefix(code));
    }
    if (prefix.isEmpty()) { // instructions, comments and the assembler's code 9 stay
      ++i;
      continue;
    }
    if (!comment) {
      RichEditILP->DeleteLine(i);
      continue;
    }
    // Commenting puts the prefix in front and keeps the line, so i moves on.
    RichEditILP->ReplaceLine(i, prefix + line);
    ++i;
  }
  RichEditILP->EndEdit();
}

// ---------------------------------------------------------------------------------------------
// Upload

void TILEditorPage::btnSendToControllerILClick() {
  const std::vector<std::string> lines = RichEditILP->StdLines();
  // An empty listing uploads nothing, and an unknown model is reported before anything is built.
  if (lines.empty()) return;
  const std::shared_ptr<const TDeviceDescription> device = DeviceSource_ ? DeviceSource_() : nullptr;
  if (!device) {
    Prompt_.ShowMessage("The driver model is not known.");
    return;
  }
  TProgramUploadOptions options;
  options.Program = rbtServiceProgType->isChecked() ? TProgramKind::Service : TProgramKind::Main;
  options.ReadingProtection = chbxReadingProtection->isChecked();
  // The instruction limit depends on the model and on the chosen program kind.
  options.MaxInstructions = ProgramMemoryLines(*device, options.Program);
  TProgramUpload upload = BuildProgramUpload(lines, options, RegisterLookupOf(*device));

  switch (upload.Status) {
  case TProgramUploadStatus::Empty:
    return;
  case TProgramUploadStatus::WrongLine:
    // The wrong line gets its prefix in the listing, so the user sees which line was refused, and
    // the message then explains it.
    if (!upload.WrongPrefix.empty())
      RichEditILP->ReplaceLine(upload.WrongLine, QString::fromStdString(upload.WrongPrefix) +
                                                     RichEditILP->Line(upload.WrongLine));
    Prompt_.ShowMessage(upload.Message);
    return;
  case TProgramUploadStatus::TooLong:
  case TProgramUploadStatus::MissingRegister:
    Prompt_.ShowMessage(upload.Message);
    return;
  case TProgramUploadStatus::Ready:
    // The sequence shows its progress and its result itself.
    if (SubmitUpload_) SubmitUpload_(std::move(upload.Rows));
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// Popup

void TILEditorPage::ShowListingPopup(const QPoint &position) {
  // Item states are refreshed only for the standard menu; a menu set by SetListingPopupMenu is
  // shown as it is.
  if (ListingPopup_ == PopupMenuMemoStandard) PopupMenuMemoStandardPopup(RichEditILP);
  ListingPopup_->popup(RichEditILP->mapToGlobal(position));
}

void TILEditorPage::PopupMenuMemoStandardPopup(TILMemo *memo) {
  // Remembers the memo the items act on. Undo is enabled when that memo has undo steps, Cut, Copy
  // and Delete when it has a selection, and Paste when the clipboard holds text.
  PopupMemo = memo;
  const bool selected = memo->textCursor().hasSelection();
  const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
  MenuItemUndo->setEnabled(memo->document()->isUndoAvailable());
  MenuItemCut->setEnabled(selected);
  MenuItemCopy->setEnabled(selected);
  MenuItemDelete->setEnabled(selected);
  MenuItemPaste->setEnabled(clipboard && clipboard->hasText());
}

void TILEditorPage::MenuItemUndoClick() {
  if (PopupMemo) PopupMemo->undo();
}

void TILEditorPage::MenuItemCutClick() {
  if (PopupMemo) PopupMemo->cut();
}

void TILEditorPage::MenuItemCopyClick() {
  if (PopupMemo) PopupMemo->copy();
}

void TILEditorPage::MenuItemPasteClick() {
  if (PopupMemo) PopupMemo->paste();
}

void TILEditorPage::MenuItemDeleteClick() {
  // Delete removes the selection through a cursor, which would edit even a read-only document, so
  // a read-only memo is refused here.
  if (!PopupMemo || PopupMemo->isReadOnly()) return;
  QTextCursor cursor = PopupMemo->textCursor();
  cursor.removeSelectedText();
  // The changed cursor is set back, so the caret lands where the selection was.
  PopupMemo->setTextCursor(cursor);
}

void TILEditorPage::MenuItemSelectAllClick() {
  if (PopupMemo) PopupMemo->selectAll();
}
