#pragma once
// The program read-back's state and buffer (TFastReadingProcess, one per ModBus: FastReading),
// the storing of the driver's sector replies and the decoder of the 34-byte read-back
// instruction record.
//
// A read-back record (one program line, 17 registers, each high byte first):
//   bytes 0-1    instruction code word
//   bytes 2..33  four operand slots of 8 bytes:
//                  0-1 value bits 15..0, 2-3 value bits 31..16, 4-5 index register number,
//                  6 index register letter ("A", "B" or 0), 7 operand type letter (0: unused;
//                  the first unused slot ends the operands)
//
// The reply dispatcher (main thread) stores into the buffer while a read-back runs; the
// read-back thread decodes it after the sequence that read it has ended. The buffer and the
// decoded program are guarded by a lock; the counters are atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "UnitDebugRecords.h"

struct TDeviceDescription;
struct TDispatchedReply;

// Result codes of a read-back.
enum : uint8_t {
  ReadResultNone = 0,
  ReadResultSuccess = 1,
  ReadResultNoEnd = 2,
  ReadResultBadInstruction = 3,
  ReadResultProtected = 4,
  ReadResultNoData = 5,
};

inline constexpr size_t ReadBackSlotSize = 8;
inline constexpr size_t ReadBackSlotCount = 4;

// The comment line a result code adds to the listing; empty for 0 and 1.
std::string ReadResultLine(uint8_t code);

// What the decoder says of one record.
struct TDecodeOutcome {
  bool Decoded = false; // the record is a known instruction with valid operands
  bool IsEnd = false;   // its code word is the END code
};

// Decodes one record of recordSize bytes (34 for every model) against the table. Only the
// operand letters of the instruction set and the index letters A and B are accepted, and a
// label's slot may also carry no letter (as the upload writes it); any other byte fails the
// decode. On a failure instruction holds what was decoded so far ("Unknown"
// when the code word is not in the table).
TDecodeOutcome DecodeReadBackRecord(const TInstructionTable &table, uint16_t endCode, size_t recordSize,
                                    std::span<const uint8_t> data, TDebugInstruction &instruction);
// The decoder as the device descriptions carry it (DecodeProgramInstruction): 34-byte records
// against the published instruction table; true when decoded.
bool DecodeInstruction(TDebugInstruction &instruction, std::span<const uint8_t> data);

class TFastReadingProcess {
public:
  TFastReadingProcess() = default;
  TFastReadingProcess(const TFastReadingProcess &) = delete;
  TFastReadingProcess &operator=(const TFastReadingProcess &) = delete;

  // Empties the decoded program; when the device has the sector registers, sizes the buffer
  // to the sector window (510 bytes), all 0, and resets every counter and Reading.
  void ResetReading(const TDeviceDescription &device);

  // ---- The reply dispatcher's part (main thread) ----

  // A sector reply (slave, function, byte count, data): appended when its function is 3, its
  // byte count fits the bytes it carries and is twice the registers asked for; then
  // ReadBackDataStored is set. Anything else marks the packet as failed.
  void StoreReadBackData(const TDispatchedReply &reply, std::atomic<bool> &readBackDataStored);
  // The packet's line count (READ_PROG_LINES_QTY), taken only while Reading: PacketLines,
  // TotalLines = LinesRead + PacketLines, the buffer emptied.
  void SetPacketLines(uint8_t lines);
  // The protection coil of program 0 (main) or 1 (service), taken while Reading and when that
  // program is being read.
  void SetProtectionState(uint8_t program, uint8_t value);

  // ---- The read-back thread's part ----

  // Empties the buffer and clears the packet's failure mark before a packet is read.
  void BeginPacket();
  // Decodes the current packet: min(PacketLines, whole records in the buffer) records, up to
  // the first END. Each decoded instruction is appended and counted (progress gets the new
  // length of Instructions). False on a record that does not decode; ConvertedCount is the
  // number decoded either way.
  bool ConvertReadData(const TDeviceDescription &device, const std::function<void(int)> &progress);

  std::vector<TDebugInstruction> InstructionsCopy() const;
  size_t InstructionCount() const;
  std::vector<uint8_t> BufferCopy() const;
  bool PacketFailed() const { return PacketFailed_.load(); }

  std::atomic<bool> Reading{false};
  std::atomic<uint8_t> ReadResult{0};
  std::atomic<uint8_t> SelectedProgram{0};
  std::atomic<int32_t> ProtectionState{-1};
  std::atomic<int32_t> LinesRead{0};
  std::atomic<uint8_t> PacketSize{0};
  std::atomic<uint8_t> PacketLines{0};
  std::atomic<int32_t> TotalLines{0};
  std::atomic<uint8_t> ConvertedCount{0};
  std::atomic<bool> EndFound{false};
  std::atomic<int32_t> MaxLines{0};

private:
  mutable std::mutex Lock_;
  std::vector<uint8_t> Buffer_;
  std::vector<TDebugInstruction> Instructions_;
  std::atomic<bool> PacketFailed_{false};
};
