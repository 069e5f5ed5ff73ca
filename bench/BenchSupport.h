#pragma once
// What the link benchmarks share: one real link on a pseudo-terminal with the simulated
// driver pacing at 115200 baud at the other end, and the wire time of a row.
//
// The wire time counts the line's real character size: a pseudo-terminal keeps 8 data bits
// without parity whatever the link asks for, so the line runs 8N1, 10 bits a character (start,
// 8 data, stop), 11,520 characters a second; the simulated driver paces its replies at that rate
// and counts each request's own characters before its reply may start.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/link/OpenLinkPort.h"
#include "MainThreadDispatch.h"
#include "SimDriver.h"
#include "UnitCommonDatas.h"
#include "UnitDeviceDesc.h"
#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"
#include "UnitReadPortThread.h"
#include "UnitSharedObjects.h"

namespace bench {

class TNullLog : public ILogSink {
public:
  void AddLine(TLogKind, const std::string &) override {}
};
class TNullPrompt : public IPrompt {
public:
  void ShowMessage(const std::string &) override {}
  bool AskYesNo(const std::string &) override { return true; }
};
// Keeps only the last sequence result.
class TResultWindow : public IWindowNotifications {
public:
  void ClosePortAndResetUi() override {}
  void RefreshBreakPoints() override {}
  void SetStatePolling(bool) override {}
  void SetStateShapeColor(TColor) override {}
  std::string CommunicationStateCaption() override { return {}; }
  void SetCommunicationStateCaption(const std::string &) override {}
  void ShowCommunicationResult(const std::string &text, TColor) override { Result = text; }
  void SetCommandsTransferredCaption(const std::string &) override {}
  void SetPortConnectedCaption(const std::string &) override {}
  void SetConnectButtonCaption(const std::string &) override {}
  std::string Result;
};

// A program of the given number of instructions of several kinds, the last one END.
inline std::vector<std::string> ProgramLines(int instructions) {
  const char *const body[] = {"LD X0", "AND M5B7", "OUT Y0", "MOV K5@A3 D10B7", "TMR T0 K100", "LDI X1", "CJ P5",
                              "P 5"};
  std::vector<std::string> lines;
  for (int i = 0; i + 1 < instructions; ++i) lines.emplace_back(body[i % std::size(body)]);
  lines.emplace_back("END");
  return lines;
}

inline constexpr unsigned Baud = 115200;
inline constexpr unsigned BitsPerCharacter = 10; // 8N1: start, 8 data bits, stop
inline constexpr double CharactersPerSecond = static_cast<double>(Baud) / BitsPerCharacter;

// Characters on the wire for one row: the request frame and the driver's reply.
inline size_t WireCharacters(const TRWmbrReg &row) {
  uint8_t count = 0;
  const size_t request = BuildModbusAsciiFrame(BuildRowRequest(1, row, count)).size();
  const size_t reply = row.Func <= 4 ? 11 + 2 * (row.Func <= 2 ? (row.Count + 7) / 8 : 2 * row.Count) : 17;
  return request + reply;
}

// Characters on the wire for one request as the driver logged it and the driver's reply to it.
inline size_t WireCharacters(const TSimRequest &r) {
  size_t reply = 17;
  if (r.Function == 1 || r.Function == 2) reply = 11 + 2 * ((r.Count + 7u) / 8u);
  if (r.Function == 3 || r.Function == 4) reply = 11 + 4u * r.Count;
  return r.Frame.size() + reply;
}

// One link on a pseudo-terminal (COM9 in a port folder of its own) with the paced driver of
// the given model at the other end, that model's description current.
struct TBenchLink {
  explicit TBenchLink(const std::string &model) {
    folder = std::filesystem::temp_directory_path() / ("tvk-bench-" + std::to_string(::getpid()));
    setenv("TVK_PORTS_DIR", folder.c_str(), 1);
    sim.LinkAs(folder / "COM9");
    LoadModelImage(sim, model);
    sim.SetPacing(Baud);
    sim.Start();
    common.WriteLog = false;
    devices.LoadDeviceDescriptions();
    for (const TDeviceDescription &d : devices.DeviceDescriptions())
      if (d.Name == model) devices.SetCurrentDevice(d);
    shared = std::make_unique<TSharedObjects>(common, dispatch, log, prompt, window);
    shared->ModBus.SetDeviceDescriptions(&devices);
    readPort = std::make_unique<TReadPortThread>(*shared);
    shared->SerialPort.SetOnRead(readPort->ReceiveHandler());
    OpenLinkPort(shared->SerialPort, 9);
  }
  ~TBenchLink() {
    shared->StopThreads();
    shared->SerialPort.ClosePort();
    dispatch.Drain();
    readPort.reset();
    dispatch.Drain();
    shared.reset();
    sim.Stop();
    std::filesystem::remove_all(folder);
  }

  std::filesystem::path folder;
  TSimDriver sim{1};
  TCommonDatas common;
  TLoopDispatch dispatch;
  TNullLog log;
  TNullPrompt prompt;
  TResultWindow window;
  TDeviceDescriptions devices;
  std::unique_ptr<TSharedObjects> shared;
  std::unique_ptr<TReadPortThread> readPort;
};

} // namespace bench
