// Binding the device libraries, the device list and the lost-link report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "KilledClient.h"
#include "PortNames.h"
#include "PseudoTerminal.h"
#include "UpdaterOnSim.h"

namespace fs = std::filesystem;

namespace {

// The defined dynamic symbols of a shared object, as nm lists them; "nm: ..." when it fails.
std::set<std::string> ExportedSymbols(const std::string &file) {
  std::set<std::string> names;
  FILE *nm = ::popen(("nm -D --defined-only '" + file + "' 2>&1").c_str(), "r");
  if (!nm) return {"nm: cannot be run"};
  char line[1024];
  while (std::fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name)
      names.insert(name.substr(0, name.find('@')));
    else
      names.insert("nm: " + std::string(line));
  }
  if (::pclose(nm) != 0) names.insert("nm: failed");
  return names;
}

} // namespace

// Each library exports its C operations and nothing else: neither its own C++ nor what the
// static libraries it links bring.
TEST(DeviceLibraries, ExportOnlyTheirCOperations) {
  EXPECT_EQ(ExportedSymbols(TVK_TARVOLINK_FILE),
            (std::set<std::string>{"TLK_Open", "TLK_Close", "TLK_ReadDiscreteInputs", "TLK_WriteSingleCoil",
                                   "TLK_ReadInputRegisters", "TLK_WriteSingleRegister", "TLK_WriteMultipleRegisters",
                                   "TLK_GetErrorStatus"}));
  EXPECT_EQ(ExportedSymbols(TVK_PORTLYN_FILE), std::set<std::string>{"GetComDeviceList"});
}

TEST(DeviceLibraries, BindFromTheBuildFolder) {
  TDeviceLibraries libraries;
  const auto result = BindDeviceLibraries(TVK_UPDATER_LIB_DIR, libraries);
  EXPECT_TRUE(result.Ok) << result.Message;
  EXPECT_NE(libraries.Tarvolink.GetErrorStatus, nullptr);
  EXPECT_NE(libraries.Portlyn.GetComDeviceList, nullptr);
}

TEST(DeviceLibraries, EachMissingPieceGivesItsMessageInOrder) {
  TTempFolder empty;
  TDeviceLibraries libraries;
  EXPECT_EQ(BindDeviceLibraries(empty.Path, libraries).Message,
            "File libportlyn.so does not exist. The utility will be closed.");

  TTempFolder onlyPortlyn;
  fs::copy_file(fs::path(TVK_UPDATER_LIB_DIR) / "libportlyn.so", onlyPortlyn.Path / "libportlyn.so");
  EXPECT_EQ(BindDeviceLibraries(onlyPortlyn.Path, libraries).Message,
            "File libtarvolink.so does not exist. The utility will be closed.");

  // A library that loads but lacks one export.
  const auto result = BindDeviceLibraries(TVK_MISSING_EXPORT_DIR, libraries);
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(result.Message, "The library libtarvolink.so does not match. The utility will be closed.");

  // The wrong library under Portlyn's name.
  TTempFolder swapped;
  fs::copy_file(fs::path(TVK_UPDATER_LIB_DIR) / "libtarvolink.so", swapped.Path / "libportlyn.so");
  fs::copy_file(fs::path(TVK_UPDATER_LIB_DIR) / "libtarvolink.so", swapped.Path / "libtarvolink.so");
  EXPECT_EQ(BindDeviceLibraries(swapped.Path, libraries).Message,
            "The library libportlyn.so does not match. The utility will be closed.");
}

TEST(DeviceLibraries, TheDeviceListNeverWritesPastItsCapacity) {
  TTempFolder ports;
  ::setenv("TVK_PORTS_DIR", ports.Path.c_str(), 1);
  std::vector<std::unique_ptr<TPseudoTerminal>> lines;
  for (int n = 1; n <= 5; ++n) {
    lines.push_back(std::make_unique<TPseudoTerminal>());
    ASSERT_TRUE(lines.back()->LinkAs(ports.Path / ("COM" + std::to_string(n))));
  }
  const auto &portlyn = BoundLibraries().Portlyn;
  std::vector<TComDeviceList> all(64);
  int32_t count = -1;
  portlyn.GetComDeviceList(all.data(), static_cast<int32_t>(all.size()), &count);
  ASSERT_GE(count, 5);
  // The port folder's links come last, in their order, as whole paths.
  for (int n = 1; n <= 5; ++n)
    EXPECT_EQ(std::string(all[static_cast<size_t>(count - 6 + n)].PortName), (ports.Path / ("COM" + std::to_string(n))).string());

  std::vector<TComDeviceList> small(3);
  TComDeviceList guard{};
  std::memset(&guard, 0x5A, sizeof guard);
  small.push_back(guard);
  int32_t few = -1;
  portlyn.GetComDeviceList(small.data(), 3, &few);
  EXPECT_EQ(few, 3);
  EXPECT_EQ(std::memcmp(&small[3], &guard, sizeof guard), 0) << "wrote past the capacity";
  ::unsetenv("TVK_PORTS_DIR");
}

namespace {
std::atomic<int> LostCalls{0};
void OnLost(void *) { ++LostCalls; }
} // namespace

TEST(DeviceLibraries, ALineThatGoesAwayIsReportedOnce) {
  LostCalls = 0;
  auto sim = std::make_unique<TSimBootloader>();
  sim->Start();
  const auto &lib = BoundLibraries().Tarvolink;
  void *handle = lib.Open(sim->SlavePath().c_str(), 0, 115200, 8, 2, 0, 20, OnLost, nullptr);
  ASSERT_NE(handle, nullptr);
  uint16_t version[2] = {};
  EXPECT_TRUE(lib.ReadInputRegisters(handle, 1, 0x8005, 2, version, 4, 500));
  EXPECT_EQ(version[0], 1);
  sim.reset(); // the device is unplugged
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (LostCalls == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(LostCalls, 1);
  lib.Close(handle);
  EXPECT_EQ(LostCalls, 1);
}

TEST(DeviceLibraries, ALineThatCannotBeOpenedGivesNoHandle) {
  const auto &lib = BoundLibraries().Tarvolink;
  EXPECT_EQ(lib.Open("/nonexistent/tty", 1, 115200, 7, 2, 0, 1000, nullptr, nullptr), nullptr);
  TSimBootloader sim;
  void *first = lib.Open(sim.SlavePath().c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lib.Open(sim.SlavePath().c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr), nullptr)
      << "a line is opened once";
  lib.Close(first);
}

TEST(DeviceLibraries, AnExceptionReplyIsAnsweredAndReportedAsRefused) {
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii ? "ASCII" : "RTU");
    TSimBootloaderSettings s;
    s.Ascii = ascii;
    TUpdaterOnSim on(s);
    ASSERT_NE(on.Handle, nullptr);
    const auto &lib = BoundLibraries().Tarvolink;
    uint8_t code = 0;
    bool echo = true;
    // A data window write outside the bootloader is refused.
    EXPECT_TRUE(lib.WriteSingleCoil(on.Handle, 1, 0x8E03, true, &echo, 500));
    EXPECT_TRUE(lib.GetErrorStatus(on.Handle, &code));
    EXPECT_EQ(code, 2);
    uint8_t bits = 0xFF;
    EXPECT_TRUE(lib.ReadDiscreteInputs(on.Handle, 1, 0x8000, 1, &bits, 1, 500));
    EXPECT_FALSE(lib.GetErrorStatus(on.Handle, &code));
    EXPECT_EQ(bits, 0);
    // Another slave address: no answer at all.
    EXPECT_FALSE(lib.ReadDiscreteInputs(on.Handle, 9, 0x8000, 1, &bits, 1, 100));
  }
}

TEST(DeviceLibraries, EveryBaudRateOfTheWizardOpensTheLine) {
  const auto &lib = BoundLibraries().Tarvolink;
  TSimBootloader sim;
  sim.Start();
  for (uint32_t baud : {600u, 14400u, 115200u, 128000u, 256000u}) {
    SCOPED_TRACE(baud);
    void *handle = lib.Open(sim.SlavePath().c_str(), 0, baud, 8, 2, 0, 20, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    uint16_t version[2] = {};
    EXPECT_TRUE(lib.ReadInputRegisters(handle, 1, 0x8005, 2, version, 4, 1000));
    lib.Close(handle);
  }
}

// ---- A client that ended badly -------------------------------------------------------------

namespace {

// The wizard's USB link: ASCII, 115200 baud, 7E1.
void *OpenUsbLink(const TDeviceLibraries &libraries, const std::string &path) {
  return libraries.Tarvolink.Open(path.c_str(), 1, 115200, 7, 2, 0, 1000, nullptr, nullptr);
}

} // namespace

// An updater killed while it held a pseudo-terminal (SIGTERM or SIGKILL: it never closes)
// leaves the line with the settings its open asked for. The next open asks the same, which
// changes nothing but the character size and parity a pseudo-terminal keeps: it opens all the
// same, on a line nobody resets.
TEST(DeviceLibraries, APseudoTerminalLeftByAKilledUpdaterOpensAgain) {
  const auto &libraries = BoundLibraries();
  TPseudoTerminal pty;
  ASSERT_TRUE(RunAndKill([&] { return OpenUsbLink(libraries, pty.SlavePath()) != nullptr; }));
  void *handle = OpenUsbLink(libraries, pty.SlavePath());
  EXPECT_NE(handle, nullptr) << std::strerror(errno);
  if (handle) libraries.Tarvolink.Close(handle);
}

// And the simulated bootloader serves the next updater as the first, after one killed while it
// held the line.
TEST(DeviceLibraries, TheBootloaderServesTheNextUpdaterAfterOneThatWasKilled) {
#if defined(__SANITIZE_THREAD__)
  // The child forked beside the simulated bootloader's threads starts the library's own, which
  // ThreadSanitizer does not support; the other builds run it.
  GTEST_SKIP() << "threads started after a fork of a threaded process";
#endif
  const auto &libraries = BoundLibraries();
  TSimBootloaderSettings settings;
  settings.Ascii = true;
  TSimBootloader sim(settings);
  sim.Start();
  const unsigned released = sim.LineReleases();
  ASSERT_TRUE(RunAndKill([&] {
    void *handle = OpenUsbLink(libraries, sim.SlavePath());
    uint16_t version[2] = {};
    return handle && libraries.Tarvolink.ReadInputRegisters(handle, 1, 0x8005, 2, version, 4, 1000);
  }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.LineReleases() == released && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(sim.LineReleases(), released);
  void *handle = OpenUsbLink(libraries, sim.SlavePath());
  ASSERT_NE(handle, nullptr) << std::strerror(errno);
  uint16_t version[2] = {};
  EXPECT_TRUE(libraries.Tarvolink.ReadInputRegisters(handle, 1, 0x8005, 2, version, 4, 1000));
  EXPECT_EQ(version[0], 1);
  libraries.Tarvolink.Close(handle);
}
