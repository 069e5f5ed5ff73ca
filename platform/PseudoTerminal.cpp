#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

TPseudoTerminal::TPseudoTerminal() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    lastError_ = std::strerror(errno);
    return;
  }
  char name[128] = {};
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    lastError_ = std::strerror(errno);
    ::close(fd);
    return;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  master_ = fd;
  slavePath_ = name;
  // Raw on the slave side too, so nothing is echoed or translated before the application
  // applies its own settings.
  keepSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (keepSlave_ >= 0 && tcgetattr(keepSlave_, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(keepSlave_, TCSANOW, &tio);
    tcgetattr(keepSlave_, &slaveSettings_);
    WatchOpeners();
  }
}

void TPseudoTerminal::WatchOpeners() {
  // Every close of an open of the slave side after this one, through a link or not, also by the
  // system when its process is killed, is an event. Events that follow each other unread are
  // merged, so they say that something was closed, not how often.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (inotify_add_watch(fd, slavePath_.c_str(), IN_CLOSE) < 0) {
    ::close(fd);
    return;
  }
  openers_ = fd;
}

bool TPseudoTerminal::OpenElsewhere() const {
  // The system counts the opens of a line but does not tell; the open files of the processes
  // this one may look into do (on Linux a slave side is left to its own user and root).
  const std::string self = std::to_string(::getpid());
  const std::string own = std::to_string(keepSlave_);
  std::error_code ec;
  for (const auto &process : fs::directory_iterator("/proc", ec)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fdError;
    for (const auto &file : fs::directory_iterator(process.path() / "fd", fdError)) {
      if (pid == self && file.path().filename() == own) continue;
      std::error_code linkError;
      if (fs::read_symlink(file.path(), linkError) == slavePath_) return true;
    }
  }
  return false;
}

bool TPseudoTerminal::AsLeft() const {
  int exclusive = 0;
  termios now{};
  if (ioctl(keepSlave_, TIOCGEXCL, &exclusive) != 0 || tcgetattr(keepSlave_, &now) != 0) return false;
  const termios &own = slaveSettings_;
  return exclusive == 0 && now.c_iflag == own.c_iflag && now.c_oflag == own.c_oflag && now.c_cflag == own.c_cflag &&
         now.c_lflag == own.c_lflag && std::equal(now.c_cc, now.c_cc + NCCS, own.c_cc) &&
         cfgetispeed(&now) == cfgetispeed(&own) && cfgetospeed(&now) == cfgetospeed(&own);
}

bool TPseudoTerminal::TakeOpenerChanges() {
  if (openers_ < 0) return false;
  alignas(inotify_event) char buf[4096];
  while (::read(openers_, buf, sizeof buf) > 0) {
  }
  // Most closes leave the line as it was (a port scan's look); those need not be told apart.
  if (AsLeft() || OpenElsewhere()) return false;
  // An opener that came after the last close and before this finds the pair's own raw settings
  // rather than its own, and its exclusive mode off: a pseudo-terminal's line runs the same.
  ioctl(keepSlave_, TIOCNXCL);
  tcsetattr(keepSlave_, TCSANOW, &slaveSettings_);
  std::lock_guard lock(releaseLock_);
  ++releases_;
  return true;
}

unsigned TPseudoTerminal::Releases() const {
  std::lock_guard lock(releaseLock_);
  return releases_;
}

TPseudoTerminal::~TPseudoTerminal() {
  if (!link_.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
  }
  if (openers_ >= 0) ::close(openers_);
  if (keepSlave_ >= 0) ::close(keepSlave_);
  if (master_ >= 0) ::close(master_);
}

bool TPseudoTerminal::LinkAs(const std::filesystem::path &link) {
  std::error_code ec;
  std::filesystem::create_directories(link.parent_path(), ec);
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(slavePath_, link, ec);
  if (ec) {
    lastError_ = ec.message();
    return false;
  }
  link_ = link;
  return true;
}

bool TPseudoTerminal::Write(const uint8_t *data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(master_, data + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool TPseudoTerminal::WriteAsSlave(const std::string &text) {
  return keepSlave_ >= 0 && ::write(keepSlave_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool TPseudoTerminal::ReadAsSlaveUntil(char mark, int timeoutMs) {
  if (keepSlave_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{keepSlave_, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::read(keepSlave_, buf, sizeof buf);
    if (n > 0 && std::find(buf, buf + n, mark) != buf + n) return true;
  }
}

bool TPseudoTerminal::Write(const std::string &text) {
  return Write(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string TPseudoTerminal::Read(int timeoutMs) {
  std::string text;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}
