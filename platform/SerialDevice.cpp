/*
 * Wraps one POSIX terminal line for the simulated driver and tests. Open takes the line
 * exclusively, through the TIOCGEXCL check, flock and TIOCEXCL, and Close undoes them. Apply sets
 * raw mode with the wanted format and, on a real device, reads the format back to confirm it. Read
 * and Write never block on the line: Write waits for room with poll, and Read returns 0 when
 * nothing is queued. A non-blocking pipe made in the constructor lets Wake, from any thread, end a
 * WaitReadable; Open empties that pipe.
 */
#include "SerialDevice.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TBaudRow {
  unsigned baud;
  speed_t code;
};

// Only these twelve rates are accepted by Apply and BaudSupported; any other rate is refused
// rather than rounded.
constexpr TBaudRow BaudCodes[] = {
    {110, B110},       {300, B300},       {600, B600},     {1200, B1200},   {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400}, {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

// Linear search; code is left untouched when the rate is not in the table.
bool FindBaud(unsigned baud, speed_t &code) {
  for (const auto &row : BaudCodes) {
    if (row.baud == baud) {
      code = row.code;
      return true;
    }
  }
  return false;
}

// Any value other than 5, 6 or 7 gives CS8, so 0 or 9 silently become 8 data bits.
tcflag_t CharacterSize(int dataBits) {
  switch (dataBits) {
  case 5: return CS5;
  case 6: return CS6;
  case 7: return CS7;
  default: return CS8;
  }
}

// The slave side of a pseudo-terminal lives in /dev/pts.
bool IsPtyName(const char *name) { return std::strncmp(name, "/dev/pts/", 9) == 0; }

// ttyname_r fails for a descriptor that is no terminal, which gives false.
bool IsPty(int fd) {
  char name[256] = {};
  return ttyname_r(fd, name, sizeof name) == 0 && IsPtyName(name);
}

// Makes the open line this program's alone: 0, or why not. A line that another program holds
// in exclusive mode is never taken, even where the open itself went through (a privileged user
// passes TIOCEXCL).
int TakeExclusively(int fd) {
  // The isatty check comes first, so a regular file gets ENOTTY rather than whatever the TIOCGEXCL
  // ioctl would report.
  if (!isatty(fd)) return ENOTTY;
  int heldExclusively = 0;
  if (ioctl(fd, TIOCGEXCL, &heldExclusively) != 0) return errno;
  if (heldExclusively != 0) return EBUSY;
  // The lock is held by another open of the line: busy as well.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
  // Exclusive mode is set only after both checks pass, so a refused line is left as another holder
  // set it.
  if (ioctl(fd, TIOCEXCL) != 0) return errno;
  return 0;
}

} // namespace

// Both ends are non-blocking, so Wake never stalls on a full pipe and ClearWake's read loop stops
// once the pipe is empty. If pipe2 fails, both stay -1 and waits simply cannot be woken.
TSerialDevice::TSerialDevice() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
}

TSerialDevice::~TSerialDevice() {
  Close();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

// realpath follows links, so a port-folder link such as COM12 that leads to /dev/pts/3 counts; a
// path that does not resolve gives false.
bool IsPseudoTerminalPath(const std::string &path) {
  char name[PATH_MAX] = {};
  return ::realpath(path.c_str(), name) && IsPtyName(name);
}

bool TSerialDevice::BaudSupported(unsigned baud) {
  speed_t code;
  return FindBaud(baud, code);
}

bool TSerialDevice::Open(const std::string &path) {
  // A second Open while open returns true without touching the line or openError_.
  if (fd_ >= 0) return true;
  // O_NOCTTY keeps the line from becoming the controlling terminal; O_NONBLOCK lets the open
  // return without waiting for the modem lines and makes later reads return at once.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    openError_ = errno;
    return false;
  }
  // On any refusal the descriptor is closed here, so no lock or exclusive mode outlives the failed
  // Open.
  openError_ = TakeExclusively(fd);
  if (openError_ != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  pty_ = IsPty(fd);
  // A wake left from before this open would otherwise make the first WaitReadable return Woken at
  // once.
  ClearWake();
  return true;
}

void TSerialDevice::Close() {
  if (fd_ < 0) return;
  // Exclusive mode was set by this program's open, which refuses a line held by another.
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  pty_ = false;
}

bool TSerialDevice::Apply(const TSerialLineSettings &settings) {
  if (fd_ < 0) return false;
  speed_t speed;
  if (!FindBaud(settings.baud, speed)) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  // cfmakeraw turns off echo, line editing and character translation; CLOCAL ignores the modem
  // lines and CREAD enables the receiver.
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits);
  switch (settings.parity) {
  case TSerialParity::None: break;
  case TSerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
  case TSerialParity::Even: tio.c_cflag |= PARENB; break;
  case TSerialParity::Mark: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
  case TSerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
  }
  // OneAndHalf and Two both map to CSTOPB, since termios has only one or two stop bits.
  if (settings.stopBits != TSerialStopBits::One) tio.c_cflag |= CSTOPB;
  // With INPCK off, parity is not checked on input; XON/XOFF is off here and CRTSCTS was cleared
  // above, so there is no flow control of either kind.
  tio.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  // VMIN 0 and VTIME 0 make a read return at once with whatever is queued.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
    // A pseudo-terminal keeps 8 bits without parity and refuses a repeated request.
    return pty_ && errno == EINVAL;
  }
  // A pseudo-terminal keeps its own format, so reading it back would not match and is skipped.
  if (pty_) return true;
  termios check{};
  if (tcgetattr(fd_, &check) != 0) return false;
  const tcflag_t mask = CSIZE | PARENB | PARODD | CSTOPB;
  // A driver that accepts tcsetattr but keeps another size, parity, stop bits or output speed
  // fails Apply here.
  if ((check.c_cflag & mask) != (tio.c_cflag & mask) || cfgetospeed(&check) != speed) return false;
  int rts = TIOCM_RTS;
  // RTS is raised for the device; a failure of this ioctl does not fail Apply.
  ioctl(fd_, TIOCMBIS, &rts);
  return true;
}

// Loops over partial writes. On EAGAIN it waits up to one second for room; a poll time-out or
// error, a write of 0 or any other error returns false.
bool TSerialDevice::Write(const uint8_t *data, size_t count) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Wake bytes are not consumed here, so every call keeps returning Woken until ClearWake. The wake
// is checked before data, and POLLIN before POLLHUP, so bytes still queued after a hang-up can be
// read first.
TWaitResult TSerialDevice::WaitReadable(int timeoutMs) {
  if (fd_ < 0) return TWaitResult::Failed;
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, wakeRead_ >= 0 ? 2 : 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return TWaitResult::Failed;
    if (n == 0) return TWaitResult::Timeout;
    if (wakeRead_ >= 0 && (p[1].revents & POLLIN)) return TWaitResult::Woken;
    if (p[0].revents & (POLLERR | POLLNVAL)) return TWaitResult::Failed;
    if (p[0].revents & POLLIN) return TWaitResult::Readable;
    if (p[0].revents & POLLHUP) return TWaitResult::Failed;
  }
}

// A failed write, such as EAGAIN on a full pipe, is ignored: a full pipe already holds a pending
// wake.
void TSerialDevice::Wake() {
  if (wakeWrite_ < 0) return;
  const char b = 1;
  [[maybe_unused]] const auto n = ::write(wakeWrite_, &b, 1);
}

void TSerialDevice::ClearWake() {
  if (wakeRead_ < 0) return;
  char buf[64];
  while (::read(wakeRead_, buf, sizeof buf) > 0) {
  }
}

size_t TSerialDevice::QueuedCount() const {
  if (fd_ < 0) return 0;
  int queued = 0;
  // FIONREAD gives the count of bytes waiting; a failed query and a negative answer both give 0.
  if (ioctl(fd_, FIONREAD, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

long TSerialDevice::Read(uint8_t *data, size_t count) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, data, count);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means nothing is queued, so 0 here is no error. Any other failure returns -1 from
    // read.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return static_cast<long>(n);
  }
}

uint32_t TSerialDevice::ModemStatus() const {
  if (fd_ < 0) return 0;
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return 0;
  uint32_t status = 0;
  // The termios bits are renamed to the link's fixed bits; carrier detect (TIOCM_CAR) is reported
  // as RLSD.
  if (bits & TIOCM_CTS) status |= ModemCTS;
  if (bits & TIOCM_DSR) status |= ModemDSR;
  if (bits & TIOCM_RNG) status |= ModemRING;
  if (bits & TIOCM_CAR) status |= ModemRLSD;
  return status;
}
