// Whole updates against the simulated bootloader, RTU and ASCII, and the sequence's edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "UpdaterOnSim.h"

using namespace BootRegisters;

namespace {

// RTU runs address slave 17 and ASCII runs address slave 1. Every other simulator setting keeps
// its default, so each test changes only what it needs.
TSimBootloaderSettings Settings(bool ascii) {
  TSimBootloaderSettings s;
  s.Ascii = ascii;
  s.Slave = ascii ? 1 : 17;
  return s;
}

// The window writes (function 16) after the signature, as (address, data bytes).
std::vector<std::pair<uint16_t, size_t>> BodyWrites(const std::vector<TBootRequest> &log) {
  // Skips the first function-16 write, which is the signature block, and records each later one as
  // (start register, data bytes). For example, a 600-byte body yields five entries: four 128-byte
  // slots and then an 88-byte one.
  std::vector<std::pair<uint16_t, size_t>> writes;
  bool signature = true;
  for (const auto &r : log) {
    if (r.Function != 16) continue;
    if (signature) {
      signature = false;
      continue;
    }
    writes.push_back({r.Address, r.Data.size()});
  }
  return writes;
}

// Collects every function-6 write to DATA_SIZE in request order. The body tests expect 33 first
// (the signature), ApplyImage last, and one count for each filled window between them.
std::vector<uint16_t> DataSizes(const std::vector<TBootRequest> &log) {
  std::vector<uint16_t> sizes;
  for (const auto &r : log)
    if (r.Function == 6 && r.Address == DATA_SIZE) sizes.push_back(r.Value);
  return sizes;
}

// Reports whether any logged request used this function on this register. The tests use it with
// function 5 on BOOT_ENTER to see whether the sequence asked the driver to enter its bootloader.
bool Wrote(const std::vector<TBootRequest> &log, uint8_t function, uint16_t address) {
  for (const auto &r : log)
    if (r.Function == function && r.Address == address) return true;
  return false;
}

// The bool parameter selects the line: false for RTU and true for ASCII. The two instantiations
// below run every test of this fixture once on each.
class UpdateOnLine : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(UpdateOnLine, WholeImageIsStoredByteForByteAndTheDriverRestarts) {
  // Builds the simulator and the link for the chosen line. The null check on Handle stops the test
  // before RunFile if no link could be made.
  TUpdaterOnSim on(Settings(GetParam()));
  ASSERT_NE(on.Handle, nullptr);
  const auto image = MakeImage(1000);
  TRecordingUi ui;
  EXPECT_EQ(on.RunFile(image, ui), TUpdateOutcome::Success);
  // The streamed caption is only evaluated when the expectation fails, and then Errors is not
  // empty, so indexing element 0 is valid.
  EXPECT_TRUE(ui.Errors.empty()) << ui.Errors[0].Caption;
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
  // The signature the bootloader keeps is the image's first 33 bytes, the header. AppliedBody
  // above is compared with BodyOf, the part after them.
  EXPECT_EQ(on.Sim->Signature(), std::vector<uint8_t>(image.begin(), image.begin() + 33));
  // Exactly one restart and a driver out of boot mean the REBOOT step ran and the driver came back
  // from the bootloader.
  EXPECT_EQ(on.Sim->Restarts(), 1);
  EXPECT_FALSE(on.Sim->InBoot());
  EXPECT_TRUE(ui.Done);
  EXPECT_EQ(ui.Captions, (std::vector<std::string>{"UPLOAD MODE...", "DELETE...", "LOADING...", "MODIFICATION...",
                                                   "REBOOT...", "SUCCESS"}));
  // 8 parts: range 0..9, position 1 and one step a part.
  EXPECT_EQ(ui.Minimum, 0);
  EXPECT_EQ(ui.Maximum, 9);
  EXPECT_EQ(ui.Position, 9);
  // The signature block: 17 registers, the 33 header bytes and a zero byte.
  const auto log = on.Sim->Requests();
  // The first function-16 request of the run is the signature block, written before any body slot.
  const auto sig = std::find_if(log.begin(), log.end(), [](const TBootRequest &r) { return r.Function == 16; });
  ASSERT_NE(sig, log.end());
  EXPECT_EQ(sig->Address, DATA_WINDOW);
  EXPECT_EQ(sig->Count, 17);
  ASSERT_EQ(sig->Data.size(), 34u);
  // The 34th byte pads the 33 header bytes to a whole register.
  EXPECT_EQ(sig->Data[33], 0);
}

TEST_P(UpdateOnLine, AnImageFileOnDiskIsReadFromByte33) {
  TUpdaterOnSim on(Settings(GetParam()));
  const auto image = MakeImage(300);
  // The process id in the file name keeps parallel test processes from writing the same temporary
  // file.
  const auto path = std::filesystem::temp_directory_path() / ("tvk-updater-" + std::to_string(::getpid()) + ".cbin");
  // The unnamed stream is flushed and closed at the end of this statement, so TImageFile below
  // opens a complete file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
  TRecordingUi ui;
  TUpdateClock clock(TUpdaterOnSim::ClockDivisor);
  // Builds the update by hand instead of through RunFile, so the image comes from disk through
  // TImageFile and RunLocalFile.
  TBootloaderUpdate update(TUpdateWorker::LocalFile, on.Link(), clock, ui);
  TImageFile file(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(update.RunLocalFile(file), TUpdateOutcome::Success);
  // The stored body must match the image from byte 33 on, the same split that BodyOf makes in
  // memory.
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
  std::filesystem::remove(path);
}

// Each instance name prefixes the test names, so Rtu/ and Ascii/ runs can be told apart.
INSTANTIATE_TEST_SUITE_P(Rtu, UpdateOnLine, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Ascii, UpdateOnLine, ::testing::Values(true));

// ---- Body parts and the window -------------------------------------------------------------

struct TPartCase {
  const char *Name;
  // Body length in bytes passed to MakeImage, not counting the 33-byte header.
  size_t Body;
  std::vector<std::pair<uint16_t, size_t>> Writes; // address, bytes on the wire
  std::vector<uint16_t> Sizes;                     // DATA_SIZE values after the signature's 33
};

class BodyParts : public ::testing::TestWithParam<TPartCase> {};

// Each slot address is 0x40 registers (128 bytes) past the last, and four slots from 0x8F00 to
// 0x8FC0 make a 512-byte window. Once a window is full, its DATA_SIZE is written and the next part
// starts again at 0x8F00. For example, 640 bytes give four slots and DATA_SIZE 512, then one
// 128-byte slot and DATA_SIZE 128.
TEST_P(BodyParts, GoThroughTheWindowInSlotsOf128Bytes) {
  const auto &c = GetParam();
  TUpdaterOnSim on(Settings(false));
  const auto image = MakeImage(c.Body);
  TRecordingUi ui;
  ASSERT_EQ(on.RunFile(image, ui), TUpdateOutcome::Success);
  const auto log = on.Sim->Requests();
  EXPECT_EQ(BodyWrites(log), c.Writes);
  auto sizes = DataSizes(log);
  // At least the signature's count and the apply command must be there before the middle can be
  // sliced out.
  ASSERT_GE(sizes.size(), 2u);
  EXPECT_EQ(sizes.front(), 33);
  EXPECT_EQ(sizes.back(), ApplyImage);
  // The sizes between the first and last entries are the byte counts of the windows, in order.
  EXPECT_EQ(std::vector<uint16_t>(sizes.begin() + 1, sizes.end() - 1), c.Sizes);
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, BodyParts, ::testing::Values(
  TPartCase{"OnePart", 128, {{0x8F00, 128}}, {128}},
  TPartCase{"SixHundred", 600, {{0x8F00, 128}, {0x8F40, 128}, {0x8F80, 128}, {0x8FC0, 128}, {0x8F00, 88}}, {512, 88}},
  TPartCase{"MultipleOf128", 640, {{0x8F00, 128}, {0x8F40, 128}, {0x8F80, 128}, {0x8FC0, 128}, {0x8F00, 128}}, {512, 128}},
  TPartCase{"FullWindow", 512, {{0x8F00, 128}, {0x8F40, 128}, {0x8F80, 128}, {0x8FC0, 128}}, {512}},
  // An odd last part goes out padded with one zero byte: whole registers, DATA_SIZE the true count.
  TPartCase{"OddLength", 131, {{0x8F00, 128}, {0x8F40, 4}}, {131}},
  TPartCase{"OneByte", 1, {{0x8F00, 2}}, {1}}
), [](const auto &info) { return std::string(info.param.Name); });
// clang-format on

// ---- Versions, questions, boot state --------------------------------------------------------

TEST(UpdateSequence, ADriverAlreadyInItsBootloaderSkipsEnterRebootAndThePoll) {
  auto s = Settings(false);
  // The driver already reports boot mode when the update starts.
  s.StartInBoot = true;
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  ASSERT_EQ(on.RunFile(MakeImage(200), ui), TUpdateOutcome::Success);
  const auto log = on.Sim->Requests();
  EXPECT_FALSE(Wrote(log, 5, BOOT_ENTER));
  const auto reboots = std::count_if(log.begin(), log.end(), [](auto &r) { return r.Function == 5 && r.Address == REBOOT; });
  EXPECT_EQ(reboots, 1); // only the last step's
  // Function 2 reads BOOT_STATE. A single read means the state was checked once and no entry poll
  // followed.
  const auto bootReads = std::count_if(log.begin(), log.end(), [](auto &r) { return r.Function == 2 && r.Address == BOOT_STATE; });
  EXPECT_EQ(bootReads, 1);
}

struct TVersionCase {
  const char *Name;
  uint16_t BootMajor, BootMinor;
  const char *Caption; // "" for success
};

class BootloaderVersion : public ::testing::TestWithParam<TVersionCase> {};

TEST_P(BootloaderVersion, OnlyOnePointZeroAndOnePointOnePass) {
  auto s = Settings(false);
  s.BootMajor = GetParam().BootMajor;
  s.BootMinor = GetParam().BootMinor;
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  // The outcome is not checked here. Success is judged by ui.Done and failure by the single error
  // box.
  on.RunFile(MakeImage(64), ui);
  if (*GetParam().Caption == '\0') {
    EXPECT_TRUE(ui.Done);
  } else {
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].Caption, GetParam().Caption);
    EXPECT_EQ(ui.Errors[0].Text, "The bootloader version is incompatible.\r\nCannot continue.");
    // Only the bootloader version read went out: the sequence stops before any write.
    EXPECT_EQ(on.Sim->Requests().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, BootloaderVersion,
                         ::testing::Values(TVersionCase{"V1_0", 1, 0, ""}, TVersionCase{"V1_1", 1, 1, ""},
                                           TVersionCase{"V1_2", 1, 2, "Error E005"},
                                           TVersionCase{"V2_0", 2, 0, "Error E005"}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(UpdateSequence, NoFirmwareCountsAsVersionZero) {
  auto s = Settings(false);
  // Registers reading 0xFFFF stand for no firmware, which the sequence treats as version 0.0.
  s.FirmwareMajor = s.FirmwareMinor = 0xFFFF;
  {
    TUpdaterOnSim on(s);
    TRecordingUi ui;
    // An image built with 0, 1 as its last arguments differs from version zero, so only the Start
    // question is asked. With 0, 0 below it matches, and the Version question follows.
    EXPECT_EQ(on.RunFile(MakeImage(64, 1, 0, 0, 1), ui), TUpdateOutcome::Success);
    EXPECT_EQ(ui.Questions, std::vector<TUpdateQuestion>{TUpdateQuestion::Start});
  }
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  EXPECT_EQ(on.RunFile(MakeImage(64, 1, 0, 0, 0), ui), TUpdateOutcome::Success);
  EXPECT_EQ(ui.Questions, (std::vector<TUpdateQuestion>{TUpdateQuestion::Start, TUpdateQuestion::Version}));
}

TEST(UpdateSequence, NoToEitherQuestionWritesNothing) {
  auto s = Settings(false);
  s.FirmwareMajor = 2; // the same as the image
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  // Declining Start sends no request at all, and Begun stays 0.
  ui.AnswerStart = false;
  EXPECT_EQ(on.RunFile(MakeImage(64), ui), TUpdateOutcome::Declined);
  EXPECT_TRUE(on.Sim->Requests().empty());
  EXPECT_EQ(ui.Begun, 0);

  // This reuses the same simulator, whose log was empty after the first run, so every request in
  // it comes from this second run.
  TRecordingUi second;
  second.AnswerVersion = false;
  EXPECT_EQ(on.RunFile(MakeImage(64), second), TUpdateOutcome::Declined);
  // Declining the Version question comes after the function-4 version reads and before any write,
  // so the driver is never put into boot.
  for (const auto &r : on.Sim->Requests()) EXPECT_EQ(r.Function, 4) << "only the version reads";
  EXPECT_TRUE(second.Errors.empty());
  EXPECT_FALSE(on.Sim->InBoot());
}

// ---- Failures of the device ------------------------------------------------------------------

struct TDeviceFault {
  const char *Name;
  // Adjusts the simulator settings before the simulator is built.
  void (*Set)(TSimBootloaderSettings &);
  size_t Body;
  // Hardware major written into the image, compared with the device's own.
  uint16_t HwMajor;
  const char *Caption;
  const char *Text;
};

class DeviceFault : public ::testing::TestWithParam<TDeviceFault> {};

TEST_P(DeviceFault, EndsWithItsMessage) {
  auto s = Settings(false);
  GetParam().Set(s);
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  EXPECT_EQ(on.RunFile(MakeImage(GetParam().Body, GetParam().HwMajor), ui), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  EXPECT_EQ(ui.Errors[0].Caption, GetParam().Caption);
  EXPECT_EQ(ui.Errors[0].Text, GetParam().Text);
  // A failed run never reaches the final step, so Done stays false.
  EXPECT_FALSE(ui.Done);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, DeviceFault, ::testing::Values(
  TDeviceFault{"NeverEntersBoot", [](auto &s) { s.NeverEnterBoot = true; }, 64, 1,
               "Cycle requests error E029", "The device did not switch to the BOOT mode."},
  TDeviceFault{"NeverReady", [](auto &s) { s.NeverReady = true; }, 64, 1,
               "Error E020", "Device does not allow recording.\r\nIt is impossible to continue."},
  TDeviceFault{"NeverSetsPartDone", [](auto &s) { s.NeverDone = true; }, 64, 1,
               "Error E049", "No data, whether the downloaded signature is correct.\r\nIt is impossible to continue."},
  TDeviceFault{"OtherHardware", [](auto &) {}, 64, 2,
               "Error E016", "The hardware version does not match the firmware file.\r\nIt is impossible to continue."},
  TDeviceFault{"EmptyBody", [](auto &) {}, 0, 1,
               "Error E032", "The file structure is incorrect.\r\nIt is impossible to continue."}
), [](const auto &info) { return std::string(info.param.Name); });
// clang-format on

TEST(UpdateSequence, APartErrorShowsItsCodeInHexadecimal) {
  TUpdaterOnSim on(Settings(true));
  // The first argument counts function-16 blocks from 1 at the signature, so block 1 is the first
  // body write.
  on.Sim->PartErrorAt(1, 0x0012); // the first body block
  TRecordingUi ui;
  EXPECT_EQ(on.RunFile(MakeImage(300), ui), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  // The code appears in hexadecimal as 0x and four digits, so 0x0012 prints as "0x0012".
  EXPECT_EQ(ui.Errors[0].Caption, "Error E050");
  EXPECT_EQ(ui.Errors[0].Text,
            "An error occurred while writing the signature (code: 0x0012)\r\nIt is impossible to continue.");
}

// The Download worker starts at the version check with a header that was already checked. It uses
// its own captions: LOAD MODE instead of UPLOAD MODE, and E087 instead of E029 when boot mode is
// never entered.
TEST(UpdateSequence, TheDownloadWorkerRunsFromTheVersionCheckWithItsOwnCodes) {
  auto s = Settings(false);
  s.NeverEnterBoot = true;
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  TUpdateClock clock(TUpdaterOnSim::ClockDivisor);
  TBootloaderUpdate update(TUpdateWorker::Download, on.Link(), clock, ui);
  const auto image = MakeImage(64);
  FirmwareHeader header;
  // RunDownloaded takes the parsed header, so the check must succeed first.
  ASSERT_EQ(CheckFirmwareHeader(image.data(), image.size(), header), THeaderCheck::Ok);
  TImageInMemory source(image);
  EXPECT_EQ(update.RunDownloaded(source, header, 1, 0), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  EXPECT_EQ(ui.Errors[0].Caption, "Cycle requests error E087");
  // The run stopped during the boot-entry wait, after the second caption.
  EXPECT_EQ(ui.Captions, (std::vector<std::string>{"LOAD MODE...", "DELETE..."}));
  // This worker uses the versions passed to it and reads none from the device.
  for (const auto &r : on.Sim->Requests()) EXPECT_NE(r.Function, 4) << "no version reads of its own";

  // And a good run on a bootloader that takes it.
  TUpdaterOnSim good(Settings(false));
  TRecordingUi ok;
  // The same clock and in-memory source serve a second update over a fresh, well-behaved
  // simulator.
  TBootloaderUpdate again(TUpdateWorker::Download, good.Link(), clock, ok);
  EXPECT_EQ(again.RunDownloaded(source, header, 1, 0), TUpdateOutcome::Success);
  EXPECT_EQ(good.Sim->AppliedBody(), BodyOf(image));
}

// The bootloader answers the apply command's DATA_READY with the coil OFF: it has not taken
// the command, so the update ends there with the step's code and the driver is not restarted
// into a firmware that was never applied.
TEST(UpdateSequence, AnOffEchoOfTheApplyCommandFailsTheUpdate) {
  const auto image = MakeImage(600);
  FirmwareHeader header;
  ASSERT_EQ(CheckFirmwareHeader(image.data(), image.size(), header), THeaderCheck::Ok);
  // The same fault is reported as E042 by the LocalFile worker and as E099 by the Download worker.
  for (const auto &[worker, caption] : {std::pair{TUpdateWorker::LocalFile, "Access error E042"},
                                        std::pair{TUpdateWorker::Download, "Access error E099"}}) {
    TUpdaterOnSim on(Settings(false));
    on.Sim->OffEchoOfCoil(DATA_READY, 4); // the signature's, two windows', then the apply command's
    TRecordingUi ui;
    TUpdateClock clock(TUpdaterOnSim::ClockDivisor);
    TBootloaderUpdate update(worker, on.Link(), clock, ui);
    TImageInMemory source(image);
    const auto outcome = worker == TUpdateWorker::LocalFile ? update.RunLocalFile(source)
                                                            : update.RunDownloaded(source, header, 1, 0);
    EXPECT_EQ(outcome, TUpdateOutcome::Failed) << caption;
    ASSERT_EQ(ui.Errors.size(), 1u) << caption;
    EXPECT_EQ(ui.Errors[0].Caption, caption);
    EXPECT_EQ(ui.Errors[0].Text, "No access to the data ready flag.\r\nIt is impossible to continue.");
    EXPECT_FALSE(ui.Done) << caption;
    EXPECT_EQ(ui.Captions.back(), "MODIFICATION...") << caption;
    // The body was never applied, no restart happened, and the driver is left in its bootloader.
    EXPECT_TRUE(on.Sim->AppliedBody().empty()) << caption;
    EXPECT_EQ(on.Sim->Restarts(), 0) << caption;
    EXPECT_TRUE(on.Sim->InBoot()) << caption;
  }
}

TEST(UpdateSequence, AStoppedClockEndsTheWorkerWithoutAMessage) {
  auto s = Settings(false);
  s.NeverEnterBoot = true; // the worker sits in the boot poll
  TUpdaterOnSim on(s);
  TRecordingUi ui;
  TUpdateClock clock(1); // real waits: 2000 ms before each poll
  TBootloaderUpdate update(TUpdateWorker::LocalFile, on.Link(), clock, ui);
  TImageInMemory source(MakeImage(64));
  // Waits for five requests, so the worker is inside the boot poll, and then stops the clock. The
  // 20-second deadline stops the clock anyway, so the test cannot hang if fewer requests arrive.
  std::thread stopper([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (on.Sim->Requests().size() < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock.Stop();
  });
  // A stopped clock ends the run with the Stopped outcome and shows no error box.
  EXPECT_EQ(update.RunLocalFile(source), TUpdateOutcome::Stopped);
  stopper.join();
  EXPECT_TRUE(ui.Errors.empty());
}

TEST(UpdateSequence, ADriverThatStaysInItsBootloaderIsUpdatedAgainWithoutEnteringIt) {
  auto s = Settings(true);
  // After its reboot the driver still reports boot mode.
  s.NeverLeaveBoot = true;
  TUpdaterOnSim on(s);
  TRecordingUi first;
  ASSERT_EQ(on.RunFile(MakeImage(200), first), TUpdateOutcome::Success);
  EXPECT_TRUE(on.Sim->InBoot());
  // Clearing the log leaves only the second run's requests for the BOOT_ENTER check.
  on.Sim->ClearRequests();
  const auto image = MakeImage(300, 1, 0, 3, 0);
  TRecordingUi second;
  ASSERT_EQ(on.RunFile(image, second), TUpdateOutcome::Success);
  EXPECT_FALSE(Wrote(on.Sim->Requests(), 5, BOOT_ENTER));
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
}
