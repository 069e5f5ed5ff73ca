// Every page of the wizard in each of its states, and its message boxes and file dialog as its
// Qt prompt shows them, fit a 1366 x 768 screen with every text whole, the value labels keep
// room for the longest text they show, and every control has an accessible name.
#include "../updater/HttpsTestServer.h"
#include <QAbstractItemView>

#include "WidgetFit.h"
#include "WizardOnSim.h"

#include "BootloaderUpdate.h"
#include "Crc32.h"
#include "UpdateMessages.h"
#include "UpdateServerDownload.h"

namespace {

using httpstest::SharedServers;

// Adds to WizardTest checks that measure the shown window with widgetfit and report every problem
// under the state's name.
class WizardFits : public WizardTest {
protected:
  // The whole window as it is shown now.
  void ExpectFits(const std::string &state) {
    // Lets pending layout and paint events run, so the widgets are measured at their current
    // sizes.
    QCoreApplication::processEvents();
    const auto problems = widgetfit::FitProblems(*Form);
    EXPECT_TRUE(problems.empty()) << state << ":\n" << widgetfit::Joined(problems);
  }
  // A label showing each of texts in turn.
  void ExpectFitsWith(const char *labelName, std::initializer_list<const char *> texts) {
    QLabel *label = Label(labelName);
    // The label's own text is restored after the trial texts, so later checks see the real state.
    const QString kept = label->text();
    for (const char *text : texts) {
      label->setText(QString::fromUtf8(text));
      ExpectFits(std::string(labelName) + " showing \"" + text + "\"");
    }
    label->setText(kept);
  }

  // Port COM1 over USB, then Next; the test stops if page 1 does not open.
  void OpenOverUsb() {
    PickPort((Ports.Path / "COM1").string());
    Click("Button2");
    ASSERT_EQ(Form->CurrentPage(), 1);
  }
};

TEST_F(WizardFits, TheDeviceAndLinkPage) {
  StartSim();
  MakeForm();
  ExpectFits("page 0, USB");
  PickPort((Ports.Path / "COM1").string());
  ExpectFits("page 0, a port chosen");
  Radio("RadioButton2")->click();
  ExpectFits("page 0, RS-485");
  Box("ComboBox3")->setCurrentIndex(247);
  // Both protocols, each with its last framing and last baud rate items, at the highest address.
  for (int protocol : {1, 2}) {
    Box("ComboBox4")->setCurrentIndex(protocol);
    Box("ComboBox6")->setCurrentIndex(Box("ComboBox6")->count() - 1);
    Box("ComboBox5")->setCurrentIndex(Box("ComboBox5")->count() - 1);
    ExpectFits("page 0, RS-485 with protocol item " + std::to_string(protocol));
  }
  // The last model, item 4, whose texts rebuild the lists.
  Box("ComboBox1")->setCurrentIndex(4);
  ExpectFits("page 0, the last model");
}

// A port folder with a long path (its links' paths run to 160 characters): the port list keeps
// the window's size, drops down no wider than itself and shows the chosen port shortened in its
// folder (TestPortList.cpp), whole in its tooltip and in the list's accessible text, and the
// link opens on it.
TEST_F(WizardFits, ALongPortFolderPathKeepsTheWindowsSize) {
  // The folder's path is padded with 'p' to 156 characters, so "/COM1" brings each link's path to
  // 160.
  const std::string base = Ports.Path.string() + "/";
  const fs::path folder = base + std::string(156 - base.size(), 'p');
  ASSERT_EQ(folder.string().size(), 156u);
  fs::create_directories(folder);
  ::setenv("TVK_PORTS_DIR", folder.c_str(), 1);
  // The simulator is built and linked here rather than by StartSim, so its line appears in the
  // long folder.
  Sim = std::make_unique<TSimBootloader>(TSimBootloaderSettings{.Ascii = true});
  ASSERT_TRUE(Sim->LinkAs(folder / "COM1"));
  Sim->Start();
  MakeForm();
  const QRect before = Form->frameGeometry();
  QComboBox *ports = Box("ComboBox2");
  // The list dropped down stays as wide as the box.
  ports->showPopup();
  // The drop-down must stay as wide as the box and elide long items in the middle, instead of
  // widening the window.
  EXPECT_EQ(ports->view()->window()->width(), ports->width());
  EXPECT_EQ(ports->view()->textElideMode(), Qt::ElideMiddle);
  ports->hidePopup();
  PickPort((folder / "COM1").string());
  ASSERT_GT(ports->currentIndex(), 0);
  const QString whole = QString::fromStdString((folder / "COM1").string()) + " VendorID: 0x0000 ProductID: 0x0000";
  EXPECT_EQ(ports->currentText(), whole);
  ExpectFits("page 0, a port of a long folder chosen");
  // Choosing the long item must not move or resize the window.
  EXPECT_EQ(Form->frameGeometry(), before);
  EXPECT_EQ(ports->toolTip(), whole);
  // The full text is kept in the tooltip and in the item's accessible text, for readers that
  // cannot see the elided box.
  EXPECT_EQ(ports->itemData(ports->currentIndex(), Qt::AccessibleTextRole).toString(), whole);
  Click("Button2");
  EXPECT_EQ(Form->CurrentPage(), 1);
}

TEST_F(WizardFits, TheMethodAndFilePages) {
  StartSim(TSimBootloaderSettings{.Ascii = true});
  MakeForm();
  OpenOverUsb();
  ExpectFits("page 1, the update server chosen");
  Radio("RadioButton4")->setChecked(true);
  ExpectFits("page 1, a file chosen");
  Click("Button2");
  ASSERT_EQ(Form->CurrentPage(), 2);
  ExpectFits("page 2, no file");

  Browse(WriteFile("fw.cbin", MakeImage(300)));
  ASSERT_TRUE(Button("Button4")->isEnabled());
  ExpectFits("page 2, a good file");
  // The widest versions the labels may show: both parts at 65535.
  ExpectFitsWith("Label6", {"V65535.65535"});
  ExpectFitsWith("Label7", {"V65535.65535"});

  Click("Button4");
  // Waits for both the final box and Start becoming enabled again, so the done state is fully
  // shown before it is measured.
  TVK_WAIT_UNTIL(!Prompt.Messages.empty() && Button("Button4")->isEnabled(), 20000);
  ASSERT_EQ(Prompt.Messages[0].Caption, "Completed");
  ExpectFits("page 2, the update done");
  // Every progress text the file update shows, each tried in the label.
  ExpectFitsWith("FileProgressLabel",
                 {"UPLOAD MODE...", "DELETE...", "LOADING...", "MODIFICATION...", "REBOOT...", "SUCCESS"});

  auto shortFile = MakeImage(0);
  shortFile.resize(32);
  Browse(WriteFile("short.cbin", shortFile));
  ExpectFits("page 2, a file refused");
}

TEST_F(WizardFits, TheInternetPage) {
  StartSim(TSimBootloaderSettings{.Ascii = true});
  MakeForm();
  OpenOverUsb();
  Click("Button2");
  ASSERT_EQ(Form->CurrentPage(), 3);
  TVK_WAIT_UNTIL(Button("Button1")->isEnabled(), 20000);
  // This fixture configures no update server, so the check ends with this text in Label11.
  ASSERT_EQ(Label("Label11")->text(), "No update server is configured");
  ExpectFits("page 3, no update server");
}

TEST_F(WizardFits, TheInternetPageWithAnImageFound) {
  ASSERT_TRUE(SharedServers().Ok()) << SharedServers().Error();
  const std::string folder = "wizard-fits/UpdateFirmware/";
  const auto image = MakeImage(300);
  // An image and an index that names it with its real CRC32, both stored under this test's folder
  // on the shared local HTTPS server.
  SharedServers().Put(folder + "fw.cbin", std::string(image.begin(), image.end()));
  SharedServers().Put(folder + "info.conf", "<bootloader major=1 minor=1>\n<hardware major=1 minor=0>\n"
                                            "<firmware major=2 minor=15>\nsublink=\"fw.cbin\" CRC32=\"" +
                                                Crc32Text(StreamCrc32(image)) +
                                                "\"\n</firmware>\n</hardware>\n</bootloader>\n");
  StartSim(TSimBootloaderSettings{.Ascii = true});
  TUpdaterEnvironment env;
  env.LibraryFolder = TVK_UPDATER_LIB_DIR;
  env.Prompt = &Prompt;
  env.ExitProcess = [this](int code) { ExitCode = code; };
  env.ClockDivisor = 100;
  // The server's base URL and the CA file that signs its certificate.
  env.UpdateServer = {SharedServers().Main.Origin() + "/" + folder, SharedServers().CaFile()};
  Form = std::make_unique<TForm1>(env);
  Form->show();
  OpenOverUsb();
  Click("Button2");
  // Waits for either a found image (Button5 enabled) or a box, so a failed check stops the test
  // early with its caption.
  TVK_WAIT_UNTIL(Button("Button5")->isEnabled() || !Prompt.Messages.empty(), 20000);
  ASSERT_TRUE(Prompt.Messages.empty()) << Prompt.Messages[0].Caption.toStdString();
  ExpectFits("page 3, an image found");
  ExpectFitsWith("Label10", {"request...", "unavailable", "V65535.65535"});
  // The widest texts each net label may show, the lowest int values among them.
  ExpectFitsWith("Label11", {"search...", "No update server is configured", "V-2147483648.-2147483648"});

  Click("Button5");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty() && Button("Button5")->isEnabled(), 30000);
  ASSERT_EQ(Prompt.Messages[0].Caption, "Completed");
  ExpectFits("page 3, the update done");
  ExpectFitsWith("NetProgressLabel",
                 {"DOWNLOAD", "LOAD MODE...", "DELETE...", "LOADING...", "MODIFICATION...", "REBOOT...", "SUCCESS"});
}

// The longest fault box either worker shows, the questions before an update, and the file
// dialog of the file page.
TEST_F(WizardFits, TheMessageBoxesAndTheFileDialog) {
  MakeForm();
  TQtUpdaterPrompt prompt;
  QString caption, text;
  // Every fault up to E052, with both workers, keeping the longest text and its caption; 0xFFFF is
  // passed as FaultText's third argument.
  for (int fault = 0; fault <= static_cast<int>(TUpdateFault::E052); ++fault)
    for (TUpdateWorker worker : {TUpdateWorker::LocalFile, TUpdateWorker::Download}) {
      const QString faultText = QString::fromStdString(FaultText(static_cast<TUpdateFault>(fault), worker, 0xFFFF));
      // Only a strictly longer text replaces the one kept, so among equal lengths the first found
      // stays.
      if (faultText.size() <= text.size()) continue;
      text = faultText;
      caption = QString::fromStdString(FaultCaption(static_cast<TUpdateFault>(fault), worker));
    }
  ASSERT_FALSE(text.isEmpty());
  const auto expectFits = [](const std::function<void()> &open, const std::string &what) {
    // ModalDialogProblems runs the opener and measures the dialog it shows.
    const auto problems = widgetfit::ModalDialogProblems(open, what);
    EXPECT_TRUE(problems.empty()) << what << ":" << widgetfit::Joined(problems);
  };
  expectFits([&] { prompt.Message(Form.get(), caption, text, TBoxIcon::Error); }, "the longest fault box");
  expectFits([&] { prompt.Question(Form.get(), QuestionStartCaption, QuestionStartText, TBoxIcon::Warning); },
             "the question before an update");
  expectFits([&] { prompt.Question(Form.get(), QuestionVersionCaption, QuestionVersionText, TBoxIcon::Question); },
             "the question of a version already there");
  expectFits([&] { prompt.OpenFile(Form.get(), QString::fromUtf8("Файл прошивки (*.cbin);;Все файлы (*)")); },
             "the file dialog");
}

TEST_F(WizardFits, EveryControlHasAnAccessibleName) {
  MakeForm();
  // Every control without an accessible name is listed, so one failure names them all.
  const auto unnamed = widgetfit::UnnamedControls(*Form);
  EXPECT_TRUE(unnamed.empty()) << widgetfit::Joined(unnamed);
}

} // namespace
