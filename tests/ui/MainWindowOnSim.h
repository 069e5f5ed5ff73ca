#pragma once
// What the main-window tests of the connection, the status polling and the model share: the
// real main window with its log window, recording message boxes and questions, a port folder
// of the test's own, and simulated drivers on pseudo-terminals linked as COM<n> in it.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "EditorDialogs.h"
#include "WaitUntil.h"
#include "SimDriver.h"
#include "SimProgramRead.h"
#include "StatusShape.h"
#include "FormMain.h"
#include "FormMainLadder.h"
#include "RecordingPrompt.h"
#include "UnitCommonDatas.h"
#include "UnitLogs.h"
#include "UnitSharedObjects.h"

namespace mainwindowtest {

namespace fs = std::filesystem;

class TRecordingDialogs final : public IEditorDialogs {
public:
  // The file dialogs answer with these paths; nothing (cancel) unless a test sets one.
  std::optional<std::string> ChooseOpenFile() override { return OpenPath; }
  std::optional<std::string> ChooseSaveFile(const std::string &suffix) override {
    SaveSuffixes.push_back(suffix);
    return SavePath;
  }
  TDialogAnswer AskYesNoCancel(const std::string &text, const std::string &) override {
    Questions.push_back(text);
    return Answer;
  }
  bool AskOkCancel(const std::string &text) override {
    OkCancelQuestions.push_back(text);
    return OkCancelAnswer;
  }
  std::vector<std::string> Questions;
  TDialogAnswer Answer = TDialogAnswer::Yes;
  std::optional<std::string> OpenPath;
  std::optional<std::string> SavePath;
  std::vector<std::string> SaveSuffixes;
  std::vector<std::string> OkCancelQuestions;
  bool OkCancelAnswer = true;
};

// A port folder of the test's own ($TVK_PORTS_DIR) for as long as it lives.
class TPortFolder {
public:
  TPortFolder() {
    static std::atomic<int> counter{0};
    Path = fs::temp_directory_path() /
           ("tvk-ui-ports-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    fs::create_directories(Path);
    setenv("TVK_PORTS_DIR", Path.c_str(), 1);
  }
  ~TPortFolder() {
    unsetenv("TVK_PORTS_DIR");
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  fs::path Link(int port) const { return Path / ("COM" + std::to_string(port)); }
  fs::path Path;
};

// A simulated driver of a model, serving on COM<port> of the folder.
inline std::unique_ptr<TSimDriver> StartSim(const TPortFolder &folder, int port, const std::string &model) {
  auto sim = std::make_unique<TSimDriver>(1);
  EXPECT_TRUE(sim->IsOpen());
  EXPECT_TRUE(LoadModelImage(*sim, model)) << model;
  EXPECT_TRUE(sim->LinkAs(folder.Link(port)));
  sim->Start();
  return sim;
}

// The main block in small: the main window, then the log window over it.
struct TApplication {
  TApplication() {
    auto prompt = std::make_unique<TRecordingPrompt>();
    auto dialogs = std::make_unique<TRecordingDialogs>();
    Prompt = prompt.get();
    Dialogs = dialogs.get();
    Main = std::make_unique<TFormMain>(std::move(prompt), nullptr, std::move(dialogs));
    Logs = std::make_unique<TFormLogs>(Main->CommonDatas, Main->Dispatch(), Main.get());
    Main->SetFormLogs(Logs.get());
    // A loaded machine can hold the port's reader and the sequences back past the usual reply
    // time-out: a slower line keeps an answered request from being sent again. A test about
    // time-outs sets its own.
    Main->CommonDatas->SetResponseHandleTimeout1(470);
  }
  ~TApplication() {
    Main->close();
    Main->FormDestroy();
    Main.reset();
    Logs.reset();
  }

  TSharedObjects &Shared() { return *Main->Shared; }
  TModBus &ModBus() { return Main->Shared->ModBus; }
  bool Listed(int port) const { return Main->cbxPortNumber->findText(QString::number(port)) >= 0; }
  void SelectPort(int port) {
    const int index = Main->cbxPortNumber->findText(QString::number(port));
    ASSERT_GE(index, 0) << "COM" << port << " is not listed";
    Main->cbxPortNumber->setCurrentIndex(index);
  }
  void Click(QAbstractButton *button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Connects to the port and waits until the connect chain has ended.
  void ConnectTo(int port) {
    SelectPort(port);
    Click(Main->btnConnectComPort);
    ASSERT_TRUE(Main->Shared->SerialPort.IsOpen());
    TVK_WAIT_UNTIL(!ModBus().Connecting && !ModBus().Busy, 10000);
  }
  bool LogHas(const QString &text) const { return Logs->Lines().filter(text).size() > 0; }

  TRecordingPrompt *Prompt = nullptr;
  TRecordingDialogs *Dialogs = nullptr;
  std::unique_ptr<TFormMain> Main;
  std::unique_ptr<TFormLogs> Logs;
};

inline std::string Text(const QLabel *label) { return label->text().toStdString(); }

// The window shown, not yet connected, beside a driver that holds the program, runs it while
// debugging and answers at the real line's pace; the window polls the debugger every 100 ms and
// the state every 20 ms.
inline void ShowWindowForDebugging(TSimDriver &sim, const std::vector<std::string> &program,
                                   std::unique_ptr<TApplication> &app) {
  int bad = 0;
  ASSERT_TRUE(LoadSimProgram(sim, TSimProgram::Main, program, bad)) << bad;
  sim.SetPacing(115200);
  sim.Debug().SetRunWhileDebugging(true);
  app = std::make_unique<TApplication>();
  app->Main->CommonDatas->TimeoutSum = 100;
  app->Main->TimerGetState->setInterval(20);
  app->Main->show();
}

// The rows of a poll list as the driver sees them.
struct TRequestKey {
  int Function = 0;
  int Address = 0;
  int Count = 0;
  friend bool operator==(const TRequestKey &, const TRequestKey &) = default;
};
inline std::ostream &operator<<(std::ostream &out, const TRequestKey &k) {
  return out << "fn" << k.Function << " 0x" << std::hex << k.Address << std::dec << " x" << k.Count;
}

// The main window shown on its ladder page, for the tests that work that page in the window.
class TLadderOnWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    App = std::make_unique<TApplication>();
    Main().resize(1340, 860);
    Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    Main().sPageControl1->setCurrentWidget(Main().TabSheetLDM);
  }
  void TearDown() override { App.reset(); }
  TFormMain &Main() { return *App->Main; }
  TLadderPage &Page() { return *Main().LadderPage; }

  std::unique_ptr<TApplication> App;
};

} // namespace mainwindowtest
