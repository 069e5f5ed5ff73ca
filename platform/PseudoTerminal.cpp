#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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
  }
}

TPseudoTerminal::~TPseudoTerminal() {
  if (!link_.empty()) {
    std::error_code ec;
    std::filesystem::remove(link_, ec);
  }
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
