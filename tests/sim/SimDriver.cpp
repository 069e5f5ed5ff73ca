/*
 * Simulates a Modbus ASCII slave on a pseudo-terminal for tests. The Serve thread reads the master
 * side, splits the input at quiet marks, and ServeInput cuts ':'…CR LF frames out of it.
 * HandleFrame checks the hex, the LRC and the slave, logs the request, and has Execute apply it to
 * Image_ under Lock_ through the Program_, ProgramRead_ and Debug_ hooks. BuildReply then frames
 * the answer and applies any queued fault, and WriteOut paces it at the set baud rate. Tests set
 * the image, read scripts and faults under the same lock. They synchronise through WaitForRequests
 * and WaitQuiet.
 */
#include "SimDriver.h"

#include "SimMotion.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Upper-case digits, used both for framing and for corrupting the LRC in place.
constexpr char HexDigits[] = "0123456789ABCDEF";

// Two characters make one byte, so "0103" decodes to {0x01, 0x03}. An odd length or any lower-case
// or other character rejects the whole frame.
std::optional<std::vector<uint8_t>> DecodeHex(const std::string &text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i + k];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return std::nullopt; // the line speaks upper case only
      value = value * 16 + d;
    }
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

// Big-endian; callers check that index i + 1 exists.
uint16_t Word(const std::vector<uint8_t> &b, size_t i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); }

void PushWord(std::vector<uint8_t> &b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

// The function with its top bit set, followed by the code: function 3 with code 2 gives {0x83,
// 0x02}.
std::vector<uint8_t> ExceptionPdu(uint8_t function, uint8_t code) {
  return {static_cast<uint8_t>(function | 0x80), code};
}

} // namespace

// The wake pipe lets Stop interrupt Serve's poll. It is non-blocking so that Stop's write and
// drain cannot hang.
TSimDriver::TSimDriver(uint8_t slave) : Slave_(slave) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    WakeRead_ = fds[0];
    WakeWrite_ = fds[1];
  }
}

TSimDriver::~TSimDriver() {
  // The thread is joined before the pipe is closed, so Serve never polls a closed descriptor.
  Stop();
  if (WakeRead_ >= 0) ::close(WakeRead_);
  if (WakeWrite_ >= 0) ::close(WakeWrite_);
}

void TSimDriver::EnableMotion(std::function<std::chrono::steady_clock::time_point()> clock) {
  std::lock_guard lock(Lock_);
  // This replaces any earlier motion model, and the test supplies the clock.
  Motion_ = std::make_unique<TSimMotion>(std::move(clock));
}

void TSimDriver::Start() {
  // Calling Start while the thread runs does nothing. Stopping_ is cleared so a restarted Serve
  // does not return at its first check.
  if (Thread_.joinable()) return;
  {
    std::lock_guard lock(Lock_);
    Stopping_ = false;
  }
  Thread_ = std::thread([this] { Serve(); });
}

void TSimDriver::Stop() {
  if (!Thread_.joinable()) return;
  {
    std::lock_guard lock(Lock_);
    Stopping_ = true;
  }
  // Writing to the pipe wakes Serve's poll at once instead of after its 200 ms timeout; Serve
  // returns when the pipe is readable.
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(WakeWrite_, &c, 1);
  Thread_.join();
  // Leftover wake bytes are drained so that a later Start's Serve does not find the pipe readable
  // and exit at once.
  char buf[16];
  while (::read(WakeRead_, buf, sizeof buf) > 0) {
  }
}

uint8_t TSimDriver::Slave() const {
  std::lock_guard lock(Lock_);
  return Slave_;
}

void TSimDriver::SetSlave(uint8_t slave) {
  std::lock_guard lock(Lock_);
  Slave_ = slave;
}

void TSimDriver::SetPacing(unsigned baud) {
  std::lock_guard lock(Lock_);
  PacingBaud_ = baud;
}

void TSimDriver::SetStrictAddresses(bool strict) {
  std::lock_guard lock(Lock_);
  Strict_ = strict;
}

void TSimDriver::SetBit(TSimSpace space, uint16_t address, bool value) {
  std::lock_guard lock(Lock_);
  // Bits share the word maps with registers and are stored as 0 or 1.
  Image_[static_cast<int>(space)][address] = value ? 1 : 0;
}

void TSimDriver::SetRegister(TSimSpace space, uint16_t address, uint16_t value) {
  std::lock_guard lock(Lock_);
  Image_[static_cast<int>(space)][address] = value;
}

// The low word goes first: 0x12345678 puts 0x5678 at address and 0x1234 at address + 1, which
// wraps to 0 after 0xFFFF.
void TSimDriver::SetRegister32(TSimSpace space, uint16_t address, uint32_t value) {
  std::lock_guard lock(Lock_);
  Image_[static_cast<int>(space)][address] = static_cast<uint16_t>(value & 0xFFFF);
  Image_[static_cast<int>(space)][static_cast<uint16_t>(address + 1)] = static_cast<uint16_t>(value >> 16);
}

void TSimDriver::Erase(TSimSpace space, uint16_t address) {
  std::lock_guard lock(Lock_);
  // Under strict addresses, an erased address answers with exception 2.
  Image_[static_cast<int>(space)].erase(address);
}

// Nothing means the address was never set, which is distinct from a stored 0.
std::optional<uint16_t> TSimDriver::Value(TSimSpace space, uint16_t address) const {
  std::lock_guard lock(Lock_);
  const auto &image = Image_[static_cast<int>(space)];
  const auto it = image.find(address);
  if (it == image.end()) return std::nullopt;
  return it->second;
}

void TSimDriver::SetReadScript(TSimSpace space, uint16_t address, std::vector<uint16_t> values) {
  std::lock_guard lock(Lock_);
  auto &script = Scripts_[{static_cast<int>(space), address}];
  script.assign(values.begin(), values.end());
  // The zero entry makes a scripted address exist in strict mode even before it is set.
  if (!Image_[static_cast<int>(space)].count(address)) Image_[static_cast<int>(space)][address] = 0;
}

void TSimDriver::AddFault(const TSimFault &fault) {
  std::lock_guard lock(Lock_);
  Faults_.push_back(fault);
}

void TSimDriver::ClearFaults() {
  std::lock_guard lock(Lock_);
  Faults_.clear();
}

std::vector<TSimRequest> TSimDriver::Requests() const {
  std::lock_guard lock(Lock_);
  return Requests_;
}

size_t TSimDriver::RequestCount() const {
  std::lock_guard lock(Lock_);
  return Requests_.size();
}

void TSimDriver::ClearRequests() {
  std::lock_guard lock(Lock_);
  Requests_.clear();
}

bool TSimDriver::WaitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock lock(Lock_);
  // The predicate is checked under Lock_ and also before waiting; the call returns false if n
  // requests have not arrived within the timeout.
  return RequestLogged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return Requests_.size() >= n; });
}

namespace {
// WaitQuiet's mark: a byte no frame holds, sent in behind whatever came in before it.
constexpr char QuietMark = '\0';
} // namespace

bool TSimDriver::WaitQuiet(int timeoutMs) {
  std::unique_lock lock(Lock_);
  // wanted is taken before the mark is written, so a mark that Serve counts at once still
  // satisfies the wait.
  const uint64_t wanted = QuietMarks_ + 1;
  // The mark goes in from the client side, behind every byte the client sent earlier, and Serve
  // counts it only after serving what came before it.
  if (!Pty_.WriteAsSlave(std::string(1, QuietMark))) return false;
  // Serve has answered everything before the mark when it comes to it.
  if (!QuietChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return QuietMarks_ >= wanted; }))
    return false;
  // The round trip through the far end needs no lock, and holding Lock_ would stall Serve and
  // WriteOut.
  lock.unlock();
  // And every reply has come out at the far end once a mark sent after them has.
  return Pty_.Write(std::string(1, QuietMark)) && Pty_.ReadAsSlaveUntil(QuietMark, timeoutMs);
}

// The two's complement of the byte sum modulo 256, so all bytes plus the LRC add to zero: {0x01,
// 0x03} sums to 4, which gives 0xFC.
uint8_t TSimDriver::Lrc(const std::vector<uint8_t> &bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return static_cast<uint8_t>(-sum);
}

// {0x01, 0x03} becomes ":0103FC\r\n".
std::string TSimDriver::Frame(const std::vector<uint8_t> &bytes) {
  std::string text = ":";
  auto put = [&](uint8_t b) {
    text += HexDigits[b >> 4];
    text += HexDigits[b & 0xF];
  };
  for (uint8_t b : bytes) put(b);
  put(Lrc(bytes));
  text += "\r\n";
  return text;
}

// ---- The image -------------------------------------------------------------------------------

bool TSimDriver::Exists(TSimSpace space, uint16_t address) const {
  // Without strict addresses every address exists; with them, only addresses that have an entry.
  return !Strict_ || Image_[static_cast<int>(space)].count(address) != 0;
}

uint16_t TSimDriver::Read(TSimSpace space, uint16_t address) {
  // The hooks run before the value is taken, so anything they write into the image, such as
  // Debug_'s published state, is what this read returns.
  Program_.BeforeRead(Image_, space, address);
  ProgramRead_.BeforeRead(Image_, space, address);
  Debug_.BeforeRead(Image_, space, address);
  auto &image = Image_[static_cast<int>(space)];
  const auto script = Scripts_.find({static_cast<int>(space), address});
  // Each read stores the script's front value and pops it unless it is the last, which then
  // repeats: script {1, 2} reads 1, 2, 2, 2 and so on.
  if (script != Scripts_.end() && !script->second.empty()) {
    image[address] = script->second.front();
    if (script->second.size() > 1) script->second.pop_front();
  }
  const auto it = image.find(address);
  return it == image.end() ? 0 : it->second;
}

std::optional<std::vector<uint8_t>> TSimDriver::Execute(const std::vector<uint8_t> &pdu) {
  std::lock_guard lock(Lock_);
  // Nothing means no reply; a wrong length is treated the same way. Bad counts, addresses or
  // functions give exception PDUs instead.
  if (pdu.empty()) return std::nullopt;
  // The motion step is constructed before any validation and lives until Execute returns.
  const TSimMotionStep motion(Motion_.get(), Image_, pdu);
  const uint8_t function = pdu[0];
  // This runs before validation, so a read that later fails with an exception still advances a
  // debugged program.
  Debug_.BeforeRequest(Image_, function);
  // The count is uint32_t, so a range past 0xFFFF reports a missing address instead of wrapping.
  const auto allExist = [&](TSimSpace space, uint16_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      if (first + i > 0xFFFF || !Exists(space, static_cast<uint16_t>(first + i))) return false;
    return true;
  };
  std::vector<uint8_t> reply{function};
  switch (function) {
  case 1:
  case 2: {
    if (pdu.size() != 5) return std::nullopt;
    const uint16_t first = Word(pdu, 1), count = Word(pdu, 3);
    if (count < 1 || count > 2000) return ExceptionPdu(function, 3);
    const TSimSpace space = function == 1 ? TSimSpace::Coils : TSimSpace::DiscreteInputs;
    if (!allExist(space, first, count)) return ExceptionPdu(function, 2);
    // Bits are packed least significant first: a count of 10 needs 2 bytes, and the 10th bit is
    // bit 1 of byte 1.
    std::vector<uint8_t> bits((count + 7) / 8, 0);
    for (uint16_t i = 0; i < count; ++i)
      if (Read(space, static_cast<uint16_t>(first + i)) != 0) bits[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
    reply.push_back(static_cast<uint8_t>(bits.size()));
    reply.insert(reply.end(), bits.begin(), bits.end());
    return reply;
  }
  case 3:
  case 4: {
    if (pdu.size() != 5) return std::nullopt;
    const uint16_t first = Word(pdu, 1), count = Word(pdu, 3);
    if (count < 1 || count > 125) return ExceptionPdu(function, 3);
    const TSimSpace space = function == 3 ? TSimSpace::HoldingRegisters : TSimSpace::InputRegisters;
    if (!allExist(space, first, count)) return ExceptionPdu(function, 2);
    // ProgramRead_ may answer fewer registers than were asked for; the byte count follows the
    // number actually sent.
    const uint16_t answered = ProgramRead_.ReplyRegisters(function, first, count);
    reply.push_back(static_cast<uint8_t>(2 * answered));
    for (uint16_t i = 0; i < answered; ++i) PushWord(reply, Read(space, static_cast<uint16_t>(first + i)));
    return reply;
  }
  case 5: {
    if (pdu.size() != 5) return std::nullopt;
    const uint16_t address = Word(pdu, 1), value = Word(pdu, 3);
    if (value != 0xFF00 && value != 0x0000) return ExceptionPdu(function, 3);
    if (!Exists(TSimSpace::Coils, address)) return ExceptionPdu(function, 2);
    Image_[static_cast<int>(TSimSpace::Coils)][address] = value ? 1 : 0;
    Program_.AfterWrite(Image_, TSimSpace::Coils, address, 1);
    ProgramRead_.AfterWrite(Image_, TSimSpace::Coils, address, 1);
    Debug_.AfterWrite(Image_, TSimSpace::Coils, address, 1);
    // A successful single-coil write echoes the request.
    return pdu;
  }
  case 6: {
    if (pdu.size() != 5) return std::nullopt;
    const uint16_t address = Word(pdu, 1);
    if (!Exists(TSimSpace::HoldingRegisters, address)) return ExceptionPdu(function, 2);
    // Function 6 stores the register without calling any hooks, unlike functions 5, 15 and 16.
    Image_[static_cast<int>(TSimSpace::HoldingRegisters)][address] = Word(pdu, 3);
    return pdu;
  }
  case 15:
  case 16: {
    if (pdu.size() < 6) return std::nullopt;
    const uint16_t first = Word(pdu, 1), count = Word(pdu, 3);
    const uint8_t byteCount = pdu[5];
    // The byte count must match the remaining bytes exactly, or there is no reply at all.
    if (pdu.size() != 6u + byteCount) return std::nullopt;
    const bool coils = function == 15;
    // The count and byte count must agree: 10 coils need exactly 2 bytes, and 3 registers need
    // exactly 6 bytes.
    const bool countOk = coils ? (count >= 1 && count <= 1968 && byteCount == (count + 7) / 8)
                               : (count >= 1 && count <= 123 && byteCount == 2 * count);
    if (!countOk) return ExceptionPdu(function, 3);
    const TSimSpace space = coils ? TSimSpace::Coils : TSimSpace::HoldingRegisters;
    if (!allExist(space, first, count)) return ExceptionPdu(function, 2);
    auto &image = Image_[static_cast<int>(space)];
    for (uint16_t i = 0; i < count; ++i) {
      const auto address = static_cast<uint16_t>(first + i);
      image[address] = coils ? static_cast<uint16_t>((pdu[6 + i / 8] >> (i % 8)) & 1) : Word(pdu, 6 + 2u * i);
    }
    Program_.AfterWrite(Image_, space, first, count);
    ProgramRead_.AfterWrite(Image_, space, first, count);
    Debug_.AfterWrite(Image_, space, first, count);
    // The reply echoes the start address and the count.
    reply.insert(reply.end(), pdu.begin() + 1, pdu.begin() + 5);
    return reply;
  }
  default:
    return ExceptionPdu(function, 1);
  }
}

// ---- Serving ---------------------------------------------------------------------------------

std::optional<TSimFault> TSimDriver::TakeFault(uint8_t function, std::optional<uint16_t> address) {
  std::lock_guard lock(Lock_);
  // Faults are tried in the order they were added, and the first match is used. Times 0 means a
  // fault is used up, and a negative Times is never counted down. With Skip 2 and Times 1, the
  // third matching request is faulted. A fault with an address never matches a request that has
  // none.
  for (TSimFault &fault : Faults_) {
    if (fault.Times == 0) continue;
    if (fault.Function && *fault.Function != function) continue;
    if (fault.Address && (!address || *fault.Address != *address)) continue;
    if (fault.Skip > 0) {
      --fault.Skip;
      return std::nullopt;
    }
    if (fault.Times > 0) --fault.Times;
    return fault;
  }
  return std::nullopt;
}

std::optional<TSimDriver::TReply> TSimDriver::BuildReply(const std::vector<uint8_t> &request,
                                                         const std::vector<uint8_t> &pdu,
                                                         std::optional<TSimFault> fault) {
  // The first switch changes the bytes before framing; the second changes the framed text.
  std::vector<uint8_t> bytes{request[0]};
  bytes.insert(bytes.end(), pdu.begin(), pdu.end());
  TReply reply;
  if (!fault) {
    reply.Text = Frame(bytes);
    return reply;
  }
  switch (fault->Kind) {
  case TSimFaultKind::NoAnswer:
    return std::nullopt;
  case TSimFaultKind::Late:
    reply.PauseMs = fault->DelayMs;
    reply.AfterRepeat = fault->AfterRepeat;
    reply.Hold = fault->Hold;
    break;
  case TSimFaultKind::WrongSlave:
    // The slave number wraps from 255 to 0.
    bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
    break;
  case TSimFaultKind::WrongFunction:
    // Function 4 becomes 3; any other function goes up by one.
    bytes[1] = static_cast<uint8_t>(bytes[1] == 4 ? 3 : bytes[1] + 1);
    break;
  case TSimFaultKind::WrongAddress:
    // Only the echoes of write requests carry an address in bytes 2 and 3.
    if (bytes.size() >= 4 && (bytes[1] == 5 || bytes[1] == 6 || bytes[1] == 15 || bytes[1] == 16)) {
      const uint16_t address = static_cast<uint16_t>(Word(bytes, 2) + 1);
      bytes[2] = static_cast<uint8_t>(address >> 8);
      bytes[3] = static_cast<uint8_t>(address & 0xFF);
    }
    break;
  case TSimFaultKind::Exception:
    // The whole PDU is replaced, built from the request's function.
    bytes = {request[0], static_cast<uint8_t>(request[1] | 0x80), fault->ExceptionCode};
    break;
  case TSimFaultKind::ShortReply:
    // Only the last byte is dropped, never the slave or function, and the LRC is computed over the
    // shortened bytes.
    if (bytes.size() > 2) bytes.pop_back();
    break;
  default:
    break;
  }
  reply.Text = Frame(bytes);
  switch (fault->Kind) {
  case TSimFaultKind::BadLrc: {
    const auto wrong = static_cast<uint8_t>(Lrc(bytes) + 1);
    // The text ends in two LRC digits followed by CR LF.
    const size_t at = reply.Text.size() - 4; // the LRC, before CR LF
    reply.Text[at] = HexDigits[wrong >> 4];
    reply.Text[at + 1] = HexDigits[wrong & 0xF];
    break;
  }
  case TSimFaultKind::LowerCase:
    // Every character is lowered, including the hex digits.
    for (char &c : reply.Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    break;
  case TSimFaultKind::SplitReply:
    // A non-zero SplitAt sends HandleFrame down its split path.
    reply.SplitAt = reply.Text.size() / 2;
    reply.PauseMs = fault->DelayMs;
    reply.Hold = fault->Hold;
    break;
  case TSimFaultKind::GarbageBefore:
    reply.Text = fault->Garbage + reply.Text;
    break;
  case TSimFaultKind::TwoFrames:
    reply.Text += reply.Text;
    break;
  default:
    break;
  }
  return reply;
}

void TSimDriver::WriteOut(const std::string &text, std::chrono::steady_clock::time_point start) {
  unsigned baud;
  {
    std::lock_guard lock(Lock_);
    baud = PacingBaud_;
  }
  // A baud of 0 writes everything at once.
  if (baud == 0) {
    Pty_.Write(text);
    return;
  }
  // 10 bits a character: the line is busy that long for each one.
  const auto charTime = std::chrono::nanoseconds(10'000'000'000LL / baud);
  size_t written = 0;
  while (written < text.size()) {
    const auto now = std::chrono::steady_clock::now();
    // The number of characters the line could have carried since start. It is 0 at start, so the
    // first character waits one character time.
    const auto due = static_cast<size_t>(std::max<long long>(0, (now - start) / charTime));
    if (due > written) {
      const size_t n = std::min(due, text.size()) - written;
      Pty_.Write(reinterpret_cast<const uint8_t *>(text.data()) + written, n);
      written += n;
    } else {
      // Sleeps until the next character is due.
      std::this_thread::sleep_until(start + charTime * static_cast<long long>(written + 1));
    }
  }
}

void TSimDriver::HandleFrame(const std::string &frame, std::chrono::steady_clock::time_point received) {
  // frame: ':' ... CR LF
  const auto bytes = DecodeHex(frame.substr(1, frame.size() - 3));
  // The frame must hold at least a slave, a function and the LRC.
  if (!bytes || bytes->size() < 3) return;          // malformed: a real slave stays silent
  if (Lrc(std::vector<uint8_t>(bytes->begin(), bytes->end() - 1)) != bytes->back()) return; // bad LRC
  const std::vector<uint8_t> request(bytes->begin(), bytes->end() - 1);
  const uint8_t slave = request[0];
  {
    std::lock_guard lock(Lock_);
    // Slave 0 is a broadcast and is executed by every driver.
    if (slave != Slave_ && slave != 0) return; // another driver's request
  }
  const std::vector<uint8_t> pdu(request.begin() + 1, request.end());

  TSimRequest logged;
  logged.Slave = slave;
  logged.Function = pdu[0];
  logged.Frame = frame;
  std::optional<uint16_t> address;
  // The address is the first word of the PDU when there is one; otherwise 0 is logged.
  if (pdu.size() >= 3) address = Word(pdu, 1);
  logged.Address = address.value_or(0);
  if (pdu.size() >= 5) {
    switch (pdu[0]) {
    case 5: case 6:
      logged.Count = 1;
      logged.Data.assign(pdu.begin() + 3, pdu.begin() + 5);
      break;
    case 15: case 16:
      logged.Count = Word(pdu, 3);
      if (pdu.size() > 6) logged.Data.assign(pdu.begin() + 6, pdu.end());
      break;
    default:
      logged.Count = Word(pdu, 3);
      break;
    }
  }

  const auto answer = Execute(pdu);
  // A written slave address takes effect from the next frame on, never for this frame's reply.
  if (answer) TakeWrittenAddress(pdu);
  {
    std::lock_guard lock(Lock_);
    // The request is logged after Execute, so a test woken by WaitForRequests already sees its
    // effect on the image.
    Requests_.push_back(logged);
  }
  RequestLogged_.notify_all();
  if (!answer || slave == 0) return; // malformed, or a broadcast: no reply
  if (ProgramRead_.Silent()) return;  // a driver that has stopped answering

  // A fault is consumed only for a request that would get an answer, never for a broadcast or a
  // malformed request.
  const auto reply = BuildReply(request, *answer, TakeFault(pdu[0], address));
  if (!reply) return;
  // The request itself was on the line for its own characters before the reply can start.
  unsigned baud;
  {
    std::lock_guard lock(Lock_);
    baud = PacingBaud_;
  }
  auto start = received;
  // At 9600 baud, a 17-character request pushes the start of the reply about 17.7 ms past its
  // arrival.
  if (baud) start += std::chrono::nanoseconds(10'000'000'000LL / baud) * static_cast<long long>(frame.size());
  if (reply->SplitAt == 0) {
    if (reply->AfterRepeat) {
      // Until the next request starts to come in (it stays queued and is served afterwards),
      // and DelayMs after this one came.
      pollfd fds[2] = {{Pty_.MasterFd(), POLLIN, 0}, {WakeRead_, POLLIN, 0}};
      ::poll(fds, 2, 10000);
      std::this_thread::sleep_until(received + std::chrono::milliseconds(reply->PauseMs));
      start = std::max(start, std::chrono::steady_clock::now());
    } else if (reply->PauseMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(reply->PauseMs));
      start = std::max(start, std::chrono::steady_clock::now());
    }
    // Hold blocks for as long as the test wants, and moving start to now keeps WriteOut from
    // bursting the delayed characters out.
    if (reply->Hold) {
      reply->Hold();
      start = std::max(start, std::chrono::steady_clock::now());
    }
    WriteOut(reply->Text, start);
  } else {
    // The first half is sent, then the hold and the pause, then the rest at its own pace.
    WriteOut(reply->Text.substr(0, reply->SplitAt), start);
    if (reply->Hold) reply->Hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(reply->PauseMs));
    WriteOut(reply->Text.substr(reply->SplitAt), std::max(start, std::chrono::steady_clock::now()));
  }
}

void TSimDriver::Serve() {
  std::string input;
  char buf[4096];
  for (;;) {
    {
      std::lock_guard lock(Lock_);
      if (Stopping_) return;
    }
    pollfd fds[3] = {{Pty_.MasterFd(), POLLIN, 0}, {WakeRead_, POLLIN, 0}, {Pty_.OpenersFd(), POLLIN, 0}};
    // The 200 ms timeout makes Stopping_ get rechecked even without input.
    const int ready = ::poll(fds, 3, 200);
    if (ready < 0 && errno != EINTR) return;
    // The wake pipe ends the thread; Stop drains it afterwards.
    if (fds[1].revents & POLLIN) return;
    // A driver's line is let go at its last close, however the client ended.
    if (fds[2].revents & POLLIN) Pty_.TakeOpenerChanges();
    if (!(fds[0].revents & POLLIN)) {
      // Nobody has the line open (POLLHUP): wait a little instead of spinning.
      if (fds[0].revents & (POLLHUP | POLLERR)) ::poll(&fds[1], 1, 10);
      continue;
    }
    const ssize_t n = ::read(Pty_.MasterFd(), buf, sizeof buf);
    if (n <= 0) continue;
    const auto now = std::chrono::steady_clock::now();
    // The text before each quiet mark is served before the mark is counted, which is what lets
    // WaitQuiet know every earlier frame was handled. All frames in one chunk share its read time.
    for (const char *at = buf, *end = buf + n; at < end;) {
      const char *mark = std::find(at, end, QuietMark);
      input.append(at, mark);
      ServeInput(input, now);
      if (mark == end) break;
      {
        std::lock_guard lock(Lock_);
        ++QuietMarks_;
      }
      QuietChanged_.notify_all();
      at = mark + 1;
    }
  }
}

void TSimDriver::ServeInput(std::string &input, std::chrono::steady_clock::time_point received) {
  for (;;) {
    const size_t colon = input.find(':');
    // Bytes are kept only from a ':' on.
    if (colon == std::string::npos) {
      input.clear(); // noise without a frame start
      return;
    }
    // Anything before the first ':' is dropped.
    input.erase(0, colon);
    const size_t end = input.find("\r\n");
    // An incomplete frame stays in the buffer for the next read.
    if (end == std::string::npos) return;
    // A ':' inside means the first frame was cut off: start again from the later one.
    const size_t inner = input.find(':', 1);
    if (inner != std::string::npos && inner < end) {
      input.erase(0, inner);
      continue;
    }
    const std::string frame = input.substr(0, end + 2);
    // The frame is removed before it is handled, and the loop goes on with any further frames in
    // the same input.
    input.erase(0, end + 2);
    HandleFrame(frame, received);
  }
}
