/*
 * Writes a firmware image into a device through its bootloader, using the link's coil, input and
 * register requests. RunLocalFile takes the header and device versions from the image and the
 * device, RunDownloaded takes them from its caller, and both continue in Steps5To22. That path
 * enters the bootloader, writes the header as a signature block, writes the body in parts through
 * four window slots, and then asks the device to apply the image and reboot. Each request goes
 * through Checked, which tells a silent device from one that refuses. Each failure goes through
 * Fail, which records LastFault_ and shows the fault's box unless Stopped().
 */
#include "BootloaderUpdate.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace BootRegisters;
using F = TUpdateFault;

namespace {
// Up to 15 reads of the boot state after the reboot, each preceded by a wait of BootPollTimeoutMs.
constexpr int BootPolls = 15;
// Up to 9 readiness checks, 1000 ms apart, before the signature.
constexpr int ReadinessChecks = 9;
// Up to 150 checks, 100 ms apart, that a part was taken; there is no wait after the last check.
constexpr int AcceptancePolls = 150;
constexpr size_t WindowSlots = 4;
constexpr size_t SignatureBlockSize = 34; // the 33 header bytes and one zero byte
} // namespace

TBootloaderUpdate::TBootloaderUpdate(TUpdateWorker worker, const TUpdateLink &link, TUpdateClock &clock,
                                     IUpdateUi &ui)
    : Worker_(worker), Link_(link), Clock_(clock), Ui_(ui) {}

// ---- Requests --------------------------------------------------------------------------------

TAnswer TBootloaderUpdate::Checked(bool answered) {
  if (!answered) return TAnswer::NoAnswer;
  uint8_t code = 0;
  // A reply followed by an error status counts as a refusal, not as an answer.
  return Link_.Tarvolink->GetErrorStatus(Link_.Handle, &code) ? TAnswer::Refused : TAnswer::Answered;
}

TAnswer TBootloaderUpdate::ReadInputs(uint16_t first, uint8_t &bits, uint32_t timeoutMs) {
  bits = 0;
  return Checked(Link_.Tarvolink->ReadDiscreteInputs(Link_.Handle, Link_.Slave, first, 1, &bits, 1, timeoutMs));
}

TAnswer TBootloaderUpdate::ReadRegisters(uint16_t first, uint16_t count, uint16_t *values, uint8_t bufferSize) {
  return Checked(Link_.Tarvolink->ReadInputRegisters(Link_.Handle, Link_.Slave, first, count, values, bufferSize,
                                                     Link_.RequestTimeout));
}

TAnswer TBootloaderUpdate::WriteCoil(uint16_t coil, bool value, bool &echo) {
  echo = !value; // a reply that leaves it unset is no echo of the write
  return Checked(Link_.Tarvolink->WriteSingleCoil(Link_.Handle, Link_.Slave, coil, value, &echo, Link_.RequestTimeout));
}

TAnswer TBootloaderUpdate::WriteRegister(uint16_t reg, uint16_t value) {
  uint16_t echo = 0;
  return Checked(
      Link_.Tarvolink->WriteSingleRegister(Link_.Handle, Link_.Slave, reg, value, &echo, Link_.RequestTimeout));
}

// Whole registers only: an odd count of bytes goes out with one zero byte after it, so that the
// register count and the byte count always agree.
TAnswer TBootloaderUpdate::WriteRegisters(uint16_t first, const uint8_t *data, size_t count) {
  // The block is zeroed, so an odd count is padded with a zero byte; count must fit in 2 *
  // BodyPartSize. For example, 33 bytes go out as 34 bytes, or 17 registers.
  std::array<uint8_t, 2 * BodyPartSize> block{};
  std::copy(data, data + count, block.begin());
  const size_t padded = count + (count % 2);
  return Checked(Link_.Tarvolink->WriteMultipleRegisters(Link_.Handle, Link_.Slave, first,
                                                         static_cast<uint16_t>(padded / 2), block.data(),
                                                         static_cast<uint8_t>(padded), Link_.RequestTimeout));
}

// Always returns false, so steps can end with return Fail(...).
bool TBootloaderUpdate::Fail(TUpdateFault fault, unsigned code) {
  if (Stopped()) return false; // the window is closing: nobody to tell
  LastFault_ = fault;
  Ui_.ShowError(FaultCaption(fault, Worker_), FaultText(fault, Worker_, code));
  return false;
}

bool TBootloaderUpdate::Expect(TAnswer answer, TUpdateFault noAnswer, TUpdateFault refused) {
  if (answer == TAnswer::NoAnswer) return Fail(noAnswer);
  if (answer == TAnswer::Refused) return Fail(refused);
  // Even an answered request fails the step once Stopped() holds.
  return !Stopped();
}

// The reply to a coil write carries the coil's state: one other than the state written means
// the bootloader did not take the write.
bool TBootloaderUpdate::SetCoil(uint16_t coil, bool value, TUpdateFault noAnswer, TUpdateFault refused,
                                TUpdateFault wrongEcho) {
  bool echo = false;
  if (!Expect(WriteCoil(coil, value, echo), noAnswer, refused)) return false;
  if (echo != value) return Fail(wrongEcho);
  return true;
}

// ---- Shared waits ------------------------------------------------------------------------------

bool TBootloaderUpdate::IsDeviceReady() {
  uint8_t bits = 0;
  // No answer or a refusal counts as not ready.
  return ReadInputs(PART_DONE, bits, Link_.RequestTimeout) == TAnswer::Answered && bits != 0;
}

bool TBootloaderUpdate::WaitPartAccepted() {
  bool ready = false;
  for (int poll = 1; poll <= AcceptancePolls && !ready; ++poll) {
    ready = IsDeviceReady();
    if (Stopped()) return false;
    if (!ready && poll < AcceptancePolls && !Clock_.Wait(100)) return false;
  }
  if (!ready) return Fail(F::E049);
  std::array<uint16_t, 4> error{};
  if (!Expect(ReadRegisters(PART_ERROR, 1, error.data(), 8), F::E052, F::E051)) return false;
  // The device's nonzero error code goes into the fault's text.
  if (error[0] != 0) return Fail(F::E050, error[0]);
  return true;
}

// ---- Steps -------------------------------------------------------------------------------------

bool TBootloaderUpdate::AskToStart() { return Ui_.Ask(TUpdateQuestion::Start); }

void TBootloaderUpdate::Begin() {
  LastFault_.reset();
  Ui_.BeginUpdate();
}

bool TBootloaderUpdate::ReadBootloaderVersion() {
  std::array<uint16_t, 2> version{};
  if (!Expect(ReadRegisters(BOOT_MAJOR, 2, version.data(), 4), F::E007, F::E006)) return false;
  // Only bootloader versions 1.0 and 1.1 are accepted.
  if (version[0] != 1 || version[1] > 1) return Fail(F::E005);
  Ui_.SetCaption("UPLOAD MODE...");
  return true;
}

bool TBootloaderUpdate::ReadDeviceVersions(const FirmwareHeader &header, uint32_t &firmware) {
  std::array<uint16_t, 4> v{};
  if (!Expect(ReadRegisters(HW_MAJOR, 4, v.data(), 8), F::E018, F::E017)) return false;
  for (size_t i = 2; i < 4; ++i)
    if (v[i] == 0xFFFF) v[i] = 0; // no firmware
  if (v[0] != header.HardwareMajor() || v[1] != header.HardwareMinor()) return Fail(F::E016);
  // Major in the high half and minor in the low half: 2.5 becomes 0x00020005, so majors compare
  // first.
  firmware = static_cast<uint32_t>(v[2]) << 16 | v[3];
  return true;
}

bool TBootloaderUpdate::EnterBootloader(bool &inBoot) {
  uint8_t bits = 0;
  if (!Expect(ReadInputs(BOOT_STATE, bits, Link_.RequestTimeout), F::E015, F::E014)) return false;
  // Bit 0 set means the device is already in the bootloader, so no coil is written.
  if (bits & 1) {
    inBoot = true;
    return true;
  }
  if (!SetCoil(BOOT_ENTER, true, F::E013, F::E012, F::E011)) return false;
  if (!SetCoil(REBOOT, true, F::E010, F::E009, F::E008)) return false;
  for (int poll = 0; poll < BootPolls && !inBoot; ++poll) {
    if (!Clock_.Wait(BootPollTimeoutMs)) return false;
    const auto answer = ReadInputs(BOOT_STATE, bits, static_cast<uint32_t>(Clock_.Scaled(BootPollTimeoutMs)));
    inBoot = answer == TAnswer::Answered && (bits & 1);
  }
  // Not reaching the bootloader is no failure here; Steps5To22 reports E029.
  return !Stopped();
}

bool TBootloaderUpdate::WriteSignature(const FirmwareHeader &header) {
  std::vector<uint8_t> block(SignatureBlockSize, 0);
  std::copy(header.Bytes.begin(), header.Bytes.end(), block.begin());
  bool ready = false;
  for (int check = 1; check <= ReadinessChecks && !ready; ++check) {
    ready = IsDeviceReady();
    if (Stopped()) return false;
    if (!ready && check < ReadinessChecks && !Clock_.Wait(1000)) return false;
  }
  if (!ready) return Fail(F::E020);
  // The header goes to the start of the window. PART_KIND false marks it as the signature, and
  // DATA_READY hands it over.
  if (!Expect(WriteRegisters(DATA_WINDOW, block.data(), block.size()), F::E028, F::E027)) return false;
  if (!SetCoil(PART_KIND, false, F::E026, F::E025, F::E025)) return false;
  if (!Expect(WriteRegister(DATA_SIZE, FirmwareHeaderSize), F::E024, F::E023)) return false;
  if (!SetCoil(DATA_READY, true, F::E022, F::E021, F::E021)) return false;
  return WaitPartAccepted();
}

bool TBootloaderUpdate::WriteBody(IImageSource &image) {
  Ui_.SetCaption("LOADING...");
  // PART_KIND true marks every following part as body.
  if (!SetCoil(PART_KIND, true, F::E031, F::E030, F::E030)) return false;
  int64_t length = 0;
  if (!image.Length(length)) return Fail(F::E040);
  const int64_t bodySize = length - static_cast<int64_t>(FirmwareHeaderSize);
  // An image no longer than its header has no body.
  if (bodySize <= 0) return Fail(F::E032);
  // Rounds up: with a part size of B, a body of 2B+1 bytes makes 3 parts, the last one 1 byte
  // long.
  const int64_t partCount = (bodySize + BodyPartSize - 1) / BodyPartSize;
  // The range is one more than the part count and starts at 1, so the bar is full after the last
  // part's step.
  Ui_.SetProgressRange(0, static_cast<int>(partCount + 1));
  Ui_.SetProgress(1);
  std::array<uint8_t, BodyPartSize> part{};
  int64_t at = FirmwareHeaderSize;
  for (int64_t i = 0; i < partCount; ++i) {
    const size_t slot = static_cast<size_t>(i % WindowSlots);
    const bool last = i == partCount - 1;
    const size_t length = last && bodySize % BodyPartSize != 0 ? static_cast<size_t>(bodySize % BodyPartSize)
                                                                : BodyPartSize;
    if (image.ReadAt(at, part.data(), length) != length) return Fail(F::E035);
    at += static_cast<int64_t>(length);
    // Part i goes to slot i % 4, each slot 0x40 registers after the previous one.
    const auto address = static_cast<uint16_t>(DATA_WINDOW + 0x40 * slot);
    if (!Expect(WriteRegisters(address, part.data(), length), F::E034, F::E033)) return false;
    // The device is told to take the window after every fourth part and after the last. The size
    // counts all filled slots; only the last part can be short. For example, a 10-byte last part
    // in slot 2 gives 2 * BodyPartSize + 10.
    if (slot == WindowSlots - 1 || last) {
      const auto size = static_cast<uint16_t>(slot * BodyPartSize + length);
      if (!Expect(WriteRegister(DATA_SIZE, size), F::E039, F::E038)) return false;
      if (!SetCoil(DATA_READY, true, F::E037, F::E036, F::E036)) return false;
      if (!WaitPartAccepted()) return false;
    }
    Ui_.StepProgress();
  }
  return true;
}

bool TBootloaderUpdate::ApplyAndReboot() {
  Ui_.SetCaption("MODIFICATION...");
  // ApplyImage written to DATA_SIZE, then DATA_READY, asks the device to apply the image.
  if (!Expect(WriteRegister(DATA_SIZE, ApplyImage), F::E045, F::E044)) return false;
  if (!SetCoil(DATA_READY, true, F::E043, F::E042, F::E042)) return false;
  if (!WaitPartAccepted()) return false;
  Ui_.SetCaption("REBOOT...");
  if (!SetCoil(REBOOT, true, F::E048, F::E047, F::E046)) return false;
  Ui_.SetCaption("SUCCESS");
  Ui_.UpdateDone();
  return true;
}

TUpdateOutcome TBootloaderUpdate::Steps5To22(IImageSource &image, const FirmwareHeader &header,
                                             uint32_t deviceFirmware) {
  const auto ended = [this] { return Stopped() ? TUpdateOutcome::Stopped : TUpdateOutcome::Failed; };
  const uint32_t imageFirmware = static_cast<uint32_t>(header.SoftwareMajor()) << 16 | header.SoftwareMinor();
  // An image not newer than the device, for example 1.2 over 1.2, is written only after a Yes; No
  // returns before any write.
  if (imageFirmware <= deviceFirmware && !Ui_.Ask(TUpdateQuestion::Version)) return TUpdateOutcome::Declined;
  if (Stopped()) return TUpdateOutcome::Stopped;
  bool inBoot = false;
  if (!EnterBootloader(inBoot)) return ended();
  // The local-file bar was already reset by BeginUpdate.
  if (Worker_ == TUpdateWorker::Download) Ui_.SetProgress(0);
  Ui_.SetCaption("DELETE...");
  // The caption is set before E029, so the box appears under the caption of the deletion step.
  if (!inBoot) {
    Fail(F::E029);
    return ended();
  }
  if (!WriteSignature(header) || !WriteBody(image) || !ApplyAndReboot()) return ended();
  return TUpdateOutcome::Success;
}

TUpdateOutcome TBootloaderUpdate::RunLocalFile(IImageSource &image) {
  if (!AskToStart()) return TUpdateOutcome::Declined;
  Begin();
  const auto ended = [this] { return Stopped() ? TUpdateOutcome::Stopped : TUpdateOutcome::Failed; };
  // The header of the file itself, never one a download left in the window.
  FirmwareHeader header;
  // The header is read again from the image itself and must check Ok.
  if (ReadFirmwareHeader(image, header) != THeaderCheck::Ok) {
    Fail(F::E032);
    return ended();
  }
  uint32_t deviceFirmware = 0;
  if (!ReadBootloaderVersion() || !ReadDeviceVersions(header, deviceFirmware)) return ended();
  return Steps5To22(image, header, deviceFirmware);
}

// Neither asks to start nor calls Begin, so the caller must call AskToStart and Begin before this.
TUpdateOutcome TBootloaderUpdate::RunDownloaded(IImageSource &image, const FirmwareHeader &header,
                                                uint16_t deviceSwMajor, uint16_t deviceSwMinor) {
  Ui_.SetCaption("LOAD MODE...");
  return Steps5To22(image, header, static_cast<uint32_t>(deviceSwMajor) << 16 | deviceSwMinor);
}
