#pragma once
// A named pipe that nothing writes to, for the tests of files that must never be waited on, a
// scratch folder to put it in, and a bounded run of work that might wait on it: should the work
// hang in opening the pipe, the test lets it go by opening the pipe's other end, so that the
// work can always be joined and a fault shows as a failed test rather than a test program that
// never ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <utility>

#include "TestFolder.h"

namespace httpstest {

// The running test's fresh scratch folder (FreshTestFolder), removed with the object.
class TScratchFolder {
public:
  explicit TScratchFolder(const std::string &prefix) : path_(FreshTestFolder(prefix)) {}
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TScratchFolder(const TScratchFolder &) = delete;
  TScratchFolder &operator=(const TScratchFolder &) = delete;

  const std::filesystem::path &Path() const { return path_; }

private:
  std::filesystem::path path_;
};

class TNamedPipe {
public:
  explicit TNamedPipe(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
      throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
  }
  ~TNamedPipe() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TNamedPipe(const TNamedPipe &) = delete;
  TNamedPipe &operator=(const TNamedPipe &) = delete;

  const std::filesystem::path &Path() const { return path_; }

  // A reader waiting in open() goes on (and then reads the end of the pipe): the pipe is opened
  // as a writer and closed again. Opening it for reading and writing never waits.
  void LetReadersGo() const {
    const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
      ::close(fd);
  }

private:
  std::filesystem::path path_;
};

// Runs work on a thread of its own; true when it ended within limit. Otherwise the readers of
// pipe are let go until the work ends, and false is returned.
template <class Work> bool EndsWithin(std::chrono::milliseconds limit, const TNamedPipe &pipe, Work work) {
  std::future<void> done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) == std::future_status::ready) {
    done.get();
    return true;
  }
  do
    pipe.LetReadersGo();
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  done.get();
  return false;
}

// The bound for work that should end at once: generous for a loaded machine.
inline constexpr std::chrono::milliseconds PromptEnd{20000};

} // namespace httpstest
