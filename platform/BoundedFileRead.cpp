#include "BoundedFileRead.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds.
class TDescriptor {
public:
  explicit TDescriptor(int fd) : Fd_(fd) {}
  ~TDescriptor() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TDescriptor(const TDescriptor &) = delete;
  TDescriptor &operator=(const TDescriptor &) = delete;
  int Get() const { return Fd_; }

private:
  int Fd_;
};

TFileRead Failure(TFileReadResult result, std::string error) {
  TFileRead read;
  read.Result = result;
  read.Error = std::move(error);
  return read;
}

std::string TooLarge(std::uintmax_t maxBytes) { return "it is larger than " + FileSizeText(maxBytes); }

} // namespace

std::string FileSizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t KiB = 1024;
  constexpr std::uintmax_t MiB = KiB * KiB;
  if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
  if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

TFileRead ReadBoundedFile(const std::filesystem::path &path, std::uintmax_t maxBytes) {
  const TDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) {
    const int code = errno;
    return Failure(code == ENOENT ? TFileReadResult::Missing : TFileReadResult::Refused, std::strerror(code));
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return Failure(TFileReadResult::Refused, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Failure(TFileReadResult::Refused, "it is not a regular file");
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes)
    return Failure(TFileReadResult::Refused, TooLarge(maxBytes));

  TFileRead read;
  read.Bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One byte beyond the limit tells a file that grew past it.
  for (;;) {
    if (done == read.Bytes.size()) {
      if (done > maxBytes) return Failure(TFileReadResult::Failed, TooLarge(maxBytes));
      read.Bytes.resize(done + std::min<std::uintmax_t>(maxBytes + 1 - done, 64 * 1024));
    }
    const ssize_t n = ::read(file.Get(), read.Bytes.data() + done, read.Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failure(TFileReadResult::Failed, std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  read.Bytes.resize(done);
  read.Result = TFileReadResult::Read;
  return read;
}
