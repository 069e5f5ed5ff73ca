/*
 * Sets up GoogleTest cases that drive the updater window through its widgets, found by object
 * name, with every dialog sent to a recording prompt instead of the screen. SetUp exports each
 * test's own temporary folder as TVK_PORTS_DIR before any form exists. StartSim then links the
 * simulator into that folder and MakeForm builds and shows the window. Helpers pick the
 * simulator's port, walk the pages, write firmware images into the same folder and hand them to
 * Browse. TearDown destroys the form before the simulator and only then clears the variable.
 */
#pragma once
// The wizard with a recording prompt, a port folder of its own and the simulated bootloader
// linked into it as COM1.
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainForm.h"
#include "SimBootloader.h"
#include "UpdaterPrompt.h"
#include "WaitUntil.h"

namespace fs = std::filesystem;

// Readable QStrings in GoogleTest's messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// Each call is appended to its vector in call order, so a test can check afterwards what was
// shown, asked or hinted, and in what order.
class TRecordingPrompt : public IUpdaterPrompt {
public:
  struct TBox {
    QString Caption, Text;
    TBoxIcon Icon;
  };
  struct THint {
    QString Control, Title, Text;
  };

  void Message(QWidget *, const QString &caption, const QString &text, TBoxIcon icon) override {
    Messages.push_back({caption, text, icon});
  }
  bool Question(QWidget *, const QString &caption, const QString &text, TBoxIcon icon) override {
    Questions.push_back({caption, text, icon});
    // With no answer queued, every question is answered yes.
    if (Answers.empty()) return true;
    const bool yes = Answers.front();
    Answers.pop_front();
    return yes;
  }
  QString OpenFile(QWidget *, const QString &filter) override {
    Filters.push_back(filter);
    // Every call returns the same FileToOpen, which is empty until a test sets it.
    return FileToOpen;
  }
  void BalloonHint(QWidget *at, const QString &title, const QString &text) override {
    // Keeps the widget's object name (for example "ComboBox2") rather than the pointer, so
    // assertions can name the control; at must not be null.
    Hints.push_back({at->objectName(), title, text});
  }

  std::vector<TBox> Messages, Questions;
  std::vector<THint> Hints;
  std::vector<QString> Filters;
  std::deque<bool> Answers; // Yes when empty
  QString FileToOpen;
};

struct TTempFolder {
  fs::path Path;
  TTempFolder() {
    // mkdtemp writes the unique characters into its argument, hence the mutable copy of the
    // pattern.
    std::string pattern = (fs::temp_directory_path() / "tvk-wizard-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(Path, ec);
  }
};

// A valid image: header with the versions given and a fitting check byte, then the body.
inline std::vector<uint8_t> MakeImage(size_t body, uint16_t hwMajor = 1, uint16_t hwMinor = 0, uint16_t swMajor = 2,
                                      uint16_t swMinor = 15) {
  // Header bytes 4 to 11 hold four little-endian 16-bit words, software before hardware: swMinor
  // 15 gives image[6] = 0x0F and image[7] = 0x00.
  std::vector<uint8_t> image(FirmwareHeaderSize + body);
  const uint16_t words[] = {swMajor, swMinor, hwMajor, hwMinor};
  for (size_t i = 0; i < 4; ++i) {
    image[4 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    image[5 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  image[0] = 0x11;
  // The check byte is computed only after every other header byte is written.
  image[12] = HeaderCheckOf(image.data());
  // The body bytes wrap at 8 bits: i = 20 gives 261, stored as 5.
  for (size_t i = 0; i < body; ++i) image[FirmwareHeaderSize + i] = static_cast<uint8_t>(i * 13 + 1);
  return image;
}

class WizardTest : public ::testing::Test {
protected:
  // The overwrite flag 1 replaces any value left in the environment.
  void SetUp() override { ::setenv("TVK_PORTS_DIR", Ports.Path.c_str(), 1); }
  void TearDown() override {
    // The form goes first: its destructor stops the worker and closes the link while the simulator
    // still answers.
    Form.reset();
    Sim.reset();
    ::unsetenv("TVK_PORTS_DIR");
  }

  void StartSim(TSimBootloaderSettings settings = {}) {
    Sim = std::make_unique<TSimBootloader>(settings);
    // A failed ASSERT here leaves only this helper, and Start is skipped.
    ASSERT_TRUE(Sim->LinkAs(Ports.Path / "COM1"));
    Sim->Start();
  }

  // clockDivisor: how much faster than on a real line the update's own waits run.
  void MakeForm(fs::path libraries = TVK_UPDATER_LIB_DIR, int clockDivisor = 100) {
    TUpdaterEnvironment env;
    env.LibraryFolder = std::move(libraries);
    env.Prompt = &Prompt;
    // Records the code instead of ending the test process; the form calls this when binding the
    // libraries fails and when the link is lost.
    env.ExitProcess = [this](int code) { ExitCode = code; };
    env.ClockDivisor = clockDivisor;
    Form = std::make_unique<TForm1>(env);
    Form->show();
  }

  template <class W> W *Find(const char *name) const {
    auto *w = Form->findChild<W *>(name);
    // EXPECT rather than ASSERT: a missing widget logs its name, and the helper returns null.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QComboBox *Box(const char *name) const { return Find<QComboBox>(name); }
  QPushButton *Button(const char *name) const { return Find<QPushButton>(name); }
  QRadioButton *Radio(const char *name) const { return Find<QRadioButton>(name); }
  QLabel *Label(const char *name) const { return Find<QLabel>(name); }
  void Click(const char *button) { QTest::mouseClick(Button(button), Qt::LeftButton); }

  // Drops the port list down and picks the entry whose text starts with the path.
  void PickPort(const std::string &path) {
    QComboBox *ports = Box("ComboBox2");
    // Dropping the list runs OnDropDown, which refills the list from the port library; hidePopup
    // closes it again.
    ports->showPopup();
    ports->hidePopup();
    // Index 0 is the header entry and is skipped. If no entry matches, the header stays selected;
    // if several match, the last one wins.
    for (int i = 1; i < ports->count(); ++i)
      if (ports->itemText(i).startsWith(QString::fromStdString(path))) ports->setCurrentIndex(i);
  }

  // Page 0 over USB to COM1, Next, page 1 "I already have a firmware file", Next.
  void ToFilePageOverUsb() {
    PickPort((Ports.Path / "COM1").string());
    Click("Button2");
    // On failure, the message shows the caption of the last prompt message, for example "Error
    // E002" when the link cannot be opened.
    ASSERT_EQ(Form->CurrentPage(), 1) << (Prompt.Messages.empty() ? "" : Prompt.Messages.back().Caption.toStdString());
    Radio("RadioButton4")->setChecked(true);
    Click("Button2");
    ASSERT_EQ(Form->CurrentPage(), 2);
  }

  fs::path WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    const auto path = Ports.Path / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return path;
  }

  void Browse(const fs::path &path) {
    Prompt.FileToOpen = QString::fromStdString(path.string());
    Click("Button3");
  }

  TTempFolder Ports;
  TRecordingPrompt Prompt;
  std::optional<int> ExitCode;
  std::unique_ptr<TSimBootloader> Sim;
  std::unique_ptr<TForm1> Form;
};
