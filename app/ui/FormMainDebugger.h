#pragma once
// The debugger: the debug layout of the instruction-list page. The "Debug" button reads the
// program back; a complete read-back switches the page to the debug layout: the listing
// read-only with the values column beside it, a tool bar over the page's own (start/stop
// debugging, suspend/resume, single step, exit) and a side panel with the four break points,
// the display format of the instruction operands and the watch list, whose operands are read
// and forced. The driver side is TDebug (UnitDebug.h), the polling TDebugReadThread.
#include <QObject>
#include <array>
#include <memory>
#include <string>

#include "UnitDebug.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;
class TFormMain;
class TILMemo;
class TOutlineFrame;
struct TReadProgramListing;

class TDebuggerPage final : public QObject, public IDebugView {
  Q_OBJECT

public:
  explicit TDebuggerPage(TFormMain &window);
  ~TDebuggerPage() override;

  TDebug &Debug() { return *Debug_; }

  // ---- IDebugView ----
  void SetListingColor(TColor color) override;
  void ShowNormalLayout() override;
  void SetCurrentInstrStr(int line) override;
  int ListingLineCount() override;
  void StartBreakPointTimer(int slot) override;
  void SetStatePolling(bool enabled) override;
  void ShowDebugOperandValues() override;
  void AppendDebugErrorLine(const std::string &line) override;
  // A driver reported debugging outside the debug layout (a connection ended while debugging,
  // the program was ended meanwhile): the tool bar lies over the instruction-list page's own,
  // so that "Stop debug" and "Exit debug" end it; it goes when the driver reports debugging off.
  void ShowDriverDebugState(bool on) override;

  void ShowDebugLayout();
  // What the read-back's end means for the debugger.
  void ReadProgramShown(const TReadProgramListing &listing);
  void ReadBackEnded();

  // ---- Handlers ----
  void btnDebugClick();
  void btnStartDebugClick(); // starts or stops debugging, as the driver's state has it
  void btnDebugSuspendResumeClick();
  void btnDebugNextClick();
  void btnEndDebugClick();
  // The end of a connection: the page leaves debugging (its polling is told to end, the debug
  // layout goes). onTheDriver (the user ended the connection): debugging the driver may be in
  // ends there first, before the port closes: StopDebuggingMode follows whatever the link has
  // under way, and the main thread's events (not the user's input) run until its echo came or
  // the link's own bound for it has passed (TDebug::StopDebuggingBound).
  void EndDebugging(bool onTheDriver);
  void chbxBreakPointClick(int n); // n 1..4
  void MenuItemSetBPClick(int n);
  void TimerUpdateBreakPointsTimer();
  void ShowBreakPoint(int slot, const TBreakPoint &state);
  void RefreshBreakPoints();
  void cbxDebugOperandTypesChange();
  void btnAddDebugOperandClick();
  void btnSetOperandSignalValueClick();
  void btnCancelOperandSignalClick();
  void btnCancelOperandValueClick();
  void ReloadDebugOperandList();
  void DeleteOperand();  // "Delete"
  void MoveOperand(int by); // "Move Up" (-1), "Move Down" (+1)
  void SetOperandActive(bool active);
  void SetOperandFormat(uint8_t format);
  void MemoClicked(TILMemo *memo);

  // ---- Controls ----
  QWidget *pnlDebugTools = nullptr;
  TOutlineFrame *shpDebugFrame = nullptr;
  QPushButton *btnStartDebug = nullptr;
  QPushButton *btnDebugSuspendResume = nullptr;
  QPushButton *btnDebugNext = nullptr;
  QLabel *lblDebuggingState = nullptr;
  QLabel *lblDebugCurrentInstruction = nullptr;
  QPushButton *btnExitDebugMode = nullptr;
  QWidget *pnlDebugInfo = nullptr;
  QLabel *lblControllerInDebuggingMode = nullptr;
  QLabel *lblDebugOperandReadWriteError = nullptr;
  std::array<QCheckBox *, 4> chbxBreakPoint{};
  std::array<QLineEdit *, 4> EditBreakPoint{};
  QRadioButton *rbtnDebugProgInstrOperandDecimal = nullptr;
  QRadioButton *rbtnDebugProgInstrOperandHex = nullptr;
  QRadioButton *rbtnDebugProgInstrOperandFloat = nullptr;
  QListWidget *listBoxDebugOperands = nullptr;
  QComboBox *cbxDebugOperandTypes = nullptr;
  QComboBox *cbxDebugOperandIndex = nullptr;
  QGroupBox *grbxDebugOperandSize = nullptr;
  QRadioButton *rbt16bitDebugOperand = nullptr;
  QRadioButton *RadioButton2 = nullptr; // "32 bit"
  QPushButton *btnAddDebugOperand = nullptr;
  QGroupBox *grbxSetDebugOperandSignal = nullptr;
  QRadioButton *rbtnSetOperandSignalL = nullptr;
  QRadioButton *rbtnSetOperandSignalLF = nullptr;
  QRadioButton *rbtnSetOperandSignalH = nullptr;
  QRadioButton *rbtnSetOperandSignalHF = nullptr;
  QPushButton *btnCancelOperandSignal = nullptr;
  QGroupBox *grbxSetDebugOperandValue = nullptr;
  QLineEdit *EditSetOperandValue = nullptr;
  QPushButton *btnCancelOperandValue = nullptr;
  QPushButton *btnSetOperandSignalValue = nullptr;
  QMenu *PopupMenuBreakPoint = nullptr;
  std::array<QAction *, 4> MenuItemSetBP{};
  QMenu *PopupMenuDebugOperandsList = nullptr;
  std::array<QAction *, 8> MenuItems{}; // MenuItem1 .. MenuItem8
  QTimer *TimerUpdateBreakPoints = nullptr;
  int TimerUpdateBreakPointsTag = 0;
  bool BreakPointDisplayUpdate = false;
  bool DebugLayoutShown = false;

private:
  void BuildToolBar();
  void BuildSidePanel();
  void BuildMenus();
  // The operand chosen on the page (type and index), nothing when none is.
  bool ChosenOperand(TDebugOperand &operand);
  std::string OperandText(const TDebugOperand &operand, uint8_t format) const;
  void MarkCurrentLine();
  // The page stops debugging: the polling ends, the normal layout (or the page's own tool bar
  // again) is shown.
  void LeaveDebugging();
  void HideDriverDebugTools();

  TFormMain &Window_;
  bool Closing_ = false;
  int MarkerLine_ = -1;                 // the values line that carries the marker
  std::unique_ptr<TDebug> Debug_;       // last: it goes first and still finds the controls
};
