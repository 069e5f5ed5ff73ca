#pragma once
// A simple motion model for the simulated driver, so that a status display moves as on a real
// drive. Off unless the test switches it on (TSimDriver::EnableMotion).
//
// The motor runs at the maximum speed (holding registers 0x5000/0x5001) from the moment a
// motion command is applied until it reaches its target, finds its input, or is stopped; there
// are no ramps. The command coils are triggers: the driver acts on a 1 written to them and
// clears them again.
//   coil 0x5100  apply the motion command of register 0x5010:
//                0 run continuously in the direction of register 0x500A (1 forward),
//                1 move by the displacement in 0x500E/0x500F in that direction,
//                2 go to the coordinate in 0x500E/0x500F (shortest way), 3 the same in the set
//                direction, 4 go to 0, 5..10 go until input X<n> (n in 0x5011) changes:
//                5..8 until it is on, 9 and 10 until it is off; 5, 7 and 9 do not start when
//                the input already shows that level, 6, 8 and 10 wait for the edge itself
//   coil 0x5101  energize the motor
//   coils 0x5102, 0x5104  stop (hard, slow); 0x5103, 0x5105  stop and de-energize
// What it shows: the absolute position (holding 0x5006/0x5007), the current speed (input
// registers 0x5047/0x5048) and the motor status (input register 0x5037: bit 0 not energized,
// bit 1 stands, bit 4 constant speed, bit 5 busy with a move, bit 6 busy running).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "SimDriver.h"

// The driver's image as the motion model works on it, under the driver's lock.
class TSimImageRef {
public:
  explicit TSimImageRef(std::map<uint16_t, uint16_t> *spaces) : Spaces_(spaces) {}
  uint16_t Get(TSimSpace space, uint16_t address) const;
  void Put(TSimSpace space, uint16_t address, uint16_t value);
  // Two registers, low word first.
  uint32_t Get32(TSimSpace space, uint16_t address) const;
  void Put32(TSimSpace space, uint16_t address, uint32_t value);

private:
  std::map<uint16_t, uint16_t> *Spaces_; // the four address spaces, in TSimSpace order
};

class TSimMotion {
public:
  using TClock = std::chrono::steady_clock;
  using TClockSource = std::function<TClock::time_point()>;

  // clock: where the time comes from; the steady clock when empty.
  explicit TSimMotion(TClockSource clock = {});

  // Brings position, speed and status up to the present; before every request.
  void Advance(TSimImageRef image);
  // Acts on a command coil that a request has just set; after every request.
  void AfterRequest(TSimImageRef image, const std::vector<uint8_t> &pdu);

private:
  enum class TMode { Standing, Running, ToTarget, Until };

  void Start(TSimImageRef image);
  void Stand(TSimImageRef image, bool deenergize);
  void ShowState(TSimImageRef image, int32_t speed) const;
  bool InputOn(TSimImageRef image) const;

  TClockSource Clock_;
  TClock::time_point Last_{};
  bool Started_ = false;
  TMode Mode_ = TMode::Standing;
  bool Forward_ = true;
  int64_t Target_ = 0;
  uint16_t UntilInput_ = 0;
  bool UntilLevel_ = true;  // the input level the go-until waits for
  bool UntilArmed_ = true;  // the opposite level was seen (or need not be)
  bool Energized_ = true;
  double Steps_ = 0;        // part of a step not yet shown in the position
};

// One request's turn of the motion model, for the driver's request handling (under its lock):
// advances the motion when made and lets it act on the request when it ends. Does nothing
// without a motion model.
class TSimMotionStep {
public:
  TSimMotionStep(TSimMotion *motion, std::map<uint16_t, uint16_t> *spaces, const std::vector<uint8_t> &pdu);
  ~TSimMotionStep();
  TSimMotionStep(const TSimMotionStep &) = delete;
  TSimMotionStep &operator=(const TSimMotionStep &) = delete;

private:
  TSimMotion *Motion_;
  std::map<uint16_t, uint16_t> *Spaces_;
  const std::vector<uint8_t> &Pdu_;
};

// The driver's RUN/STOP input: true RUN, false STOP.
void SetSimRunState(TSimDriver &driver, bool run);
