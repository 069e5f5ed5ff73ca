// Page 3 of the wizard: the check and the update from the local HTTPS server into the
// simulated bootloader, through the real controls.
#include "../updater/HttpsTestServer.h"
#include "../updater/NamedPipeWait.h"
#include "WizardOnSim.h"

#include "Crc32.h"

namespace {

using httpstest::SharedServers;

// The simulated bootloader as a USB link reaches it: Modbus ASCII.
TSimBootloaderSettings UsbBoot() {
  // Used by every test in this file, since each reaches page 3 over USB.
  TSimBootloaderSettings s;
  s.Ascii = true;
  return s;
}

class WizardInternetTest : public WizardTest {
protected:
  // Each test gets its own folder on the shared server, named after the test, so the files one
  // test stores do not reach another.
  void SetUp() override {
    WizardTest::SetUp();
    ASSERT_TRUE(SharedServers().Ok()) << SharedServers().Error();
    folder_ = std::string("wizard-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  std::string BaseUrl(const httpstest::THttpsTestServer &server) const {
    // The index and images of a test live under its folder's UpdateFirmware path; Put stores names
    // relative to it.
    return server.Origin() + "/" + folder_ + "/UpdateFirmware/";
  }
  void Put(const std::string &name, const std::vector<uint8_t> &bytes) const {
    SharedServers().Put(folder_ + "/UpdateFirmware/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void PutIndex(const std::string &text) const { Put("info.conf", std::vector<uint8_t>(text.begin(), text.end())); }

  void MakeNetForm(const TUpdateServerSettings &settings) {
    TUpdaterEnvironment env;
    env.LibraryFolder = TVK_UPDATER_LIB_DIR;
    env.Prompt = &Prompt;
    env.ExitProcess = [this](int code) { ExitCode = code; };
    // Form settings as in WizardTest, plus the update server under test.
    env.ClockDivisor = 100;
    env.UpdateServer = settings;
    Form = std::make_unique<TForm1>(env);
    Form->show();
  }
  TUpdateServerSettings Server(const httpstest::THttpsTestServer &server) const {
    return {BaseUrl(server), SharedServers().CaFile()};
  }

  // Page 0 over USB to COM1, Next, page 1 with the update server chosen, Next: page 3.
  void ToInternetPageOverUsb() {
    PickPort((Ports.Path / "COM1").string());
    Click("Button2");
    ASSERT_EQ(Form->CurrentPage(), 1);
    // Page 1 starts with the update server chosen, so a second Next leads to page 3.
    ASSERT_TRUE(Radio("RadioButton3")->isChecked());
    Click("Button2");
    ASSERT_EQ(Form->CurrentPage(), 3);
  }

  // The check has ended once Timer1 gave Back again.
  void WaitForCheck() { TVK_WAIT_UNTIL(Button("Button1")->isEnabled(), 20000); }

  // An index for bootloader 1.1, hardware 1.0 and firmware 2.15 around the given line, written
  // with a comment line, mixed tag case and CRLF line ends.
  static std::string IndexFor(const std::string &content) {
    return "/* update index */\r\n<Bootloader major=1 minor=1>\r\n  <HARDWARE major=1 minor=0>\r\n"
           "    <firmware major=2 minor=15>\r\n      " +
           content + "\r\n    </firmware>\r\n  </hardware>\r\n</bootloader>\r\n";
  }

  std::string folder_;
};

TEST_F(WizardInternetTest, UpdatesTheBootloaderFromTheServer) {
  const auto image = MakeImage(700);
  // Stored in a subfolder, so sublink must be resolved against the base URL.
  Put("Tovi/fw.cbin", image);
  PutIndex(IndexFor("sublink=\"Tovi/fw.cbin\" CRC32=\"" + Crc32Text(StreamCrc32(image)) + "\""));
  StartSim(UsbBoot());
  MakeNetForm(Server(SharedServers().Main));
  ToInternetPageOverUsb();
  EXPECT_EQ(Button("Button2")->text(), "Close");
  WaitForCheck();
  // The box's caption is streamed only when the expectation fails, so index 0 exists there.
  ASSERT_TRUE(Prompt.Messages.empty()) << Prompt.Messages[0].Caption.toStdString();
  EXPECT_EQ(Label("Label10")->text(), "V1.0");
  EXPECT_EQ(Label("Label11")->text(), "V2.15");
  ASSERT_TRUE(Button("Button5")->isEnabled());

  Click("Button5");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty(), 30000);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Completed");
  EXPECT_EQ(Prompt.Messages[0].Text, "Firmware updating has been completed.\r\nYou can close the program and turn off "
                                     "the power of the device.");
  ASSERT_EQ(Prompt.Questions.size(), 1u); // the image is newer: only "Attention"
  EXPECT_EQ(Prompt.Questions[0].Caption, "Attention");
  EXPECT_TRUE(Form->NetUpdateDone());
  // The simulator keeps the image after its header.
  EXPECT_EQ(Sim->AppliedBody(), std::vector<uint8_t>(image.begin() + FirmwareHeaderSize, image.end()));
  EXPECT_EQ(Label("NetProgressLabel")->text(), "SUCCESS");
  for (const char *b : {"Button1", "Button2", "Button5"})
    EXPECT_TRUE(Button(b)->isEnabled()) << b;
}

TEST_F(WizardInternetTest, NoServerConfigured) {
  StartSim(UsbBoot());
  // Empty settings: the page must report that no server is configured, without an error box and
  // without any request to the device.
  MakeNetForm({});
  ToInternetPageOverUsb();
  WaitForCheck();
  EXPECT_EQ(Label("Label11")->text(), "No update server is configured");
  EXPECT_EQ(Label("Label10")->text(), "");
  EXPECT_FALSE(Button("Button5")->isEnabled());
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_TRUE(Sim->Requests().empty());
}

TEST_F(WizardInternetTest, CertificateFromAnotherCa) {
  PutIndex(IndexFor("sublink=\"fw.cbin\" CRC32=\"00000000\""));
  StartSim(UsbBoot());
  // The OtherCa server's certificate is not signed by the CA file given, so the check fails with
  // E106 and a curl-style SSL message.
  MakeNetForm(Server(SharedServers().OtherCa));
  ToInternetPageOverUsb();
  WaitForCheck();
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Connection error E106");
  EXPECT_TRUE(Prompt.Messages[0].Text.startsWith("Error: SSL certificate problem"))
      << Prompt.Messages[0].Text.toStdString();
  EXPECT_TRUE(Prompt.Messages[0].Text.endsWith(".\r\nPress \"Back\" and try again."));
  EXPECT_TRUE(Prompt.Messages[0].Icon == TBoxIcon::Error);
  EXPECT_FALSE(Button("Button5")->isEnabled());
}

TEST_F(WizardInternetTest, WrongChecksumKeepsNothingAndBackClearsThePage) {
  const auto image = MakeImage(300);
  Put("fw.cbin", image);
  // A CRC32 of zero does not match the stored image, so the download is refused with E067 and
  // nothing is kept or written to the device.
  PutIndex(IndexFor("sublink=\"fw.cbin\" CRC32=\"00000000\""));
  StartSim(UsbBoot());
  MakeNetForm(Server(SharedServers().Main));
  ToInternetPageOverUsb();
  WaitForCheck();
  ASSERT_TRUE(Button("Button5")->isEnabled());
  Click("Button5");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty() && Button("Button5")->isEnabled(), 20000);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Error, the file is damaged E067");
  EXPECT_FALSE(Form->HasDownloadedImage());
  EXPECT_FALSE(Form->NetUpdateDone());
  EXPECT_EQ(Label("NetProgressLabel")->text(), "");
  // Only the check's two reads reached the simulator: the refused image never started an update.
  EXPECT_TRUE(Sim->Requests().size() == 2u) << "only the check's two reads";

  // Back from page 3 clears its labels and turns off Button5, so a stale result cannot be used.
  Click("Button1");
  EXPECT_EQ(Form->CurrentPage(), 1);
  EXPECT_EQ(Label("Label10")->text(), "");
  EXPECT_EQ(Label("Label11")->text(), "");
  EXPECT_FALSE(Button("Button5")->isEnabled());
}

// A download that stalls ends with its connection error and gives the page's buttons back;
// closing the window during a stalled download ends the worker at once.
TEST_F(WizardInternetTest, AStalledDownloadEndsAndClosingEndsItsWorker) {
  const auto image = MakeImage(20000);
  Put("fw.cbin", image);
  // An absolute link through the server's /stall/ path, so the download stalls after it starts.
  const std::string stalled = SharedServers().Main.Origin() + "/stall/" + folder_ + "/UpdateFirmware/fw.cbin";
  PutIndex(IndexFor("link=\"" + stalled + "\" CRC32=\"" + Crc32Text(StreamCrc32(image)) + "\""));
  StartSim(UsbBoot());
  TUpdateServerSettings settings = Server(SharedServers().Main);
  // ShortLimits ends the stall soon, with E066, instead of after the usual limits.
  settings.Limits = httpstest::ShortLimits();
  MakeNetForm(settings);
  ToInternetPageOverUsb();
  WaitForCheck();
  ASSERT_TRUE(Button("Button5")->isEnabled());
  Click("Button5");
  TVK_WAIT_UNTIL(!Prompt.Messages.empty() && Button("Button5")->isEnabled(), 60000);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Connection error E066");
  for (const char *b : {"Button1", "Button2", "Button5"})
    EXPECT_TRUE(Button(b)->isEnabled()) << b;
  EXPECT_TRUE(Sim->Requests().size() == 2u) << "only the check's two reads";

  // With the usual limits the stall would hold for half a minute; closing ends it first.
  Form.reset();
  Prompt.Messages.clear();
  MakeNetForm(Server(SharedServers().Main));
  ToInternetPageOverUsb();
  WaitForCheck();
  ASSERT_TRUE(Button("Button5")->isEnabled());
  Click("Button5");
  // DOWNLOAD on the label means the worker is in the stalled transfer; closing must end and join
  // it at once.
  TVK_WAIT_UNTIL(Label("NetProgressLabel")->text() == "DOWNLOAD", 10000);
  EXPECT_TRUE(Form->WorkerRunning());
  Form->close();
  EXPECT_FALSE(Form->WorkerRunning());
  EXPECT_TRUE(Prompt.Messages.empty());
}

// A named pipe as the CA file: the check ends at once with the certificate failure's box, the
// page's buttons come back and the window closes with no worker left.
TEST_F(WizardInternetTest, ANamedPipeAsTheCaFileEndsTheCheckWithItsError) {
  PutIndex(IndexFor("sublink=\"fw.cbin\" CRC32=\"00000000\""));
  const httpstest::TScratchFolder scratch("tvk-wizard-ca-");
  // A FIFO standing in for the CA file; reading it would block with no writer.
  const httpstest::TNamedPipe pipe(scratch.Path() / "ca.pem");
  StartSim(UsbBoot());
  TUpdateServerSettings settings = Server(SharedServers().Main);
  settings.CaFile = pipe.Path().string();
  MakeNetForm(settings);
  ToInternetPageOverUsb();
  // Waits up to PromptEnd for Back to come back, the sign that the check has ended.
  const bool ended = WaitUntil([this] { return Button("Button1")->isEnabled(); }, httpstest::PromptEnd.count());
  // If the check did block on the pipe, this lets its readers go for up to a minute, so the test
  // does not hang before it reports the failure.
  for (int i = 0; i < 600 && Form->WorkerRunning() && !Button("Button1")->isEnabled(); ++i) {
    pipe.LetReadersGo(); // a worker that waits on the pipe is let go
    QTest::qWait(100);
  }
  ASSERT_TRUE(ended) << "the check waited on the CA file";
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages[0].Caption, "Connection error E106");
  EXPECT_EQ(Prompt.Messages[0].Text, QString::fromStdString("Error: The CA file " + pipe.Path().string() +
                                                            " cannot be used: it is not a regular file.\r\n"
                                                            "Press \"Back\" and try again."));
  EXPECT_TRUE(Prompt.Messages[0].Icon == TBoxIcon::Error);
  // The check ends before any result, so Label11 keeps its "search..." text.
  EXPECT_EQ(Label("Label11")->text(), "search...");
  EXPECT_FALSE(Button("Button5")->isEnabled());
  Form->close();
  EXPECT_FALSE(Form->WorkerRunning());
}

// Close while the check waits for the driver: the window stops and joins the worker first.
TEST_F(WizardInternetTest, CloseDuringTheCheck) {
  PutIndex(IndexFor("sublink=\"fw.cbin\" CRC32=\"00000000\""));
  StartSim(UsbBoot());
  // The simulator stays silent at the read of BOOT_MAJOR with function 4, so the check waits on
  // the driver.
  Sim->SilentAt({4, BootRegisters::BOOT_MAJOR}); // the check's first read
  MakeNetForm(Server(SharedServers().Main));
  ToInternetPageOverUsb();
  ASSERT_TRUE(Form->WorkerRunning());
  // On page 3 Button2 reads "Close"; it must stop and join the waiting worker before returning,
  // with no box shown.
  Click("Button2"); // "Close"
  EXPECT_FALSE(Form->WorkerRunning());
  EXPECT_TRUE(Prompt.Messages.empty());
}

} // namespace
