/*
 * Replaces a file through a temporary sibling made by mkostemp. The temporary file is written,
 * given the mode, synced, closed and renamed over the target; the first failure's strerror text is
 * returned.
 */
#include "WholeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string WriteWholeFile(const fs::path &path, const std::string &bytes) {
  fs::path target = path;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    const fs::path link = fs::read_symlink(path, ec);
    // A relative link is resolved against the link's own folder. An unreadable link leaves the
    // path itself as the target.
    if (!ec) target = link.is_absolute() ? link : path.parent_path() / link;
  }
  std::string temporary = target.string() + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string reason;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried from the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A file that is replaced keeps its permissions.
  struct stat existing {};
  // A new file is created with mode 0644.
  const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  if (reason.empty() && ::fchmod(fd, mode) != 0) reason = std::strerror(errno);
  if (reason.empty() && ::fsync(fd) != 0) reason = std::strerror(errno);
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) ::unlink(temporary.c_str());
  return reason;
}

