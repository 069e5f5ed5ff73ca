#pragma once
// A piece of a test run as an ordinary user, where the test runs as root: a child process
// drops to the user nobody (its own group, no others), runs the work and hands back the text
// the work returned. No answer when the test does not run as root or the system refuses the
// drop; the test then skips that part.
//   const auto answer = RunAsNobody([&] { return std::string(...); });
//   if (!answer) GTEST_SKIP() << "needs root to run as another user";
// The child of a program with threads: the work should do little beyond system calls, and
// must not use the test's assertions (they would be lost with the child).
#include <cerrno>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace asotheruser {

inline constexpr int CannotDrop = 3;

inline void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);
    done += static_cast<size_t>(n);
  }
}

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<size_t>(n));
  }
}

} // namespace asotheruser

// A child that fails otherwise than by a refused drop answers so, and the test's comparison
// shows it.
inline std::optional<std::string> RunAsNobody(const std::function<std::string()> &work) {
  using namespace asotheruser;
  if (::geteuid() != 0) return std::nullopt;
  const passwd *nobody = ::getpwnam("nobody");
  if (!nobody) return std::nullopt;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(CannotDrop);
    WriteAll(fds[1], work());
    _exit(0);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  const std::string answer = ReadAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == CannotDrop) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child failed (wait status " + std::to_string(status) + ") after: " + answer;
  return answer;
}
