// The download worker of page 3 against the local HTTPS server and the simulated bootloader:
// download, hardware and CRC-32 checks, then the bootloader sequence on the image in memory.
#include "NetUpdateOnSim.h"
#include "UpdateServerDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Fixture whose Downloaded field holds the image kept from one Run to the next within a test. Run
// builds a clock, a bootloader update and a client from Settings, then hands all of them to
// RunNetUpdate.
class NetDownloadTest : public NetUpdateTest {
protected:
  // The driver: hardware 1.0, firmware 1.0; the image: hardware 1.0, firmware 2.0.
  static TSimBootloaderSettings Driver() { return {}; }

  // An offer carries the link and the checksum text exactly as given, with the same Device numbers
  // in every test.
  TNetUpdateOffer OfferFor(const std::string &link, const std::string &crc) const {
    TNetUpdateOffer offer;
    offer.DownloadLink = link;
    offer.DownloadCrc = crc;
    offer.Device = {1, 0, 1, 0, 1, 1};
    return offer;
  }
  std::string Link(const std::string &name, const std::string &behaviour = "") const {
    return BaseUrl(httpstest::SharedServers().Main, behaviour) + name;
  }

  // One clock is shared by the bootloader update, the client and RunNetUpdate. Downloaded is
  // passed along so a run can keep, reuse or release the image across the Run calls of one test.
  TUpdateOutcome Run(TUpdaterOnSim &on, TRecordingUi &ui, const TNetUpdateOffer &offer) {
    TUpdateClock clock(TUpdaterOnSim::ClockDivisor);
    TBootloaderUpdate update(TUpdateWorker::Download, on.Link(), clock, ui);
    const TUpdateServerClient client = MakeUpdateServerClient(Settings, clock);
    return RunNetUpdate(update, ui, clock, client, offer, Downloaded);
  }

  // Reports whether a caption appeared anywhere among the captions the UI recorded.
  static bool Shown(const TRecordingUi &ui, const std::string &caption) {
    return std::find(ui.Captions.begin(), ui.Captions.end(), caption) != ui.Captions.end();
  }

  std::unique_ptr<TDownloadedImage> Downloaded;
};

TEST_F(NetDownloadTest, AGoodImageEndsInTheBootloaderByteForByte) {
  const auto image = MakeImage(600);
  Put("Tovi/fw.cbin", image);
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  ASSERT_EQ(Run(on, ui, OfferFor(Link("Tovi/fw.cbin"), CrcOf(image))), TUpdateOutcome::Success)
      << (ui.Errors.empty() ? "" : ui.Errors[0].Caption);
  EXPECT_TRUE(ui.Errors.empty());
  EXPECT_TRUE(ui.Done);
  // The simulator must hold exactly the image's body, and its signature must be the first
  // FirmwareHeaderSize bytes of the image.
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
  EXPECT_EQ(on.Sim->Signature(), std::vector<uint8_t>(image.begin(), image.begin() + FirmwareHeaderSize));
  const std::vector<std::string> stages = {"DOWNLOAD", "LOAD MODE...", "DELETE...", "LOADING...",
                                           "MODIFICATION...", "REBOOT...", "SUCCESS"};
  EXPECT_EQ(ui.Captions, stages);
  // No version reads of its own: the first request is the boot state.
  const auto log = on.Sim->Requests();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].Function, 2);
  ASSERT_TRUE(Downloaded);
  // After a success, Downloaded still holds the downloaded bytes, byte for byte.
  EXPECT_EQ(Downloaded->Image.Bytes(), image);
}

// A body of 8192 bytes: the image's length is no multiple of 4096, its body is.
TEST_F(NetDownloadTest, ChecksumOfAnImageAcrossChunks) {
  const auto image = MakeImage(8192 + 4096 - FirmwareHeaderSize);
  Put("fw.cbin", image);
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  ASSERT_EQ(Run(on, ui, OfferFor(Link("fw.cbin"), CrcOf(image))), TUpdateOutcome::Success);
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
}

// Every case fails before the simulator sees any request. Each case shows one error, shows
// DOWNLOAD, begins once and leaves no kept image.
TEST_F(NetDownloadTest, FailuresBeforeTheDriverIsTouched) {
  const auto image = MakeImage(300);
  const auto otherHardware = MakeImage(300, 2, 0);
  const std::vector<uint8_t> shortImage(image.begin(), image.begin() + 32);
  Put("fw.cbin", image);
  Put("hw.cbin", otherHardware);
  Put("short.cbin", shortImage);
  Put("big.cbin", MakeImage(MaxImageBytes));
  const std::string crc = CrcOf(image);
  // The checksum text is compared exactly, and Crc32Text gives upper case, so a lower-case copy
  // must fail. The assert makes sure the lower-case copy differs, because otherwise that case
  // would test nothing.
  std::string lower = crc;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
  ASSERT_NE(lower, crc) << "the test needs a checksum with letters";

  struct Case {
    const char *Name;
    TNetUpdateOffer Offer;
    const char *Caption;
    const char *Text;
  };
  const char *e066 = "Failed to download the firmware from the server.\r\nPress \"Back\" and try again";
  const char *e067 =
      "The checksum of the firmware file did not match.\r\nPress \"Back\" and try to download the file again.";
  // Checksum, hardware and structure checks have their own captions: E067, E076 and E090. Every
  // transfer failure instead becomes E066, including not found, too large, cut, wrong scheme,
  // redirect to http and an untrusted certificate.
  const Case cases[] = {
      {"wrong CRC-32", OfferFor(Link("fw.cbin"), "00000000"), "Error, the file is damaged E067", e067},
      {"CRC-32 in lower case", OfferFor(Link("fw.cbin"), lower), "Error, the file is damaged E067", e067},
      {"other hardware", OfferFor(Link("hw.cbin"), CrcOf(otherHardware)), "Error E076",
       "The hardware version does not match the firmware file.\r\nIt is impossible to continue."},
      {"shorter than its header", OfferFor(Link("short.cbin"), CrcOf(shortImage)), "Error E090",
       "The file structure is incorrect.\r\nIt is impossible to continue."},
      {"not found", OfferFor(Link("missing.cbin"), crc), "Connection error E066", e066},
      {"above 4 MiB", OfferFor(Link("big.cbin"), crc), "Connection error E066", e066},
      {"above 4 MiB without a length", OfferFor(Link("big.cbin", "no-length"), crc), "Connection error E066", e066},
      {"server closes mid-body", OfferFor(Link("fw.cbin", "cut"), crc), "Connection error E066", e066},
      {"redirect to http", OfferFor(Link("fw.cbin", "redirect-http"), crc), "Connection error E066", e066},
      {"http link", OfferFor("http://127.0.0.1:" + std::to_string(httpstest::SharedServers().Main.Port()) + "/x", crc),
       "Connection error E066", e066},
      {"file link to a good image", OfferFor("file://" + FilePath("fw.cbin"), crc), "Connection error E066", e066},
      {"certificate from another CA", OfferFor(BaseUrl(httpstest::SharedServers().OtherCa) + "fw.cbin", crc),
       "Connection error E066", e066},
  };
  for (const Case &c : cases) {
    TUpdaterOnSim on(Driver());
    TRecordingUi ui;
    EXPECT_EQ(Run(on, ui, c.Offer), TUpdateOutcome::Failed) << c.Name;
    ASSERT_EQ(ui.Errors.size(), 1u) << c.Name;
    EXPECT_EQ(ui.Errors[0].Caption, c.Caption) << c.Name;
    EXPECT_EQ(ui.Errors[0].Text, c.Text) << c.Name;
    EXPECT_FALSE(Downloaded) << c.Name << ": the image is released";
    EXPECT_TRUE(on.Sim->Requests().empty()) << c.Name;
    EXPECT_TRUE(Shown(ui, "DOWNLOAD")) << c.Name;
    EXPECT_EQ(ui.Begun, 1) << c.Name;
  }
}

// A download that stalls ends with E066 once nothing came for the low-speed time; the driver
// is never touched.
TEST_F(NetDownloadTest, AStalledDownloadEndsWithItsConnectionError) {
  const auto image = MakeImage(20000);
  Put("fw.cbin", image);
  // Run builds the client from Settings, so the short limits reach this download.
  Settings.Limits = httpstest::ShortLimits();
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  EXPECT_EQ(Run(on, ui, OfferFor(Link("fw.cbin", "stall"), CrcOf(image))), TUpdateOutcome::Failed);
  ASSERT_EQ(ui.Errors.size(), 1u);
  EXPECT_EQ(ui.Errors[0].Caption, "Connection error E066");
  EXPECT_FALSE(Downloaded);
  EXPECT_TRUE(on.Sim->Requests().empty());
}

TEST_F(NetDownloadTest, NoToTheFirstQuestionChangesNothing) {
  const auto image = MakeImage(300);
  Put("fw.cbin", image);
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  // Answering no to the start question ends the run as Declined before DOWNLOAD is shown, with
  // nothing begun and nothing kept.
  ui.AnswerStart = false;
  EXPECT_EQ(Run(on, ui, OfferFor(Link("fw.cbin"), CrcOf(image))), TUpdateOutcome::Declined);
  EXPECT_EQ(ui.Begun, 0);
  EXPECT_TRUE(ui.Captions.empty());
  EXPECT_FALSE(Downloaded);
  EXPECT_TRUE(on.Sim->Requests().empty());
}

// After a failure inside the bootloader sequence the image stays and the next attempt uses it
// without downloading again, while link and checksum stay the same.
TEST_F(NetDownloadTest, KeptImageIsReusedForTheSameLinkAndChecksum) {
  const auto image = MakeImage(300);
  Put("fw.cbin", image);
  const TNetUpdateOffer offer = OfferFor(Link("fw.cbin"), CrcOf(image));
  {
    TUpdaterOnSim on(Driver());
    // Refusing the boot-state read makes the sequence fail after the download, with E074, while
    // Downloaded stays set.
    on.Sim->RefuseAt({2, BootRegisters::BOOT_STATE}); // the boot state read
    TRecordingUi ui;
    EXPECT_EQ(Run(on, ui, offer), TUpdateOutcome::Failed);
    ASSERT_EQ(ui.Errors.size(), 1u);
    EXPECT_EQ(ui.Errors[0].Caption, "Access error E074");
    ASSERT_TRUE(Downloaded);
  }
  // The file is removed from the server, so the second run can only succeed by using the kept
  // image.
  std::filesystem::remove(FilePath("fw.cbin"));
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  ASSERT_EQ(Run(on, ui, offer), TUpdateOutcome::Success);
  EXPECT_FALSE(Shown(ui, "DOWNLOAD"));
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
}

TEST_F(NetDownloadTest, KeptImageIsNotReusedForAnotherImage) {
  const auto first = MakeImage(300);
  const auto second = MakeImage(500, 1, 0, 3, 0);
  Put("first.cbin", first);
  Put("second.cbin", second);
  // Downloaded is set up as if first.cbin had already been fetched and checked against its own
  // checksum.
  Downloaded = std::make_unique<TDownloadedImage>(
      TDownloadedImage{Link("first.cbin"), CrcOf(first), TImageInMemory(first)});

  struct Case {
    const char *Name;
    TNetUpdateOffer Offer;
  };
  const Case cases[] = {
      {"another link", OfferFor(Link("second.cbin"), CrcOf(second))},
      {"same link, another checksum", OfferFor(Link("first.cbin"), CrcOf(second))},
  };
  {
    TUpdaterOnSim on(Driver());
    TRecordingUi ui;
    // With another link, the kept image is skipped and the second image is downloaded.
    ASSERT_EQ(Run(on, ui, cases[0].Offer), TUpdateOutcome::Success) << cases[0].Name;
    EXPECT_TRUE(Shown(ui, "DOWNLOAD"));
    EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(second));
  }
  // The server now holds the second image under the first name; the kept one was checked
  // against another checksum, so it is downloaded again and checked against the new one.
  Put("first.cbin", second);
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  ASSERT_EQ(Run(on, ui, cases[1].Offer), TUpdateOutcome::Success) << cases[1].Name;
  EXPECT_TRUE(Shown(ui, "DOWNLOAD"));
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(second));
}

TEST_F(NetDownloadTest, KeptImageForOtherHardwareIsDownloadedAgain) {
  const auto image = MakeImage(300);
  Put("fw.cbin", image);
  const TNetUpdateOffer offer = OfferFor(Link("fw.cbin"), CrcOf(image));
  // The kept image has the same link and checksum but other hardware numbers. The run still
  // downloads, which shows that a kept image is checked against the device before it is reused.
  Downloaded = std::make_unique<TDownloadedImage>(
      TDownloadedImage{offer.DownloadLink, offer.DownloadCrc, TImageInMemory(MakeImage(300, 3, 3))});
  TUpdaterOnSim on(Driver());
  TRecordingUi ui;
  ASSERT_EQ(Run(on, ui, offer), TUpdateOutcome::Success);
  EXPECT_TRUE(Shown(ui, "DOWNLOAD"));
  EXPECT_EQ(on.Sim->AppliedBody(), BodyOf(image));
}

TEST(NetDownloadCrcText, EightUpperCaseDigits) {
  // Crc32Text writes eight upper-case hex digits with leading zeros, so 0xABC gives "00000ABC".
  EXPECT_EQ(Crc32Text(0), "00000000");
  EXPECT_EQ(Crc32Text(0xCBF43926u), "CBF43926");
  EXPECT_EQ(Crc32Text(0xABCu), "00000ABC");
}

} // namespace
