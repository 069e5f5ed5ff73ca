/*
 * Simulates a device's firmware-update side as a Modbus slave on the master side of a
 * pseudo-terminal. Start launches a thread that polls the line, cuts the bytes into RTU or ASCII
 * frames and passes each frame to Handle. Under Lock_, Execute applies the fault rules and then
 * the coil, register and window handlers, which change the device state. A block is handed over
 * through DATA_SIZE, the window and DATA_READY, but AcceptBlock processes it only during a later
 * PART_DONE read. Tests add faults and read the log and bodies from their own thread through the
 * same mutex, and Stop wakes the thread through a pipe and joins it.
 */
#include "SimBootloader.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr uint16_t HW_MAJOR = 0x8001, BOOT_MINOR = 0x8006, PART_ERROR = 0x8E01;
constexpr uint16_t BOOT_STATE = 0x8000, PART_DONE = 0x8E04;
// BOOT_ENTER has the same value as BOOT_STATE, but one is a coil and the other a discrete input,
// so the two address spaces keep them apart.
constexpr uint16_t BOOT_ENTER = 0x8000, REBOOT = 0x8101, PART_KIND = 0x8E02, DATA_READY = 0x8E03;
// The 256 registers of the window cover the 512 bytes of Window_, at two bytes per register.
constexpr uint16_t DATA_SIZE = 0x8E00, WINDOW = 0x8F00, WINDOW_REGISTERS = 256;
// APPLY is a DATA_SIZE value, not an address: a body-kind block with this size asks AcceptBlock to
// apply the received body.
constexpr uint16_t APPLY = 0xABCD;

// PART_ERROR codes of the simulated bootloader.
constexpr uint16_t ErrorBadSize = 0x0002, ErrorHardware = 0x0003, ErrorNoSignature = 0x0004, ErrorNoBody = 0x0005;

// Reads a big-endian word, the byte order of Modbus fields, from f[at] and f[at+1]; for example,
// 0xFF 0x00 gives 0xFF00. The caller must keep at+1 inside f.
uint16_t Word(const std::vector<uint8_t> &f, size_t at) { return static_cast<uint16_t>(f[at] << 8 | f[at + 1]); }

// Only digits and upper-case A-F are accepted; any other character, lower case included, gives -1
// and the ASCII line is dropped.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// Starts at 0xFFFF and XORs each byte into the low byte, then shifts right eight times, XORing
// 0xA001 whenever the bit shifted out was 1. Send appends the low byte first, and NextRtuFrame
// checks in the same order.
uint16_t TSimBootloader::Crc16(const uint8_t *bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Gives the two's complement of the byte sum modulo 256, so the bytes plus the LRC add up to zero;
// for example, bytes 0x01 0x03 sum to 4 and give 0xFC.
uint8_t TSimBootloader::Lrc(const std::vector<uint8_t> &bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(-static_cast<int>(sum & 0xFF));
}

TSimBootloader::TSimBootloader(const TSimBootloaderSettings &settings) : S_(settings) {
  InBoot_ = S_.StartInBoot;
  // If the pipe fails, both ends stay at -1: Stop then only joins, and poll ignores the negative
  // wake descriptor.
  if (::pipe2(Wake_, O_CLOEXEC | O_NONBLOCK) != 0) Wake_[0] = Wake_[1] = -1;
}

TSimBootloader::~TSimBootloader() {
  // Stop runs first, so the thread no longer polls the pipe when its ends are closed.
  Stop();
  if (Wake_[0] >= 0) ::close(Wake_[0]);
  if (Wake_[1] >= 0) ::close(Wake_[1]);
}

void TSimBootloader::Start() {
  // Does nothing when the thread already runs or the pseudo-terminal did not open.
  if (Thread_.joinable() || !IsOpen()) return;
  Thread_ = std::thread([this] { Serve(); });
}

void TSimBootloader::Stop() {
  {
    std::lock_guard lock(Lock_);
    Stopping_ = true;
  }
  if (Wake_[1] >= 0) {
    const char c = 1;
    // The pipe is non-blocking, so repeated Stop calls cannot hang on a full pipe.
    [[maybe_unused]] const ssize_t n = ::write(Wake_[1], &c, 1);
  }
  if (Thread_.joinable()) Thread_.join();
}

void TSimBootloader::SilentAt(const TBootRequestPick &pick) {
  std::lock_guard lock(Lock_);
  // Each new rule starts with Seen at zero, so its Nth counts matching requests from the moment it
  // is added.
  Silent_.push_back({pick});
}
void TSimBootloader::RefuseAt(const TBootRequestPick &pick, uint8_t code) {
  std::lock_guard lock(Lock_);
  Refuse_.push_back({pick, code});
}
void TSimBootloader::OffEchoOfCoil(uint16_t coil, int nth) {
  std::lock_guard lock(Lock_);
  // Function 5 is the single-coil write. A negative nth becomes 0, which matches every write.
  OffEchoes_.push_back({{5, coil, nth < 0 ? 0 : nth}});
}
void TSimBootloader::PartErrorAt(size_t block, uint16_t code) {
  std::lock_guard lock(Lock_);
  // A second call for the same block replaces the earlier code.
  PartErrors_[block] = code;
}
void TSimBootloader::ClearFaults() {
  // Clears the fault rules and block errors only; the log and the device state are kept.
  std::lock_guard lock(Lock_);
  Silent_.clear();
  Refuse_.clear();
  OffEchoes_.clear();
  PartErrors_.clear();
}

std::vector<TBootRequest> TSimBootloader::Requests() const {
  std::lock_guard lock(Lock_);
  // Returns a copy, so the caller can use it while the thread goes on logging.
  return Log_;
}
void TSimBootloader::ClearRequests() {
  std::lock_guard lock(Lock_);
  Log_.clear();
}
bool TSimBootloader::InBoot() const {
  std::lock_guard lock(Lock_);
  return InBoot_;
}
std::vector<uint8_t> TSimBootloader::ReceivedBody() const {
  std::lock_guard lock(Lock_);
  return Body_;
}
std::vector<uint8_t> TSimBootloader::AppliedBody() const {
  std::lock_guard lock(Lock_);
  return Applied_;
}
std::vector<uint8_t> TSimBootloader::Signature() const {
  std::lock_guard lock(Lock_);
  return Signature_;
}
int TSimBootloader::Restarts() const {
  std::lock_guard lock(Lock_);
  return Restarts_;
}

// ---- The line --------------------------------------------------------------------------------

void TSimBootloader::Serve() {
  // Keeps unconsumed bytes across reads, because a frame may arrive in several pieces.
  std::string input;
  for (;;) {
    {
      std::lock_guard lock(Lock_);
      if (Stopping_) return;
    }
    pollfd p[3] = {{Pty_.MasterFd(), POLLIN, 0}, {Wake_[0], POLLIN, 0}, {Pty_.OpenersFd(), POLLIN, 0}};
    // The 50 ms timeout limits how late Stopping_ is noticed, and an idle timeout counts as the
    // silence that discards a partial frame.
    const int rc = ::poll(p, 3, 50);
    // A signal interruption just polls again; any other poll error ends the thread.
    if (rc < 0 && errno != EINTR) return;
    if (rc == 0) {
      input.clear(); // a silence ends whatever stood unfinished on the line
      continue;
    }
    // A wake byte ends the thread before any pending line input is read.
    if (p[1].revents & POLLIN) return;
    // A device's line is let go at its last close, however the client ended.
    if (p[2].revents & POLLIN) Pty_.TakeOpenerChanges();
    if (!(p[0].revents & POLLIN)) continue;
    char buffer[1024];
    const ssize_t n = ::read(Pty_.MasterFd(), buffer, sizeof buffer);
    if (n <= 0) continue;
    input.append(buffer, static_cast<size_t>(n));
    // May leave an incomplete frame at the start of input for the next read to finish.
    TakeFrames(input);
  }
}

void TSimBootloader::TakeFrames(std::string &input) {
  for (;;) {
    // A complete frame is handled, an empty one was dropped and the loop goes on, and nullopt
    // means waiting for more bytes.
    auto frame = S_.Ascii ? NextAsciiFrame(input) : NextRtuFrame(input);
    if (!frame) return;
    if (!frame->empty()) Handle(*frame);
  }
}

// Slave, function and data without the CRC; empty for a frame that was dropped; nothing while
// the frame is incomplete.
std::optional<std::vector<uint8_t>> TSimBootloader::NextRtuFrame(std::string &input) {
  if (input.size() < 2) return std::nullopt;
  const uint8_t function = static_cast<uint8_t>(input[1]);
  size_t length = 0;
  // Functions 2, 4, 5 and 6 have a fixed 8 bytes: slave, function, two words and the CRC. For
  // function 16 the byte count at offset 6 plus 9 gives the length; two registers give a count of
  // 4 and 13 bytes.
  if (function == 2 || function == 4 || function == 5 || function == 6) {
    length = 8;
  } else if (function == 16) {
    if (input.size() < 7) return std::nullopt;
    length = 9 + static_cast<uint8_t>(input[6]);
  } else {
    // For an unknown function the frame length cannot be derived, so the whole buffer is
    // discarded.
    input.clear();
    return std::vector<uint8_t>{};
  }
  if (input.size() < length) return std::nullopt;
  std::vector<uint8_t> bytes(input.begin(), input.begin() + static_cast<long>(length));
  input.erase(0, length);
  const uint16_t crc = Crc16(bytes.data(), length - 2);
  if (bytes[length - 2] != (crc & 0xFF) || bytes[length - 1] != (crc >> 8)) {
    // A CRC mismatch also discards whatever follows in the buffer.
    input.clear();
    return std::vector<uint8_t>{};
  }
  bytes.resize(length - 2);
  return bytes;
}

std::optional<std::vector<uint8_t>> TSimBootloader::NextAsciiFrame(std::string &input) {
  const auto end = input.find("\r\n");
  if (end == std::string::npos) return std::nullopt;
  const std::string text = input.substr(0, end);
  input.erase(0, end + 2);
  // The last ':' before CR LF starts the frame, so anything in front of it on the line is skipped.
  const auto start = text.rfind(':');
  // An odd number of hex characters after the colon drops the line.
  if (start == std::string::npos || (text.size() - start - 1) % 2 != 0) return std::vector<uint8_t>{};
  std::vector<uint8_t> bytes;
  for (size_t i = start + 1; i + 1 < text.size(); i += 2) {
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::vector<uint8_t>{};
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  // At least the slave, the function and the LRC are needed.
  if (bytes.size() < 3) return std::vector<uint8_t>{};
  const uint8_t lrc = bytes.back();
  bytes.pop_back();
  if (Lrc(bytes) != lrc) return std::vector<uint8_t>{};
  return bytes;
}

void TSimBootloader::Send(const std::vector<uint8_t> &pdu, size_t requestBytes) {
  // The slave is prepended. ASCII then hex-encodes the slave, PDU and LRC between ':' and CR LF,
  // while RTU appends the raw CRC.
  std::vector<uint8_t> frame{S_.Slave};
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  std::string out;
  if (S_.Ascii) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const uint8_t lrc = Lrc(frame);
    frame.push_back(lrc);
    out = ":";
    for (uint8_t b : frame) {
      out += digits[b >> 4];
      out += digits[b & 0xF];
    }
    out += "\r\n";
  } else {
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    out.assign(frame.begin(), frame.end());
  }
  if (S_.PaceBaud > 0) {
    const unsigned bits = S_.PaceCharacterBits != 0 ? S_.PaceCharacterBits : S_.Ascii ? 10 : 11;
    // In tenths of a character: the request, the reply and in RTU the gap before each.
    const auto tenths = static_cast<long long>(10 * (requestBytes + out.size()) + (S_.Ascii ? 0 : 2 * 35));
    // tenths*bits is ten times the bits on the wire, so 100000 stands in for 1000000 µs. Example:
    // RTU at 9600 baud with an 8-byte request and an 8-byte reply gives tenths = 160 + 70 = 230,
    // and 230*11*100000/9600 = 26354 µs.
    std::this_thread::sleep_for(std::chrono::microseconds(tenths * bits * 100000LL / S_.PaceBaud));
  }
  Pty_.Write(out);
}

// ---- Requests --------------------------------------------------------------------------------

void TSimBootloader::Handle(const std::vector<uint8_t> &frame) {
  // A frame for another slave, or one shorter than slave, function and two words, is neither
  // logged nor answered.
  if (frame[0] != S_.Slave || frame.size() < 6) return;
  const uint8_t function = frame[1];
  TBootRequest logged;
  logged.Function = function;
  logged.Address = Word(frame, 2);
  logged.Count = function == 5 || function == 6 ? 1 : Word(frame, 4);
  if (function == 5) logged.Value = Word(frame, 4) == 0xFF00 ? 1 : 0;
  if (function == 6) logged.Value = Word(frame, 4);
  // Function 16 data starts after the slave, function, address, count and byte count, at offset 7.
  if (function == 16 && frame.size() >= 7) logged.Data.assign(frame.begin() + 7, frame.end());
  std::vector<uint8_t> reply;
  {
    std::lock_guard lock(Lock_);
    // Execute and logging run under one lock, so the rules, the device state and the log change
    // together for readers. The reply is sent after unlocking, so pacing sleeps do not block the
    // tests.
    reply = Execute(frame, logged);
    Log_.push_back(logged);
  }
  // Request size on the wire for pacing. In ASCII it is two characters per byte plus ':', two LRC
  // characters and CR LF, which is 5 more; in RTU it is two CRC bytes more.
  const size_t requestBytes = S_.Ascii ? 2 * frame.size() + 5 : frame.size() + 2;
  if (logged.Answered) Send(reply, requestBytes);
}

// Counts the request when it has the rule's function and address; whether the rule picks it.
bool TSimBootloader::TFaultRule::Counts(const TBootRequest &request) {
  if (request.Function != Pick.Function || request.Address != Pick.Address) return false;
  ++Seen;
  // With Nth 3, only the third matching request is picked. Later ones still raise Seen but never
  // equal 3 again.
  return Pick.Nth == 0 || Seen == Pick.Nth;
}

// Every rule counts the request; the last one that picks it, if any.
const TSimBootloader::TFaultRule *TSimBootloader::Picked(std::vector<TFaultRule> &rules, const TBootRequest &request) {
  const TFaultRule *picked = nullptr;
  // Every rule is visited, so each keeps its count; when several rules pick the request, the one
  // added last wins.
  for (TFaultRule &rule : rules)
    if (rule.Counts(request)) picked = &rule;
  return picked;
}

std::vector<uint8_t> TSimBootloader::Execute(const std::vector<uint8_t> &frame, TBootRequest &logged) {
  const uint8_t function = frame[1];
  const auto exception = [function](uint8_t code) { return std::vector<uint8_t>{uint8_t(function | 0x80), code}; };
  // Each kind of fault counts the request, whichever of them then takes it.
  const bool silent = Picked(Silent_, logged) != nullptr;
  const TFaultRule *refusal = Picked(Refuse_, logged);
  const bool offEcho = Picked(OffEchoes_, logged) != nullptr;
  logged.Faulted = silent || refusal || offEcho;
  if (silent) {
    logged.Answered = false;
    return {};
  }
  // A refusal takes precedence over an OFF echo. OFF-echo rules carry function 5, so they only
  // shape coil-write replies.
  if (refusal) return exception(refusal->Code);
  const uint16_t address = logged.Address;
  switch (function) {
  case 2: {
    auto bits = ReadInputs(address, logged.Count);
    // Exception 2 covers a count outside 1..8 and any address other than BOOT_STATE or PART_DONE.
    if (bits.empty()) return exception(2);
    std::vector<uint8_t> pdu{2, static_cast<uint8_t>(bits.size())};
    pdu.insert(pdu.end(), bits.begin(), bits.end());
    return pdu;
  }
  case 4: {
    bool ok = true;
    auto bytes = ReadRegisters(address, logged.Count, ok);
    if (!ok) return exception(2);
    std::vector<uint8_t> pdu{4, static_cast<uint8_t>(bytes.size())};
    pdu.insert(pdu.end(), bytes.begin(), bytes.end());
    return pdu;
  }
  case 5: {
    const uint16_t raw = Word(frame, 4);
    if (raw != 0xFF00 && raw != 0x0000) return exception(3);
    // An OFF echo: a write of ON is not carried out, the coil stays OFF as the reply says.
    if (!(offEcho && raw == 0xFF00) && !WriteCoil(address, raw == 0xFF00)) return exception(2);
    // The reply echoes request bytes 1 to 5: function, address and value. The OFF echo zeros the
    // value bytes.
    std::vector<uint8_t> pdu(frame.begin() + 1, frame.begin() + 6);
    if (offEcho) pdu[3] = pdu[4] = 0;
    return pdu;
  }
  case 6:
    if (!WriteRegister(address, logged.Value)) return exception(2);
    return std::vector<uint8_t>(frame.begin() + 1, frame.begin() + 6);
  case 16: {
    const uint16_t count = logged.Count;
    // The count must be 1..123, the byte count must be twice the count, and the frame must be
    // exactly that long; otherwise the reply is exception 3.
    if (frame.size() < 7 || count == 0 || count > 123 || frame[6] != 2 * count || frame.size() != 7u + frame[6])
      return exception(3);
    if (!WriteWindow(address, count, frame.data() + 7, frame[6])) return exception(2);
    return std::vector<uint8_t>(frame.begin() + 1, frame.begin() + 6);
  }
  default:
    return exception(1);
  }
}

std::vector<uint8_t> TSimBootloader::ReadInputs(uint16_t address, uint16_t count) {
  // Up to 8 inputs fit in the single reply byte, where bit i holds address+i.
  if (count == 0 || count > 8) return {};
  uint8_t bits = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t a = static_cast<uint16_t>(address + i);
    bool value = false;
    if (a == BOOT_STATE) {
      value = InBoot_;
    } else if (a == PART_DONE) {
      // PART_DONE reads 0 outside the bootloader or with NeverReady. With a block pending, each
      // read spends one of BusyLeft_ and reads 0; the read after they run out processes the block
      // and reads 1. With BusyReads 1, the first read gives 0 and the second gives 1.
      if (!InBoot_ || S_.NeverReady) {
        value = false;
      } else if (Pending_) {
        if (BusyLeft_ > 0 || S_.NeverDone) {
          --BusyLeft_;
        } else {
          AcceptBlock();
          value = true;
        }
      } else {
        value = true;
      }
    } else {
      return {};
    }
    if (value) bits = static_cast<uint8_t>(bits | (1u << i));
  }
  return {bits};
}

std::vector<uint8_t> TSimBootloader::ReadRegisters(uint16_t address, uint16_t count, bool &ok) {
  std::vector<uint8_t> bytes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t a = static_cast<uint16_t>(address + i);
    uint16_t value = 0;
    switch (a) {
    case HW_MAJOR: value = S_.HardwareMajor; break;
    case HW_MAJOR + 1: value = S_.HardwareMinor; break;
    case HW_MAJOR + 2: value = S_.FirmwareMajor; break;
    case HW_MAJOR + 3: value = S_.FirmwareMinor; break;
    case HW_MAJOR + 4: value = S_.BootMajor; break;
    case BOOT_MINOR: value = S_.BootMinor; break;
    case PART_ERROR: value = PartError_; break;
    // Any address other than the seven listed fails the whole read.
    default: ok = false; return {};
    }
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  }
  // A zero count leaves ok false as well, which gives exception 2.
  ok = count > 0;
  return bytes;
}

bool TSimBootloader::WriteCoil(uint16_t address, bool value) {
  if (address == BOOT_ENTER) {
    // In the firmware, BOOT_ENTER only records the request; the switch into the bootloader happens
    // on REBOOT.
    if (value && !InBoot_) EnterRequested_ = true;
    return true;
  }
  if (address == REBOOT) {
    if (!value) return true;
    // From the firmware, REBOOT enters the bootloader only if BOOT_ENTER was written since the
    // last REBOOT. From the bootloader, it restarts into the firmware.
    if (!InBoot_) {
      if (EnterRequested_ && !S_.NeverEnterBoot) InBoot_ = true;
    } else if (!S_.NeverLeaveBoot) {
      InBoot_ = false;
      ++Restarts_;
      if (ImageApplied_) {
        // ImageApplied_ is only set while a 33-byte signature is held, so bytes 4 to 7 exist; they
        // are read little-endian.
        S_.FirmwareMajor = static_cast<uint16_t>(Signature_[4] | Signature_[5] << 8);
        S_.FirmwareMinor = static_cast<uint16_t>(Signature_[6] | Signature_[7] << 8);
      }
    }
    // Every REBOOT written ON drops the request, the pending block, the signature and the applied
    // flag, whichever way it went.
    EnterRequested_ = false;
    Pending_ = false;
    HaveSignature_ = ImageApplied_ = false;
    return true;
  }
  // Apart from BOOT_ENTER and REBOOT, coils exist only in the bootloader.
  if (!InBoot_) return false;
  if (address == PART_KIND) {
    // OFF marks the next block as the signature; ON marks it as body or apply.
    PartKind_ = value;
    return true;
  }
  if (address == DATA_READY) {
    if (value) {
      // PART_DONE is clear from the moment the block is taken.
      Pending_ = true;
      // Arms the busy countdown that ReadInputs spends on PART_DONE reads.
      BusyLeft_ = S_.BusyReads;
    }
    return true;
  }
  return false;
}

bool TSimBootloader::WriteRegister(uint16_t address, uint16_t value) {
  if (!InBoot_ || address != DATA_SIZE) return false;
  DataSize_ = value;
  return true;
}

bool TSimBootloader::WriteWindow(uint16_t address, uint16_t count, const uint8_t *data, size_t bytes) {
  // The registers written must lie inside the window, and register WINDOW+k maps to bytes 2k and
  // 2k+1. For example, address WINDOW+2 with count 3 fills bytes 4 to 9.
  if (!InBoot_ || address < WINDOW || address + count > WINDOW + WINDOW_REGISTERS) return false;
  std::copy(data, data + bytes, Window_.begin() + 2 * (address - WINDOW));
  return true;
}

void TSimBootloader::AcceptBlock() {
  Pending_ = false;
  // PartError_ is reset first, so each block reports only its own result.
  PartError_ = 0;
  if (!PartKind_) {
    // The signature must be exactly 33 bytes. A new signature empties the body and clears the
    // applied flag, and its hardware words at bytes 8 to 11, little-endian, must match the
    // settings.
    if (DataSize_ != 33) {
      PartError_ = ErrorBadSize;
    } else {
      Signature_.assign(Window_.begin(), Window_.begin() + 33);
      HaveSignature_ = true;
      ImageApplied_ = false;
      Body_.clear();
      const uint16_t hwMajor = static_cast<uint16_t>(Signature_[8] | Signature_[9] << 8);
      const uint16_t hwMinor = static_cast<uint16_t>(Signature_[10] | Signature_[11] << 8);
      if (hwMajor != S_.HardwareMajor || hwMinor != S_.HardwareMinor) {
        PartError_ = ErrorHardware;
        HaveSignature_ = false;
      }
    }
  } else if (DataSize_ == APPLY) {
    if (!HaveSignature_ || Body_.empty()) {
      PartError_ = ErrorNoBody;
    } else {
      Applied_ = Body_;
      ImageApplied_ = true;
    }
  } else if (DataSize_ == 0 || DataSize_ > 512) {
    PartError_ = ErrorBadSize;
  } else if (!HaveSignature_) {
    PartError_ = ErrorNoSignature;
  } else {
    Body_.insert(Body_.end(), Window_.begin(), Window_.begin() + DataSize_);
  }
  // A PartErrorAt code replaces the reported result but not what the block already did; for
  // example, a body block still appends.
  if (auto it = PartErrors_.find(Blocks_); it != PartErrors_.end()) PartError_ = it->second;
  // Every processed block is counted, failed ones included, so block numbers follow the order of
  // acceptance.
  ++Blocks_;
}
