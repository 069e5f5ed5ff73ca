// tvk-sim --bootloader as the program it is run as: its switch --off-echo answers a chosen
// coil write with the coil OFF, and an update through the real libraries ends at that step;
// its switch --image leaves a firmware image that the updater's check and the bootloader take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "UpdaterOnSim.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// tvk-sim running with its port folder, stopped with the object.
class TSimProgram {
public:
  TSimProgram(const fs::path &ports, const std::vector<std::string> &args) {
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
      if (std::string(*e).rfind("TVK_PORTS_DIR=", 0) != 0) environment.emplace_back(*e);
    environment.push_back("TVK_PORTS_DIR=" + ports.string());
    std::vector<std::string> argv = {TVK_SIM_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (ports / "tvk-sim.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto pointers = [](std::vector<std::string> &texts) {
      std::vector<char *> p;
      for (std::string &t : texts) p.push_back(t.data());
      p.push_back(nullptr);
      return p;
    };
    auto argp = pointers(argv);
    auto envp = pointers(environment);
    if (posix_spawn(&Pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) Pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TSimProgram() {
    if (Pid_ <= 0 || Exited_) return;
    ::kill(Pid_, SIGTERM);
    Wait();
  }
  TSimProgram(const TSimProgram &) = delete;
  TSimProgram &operator=(const TSimProgram &) = delete;

  // Waits until link is there, at most 30 s (a loaded machine); false when the program ended.
  bool WaitForLink(const fs::path &link) {
    for (int waited = 0; waited < 3000 && Pid_ > 0; ++waited) {
      std::error_code ec;
      if (fs::is_symlink(link, ec)) return true;
      int status = 0;
      if (::waitpid(Pid_, &status, WNOHANG) == Pid_) {
        Exited_ = true;
        Status_ = status;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The exit code once the program ended by itself; -1 when it was killed.
  int ExitCode() {
    if (!Exited_) Wait();
    return WIFEXITED(Status_) ? WEXITSTATUS(Status_) : -1;
  }

private:
  void Wait() {
    while (::waitpid(Pid_, &Status_, 0) < 0 && errno == EINTR) {}
    Exited_ = true;
  }

  pid_t Pid_ = -1;
  bool Exited_ = false;
  int Status_ = 0;
};

// The update's request time-out on a line to the program: a program on a loaded machine may
// answer later than the in-process tests' time-out, and every request here is answered, so the
// longer time-out costs nothing.
constexpr uint32_t ProgramRequestTimeout = 2000;

TUpdateOutcome RunOn(void *handle, IImageSource &source, TRecordingUi &ui,
                     int clockDivisor = TUpdaterOnSim::ClockDivisor) {
  TUpdateClock clock(clockDivisor);
  TBootloaderUpdate update(TUpdateWorker::LocalFile, {&BoundLibraries().Tarvolink, handle, 1, ProgramRequestTimeout},
                           clock, ui);
  return update.RunLocalFile(source);
}

TUpdateOutcome RunOn(void *handle, const std::vector<uint8_t> &image, TRecordingUi &ui) {
  TImageInMemory source(image);
  return RunOn(handle, source, ui);
}

// A program's replies on a loaded machine come later than the boot poll's shortest wait.
constexpr int Steady = TUpdaterOnSim::SteadyPollClockDivisor;

} // namespace

TEST(SimBootloaderProgram, OffEchoAnswersTheChosenCoilWriteWithTheCoilOff) {
  TTempFolder ports;
  // The fourth DATA_READY of a 600-byte body: after the signature and two windows, the apply
  // command's.
  TSimProgram sim(ports.Path, {"--bootloader", "--port", "1", "--off-echo", "0x8E03,4"});
  const fs::path com1 = ports.Path / "COM1";
  ASSERT_TRUE(sim.WaitForLink(com1)) << "tvk-sim did not come up; see " << ports.Path / "tvk-sim.log";
  const auto &lib = BoundLibraries().Tarvolink;
  void *handle = lib.Open(com1.c_str(), 0, 115200, 8, 2, 0, 20, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  const auto image = MakeImage(600);

  TRecordingUi ui;
  EXPECT_EQ(RunOn(handle, image, ui), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  EXPECT_EQ(ui.Errors[0].Caption, "Access error E042");
  EXPECT_FALSE(ui.Done);

  // Only that write: the next attempt, on the bootloader still running, goes through.
  TRecordingUi again;
  EXPECT_EQ(RunOn(handle, image, again), TUpdateOutcome::Success);
  EXPECT_TRUE(again.Errors.empty()) << again.Errors[0].Caption;
  EXPECT_TRUE(again.Done);
  lib.Close(handle);
}

TEST(SimBootloaderProgram, AMalformedOffEchoIsRefused) {
  TTempFolder ports;
  for (const char *spec : {"DATA_READY", "0x8E03,0", "0x8E03,", "0x10000"}) {
    TSimProgram sim(ports.Path, {"--bootloader", "--port", "1", "--off-echo", spec});
    EXPECT_EQ(sim.ExitCode(), 2) << spec;
  }
}

// The image --image writes, with the versions the bootloader is given: the updater's header
// check takes it and shows the bootloader's hardware version and a newer firmware version, and
// an update from the file over the USB link (Modbus ASCII, as scripts/run.sh starts it) succeeds
// without the "latest version" question. The bootloader then reports the image's version, so
// the same file a second time asks it.
TEST(SimBootloaderProgram, TheImageItWritesIsTakenByTheUpdaterAndTheBootloader) {
  const struct {
    std::vector<std::string> Versions;
    uint16_t HwMajor, HwMinor, FwMajor;
  } cases[] = {
      {{}, 1, 0, 2},
      {{"--hw", "2.1", "--fw", "3.4", "--boot-version", "1.0"}, 2, 1, 4},
      {{"--fw", "65535.0"}, 1, 0, 1}, // no firmware
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Versions));
    TTempFolder ports;
    const fs::path file = ports.Path / "firmware" / "tvk-sim.cbin";
    fs::create_directories(file.parent_path());
    std::vector<std::string> args = {"--bootloader", "--port", "1", "--ascii", "--image", file.string()};
    args.insert(args.end(), c.Versions.begin(), c.Versions.end());
    TSimProgram sim(ports.Path, args);
    const fs::path com1 = ports.Path / "COM1";
    ASSERT_TRUE(sim.WaitForLink(com1)) << "tvk-sim did not come up; see " << ports.Path / "tvk-sim.log";

    TImageFile image(file);
    ASSERT_TRUE(image.IsOpen()) << image.Refusal();
    FirmwareHeader header;
    ASSERT_EQ(ReadFirmwareHeader(image, header), THeaderCheck::Ok);
    EXPECT_EQ(VersionText(header.HardwareMajor(), header.HardwareMinor()),
              VersionText(c.HwMajor, c.HwMinor));
    EXPECT_EQ(VersionText(header.SoftwareMajor(), header.SoftwareMinor()), VersionText(c.FwMajor, 0));
    int64_t length = 0;
    ASSERT_TRUE(image.Length(length));
    EXPECT_GT(length, static_cast<int64_t>(FirmwareHeaderSize));

    const auto &lib = BoundLibraries().Tarvolink;
    void *handle = lib.Open(com1.c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    TRecordingUi ui;
    EXPECT_EQ(RunOn(handle, image, ui, Steady), TUpdateOutcome::Success);
    EXPECT_TRUE(ui.Errors.empty()) << ui.Errors[0].Caption;
    EXPECT_EQ(ui.Questions, std::vector<TUpdateQuestion>{TUpdateQuestion::Start});
    EXPECT_TRUE(ui.Done);

    TRecordingUi again;
    EXPECT_EQ(RunOn(handle, image, again, Steady), TUpdateOutcome::Success);
    EXPECT_EQ(again.Questions, (std::vector<TUpdateQuestion>{TUpdateQuestion::Start, TUpdateQuestion::Version}));
    lib.Close(handle);
  }
}

// With the image it writes (a body of 1000 bytes: the signature, two windows, then the apply
// command), --off-echo 0x8E03,4 spoils the apply command's setting of the data ready flag.
TEST(SimBootloaderProgram, OffEchoOfTheFourthDataReadyMeetsTheApplyCommandOfItsImage) {
  TTempFolder ports;
  const fs::path file = ports.Path / "tvk-sim.cbin";
  TSimProgram sim(ports.Path, {"--bootloader", "--port", "1", "--ascii", "--image", file.string(), "--off-echo",
                               "0x8E03,4"});
  const fs::path com1 = ports.Path / "COM1";
  ASSERT_TRUE(sim.WaitForLink(com1)) << "tvk-sim did not come up; see " << ports.Path / "tvk-sim.log";
  TImageFile image(file);
  ASSERT_TRUE(image.IsOpen()) << image.Refusal();
  const auto &lib = BoundLibraries().Tarvolink;
  void *handle = lib.Open(com1.c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  TRecordingUi ui;
  EXPECT_EQ(RunOn(handle, image, ui, Steady), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  EXPECT_EQ(ui.Errors[0].Caption, "Access error E042");
  EXPECT_EQ(ui.Errors[0].Text, "No access to the data ready flag.\r\nIt is impossible to continue.");
  lib.Close(handle);
}

// An image it cannot write ends it before it makes its port, with exit code 1; an empty name
// is a wrong command line.
TEST(SimBootloaderProgram, AnImageItCannotWriteEndsItBeforeItsPort) {
  TTempFolder ports;
  const struct {
    std::string File;
    int ExitCode;
  } cases[] = {{(ports.Path / "none" / "x.cbin").string(), 1}, {"", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.File);
    TSimProgram sim(ports.Path, {"--bootloader", "--port", "1", "--image", c.File});
    // It ends by itself, before its port is there.
    EXPECT_FALSE(sim.WaitForLink(ports.Path / "COM1"));
    EXPECT_EQ(sim.ExitCode(), c.ExitCode);
  }
}
