#pragma once
// The master side of a pseudo-terminal pair, for the simulated driver and the tests: the
// slave side is a serial device that the application opens by path or through a port link.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <termios.h>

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

  // The slave side's openers, as a real adapter's driver sees them: readable when one closed it
  // (-1 when that cannot be followed). TakeOpenerChanges then reads what happened;
  // once the last opener has closed it, the line is let go as an adapter's is at its last
  // close: exclusive mode (TIOCEXCL) off and the line settings back at the pair's own, so the
  // next opener finds it as the first did, whatever the last one left or however it ended.
  // True when the line was let go (a line left as it was needs nothing).
  int OpenersFd() const { return openers_; }
  bool TakeOpenerChanges();
  // How often a line left otherwise has been let go so far (any thread).
  unsigned Releases() const;

private:
  void WatchOpeners();
  // Whether a file other than keepSlave_ is open on the slave side.
  bool OpenElsewhere() const;
  // Whether the line is as the pair made it: not exclusive, its own settings.
  bool AsLeft() const;

  int master_ = -1;
  int keepSlave_ = -1; // keeps the slave side from hanging up while nobody has it open
  termios slaveSettings_{}; // the slave side's own line settings, as the pair made them
  int openers_ = -1;        // inotify of the slave side's closes
  std::string slavePath_;
  std::filesystem::path link_;
  std::string lastError_;
  mutable std::mutex releaseLock_;
  unsigned releases_ = 0;
};
