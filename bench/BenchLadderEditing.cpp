// What a change and a preview on the ladder page cost as the diagram grows: the real page,
// driven as a user drives it (a click on a cell, the pointer entering and leaving a tool
// button, the add-element dialog's Add, Delete, the line button, inserting and deleting a row),
// each action timed from its event to the end of the last repaint it caused, on diagrams of
// 100, 1,000 and 10,000 rows, plain and with a motor-command block in every fourth row, at the
// smallest, the default ("Fit the columns") and the largest zoom step. Each action's median
// over the repetitions is printed with the time at 10,000 rows divided by the time at 100 rows
// beside it: a change or a preview costs what the screen shows, so the ratio stays near 1.
//
// Opening a diagram of 10,000 rows and the zoom steps after it are timed beside the same
// benchmark built at another commit (a peer), each run a process of its own, the two
// alternating; the medians and their ratio are printed.
//
//   BenchLadderEditing [--reps N] [--peer PATH]   the editing figures, then opening and zooming
//                                                 beside the peer when one is given (also as
//                                                 TVK_BENCH_PEER)
//   BenchLadderEditing --edits [--reps N]         the editing figures only
//   BenchLadderEditing --beside-peer --peer PATH  opening and zooming beside the peer only
//   BenchLadderEditing --open-zoom                one run of opening and zooming, its figures
//                                                 as lines "<what> <ms>" (what a peer runs)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FormMainLadder.h"
#include "FormMainLadderGrid.h"
#include "LadderFile.h"
#include "LadderGridModel.h"
#include "LadderPlainGrid.h"
#include "LinkInterfaces.h"
#include "UnitAddContactForm.h"

namespace {

constexpr double Aim = 1.5;     // time at 10,000 rows over the time at 100 rows
constexpr double PeerAim = 1.1; // opening and zooming over the peer's
constexpr int DefaultReps = 11;
constexpr int PeerRuns = 5;
constexpr std::array<int, 3> Sizes = {100, 1000, 10000};
// The cell the changes are made at: the second row (an inserted row moves all others down),
// a line cell of its rung.
constexpr int WorkRow = 1;
constexpr int WorkCol = 9;

class TQuietPrompt : public IPrompt {
public:
  void ShowMessage(const std::string &text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  bool AskYesNo(const std::string &) override { return true; }
};

// Runs the event loop until nothing is left to do: the model's deferred change, the view's
// deferred work and every repaint they ask for.
void Settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

double Milliseconds(const std::function<void()> &action) {
  Settle();
  QElapsedTimer timer;
  timer.start();
  action();
  Settle();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Rungs of contacts, a comparison, lines and a coil or a MOV box with a register caption, a
// label every tenth row; with blocks, every fourth row is a motor-command block (a contact,
// lines and a MOV box into a driver register, its description across the box).
std::string DiagramFile(int rows, bool blocks) {
  TLadderPlainGrid grid(rows, DefaultLadderColumns);
  const auto set = [&](int row, int col, const std::string &kinds, const std::string &text = "") {
    grid.LDCells(row, col).Layers[0] = (col == FirstLadderColumn ? std::string(CommonBusItem) : "") + kinds;
    grid.SetCellText(col, row, text);
  };
  for (int row = 0; row < rows; ++row) {
    const std::string n = std::to_string(row % 100);
    if (row % 10 == 0) set(row, LabelColumn, "Label;", "P " + std::to_string(row / 10));
    if (blocks && row % 4 == 3) {
      set(row, 3, "LDP;", "M108");
      for (int col = 4; col <= 11; ++col) set(row, col, "HLine;");
      const std::string value = "K" + std::to_string(1000 + row % 500);
      set(row, 12, "InstrStart;", "MOV");
      set(row, 13, "InstrOperand1;", value);
      set(row, 14, "InstrOperand2;InstrEnd;", row % 8 == 3 ? "D361" : "D362");
      const std::string description = std::string(row % 8 == 3 ? "Set ACCEL = " : "Set DECEL = ") + value;
      for (int col = 12; col <= 14; ++col) grid.LDCells(row, col).Layers[1] = description;
      continue;
    }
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
      grid.LDCells(row, 14).Layers[2] = "SPEED";
    }
  }
  return LadderFileText(grid);
}

enum class TZoom { Smallest, Default, Largest };
const char *ZoomName(TZoom zoom) {
  return zoom == TZoom::Smallest ? "smallest" : zoom == TZoom::Default ? "default" : "largest";
}

// One page with its diagram, opened from the file as "Read From File" opens it.
class TBenchPage {
public:
  TBenchPage(IPrompt &prompt, const std::string &file) : Page(prompt) {
    Page.SetScreenMetrics(1920, 17);
    Page.SetDialogRunner([this](QDialog &dialog) {
      dialog.setModal(false);
      dialog.show();
      if (auto *form = dynamic_cast<TFormAddLDMElement *>(&dialog)) {
        form->cboxContactName->setCurrentText(QStringLiteral("X"));
        form->cbxParameterNumbers->setCurrentText(QString::number(Added++ % 8));
        QTest::mouseClick(form->BtnAddElement, Qt::LeftButton);
      }
      if (dialog.isVisible()) dialog.reject();
      return dialog.result();
    });
    Page.resize(1340, 700);
    Page.show();
    Settle();
    Page.InitLadderGrid();
    Open(file);
  }
  void Open(const std::string &file) {
    LoadLadderText(Page, file, "bench.ldm", [](const std::string &) { return true; });
    Page.Button5Click();
    Page.SetSelectionCell(Page.LDCol, Page.LDRow);
    Page.SetLadderScale(0);
    Page.Repaint();
  }
  void Zoom(TZoom zoom) {
    Page.btnScale0Click();
    QToolButton *button = zoom == TZoom::Smallest ? Page.btnDecScale : Page.btnIncScale;
    if (zoom != TZoom::Default)
      while (button->isEnabled()) QTest::mouseClick(button, Qt::LeftButton);
    Page.LDMGrid->scrollToTop();
    Settle();
  }

  void ClickCell(int col, int row) {
    QTableView &grid = *Page.LDMGrid;
    const QModelIndex index = grid.model()->index(row, col);
    grid.scrollTo(index);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
  }
  static void Enter(QWidget *button) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
  }
  static void Leave(QWidget *button) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }

  TLadderPage Page;
  int Added = 0;
};

// The actions, in the order one round makes them; the round leaves the diagram as it was.
struct TAction {
  const char *Name;
  std::function<void(TBenchPage &)> Prepare; // not timed
  std::function<void(TBenchPage &)> Act;     // timed
};

std::vector<TAction> Round() {
  return {
      {"pointer onto a tool button", [](TBenchPage &b) { b.ClickCell(WorkCol, WorkRow); },
       [](TBenchPage &b) { TBenchPage::Enter(b.Page.BtnAddNOContact); }},
      {"contact through the dialog", nullptr,
       [](TBenchPage &b) { QTest::mouseClick(b.Page.BtnAddNOContact, Qt::LeftButton); }},
      {"pointer off a tool button", nullptr, [](TBenchPage &b) { TBenchPage::Leave(b.Page.BtnAddNOContact); }},
      {"Delete", [](TBenchPage &b) { b.ClickCell(WorkCol, WorkRow); },
       [](TBenchPage &b) { QTest::keyClick(b.Page.LDMGrid, Qt::Key_Delete); }},
      {"line button", [](TBenchPage &b) { b.ClickCell(WorkCol, WorkRow); },
       [](TBenchPage &b) { QTest::mouseClick(b.Page.BtnAddHorizontalLine, Qt::LeftButton); }},
      {"insert a row", [](TBenchPage &b) { b.ClickCell(WorkCol, WorkRow); },
       [](TBenchPage &b) { QTest::mouseClick(b.Page.BtnAddStringToMiddle, Qt::LeftButton); }},
      {"delete a row", nullptr, [](TBenchPage &b) { QTest::mouseClick(b.Page.BtnDeleteRowFromGrid, Qt::LeftButton); }},
      {"click on a cell", nullptr, [](TBenchPage &b) { b.ClickCell(WorkCol + 1, WorkRow + 1); }},
  };
}

int RunEdits(int reps) {
  TQuietPrompt prompt;
  const std::vector<TAction> actions = Round();
  std::printf("each action: the median of %d, in ms, and the time at 10,000 rows over the time at 100 rows "
              "(aim %.1f)\n",
              reps, Aim);
  double worst = 0;
  for (const bool blocks : {false, true}) {
    std::vector<std::unique_ptr<TBenchPage>> pages;
    for (const int rows : Sizes) pages.push_back(std::make_unique<TBenchPage>(prompt, DiagramFile(rows, blocks)));
    for (const TZoom zoom : {TZoom::Smallest, TZoom::Default, TZoom::Largest}) {
      for (auto &page : pages) page->Zoom(zoom);
      // times[action][size]
      std::vector<std::array<std::vector<double>, Sizes.size()>> times(actions.size());
      // A round on each page in turn, so that a busy moment of the machine falls on all sizes.
      for (int rep = 0; rep < reps; ++rep)
        for (std::size_t s = 0; s < pages.size(); ++s)
          for (std::size_t a = 0; a < actions.size(); ++a) {
            TBenchPage &page = *pages[s];
            if (actions[a].Prepare) {
              actions[a].Prepare(page);
              Settle();
            }
            times[a][s].push_back(Milliseconds([&] { actions[a].Act(page); }));
          }
      for (std::size_t s = 0; s < pages.size(); ++s)
        if (pages[s]->Page.RowCount() != Sizes[s])
          std::printf("the diagram of %d rows has %d rows after the rounds\n", Sizes[s], pages[s]->Page.RowCount());
      std::printf("%s, zoom step %s (columns %d pixels):\n", blocks ? "with motor-command blocks" : "plain",
                  ZoomName(zoom), pages.front()->Page.ColWidth(FirstLadderColumn));
      std::printf("  %-28s %9s %9s %9s   %s\n", "", "100", "1,000", "10,000", "10,000 / 100");
      for (std::size_t a = 0; a < actions.size(); ++a) {
        std::array<double, Sizes.size()> median{};
        for (std::size_t s = 0; s < Sizes.size(); ++s) median[s] = Median(times[a][s]);
        const double ratio = median.back() / std::max(median.front(), 1e-6);
        worst = std::max(worst, ratio);
        std::printf("  %-28s %9.2f %9.2f %9.2f   %5.2f%s\n", actions[a].Name, median[0], median[1], median[2], ratio,
                    ratio <= Aim ? "" : "   OVER");
      }
      std::fflush(stdout);
    }
  }
  std::printf("largest ratio %.2f   aim %.1f   %s\n", worst, Aim, worst <= Aim ? "met" : "OVER");
  std::fflush(stdout);
  return 0;
}

// ---- opening and zooming, side by side -----------------------------------------------------------

constexpr int OpenRows = 10000;

// One run: a fresh page for each diagram, its opening, then one zoom step out onto a size not
// shown before, one step back in, and the smallest and largest steps from there.
int RunOpenZoom() {
  TQuietPrompt prompt;
  {
    // What the first diagram of a process pays once (fonts, pictures, the view's first
    // layout) is no part of the figures.
    TBenchPage warm(prompt, DiagramFile(1000, true));
    warm.Zoom(TZoom::Smallest);
    warm.Zoom(TZoom::Largest);
  }
  for (const bool blocks : {false, true}) {
    const std::string file = DiagramFile(OpenRows, blocks);
    const std::string tag = blocks ? "blocks" : "plain";
    TBenchPage page(prompt, DiagramFile(5, false));
    const double open = Milliseconds([&] { page.Open(file); });
    if (page.Page.RowCount() != OpenRows) std::fprintf(stderr, "%d rows opened\n", page.Page.RowCount());
    const double out = Milliseconds([&] { QTest::mouseClick(page.Page.btnDecScale, Qt::LeftButton); });
    const double back = Milliseconds([&] { QTest::mouseClick(page.Page.btnIncScale, Qt::LeftButton); });
    const double smallest = Milliseconds([&] {
      while (page.Page.btnDecScale->isEnabled()) QTest::mouseClick(page.Page.btnDecScale, Qt::LeftButton);
    });
    const double largest = Milliseconds([&] {
      while (page.Page.btnIncScale->isEnabled()) QTest::mouseClick(page.Page.btnIncScale, Qt::LeftButton);
    });
    std::printf("open-%s %.3f\nzoom-out-%s %.3f\nzoom-in-%s %.3f\nzoom-to-smallest-%s %.3f\nzoom-to-largest-%s %.3f\n",
                tag.c_str(), open, tag.c_str(), out, tag.c_str(), back, tag.c_str(), smallest, tag.c_str(), largest);
  }
  std::fflush(stdout);
  return 0;
}

// Runs the program with --open-zoom and reads its figures; nothing when it failed.
std::optional<std::map<std::string, double>> OpenZoomFigures(const std::string &program) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    std::freopen("/dev/null", "w", stderr);
    ::execl(program.c_str(), program.c_str(), "--open-zoom", static_cast<char *>(nullptr));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::map<std::string, double> figures;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    char name[64];
    double ms = 0;
    if (std::sscanf(line.c_str(), "%63s %lf", name, &ms) == 2) figures[name] = ms;
    start = end + 1;
  }
  return figures;
}

int RunBesidePeer(const std::string &peer) {
  const std::string self = "/proc/self/exe";
  std::map<std::string, std::vector<double>> mine, theirs;
  std::vector<std::string> order;
  for (int run = 0; run < PeerRuns; ++run) {
    // Alternating which goes first, so that neither always follows the other.
    for (const bool ours : {run % 2 == 0, run % 2 != 0}) {
      const auto figures = OpenZoomFigures(ours ? self : peer);
      if (!figures) {
        std::printf("%s did not run\n", ours ? "this benchmark" : peer.c_str());
        return 1;
      }
      for (const auto &[name, ms] : *figures) {
        if (ours && std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        (ours ? mine : theirs)[name].push_back(ms);
      }
    }
  }
  std::printf("diagram of %d rows, the median of %d runs each, in ms, beside %s (aim %.1f):\n", OpenRows, PeerRuns,
              peer.c_str(), PeerAim);
  std::printf("  %-26s %9s %9s   %s\n", "", "this", "peer", "this / peer");
  for (const std::string &name : order) {
    const double a = Median(mine[name]), b = Median(theirs[name]);
    const double ratio = a / std::max(b, 1e-6);
    std::printf("  %-26s %9.2f %9.2f   %5.2f%s\n", name.c_str(), a, b, ratio, ratio <= PeerAim ? "" : "   OVER");
  }
  std::fflush(stdout);
  return 0;
}

// The offscreen platform's note at every window it cannot size to its hints says nothing
// about the figures.
void QuietHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (message.contains(QLatin1String("propagateSizeHints"))) return;
  std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "qt: ", qPrintable(message));
}

} // namespace

int main(int argc, char **argv) {
  std::string mode;
  int reps = DefaultReps;
  std::string peer = std::getenv("TVK_BENCH_PEER") ? std::getenv("TVK_BENCH_PEER") : "";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--peer" && i + 1 < argc) peer = argv[++i];
    else mode = arg;
  }
  ::setenv("QT_QPA_PLATFORM", std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen", 1);
  if (mode == "--beside-peer") return peer.empty() ? 2 : RunBesidePeer(peer);
  qInstallMessageHandler(QuietHandler);
  if (mode.empty() || mode == "--edits" || mode == "--open-zoom") {
    int appArgc = 1;
    QApplication app(appArgc, argv);
    if (mode == "--open-zoom") return RunOpenZoom();
    const int result = RunEdits(reps);
    if (result != 0 || mode == "--edits") return result;
  }
  if (peer.empty()) {
    std::printf("no peer given (--peer PATH or TVK_BENCH_PEER): opening and zooming not compared\n");
    return 0;
  }
  return RunBesidePeer(peer);
}
