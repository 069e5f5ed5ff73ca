#pragma once
// A serial device over POSIX termios: exclusive open, raw line settings, waits with poll,
// the queued count, whole writes and the modem-status lines. Works on pseudo-terminals.
#include <cstddef>
#include <cstdint>
#include <string>

enum class TSerialParity { None, Odd, Even, Mark, Space };
enum class TSerialStopBits { One, OneAndHalf, Two };

struct TSerialLineSettings {
  unsigned baud = 115200;
  int dataBits = 8; // 5..8
  TSerialParity parity = TSerialParity::None;
  TSerialStopBits stopBits = TSerialStopBits::One;
};

// Modem-status bits as the link reports them.
inline constexpr uint32_t ModemCTS = 0x10;
inline constexpr uint32_t ModemDSR = 0x20;
inline constexpr uint32_t ModemRING = 0x40;
inline constexpr uint32_t ModemRLSD = 0x80;

enum class TWaitResult { Readable, Timeout, Woken, Failed };

// Whether the device at path (through links) is the slave side of a pseudo-terminal, which keeps
// 8 bits without parity whatever it is asked for.
bool IsPseudoTerminalPath(const std::string &path);

class TSerialDevice {
public:
  TSerialDevice();
  ~TSerialDevice();
  TSerialDevice(const TSerialDevice &) = delete;
  TSerialDevice &operator=(const TSerialDevice &) = delete;

  // Opens the device read-write, non-blocking, exclusive (TIOCEXCL and flock): a second open
  // of the same device fails, even as root.
  bool Open(const std::string &path);
  // Why the last Open failed, as an errno value: the system's reason for the open itself
  // (ENOENT no such device, EACCES or EPERM not permitted, ...), EBUSY for a line another
  // program or another open of this one holds, ENOTTY for what is no terminal. 0 after an Open
  // that succeeded.
  int OpenError() const { return openError_; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsPseudoTerminal() const { return pty_; }

  // Raw mode with the given line format and no flow control. On a pseudo-terminal the
  // character size and parity cannot be set; that is not an error there.
  bool Apply(const TSerialLineSettings &settings);

  // Writes every byte (waiting while the output is full). True when all went out.
  bool Write(const uint8_t *data, size_t count);
  // Waits until bytes are queued, the time-out passes (negative: no time-out) or Wake is called.
  TWaitResult WaitReadable(int timeoutMs);
  // Makes a pending or the next WaitReadable return Woken (from any thread).
  void Wake();
  void ClearWake();
  // Bytes queued for reading, 0 when the query fails.
  size_t QueuedCount() const;
  // Reads up to count bytes without blocking; -1 on failure.
  long Read(uint8_t *data, size_t count);
  // CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80; 0 where the query fails (as on pseudo-terminals).
  uint32_t ModemStatus() const;

  static bool BaudSupported(unsigned baud);

private:
  int fd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  bool pty_ = false;
  int openError_ = 0;
};
