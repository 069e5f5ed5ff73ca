/*
 * Keeps the debugger's main-thread state, turns it into page controls, and builds the command
 * sequences the debugger sends. The device state's reply dispatch reaches the setters through the
 * hooks BindHooks installs. SetProgramSuspended and SetCurrentIndex work together so each new
 * suspension is shown once, and the operand setters route each reply into the list entry the
 * polling thread is reading. Submit assembles every sequence from the current device's register
 * names and hands it to the Modbus link; MarkRefresh after most of them asks the polling thread to
 * reread operands. The polling thread is started, stopped and joined here under ThreadLock, and
 * every wait for it happens outside that lock.
 */
#include "UnitDebug.h"

#include <algorithm>
#include <limits>

#include "Commands.h"
#include "UnitCommonDatas.h"
#include "UnitDebugReadThread.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitModbusState.h"
#include "UnitRWRegistersThread.h"
#include "UnitSharedObjects.h"

namespace {

constexpr const char *BtnStartDebug = "btnStartDebug";
constexpr const char *LblInDebugMode = "lblControllerInDebuggingMode";
constexpr const char *BtnSuspendResume = "btnDebugSuspendResume";
constexpr const char *LblDebuggingState = "lblDebuggingState";
constexpr const char *ShpDebugFrame = "shpDebugFrame";
constexpr const char *LblCurrentInstruction = "lblDebugCurrentInstruction";
constexpr const char *BtnDebugNext = "btnDebugNext";
constexpr const char *LblOperandError = "lblDebugOperandReadWriteError";

// Two operands are the same when letter and number match; value, signal and flags are not
// compared.
bool SameOperand(const TDebugOperand &a, const TDebugOperand &b) { return a.Letter == b.Letter && a.Number == b.Number; }

uint8_t CommandOn(const TSharedObjects &shared) {
  return shared.ModBus.DeviceDescriptions()->CurrentDevice()->CommandOnValue;
}

} // namespace

TDebug::TDebug(TSharedObjects &shared, IWindowControls &controls, IDebugView &view)
    : Shared(shared), Controls(controls), View(view) {}

TDebug::~TDebug() {
  JoinDebugReadThread();
  View.ShowNormalLayout();
}

void TDebug::BindHooks(TDeviceState &state) {
  TDeviceStateHooks &hooks = state.StateHooks;
  // Every hook captures this, so the device state must not call them after this object is
  // destroyed.
  hooks.SetDebugState = [this](bool on) { SetDebugState(on); };
  hooks.SetProgramSuspended = [this](bool s) { SetProgramSuspended(s); };
  hooks.SetCurrentIndex = [this](int32_t index) { SetCurrentIndex(index); };
  hooks.SetOperandValue = [this](int32_t value) { SetOperandValue(value); };
  hooks.SetOperandSignal = [this](uint8_t signal) { SetOperandSignal(signal); };
  hooks.SetOperandRWError = [this](bool error) { SetOperandRWError(error); };
  // Line and active state arrive separately, so each hook reads the slot, changes one field and
  // writes it back. An unknown slot reads as {-1, false}, and the write is then dropped by
  // SetBreakPointState.
  hooks.SetBreakPointLine = [this](int slot, int32_t line) {
    TBreakPoint state = GetBreakPointState(slot);
    state.Line = line;
    SetBreakPointState(slot, state);
  };
  hooks.SetBreakPointActive = [this](int slot, bool active) {
    TBreakPoint state = GetBreakPointState(slot);
    state.Active = active;
    SetBreakPointState(slot, state);
  };
}

// ---- Instructions ---------------------------------------------------------------------------

void TDebug::SetInstructions(std::vector<TDebugInstruction> instructions) {
  // The thread is joined before the lock is taken because it takes DebugReadLock itself; waiting
  // for it while holding the lock could leave both sides waiting.
  JoinDebugReadThread();
  TCriticalSectionGuard lock(DebugReadLock);
  Instructions = std::move(instructions);
}

size_t TDebug::InstructionCount() {
  TCriticalSectionGuard lock(DebugReadLock);
  return Instructions.size();
}

std::optional<TDebugInstruction> TDebug::InstructionAt(int32_t index) {
  TCriticalSectionGuard lock(DebugReadLock);
  // A copy is returned, so the caller may keep it after the lock is released and the list is
  // replaced.
  if (index < 0 || static_cast<size_t>(index) >= Instructions.size()) return std::nullopt;
  return Instructions[static_cast<size_t>(index)];
}

// ---- Setters ----------------------------------------------------------------------------------

bool TDebug::StopMode() const { return Shared.ModBus.RunState.load() == 0; }

void TDebug::ShowStateLabel(const char *text, TColor textColor, TColor frameColor) {
  Controls.SetText(LblDebuggingState, text);
  Controls.SetColor(LblDebuggingState, textColor);
  Controls.SetColor(ShpDebugFrame, frameColor);
}

void TDebug::MarkRefresh() {
  TCriticalSectionGuard lock(DebugReadLock);
  RefreshNeeded = true;
}

// There is no early return for an unchanged state, so every report rewrites all the controls.
void TDebug::SetDebugState(bool on) {
  DebugActive = on;
  if (on) {
    View.SetListingColor(ColorDebugBlue);
    Controls.SetText(BtnStartDebug, TxtStopDebug);
    StartButtonAction = TStartButtonAction::StopDebug;
    Controls.SetVisible(LblInDebugMode, true);
    Controls.SetEnabled(BtnSuspendResume, true);
    // A stopped controller shows the red STOP text; otherwise the label shows suspended or Debug
    // RUN in green, and the current-instruction line is visible only while suspended.
    if (StopMode()) {
      ShowStateLabel(TxtStateStop, ColorDebugRed, ColorDebugRed);
      Controls.SetVisible(LblCurrentInstruction, false);
    } else {
      Controls.SetColor(LblDebuggingState, ColorDebugGreen);
      Controls.SetColor(ShpDebugFrame, ColorDebugBlue);
      Controls.SetText(LblDebuggingState, ProgramSuspended ? TxtStateSuspended : TxtStateDebugRun);
      Controls.SetVisible(LblCurrentInstruction, ProgramSuspended.load());
    }
    View.ShowDriverDebugState(true);
    return;
  }
  View.SetListingColor(ColorWhite);
  Controls.SetText(BtnStartDebug, TxtStartDebug);
  StartButtonAction = TStartButtonAction::StartDebug;
  Controls.SetVisible(LblInDebugMode, false);
  Controls.SetEnabled(BtnSuspendResume, false);
  // With debugging off the page's state polling is switched back on, and the suspend button and
  // Next go back to their idle state.
  View.SetStatePolling(true);
  // A driver that no longer debugs has no suspended program to step through.
  ProgramSuspended = false;
  Controls.SetEnabled(BtnDebugNext, false);
  Controls.SetText(BtnSuspendResume, TxtSuspend);
  SuspendButtonAction = TSuspendButtonAction::Suspend;
  Controls.SetVisible(LblCurrentInstruction, false);
  if (StopMode()) ShowStateLabel(TxtStateStop, ColorDebugRed, ColorDebugRed);
  else Controls.SetText(LblDebuggingState, TxtStateRun);
  View.ShowDriverDebugState(false);
}

void TDebug::SetProgramSuspended(bool suspended) {
  // A report while not debugging, or one that repeats the current state, changes nothing, so the
  // controls change only on a transition.
  if (!DebugActive || suspended == ProgramSuspended) return;
  ProgramSuspended = suspended;
  // Here running means RunState 1; in any other state the label and the current-instruction line
  // are left as they are.
  const bool run = Shared.ModBus.RunState.load() == 1;
  if (suspended) {
    Controls.SetEnabled(BtnDebugNext, true);
    if (run) Controls.SetVisible(LblCurrentInstruction, true);
    Controls.SetText(BtnSuspendResume, TxtResume);
    SuspendButtonAction = TSuspendButtonAction::Resume;
    if (run) Controls.SetText(LblDebuggingState, TxtStateSuspended);
    // The next index report shows the label and the marker even when the index is the same.
    SuspensionShown_ = false;
    // The polling thread rereads the operands of the instruction the program stopped at.
    MarkRefresh();
    return;
  }
  Controls.SetEnabled(BtnDebugNext, false);
  Controls.SetText(LblCurrentInstruction, TxtCurrentInstructionIdle);
  Controls.SetVisible(LblCurrentInstruction, false);
  Controls.SetText(BtnSuspendResume, TxtSuspend);
  SuspendButtonAction = TSuspendButtonAction::Suspend;
  if (run) Controls.SetText(LblDebuggingState, TxtStateDebugRunning);
}

void TDebug::SetCurrentIndex(int32_t index) {
  // PreviousIndex takes the old value on every report, including ones ignored below.
  PreviousIndex = CurrentIndex.load();
  if (!DebugActive || !ProgramSuspended) return;
  // Example: suspended at 12 while replies keep reporting 12. The first report shows it and sets
  // SuspensionShown_, and the rest return here. After a resume and a new suspension at 12,
  // SuspensionShown_ is false again, so 12 is shown anew.
  if (index == CurrentIndex && SuspensionShown_) return;
  CurrentIndex = index;
  SuspensionShown_ = true;
  MarkRefresh();
  ShowCurrentIndex();
}

void TDebug::ShowCurrentIndex() {
  const int32_t index = CurrentIndex;
  // The label always shows the index; the listing marker needs it inside both the instructions and
  // the listing. With 30 instructions, index 40 shows the label and marks no line.
  Controls.SetText(LblCurrentInstruction, TxtCurrentInstruction + std::to_string(index));
  // An index beyond the program read back marks nothing.
  if (index >= 0 && static_cast<size_t>(index) < InstructionCount() && index < View.ListingLineCount())
    View.SetCurrentInstrStr(index);
}

// The entry the operand read in flight was made for: the operand of the current instruction or
// the watched one, and only when its letter and number match. Called under DebugReadLock.
TDebugOperand *TDebug::OperandOfCurrentRead() {
  // A negative OperandIndex means no entry is being read.
  if (OperandIndex < 0) return nullptr;
  const auto k = static_cast<size_t>(OperandIndex);
  std::vector<TDebugOperand> *operands = &Operands;
  // ReadingInstrOperands picks the current instruction's operands over the watch list; a current
  // index outside the instructions yields no entry.
  if (ReadingInstrOperands) {
    const int32_t index = CurrentIndex;
    if (index < 0 || static_cast<size_t>(index) >= Instructions.size()) return nullptr;
    operands = &Instructions[static_cast<size_t>(index)].Operands;
  }
  // The list may have changed since the read began (watch list edited, instructions replaced,
  // index moved). The entry is written only if it still holds the same operand; otherwise only
  // CurrentOperand gets the reply.
  if (k >= operands->size() || !SameOperand((*operands)[k], CurrentOperand)) return nullptr;
  return &(*operands)[k];
}

void TDebug::SetOperandValue(int32_t value) {
  TCriticalSectionGuard lock(DebugReadLock);
  // CurrentOperand always takes the reply, whether or not a list entry matches.
  CurrentOperand.Value = value;
  if (TDebugOperand *operand = OperandOfCurrentRead()) operand->Value = value;
}

void TDebug::SetOperandSignal(uint8_t signal) {
  TCriticalSectionGuard lock(DebugReadLock);
  CurrentOperand.Signal = signal;
  if (TDebugOperand *operand = OperandOfCurrentRead()) operand->Signal = signal;
}

void TDebug::SetOperandRWError(bool error) {
  // An error also marks a refresh, so the thread's next pass rereads the operands instead of
  // skipping them while suspended.
  OperandRWError = error;
  Controls.SetVisible(LblOperandError, error);
  if (error) MarkRefresh();
}

void TDebug::SetBreakPointState(int slot, TBreakPoint state) {
  // Slots outside 0..BreakPointCount-1 are ignored; a stored slot is shown once the break-point
  // timer fires.
  if (slot < 0 || slot >= BreakPointCount()) return;
  BreakPoints_[static_cast<size_t>(slot)] = state;
  View.StartBreakPointTimer(slot);
}

TBreakPoint TDebug::GetBreakPointState(int slot) const {
  if (slot < 0 || slot >= BreakPointCount()) return {-1, false};
  return BreakPoints_[static_cast<size_t>(slot)];
}

// A negative count gives no slots. Shrinking drops the last slots, and growing adds default ones.
void TDebug::SetBreakPointCount(int count) { BreakPoints_.resize(static_cast<size_t>(std::max(count, 0))); }

void TDebug::SetDebugMode(bool on) {
  // Switching on leaves the layout as it is; only switching off restores the normal one.
  DebugMode = on;
  if (!on) View.ShowNormalLayout();
}

// ---- The polling thread -----------------------------------------------------------------------

void TDebug::StartDebugReadThread() {
  const uint8_t slave = Shared.ModBus.SlaveAddress(); // read before any lock is taken
  std::shared_ptr<TDebugReadThread> ending;
  {
    // Nothing starts while the application closes or a thread runs that was not told to end.
    TCriticalSectionGuard lock(Shared.ThreadLock);
    if (Shared.AppClosing) return;
    if (ReadThread_ && !ReadThread_->Terminated()) return;
    ending = ReadThread_;
  }
  // One told to end but still in its cycle is waited for, so that a new one can start.
  if (ending) ending->WaitFinished(-1);
  TCriticalSectionGuard lock(Shared.ThreadLock);
  // Checked again because the lock was released during the wait, so a close or another start may
  // have happened meanwhile.
  if (Shared.AppClosing || (ReadThread_ && !ReadThread_->Terminated())) return;
  // Create returns null without device descriptions, and ReadThread_ then stays empty.
  ReadThread_ = TDebugReadThread::Create(Shared, *this, slave);
}

void TDebug::StopDebugReadThread() {
  TCriticalSectionGuard lock(Shared.ThreadLock);
  // This only asks the thread to end. ReadThread_ stays set until the thread's Done clears it, so
  // DebugReadThreadRunning reports true until then.
  if (ReadThread_) ReadThread_->Terminate();
}

void TDebug::JoinDebugReadThread() {
  std::shared_ptr<TDebugReadThread> thread;
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    thread = ReadThread_;
    if (thread) thread->Terminate();
  }
  // Called from the polling thread itself, it only terminates, since waiting would mean waiting
  // for itself.
  if (thread && !thread->IsCurrentThread()) thread->WaitFinished(-1);
}

bool TDebug::DebugReadThreadRunning() const {
  TCriticalSectionGuard lock(Shared.ThreadLock);
  return ReadThread_ != nullptr;
}

void TDebug::DebugReadThreadEnded(const TDebugReadThread *thread) {
  TCriticalSectionGuard lock(Shared.ThreadLock);
  // The pointer is compared so that an old thread ending after its successor started leaves the
  // successor registered.
  if (ReadThread_.get() == thread) ReadThread_.reset();
}

// ---- Sequences ------------------------------------------------------------------------------------

bool TDebug::Submit(const std::vector<TRowSpec> &specs, const char *label,
                    std::shared_ptr<TRWRegistersThread> *sequence) {
  const TDeviceDescriptions *devices = Shared.ModBus.DeviceDescriptions();
  if (!devices) return false;
  const auto device = devices->CurrentDevice();
  TRegistersArray rows;
  for (const TRowSpec &spec : specs) {
    TRWmbrReg row;
    // A counted spec passes 1 as the row's progress count. If any register cannot be built, the
    // whole sequence is dropped before anything is submitted.
    if (!BuildDeviceCommand(row, spec.Name, spec.Value, false, false, 0, spec.Counted ? 1 : 0, *device)) return false;
    // The offset is added after building and wraps within 16 bits.
    row.Address = static_cast<uint16_t>(row.Address + spec.Offset);
    rows.push_back(std::move(row));
  }
  std::shared_ptr<TRWRegistersThread> submitted =
      Shared.ModBus.SubmitSequence(true, Shared.ModBus.SlaveAddress(), rows, true, label);
  // SubmitSequence gives null when the link does not take the sequence, and that is reported as
  // false.
  const bool taken = submitted != nullptr;
  if (sequence) *sequence = std::move(submitted);
  return taken;
}

bool TDebug::SetBreakPoint(int n, int32_t line, bool active) {
  // n is 1-based, unlike the 0-based slots of the hooks.
  if (n < 1 || n > BreakPointCount() || !Shared.ModBus.DeviceDescriptions()) return false;
  // The line register takes 16 bits: a longer line would be cut to another one.
  if (line < 0 || line > MaxBreakPointLine) return false;
  // Example: n = 3 gives offset 2, so all four registers are addressed two past those of break
  // point 1.
  const auto offset = static_cast<uint16_t>(n - 1);
  // Line and active are written first, then both are read back.
  return Submit({{"SET_BREAKPOINT_LINE", line, true, offset},
                 {"SET_BREAKPOINT_ACTIVE", active ? 1 : 0, true, offset},
                 {"GET_BREAKPOINT_LINE", 0, true, offset},
                 {"GET_BREAKPOINT_ACTIVE", 0, true, offset}},
                LabelSetBreakPoint);
}

bool TDebug::StartDebuggingMode() {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
  // START_DEBUG and DEBUG_SUSPEND_PROG are both switched on, so debugging starts with the program
  // suspended.
  const bool sent = Submit({{"START_DEBUG", device->CommandOnValue, true}, {"DEBUG_SUSPEND_PROG", device->CommandOnValue, true}},
                           LabelStartDebuggingMode);
  // A refresh is marked even when nothing was submitted.
  MarkRefresh();
  return sent;
}

bool TDebug::StopDebuggingMode() { return SubmitStopDebugging() != nullptr; }

bool TDebug::HasDebuggingToEnd() const {
  return Shared.SerialPort.IsOpen() && (DebugMode.load() || DebugActive.load());
}

bool TDebug::CommandWouldBeTaken() const {
  TCriticalSectionGuard lock(Shared.ThreadLock);
  // PrevRWRegistersThread holds the command waiting behind the running sequence; an empty one
  // means nothing is waiting.
  return !Shared.PrevRWRegistersThread;
}

std::shared_ptr<TRWRegistersThread> TDebug::SubmitStopDebugging() {
  std::shared_ptr<TRWRegistersThread> stop;
  if (!Shared.ModBus.DeviceDescriptions()) return stop;
  const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
  // START_DEBUG is written with the off value. The result stays empty when Submit fails.
  Submit({{"START_DEBUG", device->CommandOffValue, true}}, LabelStopDebuggingMode, &stop);
  MarkRefresh();
  return stop;
}

int32_t TDebug::StopDebuggingBound() const {
  // Counting starts at 1 for the stop row itself.
  size_t rows = 1;
  {
    TCriticalSectionGuard lock(Shared.ThreadLock);
    for (const auto &sequence : {Shared.RWRegistersThread, Shared.PrevRWRegistersThread})
      if (sequence) rows += sequence->Rows.size();
  }
  const TCommonDatas &common = Shared.CommonDatas;
  // Example: a running sequence of 4 rows and none waiting gives 5 rows; with TotalTimeout 100 and
  // ReadAttempts 3 that is 5 × 3 × 300 = 4500 ms.
  const int64_t attempt = 3 * int64_t{std::max(common.TotalTimeout(), 1)};
  const int64_t bound = static_cast<int64_t>(rows) * std::max(common.ReadAttempts(), 1) * attempt;
  // Worked in 64 bits and clamped, so large settings give INT32_MAX instead of wrapping.
  return static_cast<int32_t>(std::min<int64_t>(bound, std::numeric_limits<int32_t>::max()));
}

bool TDebug::DebugSuspendProgram() {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
  // Suspend is switched on first, then single step.
  const bool sent = Submit({{"DEBUG_SUSPEND_PROG", device->CommandOnValue, true},
                            {"DEBUG_SINGLE_STEP_PROG", device->CommandOnValue, true}},
                           LabelDebugSuspendProgram);
  if (sent) MarkRefresh();
  return sent;
}

bool TDebug::DebugResumeProgram() {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
  // Resume undoes suspension in the reverse order: single step off first, then suspend off.
  const bool sent = Submit({{"DEBUG_SINGLE_STEP_PROG", device->CommandOffValue, true},
                            {"DEBUG_SUSPEND_PROG", device->CommandOffValue, true}},
                           LabelDebugResumeProgram);
  if (sent) MarkRefresh();
  return sent;
}

bool TDebug::DebugNextStep() {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  const auto device = Shared.ModBus.DeviceDescriptions()->CurrentDevice();
  // Next switches single step on and suspend off. No refresh is marked here.
  return Submit({{"DEBUG_SINGLE_STEP_PROG", device->CommandOnValue, true},
                 {"DEBUG_SUSPEND_PROG", device->CommandOffValue, true}},
                LabelDebugNext);
}

std::vector<TDebug::TRowSpec> TDebug::SelectionRows(const TDebugOperand &operand, bool counted) const {
  // These three rows select the operand the following rows act on. The letter goes through
  // unsigned char so a letter above 127 is not sent as a negative value.
  return {{"READ_DEBUG_OPERAND_SIZE", operand.Is32Bit ? 1 : 0, counted},
          {"READ_DEBUG_OPERAND_TYPE", static_cast<unsigned char>(operand.Letter), counted},
          {"READ_DEBUG_OPERAND_INDEX", operand.Number, counted}};
}

// The size argument is fixed at 0, so the range is the same whatever size the operand is read
// with.
int64_t ForceValueMin(char letter) { return GetOperandMinValue(letter, 0); }
int64_t ForceValueMax(char letter) { return GetOperandMaxValue(letter, 0); }

bool TDebug::DebugSetOperandValue(const TDebugOperand &operand) {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  // An out-of-range value is rejected before any row is built.
  if (operand.Value < ForceValueMin(operand.Letter) || operand.Value > ForceValueMax(operand.Letter)) return false;
  std::vector<TRowSpec> rows = SelectionRows(operand, false);
  rows.push_back({"SET_DEBUG_OPERAND_VALUE", operand.Value, false});
  rows.push_back({"SET_DEBUG_OPERAND_SIGNAL", operand.Signal, false});
  rows.push_back({"EDIT_DEBUG_OPERAND_REQUEST", CommandOn(Shared), false});
  // The error flag is read last, after the change request; none of these rows count for progress.
  rows.push_back({"READ_DEBUG_OPERAND_RW_ERROR", 0, false});
  const bool sent = Submit(rows, LabelDebugSetOperandValue);
  if (sent) MarkRefresh();
  return sent;
}

bool TDebug::CancelChangeDebugOperandSignal(const TDebugOperand &operand) {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  // Unlike a forced value, the cancel rows count for progress.
  std::vector<TRowSpec> rows = SelectionRows(operand, true);
  rows.push_back({"CANCEL_DEBUG_OPERAND_SIGNAL", CommandOn(Shared), true});
  const bool sent = Submit(rows, LabelCancelOperandSignal);
  if (sent) MarkRefresh();
  return sent;
}

bool TDebug::CancelChangeDebugOperandValue(const TDebugOperand &operand) {
  if (!Shared.ModBus.DeviceDescriptions()) return false;
  std::vector<TRowSpec> rows = SelectionRows(operand, true);
  rows.push_back({"CANCEL_DEBUG_OPERAND_VALUE", CommandOn(Shared), true});
  const bool sent = Submit(rows, LabelCancelOperandValue);
  if (sent) MarkRefresh();
  return sent;
}
