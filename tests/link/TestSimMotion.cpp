// The simulated driver's motion model, request by request on a clock of the test's own: what
// each motion command and each stop does to position, speed and motor status.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "SimDriver.h"
#include "SimMotion.h"

namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<uint8_t>;

uint8_t Hi(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Lo(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }

class SimMotion : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadModelImage(Sim, "KOVA-Tovi ver.2"));
    Sim.SetRegister32(TSimSpace::HoldingRegisters, 0x5000, 1000); // 1000 steps a second
    Sim.EnableMotion([this] { return Now; });
  }

  void Coil(uint16_t address) { ASSERT_TRUE(Sim.Execute({5, Hi(address), Lo(address), 0xFF, 0x00})); }
  void Register(uint16_t address, uint16_t value) {
    ASSERT_TRUE(Sim.Execute({6, Hi(address), Lo(address), Hi(value), Lo(value)}));
  }
  void Register32(uint16_t address, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const auto low = static_cast<uint16_t>(v & 0xFFFF), high = static_cast<uint16_t>(v >> 16);
    ASSERT_TRUE(Sim.Execute({16, Hi(address), Lo(address), 0, 2, 4, Hi(low), Lo(low), Hi(high), Lo(high)}));
  }
  // A read as the status poll makes it: function 3 or 4, two registers give a 32-bit value.
  int64_t Read(uint8_t function, uint16_t address, uint16_t count = 1) {
    const auto reply = Sim.Execute({function, Hi(address), Lo(address), 0, Lo(count)});
    EXPECT_TRUE(reply && reply->size() == 2u + 2u * count);
    if (!reply || reply->size() != 2u + 2u * count) return -1;
    const auto word = [&](size_t k) { return static_cast<uint16_t>((*reply)[2 + 2 * k] << 8 | (*reply)[3 + 2 * k]); };
    if (count == 1) return word(0);
    return static_cast<int32_t>(uint32_t{word(0)} | uint32_t{word(1)} << 16);
  }
  int64_t Position() { return Read(3, 0x5006, 2); }
  int64_t Speed() { return Read(4, 0x5047, 2); }
  int64_t Status() { return Read(4, 0x5037); }
  // A motion command as the direct control page sends it: direction, target, command, apply.
  void Motion(uint16_t command, int direction = -1, std::optional<int32_t> target = {}) {
    if (direction >= 0) Register(0x500A, static_cast<uint16_t>(direction));
    if (target) Register32(0x500E, *target);
    Register(0x5010, command);
    Coil(0x5100);
  }

  TSimDriver Sim{1};
  std::chrono::steady_clock::time_point Now{};
};

constexpr int64_t Standing = 0x02, Running = 0x50, Moving = 0x30, Deenergized = 0x01;

TEST_F(SimMotion, ContinuousRunMovesAtTheMaximumSpeedUntilAStop) {
  EXPECT_EQ(Status(), Standing);
  Motion(0, 1);
  EXPECT_EQ(Status(), Running);
  Now += 500ms;
  EXPECT_EQ(Position(), 500);
  EXPECT_EQ(Speed(), 1000);
  // A new maximum speed takes effect at once.
  Register32(0x5000, 2000);
  Now += 250ms;
  EXPECT_EQ(Position(), 1000);
  Coil(0x5102); // hard stop
  EXPECT_EQ(Status(), Standing);
  EXPECT_EQ(Speed(), 0);
  Now += 1s;
  EXPECT_EQ(Position(), 1000);
  // The command coils are triggers: they read 0 again.
  const auto coils = Sim.Execute({1, 0x51, 0x00, 0, 6});
  ASSERT_TRUE(coils);
  EXPECT_EQ(*coils, (TBytes{1, 1, 0x00}));
}

TEST_F(SimMotion, MovesEndAtTheirTargetAndClearTheBusyBits) {
  struct Case {
    const char *Name;
    int32_t Start;
    uint16_t Command;
    int Direction;
    int32_t Target;
    int64_t End;
    int DirectionAfter;
  };
  const Case cases[] = {
      {"move forward by 250", 100, 1, 1, 250, 350, 1},
      {"move backward by 250", 100, 1, 0, 250, -150, 0},
      {"go to -400, shortest way", 100, 2, 1, -400, -400, 0},
      {"go to -40 in the set direction", 100, 3, 0, -40, -40, 0},
      {"go home from 300", 300, 4, 1, 0, 0, 0},
      {"go home from -300", -300, 4, 0, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Register32(0x5006, c.Start);
    Motion(c.Command, c.Direction, c.Target);
    EXPECT_EQ(Status(), Moving);
    Now += 100ms;
    const int64_t between = Position();
    EXPECT_NE(between, c.Start);
    EXPECT_EQ(std::llabs(between - c.Start), 100);
    Now += 10s;
    EXPECT_EQ(Position(), c.End);
    EXPECT_EQ(Status(), Standing);
    EXPECT_EQ(Speed(), 0);
    EXPECT_EQ(Read(3, 0x500A), c.DirectionAfter);
  }
}

TEST_F(SimMotion, GoUntilStopsAtTheInput) {
  Register(0x5011, 2); // input X2
  // Rising edge, level checked at start: an input that is on already means no motion.
  Sim.SetBit(TSimSpace::DiscreteInputs, 0x2002, true);
  Motion(5, 1);
  EXPECT_EQ(Status(), Standing);
  // Rising edge without the check: the edge itself must come.
  Motion(6, 1);
  EXPECT_EQ(Status(), Moving);
  Now += 100ms;
  EXPECT_EQ(Status(), Moving);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0x2002, false);
  Now += 100ms;
  EXPECT_EQ(Status(), Moving);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0x2002, true);
  Now += 100ms;
  EXPECT_EQ(Status(), Standing);
  EXPECT_EQ(Position(), 300);
  // Falling edge: runs backward until the input goes off.
  Motion(9, 0);
  Now += 100ms;
  EXPECT_EQ(Position(), 200);
  Sim.SetBit(TSimSpace::DiscreteInputs, 0x2002, false);
  Now += 100ms;
  EXPECT_EQ(Status(), Standing);
}

TEST_F(SimMotion, HizStopsDeenergizeAndTorqueEnergizes) {
  for (uint16_t hiz : {0x5103, 0x5105}) {
    SCOPED_TRACE(hiz);
    Motion(0, 0);
    Now += 10ms;
    EXPECT_EQ(Position() < 0, true);
    Coil(hiz);
    EXPECT_EQ(Status(), Standing | Deenergized);
    Coil(0x5101); // torque
    EXPECT_EQ(Status(), Standing);
  }
  Motion(0, 1);
  Coil(0x5104); // slow stop keeps the motor energized
  EXPECT_EQ(Status(), Standing);
}

TEST(SimMotionOff, WithoutTheModelCoilsHoldWhatIsWritten) {
  TSimDriver sim{1};
  ASSERT_TRUE(LoadModelImage(sim, "KOVA-Tovi ver.2"));
  ASSERT_TRUE(sim.Execute({5, 0x51, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(sim.Value(TSimSpace::Coils, 0x5100), 1);
  EXPECT_EQ(sim.Value(TSimSpace::InputRegisters, 0x5037), Standing);
}

TEST(SimMotionOff, RunStateIsTheTestsToSet) {
  TSimDriver sim{1};
  LoadBaseImage(sim);
  SetSimRunState(sim, true);
  EXPECT_EQ(sim.Execute({2, 0xF0, 0x01, 0, 1}), (TBytes{2, 1, 1}));
  SetSimRunState(sim, false);
  EXPECT_EQ(sim.Execute({2, 0xF0, 0x01, 0, 1}), (TBytes{2, 1, 0}));
}

} // namespace
