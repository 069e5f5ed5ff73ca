/*
 * Opens a path without blocking, checks on the opened descriptor that it is a regular file no
 * larger than the limit, and only then reads it. ReadBoundedFile is the usual way in: a
 * TRegularFile opens and checks, ReadAll reads, and the outcome and reason are copied into a
 * TFileRead, while the descriptor is closed when the TRegularFile goes out of scope.
 */
#include "BoundedFileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string TooLarge(std::uintmax_t maxBytes) { return "it is larger than " + FileSizeText(maxBytes); }

} // namespace

std::string FileSizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t KiB = 1024;
  constexpr std::uintmax_t MiB = KiB * KiB;
  // Only whole mebibytes and kibibytes get a unit: 16777216 gives "16 MiB", 2048 gives "2 KiB",
  // 1536 gives "1536 bytes" and 1 gives "1 byte".
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

TRegularFile::TRegularFile(const std::filesystem::path &path, std::uintmax_t maxBytes) : MaxBytes_(maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT counts as missing; any other failure, such as EACCES, is a refusal with the
    // system's text.
    Missing_ = errno == ENOENT;
    Refusal_ = std::strerror(errno);
    return;
  }
  if (::fstat(fd, &Status_) != 0)
    Refusal_ = std::strerror(errno);
  else if (!S_ISREG(Status_.st_mode))
    Refusal_ = "it is not a regular file";
  else if (Status_.st_size < 0 || static_cast<std::uintmax_t>(Status_.st_size) > maxBytes)
    Refusal_ = TooLarge(maxBytes);
  // Any failed check closes the descriptor and leaves Fd_ at -1, so Ok() is false.
  if (!Refusal_.empty()) {
    ::close(fd);
    return;
  }
  // Reads of a regular file never wait; the descriptor reads as any other from here on.
  const int flags = ::fcntl(fd, F_GETFL);
  // If F_GETFL fails, the descriptor stays non-blocking.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Fd_ = fd;
}

TRegularFile::~TRegularFile() {
  if (Fd_ >= 0) ::close(Fd_);
}

int TRegularFile::Release() {
  const int fd = Fd_;
  Fd_ = -1;
  return fd;
}

bool TRegularFile::ReadAll(std::string &bytes) {
  bytes.clear();
  if (Fd_ < 0) return false;
  // Starts from the size fstat gave and reads from the descriptor's current offset; after Release,
  // Fd_ is -1 and nothing is read.
  bytes.resize(static_cast<std::size_t>(Status_.st_size));
  std::size_t done = 0;
  // One byte beyond the limit tells a file that grew past it.
  for (;;) {
    if (done == bytes.size()) {
      if (done > MaxBytes_) {
        Refusal_ = TooLarge(MaxBytes_);
        return false;
      }
      // Grows by at most 64 KiB, and never past the limit plus one. With a limit of 100 and a
      // 100-byte file, the buffer becomes 101, the read returns 0 and 100 bytes remain. Had the
      // file grown, the 101st byte would fill the buffer and the next pass would refuse it.
      bytes.resize(done + static_cast<std::size_t>(std::min<std::uintmax_t>(MaxBytes_ + 1 - done, 64 * 1024)));
    }
    const ssize_t n = ::read(Fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Refusal_ = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return true;
}

TFileRead ReadBoundedFile(const std::filesystem::path &path, std::uintmax_t maxBytes) {
  TRegularFile file(path, maxBytes);
  TFileRead read;
  if (!file.Ok()) {
    read.Result = file.Missing() ? TFileReadResult::Missing : TFileReadResult::Refused;
    read.Error = file.Refusal();
    return read;
  }
  if (!file.ReadAll(read.Bytes)) {
    read.Result = TFileReadResult::Failed;
    read.Error = file.Refusal();
    // Bytes read before the failure are not handed out.
    read.Bytes.clear();
    return read;
  }
  read.Result = TFileReadResult::Read;
  return read;
}
