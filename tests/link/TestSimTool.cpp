// What tvk-sim takes from its command line: its usage, the fault switches and the claim on its
// port.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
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

// What the program writes on the stream (stdout or stderr) with the arguments, and its exit code.
struct TRun {
  std::string Output;
  int ExitCode = -1;
};
TRun RunSimProgram(const std::string &arguments, bool errors) {
  const std::string command = std::string("'") + TVK_SIM_PROGRAM + "' " + arguments +
                              (errors ? " 2>&1 >/dev/null" : " 2>/dev/null") + " </dev/null";
  TRun run;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.Output += buffer;
  const int status = ::pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Every option of the driver and of the bootloader.
const char *const SimOptions[] = {"--port",   "--slave",      "--model",      "--pace",    "--run",
                                  "--debug-run", "--motion",  "--program",    "--service-program",
                                  "--fault",  "--read-fault", "--bootloader", "--ascii",   "--hw",
                                  "--fw",     "--boot-version", "--in-boot",  "--off-echo", "--image",
                                  "--help"};

// Whether the text names the option as a word of its own ("--run" is not in "--debug-run").
bool NamesOption(const std::string &text, const std::string &option) {
  const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    if ((at == 0 || !partOfName(text[at - 1])) && (end == text.size() || !partOfName(text[end]))) return true;
  }
  return false;
}

} // namespace

// Help is asked for, not a mistake: every option on standard output, exit code 0, with the
// bootloader's too. A wrong command line gets the same text on standard error and exit code 2.
TEST(SimProgramUsage, HelpListsEveryOptionAndSucceeds) {
  const struct {
    const char *Arguments;
    bool Errors;
    int ExitCode;
  } cases[] = {
      {"--help", false, 0},
      {"-h", false, 0},
      {"--bootloader --help", false, 0},
      {"--port 1 --colour red", true, 2},
      {"--bootloader --port 1 --colour red", true, 2},
      {"", true, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = RunSimProgram(c.Arguments, c.Errors);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output.rfind("usage: tvk-sim --port N", 0), 0u) << run.Output;
    for (const char *option : SimOptions) EXPECT_TRUE(NamesOption(run.Output, option)) << option;
  }
}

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
