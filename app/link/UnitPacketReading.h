#pragma once
// The program read-back: TPacketReadThread puts the driver into program-read mode ("part 1"),
// then reads the program packet by packet ("part 2": the driver copies up to 15 lines into its
// sector window, which is read in blocks), decodes every packet and has the main thread list
// the program with its counts and result.
//
// The thread never touches a window: what it shows goes through IReadBackView on the main
// thread (blocking calls, and a posted progress count). Log lines go straight to the log.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ReadBackView.h"
#include "UnitCommonTypes.h"
#include "UnitSharedObjects.h"

class TFastReadingProcess;
class TRWRegistersThread;
struct TDeviceDescription;

inline constexpr const char *LabelReadPart1 = "FastReadProgFromController2 - part 1 ";
inline constexpr const char *LabelReadPart2 = "FastReadProgFromController2 - part 2 ";

// The listing of a finished read-back: the two comment lines when the last block stored
// nothing, every decoded instruction, in debug mode one values line per instruction, and for
// result 1 the totals.
TReadProgramListing BuildReadProgramListing(const TFastReadingProcess &reading, bool readBackDataStored,
                                            bool debugMode);

// Hooks the read-back's part of the reply dispatch into the Modbus device state.
void BindReadBackHooks(TSharedObjects &shared);

class TPacketReadThread : public TLinkThread {
public:
  // Starts a read-back of the main or the service program for the slave address and makes it
  // PacketReadThread; nothing (and nullptr) while one runs. Main thread.
  static std::shared_ptr<TPacketReadThread> Create(TSharedObjects &shared, IReadBackView &view, bool serviceProgram,
                                                   uint8_t slave);
  // The port is about to close under a running read-back (the end of a connection that the
  // user did not end): the sequence it waits for ends now, no further one is started, and the
  // read-back ends with its result line as after any failed packet. Before the port is closed.
  // The user's end of a connection ends a read-back quietly, as it ends every link thread.
  static void EndRunningForClosingPort(TSharedObjects &shared);
  // Whether a read-back thread runs (PacketReadThread set).
  static bool Running(TSharedObjects &shared);
  // Told that the port closes, it ends by itself once its sequence has, with its result line.
  bool EndsWithItsConnection() const override { return !PortClosing_.load(); }

  // Fields in the original order.
  const int32_t BlockRegisters; // registers of one sector read, 1..123
  std::string LogText;
  const bool ServiceProgram;
  const int32_t IdleWait; // ms
  const int32_t RowWait;  // ms, per request row
  const uint8_t SlaveId;

protected:
  void Execute() override;
  void Done() override;

private:
  // PortClosing: not submitted, or no longer waited for, because the port is closing.
  enum class TWait { Ended, Refused, PortClosing, TimedOut, Stopped };

  TPacketReadThread(TSharedObjects &shared, IReadBackView &view, bool serviceProgram, uint8_t slave);

  void FastReadProgFromController2();
  bool Stopping() const;
  void LogLine(const std::string &text);
  void SetReadingState(bool reading);
  void SetReadResult(uint8_t code);
  void ShowReadProgram();
  // Submits the rows as a command and waits for that sequence to end; failed tells whether it
  // ended with an error or could not be submitted.
  TWait RunSequence(const TRegistersArray &rows, const std::string &label, bool &failed);
  bool BuildPart1(const TDeviceDescription &device, TRegistersArray &rows) const;
  bool BuildPart2(const TDeviceDescription &device, TRegistersArray &rows) const;

  IReadBackView &View_;
  std::atomic<bool> PortClosing_{false};
};
