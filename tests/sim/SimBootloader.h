#pragma once
// The simulated bootloader: a driver's firmware-update side as a Modbus slave on the master
// side of a pseudo-terminal, in RTU (its own CRC) or ASCII (its own LRC). It starts in its
// firmware, enters the bootloader on BOOT_ENTER then REBOOT, takes the signature and the body
// through its 512-byte window, applies the image on DATA_SIZE 0xABCD and restarts on REBOOT.
//
// Every request it receives well formed and addressed to it is logged. Faults pick requests by
// what they are, never by their place in the log: a slow line adds polls, and a place would
// then fall on another request.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"

struct TBootRequest {
  uint8_t Function = 0;
  uint16_t Address = 0;
  uint16_t Count = 0;        // quantity; 1 for functions 5 and 6
  uint16_t Value = 0;        // the value of 5 (0 or 1) and 6
  std::vector<uint8_t> Data; // the bytes of 16
  bool Answered = true;      // false when a fault kept the reply back
  bool Faulted = false;      // a fault picked it
};

// A request by what it is: its function, its (first) address and which of the requests of
// that function and address since the fault was set it is (from 1; 0 every one).
struct TBootRequestPick {
  uint8_t Function = 0;
  uint16_t Address = 0;
  int Nth = 1;
};

struct TSimBootloaderSettings {
  bool Ascii = false;
  uint8_t Slave = 1;
  uint16_t HardwareMajor = 1, HardwareMinor = 0;
  uint16_t FirmwareMajor = 1, FirmwareMinor = 0; // 0xFFFF: no firmware
  uint16_t BootMajor = 1, BootMinor = 1;
  bool StartInBoot = false;    // BOOT_STATE is set from the start
  bool NeverEnterBoot = false; // BOOT_ENTER and REBOOT are answered, the bootloader never runs
  bool NeverLeaveBoot = false; // REBOOT in the bootloader restarts it into the bootloader again
  bool NeverReady = false;     // PART_DONE never set
  bool NeverDone = false;      // PART_DONE never set again after a block
  int BusyReads = 1;           // PART_DONE reads that find a block still being processed
  unsigned PaceBaud = 0;       // replies wait for the wire time of request and reply; 0: at once
  // The bits of a character on the paced line; 0: 11 in RTU (8E1, 8O1, 8N2), 10 in ASCII (7E1,
  // 7O1). In RTU the wire time also holds the 3.5-character gap before each frame.
  unsigned PaceCharacterBits = 0;
};

class TSimBootloader {
public:
  explicit TSimBootloader(const TSimBootloaderSettings &settings = {});
  ~TSimBootloader();
  TSimBootloader(const TSimBootloader &) = delete;
  TSimBootloader &operator=(const TSimBootloader &) = delete;

  bool IsOpen() const { return Pty_.IsOpen(); }
  const std::string &SlavePath() const { return Pty_.SlavePath(); }
  // How often the line has been let go at its last close (exclusive mode off, its own line
  // settings back), as a real adapter's is, while serving.
  unsigned LineReleases() const { return Pty_.Releases(); }
  bool LinkAs(const std::filesystem::path &link) { return Pty_.LinkAs(link); }
  void Start();
  void Stop();

  void SilentAt(const TBootRequestPick &pick);              // no reply (the request is dropped)
  void RefuseAt(const TBootRequestPick &pick, uint8_t code = 4); // an exception reply
  // A coil write answered with the coil OFF; a write of ON is then not carried out.
  void OffEchoOfCoil(uint16_t coil, int nth = 0);       // the nth write of coil from now (from 1; 0 every one)
  void PartErrorAt(size_t block, uint16_t code);        // block n (0 the signature) ends with this PART_ERROR
  void ClearFaults();

  std::vector<TBootRequest> Requests() const;
  void ClearRequests();
  bool InBoot() const;
  // The body received since the last signature, and the body last applied (0xABCD).
  std::vector<uint8_t> ReceivedBody() const;
  std::vector<uint8_t> AppliedBody() const;
  std::vector<uint8_t> Signature() const; // the 33 bytes of the last signature
  int Restarts() const;                   // REBOOTs that restarted into the firmware

  // Framing, for the tests: the CRC-16 of RTU (low byte first on the line) and the LRC.
  static uint16_t Crc16(const uint8_t *bytes, size_t count);
  static uint8_t Lrc(const std::vector<uint8_t> &bytes);

private:
  void Serve();
  void TakeFrames(std::string &input);
  std::optional<std::vector<uint8_t>> NextRtuFrame(std::string &input);
  std::optional<std::vector<uint8_t>> NextAsciiFrame(std::string &input);
  void Handle(const std::vector<uint8_t> &frame);
  std::vector<uint8_t> Execute(const std::vector<uint8_t> &frame, TBootRequest &logged);
  std::vector<uint8_t> ReadInputs(uint16_t address, uint16_t count);
  std::vector<uint8_t> ReadRegisters(uint16_t address, uint16_t count, bool &ok);
  bool WriteCoil(uint16_t address, bool value);
  bool WriteRegister(uint16_t address, uint16_t value);
  bool WriteWindow(uint16_t address, uint16_t count, const uint8_t *data, size_t bytes);
  void AcceptBlock();
  void Send(const std::vector<uint8_t> &pdu, size_t requestBytes);

  TSimBootloaderSettings S_;
  TPseudoTerminal Pty_;
  int Wake_[2] = {-1, -1};
  std::thread Thread_;

  mutable std::mutex Lock_;
  bool Stopping_ = false;
  std::vector<TBootRequest> Log_;
  struct TFaultRule {
    TBootRequestPick Pick;
    uint8_t Code = 0; // the exception code of a refusal
    int Seen = 0;     // requests of its function and address since the rule was set
    bool Counts(const TBootRequest &request);
  };
  static const TFaultRule *Picked(std::vector<TFaultRule> &rules, const TBootRequest &request);
  std::vector<TFaultRule> Silent_, Refuse_, OffEchoes_;
  std::map<size_t, uint16_t> PartErrors_;

  // Device state.
  bool InBoot_ = false;
  bool EnterRequested_ = false;
  bool PartKind_ = false;
  uint16_t DataSize_ = 0;
  uint16_t PartError_ = 0;
  int BusyLeft_ = 0;       // PART_DONE reads left before the block is processed
  bool Pending_ = false;   // a block awaits processing
  size_t Blocks_ = 0;      // blocks taken since the bootloader started (the signature is 0)
  std::vector<uint8_t> Window_ = std::vector<uint8_t>(512, 0);
  std::vector<uint8_t> Signature_;
  std::vector<uint8_t> Body_;
  std::vector<uint8_t> Applied_;
  bool HaveSignature_ = false;
  bool ImageApplied_ = false;
  int Restarts_ = 0;
};

// tvk-sim --bootloader: serves the simulated bootloader on COM<port> of the port folder.
//   tvk-sim --bootloader --port N [--ascii] [--slave ID] [--hw MAJOR.MINOR] [--fw MAJOR.MINOR]
//           [--boot-version MAJOR.MINOR] [--in-boot] [--pace BAUD] [--off-echo COIL[,N]]...
//           [--image FILE]
// --off-echo answers the Nth write of COIL (from 1; every write without N) with the coil OFF
// and leaves a write of ON undone, for example --off-echo 0x8E03,4 the fourth DATA_READY.
// --image first writes FILE, a firmware image this bootloader takes (SimFirmwareImage.h).
int SimBootloaderMain(int argc, char **argv);
