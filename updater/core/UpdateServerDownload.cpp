/*
 * Gets the offered firmware image into memory, then hands it to the bootloader update. An image
 * kept from an earlier run for the same link and checksum is reused; otherwise it is downloaded.
 * Each image is then checked: its header's hardware must match the device and its CRC-32 text must
 * match the index. Any failed check discards the kept image, so a bad image is never reused. A
 * closed window ends the run as Stopped with no box.
 */
#include "UpdateServerDownload.h"

#include <algorithm>
#include <cstdio>

#include "Crc32.h"

namespace {

constexpr const char *E066Caption = "Connection error E066";
constexpr const char *E066Text = "Failed to download the firmware from the server.\r\nPress \"Back\" and try again";
constexpr const char *E067Caption = "Error, the file is damaged E067";
constexpr const char *E067Text =
    "The checksum of the firmware file did not match.\r\nPress \"Back\" and try to download the file again.";

// Copies the first FirmwareHeaderSize bytes. A shorter image yields false and leaves header
// untouched.
bool HeaderOf(const TImageInMemory &image, FirmwareHeader &header) {
  if (image.Bytes().size() < FirmwareHeaderSize)
    return false;
  std::copy(image.Bytes().begin(), image.Bytes().begin() + FirmwareHeaderSize, header.Bytes.begin());
  return true;
}

// Both major and minor must be equal.
bool HardwareFits(const FirmwareHeader &header, const TNetDeviceVersions &device) {
  return header.HardwareMajor() == device.HardwareMajor && header.HardwareMinor() == device.HardwareMinor;
}

class TNetDownload {
public:
  TNetDownload(IUpdateUi &ui, const TUpdateServerClient &client, const TNetUpdateOffer &offer,
               std::unique_ptr<TDownloadedImage> &downloaded, const TUpdateClock &clock)
      : ui_(ui), client_(client), offer_(offer), downloaded_(downloaded), clock_(clock) {}

  // The image in downloaded_ with its header, checked; false when it ended (a box was shown, or
  // the window closed: stopped_).
  bool Prepare(FirmwareHeader &header) {
    // The old image is released before a new download, so a failed download leaves nothing kept.
    if (!Reusable(header)) {
      downloaded_.reset();
      if (!Download(header))
        return false;
    }
    // The comparison is of text. Crc32Text writes 8 upper-case hex digits, so 0x1A2B3C is
    // "001A2B3C", and the index must spell the checksum the same way. Reused images are checked
    // again as well.
    if (Crc32Text(StreamCrc32(downloaded_->Image.Bytes())) != offer_.DownloadCrc)
      return Drop(E067Caption, E067Text);
    return true;
  }

  bool Stopped() const { return stopped_; }

private:
  // The kept image serves again only for the same link and checksum and a fitting hardware.
  bool Reusable(FirmwareHeader &header) const {
    // HeaderOf fills header here as a side effect; that is how Prepare gets the header of a reused
    // image.
    return downloaded_ && downloaded_->Link == offer_.DownloadLink && downloaded_->Crc == offer_.DownloadCrc &&
           HeaderOf(downloaded_->Image, header) && HardwareFits(header, offer_.Device);
  }

  bool Download(FirmwareHeader &header) {
    ui_.SetCaption("DOWNLOAD");
    // A body larger than MaxImageBytes fails the GET and ends as E066, like any other transfer
    // failure.
    THttpReply reply = client_.Get(offer_.DownloadLink, MaxImageBytes);
    if (reply.Cancelled || clock_.Stopped()) {
      stopped_ = true;
      return false;
    }
    if (!reply.Transferred() || !reply.Status2xx())
      return Drop(E066Caption, E066Text);
    // The image is stored with its link and checksum so that Reusable can match it on a later run.
    // Drop releases it again if a header check fails.
    downloaded_ = std::make_unique<TDownloadedImage>(
        TDownloadedImage{offer_.DownloadLink, offer_.DownloadCrc, TImageInMemory(std::move(reply.Body))});
    // An image shorter than its header cannot be checked at all.
    if (!HeaderOf(downloaded_->Image, header))
      return Drop(FaultCaption(TUpdateFault::E032, TUpdateWorker::Download),
                  FaultText(TUpdateFault::E032, TUpdateWorker::Download));
    if (!HardwareFits(header, offer_.Device))
      return Drop(FaultCaption(TUpdateFault::E016, TUpdateWorker::Download),
                  FaultText(TUpdateFault::E016, TUpdateWorker::Download));
    return true;
  }

  // Drops the kept image in every case. If the clock has stopped, no box is shown and stopped_ is
  // set.
  bool Drop(const std::string &caption, const std::string &text) {
    downloaded_.reset();
    if (clock_.Stopped()) {
      stopped_ = true;
      return false;
    }
    ui_.ShowError(caption, text);
    return false;
  }

  IUpdateUi &ui_;
  const TUpdateServerClient &client_;
  const TNetUpdateOffer &offer_;
  std::unique_ptr<TDownloadedImage> &downloaded_;
  const TUpdateClock &clock_;
  bool stopped_ = false;
};

} // namespace

// Nine chars hold 8 hex digits and the terminator.
std::string Crc32Text(uint32_t crc) {
  char text[9] = {};
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

TUpdateOutcome RunNetUpdate(TBootloaderUpdate &update, IUpdateUi &ui, const TUpdateClock &clock,
                            const TUpdateServerClient &client, const TNetUpdateOffer &offer,
                            std::unique_ptr<TDownloadedImage> &downloaded) {
  if (!update.AskToStart())
    return TUpdateOutcome::Declined;
  // The window may have closed while the start question was open.
  if (clock.Stopped())
    return TUpdateOutcome::Stopped;
  update.Begin();
  TNetDownload download(ui, client, offer, downloaded, clock);
  FirmwareHeader header;
  if (!download.Prepare(header))
    return download.Stopped() || clock.Stopped() ? TUpdateOutcome::Stopped : TUpdateOutcome::Failed;
  // The device's current software version is passed along with the checked image and header.
  return update.RunDownloaded(downloaded->Image, header, offer.Device.SoftwareMajor, offer.Device.SoftwareMinor);
}
