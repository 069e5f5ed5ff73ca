// Tarvolink: RTU through libmodbus (its CRC, framing and time-outs), ASCII with the platform's
// LRC framing on the same line. A watcher thread reports a lost device once.
#include "Tarvolink.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <asm/termbits.h> // termios2: any baud rate (never with <termios.h> in one file)
#include <modbus/modbus.h>
#include <sys/ioctl.h>

#include "ModbusAsciiFraming.h"
#include "SerialDevice.h"
#include "TarvolinkReplies.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns one open line. The modbus context is closed and freed by the destructor. Lock_ lets only
// one request run at a time, and the outcome of the last answered request is kept for ErrorStatus.
// A watcher thread calls OnLost_ at most once when the line hangs up or fails.
class TLink {
public:
  // The watcher is started last, after Fd_ and Wake_ are set, because Watch reads both. Without a
  // pipe it polls only the line, still waking every 200 ms to check Stopping_.
  TLink(modbus_t *ctx, bool ascii, uint32_t linkTiming, TLK_LostLinkFn onLost, void *context)
      : Ctx_(ctx), Ascii_(ascii), LinkTiming_(linkTiming), OnLost_(onLost), Context_(context) {
    Fd_ = modbus_get_socket(ctx);
    if (::pipe(Wake_) != 0) Wake_[0] = Wake_[1] = -1;
    Watcher_ = std::thread([this] { Watch(); });
  }

  // Stopping_ and the wake byte end the watcher's poll at once; it is joined before the pipe and
  // the line are closed, so it never polls closed descriptors.
  ~TLink() {
    Stopping_ = true;
    if (Wake_[1] >= 0) {
      const char c = 1;
      [[maybe_unused]] const ssize_t n = ::write(Wake_[1], &c, 1);
    }
    if (Watcher_.joinable()) Watcher_.join();
    if (Wake_[0] >= 0) ::close(Wake_[0]);
    if (Wake_[1] >= 0) ::close(Wake_[1]);
    modbus_close(Ctx_);
    modbus_free(Ctx_);
  }

  // Sends request (slave, function, data) and waits up to timeoutMs for its reply.
  TTarvolinkReply Request(const std::vector<uint8_t> &request, uint32_t timeoutMs) {
    std::lock_guard lock(Lock_);
    TTarvolinkReply reply = Ascii_ ? AsciiRequest(request, timeoutMs) : RtuRequest(request, timeoutMs);
    // Only an answered request updates the status, so a time-out keeps the exception of the
    // previous answer.
    if (reply.Answered) {
      LastRefused_ = reply.Refused;
      LastCode_ = reply.ExceptionCode;
    }
    return reply;
  }

  bool ErrorStatus(uint8_t *code) {
    std::lock_guard lock(Lock_);
    if (code) *code = LastCode_;
    return LastRefused_;
  }

private:
  TTarvolinkReply RtuRequest(const std::vector<uint8_t> &request, uint32_t timeoutMs) {
    TTarvolinkReply reply;
    // request[0] is the slave address; each caller builds at least the four-byte header.
    modbus_set_slave(Ctx_, request[0]);
    // Milliseconds are split into seconds and microseconds; for example, 2500 gives 2 s and 500000
    // µs. LinkTiming_ is the longest gap allowed between bytes of one reply.
    modbus_set_response_timeout(Ctx_, timeoutMs / 1000, (timeoutMs % 1000) * 1000);
    modbus_set_byte_timeout(Ctx_, LinkTiming_ / 1000, (LinkTiming_ % 1000) * 1000);
    modbus_flush(Ctx_); // a late reply to an earlier request is never taken for this one
    // libmodbus appends the CRC to the raw request, which starts with the slave address.
    if (modbus_send_raw_request(Ctx_, request.data(), static_cast<int>(request.size())) < 0) return reply;
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(Ctx_, rsp);
    // A time-out gives -1, so length < 4 rejects it, as well as anything shorter than address,
    // function and CRC. In a 7-byte reply such as 01 04 02 hi lo crc crc, the PDU passed on is 04
    // 02 hi lo.
    if (length < 4 || rsp[0] != request[0]) return reply; // CRC already checked; drop it from the PDU
    return DecodeTarvolinkReply(request, std::vector<uint8_t>(rsp + 1, rsp + length - 2));
  }

  TTarvolinkReply AsciiRequest(const std::vector<uint8_t> &request, uint32_t timeoutMs) {
    TTarvolinkReply reply;
    // Bytes left over from an earlier exchange would otherwise be read as part of this reply.
    Drain();
    const std::string frame = BuildModbusAsciiFrame(request);
    if (!WriteAll(frame)) return reply;
    return DecodeTarvolinkAsciiReply(request, ReadAsciiFrame(timeoutMs));
  }

  // Reads until a read yields nothing or fails, discarding everything already queued.
  void Drain() {
    uint8_t buffer[256];
    while (::read(Fd_, buffer, sizeof buffer) > 0) {
    }
  }

  // A write of 0, or an error other than EAGAIN or EINTR, ends it with false; a full output waits
  // up to one second for room.
  bool WriteAll(const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(Fd_, text.data() + done, text.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{Fd_, POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Reads one reply frame (TAsciiReplyReader): the first character within timeoutMs, each
  // further one within LinkTiming. Empty when none came whole.
  std::string ReadAsciiFrame(uint32_t timeoutMs) {
    TAsciiReplyReader frame;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // left falls below 0 only after the deadline has passed; at 0 the poll just checks once.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) return {};
      pollfd p{Fd_, POLLIN, 0};
      const int rc = ::poll(&p, 1, static_cast<int>(left));
      if (rc < 0 && errno == EINTR) continue;
      // A time-out, a poll error or a hang-up without data all end the frame as not received.
      if (rc <= 0 || !(p.revents & POLLIN)) return {};
      char c;
      const ssize_t n = ::read(Fd_, &c, 1);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return {};
      switch (frame.Add(c)) {
      case TAsciiReplyReader::TStep::Skipped: continue;
      case TAsciiReplyReader::TStep::Taken: break;
      case TAsciiReplyReader::TStep::Frame: return frame.Text();
      case TAsciiReplyReader::TStep::Broken: return {};
      }
      // Only taken characters reset the deadline, and skipped ones do not. With timeoutMs 1000 and
      // LinkTiming_ 50, the first taken character must come within 1 s, and each later one within
      // 50 ms of the last.
      deadline = Clock::now() + std::chrono::milliseconds(LinkTiming_);
    }
  }

  void Watch() {
    // Events 0 on the line asks for nothing, so poll reports only hang-up, error and invalid
    // descriptor there and never competes for reply bytes.
    pollfd p[2] = {{Fd_, 0, 0}, {Wake_[0], POLLIN, 0}};
    while (!Stopping_) {
      const int rc = ::poll(p, Wake_[0] >= 0 ? 2 : 1, 200);
      // An unexpected poll error ends the watch without reporting a loss.
      if (rc < 0 && errno != EINTR) break;
      if (Stopping_) break;
      if (rc > 0 && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The loop ends after the call, so a lost link is reported once.
        if (OnLost_) OnLost_(Context_);
        break;
      }
    }
  }

  modbus_t *Ctx_;
  bool Ascii_;
  uint32_t LinkTiming_;
  TLK_LostLinkFn OnLost_;
  void *Context_;
  int Fd_ = -1;
  int Wake_[2] = {-1, -1};
  // Written by the destructor's thread and read by the watcher, hence atomic.
  std::atomic<bool> Stopping_{false};
  std::thread Watcher_;
  std::mutex Lock_;
  // Guarded by Lock_, like every request.
  bool LastRefused_ = false;
  uint8_t LastCode_ = 0;
};

// handle is the pointer TLK_Open returned.
TLink *AsLink(void *handle) { return static_cast<TLink *>(handle); }

// The address goes high byte first; for example, slave 1, function 4 and address 0x0102 give 01 04
// 01 02.
std::vector<uint8_t> Header(uint8_t slave, uint8_t function, uint16_t address) {
  return {slave, function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF)};
}

void Append16(std::vector<uint8_t> &bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Any rate outside this list, including 110 and 300, is opened at 9600 and then set through
// SetAnyBaud.
bool StandardBaud(uint32_t baud) {
  static constexpr uint32_t rates[] = {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
  for (uint32_t r : rates)
    if (r == baud) return true;
  return false;
}

// A rate libmodbus does not know (14400, 128000, 256000) is set on the open line directly.
bool SetAnyBaud(int fd, uint32_t baud) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
  // BOTHER makes the kernel take the rate as a plain number from c_ispeed and c_ospeed, so 14400
  // works like any listed rate.
  tio.c_cflag |= BOTHER;
  tio.c_ispeed = tio.c_ospeed = baud;
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace

extern "C" {

void *TLK_Open(const char *portName, uint8_t ascii, uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
               uint32_t linkTiming, TLK_LostLinkFn onLost, void *context) {
  // dataBits must be 7 or 8, and parity 0 (none), 1 (odd) or 2 (even); stopBits 2 gives two stop
  // bits and any other value gives one.
  if (!portName || !*portName || baud == 0 || dataBits < 7 || dataBits > 8 || parity > 2) return nullptr;
  // A pseudo-terminal keeps 8 bits without parity, and refuses a request that changes nothing
  // but those (as when a client killed before it closed left the line with the same request):
  // it is asked for what it keeps.
  const bool pty = IsPseudoTerminalPath(portName);
  const char parityChar = pty || parity == 0 ? 'N' : parity == 1 ? 'O' : 'E';
  // libmodbus falls back to 9600 baud for a rate it does not know; such a rate is set afterwards.
  const bool standard = StandardBaud(baud);
  // On a pseudo-terminal, 8 data bits are asked for whatever dataBits says, matching the forced
  // 'N'.
  modbus_t *ctx = modbus_new_rtu(portName, standard ? static_cast<int>(baud) : 9600, parityChar, pty ? 8 : dataBits,
                                 stopBits == 2 ? 2 : 1);
  if (!ctx) return nullptr;
  if (modbus_connect(ctx) != 0) {
    // modbus_free may change errno, so the open's reason is restored after it.
    const int why = errno; // the open's reason, for the caller
    modbus_free(ctx);
    errno = why;
    return nullptr;
  }
  if (!standard && !SetAnyBaud(modbus_get_socket(ctx), baud)) {
    modbus_close(ctx);
    modbus_free(ctx);
    return nullptr;
  }
  // One master on a line: a line that another program holds is not taken.
  if (::flock(modbus_get_socket(ctx), LOCK_EX | LOCK_NB) != 0) {
    modbus_close(ctx);
    modbus_free(ctx);
    return nullptr;
  }
  // Only ascii == 1 selects ASCII framing; any other value uses RTU.
  return new TLink(ctx, ascii == 1, linkTiming, onLost, context);
}

// A null handle deletes nothing.
void TLK_Close(void *handle) { delete AsLink(handle); }

bool TLK_ReadDiscreteInputs(void *handle, uint8_t slave, uint16_t first, uint16_t count, uint8_t *buffer,
                            uint8_t bufferSize, uint32_t timeoutMs) {
  if (!handle || !buffer || count == 0) return false;
  auto request = Header(slave, 2, first);
  Append16(request, count);
  const TTarvolinkReply reply = AsLink(handle)->Request(request, timeoutMs);
  if (!reply.Answered) return false;
  if (!reply.Refused) {
    // One bit per input, rounded up to whole bytes: a count of 10 needs (10+7)/8 = 2 bytes. The
    // buffer is zeroed first, and at most bufferSize bytes are copied.
    if (reply.Pdu[1] != (count + 7) / 8) return false;
    std::memset(buffer, 0, bufferSize);
    std::memcpy(buffer, reply.Pdu.data() + 2, std::min<size_t>(bufferSize, reply.Pdu[1]));
  }
  // A refused request still returns true; TLK_GetErrorStatus then gives the exception code.
  return true;
}

bool TLK_WriteSingleCoil(void *handle, uint8_t slave, uint16_t coil, bool value, bool *echo, uint32_t timeoutMs) {
  if (!handle) return false;
  auto request = Header(slave, 5, coil);
  // On is sent as 0xFF00 and off as 0x0000; the echo reads the high byte of the echoed value.
  Append16(request, value ? 0xFF00 : 0x0000);
  const TTarvolinkReply reply = AsLink(handle)->Request(request, timeoutMs);
  if (!reply.Answered) return false;
  if (!reply.Refused && echo) *echo = reply.Pdu[3] == 0xFF;
  return true;
}

bool TLK_ReadInputRegisters(void *handle, uint8_t slave, uint16_t first, uint16_t count, uint16_t *buffer,
                            uint8_t bufferSize, uint32_t timeoutMs) {
  if (!handle || !buffer || count == 0) return false;
  auto request = Header(slave, 4, first);
  Append16(request, count);
  const TTarvolinkReply reply = AsLink(handle)->Request(request, timeoutMs);
  if (!reply.Answered) return false;
  if (!reply.Refused) {
    // Two bytes per register, so a count of 3 needs 6. Registers arrive high byte first, and only
    // bufferSize / 2 of them are stored: a bufferSize of 5 takes 2.
    if (reply.Pdu[1] != 2 * count) return false;
    const size_t fit = std::min<size_t>(count, bufferSize / 2);
    for (size_t i = 0; i < fit; ++i)
      buffer[i] = static_cast<uint16_t>(reply.Pdu[2 + 2 * i] << 8 | reply.Pdu[3 + 2 * i]);
  }
  return true;
}

bool TLK_WriteSingleRegister(void *handle, uint8_t slave, uint16_t reg, uint16_t value, uint16_t *echo,
                             uint32_t timeoutMs) {
  if (!handle) return false;
  auto request = Header(slave, 6, reg);
  Append16(request, value);
  const TTarvolinkReply reply = AsLink(handle)->Request(request, timeoutMs);
  if (!reply.Answered) return false;
  // The echoed value is the PDU's bytes 3 and 4, high byte first.
  if (!reply.Refused && echo) *echo = static_cast<uint16_t>(reply.Pdu[3] << 8 | reply.Pdu[4]);
  return true;
}

bool TLK_WriteMultipleRegisters(void *handle, uint8_t slave, uint16_t first, uint16_t count, const uint8_t *data,
                                uint8_t byteCount, uint32_t timeoutMs) {
  if (!handle || (!data && byteCount > 0)) return false;
  auto request = Header(slave, 16, first);
  Append16(request, count);
  // The byte count is sent as given, followed by byteCount data bytes.
  request.push_back(byteCount);
  request.insert(request.end(), data, data + byteCount);
  // Any answer, including a refusal, counts as success here.
  return AsLink(handle)->Request(request, timeoutMs).Answered;
}

// A null handle gives false; otherwise it returns whether the last answered request was refused.
bool TLK_GetErrorStatus(void *handle, uint8_t *code) { return handle && AsLink(handle)->ErrorStatus(code); }

} // extern "C"
