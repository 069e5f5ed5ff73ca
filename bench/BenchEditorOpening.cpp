// Opening a long ladder diagram (1,000 and 10,000 rows) and a long instruction listing (30,000
// lines), and numbering that listing, on the real pages, once with an accessibility bus and
// once without. A desktop where a screen reader runs has such a bus: every event the widgets
// raise then goes through Qt's accessibility bridge.
//
//   BenchEditorOpening             both runs, each in a process of its own
//   BenchEditorOpening --run off   one run here, without a bus
//   BenchEditorOpening --run on    one run here, on the session bus of dbus-run-session
//
// The bus run needs dbus-run-session and at-spi-bus-launcher (Debian's dbus-bin and
// at-spi2-core); it starts the launcher itself, registers as a listener of every event (as a
// screen reader does) and sets QT_LINUX_ACCESSIBILITY_ALWAYS_ON. Qt's bridge works through
// the xcb platform only, so both runs use xcb on an Xvfb server the benchmark starts when no
// display is set; without Xvfb both run offscreen and the bus run is skipped. Whatever is
// missing is said.
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EditorDialogs.h"
#include "FormMainILEditor.h"
#include "FormMainLadder.h"
#include "LadderFile.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "LinkInterfaces.h"

namespace {

constexpr int ListingLines = 30000;
constexpr int Runs = 3;

struct TAim {
  const char *What;
  double Seconds;
};
constexpr TAim AimOpen1000{"open a ladder diagram of 1,000 rows", 0.5};
constexpr TAim AimOpen10000{"open a ladder diagram of 10,000 rows", 2.0};
constexpr TAim AimOpenListing{"open an instruction listing of 30,000 lines", 0.5};
constexpr TAim AimRenumber{"number an instruction listing of 30,000 lines", 0.5};

class TQuietPrompt : public IPrompt {
public:
  void ShowMessage(const std::string &text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  bool AskYesNo(const std::string &) override { return true; }
};

class TFileDialogs : public IEditorDialogs {
public:
  std::string Path;
  std::optional<std::string> ChooseOpenFile() override { return Path; }
  std::optional<std::string> ChooseSaveFile(const std::string &) override { return std::nullopt; }
  TDialogAnswer AskYesNoCancel(const std::string &, const std::string &) override { return TDialogAnswer::Yes; }
  bool AskOkCancel(const std::string &) override { return true; }
};

// Runs the event loop until nothing is left to do (pending paints, deferred work).
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

class TEventCounter;
extern TEventCounter *Events;
int EventCount();

struct TMeasured {
  double Seconds = 0;
  int Events = 0; // accessibility events that reached the listener
};

template <class Fn> TMeasured Measure(Fn &&fn) {
  Settle();
  const int events = EventCount();
  QElapsedTimer timer;
  timer.start();
  fn();
  Settle();
  TMeasured m;
  m.Seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  // Events still on their way come after the time is taken.
  QElapsedTimer drain;
  drain.start();
  while (drain.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  m.Events = EventCount() - events;
  return m;
}

void Report(const char *mode, const TAim &aim, const TMeasured &m) {
  std::printf("%-4s %-46s %8.3f s   aim %.1f s   %.2f of the aim%s", mode, aim.What, m.Seconds, aim.Seconds,
              m.Seconds / aim.Seconds, m.Seconds <= aim.Seconds ? "" : "   OVER");
  if (Events) std::printf("   %d events", m.Events);
  std::printf("\n");
  std::fflush(stdout);
}

// A diagram of rungs of contacts, a comparison, lines and a coil or a MOV box, with labels.
std::string DiagramFile(int rows) {
  TLadderPlainGrid grid(rows, DefaultLadderColumns);
  auto set = [&](int row, int col, const std::string &kinds, const std::string &text = "") {
    grid.LDCells(row, col).Layers[0] = (col == FirstLadderColumn ? std::string(CommonBusItem) : "") + kinds;
    grid.SetCellText(col, row, text);
  };
  for (int row = 0; row < rows; ++row) {
    const std::string n = std::to_string(row % 100);
    if (row % 10 == 0) set(row, LabelColumn, "Label;", "P " + std::to_string(row / 10));
    set(row, 3, "LD;", "X" + n);
    set(row, 4, "LDI;", "M" + n);
    set(row, 5, "TransStart;", "LD=");
    set(row, 6, "TransOperand1;", "D" + n);
    set(row, 7, "TransOperand2;TransEnd;", "K5");
    for (int col = 8; col <= 11; ++col) set(row, col, "HLine;");
    if (row % 2 == 0) {
      for (int col = 12; col <= 13; ++col) set(row, col, "HLine;");
      set(row, 14, "OUT;", "Y" + n);
    } else {
      set(row, 12, "InstrStart;", "MOV");
      set(row, 13, "InstrOperand1;", "K" + n);
      set(row, 14, "InstrOperand2;InstrEnd;", "D" + std::to_string(200 + row % 100));
      grid.LDCells(row, 12).Layers[2] = "SPEED";
    }
  }
  return LadderFileText(grid);
}

QByteArray ListingFile() {
  const char *const lines[] = {"LD\tX0", "AND\tM1", "ORI\tX2", "OUT\tY0", "MOV\tK5\tD0", "// a comment", "LDP\tX3",
                               "SET\tM10", "P 1", "DMOV\tK100000\tD10"};
  QByteArray bytes;
  for (int i = 0; i < ListingLines; ++i) {
    bytes.append(lines[i % 10]);
    bytes.append("\r\n");
  }
  return bytes;
}

// Counts the accessibility events that reach the listener.
class TEventCounter : public QObject {
  Q_OBJECT

public:
  int Count = 0;
public slots:
  void Event(const QDBusMessage &) { ++Count; }
};

TEventCounter *Events = nullptr;

// A screen reader's registration: the bridge raises events only for what someone listens to.
bool ListenLikeAScreenReader() {
  QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  const QDBusReply<QString> address = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
  if (!address.isValid()) return false;
  QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("bench-listener"));
  if (!bus.isConnected()) return false;
  static TEventCounter counter;
  Events = &counter;
  const char *const objectEvents[] = {
      "PropertyChange", "BoundsChanged", "LinkSelected", "StateChanged", "ChildrenChanged", "VisibleDataChanged",
      "SelectionChanged", "ModelChanged", "ActiveDescendantChanged", "RowInserted", "RowReordered", "RowDeleted",
      "ColumnInserted", "ColumnReordered", "ColumnDeleted", "TextBoundsChanged", "TextSelectionChanged", "TextChanged",
      "TextAttributesChanged", "TextCaretMoved", "AttributesChanged"};
  for (const char *member : objectEvents)
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QString::fromLatin1(member),
                &counter, SLOT(Event(QDBusMessage)));
  bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"), &counter,
              SLOT(Event(QDBusMessage)));
  bool all = true;
  for (const char *event : {"object:", "window:", "focus:", "document:"}) {
    QDBusMessage reg = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    reg << QString::fromLatin1(event) << QStringList() << QString();
    const QDBusMessage reply = bus.call(reg, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // Older registries take the event name alone.
      QDBusMessage old = QDBusMessage::createMethodCall(
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
      old << QString::fromLatin1(event);
      all = bus.call(old, QDBus::Block, 5000).type() != QDBusMessage::ErrorMessage && all;
    }
  }
  return all;
}

int EventCount() { return Events ? Events->Count : 0; }

int RunHere(const std::string &mode) {
  const bool withBus = mode == "on";
  int argc = 1;
  char name[] = "BenchEditorOpening";
  char *argv[] = {name, nullptr};
  QApplication app(argc, argv);
  if (withBus) {
    // The bridge finds the bus and switches on from the event loop.
    QElapsedTimer waited;
    waited.start();
    while (!QAccessible::isActive() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool listening = ListenLikeAScreenReader();
    Settle();
    if (!listening) std::printf("on   (no screen-reader registration on the accessibility bus)\n");
  }
  std::printf("%-4s platform %s, accessibility %s\n", mode.c_str(), qPrintable(QGuiApplication::platformName()),
              QAccessible::isActive() ? "active" : "inactive");
  if (withBus && !QAccessible::isActive()) {
    std::printf("on   the bridge did not come up: no figures with the bus\n");
    return 0;
  }
  TQuietPrompt prompt;

  // Each figure is the best of a few runs on fresh pages: the machine may be busy otherwise.
  for (const auto &[rows, aim] : {std::pair{1000, AimOpen1000}, std::pair{10000, AimOpen10000}}) {
    const std::string bytes = DiagramFile(rows);
    std::optional<TMeasured> best;
    for (int run = 0; run < Runs; ++run) {
      TLadderPage page(prompt);
      page.SetScreenMetrics(1920, 17);
      page.resize(1340, 700);
      page.show();
      Settle();
      page.InitLadderGrid();
      const TMeasured measured = Measure([&] {
        // What the main window's "Read From File" does with a good file.
        LoadLadderText(page, bytes, "bench.ldm", [](const std::string &) { return true; });
        page.Button5Click();
        page.SetSelectionCell(page.LDCol, page.LDRow);
        page.SetLadderScale(0);
        page.Repaint();
      });
      if (page.RowCount() != rows) std::printf("%-4s the diagram has %d rows, not %d\n", mode.c_str(), page.RowCount(), rows);
      if (!best || measured.Seconds < best->Seconds) best = measured;
    }
    Report(mode.c_str(), aim, *best);
  }

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("listing.txt"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ListingFile()) < 0) {
      std::printf("cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  TFileDialogs dialogs;
  dialogs.Path = path.toStdString();
  std::optional<TMeasured> bestOpen, bestNumbers;
  for (int run = 0; run < Runs; ++run) {
    TILEditorPage listing(prompt, dialogs);
    listing.resize(1340, 700);
    listing.show();
    Settle();
    const TMeasured open = Measure([&] { listing.btnLoadProgClick(); });
    if (listing.RichEditILP->LineCount() != ListingLines)
      std::printf("%-4s the listing has %d lines\n", mode.c_str(), listing.RichEditILP->LineCount());
    const TMeasured numbers = Measure([&] {
      listing.BtnEnumerateClick();
      while (listing.Enumerating()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
    if (listing.MemoIlNums->LineCount() != ListingLines)
      std::printf("%-4s the numbers column has %d lines\n", mode.c_str(), listing.MemoIlNums->LineCount());
    if (!bestOpen || open.Seconds < bestOpen->Seconds) bestOpen = open;
    if (!bestNumbers || numbers.Seconds < bestNumbers->Seconds) bestNumbers = numbers;
  }
  Report(mode.c_str(), AimOpenListing, *bestOpen);
  Report(mode.c_str(), AimRenumber, *bestNumbers);
  return 0;
}

std::optional<std::string> FindProgram(const std::string &name, const std::vector<std::string> &folders) {
  std::vector<std::string> all = folders;
  if (const char *path = std::getenv("PATH")) {
    std::string rest = path;
    for (std::size_t start = 0; start <= rest.size();) {
      const std::size_t end = rest.find(':', start);
      all.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const std::string &folder : all) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Starts a program; its process id, or -1.
pid_t Start(const std::vector<std::string> &args, bool quiet) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (quiet) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
  }
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  std::_Exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  Wait(pid);
}

// Inside dbus-run-session: the accessibility bus, then the run.
int RunOnBus(const std::string &self) {
  const auto launcher = FindProgram("at-spi-bus-launcher", {"/usr/libexec", "/usr/lib/at-spi2-core"});
  if (!launcher) {
    std::printf("on   at-spi-bus-launcher not found (Debian: at-spi2-core): no figures with the bus\n");
    return 0;
  }
  const pid_t bus = Start({*launcher, "--launch-immediately"}, true);
  bool up = false;
  {
    int argc = 1;
    char name[] = "probe";
    char *argv[] = {name, nullptr};
    QCoreApplication probe(argc, argv);
    for (int i = 0; i < 100 && !up; ++i) {
      up = QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
      if (!up) QThread::msleep(100);
    }
  }
  int result = 0;
  if (!up) {
    std::printf("on   the accessibility bus did not start: no figures with the bus\n");
  } else {
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    const pid_t run = Start({self, "--run", "on"}, false);
    result = Wait(run);
  }
  Stop(bus);
  return result;
}

int RunBoth(const std::string &self) {
  pid_t xvfb = -1;
  const bool haveDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  const auto xvfbProgram = FindProgram("Xvfb", {});
  if (!haveDisplay && xvfbProgram) {
    // A display number of its own, from the process id.
    const std::string display = ":" + std::to_string(100 + ::getpid() % 800);
    xvfb = Start({*xvfbProgram, display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, true);
    ::setenv("DISPLAY", display.c_str(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  const bool xcb = haveDisplay || xvfb > 0;
  ::setenv("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen", 1);
  if (!xcb) std::printf("no display and no Xvfb (Debian: xvfb): offscreen, without the bus run\n");
  std::printf("aims: the ratio is the time over the aim; below 1 meets it\n");

  // Without a bus: no session bus to find one on, and nothing that forces the bridge on.
  {
    const std::string session = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    Wait(Start({self, "--run", "off"}, false));
    if (!session.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", session.c_str(), 1);
  }
  if (xcb) {
    const auto session = FindProgram("dbus-run-session", {});
    if (!session) {
      std::printf("on   dbus-run-session not found (Debian: dbus-bin): no figures with the bus\n");
    } else {
      Wait(Start({*session, "--", self, "--bus"}, false));
    }
  }
  Stop(xvfb);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string option = argc > 1 ? argv[1] : "";
  if (option == "--run" && argc > 2) return RunHere(argv[2]);
  if (option == "--bus") return RunOnBus(self);
  return RunBoth(self);
}

#include "BenchEditorOpening.moc"
