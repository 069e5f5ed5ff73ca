// tvk-sim: the simulated driver as a program. It links COM<port> in the port folder
// ($TVK_PORTS_DIR) to its side of a pseudo-terminal and serves until it is stopped.
//
//   tvk-sim --port N [--slave ID] [--model NAME] [--pace BAUD] [--run 0|1] [--debug-run 0|1]
//           [--motion 0|1] [--program FILE] [--service-program FILE] [--fault SPEC]...
//           [--read-fault SPEC]...
//   tvk-sim --bootloader --port N [--ascii] ...   (the simulated bootloader, SimBootloader.h)
//   tvk-sim --help                                (every option, SimUsage.cpp)
//
// NAME is "base" (the default: every register 0) or a driver model: "KOVA-Tovi ver.2",
// "KOVA-Tovi ver.3", "KOVA-Brenn", "KOVA-Cosk", or "unknown-hw" and "old-firmware" for a driver
// the application must refuse. --run 1 puts the driver into RUN (it starts in STOP); --debug-run 1
// turns it to RUN while it debugs its program (and back to STOP after); --motion 1
// switches its motion model on, so that motion commands move the motor. --program and
// --service-program give the main and the service program as instruction-list text files, which
// the driver assembles with its own instruction table and holds as if they had been uploaded;
// --read-fault short-sector, lines-count=N, rom-busy or silent-from=K spoils their read-back.
// --fault makes the driver misbehave as the tests' fault switches do (SimFaultOption.h), for
// example --fault late,address=0x8003,delay=200,times=-1. A COM<n> link left behind by a run
// that was killed is replaced; a second tvk-sim on the same port is refused. At the last close of
// the line, also by a client that was killed, the line is let go as a real adapter's is:
// exclusive mode off, its own line settings back.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "PortNames.h"
#include "SimBootloader.h"
#include "SimDriver.h"
#include "SimFaultOption.h"
#include "SimPortClaim.h"
#include "SimUsage.h"
#include "SimMotion.h"

namespace {

volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) { Stop = 1; }

int Usage() {
  std::cerr << SimUsageText();
  return 2;
}

bool ParseNumber(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  value = std::strtol(text, &end, 10);
  return end && *end == '\0' && end != text && value >= low && value <= high;
}

} // namespace

int main(int argc, char **argv) {
  if (SimHelpAsked(argc, argv)) {
    std::cout << SimUsageText();
    return 0;
  }
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--bootloader") return SimBootloaderMain(argc, argv);
  long port = 0, slave = 1, pace = 0, run = 0, motion = 0, debugRun = 0;
  std::string model = "base";
  std::string mainProgram, serviceProgram;
  std::vector<TSimFault> faults;
  std::vector<std::string> readFaults;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char *value = argv[++i];
    if (arg == "--port") {
      if (!ParseNumber(value, FirstPortNumber, LastPortNumber, port)) return Usage();
    } else if (arg == "--slave") {
      if (!ParseNumber(value, 1, 255, slave)) return Usage();
    } else if (arg == "--pace") {
      if (!ParseNumber(value, 0, 4000000, pace)) return Usage();
    } else if (arg == "--run") {
      if (!ParseNumber(value, 0, 1, run)) return Usage();
    } else if (arg == "--debug-run") {
      if (!ParseNumber(value, 0, 1, debugRun)) return Usage();
    } else if (arg == "--motion") {
      if (!ParseNumber(value, 0, 1, motion)) return Usage();
    } else if (arg == "--model") {
      model = value;
    } else if (arg == "--program") {
      mainProgram = value;
    } else if (arg == "--service-program") {
      serviceProgram = value;
    } else if (arg == "--read-fault") {
      readFaults.push_back(value);
    } else if (arg == "--fault") {
      std::string error;
      const auto fault = ParseSimFault(value, error);
      if (!fault) {
        std::cerr << "tvk-sim: " << error << "; kinds:";
        for (const auto &name : SimFaultKindNames()) std::cerr << ' ' << name;
        std::cerr << '\n';
        return 2;
      }
      faults.push_back(*fault);
    } else {
      return Usage();
    }
  }
  if (port == 0) return Usage();

  TSimDriver driver(static_cast<uint8_t>(slave));
  if (!driver.IsOpen()) {
    std::cerr << "tvk-sim: cannot open a pseudo-terminal: " << driver.LineError() << '\n';
    return 1;
  }
  if (!LoadModelImage(driver, model)) {
    std::cerr << "tvk-sim: unknown model \"" << model << "\"; known:";
    for (const auto &name : SimModelNames()) std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
  }
  const auto link = PortsFolder() / ("COM" + std::to_string(port));
  const TSimPortClaim claim(PortsFolder(), static_cast<int>(port)); // held until the process ends
  if (!claim.Held()) {
    std::cerr << "tvk-sim: " << claim.Refusal() << '\n';
    return 1;
  }
  if (!driver.LinkAs(link)) {
    std::cerr << "tvk-sim: cannot make the link " << link << ": " << driver.LineError() << '\n';
    return 1;
  }
  for (const TSimFault &fault : faults) driver.AddFault(fault);
  for (const std::string &readFault : readFaults) {
    std::string error;
    if (!ApplySimReadFault(driver.ProgramRead(), readFault, error)) {
      std::cerr << "tvk-sim: " << error << '\n';
      return 2;
    }
  }
  for (const auto &[path, program] : {std::pair{mainProgram, TSimProgram::Main}, std::pair{serviceProgram, TSimProgram::Service}}) {
    std::string error;
    if (!path.empty() && !LoadSimProgramFile(driver, program, path, error)) {
      std::cerr << "tvk-sim: " << error << '\n';
      return 2;
    }
  }
  driver.SetPacing(static_cast<unsigned>(pace));
  if (run) SetSimRunState(driver, true);
  if (motion) driver.EnableMotion();
  driver.Debug().SetRunWhileDebugging(debugRun != 0);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  driver.Start();
  std::cout << "tvk-sim: serving slave " << slave << " (model " << model << ") on COM" << port << " = " << link.string()
            << " -> " << driver.SlavePath() << std::endl;
  while (!Stop) ::pause();
  driver.Stop();
  return 0;
}
