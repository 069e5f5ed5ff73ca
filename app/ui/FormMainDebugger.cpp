/*
 * The debugger page of the IL editor. It builds the debug tool bar, the side panel (break points,
 * operand format, the watch list and forcing of operands) and the menus, and it turns their clicks
 * into calls on the TDebug object it owns, which talks to the driver through the shared link.
 * TDebug calls back through the IDebugView methods for the listing colour, state polling, the
 * break-point timer and error lines. "Debug" first reads the program back; ReadProgramShown then
 * switches to the debug layout and starts the polling thread, and LeaveDebugging or EndDebugging
 * undo both. The watch list Operands is shared with that thread, and each access to it here holds
 * DebugReadLock.
 */
#include "EditRoom.h"
#include "FormMainDebugger.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "Commands.h"
#include "FormMain.h"
#include "FormMainILEditor.h"
#include "OutlineFrame.h"
#include "UnitCommonDatas.h"
#include "UnitModbus.h"
#include "UnitPacketReading.h"
#include "UnitRWRegistersThread.h"
#include "UnitSharedObjects.h"

namespace {

// Put in front of a line of the values memo to mark the current instruction.
// ShowDebugOperandValues writes it at the start of a line, and MarkCurrentLine and MemoClicked add
// it or strip it.
constexpr const char *Marker = "\t-->\t";
constexpr const char *MsgDebugWrongOperandType = "Wrong Operand Type";
constexpr const char *MsgDebugWrongOperandValue = "Wrong operand value.";
constexpr const char *MsgOperandValueOutOfRange = "Operand value out of range. ";
constexpr const char *MsgSignalNotCancelable = "Wrong operand type. Signal can not be canceled.";
constexpr const char *MsgValueNotCancelable = "Wrong operand type. Value can not be canceled.";
// The order fixes the type combo: item i is OperandLetters[i], so index 0 is X and index 5 is D.
constexpr const char OperandLetters[] = {'X', 'Y', 'M', 'T', 'C', 'D', 'A', 'B'};

// Sets the object name and returns the object, so a widget can be named where it is created and
// stored.
template <class T> T *Named(T *object, const char *name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}
template <class T> T *Named(T *object, const std::string &name) {
  object->setObjectName(QString::fromStdString(name));
  return object;
}

// X, Y, A and B are numbered in octal, the other types in decimal.
int NumberBase(char letter) { return letter == 'X' || letter == 'Y' || letter == 'A' || letter == 'B' ? 8 : 10; }

// Runs the main thread's events, the user's input held back, until done() or ms have passed:
// what the link's threads ask of the main thread meanwhile runs. True when done() came true.
bool RunEventsUntil(int ms, const std::function<bool()> &done) {
  // A condition that already holds returns at once, without running a loop.
  if (done()) return true;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  bool reached = false;
  // Every 5 ms the condition and the deadline are checked. The loop can therefore run up to one
  // tick past ms: with ms = 1000 it quits at the first tick whose elapsed time is at least 1000.
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    reached = done();
    if (reached || clock.elapsed() >= ms) loop.quit();
  });
  tick.start();
  // Clicks and keys wait while timers and the calls the link's threads queue to this thread are
  // still served.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // False on a timeout, even if the condition would have come true a moment later.
  return reached;
}

// Only the Text role changes, which colours the typed text of an edit and not its background.
void SetTextColor(QWidget *widget, const QColor &color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

} // namespace

// The panels must exist before AddDebugPanels places them, and TDebug is created last, once every
// widget its callbacks touch is built.
TDebuggerPage::TDebuggerPage(TFormMain &window) : Window_(window) {
  BuildToolBar();
  BuildSidePanel();
  BuildMenus();
  TimerUpdateBreakPoints = Named(new QTimer(this), "TimerUpdateBreakPoints");
  // Single-shot and restarted by each StartBreakPointTimer. Two requests within one second, for
  // slots 0 and then 2, show only slot 2, because the tag is overwritten.
  TimerUpdateBreakPoints->setSingleShot(true);
  TimerUpdateBreakPoints->setInterval(1000);
  connect(TimerUpdateBreakPoints, &QTimer::timeout, this, [this] { TimerUpdateBreakPointsTimer(); });
  Window_.ILEditorPage->AddDebugPanels(pnlDebugTools, pnlDebugInfo);
  connect(Window_.ILEditorPage, &TILEditorPage::MemoClicked, this, [this](TILMemo *memo) { MemoClicked(memo); });
  Debug_ = std::make_unique<TDebug>(*Window_.Shared, Window_, *this);
  Debug_->BindHooks(Window_.DeviceState());
}

TDebuggerPage::~TDebuggerPage() {
  // Set before TDebug is destroyed, so that SetStatePolling and ShowNormalLayout, called during
  // its teardown, leave the window alone.
  Closing_ = true;
  Debug_.reset();
}

// ---- Building ------------------------------------------------------------------------------------

void TDebuggerPage::BuildToolBar() {
  pnlDebugTools = Named(new QWidget, "pnlDebugTools");
  auto *outer = new QHBoxLayout(pnlDebugTools);
  outer->setContentsMargins(0, 0, 0, 0);
  shpDebugFrame = Named(new TOutlineFrame(3, ColorDebugRed, pnlDebugTools), "shpDebugFrame");
  outer->addWidget(shpDebugFrame);
  auto *bar = new QHBoxLayout(shpDebugFrame);
  btnStartDebug = Named(new QPushButton(QStringLiteral("Start Debug")), "btnStartDebug");
  btnDebugSuspendResume = Named(new QPushButton(QStringLiteral("Resume")), "btnDebugSuspendResume");
  // Suspending and stepping start disabled.
  btnDebugSuspendResume->setEnabled(false);
  btnDebugNext = Named(new QPushButton(QStringLiteral("Next")), "btnDebugNext");
  btnDebugNext->setEnabled(false);
  lblDebuggingState = Named(new QLabel(QString::fromLatin1(TxtStateStop)), "lblDebuggingState");
  lblDebugCurrentInstruction = Named(new QLabel(QStringLiteral("CI: ")), "lblDebugCurrentInstruction");
  btnExitDebugMode = Named(new QPushButton(QStringLiteral("Exit debug")), "btnExitDebugMode");
  for (QWidget *w : std::initializer_list<QWidget *>{btnStartDebug, btnDebugSuspendResume, btnDebugNext,
                                                     lblDebuggingState, lblDebugCurrentInstruction})
    bar->addWidget(w);
  bar->addStretch(1);
  bar->addWidget(btnExitDebugMode);
  Window_.SetColor("lblDebuggingState", ColorDebugRed);
  // Hidden until a debug state or the debug layout shows it.
  pnlDebugTools->hide();

  connect(btnStartDebug, &QPushButton::clicked, this, [this] { btnStartDebugClick(); });
  connect(btnDebugSuspendResume, &QPushButton::clicked, this, [this] { btnDebugSuspendResumeClick(); });
  connect(btnDebugNext, &QPushButton::clicked, this, [this] { btnDebugNextClick(); });
  connect(btnExitDebugMode, &QPushButton::clicked, this, [this] { btnEndDebugClick(); });
}

void TDebuggerPage::BuildSidePanel() {
  // The side panel is a column as high as the listing beside it: its groups keep their margins
  // small and the break points stand two to a row.
  pnlDebugInfo = Named(new QWidget, "pnlDebugInfo");
  auto *side = new QVBoxLayout(pnlDebugInfo);
  side->setContentsMargins(4, 0, 0, 0);
  side->setSpacing(4);
  // Tightens the margins and spacing of each group's layout.
  auto compact = [](QLayout *layout) {
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    return layout;
  };
  lblControllerInDebuggingMode =
      Named(new QLabel(QStringLiteral("Controller is in the debugging mode")), "lblControllerInDebuggingMode");
  lblDebugOperandReadWriteError =
      Named(new QLabel(QStringLiteral("Debug  - Operand Read/Write Error")), "lblDebugOperandReadWriteError");
  lblControllerInDebuggingMode->hide();
  lblDebugOperandReadWriteError->hide();
  side->addWidget(lblControllerInDebuggingMode);
  side->addWidget(lblDebugOperandReadWriteError);

  auto *breakPoints = Named(new QGroupBox(QStringLiteral("BreakPoints")), "grbxBreakPoints");
  auto *bpGrid = new QGridLayout(breakPoints);
  compact(bpGrid);
  // Four slots, two to a row: n = 1 gives row 0 with columns 0 and 1, n = 2 gives row 0 with
  // columns 2 and 3, and n = 3 gives row 1 with columns 0 and 1.
  for (int n = 1; n <= 4; ++n) {
    auto *box = Named(new QCheckBox(QStringLiteral("BP%1").arg(n)), "chbxBreakPoint" + std::to_string(n));
    auto *edit = Named(new QLineEdit(QStringLiteral("0")), "EditBreakPoint" + std::to_string(n));
    chbxBreakPoint[static_cast<size_t>(n - 1)] = box;
    EditBreakPoint[static_cast<size_t>(n - 1)] = edit;
    // Wide enough for the longest line number (16 bits) and the caret.
    KeepRoomFor(*edit, LongestNumberText(0, 65535));
    // The width is fixed at the minimum the edit has after KeepRoomFor.
    edit->setFixedWidth(edit->minimumWidth());
    bpGrid->addWidget(box, (n - 1) / 2, (n - 1) % 2 * 2);
    bpGrid->addWidget(edit, (n - 1) / 2, (n - 1) % 2 * 2 + 1);
    // Whatever changes the box (the mouse, the keyboard, an assistive tool); the changes this
    // page and the model change make themselves are made with the box's signals blocked.
    connect(box, &QCheckBox::toggled, this, [this, n] { chbxBreakPointClick(n); });
  }
  side->addWidget(breakPoints);

  auto *format = Named(new QGroupBox(QStringLiteral("Program Instruction Operands")), "grbxProgramInstrOperands");
  auto *formatRow = new QHBoxLayout(format);
  compact(formatRow);
  rbtnDebugProgInstrOperandDecimal = Named(new QRadioButton(QStringLiteral("Decimal")), "rbtnDebugProgInstrOperandDecimal");
  rbtnDebugProgInstrOperandHex = Named(new QRadioButton(QStringLiteral("Hex")), "rbtnDebugProgInstrOperandHex");
  rbtnDebugProgInstrOperandFloat = Named(new QRadioButton(QStringLiteral("Float")), "rbtnDebugProgInstrOperandFloat");
  // Decimal is format 0 in ShowDebugOperandValues.
  rbtnDebugProgInstrOperandDecimal->setChecked(true);
  for (QRadioButton *r : {rbtnDebugProgInstrOperandDecimal, rbtnDebugProgInstrOperandHex, rbtnDebugProgInstrOperandFloat})
    formatRow->addWidget(r);
  side->addWidget(format);

  auto *control = Named(new QGroupBox(QStringLiteral("Control Operands")), "grbxControlOperands");
  auto *grid = new QGridLayout(control);
  compact(grid);
  listBoxDebugOperands = Named(new QListWidget, "listBoxDebugOperands");
  listBoxDebugOperands->setContextMenuPolicy(Qt::CustomContextMenu);
  listBoxDebugOperands->setAccessibleName(QStringLiteral("Control operands"));
  grid->addWidget(listBoxDebugOperands, 0, 0, 1, 3);
  cbxDebugOperandTypes = Named(new QComboBox, "cbxDebugOperandTypes");
  for (char letter : OperandLetters) cbxDebugOperandTypes->addItem(QString(QChar(letter)));
  // The change handler is connected only further down, so building the page fills no index list.
  // It stays empty until the type changes.
  cbxDebugOperandTypes->setCurrentIndex(0);
  cbxDebugOperandIndex = Named(new QComboBox, "cbxDebugOperandIndex");
  grid->addWidget(cbxDebugOperandTypes, 1, 0);
  grid->addWidget(cbxDebugOperandIndex, 1, 1);
  btnAddDebugOperand = Named(new QPushButton(QStringLiteral("Add")), "btnAddDebugOperand");
  grid->addWidget(btnAddDebugOperand, 1, 2);

  grbxDebugOperandSize = Named(new QGroupBox(QStringLiteral("Operand size")), "grbxDebugOperandSize");
  auto *sizeRow = new QHBoxLayout(grbxDebugOperandSize);
  compact(sizeRow);
  rbt16bitDebugOperand = Named(new QRadioButton(QStringLiteral("16 bit")), "rbt16bitDebugOperand");
  // The 32-bit choice; the watch list reads it when an operand is added.
  RadioButton2 = Named(new QRadioButton(QStringLiteral("32 bit")), "RadioButton2");
  rbt16bitDebugOperand->setChecked(true);
  sizeRow->addWidget(rbt16bitDebugOperand);
  sizeRow->addWidget(RadioButton2);
  // Enabled only for types numbered in decimal, by the type change handler.
  grbxDebugOperandSize->setEnabled(false);
  grid->addWidget(grbxDebugOperandSize, 2, 0, 1, 3);

  grbxSetDebugOperandSignal = Named(new QGroupBox(QStringLiteral("Operand signal")), "grbxSetDebugOperandSignal");
  auto *signalRow = new QHBoxLayout(grbxSetDebugOperandSignal);
  compact(signalRow);
  rbtnSetOperandSignalL = Named(new QRadioButton(QStringLiteral("L")), "rbtnSetOperandSignalL");
  rbtnSetOperandSignalLF = Named(new QRadioButton(QStringLiteral("LF")), "rbtnSetOperandSignalLF");
  rbtnSetOperandSignalH = Named(new QRadioButton(QStringLiteral("H")), "rbtnSetOperandSignalH");
  // The signal codes of the four choices are set in btnSetOperandSignalValueClick.
  rbtnSetOperandSignalHF = Named(new QRadioButton(QStringLiteral("HP")), "rbtnSetOperandSignalHF");
  rbtnSetOperandSignalL->setChecked(true);
  btnCancelOperandSignal = Named(new QPushButton(QStringLiteral("Cancel")), "btnCancelOperandSignal");
  btnCancelOperandSignal->setEnabled(false);
  for (QWidget *w : std::initializer_list<QWidget *>{rbtnSetOperandSignalL, rbtnSetOperandSignalLF, rbtnSetOperandSignalH,
                                                     rbtnSetOperandSignalHF, btnCancelOperandSignal})
    signalRow->addWidget(w);
  grid->addWidget(grbxSetDebugOperandSignal, 3, 0, 1, 3);

  grbxSetDebugOperandValue = Named(new QGroupBox(QStringLiteral("Operand value")), "grbxSetDebugOperandValue");
  auto *valueRow = new QHBoxLayout(grbxSetDebugOperandValue);
  compact(valueRow);
  EditSetOperandValue = Named(new QLineEdit(QStringLiteral("0")), "EditSetOperandValue");
  // Values of the widest operands: 32 bits.
  KeepRoomFor(*EditSetOperandValue, LongestNumberText(INT32_MIN, INT32_MAX));
  btnCancelOperandValue = Named(new QPushButton(QStringLiteral("Cancel")), "btnCancelOperandValue");
  btnCancelOperandValue->setEnabled(false);
  valueRow->addWidget(EditSetOperandValue);
  valueRow->addWidget(btnCancelOperandValue);
  grbxSetDebugOperandValue->setEnabled(false);
  grid->addWidget(grbxSetDebugOperandValue, 4, 0, 1, 3);

  btnSetOperandSignalValue = Named(new QPushButton(QStringLiteral("Set new value")), "btnSetOperandSignalValue");
  grid->addWidget(btnSetOperandSignalValue, 5, 0, 1, 3);
  side->addWidget(control, 1);
  pnlDebugInfo->hide();

  // Connected after the type items are added, so filling the combo runs no handler.
  connect(cbxDebugOperandTypes, &QComboBox::currentIndexChanged, this, [this] { cbxDebugOperandTypesChange(); });
  connect(btnAddDebugOperand, &QPushButton::clicked, this, [this] { btnAddDebugOperandClick(); });
  connect(btnSetOperandSignalValue, &QPushButton::clicked, this, [this] { btnSetOperandSignalValueClick(); });
  connect(btnCancelOperandSignal, &QPushButton::clicked, this, [this] { btnCancelOperandSignalClick(); });
  connect(btnCancelOperandValue, &QPushButton::clicked, this, [this] { btnCancelOperandValueClick(); });
}

void TDebuggerPage::BuildMenus() {
  // Installed on the listing only while the debug layout is shown (SetListingPopupMenu).
  PopupMenuBreakPoint = Named(new QMenu(Window_.ILEditorPage), "PopupMenuBreakPoint");
  for (int n = 1; n <= 4; ++n) {
    QAction *item = PopupMenuBreakPoint->addAction(QStringLiteral("Set Break Point %1").arg(n));
    item->setObjectName(QStringLiteral("MenuItemSetBP%1").arg(n));
    MenuItemSetBP[static_cast<size_t>(n - 1)] = item;
    connect(item, &QAction::triggered, this, [this, n] { MenuItemSetBPClick(n); });
  }
  PopupMenuDebugOperandsList = Named(new QMenu(listBoxDebugOperands), "PopupMenuDebugOperandsList");
  // The order matches the connections below: 0 delete, 1 and 2 move, 3 and 4 activity, 5 to 7 the
  // formats.
  const char *captions[] = {"Delete", "Move Up", "Move Down", "Set active", "Set inactive", "Dec", "Hex", "Float"};
  for (size_t i = 0; i < MenuItems.size(); ++i) {
    MenuItems[i] = PopupMenuDebugOperandsList->addAction(QString::fromLatin1(captions[i]));
    MenuItems[i]->setObjectName(QStringLiteral("MenuItem%1").arg(i + 1));
  }
  connect(MenuItems[0], &QAction::triggered, this, [this] { DeleteOperand(); });
  connect(MenuItems[1], &QAction::triggered, this, [this] { MoveOperand(-1); });
  connect(MenuItems[2], &QAction::triggered, this, [this] { MoveOperand(1); });
  connect(MenuItems[3], &QAction::triggered, this, [this] { SetOperandActive(true); });
  connect(MenuItems[4], &QAction::triggered, this, [this] { SetOperandActive(false); });
  // Formats 0, 1 and 2 (Dec, Hex, Float), the same codes the instruction-operand radios map to.
  for (uint8_t f = 0; f < 3; ++f)
    connect(MenuItems[5 + f], &QAction::triggered, this, [this, f] { SetOperandFormat(f); });
  connect(listBoxDebugOperands, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    // The position arrives in the list's coordinates and popup needs screen coordinates.
    PopupMenuDebugOperandsList->popup(listBoxDebugOperands->mapToGlobal(at));
  });
}

// ---- IDebugView --------------------------------------------------------------------------------

void TDebuggerPage::SetListingColor(TColor color) {
  Window_.ILEditorPage->RichEditILP->SetBackground(QColor(color.r, color.g, color.b));
}

void TDebuggerPage::SetStatePolling(bool enabled) {
  // Skipped while the page is being destroyed.
  if (!Closing_) Window_.SetStatePolling(enabled);
}

int TDebuggerPage::ListingLineCount() { return Window_.ILEditorPage->RichEditILP->LineCount(); }

void TDebuggerPage::StartBreakPointTimer(int slot) {
  // Only the last slot asked for before the timer fires is shown.
  TimerUpdateBreakPointsTag = slot;
  TimerUpdateBreakPoints->start();
}

// The line goes to both the listing and the values memo, so the values memo gains a line whenever
// the listing does.
void TDebuggerPage::AppendDebugErrorLine(const std::string &line) {
  const QString text = QString::fromStdString(line);
  Window_.ILEditorPage->RichEditILP->AppendLines({text});
  Window_.ILEditorPage->MemoParamValues->AppendLines({text});
}

// ---- Layouts -------------------------------------------------------------------------------------

void TDebuggerPage::ShowDriverDebugState(bool on) {
  // The debug layout, and "Debug" reading the program back, show the state themselves.
  if (Debug_->DebugMode || DebugLayoutShown) return;
  // Turning the state off only restores the IL tool bar.
  if (!on) {
    HideDriverDebugTools();
    return;
  }
  // The debug tool bar takes the place of the IL tool bar.
  Window_.ILEditorPage->pnlILPToolBar->hide();
  pnlDebugTools->show();
  // Suspending and stepping need the debug layout's polling of the program.
  btnDebugSuspendResume->setEnabled(false);
  btnDebugNext->setEnabled(false);
}

void TDebuggerPage::HideDriverDebugTools() {
  pnlDebugTools->hide();
  Window_.ILEditorPage->pnlILPToolBar->show();
}

void TDebuggerPage::ShowDebugLayout() {
  TILEditorPage &page = *Window_.ILEditorPage;
  page.MemoParamValues->show();
  pnlDebugInfo->show();
  // The line numbers and the values start at the listing's first visible line, so the rows of the
  // three memos stand side by side.
  const int first = page.RichEditILP->FirstVisibleLine();
  page.MemoIlNums->SetFirstVisibleLine(first);
  page.MemoParamValues->SetFirstVisibleLine(first);
  page.SetListingPopupMenu(PopupMenuBreakPoint);
  // The listing is read-only while debugging, so the lines that break points and the marker refer
  // to stay put.
  page.RichEditILP->setReadOnly(true);
  page.pnlILPToolBar->hide(); // the debugger's tool bar lies over it
  pnlDebugTools->show();
  // Read by ShowDriverDebugState, ReadBackEnded, btnDebugClick and LeaveDebugging.
  DebugLayoutShown = true;
}

void TDebuggerPage::ShowNormalLayout() {
  // Skipped during destruction, because the window may already be going.
  if (Closing_) return;
  TILEditorPage &page = *Window_.ILEditorPage;
  page.MemoParamValues->hide();
  pnlDebugInfo->hide();
  page.SetListingPopupMenu(nullptr);
  page.RichEditILP->setReadOnly(false);
  // Undoes the colour SetListingColor gave the listing while debugging.
  page.RichEditILP->SetBackground(QColor(255, 255, 255));
  pnlDebugTools->hide();
  page.pnlILPToolBar->show();
  DebugLayoutShown = false;
  // No stale marker line is unmarked later.
  MarkerLine_ = -1;
  Window_.SetStatePolling(true);
}

void TDebuggerPage::ReadProgramShown(const TReadProgramListing &listing) {
  // A read-back started for anything but debugging is not this page's concern.
  if (!Debug_->DebugMode) return;
  if (listing.StartDebugging) {
    // The instructions are handed over before the polling thread starts, because the thread reads
    // them.
    Debug_->SetInstructions(Window_.Shared->ModBus.FastReading.InstructionsCopy());
    ShowDebugLayout();
    Debug_->StartDebugReadThread();
  } else if (listing.DebugImpossible) {
    Debug_->SetDebugMode(false);
  }
}

void TDebuggerPage::ReadBackEnded() {
  // A read-back that did not reach the debug layout leaves no debug mode behind.
  if (Debug_->DebugMode && !DebugLayoutShown) Debug_->SetDebugMode(false);
}

// ---- Tool bar ------------------------------------------------------------------------------------

void TDebuggerPage::btnDebugClick() {
  // A polling thread still ending must not read the instructions the read-back replaces.
  Debug_->JoinDebugReadThread();
  // Set before reading, so that ReadProgramShown accepts the listing when it arrives.
  Debug_->SetDebugMode(true);
  if (Window_.PrepareListingForReading()) Window_.StartProgramReading();
  // If no read-back thread is running and no layout is shown, nothing will end the mode later, so
  // it ends here.
  if (!Window_.PacketReadThreadPresent() && !DebugLayoutShown) Debug_->SetDebugMode(false);
}

void TDebuggerPage::btnStartDebugClick() {
  // The one button both starts and stops, according to StartButtonAction.
  if (Debug_->StartButtonAction == TStartButtonAction::StopDebug) {
    Debug_->StopDebuggingMode();
    return;
  }
  Debug_->StartDebuggingMode();
  Debug_->StartDebugReadThread();
}

void TDebuggerPage::btnDebugSuspendResumeClick() {
  // Ignored until debugging is active.
  if (!Debug_->DebugActive) return;
  if (Debug_->SuspendButtonAction == TSuspendButtonAction::Suspend) Debug_->DebugSuspendProgram();
  else Debug_->DebugResumeProgram();
}

void TDebuggerPage::btnDebugNextClick() { Debug_->DebugNextStep(); }

void TDebuggerPage::btnEndDebugClick() {
  // Only debugging on an open port has anything to tell the driver.
  if (Debug_->HasDebuggingToEnd()) Debug_->StopDebuggingMode();
  LeaveDebugging();
}

void TDebuggerPage::LeaveDebugging() {
  // The polling thread stops first, so it no longer reads while the mode and layout are undone.
  Debug_->StopDebugReadThread();
  if (Debug_->DebugMode) Debug_->SetDebugMode(false);
  if (DebugLayoutShown) ShowNormalLayout();
  else HideDriverDebugTools();
}

void TDebuggerPage::EndDebugging(bool onTheDriver) {
  // Decided before LeaveDebugging turns the mode off.
  const bool toEnd = onTheDriver && Debug_->HasDebuggingToEnd();
  LeaveDebugging();
  if (!toEnd) return;
  std::shared_ptr<TRWRegistersThread> stop;
  bool submitted = false;
  // Runs events for at most StopDebuggingBound ms. The stop command is submitted once, when a
  // command would be taken. A null thread ends the wait, and otherwise the wait lasts until that
  // thread finishes. If the bound passes before submission, nothing is sent and the driver's state
  // is left as it was.
  RunEventsUntil(Debug_->StopDebuggingBound(), [&] {
    if (!submitted) {
      // A command already waiting behind the running one would have this one refused.
      if (!Debug_->CommandWouldBeTaken()) return false;
      submitted = true;
      stop = Debug_->SubmitStopDebugging();
      return !stop;
    }
    return stop->Finished();
  });
  // The echo came: the driver no longer debugs.
  if (stop && stop->Finished() && !stop->ErrorFlag) Debug_->SetDebugState(false);
}

// ---- Break points --------------------------------------------------------------------------------

void TDebuggerPage::chbxBreakPointClick(int n) {
  QCheckBox *box = chbxBreakPoint[static_cast<size_t>(n - 1)];
  QLineEdit *edit = EditBreakPoint[static_cast<size_t>(n - 1)];
  bool ok = false;
  const int line = edit->text().toInt(&ok);
  // Text that is not a number, the empty text included, unchecks the box quietly, resets the edit
  // to 0 and sends nothing.
  if (!ok) {
    const QSignalBlocker quiet(box);
    box->setChecked(false);
    edit->setText(QStringLiteral("0"));
    return;
  }
  const bool checked = box->isChecked();
  // While set, the line cannot be edited, and blue shows that it is set.
  edit->setEnabled(!checked);
  SetTextColor(edit, checked ? QColor(0, 0, 255) : QColor(0, 0, 0));
  // The flag is set by ShowBreakPoint. A toggle that arrives while it is set is swallowed once and
  // clears it, so nothing goes back to the driver.
  if (BreakPointDisplayUpdate) {
    BreakPointDisplayUpdate = false;
    return;
  }
  // Sends the slot (1 to 4) with its line and whether it is set.
  Debug_->SetBreakPoint(n, line, checked);
}

void TDebuggerPage::MenuItemSetBPClick(int n) {
  const int line = Window_.ILEditorPage->RichEditILP->CaretLine();
  // The edit takes the caret's line first, so that one request with that line goes out.
  QCheckBox *box = chbxBreakPoint[static_cast<size_t>(n - 1)];
  QLineEdit *edit = EditBreakPoint[static_cast<size_t>(n - 1)];
  edit->setText(QString::number(line));
  {
    const QSignalBlocker quiet(box);
    // Blocked, so chbxBreakPointClick sends no second request with the edit's old state.
    box->setChecked(true);
  }
  edit->setEnabled(false);
  SetTextColor(edit, QColor(0, 0, 255));
  Debug_->SetBreakPoint(n, line, true);
}

void TDebuggerPage::TimerUpdateBreakPointsTimer() {
  const int n = TimerUpdateBreakPointsTag;
  // The slot is read before stopping, and then checked against the model's count of break points.
  TimerUpdateBreakPoints->stop();
  if (n >= 0 && n < Debug_->BreakPointCount()) ShowBreakPoint(n, Debug_->GetBreakPointState(n));
}

void TDebuggerPage::ShowBreakPoint(int slot, const TBreakPoint &state) {
  // The model can count more slots than the four widgets, and those extra slots are not shown.
  if (slot < 0 || slot >= static_cast<int>(chbxBreakPoint.size())) return;
  BreakPointDisplayUpdate = true;
  {
    // The driver's own state: nothing is sent back.
    const QSignalBlocker quiet(chbxBreakPoint[static_cast<size_t>(slot)]);
    // Blocking the signal sends nothing back.
    chbxBreakPoint[static_cast<size_t>(slot)]->setChecked(state.Active);
  }
  QLineEdit *edit = EditBreakPoint[static_cast<size_t>(slot)];
  SetTextColor(edit, state.Active ? QColor(0, 0, 255) : QColor(0, 0, 0));
  edit->setText(QString::number(state.Line));
  edit->setEnabled(!state.Active);
  BreakPointDisplayUpdate = false;
}

void TDebuggerPage::RefreshBreakPoints() {
  for (int slot = 0; slot < Debug_->BreakPointCount(); ++slot) ShowBreakPoint(slot, Debug_->GetBreakPointState(slot));
}

// ---- Choosing and forcing an operand ------------------------------------------------------------

void TDebuggerPage::cbxDebugOperandTypesChange() {
  const int type = cbxDebugOperandTypes->currentIndex();
  // -1 while the combo is empty.
  if (type < 0) return;
  cbxDebugOperandIndex->clear();
  grbxDebugOperandSize->setEnabled(false);
  const std::string text = cbxDebugOperandTypes->currentText().toStdString();
  const int row = FindOperandTypeByName(text);
  const char letter = text.size() == 1 ? text[0] : '\0';
  // Row 0 from the lookup, or a type that is not a memory operand, is refused with a message.
  if (row == 0 || !IsMemoryOperand(letter)) {
    Window_.Prompt().ShowMessage(MsgDebugWrongOperandType);
    return;
  }
  const TOperand &operand = OperandTypes[static_cast<size_t>(row)];
  const int base = NumberBase(letter);
  // Each index is written in the type's base, so in octal index 8 reads "10".
  for (int64_t i = operand.MinIndex; i <= operand.MaxIndex; ++i)
    cbxDebugOperandIndex->addItem(QString::number(i, base));
  // Only types numbered in decimal may choose a 32-bit size.
  if (base == 10) grbxDebugOperandSize->setEnabled(true);
  grbxSetDebugOperandSignal->setEnabled(OperandHasSignal(letter));
  grbxSetDebugOperandValue->setEnabled(OperandHasValue(letter));
  // Both cancel buttons follow OperandCanCancelValue. A signal cancel is checked again, with
  // OperandCanCancelSignal, when clicked.
  const bool cancel = OperandCanCancelValue(letter);
  btnCancelOperandValue->setEnabled(cancel);
  btnCancelOperandSignal->setEnabled(cancel);
  cbxDebugOperandIndex->setCurrentIndex(0);
}

bool TDebuggerPage::ChosenOperand(TDebugOperand &operand) {
  const std::string type = cbxDebugOperandTypes->currentText().toStdString();
  if (type.size() != 1 || cbxDebugOperandIndex->currentIndex() < 0) return false;
  bool ok = false;
  // The index text is read back in the base it was written in: "17" of an octal type is 15. A
  // number above 0xFFFF is refused.
  const unsigned number = cbxDebugOperandIndex->currentText().toUInt(&ok, NumberBase(type[0]));
  if (!ok || number > 0xFFFF) return false;
  // Cleared first, so no field of an earlier use remains.
  operand = TDebugOperand{};
  operand.Letter = type[0];
  operand.Number = static_cast<uint16_t>(number);
  operand.Signal = 0;
  return true;
}

void TDebuggerPage::btnSetOperandSignalValueClick() {
  TDebugOperand operand;
  if (!ChosenOperand(operand)) return;
  const char letter = operand.Letter;
  if (OperandHasSignal(letter)) {
    if (rbtnSetOperandSignalL->isChecked()) operand.Signal = 0;
    else if (rbtnSetOperandSignalLF->isChecked()) operand.Signal = 4;
    else if (rbtnSetOperandSignalH->isChecked()) operand.Signal = 2;
    else if (rbtnSetOperandSignalHF->isChecked()) operand.Signal = 3;
    else rbtnSetOperandSignalL->setChecked(true);
  }
  if (OperandHasValue(letter)) {
    bool ok = false;
    // Read in decimal after trimming spaces.
    const qlonglong value = EditSetOperandValue->text().trimmed().toLongLong(&ok);
    if (!ok) {
      Window_.Prompt().ShowMessage(MsgDebugWrongOperandValue);
      return;
    }
    // Only D has a 32-bit width, but the force row carries 16 bits whatever the width: every
    // kind takes its one 16-bit range, and a value outside it is refused, not cut.
    operand.Is32Bit = letter == 'D' && !rbt16bitDebugOperand->isChecked();
    // Refused with the valid range in the message, for example "Valid range: 0..65535" when those
    // are the kind's bounds.
    const int64_t low = ForceValueMin(letter), high = ForceValueMax(letter);
    if (value < low || value > high) {
      Window_.Prompt().ShowMessage(std::string(MsgOperandValueOutOfRange) + "Valid range: " + std::to_string(low) +
                                   ".." + std::to_string(high));
      return;
    }
    operand.Value = value;
  }
  // A type with neither a signal nor a value is sent with signal 0 and no value.
  Debug_->DebugSetOperandValue(operand);
}

void TDebuggerPage::btnCancelOperandSignalClick() {
  TDebugOperand operand;
  if (!ChosenOperand(operand)) return;
  if (!OperandCanCancelSignal(operand.Letter)) {
    Window_.Prompt().ShowMessage(MsgSignalNotCancelable);
    // The refusal also disables the button until the type changes again.
    btnCancelOperandSignal->setEnabled(false);
    return;
  }
  Debug_->CancelChangeDebugOperandSignal(operand);
}

void TDebuggerPage::btnCancelOperandValueClick() {
  TDebugOperand operand;
  if (!ChosenOperand(operand)) return;
  if (!OperandCanCancelValue(operand.Letter)) {
    Window_.Prompt().ShowMessage(MsgValueNotCancelable);
    btnCancelOperandValue->setEnabled(false);
    return;
  }
  Debug_->CancelChangeDebugOperandValue(operand);
}

// ---- Watch list ------------------------------------------------------------------------------------

void TDebuggerPage::btnAddDebugOperandClick() {
  TDebugOperand operand;
  {
    TCriticalSectionGuard lock(Debug_->DebugReadLock);
    // At the limit the Add button is disabled; deleting an operand enables it again.
    if (Debug_->Operands.size() >= MaxWatchedOperands) {
      btnAddDebugOperand->setEnabled(false);
      return;
    }
  }
  if (!ChosenOperand(operand)) return;
  // A new watch entry starts active, with signal 1.
  operand.Signal = 1;
  operand.Active = true;
  operand.Is32Bit = operand.Letter == 'D' && RadioButton2->isChecked();
  {
    TCriticalSectionGuard lock(Debug_->DebugReadLock);
    Debug_->Operands.push_back(operand);
  }
  listBoxDebugOperands->addItem(QString::fromStdString((operand.Is32Bit ? "32b:" : "") +
                                                       FormatOperand(operand.Letter, operand.Number) + "=???"));
}

// Rebuilds the list from Operands whenever a row index has no entry behind it.
void TDebuggerPage::ReloadDebugOperandList() {
  listBoxDebugOperands->clear();
  TCriticalSectionGuard lock(Debug_->DebugReadLock);
  for (const TDebugOperand &entry : Debug_->Operands)
    listBoxDebugOperands->addItem(QString::fromStdString((entry.Is32Bit ? "32b:" : "") +
                                                         FormatOperand(entry.Letter, entry.Number) + "=???" +
                                                         (entry.Active ? "" : "not active")));
}

void TDebuggerPage::DeleteOperand() {
  const int i = listBoxDebugOperands->currentRow();
  if (i < 0) return;
  {
    TCriticalSectionGuard lock(Debug_->DebugReadLock);
    if (static_cast<size_t>(i) >= Debug_->Operands.size()) {
      ReloadDebugOperandList();
      return;
    }
    // Erasing the same index from both the vector and the list keeps row k tied to Operands[k].
    Debug_->Operands.erase(Debug_->Operands.begin() + i);
  }
  // takeItem hands the row over, and it is deleted here.
  delete listBoxDebugOperands->takeItem(i);
  btnAddDebugOperand->setEnabled(true);
}

void TDebuggerPage::MoveOperand(int by) {
  const int i = listBoxDebugOperands->currentRow();
  if (i < 0) return;
  const int j = i + by;
  {
    TCriticalSectionGuard lock(Debug_->DebugReadLock);
    if (static_cast<size_t>(i) >= Debug_->Operands.size()) {
      ReloadDebugOperandList();
      return;
    }
    // Moving past either end does nothing: with row 0 and a step of -1, j is -1.
    if (j < 0 || static_cast<size_t>(j) >= Debug_->Operands.size()) return;
    std::swap(Debug_->Operands[static_cast<size_t>(i)], Debug_->Operands[static_cast<size_t>(j)]);
  }
  const QString a = listBoxDebugOperands->item(i)->text();
  listBoxDebugOperands->item(i)->setText(listBoxDebugOperands->item(j)->text());
  listBoxDebugOperands->item(j)->setText(a);
  // The selection stays on row i, which now holds the other operand.
  listBoxDebugOperands->setCurrentRow(i);
}

void TDebuggerPage::SetOperandActive(bool active) {
  const int i = listBoxDebugOperands->currentRow();
  if (i < 0) return;
  std::string text;
  {
    TCriticalSectionGuard lock(Debug_->DebugReadLock);
    if (static_cast<size_t>(i) >= Debug_->Operands.size()) {
      ReloadDebugOperandList();
      return;
    }
    TDebugOperand &entry = Debug_->Operands[static_cast<size_t>(i)];
    entry.Active = active;
    // The text is built under the lock, and the row is set after it is released.
    text = FormatOperand(entry.Letter, entry.Number) + (active ? "=???" : " not active");
  }
  listBoxDebugOperands->item(i)->setText(QString::fromStdString(text));
}

void TDebuggerPage::SetOperandFormat(uint8_t format) {
  const int i = listBoxDebugOperands->currentRow();
  if (i < 0) return;
  TCriticalSectionGuard lock(Debug_->DebugReadLock);
  if (static_cast<size_t>(i) >= Debug_->Operands.size()) {
    ReloadDebugOperandList();
    return;
  }
  // Takes effect at the next ShowDebugOperandValues.
  Debug_->Operands[static_cast<size_t>(i)].DisplayFormat = format;
}

// ---- Values ----------------------------------------------------------------------------------------

std::string TDebuggerPage::OperandText(const TDebugOperand &operand, uint8_t format) const {
  std::string text = FormatOperand(operand.Letter, operand.Number) + "=";
  if (!operand.ValueRead) return text + "???";
  if (OperandHasValue(operand.Letter))
    text += NumberToStr(static_cast<int64_t>(static_cast<uint32_t>(operand.Value)), format, true) + " ";
  if (OperandHasSignal(operand.Letter)) text += SignalStateToStr(operand.Signal);
  return text;
}

void TDebuggerPage::ShowDebugOperandValues() {
  TILMemo *values = Window_.ILEditorPage->MemoParamValues;
  // 0 decimal, 1 hex, 2 float: the same codes as the watch list's menu.
  const uint8_t format = rbtnDebugProgInstrOperandHex->isChecked()     ? 1
                         : rbtnDebugProgInstrOperandFloat->isChecked() ? 2
                                                                       : 0;
  const int32_t index = Debug_->CurrentIndex;
  const std::optional<TDebugInstruction> instruction = Debug_->InstructionAt(index);
  // Written only when the instruction exists, its line is inside the values memo and it has
  // operands.
  if (instruction && index < values->LineCount() && !instruction->Operands.empty()) {
    std::string line = Marker + std::to_string(index) + "\t";
    for (const TDebugOperand &op : instruction->Operands) line += OperandText(op, format) + "; " + "\t";
    const QString text = QString::fromStdString(line);
    // Replaced only when the text changed, so unchanged lines are not rewritten on each poll.
    if (values->Line(index) != text) values->ReplaceLine(index, text);
    MarkerLine_ = index;
  }
  TCriticalSectionGuard lock(Debug_->DebugReadLock);
  // Bounded by both the vector and the rows, in case the two differ in size.
  for (size_t k = 0; k < Debug_->Operands.size() && k < static_cast<size_t>(listBoxDebugOperands->count()); ++k) {
    const TDebugOperand &entry = Debug_->Operands[k];
    // Inactive or unread entries keep the text they have.
    if (!entry.Active || !entry.ValueRead) continue;
    const QString text = QString::fromStdString((entry.Is32Bit ? "32b:" : "") + OperandText(entry, entry.DisplayFormat));
    QListWidgetItem *item = listBoxDebugOperands->item(static_cast<int>(k));
    if (item->text() != text) item->setText(text);
  }
}

// ---- Current line and clicks --------------------------------------------------------------------

void TDebuggerPage::SetCurrentInstrStr(int line) {
  TILEditorPage &page = *Window_.ILEditorPage;
  TILMemo *listing = page.RichEditILP;
  if (listing->LineCount() == 0) return;
  if (line < 0 || line >= listing->LineCount()) line = 0;
  for (TILMemo *memo : {page.MemoIlNums, listing, page.MemoParamValues}) {
    const QTextBlock block = memo->document()->findBlockByNumber(line);
    if (!block.isValid()) continue;
    QTextCursor cursor(block);
    memo->setTextCursor(cursor);
  }
  listing->setFocus();
  // Selects the whole line and keeps the other memos on it.
  MemoClicked(listing);
}

void TDebuggerPage::MarkCurrentLine() {
  TILMemo *values = Window_.ILEditorPage->MemoParamValues;
  const QString marker = QString::fromLatin1(Marker);
  const auto unmark = [&](int line) {
    if (line < 0 || line >= values->LineCount()) return;
    QString text = values->Line(line);
    if (!text.contains(marker, Qt::CaseInsensitive)) return;
    text.remove(marker, Qt::CaseInsensitive);
    values->ReplaceLine(line, text);
  };
  const int current = Debug_->CurrentIndex;
  // Clears the marker from the previous instruction and from the last marked line, if that is a
  // different one.
  unmark(Debug_->PreviousIndex);
  if (MarkerLine_ != current) unmark(MarkerLine_);
  if (current >= 0 && current < values->LineCount()) {
    const QString text = values->Line(current);
    // Marks the current line once: a line already starting with the marker is left as it is.
    if (!text.startsWith(marker)) values->ReplaceLine(current, marker + text);
    MarkerLine_ = current;
  }
}

void TDebuggerPage::MemoClicked(TILMemo *memo) {
  // Clicks outside debug mode keep the editor's own behaviour.
  if (!Debug_->DebugMode) return;
  TILEditorPage &page = *Window_.ILEditorPage;
  TILMemo *listing = page.RichEditILP;
  // The whole caret line is selected.
  QTextCursor cursor = memo->textCursor();
  const int line = cursor.blockNumber();
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  if (memo == listing) {
    // While the program is suspended, the marker follows the current instruction. Otherwise it
    // follows the clicked line, and the line marked before gets its saved text back.
    if (Debug_->DebugActive && Debug_->ProgramSuspended) {
      MarkCurrentLine();
    } else {
      TILMemo *values = page.MemoParamValues;
      if (!values->MarkedLineText.isEmpty() && values->MarkedLine < values->LineCount())
        values->ReplaceLine(values->MarkedLine, values->MarkedLineText);
      if (line < values->LineCount()) {
        values->MarkedLine = line;
        values->MarkedLineText = values->Line(line);
        values->ReplaceLine(line, QString::fromLatin1(Marker) + values->MarkedLineText);
      }
    }
  }
  // The line numbers and the values follow the clicked line.
  for (TILMemo *other : {page.MemoIlNums, page.MemoParamValues}) {
    if (other == memo) continue;
    const QTextBlock block = other->document()->findBlockByNumber(line);
    if (block.isValid()) other->setTextCursor(QTextCursor(block));
  }
}

// ---- The main window's debugger steps -----------------------------------------------------------

void TFormMain::CreateDebug() { DebuggerPage_ = std::make_unique<TDebuggerPage>(*this); }
// The window's debugger calls go to the page only while it exists.
void TFormMain::FreeDebug() { DebuggerPage_.reset(); }
void TFormMain::cbxDebugOperandTypesChange() {
  if (DebuggerPage_) DebuggerPage_->cbxDebugOperandTypesChange();
}
void TFormMain::ShowNormalLayout() {
  // Without a page, polling is still switched back on.
  if (DebuggerPage_) DebuggerPage_->ShowNormalLayout();
  else SetStatePolling(true);
}
void TFormMain::EndDebugging(bool onTheDriver) {
  if (DebuggerPage_) DebuggerPage_->EndDebugging(onTheDriver);
}
// False while there is no page.
bool TFormMain::DebugMode() const { return DebuggerPage_ && DebuggerPage_->Debug().DebugMode; }
bool TFormMain::DebugActive() const { return DebuggerPage_ && DebuggerPage_->Debug().DebugActive; }
void TFormMain::SetBreakPointCount(int count) {
  if (DebuggerPage_) DebuggerPage_->Debug().SetBreakPointCount(count);
}
void TFormMain::RefreshBreakPoints() {
  if (DebuggerPage_) DebuggerPage_->RefreshBreakPoints();
}
