// The simulated bootloader as a program (tvk-sim --bootloader).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "PortNames.h"
#include "SimBootloader.h"
#include "SimFirmwareImage.h"
#include "SimUsage.h"
#include "WholeFileWrite.h"

namespace {

// Written only by the SIGINT and SIGTERM handler; volatile sig_atomic_t is the type a handler may
// safely set.
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

// Any bad or missing argument exits with status 2 after the usage text.
int Usage() {
  std::cerr << SimUsageText();
  return 2;
}

bool Number(const std::string &text, long low, long high, long &value) {
  char *end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  // Parses decimal only: the whole text must parse and fall in low..high, so "12x" or an empty
  // text fails.
  return !text.empty() && end && *end == '\0' && value >= low && value <= high;
}

// A coil address, decimal or "0x" hexadecimal.
bool Address(const std::string &text, uint16_t &address) {
  // "0x" alone is not taken as hexadecimal; it parses as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  char *end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
  if (digits.empty() || !end || *end != '\0' || value < 0 || value > 0xFFFF) return false;
  address = static_cast<uint16_t>(value);
  return true;
}

// COIL[,N]: the Nth write of COIL (from 1), every write without N.
bool OffEcho(const std::string &text, std::pair<uint16_t, int> &rule) {
  const auto comma = text.find(',');
  long nth = 0;
  // Without a comma, substr(0, npos) takes the whole text.
  if (!Address(text.substr(0, comma), rule.first)) return false;
  // N must be 1..1000000; leaving it out keeps 0, which matches every write.
  if (comma != std::string::npos && !Number(text.substr(comma + 1), 1, 1000000, nth)) return false;
  rule.second = static_cast<int>(nth);
  return true;
}

bool Version(const std::string &text, uint16_t &major, uint16_t &minor) {
  const auto dot = text.find('.');
  long a = 0, b = 0;
  // Both parts must be 0..65535, so "1.2.3" fails because "2.3" does not parse whole.
  if (dot == std::string::npos || !Number(text.substr(0, dot), 0, 65535, a) || !Number(text.substr(dot + 1), 0, 65535, b))
    return false;
  major = static_cast<uint16_t>(a);
  minor = static_cast<uint16_t>(b);
  return true;
}

} // namespace

int SimBootloaderMain(int argc, char **argv) {
  TSimBootloaderSettings s;
  long port = 0, slave = 1, pace = 0;
  std::string imageFile;
  std::vector<std::pair<uint16_t, int>> offEchoes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bootloader") continue;
    if (arg == "--ascii") {
      s.Ascii = true;
      continue;
    }
    if (arg == "--in-boot") {
      s.StartInBoot = true;
      continue;
    }
    // Every option except the two flags takes the next argument, so an option at the end with no
    // value is a usage error.
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    bool ok = true;
    if (arg == "--port") ok = Number(value, FirstPortNumber, LastPortNumber, port);
    else if (arg == "--slave") ok = Number(value, 1, 247, slave);
    else if (arg == "--pace") ok = Number(value, 0, 4000000, pace);
    else if (arg == "--hw") ok = Version(value, s.HardwareMajor, s.HardwareMinor);
    else if (arg == "--fw") ok = Version(value, s.FirmwareMajor, s.FirmwareMinor);
    else if (arg == "--boot-version") ok = Version(value, s.BootMajor, s.BootMinor);
    else if (arg == "--off-echo") ok = OffEcho(value, offEchoes.emplace_back());
    else if (arg == "--image") ok = !value.empty();
    else ok = false;
    // A failed --off-echo parse also leaves its pair in offEchoes, but the return here means it is
    // never used.
    if (!ok) return Usage();
    if (arg == "--image") imageFile = value;
  }
  // Without --port, port keeps 0 and the program stops with the usage text.
  if (port == 0) return Usage();
  s.Slave = static_cast<uint8_t>(slave);
  s.PaceBaud = static_cast<unsigned>(pace);

  // The image first: once the port is there, so is an image it takes.
  if (!imageFile.empty()) {
    const auto image = SimFirmwareImage(s);
    const std::string failed =
        WriteWholeFile(imageFile, std::string_view(reinterpret_cast<const char *>(image.data()), image.size()));
    if (!failed.empty()) {
      std::cerr << "tvk-sim: cannot write the image " << imageFile << ": " << failed << '\n';
      return 1;
    }
    const TSimImageVersion firmware = SimImageFirmware(s);
    std::cout << "tvk-sim: firmware image " << imageFile << " (hardware " << s.HardwareMajor << "." << s.HardwareMinor
              << ", firmware " << firmware.Major << "." << firmware.Minor << ")" << std::endl;
  }

  TSimBootloader boot(s);
  if (!boot.IsOpen()) {
    std::cerr << "tvk-sim: cannot open a pseudo-terminal\n";
    return 1;
  }
  const auto link = PortsFolder() / ("COM" + std::to_string(port));
  if (!boot.LinkAs(link)) {
    std::cerr << "tvk-sim: cannot make the link " << link << '\n';
    return 1;
  }
  // The rules are added before Start, so no request is served without them.
  for (const auto &[coil, nth] : offEchoes) boot.OffEchoOfCoil(coil, nth);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  boot.Start();
  std::cout << "tvk-sim: bootloader (Modbus " << (s.Ascii ? "ASCII" : "RTU") << ", slave " << slave << ", hardware "
            << s.HardwareMajor << "." << s.HardwareMinor << ") on COM" << port << " = " << link.string() << " -> "
            << boot.SlavePath() << std::endl;
  while (!Stop) ::pause();
  boot.Stop();
  return 0;
}
