/*
 * Runs the simulated driver's debugger over the driver's register image: the driver's hooks pass
 * coil writes to CoilWritten, which updates the debug flags and then mirrors them into discrete
 * inputs and an input register through Publish. Read requests let a running, unsuspended program
 * Step one instruction, and breakpoints are checked against the new index. Operand read, edit and
 * cancel requests take the selected type and number from holding registers and work on the
 * Operands_ map, which the test side also reads and writes. All debug state sits under Lock_,
 * which is taken inside each method while the driver holds its own image lock.
 */
#include "SimDebug.h"

#include "SimDriver.h"

namespace {

using enum TSimSpace;

// operator[] creates a zero entry when the address is absent, so writing through At also makes the
// address exist in strict mode.
uint16_t &At(TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  return image[static_cast<int>(space)][address];
}

// Reads without inserting, so an address that was never written reads as 0 and stays absent from
// the map.
uint16_t Get(const TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  const auto &map = image[static_cast<int>(space)];
  const auto it = map.find(address);
  return it == map.end() ? 0 : it->second;
}

// The highest number of each operand type the driver has; none for a letter it lacks.
std::optional<uint16_t> MaxNumber(char letter) {
  switch (letter) {
  case 'X':
  case 'Y':
  case 'M': return 127;
  case 'T': return 63;
  case 'C': return 65;
  case 'D': return 391;
  case 'A':
  case 'B': return 7;
  default: return std::nullopt;
  }
}

// These decide which halves of an edit are kept: T and C take both a value and a signal, D, A and
// B only a value, and X, Y and M only a signal.
bool HasValue(char letter) { return letter == 'T' || letter == 'C' || letter == 'D' || letter == 'A' || letter == 'B'; }
bool HasSignal(char letter) { return letter == 'X' || letter == 'Y' || letter == 'M' || letter == 'T' || letter == 'C'; }
// Only T and C keep forced overrides, and only they can be cancelled.
bool Forceable(char letter) { return letter == 'T' || letter == 'C'; }

} // namespace

// A letter outside the table has no maximum, so it is never an operand; ('C', 66) fails because C
// stops at 65.
bool TSimDebug::HasOperand(char letter, uint16_t number) {
  const auto max = MaxNumber(letter);
  return max && number <= *max;
}

// A forced value or signal is shown in place of the program's own, and the two flags tell the
// debugger which ones are forced.
TSimDebugOperand TSimDebug::TState::View() const {
  return {ForcedValue.value_or(Value), ForcedSignal.value_or(Signal), ForcedValue.has_value(), ForcedSignal.has_value()};
}

// This does not check HasOperand and creates the entry if needed; it leaves any forced value in
// place, so a forced T or C still reads as forced.
void TSimDebug::SetOperand(char letter, uint16_t number, int32_t value, uint8_t signal) {
  std::lock_guard lock(Lock_);
  TState &op = Operands_[{letter, number}];
  op.Value = value;
  op.Signal = signal;
}

std::optional<TSimDebugOperand> TSimDebug::Operand(char letter, uint16_t number) const {
  if (!HasOperand(letter, number)) return std::nullopt;
  std::lock_guard lock(Lock_);
  const auto it = Operands_.find({letter, number});
  // A valid operand that was never set or edited reads as all zeros and not forced.
  return it == Operands_.end() ? TSimDebugOperand{} : it->second.View();
}

bool TSimDebug::Debugging() const {
  std::lock_guard lock(Lock_);
  return Debugging_;
}

bool TSimDebug::Suspended() const {
  std::lock_guard lock(Lock_);
  return Suspended_;
}

uint16_t TSimDebug::CurrentIndex() const {
  std::lock_guard lock(Lock_);
  return Index_;
}

void TSimDebug::SetRunWhileDebugging(bool on) {
  std::lock_guard lock(Lock_);
  RunWhileDebugging_ = on;
}

int TSimDebug::Executed() const {
  std::lock_guard lock(Lock_);
  return Executed_;
}

// ---- The driver side ----------------------------------------------------------------------------

void TSimDebug::AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count) {
  if (space != Coils) return;
  // The uint32_t counter stops at 0xFFFF instead of wrapping, so first 0xFFFF with count 2 handles
  // only coil 0xFFFF.
  for (uint32_t a = first; a < uint32_t{first} + count && a <= 0xFFFF; ++a) {
    const auto coil = static_cast<uint16_t>(a);
    CoilWritten(image, coil, Get(image, Coils, coil) != 0);
  }
}

// Publishing before every read means a poll of the debug inputs or the current-index register
// always sees the latest state.
void TSimDebug::BeforeRead(TSimImageSpaces &image, TSimSpace, uint16_t) { Publish(image); }

void TSimDebug::BeforeRequest(TSimImageSpaces &image, uint8_t function) {
  // Only the read functions 1 to 4 advance the program; writes never execute an instruction.
  if (function < 1 || function > 4) return;
  std::lock_guard lock(Lock_);
  if (Debugging_ && !Suspended_ && Running(image)) Step(image);
}

bool TSimDebug::Running(const TSimImageSpaces &image) const { return Get(image, DiscreteInputs, RunStopInput) != 0; }

void TSimDebug::CoilWritten(TSimImageSpaces &image, uint16_t coil, bool on) {
  switch (coil) {
  // Turning debugging on or off both clear the suspension and go back to instruction 0.
  case StartCoil: {
    std::lock_guard lock(Lock_);
    Debugging_ = on;
    Suspended_ = false;
    Index_ = 0;
    if (on) {
      const auto lines = Memory_.Lines(TSimProgram::Main);
      Length_ = lines.empty() ? 0 : static_cast<uint16_t>(lines.rbegin()->first + 1);
    }
    if (RunWhileDebugging_) At(image, DiscreteInputs, RunStopInput) = on ? 1 : 0;
    break;
  }
  case SuspendCoil: {
    std::lock_guard lock(Lock_);
    // Suspend and resume are ignored while not debugging.
    if (!Debugging_) break;
    if (on) {
      Suspended_ = true;
    } else if (Suspended_) {
      Suspended_ = false;
      // Single step: one instruction, then suspended again.
      if (SingleStep_ && Running(image)) {
        Step(image);
        Suspended_ = true;
      }
    }
    break;
  }
  case SingleStepCoil: {
    std::lock_guard lock(Lock_);
    SingleStep_ = on;
    break;
  }
  // These act on every write of on, not just on a change. They run without Lock_ because each one
  // takes it after Selected, and std::mutex cannot be locked twice.
  case ReadRequestCoil:
    if (on) ReadOperand(image);
    break;
  case EditRequestCoil:
    if (on) EditOperand(image);
    break;
  case CancelValueCoil:
    if (on) Cancel(image, true);
    break;
  case CancelSignalCoil:
    if (on) Cancel(image, false);
    break;
  default:
    break;
  }
  // Runs after every coil so the state inputs reflect the change in the same write request.
  Publish(image);
}

void TSimDebug::Publish(TSimImageSpaces &image) {
  std::lock_guard lock(Lock_);
  At(image, DiscreteInputs, DebugStateInput) = Debugging_ ? 1 : 0;
  At(image, DiscreteInputs, SuspendedInput) = Debugging_ && Suspended_ ? 1 : 0;
  At(image, InputRegisters, CurrentIndexRegister) = Index_;
}

// Executes the current instruction; the next one becomes current, and an active break point
// on it suspends the program there. Lock_ held.
void TSimDebug::Step(TSimImageSpaces &image) {
  ++Executed_;
  // The index wraps to 0 after the last line: with Length_ 6, index 5 becomes 0. An empty program
  // stays at 0.
  Index_ = Length_ == 0 ? 0 : static_cast<uint16_t>((Index_ + 1u) % Length_);
  // Breakpoints are compared with the new index, so the instruction on a breakpoint's line is not
  // executed until the program is resumed. A breakpoint whose coil is off is ignored.
  for (int n = 0; n < BreakPoints; ++n) {
    const auto address = static_cast<uint16_t>(BreakPointFirst + n);
    if (Get(image, Coils, address) != 0 && Get(image, HoldingRegisters, address) == Index_) Suspended_ = true;
  }
}

std::optional<std::pair<char, uint16_t>> TSimDebug::Selected(TSimImageSpaces &image) {
  // The type register holds the letter's character code. Values of 128 and above become '\0',
  // which matches no operand.
  const uint16_t type = Get(image, HoldingRegisters, TypeRegister);
  const uint16_t number = Get(image, HoldingRegisters, NumberRegister);
  const char letter = type < 128 ? static_cast<char>(type) : '\0';
  const bool known = HasOperand(letter, number);
  // The error input is cleared on every valid selection, so it reports only the last request.
  At(image, DiscreteInputs, OperandErrorInput) = known ? 0 : 1;
  if (!known) return std::nullopt;
  return std::pair{letter, number};
}

void TSimDebug::ReadOperand(TSimImageSpaces &image) {
  const auto selected = Selected(image);
  if (!selected) return;
  const bool wide = Get(image, Coils, SizeCoil) != 0;
  std::lock_guard lock(Lock_);
  const TSimDebugOperand op = Operands_[*selected].View();
  uint32_t value = static_cast<uint32_t>(op.Value);
  // Example of a 16-bit read of D holding 0x00018000: the low half 0x8000 is sign-extended to
  // 0xFFFF8000, so registers 0x6002/0x6003 read 0x8000/0xFFFF. Other types get a high word of 0.
  if (!wide) {
    value &= 0xFFFF;
    if (selected->first == 'D' && (value & 0x8000) != 0) value |= 0xFFFF0000u;
  }
  At(image, InputRegisters, ValueRegister) = static_cast<uint16_t>(value & 0xFFFF);
  At(image, InputRegisters, ValueRegister + 1) = static_cast<uint16_t>(value >> 16);
  At(image, InputRegisters, SignalRegister) = op.Signal;
}

void TSimDebug::EditOperand(TSimImageSpaces &image) {
  const auto selected = Selected(image);
  if (!selected) return;
  const char letter = selected->first;
  const bool wide = Get(image, Coils, SizeCoil) != 0;
  // In a 16-bit edit, 0x8000 becomes -32768 for D but 32768 for T or C, because only D is
  // sign-extended.
  uint32_t value = Get(image, HoldingRegisters, ValueRegister);
  if (wide) value |= uint32_t{Get(image, HoldingRegisters, ValueRegister + 1)} << 16;
  else if (letter == 'D' && (value & 0x8000) != 0) value |= 0xFFFF0000u;
  std::lock_guard lock(Lock_);
  TState &op = Operands_[*selected];
  const auto signal = static_cast<uint8_t>(Get(image, HoldingRegisters, SignalRegister));
  // One edit request forces the value and the signal of a T or C together.
  if (HasValue(letter)) {
    if (Forceable(letter)) op.ForcedValue = static_cast<int32_t>(value);
    else op.Value = static_cast<int32_t>(value);
  }
  if (HasSignal(letter)) {
    if (Forceable(letter)) op.ForcedSignal = signal;
    else op.Signal = signal;
  }
}

void TSimDebug::Cancel(TSimImageSpaces &image, bool value) {
  const auto selected = Selected(image);
  if (!selected) return;
  // Selected has just cleared the error input for a valid operand, so the error is set again here
  // for X, Y, M, D, A and B.
  if (!Forceable(selected->first)) {
    At(image, DiscreteInputs, OperandErrorInput) = 1;
    return;
  }
  std::lock_guard lock(Lock_);
  TState &op = Operands_[*selected];
  // Clearing one override leaves the other in place; the operand then shows its own value or
  // signal for the cleared part.
  if (value) op.ForcedValue.reset();
  else op.ForcedSignal.reset();
}
