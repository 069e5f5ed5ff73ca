#pragma once
// The download worker of page 3 (Thr_C_Thread): the two questions and the start of the
// update, then the image downloaded into memory, its header's hardware version and its CRC-32
// checked, then the bootloader sequence on the image in memory. Nothing is written to disk.
#include <memory>
#include <string>

#include "BootloaderUpdate.h"
#include "FirmwareImage.h"
#include "UpdateServerCheck.h"
#include "UpdateServerClient.h"

// The downloaded image the window keeps for a later attempt, with the link and checksum it
// was fetched and checked for: it is reused only for the same link and checksum.
struct TDownloadedImage {
  std::string Link;
  std::string Crc;
  TImageInMemory Image;
};

// The CRC-32 as the index writes it: exactly 8 upper-case hexadecimal digits.
std::string Crc32Text(uint32_t crc);

// Runs the whole worker. downloaded is the window's DownloadedImage: read and replaced here
// (the UI thread leaves it alone while the worker runs); it is released after E066, E067, E076
// and E090 and kept after a failure inside the bootloader sequence.
// client is stopped with clock (MakeUpdateServerClient); update runs on the same clock.
TUpdateOutcome RunNetUpdate(TBootloaderUpdate &update, IUpdateUi &ui, const TUpdateClock &clock,
                            const TUpdateServerClient &client, const TNetUpdateOffer &offer,
                            std::unique_ptr<TDownloadedImage> &downloaded);
