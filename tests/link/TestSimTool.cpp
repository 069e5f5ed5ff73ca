// What tvk-sim takes from its command line: the fault switches and the claim on its port.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "SimFaultOption.h"
#include "SimPortClaim.h"

namespace {

struct TFaultCase {
  const char *Text;
  TSimFault Expected;
};

std::filesystem::path FreshFolder() {
  static std::atomic<int> counter{0};
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tvk-simtool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  return folder;
}

} // namespace

TEST(SimFaultOption, EveryKindAndSettingIsRead) {
  const TFaultCase cases[] = {
      {"no-answer", {.Kind = TSimFaultKind::NoAnswer}},
      {"late,address=0x8003,delay=200,times=-1",
       {.Kind = TSimFaultKind::Late, .Address = 0x8003, .Times = -1, .DelayMs = 200}},
      {"late,address=32771,after-repeat=1", {.Kind = TSimFaultKind::Late, .Address = 0x8003, .AfterRepeat = true}},
      {"exception,function=3,code=2,skip=4", {.Kind = TSimFaultKind::Exception, .Function = 3, .Skip = 4, .ExceptionCode = 2}},
      {"garbage-before,garbage=zz", {.Kind = TSimFaultKind::GarbageBefore, .Garbage = "zz"}},
      {"split-reply,delay=0", {.Kind = TSimFaultKind::SplitReply, .DelayMs = 0}},
      {"two-frames", {.Kind = TSimFaultKind::TwoFrames}},
  };
  for (const TFaultCase &c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    const auto fault = ParseSimFault(c.Text, error);
    ASSERT_TRUE(fault) << error;
    EXPECT_EQ(fault->Kind, c.Expected.Kind);
    EXPECT_EQ(fault->Address, c.Expected.Address);
    EXPECT_EQ(fault->Function, c.Expected.Function);
    EXPECT_EQ(fault->Skip, c.Expected.Skip);
    EXPECT_EQ(fault->Times, c.Expected.Times);
    EXPECT_EQ(fault->DelayMs, c.Expected.DelayMs);
    EXPECT_EQ(fault->ExceptionCode, c.Expected.ExceptionCode);
    EXPECT_EQ(fault->Garbage, c.Expected.Garbage);
    EXPECT_EQ(fault->AfterRepeat, c.Expected.AfterRepeat);
  }
  EXPECT_EQ(SimFaultKindNames().size(), 12u);
  for (const std::string &name : SimFaultKindNames()) {
    std::string error;
    EXPECT_TRUE(ParseSimFault(name, error)) << name;
  }
}

TEST(SimFaultOption, WhatIsNotAFaultIsRefusedWithItsReason) {
  const std::pair<const char *, const char *> cases[] = {
      {"slow", "unknown fault \"slow\""},
      {"", "empty fault"},
      {"late,delay=soon", "bad value in \"delay=soon\""},
      {"late,address=0x10000", "bad value in \"address=0x10000\""},
      {"late,times=-2", "bad value in \"times=-2\""},
      {"late,colour=red", "unknown setting \"colour=red\""},
  };
  for (const auto &[text, reason] : cases) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(ParseSimFault(text, error));
    EXPECT_EQ(error, reason);
  }
}

TEST(SimPortClaim, ALinkLeftByAKilledRunIsReplacedAndALivePortIsRefused) {
  const auto folder = FreshFolder();
  // A link an earlier run left behind, to a device long gone.
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink("/dev/pts/98765", folder / "COM3");
  {
    const TSimPortClaim claim(folder, 3);
    EXPECT_TRUE(claim.Held()) << claim.Refusal();
    // While it is held, the port is not claimed a second time.
    const TSimPortClaim second(folder, 3);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(second.Refusal(), "COM3 is served by another tvk-sim");
    EXPECT_TRUE(TSimPortClaim(folder, 4).Held());
  }
  // Given up: the next run claims it again.
  EXPECT_TRUE(TSimPortClaim(folder, 3).Held());
  // Something that is no link is never replaced.
  std::ofstream(folder / "COM5") << "a user's file";
  const TSimPortClaim file(folder, 5);
  EXPECT_FALSE(file.Held());
  EXPECT_EQ(file.Refusal(), (folder / "COM5").string() + " exists and is not a port link; it is left alone");
  std::filesystem::remove_all(folder);
}
