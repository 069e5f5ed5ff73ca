#pragma once
// The master side of a pseudo-terminal pair, for the simulated driver and the tests: the
// slave side is a serial device that the application opens by path or through a port link.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class TPseudoTerminal {
public:
  TPseudoTerminal(); // opens a new pair; IsOpen() tells whether that worked
  ~TPseudoTerminal();
  TPseudoTerminal(const TPseudoTerminal &) = delete;
  TPseudoTerminal &operator=(const TPseudoTerminal &) = delete;

  bool IsOpen() const { return master_ >= 0; }
  int MasterFd() const { return master_; }
  const std::string &SlavePath() const { return slavePath_; }

  // Makes link (e.g. <ports>/COM12) point at the slave side; the link is removed again when
  // the pair is destroyed. False when the link cannot be made.
  bool LinkAs(const std::filesystem::path &link);
  // The system's reason for the last failure (opening the pair or making the link).
  const std::string &LastError() const { return lastError_; }

  bool Write(const uint8_t *data, size_t count);
  bool Write(const std::string &text);
  // Writes into the line as an opener of the slave side does, after whatever such an opener
  // wrote before: read from the master side, it follows all of that.
  bool WriteAsSlave(const std::string &text);
  // Reads from the slave side what the master side wrote and nobody took, until the mark has
  // come (true) or timeoutMs passed.
  bool ReadAsSlaveUntil(char mark, int timeoutMs);
  // Reads what is there, waiting up to timeoutMs for the first byte.
  std::string Read(int timeoutMs);

private:
  int master_ = -1;
  int keepSlave_ = -1; // keeps the slave side from hanging up while nobody has it open
  std::string slavePath_;
  std::filesystem::path link_;
  std::string lastError_;
};
