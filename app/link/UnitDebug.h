#pragma once
// The debugger's driver side: the debug state the driver's replies report, the break points,
// the watch list and the instructions of the program being debugged; the setters the reply
// dispatcher calls, which bring the state onto the debugger page; and the command sequences
// that switch debugging on and off, suspend, resume, step, set break points and force or
// cancel operands.
//
// The setters and the sequences run on the main thread. The debug polling thread
// (UnitDebugReadThread.h) reads the state and writes the operand being read; what both sides
// share is guarded by DebugReadLock, which neither side holds while it waits for the other.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CriticalSection.h"
#include "LinkInterfaces.h"
#include "UnitCommonTypes.h"
#include "UnitDebugRecords.h"

struct TSharedObjects;
struct TDeviceDescription;
class TDeviceState;
class TDebugReadThread;
class TRWRegistersThread;

// Colours of the debugger page.
inline constexpr TColor ColorDebugBlue{166, 202, 240}; // listing and frame while debugging
inline constexpr TColor ColorDebugRed{255, 0, 0};
inline constexpr TColor ColorDebugGreen{0, 128, 0};

// Texts of the debugger page.
inline constexpr const char *TxtStartDebug = "Start debug";
inline constexpr const char *TxtStopDebug = "Stop debug";
inline constexpr const char *TxtSuspend = "Suspend";
inline constexpr const char *TxtResume = "Resume";
inline constexpr const char *TxtStateStop = "Program state: STOP. Turn the controller to the RUN mode";
inline constexpr const char *TxtStateSuspended = "Program state: suspended";
inline constexpr const char *TxtStateDebugRun = "Program state: Debug RUN";
inline constexpr const char *TxtStateDebugRunning = "Program state: Debug run";
inline constexpr const char *TxtStateRun = "Program state: RUN";
inline constexpr const char *TxtCurrentInstruction = "Current instruction = ";
inline constexpr const char *TxtCurrentInstructionIdle = "CI";

// Labels of the sequences.
inline constexpr const char *LabelSetBreakPoint = "SetBreakPoint";
inline constexpr const char *LabelStartDebuggingMode = "StartDebuggingMode = START_DEBUG + DEBUG_SUSPEND_PROG";
inline constexpr const char *LabelStopDebuggingMode = "StopDebuggingMode";
inline constexpr const char *LabelDebugSuspendProgram = "DebugSuspendProgram";
inline constexpr const char *LabelDebugResumeProgram = "DebugResumeProgram";
inline constexpr const char *LabelDebugNext = "btnDebugNextClick";
inline constexpr const char *LabelDebugSetOperandValue = "DebugSetOperandValue";
inline constexpr const char *LabelCancelOperandSignal = "CancelChangeDebugOperandSignal";
inline constexpr const char *LabelCancelOperandValue = "CancelChangeDebugOperandValue";

// At most this many watched operands.
inline constexpr size_t MaxWatchedOperands = 19;
// The force row writes one register, so a forced value lies in its operand kind's 16-bit range
// (signed for D, whatever size the operand is read with): no two values go out alike. 0..0 for
// a kind without a value.
int64_t ForceValueMin(char letter);
int64_t ForceValueMax(char letter);
inline constexpr int32_t MaxBreakPointLine = 65535;

// What the debugger shows on the page besides the named controls. Main thread.
class IDebugView {
public:
  virtual ~IDebugView() = default;
  virtual void SetListingColor(TColor color) = 0;
  virtual void ShowNormalLayout() = 0;
  // Selects listing line `line` and marks it in the values column.
  virtual void SetCurrentInstrStr(int line) = 0;
  virtual int ListingLineCount() = 0;
  // Shows break-point slot `slot` (0-based) after a second (the break-point timer).
  virtual void StartBreakPointTimer(int slot) = 0;
  virtual void SetStatePolling(bool enabled) = 0;
  // The polling thread's page refresh and its error lines.
  virtual void ShowDebugOperandValues() = 0;
  virtual void AppendDebugErrorLine(const std::string &line) = 0;
  // The driver's debug state as reported (READ_DEBUG_STATE), after the page has taken it.
  virtual void ShowDriverDebugState(bool on) = 0;
};

// What the two buttons whose action changes do when clicked.
enum class TStartButtonAction { StartDebug, StopDebug };
enum class TSuspendButtonAction { Suspend, Resume };

class TDebug {
public:
  TDebug(TSharedObjects &shared, IWindowControls &controls, IDebugView &view);
  // Ends and joins the polling thread, shows the normal layout.
  ~TDebug();
  TDebug(const TDebug &) = delete;
  TDebug &operator=(const TDebug &) = delete;

  // Hooks the setters into the reply dispatch of the device state.
  void BindHooks(TDeviceState &state);

  // ---- State (main thread writes the driver's reports; the polling thread reads them) ----
  std::atomic<bool> DebugActive{false};
  std::atomic<bool> ProgramSuspended{false};
  std::atomic<int32_t> CurrentIndex{0};
  std::atomic<int32_t> PreviousIndex{-1};
  std::atomic<bool> OperandRWError{false};
  std::atomic<bool> DebugMode{false};
  TStartButtonAction StartButtonAction = TStartButtonAction::StartDebug; // main thread
  TSuspendButtonAction SuspendButtonAction = TSuspendButtonAction::Suspend;

  // Guards the operand being read, RefreshNeeded, the watch list and the instructions.
  TCriticalSection DebugReadLock;
  // Under DebugReadLock:
  TDebugOperand CurrentOperand;
  bool ReadingInstrOperands = false;
  int32_t OperandIndex = 0;
  bool RefreshNeeded = true;
  std::vector<TDebugOperand> Operands;        // the watch list
  std::vector<TDebugInstruction> Instructions; // the program being debugged, by listing line

  // The program read back for debugging becomes the debugged one (main thread; the polling
  // thread is joined first, so it never reads instructions being replaced).
  void SetInstructions(std::vector<TDebugInstruction> instructions);
  size_t InstructionCount();
  std::optional<TDebugInstruction> InstructionAt(int32_t index);

  // ---- Setters of the reply dispatch (main thread) ----
  void SetDebugState(bool on);
  void SetProgramSuspended(bool suspended);
  void SetCurrentIndex(int32_t index);
  void SetOperandValue(int32_t value);
  void SetOperandSignal(uint8_t signal);
  void SetOperandRWError(bool error);
  void SetBreakPointState(int slot, TBreakPoint state);
  TBreakPoint GetBreakPointState(int slot) const;
  void SetBreakPointCount(int count);
  int BreakPointCount() const { return static_cast<int>(BreakPoints_.size()); }
  void SetDebugMode(bool on);

  // ---- The polling thread ----
  // Starts it unless one runs or the application closes; one still ending is joined first.
  void StartDebugReadThread();
  // Asks it to end.
  void StopDebugReadThread();
  // Asks it to end and waits until it has (never from the thread itself). It never waits for
  // the main thread, so the main thread may wait for it.
  void JoinDebugReadThread();
  bool DebugReadThreadRunning() const;
  // Called by the thread as it ends (under ThreadLock).
  void DebugReadThreadEnded(const TDebugReadThread *thread);

  // ---- Sequences (main thread); true when submitted ----
  // Break point n (1..BreakPointCount) at line 0..65535.
  bool SetBreakPoint(int n, int32_t line, bool active);
  bool StartDebuggingMode();
  bool StopDebuggingMode();
  // ---- Ending debugging as the connection ends (main thread) ----
  // The driver may be debugging: the page debugs or the driver reported debugging on, and the
  // port is open.
  bool HasDebuggingToEnd() const;
  // No command waits yet to follow the running sequence, so a command submitted now is taken.
  bool CommandWouldBeTaken() const;
  // Submits StopDebuggingMode and hands back its sequence; nothing when it was not submitted.
  std::shared_ptr<TRWRegistersThread> SubmitStopDebugging();
  // The longest the link may take over the sequences now running or waiting and one more row
  // after them: each row with its attempts, each attempt with its waits for the frame thread
  // and the reply and its pause, as the sequences count them (ms).
  int32_t StopDebuggingBound() const;
  bool DebugSuspendProgram();
  bool DebugResumeProgram();
  bool DebugNextStep();
  // Selects the operand, writes its value (which must fit 16 bits) and signal, requests the
  // change and reads the error flag.
  bool DebugSetOperandValue(const TDebugOperand &operand);
  // Select the operand, then cancel its forced signal / value.
  bool CancelChangeDebugOperandSignal(const TDebugOperand &operand);
  bool CancelChangeDebugOperandValue(const TDebugOperand &operand);

  TSharedObjects &Shared;
  IWindowControls &Controls;
  IDebugView &View;

  // Alive as long as this object: what is posted to the main thread for it checks it there.
  std::weak_ptr<const bool> LifeToken() const { return Alive_; }

private:
  TDebugOperand *OperandOfCurrentRead();
  // Builds the rows (name, value, counted; address offset) from the current model and
  // submits them as a command; false when a register is missing or the submission fails.
  struct TRowSpec {
    std::string_view Name;
    int64_t Value;
    bool Counted;
    uint16_t Offset = 0;
  };
  // The sequence submitted is handed back in sequence when given.
  bool Submit(const std::vector<TRowSpec> &specs, const char *label,
              std::shared_ptr<TRWRegistersThread> *sequence = nullptr);
  std::vector<TRowSpec> SelectionRows(const TDebugOperand &operand, bool counted) const;
  void ShowStateLabel(const char *text, TColor textColor, TColor frameColor);
  bool StopMode() const;
  void ShowCurrentIndex();
  void MarkRefresh();

  std::vector<TBreakPoint> BreakPoints_{4}; // main thread
  bool SuspensionShown_ = true;            // the index of the last suspension is on the page
  std::shared_ptr<TDebugReadThread> ReadThread_; // under ThreadLock
  std::shared_ptr<const bool> Alive_ = std::make_shared<const bool>(true);
};
