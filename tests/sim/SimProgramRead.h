#pragma once
// The simulated driver's program read mode, and programs given to it as instruction-list text.
//
// Read mode (coil 0xF005 = 0, program chosen by coil 0xF006): the application writes the first
// line (register 0xF100) and the number of lines (register 0xF400), then switches coil 0xF007
// on. The driver copies those lines of the stored program, as far as the program goes, into its
// sector window (registers 0xF401..0xF4FF, 34 bytes a line), reports the lines it copied in
// register 0xF400, and its memory reads busy for a while. A line goes into the window as
//   code word, then four slots of: value bits 15..0, value bits 31..16, index number,
//   index letter, operand letter, each as the stored line holds it (a label's number has no
//   letter, as the upload writes it).
//
// The programs the driver holds are the 42-byte lines of TSimProgramMemory: what an upload
// wrote, or a program text the driver assembles with its own small instruction table.
//
// Fault switches: a short sector reply (one register less than asked for), a wrong lines count,
// a memory that stays busy after a packet start, silence from the k-th packet start on.
//
// The driver calls AfterWrite, BeforeRead, ReplyRegisters and Silent with its image lock held.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SimProgramMemory.h"

class TSimDriver;

class TSimProgramRead {
public:
  static constexpr uint16_t PacketStartCoil = 0xF007;
  static constexpr uint16_t LinesCountRegister = 0xF400;
  static constexpr uint16_t SectorFirst = 0xF401;
  static constexpr uint16_t SectorLast = 0xF4FF;
  static constexpr size_t RecordSize = 34;

  explicit TSimProgramRead(TSimProgramMemory &memory) : Memory_(memory) {}

  // ---- The test side ----

  // Packet starts served since the start.
  int PacketsStarted() const;
  // After every packet start the memory reads busy this many times (0: never seen busy).
  void SetBusyReads(int reads);
  // Sector reads answer with one register less than asked for (true), or normally.
  void SetShortSectorReply(bool on);
  // The lines count register reports this value instead of the lines copied.
  void SetWrongLinesCount(std::optional<uint16_t> count);
  // The memory stays busy from the next packet start on.
  void SetRomBusyForever(bool on);
  // From the k-th packet start on (1 = the first) the driver answers nothing; 0 switches it off.
  void SetSilentFromPacket(int k);

  // The record of one stored 42-byte line as read mode puts it into the window.
  static std::vector<uint8_t> RecordOf(const std::vector<uint8_t> &line);

  // ---- The driver side (image lock held) ----

  void AfterWrite(TSimImageSpaces &image, TSimSpace space, uint16_t first, uint16_t count);
  void BeforeRead(TSimImageSpaces &image, TSimSpace space, uint16_t address);
  // The registers a read of count registers from first answers with.
  uint16_t ReplyRegisters(uint8_t function, uint16_t first, uint16_t count) const;
  // The driver answers nothing at all.
  bool Silent() const;

private:
  void StartPacket(TSimImageSpaces &image);

  TSimProgramMemory &Memory_;
  mutable std::mutex Lock_;
  int Packets_ = 0;
  int BusyReads_ = 0;
  int BusyLeft_ = 0;
  bool ShowingBusy_ = false;
  bool ShortSector_ = false;
  std::optional<uint16_t> WrongCount_;
  bool BusyForever_ = false;
  bool Stuck_ = false;
  int SilentFrom_ = 0;
};

// ---- Programs as text ----------------------------------------------------------------------------

// One instruction-list line in the driver's own encoding (42 bytes); nothing for a line the
// driver's table does not know or cannot read. Blank lines and comments are not lines.
std::optional<std::vector<uint8_t>> SimAssembleLine(const std::string &line);
// Whether the line holds an instruction (not blank, not only a "//" or ";" comment).
bool SimIsInstructionLine(const std::string &line);
// Puts the program's instruction lines into the driver's memory from line 0 on (the program is
// replaced) and makes it readable. False and the number of the first bad line (from 1) in
// badLine when a line does not assemble; nothing is changed then.
bool LoadSimProgram(TSimDriver &driver, TSimProgram program, const std::vector<std::string> &lines, int &badLine);
// The same from a text file.
bool LoadSimProgramFile(TSimDriver &driver, TSimProgram program, const std::string &path, std::string &error);

// A read-mode fault switch as command-line text: "short-sector", "lines-count=N", "rom-busy" or
// "silent-from=K". False (and error says why) for any other text.
bool ApplySimReadFault(TSimProgramRead &read, const std::string &text, std::string &error);
