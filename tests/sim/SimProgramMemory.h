#pragma once
// The simulated driver's program memory: the main and the service program, each a store of
// 42-byte instructions by line, written through the driver's program-memory coils and
// registers:
//   coil 0xF005        operation: 1 write, 0 read
//   coil 0xF006        program: 0 main, 1 service
//   coil 0xF003        on: start of the program write (erases the chosen program)
//   register 0xF100    line number of the next instruction
//   registers 0xF300.. the instruction window, 21 registers = 42 bytes, high byte first
//   coil 0xF000        on: store the window as that line
//   coils 0xF001/0xF002 reading protection of the main/service program (0 protected)
//   input 0xF000       program memory busy (1) or idle (0)
//   input 0xF001       RUN (1) or STOP (0): nothing is written in RUN
// A failed erase or store sets the error inputs 0xE000 (any error) and 0xE002 (program memory)
// and the program-memory error code in input register 0xE002. Writing a command coil on starts
// its operation each time; the coil keeps the value written.
//
// The driver calls AfterWrite and BeforeRead with its image lock held; the test side may be
// called from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

enum class TSimSpace;
using TSimImageSpaces = std::map<uint16_t, uint16_t>[4];

enum class TSimProgram : uint8_t { Main = 0, Service = 1 };

class TSimProgramMemory {
public:
  static constexpr uint16_t StoreCoil = 0xF000;
  static constexpr uint16_t MainProtectionCoil = 0xF001;
  static constexpr uint16_t ServiceProtectionCoil = 0xF002;
  static constexpr uint16_t StartWriteCoil = 0xF003;
  static constexpr uint16_t ReadWriteCoil = 0xF005;
  static constexpr uint16_t MainServiceCoil = 0xF006;
  static constexpr uint16_t LineNumberRegister = 0xF100;
  static constexpr uint16_t WindowRegister = 0xF300;
  static constexpr uint16_t WindowRegisters = 21;
  static constexpr uint16_t RomStateInput = 0xF000;
  static constexpr uint16_t RunStopInput = 0xF001;
  static constexpr uint16_t AnyErrorInput = 0xE000;
  static constexpr uint16_t ProgramErrorInput = 0xE002;
  static constexpr uint16_t ProgramErrorCodeRegister = 0xE002;
  static constexpr uint16_t MainProgramLines = 28912;
  static constexpr uint16_t ServiceProgramLines = 1926;
  // Program-memory error codes.
  static constexpr uint16_t ErrorEraseMain = 3;
  static constexpr uint16_t ErrorEraseService = 4;
  static constexpr uint16_t ErrorWriteMain = 5;
  static constexpr uint16_t ErrorWriteService = 6;

  // ---- The test side ----

  // The stored instructions of a program by line.
  std::map<uint16_t, std::vector<uint8_t>> Lines(TSimProgram program) const;
  std::optional<std::vector<uint8_t>> Line(TSimProgram program, uint16_t line) const;
  // Program writes started (coil 0xF003 taken) and instructions stored, since the start.
  int WritesStarted() const;
  int Stores() const;
  // After every start of a write and every store the busy input reads 1 for this many reads
  // before it reads 0 again (0, the default: the memory is never seen busy).
  void SetBusyReads(int reads);
  // Reads of the busy input that found the memory busy.
  int BusyReadsServed() const;
  // The store of that line of that program fails with the write error (once).
  void FailStoreOf(TSimProgram program, uint16_t line);
  // Puts an instruction into a program as if it had been uploaded.
  void Put(TSimProgram program, uint16_t line, std::vector<uint8_t> bytes);
  // Removes every instruction of a program.
  void Clear(TSimProgram program);

  // ---- The driver side (image lock held) ----

  // After the driver executed a write of count coils or holding registers from first.
  void AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count);
  // Before the driver reads one address of its image.
  void BeforeRead(TSimImageSpaces &image, TSimSpace space, uint16_t address);

private:
  void StartWrite(TSimImageSpaces &image);
  void Store(TSimImageSpaces &image);
  void ReportError(TSimImageSpaces &image, uint16_t code);
  void BecomeBusy();

  mutable std::mutex Lock_;
  std::map<uint16_t, std::vector<uint8_t>> Programs_[2];
  bool Writing_[2] = {false, false}; // a write of the program was started
  std::set<std::pair<int, uint16_t>> FailingStores_;
  int BusyReads_ = 0;
  int BusyLeft_ = 0;
  bool ShowingBusy_ = false; // the busy input was set by this memory
  int BusyServed_ = 0;
  int WritesStarted_ = 0;
  int Stores_ = 0;
};
