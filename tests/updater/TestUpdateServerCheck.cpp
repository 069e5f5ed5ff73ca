// The check of page 3 against the simulated bootloader and the local HTTPS server.
#include "NamedPipeWait.h"
#include "NetUpdateOnSim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

class NetCheckTest : public NetUpdateTest {
protected:
  // Each call builds a fresh clock with the simulator's divisor and runs the whole check over that
  // simulator's link, using the fixture's current Settings.
  TNetCheckResult Check(TUpdaterOnSim &on, TRecordingNetCheckUi &ui) {
    TUpdateClock clock(TUpdaterOnSim::ClockDivisor);
    return RunNetCheck(on.Link(), Settings, clock, ui);
  }
  // The simulated driver: bootloader 1.1, hardware 1.0, firmware 1.0.
  static TSimBootloaderSettings Driver() { return {}; }
};

// The tail of the matching entry: a sublink relative to the base URL and a checksum.
const char *const GoodIndexTail = "sublink=\"Tovi/fw_2_0.cbin\" CRC32=\"1A2B3C4D\"";

// Several bootloaders, hardware and firmware elements; the driver's (bootloader 1.1, hardware
// 1.0) is the first firmware element of the second hardware element of the second bootloader.
std::string SeveralEntries() {
  // Each row gives the bootloader, hardware and firmware major and minor, then the element's text.
  // Only the third row matches both the bootloader and the hardware first. The fourth row is a
  // second firmware element under the same match, so an offer of 2.0 shows the first one is taken.
  return IndexOf({
      {1, 0, 1, 0, 9, 9, "link=\"https://127.0.0.1:1/wrong-bootloader.cbin\" CRC32=\"00000000\""},
      {1, 1, 2, 0, 8, 8, "link=\"https://127.0.0.1:1/wrong-hardware.cbin\" CRC32=\"00000000\""},
      {1, 1, 1, 0, 2, 0, GoodIndexTail},
      {1, 1, 1, 0, 7, 7, "link=\"https://127.0.0.1:1/second-firmware.cbin\" CRC32=\"00000000\""},
      {1, 1, 3, 0, 6, 6, "link=\"https://127.0.0.1:1/third-hardware.cbin\" CRC32=\"00000000\""},
  });
}

TEST_F(NetCheckTest, FindsTheEntryForTheDriversBootloaderAndHardware) {
  Put("info.conf", SeveralEntries());
  TUpdaterOnSim on(Driver());
  TRecordingNetCheckUi ui;
  const TNetCheckResult result = Check(on, ui);
  ASSERT_EQ(result.Outcome, TNetCheckOutcome::Found) << result.Caption;
  EXPECT_TRUE(ui.Boxes.empty());
  // Label10 shows the device's firmware, first "request..." and then the version read. Label11
  // shows the server side, first "search..." and then the offered version.
  EXPECT_EQ(ui.Label10, (std::vector<std::string>{"request...", "V1.0"}));
  EXPECT_EQ(ui.Label11, (std::vector<std::string>{"search...", "V2.0"}));
  ASSERT_EQ(ui.Offers.size(), 1u);
  const TNetUpdateOffer &offer = ui.Offers[0];
  // A sublink is appended to UpdateBaseUrl.
  EXPECT_EQ(offer.DownloadLink, Settings.UpdateBaseUrl + "Tovi/fw_2_0.cbin");
  EXPECT_EQ(offer.DownloadCrc, "1A2B3C4D");
  EXPECT_EQ(offer.Device.BootloaderMajor, 1);
  EXPECT_EQ(offer.Device.BootloaderMinor, 1);
  EXPECT_EQ(offer.Device.HardwareMajor, 1);
  EXPECT_EQ(offer.Device.HardwareMinor, 0);
  EXPECT_EQ(offer.Device.SoftwareMajor, 1);
  EXPECT_EQ(offer.Device.SoftwareMinor, 0);
  // Two reads, the bootloader version and then the versions.
  const auto log = on.Sim->Requests();
  // The first read takes two registers from BOOT_MAJOR. The second takes four from HW_MAJOR, which
  // fill both the hardware and the software versions of the offer.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].Address, BootRegisters::BOOT_MAJOR);
  EXPECT_EQ(log[0].Count, 2);
  EXPECT_EQ(log[1].Address, BootRegisters::HW_MAJOR);
  EXPECT_EQ(log[1].Count, 4);
}

TEST_F(NetCheckTest, LinkAndSublinkByLine) {
  struct Case {
    const char *Name;
    std::string Content;
    std::string Link;
  };
  const std::string base = Settings.UpdateBaseUrl;
  // An absolute link is used as it stands and a sublink is joined to the base. Within one line the
  // sublink wins, and across lines the last line that names either wins.
  const Case cases[] = {
      {"link", "link=\"https://example.invalid/a.cbin\" CRC32=\"0BADF00D\"", "https://example.invalid/a.cbin"},
      {"sublink wins on its line", "link=\"https://example.invalid/a.cbin\" sublink=\"b.cbin\" CRC32=\"0BADF00D\"",
       base + "b.cbin"},
      {"a later line wins",
       "sublink=\"b.cbin\"\r\n link=\"https://example.invalid/c.cbin\"\r\n CRC32=\"0BADF00D\"",
       "https://example.invalid/c.cbin"},
  };
  for (const Case &c : cases) {
    Put("info.conf", IndexOf({{1, 1, 1, 0, 2, 0, c.Content}}));
    TUpdaterOnSim on(Driver());
    TRecordingNetCheckUi ui;
    ASSERT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Found) << c.Name;
    ASSERT_EQ(ui.Offers.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Offers[0].DownloadLink, c.Link) << c.Name;
    EXPECT_EQ(ui.Offers[0].DownloadCrc, "0BADF00D") << c.Name;
  }
}

TEST_F(NetCheckTest, NoEntryForTheDevice) {
  // Neither row has both bootloader 1.1 and hardware 1.0, so no element matches the driver.
  Put("info.conf", IndexOf({{1, 0, 1, 0, 9, 9, GoodIndexTail}, {1, 1, 2, 0, 8, 8, GoodIndexTail}}));
  TUpdaterOnSim on(Driver());
  TRecordingNetCheckUi ui;
  EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::NotFound);
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0].Caption, "Attention");
  EXPECT_EQ(ui.Boxes[0].Text,
            "Your device cannot be updated at the moment.\r\nPlease try again later or contact the service department.");
  EXPECT_TRUE(ui.Boxes[0].Warning);
  // On NotFound, Label11 is left empty after its "search..." step.
  EXPECT_EQ(ui.Label11.back(), "");
  EXPECT_TRUE(ui.Offers.empty());
}

TEST_F(NetCheckTest, DriverWithoutFirmwareIsUnavailableAndStillLooksUp) {
  Put("info.conf", SeveralEntries());
  TSimBootloaderSettings s = Driver();
  // With no firmware, Label10 ends with "unavailable", the offer carries software 0.0, and the
  // server lookup still runs.
  s.FirmwareMajor = s.FirmwareMinor = 0xFFFF;
  TUpdaterOnSim on(s);
  TRecordingNetCheckUi ui;
  ASSERT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Found);
  EXPECT_EQ(ui.Label10.back(), "unavailable");
  ASSERT_EQ(ui.Offers.size(), 1u);
  EXPECT_EQ(ui.Offers[0].Device.SoftwareMajor, 0);
  EXPECT_EQ(ui.Offers[0].Device.SoftwareMinor, 0);
}

TEST_F(NetCheckTest, EntryWithoutLinkOrChecksum) {
  struct Case {
    const char *Name;
    std::string Content;
    const char *Caption;
    const char *Text;
  };
  // A missing or empty link gives E063, and a missing CRC32 gives E064. Each ends the check as
  // Failed with no offer.
  const Case cases[] = {
      {"no link", "CRC32=\"1A2B3C4D\"", "Error E063",
       "Failed to get the firmware download link.\r\nPress \"Back\" and try again."},
      {"empty link", "link=\"\" CRC32=\"1A2B3C4D\"", "Error E063",
       "Failed to get the firmware download link.\r\nPress \"Back\" and try again."},
      {"no checksum", "sublink=\"a.cbin\"", "Error E064",
       "Failed to get the checksum of the firmware file.\r\nPress \"Back\" and try again."},
  };
  for (const Case &c : cases) {
    Put("info.conf", IndexOf({{1, 1, 1, 0, 2, 0, c.Content}}));
    TUpdaterOnSim on(Driver());
    TRecordingNetCheckUi ui;
    EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Failed) << c.Name;
    ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Caption, c.Caption) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Text, c.Text) << c.Name;
    EXPECT_TRUE(ui.Offers.empty()) << c.Name;
  }
}

TEST_F(NetCheckTest, AttributesOnTheOpeningLineGiveNoLink) {
  // The link and checksum sit inside the opening firmware tag. Only text between the tags is
  // searched, so no link is found.
  Put("info.conf", "<bootloader major=1 minor=1>\n<hardware major=1 minor=0>\n"
                   "<firmware major=2 minor=0 sublink=\"a.cbin\" CRC32=\"1A2B3C4D\">\n</firmware>\n"
                   "</hardware>\n</bootloader>\n");
  TUpdaterOnSim on(Driver());
  TRecordingNetCheckUi ui;
  EXPECT_EQ(Check(on, ui).Caption, "Error E063");
}

TEST_F(NetCheckTest, DeviceFailures) {
  struct Case {
    const char *Name;
    TBootRequestPick Request;
    bool Refuse;
    const char *Caption;
    const char *Text;
  };
  // SilentAt leaves a read unanswered and gives the timeout code. RefuseAt refuses it and gives
  // the access code. Each register has its own pair of codes.
  const Case cases[] = {
      {"bootloader version unanswered", {4, BootRegisters::BOOT_MAJOR}, false, "Timeout error E055",
       "Failed to get the bootloader software version.\r\nPress \"Back\", connect the device and\r\ntry again."},
      {"bootloader version refused", {4, BootRegisters::BOOT_MAJOR}, true, "Access error E054",
       "Failed to get the bootloader software version.\r\nIt is impossible to continue\r\nIt is impossible to "
       "continue."},
      {"versions unanswered", {4, BootRegisters::HW_MAJOR}, false, "Timeout error E057",
       "Failed to get current device software version.\r\nPress \"Back\", connect the device and\r\ntry again."},
      {"versions refused", {4, BootRegisters::HW_MAJOR}, true, "Access error E056",
       "No access to the object of hardware and software version of the device.\r\nIt is impossible to continue."},
  };
  Put("info.conf", SeveralEntries());
  for (const Case &c : cases) {
    TUpdaterOnSim on(Driver());
    if (c.Refuse)
      on.Sim->RefuseAt(c.Request);
    else
      on.Sim->SilentAt(c.Request);
    TRecordingNetCheckUi ui;
    EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Failed) << c.Name;
    ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Caption, c.Caption) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Text, c.Text) << c.Name;
    const auto log = on.Sim->Requests();
    ASSERT_FALSE(log.empty()) << c.Name;
    // The faulted read is the last request, so nothing is read after the failure.
    EXPECT_TRUE(log.back().Faulted) << c.Name << ": the failed request was the last one";
    // The server step is never reached, so Label11 gets no "search..." entry.
    EXPECT_TRUE(ui.Label11.empty()) << c.Name << ": the server is never asked";
  }
}

TEST_F(NetCheckTest, IncompatibleBootloader) {
  Put("info.conf", SeveralEntries());
  // Bootloaders 1.0 and 1.1 pass, and 1.2 and 2.0 end with E053. For the passing versions only the
  // absence of E053 is checked.
  for (const auto &[major, minor, ok] : {std::tuple{1, 0, true}, {1, 1, true}, {1, 2, false}, {2, 0, false}}) {
    TSimBootloaderSettings s = Driver();
    s.BootMajor = static_cast<uint16_t>(major);
    s.BootMinor = static_cast<uint16_t>(minor);
    TUpdaterOnSim on(s);
    TRecordingNetCheckUi ui;
    const TNetCheckResult result = Check(on, ui);
    if (ok) {
      EXPECT_NE(result.Caption, "Error E053") << major << "." << minor;
      continue;
    }
    EXPECT_EQ(result.Caption, "Error E053") << major << "." << minor;
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Text, "Incompatible bootloader version.\r\nIt is impossible to continue.");
  }
}

TEST_F(NetCheckTest, ServerFailures) {
  using httpstest::SharedServers;
  // Provides a local port on which connections are refused.
  httpstest::TRefusingPort refusing;
  Put("info.conf", SeveralEntries());
  // One byte over MaxIndexBytes, so the size limit rather than parsing ends the check.
  Put("big/info.conf", std::string(MaxIndexBytes + 1, ' '));
  struct Case {
    const char *Name;
    std::string BaseUrl;
    std::string CaFile;
    const char *Caption;
    const char *TextStart; // the text begins so, and ends with the Back advice when it carries a failure's text
  };
  const std::string ca = SharedServers().CaFile();
  // E106 is for certificate problems, E060 for a failed connection, E059 for a redirect to plain
  // http, E058 for an HTTP error status, and E062 for an index that is too large or cut short.
  const Case cases[] = {
      {"certificate from another CA", BaseUrl(SharedServers().OtherCa), ca, "Connection error E106",
       "Error: SSL certificate problem"},
      {"certificate for another host", BaseUrl(SharedServers().WrongHost), ca, "Connection error E106", "Error: "},
      {"connection refused", "https://127.0.0.1:" + std::to_string(refusing.Port()) + "/UpdateFirmware/", ca,
       "Connection error E060", "Error: "},
      {"redirect to http", BaseUrl(SharedServers().Main, "redirect-http"), ca, "Connection error E059",
       "Error: "},
      {"index not there", BaseUrl(SharedServers().Main) + "missing/", ca, "Connection error E058",
       "Error: The server answered with the status 404"},
      {"HEAD refused", BaseUrl(SharedServers().Main, "no-head"), ca, "Connection error E058",
       "Error: The server answered with the status 405"},
      {"index above 1 MiB", BaseUrl(SharedServers().Main) + "big/", ca, "Connection error E062",
       "Failed to get the firmware download link.\r\nPress \"Back\" and try again."},
      {"index cut mid-body", BaseUrl(SharedServers().Main, "cut"), ca, "Connection error E062",
       "Failed to get the firmware download link.\r\nPress \"Back\" and try again."},
  };
  for (const Case &c : cases) {
    // The fixture's Settings are overwritten for each case, and every Check call reads them.
    Settings.UpdateBaseUrl = c.BaseUrl;
    Settings.CaFile = c.CaFile;
    TUpdaterOnSim on(Driver());
    TRecordingNetCheckUi ui;
    EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Failed) << c.Name;
    ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Caption, c.Caption) << c.Name;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(ui.Boxes[0].Text.rfind(c.TextStart, 0), 0u) << c.Name << ": " << ui.Boxes[0].Text;
    EXPECT_NE(ui.Boxes[0].Text.find("\r\nPress \"Back\" and try again."), std::string::npos) << c.Name;
    EXPECT_TRUE(ui.Offers.empty()) << c.Name;
    // The failure comes during the server step, before any version can be shown.
    EXPECT_EQ(ui.Label11, std::vector<std::string>{"search..."}) << c.Name;
  }
}

// A server that stalls ends the check with the step's connection error, not a wait for ever.
TEST_F(NetCheckTest, AStalledServerEndsTheCheckWithItsConnectionError) {
  using httpstest::SharedServers;
  // The 20000 trailing spaces lengthen the index body, so the stall route has body left to hold
  // back.
  Put("info.conf", SeveralEntries() + std::string(20000, ' '));
  struct Case {
    const char *Name;
    std::string BaseUrl;
    const char *Caption;
    const char *TextStart;
  };
  const Case cases[] = {
      {"the index stalls mid-body", BaseUrl(SharedServers().Main, "stall"), "Connection error E062",
       "Failed to get the firmware download link.\r\nPress \"Back\" and try again."},
      {"HEAD is never answered", BaseUrl(SharedServers().Main, "silent"), "Connection error E060", "Error: "},
  };
  for (const Case &c : cases) {
    Settings.UpdateBaseUrl = c.BaseUrl;
    // Short limits bound each network wait, so a stall ends the case instead of blocking it.
    Settings.Limits = httpstest::ShortLimits();
    TUpdaterOnSim on(Driver());
    TRecordingNetCheckUi ui;
    EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Failed) << c.Name;
    ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Caption, c.Caption) << c.Name;
    EXPECT_EQ(ui.Boxes[0].Text.rfind(c.TextStart, 0), 0u) << c.Name << ": " << ui.Boxes[0].Text;
    EXPECT_TRUE(ui.Offers.empty()) << c.Name;
  }
}

// A named pipe named as the CA file, by any of the places the settings come from, ends the
// check at once with the certificate failure's box instead of waiting for a writer. The settings
// file names the good CA where the command line or the environment names the pipe.
TEST_F(NetCheckTest, ANamedPipeAsTheCaFileEndsTheCheckAtOnce) {
  namespace fs = std::filesystem;
  Put("info.conf", SeveralEntries());
  const httpstest::TScratchFolder scratch("tvk-ca-pipe-");
  const fs::path &folder = scratch.Path();
  const httpstest::TNamedPipe pipe(folder / "ca.pem");
  const std::string url = Settings.UpdateBaseUrl;
  const std::string goodCa = Settings.CaFile;
  // The loader finds this file through XDG_CONFIG_HOME, which each case points at the scratch
  // folder.
  const fs::path settingsFile = folder / "Quorvel/Updater/updater.conf";
  fs::create_directories(settingsFile.parent_path());
  struct Case {
    const char *Source;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Environment;
    std::string FileCaFile;
  };
  const Case cases[] = {
      {"command line", {"--update-url", url, "--update-ca-file", pipe.Path().string()}, {}, goodCa},
      {"environment", {}, {{"TVK_UPDATE_URL", url}, {"TVK_UPDATE_CA_FILE", pipe.Path().string()}}, goodCa},
      {"settings file", {}, {}, pipe.Path().string()},
  };
  for (const Case &c : cases) {
    // Rewritten on each pass. In the first two cases it names the good CA, so the pipe can only
    // come from the command line or the environment, which must take precedence.
    std::ofstream(settingsFile, std::ios::trunc) << "UpdateBaseUrl=" << url << "\nUpdateCaFile=" << c.FileCaFile
                                                 << "\n";
    fs::permissions(settingsFile, fs::perms::owner_read | fs::perms::owner_write);
    std::map<std::string, std::string> environment = c.Environment;
    environment["XDG_CONFIG_HOME"] = folder.string();
    std::ostringstream messages;
    Settings = LoadUpdateServerSettings(
        c.Args,
        [&environment](const char *name) -> const char * {
          const auto it = environment.find(name);
          return it == environment.end() ? nullptr : it->second.c_str();
        },
        messages);
    // Loading must print nothing and must end with the pipe as the CA file and the test URL as the
    // base.
    EXPECT_EQ(messages.str(), "") << c.Source;
    ASSERT_EQ(Settings.CaFile, pipe.Path().string()) << c.Source;
    ASSERT_EQ(Settings.UpdateBaseUrl, url) << c.Source;

    TUpdaterOnSim on(Driver());
    TRecordingNetCheckUi ui;
    TNetCheckResult result;
    // Fails if the check does not return within PromptEnd, as it would if it opened the pipe and
    // waited for a writer.
    EXPECT_TRUE(httpstest::EndsWithin(httpstest::PromptEnd, pipe, [&] { result = Check(on, ui); }))
        << c.Source << ": the check waited on the CA file";
    EXPECT_EQ(result.Outcome, TNetCheckOutcome::Failed) << c.Source;
    EXPECT_EQ(result.Caption, "Connection error E106") << c.Source;
    ASSERT_EQ(ui.Boxes.size(), 1u) << c.Source;
    EXPECT_EQ(ui.Boxes[0].Caption, "Connection error E106") << c.Source;
    // The box names the path and the reason, then gives the Back advice. Unlike the NotFound box,
    // it is not a warning.
    EXPECT_EQ(ui.Boxes[0].Text, "Error: The CA file " + pipe.Path().string() +
                                    " cannot be used: it is not a regular file.\r\nPress \"Back\" and try again.")
        << c.Source;
    EXPECT_FALSE(ui.Boxes[0].Warning) << c.Source;
    EXPECT_EQ(ui.Label11, std::vector<std::string>{"search..."}) << c.Source;
    EXPECT_TRUE(ui.Offers.empty()) << c.Source;
  }
}

TEST_F(NetCheckTest, RedirectOverHttpsIsFollowed) {
  Put("info.conf", SeveralEntries());
  // The redirect route sends the client to another https URL, which is followed to the index.
  Settings.UpdateBaseUrl = BaseUrl(httpstest::SharedServers().Main, "redirect");
  TUpdaterOnSim on(Driver());
  TRecordingNetCheckUi ui;
  EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::Found);
}

TEST_F(NetCheckTest, NoServerConfiguredDoesNothingElse) {
  // Empty settings name no server, so the check stops before the link is touched: no device reads,
  // no Label10 entries and no box.
  Settings = {};
  TUpdaterOnSim on(Driver());
  TRecordingNetCheckUi ui;
  EXPECT_EQ(Check(on, ui).Outcome, TNetCheckOutcome::NotConfigured);
  EXPECT_EQ(ui.Label11, std::vector<std::string>{"No update server is configured"});
  EXPECT_TRUE(ui.Label10.empty());
  EXPECT_TRUE(ui.Boxes.empty());
  EXPECT_TRUE(on.Sim->Requests().empty());
}

} // namespace
