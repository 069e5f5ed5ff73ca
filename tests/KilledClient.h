#pragma once
// A client of a line that ends badly: a child process runs the work (it opens the line and
// leaves it as it likes), tells whether the work succeeded, and is killed with SIGKILL without
// closing anything. The child of a program with threads: the work should do little beyond
// opening the line and setting it, and must not use the test's assertions.
//   ASSERT_TRUE(RunAndKill([&] { return device.Open(path) && device.Apply(settings); }));
#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// True when the work succeeded; the child is gone (and its files closed) when this returns.
inline bool RunAndKill(const std::function<bool()> &work) {
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    const char answer = work() ? '1' : '0';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &answer, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = '0';
  const bool told = child > 0 && ::read(ready[0], &answer, 1) == 1;
  ::close(ready[0]);
  if (child > 0) {
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return told && answer == '1';
}
