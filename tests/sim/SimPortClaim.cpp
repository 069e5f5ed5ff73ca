/*
 * Takes an exclusive, non-blocking flock on a hidden lock file named after COM<n> in the port
 * folder and keeps its descriptor open for the claim's lifetime. Any failure leaves fd_ at -1,
 * records the reason in refusal_ and closes what was opened.
 */
#include "SimPortClaim.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSimPortClaim::TSimPortClaim(const std::filesystem::path &folder, int port) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string name = "COM" + std::to_string(port);
  const auto lockPath = folder / ("." + name + ".tvk-sim.lock");
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    refusal_ = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    refusal_ = errno == EWOULDBLOCK ? name + " is served by another tvk-sim"
                                    : "cannot lock " + lockPath.string() + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  const auto link = folder / name;
  const auto status = std::filesystem::symlink_status(link, ec);
  // A missing entry or a symlink passes; an existing entry that is not a link refuses the claim,
  // and closing the descriptor drops the lock.
  if (std::filesystem::exists(status) && !std::filesystem::is_symlink(status)) {
    refusal_ = link.string() + " exists and is not a port link; it is left alone";
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TSimPortClaim::~TSimPortClaim() {
  if (fd_ >= 0) ::close(fd_);
}
