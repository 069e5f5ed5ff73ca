#pragma once
// The check of page 3 (Thr_B_Thread): the driver's bootloader, hardware and firmware versions,
// then the update server's index "info.conf" and the entry for this bootloader and hardware.
// The worker thread runs it; everything it shows goes through INetCheckUi, which the window
// hands to its UI thread.
#include <cstdint>
#include <string>

#include "BootloaderUpdate.h"
#include "UpdateClock.h"
#include "UpdateServerClient.h"
#include "UpdateServerSettings.h"

// The device's versions as the check read them (SoftwareMajor and SoftwareMinor of 0xFFFF
// already taken as 0).
struct TNetDeviceVersions {
  uint16_t HardwareMajor = 0;
  uint16_t HardwareMinor = 0;
  uint16_t SoftwareMajor = 0;
  uint16_t SoftwareMinor = 0;
  uint16_t BootloaderMajor = 0;
  uint16_t BootloaderMinor = 0;
};

// What a successful check hands to the window for the download worker.
struct TNetUpdateOffer {
  std::string DownloadLink; // the image's URL
  std::string DownloadCrc;  // its CRC-32 as the index writes it
  TNetDeviceVersions Device;
};

inline constexpr const char *NoUpdateServerText = "No update server is configured";

class INetCheckUi {
public:
  virtual ~INetCheckUi() = default;
  virtual void SetCurrentVersion(const std::string &text) = 0; // Label10
  virtual void SetOfferedVersion(const std::string &text) = 0; // Label11
  virtual void ShowError(const std::string &caption, const std::string &text) = 0;   // error icon
  virtual void ShowWarning(const std::string &caption, const std::string &text) = 0; // warning icon
  // DownloadLink, DownloadCrc and the device's versions are kept, and Button5 is enabled.
  virtual void Offer(const TNetUpdateOffer &offer) = 0;
};

enum class TNetCheckOutcome {
  NotConfigured, // no update server: the page says so and nothing else happens
  Found,         // Offer was called
  NotFound,      // the "Attention" box: no image for this device
  Failed,        // an error box was shown
  Stopped,       // the window closed under the worker
};

struct TNetCheckResult {
  TNetCheckOutcome Outcome = TNetCheckOutcome::Failed;
  std::string Caption; // the caption of the box shown, if any
};

// The HTTP client the check and the download use: the settings' CA file, stopped with clock.
TUpdateServerClient MakeUpdateServerClient(const TUpdateServerSettings &settings, TUpdateClock &clock);

TNetCheckResult RunNetCheck(const TUpdateLink &link, const TUpdateServerSettings &settings,
                            TUpdateClock &clock, INetCheckUi &ui);
