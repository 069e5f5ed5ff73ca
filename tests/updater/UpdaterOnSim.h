#pragma once
// The update core against the simulated bootloader over a pseudo-terminal, through the real
// device libraries of the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BootloaderUpdate.h"
#include "DeviceLibraries.h"
#include "SimBootloader.h"

// A folder of its own, removed afterwards.
struct TTempFolder {
  std::filesystem::path Path;
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tvk-updater-XXXXXX").string();
    Path = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

// The libraries, bound once for the test program (they stay loaded).
inline const TDeviceLibraries &BoundLibraries() {
  static TDeviceLibraries libraries;
  [[maybe_unused]] static const TBindResult result = BindDeviceLibraries(TVK_UPDATER_LIB_DIR, libraries);
  return libraries;
}

// What the sequence showed, and the answers it gets.
class TRecordingUi : public IUpdateUi {
public:
  bool AnswerStart = true;
  bool AnswerVersion = true;

  struct TError {
    std::string Caption, Text;
  };

  bool Ask(TUpdateQuestion q) override {
    std::lock_guard lock(M_);
    Questions.push_back(q);
    return q == TUpdateQuestion::Start ? AnswerStart : AnswerVersion;
  }
  void BeginUpdate() override {
    std::lock_guard lock(M_);
    ++Begun;
  }
  void SetCaption(const std::string &c) override {
    std::lock_guard lock(M_);
    Captions.push_back(c);
  }
  void SetProgressRange(int lo, int hi) override {
    std::lock_guard lock(M_);
    Minimum = lo;
    Maximum = hi;
  }
  void SetProgress(int p) override {
    std::lock_guard lock(M_);
    Position = p;
  }
  void StepProgress() override {
    std::lock_guard lock(M_);
    ++Position;
  }
  void ShowError(const std::string &caption, const std::string &text) override {
    std::lock_guard lock(M_);
    Errors.push_back({caption, text});
  }
  void UpdateDone() override {
    std::lock_guard lock(M_);
    Done = true;
  }

  std::vector<TUpdateQuestion> Questions;
  std::vector<std::string> Captions;
  std::vector<TError> Errors;
  int Begun = 0, Minimum = 0, Maximum = 0, Position = 0;
  bool Done = false;

private:
  std::mutex M_;
};

// A valid image: header with the versions given and a check byte that fits, then the body.
inline std::vector<uint8_t> MakeImage(size_t bodySize, uint16_t hwMajor = 1, uint16_t hwMinor = 0,
                                      uint16_t swMajor = 2, uint16_t swMinor = 0) {
  std::vector<uint8_t> image(FirmwareHeaderSize + bodySize);
  for (size_t i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(0xA0 + i);
  const uint16_t words[] = {swMajor, swMinor, hwMajor, hwMinor};
  for (size_t i = 0; i < 4; ++i) {
    image[4 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    image[5 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  image[12] = HeaderCheckOf(image.data());
  for (size_t i = 13; i < FirmwareHeaderSize; ++i) image[i] = static_cast<uint8_t>(0x30 + i);
  for (size_t i = 0; i < bodySize; ++i) image[FirmwareHeaderSize + i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  return image;
}

inline std::vector<uint8_t> BodyOf(const std::vector<uint8_t> &image) {
  return {image.begin() + FirmwareHeaderSize, image.end()};
}

// A simulated bootloader and an open link to it.
class TUpdaterOnSim {
public:
  // The request time-out the tests use: only a request the bootloader leaves unanswered waits
  // for it, a good answer comes in a few milliseconds.
  static constexpr uint32_t TestRequestTimeout = 500;
  // The update's own waits run 100 times faster.
  static constexpr int ClockDivisor = 100;
  // The boot poll's reply time-out shrinks with its wait (2000 ms / divisor: 20 ms at 100). At
  // this one it is 100 ms, so a loaded machine seldom repeats a poll. Nothing may rest on that:
  // a test that spoils one request picks it by what it is, never by its place in the log.
  static constexpr int SteadyPollClockDivisor = 20;

  explicit TUpdaterOnSim(TSimBootloaderSettings settings)
      : Sim(std::make_unique<TSimBootloader>(settings)), Ascii(settings.Ascii), Slave(settings.Slave) {
    const auto &lib = BoundLibraries().Tarvolink;
    Sim->Start();
    if (!lib.Open) return;
    Handle = lib.Open(Sim->SlavePath().c_str(), Ascii ? 1 : 0, 115200, Ascii ? 7 : 8, 2, 0, Ascii ? 1000 : 20,
                      nullptr, nullptr);
  }
  ~TUpdaterOnSim() {
    if (Handle) BoundLibraries().Tarvolink.Close(Handle);
  }

  TUpdateLink Link() const { return {&BoundLibraries().Tarvolink, Handle, Slave, TestRequestTimeout}; }

  TUpdateOutcome RunFile(const std::vector<uint8_t> &image, TRecordingUi &ui, int clockDivisor = ClockDivisor) {
    TUpdateClock clock(clockDivisor);
    TBootloaderUpdate update(TUpdateWorker::LocalFile, Link(), clock, ui);
    TImageInMemory source(image);
    return update.RunLocalFile(source);
  }

  std::unique_ptr<TSimBootloader> Sim;
  bool Ascii;
  uint8_t Slave;
  void *Handle = nullptr;
};
