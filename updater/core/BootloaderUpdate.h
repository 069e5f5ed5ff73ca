#pragma once
// The bootloader update sequence that both update workers run: the driver starts its
// bootloader, takes the image's signature and then its body through a 512-byte register
// window, applies the image and restarts. The worker thread runs it; everything it shows goes
// through IUpdateUi, which the window hands to its UI thread.
//
// The local-file worker (Thr_A_Thread) runs RunLocalFile. The download worker (Thr_C_Thread)
// runs AskToStart and Begin, then its download and checks, then RunDownloaded.
#include <cstdint>
#include <optional>
#include <string>

#include "DeviceLibraries.h"
#include "FirmwareImage.h"
#include "UpdateClock.h"
#include "UpdateMessages.h"

// The bootloader's registers (Modbus data addresses).
namespace BootRegisters {
inline constexpr uint16_t HW_MAJOR = 0x8001;   // input registers 0x8001..0x8006
inline constexpr uint16_t HW_MINOR = 0x8002;
inline constexpr uint16_t SW_MAJOR = 0x8003;
inline constexpr uint16_t SW_MINOR = 0x8004;
inline constexpr uint16_t BOOT_MAJOR = 0x8005;
inline constexpr uint16_t BOOT_MINOR = 0x8006;
inline constexpr uint16_t PART_ERROR = 0x8E01; // input register
inline constexpr uint16_t BOOT_STATE = 0x8000; // discrete input
inline constexpr uint16_t PART_DONE = 0x8E04;  // discrete input
inline constexpr uint16_t BOOT_ENTER = 0x8000; // coil
inline constexpr uint16_t REBOOT = 0x8101;     // coil
inline constexpr uint16_t PART_KIND = 0x8E02;  // coil
inline constexpr uint16_t DATA_READY = 0x8E03; // coil
inline constexpr uint16_t DATA_SIZE = 0x8E00;  // holding register
inline constexpr uint16_t DATA_WINDOW = 0x8F00; // 256 holding registers
inline constexpr uint16_t ApplyImage = 0xABCD;  // DATA_SIZE value that applies the image
} // namespace BootRegisters

inline constexpr size_t BodyPartSize = 128;
inline constexpr int BootPollTimeoutMs = 2000;

inline constexpr const char *QuestionStartText =
    "DO NOT TURN OFF THE POWER of the device during updating process, DO NOT CLOSE THE UPDATING UTILITY until "
    "you are prompted to do so.\r\n\r\nPerform the update?";
inline constexpr const char *QuestionStartCaption = "Attention";
inline constexpr const char *QuestionVersionText =
    "You already have the latest version of the firmware.\r\nDo you insist to continue?";
inline constexpr const char *QuestionVersionCaption = "Warning";

enum class TUpdateQuestion {
  Start,   // "Attention": perform the update? (warning icon, No the default)
  Version, // "Warning": the image is not newer (question icon, No the default)
};

// What the sequence shows; called on the worker thread. The window hands each to its UI thread
// (and waits for the answer of a question and for an error box to be dismissed).
class IUpdateUi {
public:
  virtual ~IUpdateUi() = default;
  virtual bool Ask(TUpdateQuestion question) = 0; // true for Yes
  // Back, Next and the page's buttons disabled, the done flag cleared, Timer1 started, the
  // progress bar at 0.
  virtual void BeginUpdate() = 0;
  virtual void SetCaption(const std::string &caption) = 0;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void StepProgress() = 0;
  virtual void ShowError(const std::string &caption, const std::string &text) = 0; // error icon
  virtual void UpdateDone() = 0; // the done flag set
};

// The link a worker talks on, fixed when it starts.
struct TUpdateLink {
  const TTarvolink *Tarvolink = nullptr;
  void *Handle = nullptr;
  uint8_t Slave = 1;
  uint32_t RequestTimeout = 2000;
};

enum class TUpdateOutcome {
  Success,  // "SUCCESS", the done flag set
  Failed,   // an error box was shown (LastFault tells which)
  Declined, // No to a question: nothing changed
  Stopped,  // the window closed under the worker
};

enum class TAnswer { Answered, NoAnswer, Refused };

class TBootloaderUpdate {
public:
  TBootloaderUpdate(TUpdateWorker worker, const TUpdateLink &link, TUpdateClock &clock, IUpdateUi &ui);

  // The local-file worker, steps 1 to 22. The header is read again from the image itself.
  TUpdateOutcome RunLocalFile(IImageSource &image);
  // The download worker after its download and checks: "LOAD MODE..." and steps 5 to 22 on an
  // image in memory (header and body); deviceSwMajor/Minor as the index lookup read them.
  TUpdateOutcome RunDownloaded(IImageSource &image, const FirmwareHeader &header, uint16_t deviceSwMajor,
                               uint16_t deviceSwMinor);

  // Step 1: the "Attention" question. Step 2: BeginUpdate.
  bool AskToStart();
  void Begin();
  // PART_DONE read: true only when answered, not refused and set. Shows nothing.
  bool IsDeviceReady();
  // The wait after each block: PART_DONE polled up to 150 times 100 ms apart, then PART_ERROR.
  bool WaitPartAccepted();

  std::optional<TUpdateFault> LastFault() const { return LastFault_; }

private:
  TUpdateOutcome Steps5To22(IImageSource &image, const FirmwareHeader &header, uint32_t deviceFirmware);
  bool ReadBootloaderVersion();                                        // step 3
  bool ReadDeviceVersions(const FirmwareHeader &header, uint32_t &fw); // step 4
  bool EnterBootloader(bool &inBoot);                                  // steps 6 to 8
  bool WriteSignature(const FirmwareHeader &header);                   // steps 9 to 16
  bool WriteBody(IImageSource &image);                                 // steps 17 to 19
  bool ApplyAndReboot();                                               // steps 20 to 22

  TAnswer ReadInputs(uint16_t first, uint8_t &bits, uint32_t timeoutMs);
  TAnswer ReadRegisters(uint16_t first, uint16_t count, uint16_t *values, uint8_t bufferSize);
  TAnswer WriteCoil(uint16_t coil, bool value, bool &echo);
  TAnswer WriteRegister(uint16_t reg, uint16_t value);
  TAnswer WriteRegisters(uint16_t first, const uint8_t *data, size_t count);
  TAnswer Checked(bool answered);
  // Shows the box of fault (no answer / refused pair) and returns false; true when answered.
  bool Expect(TAnswer answer, TUpdateFault noAnswer, TUpdateFault refused);
  // A coil write whose reply must echo the state written: noAnswer, refused, or wrongEcho when
  // the echo differs.
  bool SetCoil(uint16_t coil, bool value, TUpdateFault noAnswer, TUpdateFault refused, TUpdateFault wrongEcho);
  bool Fail(TUpdateFault fault, unsigned code = 0);
  bool Stopped() const { return Clock_.Stopped(); }

  TUpdateWorker Worker_;
  TUpdateLink Link_;
  TUpdateClock &Clock_;
  IUpdateUi &Ui_;
  std::optional<TUpdateFault> LastFault_;
};
