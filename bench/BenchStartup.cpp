// Start-up to the first window on the screen: the application's main block against a minimal
// Qt Widgets window (StartupMinimalWindow), each run as a process of its own from exec to the
// first expose of its window, the two alternating; the medians, their ratio and the aim.
//
//   BenchStartup [runs]   both, runs pairs (21 unless given), after two warm-up pairs
//   BenchStartup --app    the application's main block here, reporting its first expose
//
// Both run on the xcb platform of an Xvfb server that the benchmark starts, or on the display
// that is set when there is no Xvfb, else offscreen; which one is said. Each run gets an empty
// home, working folder and port folder of its own, so that no settings file is read.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "MainBlock.h"
#include "StartupExposeReport.h"

namespace {

namespace fs = std::filesystem;

constexpr double Aim = 1.5; // the application may take this many times the minimal window
constexpr int DefaultRuns = 21;
constexpr int WarmUpRuns = 2;
constexpr int ReportTimeoutMs = 20000;

std::optional<std::string> FindProgram(const std::string &name) {
  const char *path = std::getenv("PATH");
  if (!path) return std::nullopt;
  const std::string all = path;
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t end = all.find(':', start);
    const fs::path candidate =
        fs::path(all.substr(start, end == std::string::npos ? std::string::npos : end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Waits for the process to end; the processor time it used (user and system, all its threads)
// in ms.
double WaitFor(pid_t pid) {
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  auto ms = [](const timeval &t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Reads one line from fd within timeoutMs; nothing when the writer ended or the time ran out.
std::optional<std::string> ReadLine(int fd, int timeoutMs) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

// An Xvfb server on a display number it chooses itself, up once it has told the number.
class TXvfb {
public:
  explicit TXvfb(const std::string &program) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    Pid_ = ::fork();
    if (Pid_ == 0) {
      ::close(fds[0]);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      const std::string fd = std::to_string(fds[1]);
      ::execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
              "tcp", static_cast<char *>(nullptr));
      std::_Exit(127);
    }
    ::close(fds[1]);
    if (Pid_ > 0) {
      if (const auto number = ReadLine(fds[0], 10000); number && !number->empty()) Display_ = ":" + *number;
    }
    ::close(fds[0]);
  }
  ~TXvfb() {
    if (Pid_ <= 0) return;
    ::kill(Pid_, SIGTERM);
    WaitFor(Pid_);
  }
  TXvfb(const TXvfb &) = delete;
  TXvfb &operator=(const TXvfb &) = delete;
  const std::string &Display() const { return Display_; }

private:
  pid_t Pid_ = -1;
  std::string Display_;
};

// A folder of its own for the runs, removed at the end.
class TScratch {
public:
  TScratch() {
    std::string pattern = (fs::temp_directory_path() / "tvk-bench-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data())) Path = pattern;
    if (Path.empty()) return;
    fs::create_directories(Path / "home");
    fs::create_directories(Path / "work");
    fs::create_directories(Path / "ports");
  }
  ~TScratch() {
    std::error_code ec;
    if (!Path.empty()) fs::remove_all(Path, ec);
  }
  TScratch(const TScratch &) = delete;
  TScratch &operator=(const TScratch &) = delete;
  fs::path Path;
};

long long SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TRun {
  double Elapsed = 0; // ms from just before the exec to the first expose
  double Processor = 0; // ms of processor time up to then
};

// One run of a program that reports its first expose and ends there.
std::optional<TRun> TimeRun(const std::vector<std::string> &args, const fs::path &folder) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const long long started = SteadyNanoseconds();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    std::freopen("/dev/null", "w", stderr);
    if (::chdir(folder.c_str()) != 0) std::_Exit(126);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  const auto line = ReadLine(fds[0], ReportTimeoutMs);
  ::close(fds[0]);
  long long exposed = 0;
  const bool reported = line && std::sscanf(line->c_str(), "exposed %lld", &exposed) == 1;
  if (!reported) ::kill(pid, SIGKILL); // it ends itself after reporting
  const double processor = WaitFor(pid);
  if (!reported) return std::nullopt;
  return TRun{static_cast<double>(exposed - started) / 1e6, processor};
}

// Of sorted values.
double Median(const std::vector<double> &values) {
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TFigures {
  double Median, Least, Most;
};

TFigures FiguresOf(const std::vector<TRun> &runs, double TRun::*field) {
  std::vector<double> values;
  for (const TRun &run : runs) values.push_back(run.*field);
  std::sort(values.begin(), values.end());
  return {Median(values), values.front(), values.back()};
}

void Report(const std::vector<TRun> &appRuns, const std::vector<TRun> &minimalRuns) {
  auto line = [](const char *what, const TFigures &f) {
    std::printf("  %-16s median %7.1f ms   (%.1f .. %.1f)\n", what, f.Median, f.Least, f.Most);
  };
  const TFigures app = FiguresOf(appRuns, &TRun::Elapsed), minimal = FiguresOf(minimalRuns, &TRun::Elapsed);
  std::printf("exec to first expose:\n");
  line("application", app);
  line("minimal window", minimal);
  const double ratio = app.Median / minimal.Median;
  std::printf("  ratio %.2f   aim %.1f   %s\n", ratio, Aim, ratio <= Aim ? "met" : "OVER");
  // On a busy machine the wall time waits for the processor; the processor time does not.
  const TFigures appCpu = FiguresOf(appRuns, &TRun::Processor), minimalCpu = FiguresOf(minimalRuns, &TRun::Processor);
  std::printf("processor time up to the first expose (all threads):\n");
  line("application", appCpu);
  line("minimal window", minimalCpu);
  std::printf("  ratio %.2f\n", appCpu.Median / minimalCpu.Median);
  std::fflush(stdout);
}

int RunBoth(int runs) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string minimal = TVK_STARTUP_MINIMAL_WINDOW;

  std::optional<TXvfb> xvfb;
  std::string platform;
  if (const auto program = FindProgram("Xvfb")) {
    xvfb.emplace(*program);
    if (!xvfb->Display().empty()) {
      ::setenv("DISPLAY", xvfb->Display().c_str(), 1);
      platform = "xcb on Xvfb " + xvfb->Display();
    } else {
      std::printf("Xvfb did not start\n");
    }
  }
  if (platform.empty() && std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
    platform = std::string("xcb on display ") + std::getenv("DISPLAY") + " (no Xvfb)";
  if (platform.empty()) platform = "offscreen (no Xvfb, no display)";
  ::setenv("QT_QPA_PLATFORM", platform.rfind("xcb", 0) == 0 ? "xcb" : "offscreen", 1);

  TScratch scratch;
  if (scratch.Path.empty()) {
    std::printf("cannot make a scratch folder\n");
    return 1;
  }
  ::setenv("HOME", (scratch.Path / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (scratch.Path / "home").c_str(), 1);
  ::setenv("TVK_PORTS_DIR", (scratch.Path / "ports").c_str(), 1);
  const fs::path work = scratch.Path / "work";

  std::printf("start-up to the first expose of the window, platform %s, %d runs each, alternating\n",
              platform.c_str(), runs);
  std::fflush(stdout);
  const std::vector<std::string> app = {self, "--app"};
  const std::vector<std::string> yardstick = {minimal};
  std::vector<TRun> appRuns, minimalRuns;
  for (int run = 0; run < WarmUpRuns + runs; ++run) {
    // Alternating which goes first, so that neither always follows the other.
    const bool appFirst = run % 2 == 0;
    const auto first = TimeRun(appFirst ? app : yardstick, work);
    const auto second = TimeRun(appFirst ? yardstick : app, work);
    const auto &appRun = appFirst ? first : second;
    const auto &minimalRun = appFirst ? second : first;
    if (!appRun || !minimalRun) {
      std::printf("%s did not show its window\n", !appRun ? "the application" : "the minimal window");
      return 1;
    }
    if (run < WarmUpRuns) continue;
    appRuns.push_back(*appRun);
    minimalRuns.push_back(*minimalRun);
  }
  Report(appRuns, minimalRuns);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string option = argc > 1 ? argv[1] : "";
  if (option == "--app") {
    // The main block as the program runs it, without the option.
    int appArgc = 1;
    return RunMainBlock(appArgc, argv, [] { bench::ReportFirstExpose(); });
  }
  const int runs = option.empty() ? DefaultRuns : std::atoi(option.c_str());
  return RunBoth(runs > 0 ? runs : DefaultRuns);
}
