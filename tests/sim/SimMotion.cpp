/*
 * Plays a stepper drive's motion against the register image. TSimImageRef reads and writes the
 * four address-space maps, with 32-bit values as two registers, low word first. Constructing a
 * TSimMotionStep advances the motion to the clock's now, and destroying it turns any command coils
 * the request left set into motion changes. Advance moves the position by elapsed time times
 * maximum speed, carrying fractions between calls. Start reads the command, target and direction
 * registers. ShowState writes the status bits and current speed back to the input registers.
 */
#include "SimMotion.h"

#include <cmath>
#include <cstdlib>

namespace {

using enum TSimSpace;

// Holding registers.
constexpr uint16_t MaxSpeedRegister = 0x5000;  // two registers
constexpr uint16_t PositionRegister = 0x5006;  // two registers, signed
constexpr uint16_t DirectionRegister = 0x500A; // 1 forward, 0 backward
constexpr uint16_t TargetRegister = 0x500E;    // two registers, signed
constexpr uint16_t CommandRegister = 0x5010;   // the motion command
constexpr uint16_t UntilInputRegister = 0x5011;
// Input registers.
constexpr uint16_t StatusRegister = 0x5037;
constexpr uint16_t SpeedRegister = 0x5047; // two registers
// Discrete inputs X0..X7.
constexpr uint16_t FirstInput = 0x2000;
// Command coils.
constexpr uint16_t ApplyCoil = 0x5100;
constexpr uint16_t TorqueCoil = 0x5101;
constexpr uint16_t HardStopCoil = 0x5102;
constexpr uint16_t HardHizCoil = 0x5103;
constexpr uint16_t SlowStopCoil = 0x5104;
constexpr uint16_t SlowHizCoil = 0x5105;

// Motor status bits.
constexpr uint16_t NotEnergized = 1 << 0;
constexpr uint16_t Stands = 1 << 1;
constexpr uint16_t ConstantSpeed = 1 << 4;
constexpr uint16_t BusyMove = 1 << 5;
constexpr uint16_t BusyRun = 1 << 6;

uint16_t Word(const std::vector<uint8_t> &b, size_t i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); }

} // namespace

// ---- The image -------------------------------------------------------------------------------

uint16_t TSimImageRef::Get(TSimSpace space, uint16_t address) const {
  const auto &image = Spaces_[static_cast<int>(space)];
  const auto it = image.find(address);
  // An address that was never written reads 0.
  return it == image.end() ? 0 : it->second;
}

void TSimImageRef::Put(TSimSpace space, uint16_t address, uint16_t value) {
  Spaces_[static_cast<int>(space)][address] = value;
}

uint32_t TSimImageRef::Get32(TSimSpace space, uint16_t address) const {
  // Address 0xFFFF wraps, so its high word comes from address 0.
  return uint32_t{Get(space, address)} | uint32_t{Get(space, static_cast<uint16_t>(address + 1))} << 16;
}

void TSimImageRef::Put32(TSimSpace space, uint16_t address, uint32_t value) {
  Put(space, address, static_cast<uint16_t>(value & 0xFFFF));
  Put(space, static_cast<uint16_t>(address + 1), static_cast<uint16_t>(value >> 16));
}

// ---- The motion --------------------------------------------------------------------------------

TSimMotion::TSimMotion(TClockSource clock) : Clock_(clock ? std::move(clock) : TClockSource(TClock::now)) {}

bool TSimMotion::InputOn(TSimImageRef image) const {
  return image.Get(DiscreteInputs, static_cast<uint16_t>(FirstInput + UntilInput_)) != 0;
}

void TSimMotion::ShowState(TSimImageRef image, int32_t speed) const {
  uint16_t status = Energized_ ? 0 : NotEnergized;
  switch (Mode_) {
  case TMode::Standing: status |= Stands; break;
  case TMode::Running: status |= ConstantSpeed | BusyRun; break;
  case TMode::ToTarget:
  case TMode::Until: status |= ConstantSpeed | BusyMove; break;
  }
  image.Put(InputRegisters, StatusRegister, status);
  image.Put32(InputRegisters, SpeedRegister, static_cast<uint32_t>(Mode_ == TMode::Standing ? 0 : speed));
}

void TSimMotion::Advance(TSimImageRef image) {
  const TClock::time_point now = Clock_();
  // The first call only syncs the energized state and the clock, so time before the first request
  // moves nothing.
  if (!Started_) {
    // The first request finds the drive as its image shows it.
    Started_ = true;
    Energized_ = (image.Get(InputRegisters, StatusRegister) & NotEnergized) == 0;
    Last_ = now;
    return;
  }
  const double seconds = std::chrono::duration<double>(now - Last_).count();
  Last_ = now;
  if (Mode_ == TMode::Standing) return;

  const auto speed = static_cast<int32_t>(image.Get32(HoldingRegisters, MaxSpeedRegister));
  // Fractions carry over between calls. For example, speed 100 over 0.015 s makes 1.5 steps: 1
  // moves the motor and 0.5 is kept. A negative speed or a clock going back moves nothing.
  Steps_ += std::max(0, speed) * std::max(0.0, seconds);
  const auto whole = static_cast<int64_t>(std::floor(Steps_));
  Steps_ -= static_cast<double>(whole);
  // The position is read as signed 32-bit and widened, so Target_ - position cannot overflow.
  int64_t position = static_cast<int32_t>(image.Get32(HoldingRegisters, PositionRegister));

  if (Mode_ == TMode::ToTarget) {
    const int64_t left = std::llabs(Target_ - position);
    // Stops exactly on the target instead of passing it. For example, position 10, target 12 and 5
    // steps end at 12, standing.
    if (whole >= left) {
      position = Target_;
      Mode_ = TMode::Standing;
      Steps_ = 0;
    } else {
      position += Target_ > position ? whole : -whole;
    }
  } else {
    position += Forward_ ? whole : -whole;
    // Stops only on an edge. The input must first be seen away from the wanted level, which arms
    // the check, and then back at it.
    if (Mode_ == TMode::Until) {
      const bool on = InputOn(image);
      if (on != UntilLevel_) UntilArmed_ = true;
      else if (UntilArmed_) Mode_ = TMode::Standing;
    }
  }
  image.Put32(HoldingRegisters, PositionRegister, static_cast<uint32_t>(static_cast<int32_t>(position)));
  ShowState(image, speed);
}

void TSimMotion::Start(TSimImageRef image) {
  Energized_ = true;
  Steps_ = 0;
  // Only 1 means forward; any other value runs backward.
  Forward_ = image.Get(HoldingRegisters, DirectionRegister) == 1;
  const int64_t position = static_cast<int32_t>(image.Get32(HoldingRegisters, PositionRegister));
  const int64_t target = static_cast<int32_t>(image.Get32(HoldingRegisters, TargetRegister));
  const uint16_t command = image.Get(HoldingRegisters, CommandRegister);
  const auto goTo = [&](int64_t to, bool showDirection) {
    Target_ = to;
    Mode_ = to == position ? TMode::Standing : TMode::ToTarget;
    if (showDirection && to != position) image.Put(HoldingRegisters, DirectionRegister, to > position ? 1 : 0);
  };
  switch (command) {
  case 0: Mode_ = TMode::Running; break;
  // Relative move: target is a distance in the current direction. For example, position 100,
  // target 30 and backward give 70.
  case 1: goTo(position + (Forward_ ? target : -target), false); break;
  // Commands 2 and 4 write the direction toward the target into the register; command 3 leaves it
  // alone.
  case 2: goTo(target, true); break;
  case 3: goTo(target, false); break;
  case 4: goTo(0, true); break;
  case 5: case 6: case 7: case 8: case 9: case 10: {
    // Masked to 0..7, the inputs X0..X7.
    UntilInput_ = static_cast<uint16_t>(image.Get(HoldingRegisters, UntilInputRegister) & 7);
    UntilLevel_ = command <= 8;
    // Commands 5–8 wait for the input on, 9 and 10 for it off. Odd commands do not start when the
    // input is already at that level. Even ones start and wait for it to leave and come back.
    const bool checkAtStart = command % 2 == 1;
    const bool there = InputOn(image) == UntilLevel_;
    UntilArmed_ = !there;
    Mode_ = checkAtStart && there ? TMode::Standing : TMode::Until;
    break;
  }
  default: Mode_ = TMode::Standing; break;
  }
  // The current speed reads as the maximum speed unless the command left the motor standing.
  ShowState(image, static_cast<int32_t>(image.Get32(HoldingRegisters, MaxSpeedRegister)));
}

void TSimMotion::Stand(TSimImageRef image, bool deenergize) {
  Mode_ = TMode::Standing;
  Steps_ = 0;
  if (deenergize) Energized_ = false;
  ShowState(image, 0);
}

void TSimMotion::AfterRequest(TSimImageRef image, const std::vector<uint8_t> &pdu) {
  // Only single and multiple coil writes with at least an address and a value or count.
  if (pdu.size() < 5 || (pdu[0] != 5 && pdu[0] != 15)) return;
  const uint16_t first = Word(pdu, 1);
  const uint16_t count = pdu[0] == 5 ? 1 : Word(pdu, 3);
  // Counted in 32 bits so a range past 0xFFFF cannot wrap. The loop ends after the last command
  // coil.
  for (uint32_t a = first; a < uint32_t{first} + count && a <= SlowHizCoil; ++a) {
    const auto coil = static_cast<uint16_t>(a);
    // Only coils the write left at 1 act. For example, function 15 at 0x5100 with count 2 and both
    // bits set runs Start and then the torque step.
    if (coil < ApplyCoil || image.Get(Coils, coil) == 0) continue;
    // Cleared so a read shows 0 and the same write acts again next time.
    image.Put(Coils, coil, 0); // a trigger, not a setting
    switch (coil) {
    case ApplyCoil: Start(image); break;
    case TorqueCoil:
      Energized_ = true;
      ShowState(image, static_cast<int32_t>(image.Get32(HoldingRegisters, MaxSpeedRegister)));
      break;
    case HardStopCoil: case SlowStopCoil: Stand(image, false); break;
    case HardHizCoil: case SlowHizCoil: Stand(image, true); break;
    default: break;
    }
  }
}

// ---- The driver's side -------------------------------------------------------------------------

TSimMotionStep::TSimMotionStep(TSimMotion *motion, std::map<uint16_t, uint16_t> *spaces,
                               const std::vector<uint8_t> &pdu)
    : Motion_(motion), Spaces_(spaces), Pdu_(pdu) {
  // A null motion, meaning the model is off, makes both the constructor and destructor do nothing.
  if (Motion_) Motion_->Advance(TSimImageRef(Spaces_));
}

TSimMotionStep::~TSimMotionStep() {
  if (Motion_) Motion_->AfterRequest(TSimImageRef(Spaces_), Pdu_);
}

// Discrete input 0xF001 is the RUN/STOP state the image reports; true shows RUN.
void SetSimRunState(TSimDriver &driver, bool run) { driver.SetBit(TSimSpace::DiscreteInputs, 0xF001, run); }
