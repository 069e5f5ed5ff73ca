#pragma once
// The debug polling thread: while the debugger page is in use it reads, cycle after cycle, the
// driver's run state, debug state, suspension and current instruction; while the program runs
// under the debugger, the values and signals of the current instruction's operands (once per
// suspension or change) and of the watched operands; then the model's status registers. Every
// read is a read sequence of its own; the replies reach TDebug through the reply dispatch.
//
// It never waits for the main thread: the page refresh and its error lines are posted. It
// never sleeps or waits holding DebugReadLock. Told to end (Terminate), it leaves any sleep or
// wait at once: each one waits on an event that its own work or the end sets.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Event.h"
#include "UnitCommonTypes.h"
#include "UnitDebugRecords.h"
#include "UnitSharedObjects.h"

class TDebug;
class TRWRegistersThread;

inline constexpr const char *LabelDebugMainRequests = "DebugReadThread - main requests";
inline constexpr const char *LabelDebugInstrOperands = "DebugReadThread - read instr operands";
inline constexpr const char *LabelDebugWatchedOperands = "DebugReadThread - read additional operands";
inline constexpr const char *LabelDebugAdditionalRequests = "DebugReadThread - AdditionalRequestsArray";
inline constexpr const char *MsgOperandTimeout = "Operand reading failed - timeout error";
inline constexpr const char *MsgOperandError = "Error - operand reading failed";
// Pause after a completed status read.
inline constexpr int32_t DebugStatusPause = 200;

class TDebugReadThread : public TLinkThread {
public:
  // Creates and starts the thread for the slave address. The caller holds ThreadLock.
  static std::shared_ptr<TDebugReadThread> Create(TSharedObjects &shared, TDebug &debug, uint8_t slave);

  // The read rows of one operand: size, type, number, request, error, then the value (when the
  // type has one) and the signal (when it has one). Empty for a type with neither.
  static TRegistersArray OperandRows(const TDeviceDescription &device, const TDebugOperand &operand, bool is32Bit);

  // Fields in the original order.
  std::string LogText;
  const TRegistersArray MainRequests;
  const TRegistersArray AdditionalRequests;
  const int32_t CycleDelay; // ms
  const int32_t FrameWait;  // ms
  const bool LogErrors;
  const uint8_t SlaveId;

protected:
  void Execute() override;
  void Done() override;

private:
  enum class TRun { Ended, NotStarted, TimedOut, Stopped };

  TDebugReadThread(TSharedObjects &shared, TDebug &debug, uint8_t slave, TRegistersArray mainRequests,
                   TRegistersArray additional);

  bool Stopping() const;
  // Sleeps ms; false when stopping (an end request cuts it short).
  bool Sleep(int32_t ms) const;
  // A command is pending or a sequence runs.
  bool LinkBusy() const;
  // Waits for the event at most ms; false when not set or stopping (an end request cuts it short).
  bool WaitEvent(const TEvent &event, int32_t ms) const;
  // Waits for EventSequenceIdle at most CycleDelay ms, and once more as long.
  bool WaitForIdle() const;
  // Starts a read sequence when the link is free (one step under RequestLock) and waits for its
  // end at most rows x CycleDelay ms, and once more as long.
  TRun RunRead(const TRegistersArray &rows, const char *label);
  // One operand: selects it as the one being read, reads it; false when it failed.
  bool ReadOperand(const TDebugOperand &operand, bool is32Bit, bool instruction, int32_t index);
  void ReadInstructionOperands(bool &failed);
  void ReadWatchedOperands(bool &failed);
  void ReportError(const std::string &text);
  void SyncUpdateDebugPage();

  TDebug &Debug_;
  std::string LastReported_; // the error line last added; the same one is not added again
};
