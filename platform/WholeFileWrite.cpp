#include "WholeFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The links a path may pass through before it counts as a loop, as the system counts them.
constexpr int MaxLinkHops = 40;
// Names tried for the new file before giving up (each is taken only when it is not there).
constexpr int MaxNameAttempts = 100;

std::string Reason(int code) { return std::strerror(code); }

// The new file beside target, created empty and only for this save; its name is the
// target's name, a dot, random letters and ".tmp". A file that keeps its mode is created
// private and given its mode afterwards; a new one takes the umask's mode.
int CreateBeside(const fs::path &target, bool replacing, std::string &temporary, std::string &error) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof Letters) - 2);
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
    std::string suffix = ".";
    for (int i = 0; i < 6; ++i) suffix += Letters[pick(random)];
    temporary = target.string() + suffix + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, replacing ? 0600 : 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = Reason(errno);
      return -1;
    }
  }
  error = Reason(EEXIST);
  return -1;
}

std::string WriteAll(int fd, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason(errno);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The folder's entry of the renamed file on the disk too; a folder that cannot be synced
// (some file systems refuse) still holds the file.
void SyncFolder(const fs::path &target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a save to path replaces: path with every symbolic link it ends in followed. Empty
// with the reason in error when a link cannot be read or the links go round in a loop.
fs::path SaveTarget(const fs::path &path, std::string &error) {
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    if (hops == MaxLinkHops) {
      error = Reason(ELOOP);
      return {};
    }
    std::error_code ec;
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) {
      error = ec.message();
      return {};
    }
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

} // namespace

std::string WriteWholeFile(const fs::path &path, std::string_view bytes) {
  std::string error;
  const fs::path target = SaveTarget(path, error);
  if (target.empty()) return error;
  struct stat existing {};
  std::optional<mode_t> keptMode;
  if (::stat(target.c_str(), &existing) == 0) {
    // A save makes a regular file: a folder, a device or a pipe is never replaced by one.
    if (!S_ISREG(existing.st_mode)) return "it is not a regular file";
    keptMode = existing.st_mode & 07777;
  }

  std::string temporary;
  const int fd = CreateBeside(target, keptMode.has_value(), temporary, error);
  if (fd < 0) return error;
  error = WriteAll(fd, bytes);
  if (error.empty() && keptMode && ::fchmod(fd, *keptMode) != 0) error = Reason(errno);
  if (error.empty() && ::fsync(fd) != 0) error = Reason(errno);
  if (::close(fd) != 0 && error.empty()) error = Reason(errno);
  if (error.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) error = Reason(errno);
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolder(target);
  return {};
}
