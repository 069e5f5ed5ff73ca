/*
 * Opens a file non-blocking and checks the descriptor itself, with fstat, for type and size. Only
 * then is the descriptor switched back to blocking.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TRegularFile::TRegularFile(const std::filesystem::path &path, std::int64_t maxBytes) : MaxBytes_(maxBytes) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. O_NOCTTY keeps a terminal
  // device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Missing_ = errno == ENOENT;
    Refusal_ = std::strerror(errno);
    return;
  }
  if (::fstat(fd, &Status_) != 0)
    Refusal_ = std::strerror(errno);
  else if (!S_ISREG(Status_.st_mode))
    Refusal_ = "it is not a regular file";
  else if (Status_.st_size > maxBytes)
    Refusal_ = "it is larger than " + ByteSizeText(maxBytes);
  // Any refusal closes the descriptor, and Fd_ stays -1, so Ok() is false.
  if (!Refusal_.empty()) {
    ::close(fd);
    return;
  }
  // Reads of a regular file never wait; the descriptor reads as any other from here on.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Fd_ = fd;
}

TRegularFile::~TRegularFile() {
  if (Fd_ >= 0) ::close(Fd_);
}

// After Release the destructor no longer closes the descriptor; the caller must close it.
int TRegularFile::Release() {
  const int fd = Fd_;
  Fd_ = -1;
  return fd;
}

bool TRegularFile::ReadAll(std::string &bytes) {
  bytes.clear();
  if (Fd_ < 0) return false;
  char buffer[4096];
  // One byte past the limit tells a file that grew after it was checked.
  while (static_cast<std::int64_t>(bytes.size()) <= MaxBytes_) {
    const ssize_t n = ::read(Fd_, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Refusal_ = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  // Reached only when more than MaxBytes_ bytes were read, that is, when the file grew after
  // fstat.
  Refusal_ = "it is larger than " + ByteSizeText(MaxBytes_);
  return false;
}

// Picks the largest unit that divides the size exactly: 16777216 gives "16 MiB", 65536 gives "64
// KiB", and 1536 gives "1536 bytes".
std::string ByteSizeText(std::int64_t bytes) {
  constexpr std::int64_t KiB = 1024, MiB = 1024 * 1024;
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}
