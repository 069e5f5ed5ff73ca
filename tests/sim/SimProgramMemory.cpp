/*
 * Keeps the main and the service program as byte instructions by line and plays the driver's
 * program-memory protocol on its image. AfterWrite watches the start and store coils: StartWrite
 * erases a program and opens it for writing, and Store copies the 21-register window into a line.
 * Failures go to the error inputs and the code register. After each operation, BeforeRead shows
 * the busy input for a number of reads. One mutex guards all state shared between the test-side
 * accessors and the driver-side hooks.
 */
#include "SimProgramMemory.h"

#include "SimDriver.h"

namespace {

uint16_t ImageValue(const TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  const auto &map = image[static_cast<int>(space)];
  const auto it = map.find(address);
  return it == map.end() ? 0 : it->second;
}

void SetImageValue(TSimImageSpaces &image, TSimSpace space, uint16_t address, uint16_t value) {
  image[static_cast<int>(space)][address] = value;
}

// The sum is widened to 32 bits so a range ending past 0xFFFF does not wrap: first 0xFFFE with
// count 3 covers 0xFFFE and 0xFFFF, and 0 fails the first test.
bool Covers(uint16_t first, uint16_t count, uint16_t address) {
  return address >= first && static_cast<uint32_t>(address) < static_cast<uint32_t>(first) + count;
}

} // namespace

std::map<uint16_t, std::vector<uint8_t>> TSimProgramMemory::Lines(TSimProgram program) const {
  std::lock_guard lock(Lock_);
  // Returns a copy, so the caller can use it after the lock is released.
  return Programs_[static_cast<int>(program)];
}

std::optional<std::vector<uint8_t>> TSimProgramMemory::Line(TSimProgram program, uint16_t line) const {
  std::lock_guard lock(Lock_);
  const auto &stored = Programs_[static_cast<int>(program)];
  const auto it = stored.find(line);
  if (it == stored.end()) return std::nullopt;
  return it->second;
}

int TSimProgramMemory::WritesStarted() const {
  std::lock_guard lock(Lock_);
  return WritesStarted_;
}

int TSimProgramMemory::Stores() const {
  std::lock_guard lock(Lock_);
  return Stores_;
}

void TSimProgramMemory::SetBusyReads(int reads) {
  std::lock_guard lock(Lock_);
  BusyReads_ = reads < 0 ? 0 : reads;
}

int TSimProgramMemory::BusyReadsServed() const {
  std::lock_guard lock(Lock_);
  return BusyServed_;
}

void TSimProgramMemory::FailStoreOf(TSimProgram program, uint16_t line) {
  std::lock_guard lock(Lock_);
  FailingStores_.insert({static_cast<int>(program), line});
}

void TSimProgramMemory::Put(TSimProgram program, uint16_t line, std::vector<uint8_t> bytes) {
  std::lock_guard lock(Lock_);
  Programs_[static_cast<int>(program)][line] = std::move(bytes);
}

void TSimProgramMemory::Clear(TSimProgram program) {
  std::lock_guard lock(Lock_);
  Programs_[static_cast<int>(program)].clear();
}

// ---- The driver side -------------------------------------------------------------------------

void TSimProgramMemory::AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count) {
  if (space != TSimSpace::Coils) return; // the line number and the window are read when storing
  std::lock_guard lock(Lock_);
  // Both coils can be set in one multi-coil write; the erase then runs before the store.
  if (Covers(first, count, StartWriteCoil) && ImageValue(image, space, StartWriteCoil) != 0) StartWrite(image);
  if (Covers(first, count, StoreCoil) && ImageValue(image, space, StoreCoil) != 0) Store(image);
}

void TSimProgramMemory::BeforeRead(TSimImageSpaces &image, TSimSpace space, uint16_t address) {
  if (space != TSimSpace::DiscreteInputs || address != RomStateInput) return;
  std::lock_guard lock(Lock_);
  // Each read after an operation uses up one busy read; the first read after they run out resets
  // the input, but only if this memory set it.
  if (BusyLeft_ > 0) {
    --BusyLeft_;
    ++BusyServed_;
    ShowingBusy_ = true;
    SetImageValue(image, space, RomStateInput, 1);
  } else if (ShowingBusy_) {
    ShowingBusy_ = false;
    SetImageValue(image, space, RomStateInput, 0);
  }
}

// Called with Lock_ already held by StartWrite or Store; each call restarts the countdown.
void TSimProgramMemory::BecomeBusy() { BusyLeft_ = BusyReads_; }

void TSimProgramMemory::ReportError(TSimImageSpaces &image, uint16_t code) {
  SetImageValue(image, TSimSpace::DiscreteInputs, AnyErrorInput, 1);
  SetImageValue(image, TSimSpace::DiscreteInputs, ProgramErrorInput, 1);
  SetImageValue(image, TSimSpace::InputRegisters, ProgramErrorCodeRegister, code);
}

void TSimProgramMemory::StartWrite(TSimImageSpaces &image) {
  const int program = ImageValue(image, TSimSpace::Coils, MainServiceCoil) != 0 ? 1 : 0;
  const bool writeMode = ImageValue(image, TSimSpace::Coils, ReadWriteCoil) != 0;
  const bool running = ImageValue(image, TSimSpace::DiscreteInputs, RunStopInput) != 0;
  // Busy is shown even when the erase is refused.
  BecomeBusy();
  if (!writeMode || running) {
    ReportError(image, program == 0 ? ErrorEraseMain : ErrorEraseService);
    return;
  }
  ++WritesStarted_;
  Writing_[program] = true;
  // Starting one program's write ends any open write of the other, so later stores into that one
  // fail.
  Writing_[1 - program] = false;
  Programs_[program].clear();
  // A freshly erased program can be read until its protection is set again.
  SetImageValue(image, TSimSpace::Coils, program == 0 ? MainProtectionCoil : ServiceProtectionCoil, 1);
}

void TSimProgramMemory::Store(TSimImageSpaces &image) {
  const int program = ImageValue(image, TSimSpace::Coils, MainServiceCoil) != 0 ? 1 : 0;
  const bool writeMode = ImageValue(image, TSimSpace::Coils, ReadWriteCoil) != 0;
  const bool running = ImageValue(image, TSimSpace::DiscreteInputs, RunStopInput) != 0;
  const uint16_t line = ImageValue(image, TSimSpace::HoldingRegisters, LineNumberRegister);
  const uint16_t lines = program == 0 ? MainProgramLines : ServiceProgramLines;
  BecomeBusy();
  // A planned failure is used up by the first store attempt of that line, whether or not another
  // condition already refuses it.
  const bool failing = FailingStores_.erase({program, line}) != 0;
  if (!writeMode || running || !Writing_[program] || line >= lines || failing) {
    ReportError(image, program == 0 ? ErrorWriteMain : ErrorWriteService);
    return;
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * WindowRegisters);
  // Each window register gives two bytes, high byte first: 0x1234 becomes 0x12, 0x34, so a line is
  // 42 bytes.
  for (uint16_t i = 0; i < WindowRegisters; ++i) {
    const uint16_t word = ImageValue(image, TSimSpace::HoldingRegisters, static_cast<uint16_t>(WindowRegister + i));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
  }
  Programs_[program][line] = std::move(bytes);
  ++Stores_;
}
