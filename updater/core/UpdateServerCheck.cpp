/*
 * Runs the network check of page 3 in a fixed order: it reads the bootloader version, then the
 * hardware and software versions over the link, fetches the update server's index, picks the entry
 * for this bootloader and hardware, and offers its link and checksum to the window. TNetCheck
 * keeps the references it was given for one Run and remembers the caption of the last box shown.
 * The window closing is seen through clock.Stopped(). Every exit path checks it, so a closed
 * window ends as Stopped with no box.
 */
#include "UpdateServerCheck.h"

#include <array>
#include <new>
#include <string_view>
#include <vector>

#include "UpdateServerIndex.h"

namespace {

// The caption and text of one error box of this check.
struct TNetCheckMessage {
  std::string_view Caption;
  std::string_view Text;
};

constexpr TNetCheckMessage E053{"Error E053", "Incompatible bootloader version.\r\nIt is impossible to continue."};
constexpr TNetCheckMessage E054{"Access error E054", "Failed to get the bootloader software version.\r\nIt is impossible to continue\r\nIt is impossible to continue."};
constexpr TNetCheckMessage E055{"Timeout error E055", "Failed to get the bootloader software version.\r\nPress \"Back\", connect the device and\r\ntry again."};
constexpr TNetCheckMessage E056{"Access error E056", "No access to the object of hardware and software version of the device.\r\nIt is impossible to continue."};
constexpr TNetCheckMessage E057{"Timeout error E057", "Failed to get current device software version.\r\nPress \"Back\", connect the device and\r\ntry again."};
constexpr TNetCheckMessage E062{"Connection error E062", "Failed to get the firmware download link.\r\nPress \"Back\" and try again."};
constexpr TNetCheckMessage E063{"Error E063", "Failed to get the firmware download link.\r\nPress \"Back\" and try again."};
constexpr TNetCheckMessage E064{"Error E064", "Failed to get the checksum of the firmware file.\r\nPress \"Back\" and try again."};
constexpr TNetCheckMessage E065{"Error E065", "Failed to allocate memory for information data.\r\nPress \"Back\", connect the device and\r\ntry again."};
// Shown with the warning icon, not the error icon, and the check ends as NotFound rather than
// Failed.
constexpr TNetCheckMessage NotFoundBox{"Attention", "Your device cannot be updated at the moment.\r\nPlease try again later or contact the service department."};

// Appended to UpdateBaseUrl as it stands, with no separator added.
constexpr const char *IndexFileName = "info.conf";

enum class TReadAnswer { Answered, NoAnswer, Refused };

// A false from ReadInputRegisters counts as NoAnswer. A reply for which GetErrorStatus reports an
// error counts as Refused, and its code is not used. The callers pass a bufferSize of twice count:
// 4 for 2 registers and 8 for 4.
TReadAnswer ReadRegisters(const TUpdateLink &link, uint16_t first, uint16_t count, uint16_t *values,
                          uint8_t bufferSize) {
  const TTarvolink &tlk = *link.Tarvolink;
  if (!tlk.ReadInputRegisters(link.Handle, link.Slave, first, count, values, bufferSize, link.RequestTimeout))
    return TReadAnswer::NoAnswer;
  uint8_t code = 0;
  return tlk.GetErrorStatus(link.Handle, &code) ? TReadAnswer::Refused : TReadAnswer::Answered;
}

class TNetCheck {
public:
  TNetCheck(const TUpdateLink &link, const TUpdateServerSettings &settings, TUpdateClock &clock,
            INetCheckUi &ui)
      : link_(link), settings_(settings), clock_(clock), ui_(ui) {}

  // The current-version label shows "request..." until ReadVersions replaces it. A std::bad_alloc
  // from the index handling becomes the E065 box.
  TNetCheckResult Run() {
    if (!settings_.Configured()) {
      ui_.SetOfferedVersion(NoUpdateServerText);
      return {TNetCheckOutcome::NotConfigured, {}};
    }
    ui_.SetCurrentVersion("request...");
    TNetDeviceVersions device;
    // ReadVersions has either shown a box, whose caption is in caption_, or seen the clock
    // stopped; Ended tells the two apart.
    if (!ReadVersions(device))
      return Ended();
    try {
      return Lookup(device);
    } catch (const std::bad_alloc &) {
      return Error(E065);
    }
  }

private:
  // Only bootloader 1.0 and 1.1 are accepted; for example, registers 1,2 give E053. The device
  // fields are filled before that test.
  bool ReadVersions(TNetDeviceVersions &device) {
    std::array<uint16_t, 2> boot{};
    if (!Expect(ReadRegisters(link_, BootRegisters::BOOT_MAJOR, 2, boot.data(), 4), E055, E054))
      return false;
    device.BootloaderMajor = boot[0];
    device.BootloaderMinor = boot[1];
    if (boot[0] != 1 || boot[1] > 1)
      return Fail(E053);
    std::array<uint16_t, 4> v{};
    if (!Expect(ReadRegisters(link_, BootRegisters::HW_MAJOR, 4, v.data(), 8), E057, E056))
      return false;
    device.HardwareMajor = v[0];
    device.HardwareMinor = v[1];
    // A register of 0xFFFF counts as 0. So FFFF,FFFF gives 0.0, and the label then reads
    // "unavailable" instead of "V0.0".
    device.SoftwareMajor = v[2] == 0xFFFF ? 0 : v[2];
    device.SoftwareMinor = v[3] == 0xFFFF ? 0 : v[3];
    ui_.SetCurrentVersion(device.SoftwareMajor == 0 && device.SoftwareMinor == 0
                              ? std::string("unavailable")
                              : VersionText(device.SoftwareMajor, device.SoftwareMinor));
    return true;
  }

  // The HEAD request sorts transport failures into E058–E061/E106 with libcurl's text. Any status
  // other than 200 is an E058. For example, 404 gives "Error: The server answered with the status
  // 404.\r\nPress "Back" and try again."
  TNetCheckResult Lookup(const TNetDeviceVersions &device) {
    std::vector<std::string> lines;
    ui_.SetOfferedVersion("search...");
    const TUpdateServerClient client = MakeUpdateServerClient(settings_, clock_);
    const std::string indexUrl = settings_.UpdateBaseUrl + IndexFileName;

    const THttpReply head = client.Head(indexUrl);
    if (head.Cancelled || clock_.Stopped())
      return {TNetCheckOutcome::Stopped, {}};
    if (!head.Transferred())
      return Error(HttpFailureCaption(head.Failure), HttpFailureMessage(head.ErrorText));
    if (head.Status != 200)
      return Error(HttpFailureCaption(THttpFailure::Http),
                   HttpFailureMessage("The server answered with the status " + std::to_string(head.Status)));

    // Only the GET reads the body, capped at MaxIndexBytes. Any failure or non-2xx status here is
    // the single E062 box.
    const THttpReply index = client.Get(indexUrl, MaxIndexBytes);
    if (index.Cancelled || clock_.Stopped())
      return {TNetCheckOutcome::Stopped, {}};
    if (!index.Transferred() || !index.Status2xx())
      return Error(E062);

    lines = SplitIndexLines(std::string_view(reinterpret_cast<const char *>(index.Body.data()), index.Body.size()));
    StripConfComments(lines);
    TIndexFirmwareVersion firmware;
    const bool found = FindFirmwareEntry(device.BootloaderMajor, device.BootloaderMinor, device.HardwareMajor,
                                         device.HardwareMinor, firmware, lines);
    // The offered version is shown whenever an entry's version was read, even if the lookup fails;
    // otherwise the label is cleared.
    ui_.SetOfferedVersion(firmware.Read ? "V" + std::to_string(firmware.Major) + "." + std::to_string(firmware.Minor)
                                        : std::string());
    if (!found) {
      ui_.ShowWarning(std::string(NotFoundBox.Caption), std::string(NotFoundBox.Text));
      return {TNetCheckOutcome::NotFound, std::string(NotFoundBox.Caption)};
    }

    std::string link;
    std::string checksum;
    // Scans every index line. A "sublink" is relative to UpdateBaseUrl, so the base is prefixed
    // when one is read.
    for (const std::string &line : lines) {
      ReadTextAttribute(line, "link", link);
      if (ReadTextAttribute(line, "sublink", link))
        link = settings_.UpdateBaseUrl + link;
      ReadTextAttribute(line, "CRC32", checksum);
    }
    if (link.empty())
      return Error(E063);
    if (checksum.empty())
      return Error(E064);
    ui_.Offer(TNetUpdateOffer{link, checksum, device});
    return {TNetCheckOutcome::Found, {}};
  }

  // A silent register read becomes the timeout box and a refused read becomes the access box. A
  // good answer still fails, with no box, once the clock has stopped.
  bool Expect(TReadAnswer answer, const TNetCheckMessage &noAnswer, const TNetCheckMessage &refused) {
    if (answer == TReadAnswer::NoAnswer)
      return Fail(noAnswer);
    if (answer == TReadAnswer::Refused)
      return Fail(refused);
    return !clock_.Stopped();
  }

  bool Fail(const TNetCheckMessage &message) {
    Error(message);
    return false;
  }

  TNetCheckResult Error(const TNetCheckMessage &message) {
    return Error(std::string(message.Caption), std::string(message.Text));
  }

  // While the window is closing no box is shown. Otherwise the caption is kept so that Ended can
  // report it later.
  TNetCheckResult Error(const std::string &caption, const std::string &text) {
    if (clock_.Stopped())
      return {TNetCheckOutcome::Stopped, {}};
    caption_ = caption;
    ui_.ShowError(caption, text);
    return {TNetCheckOutcome::Failed, caption};
  }

  // Used after a step that returned false. Its box, if any, was already shown.
  TNetCheckResult Ended() const {
    if (clock_.Stopped())
      return {TNetCheckOutcome::Stopped, {}};
    return {TNetCheckOutcome::Failed, caption_};
  }

  // References only: each TNetCheck lives for one RunNetCheck call, so the caller's objects
  // outlive it.
  const TUpdateLink &link_;
  const TUpdateServerSettings &settings_;
  TUpdateClock &clock_;
  INetCheckUi &ui_;
  std::string caption_;
};

} // namespace

// The lambda holds clock by reference, so clock must outlive the returned client. Each request
// asks clock.Stopped() during the transfer and ends as Cancelled when it answers true.
TUpdateServerClient MakeUpdateServerClient(const TUpdateServerSettings &settings, TUpdateClock &clock) {
  return TUpdateServerClient({settings.CaFile, [&clock] { return clock.Stopped(); }, settings.Limits});
}

TNetCheckResult RunNetCheck(const TUpdateLink &link, const TUpdateServerSettings &settings, TUpdateClock &clock,
                            INetCheckUi &ui) {
  return TNetCheck(link, settings, clock, ui).Run();
}
