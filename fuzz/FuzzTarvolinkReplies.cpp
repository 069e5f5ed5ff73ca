// The updater's Modbus master on any reply: the characters after the first six bytes of the
// input come down the line, one at a time, as the replies to the request those six bytes
// make (function, slave, address, count). No crash; every frame the reader gives runs ':' to
// CR LF; an answer is of the request's function with the length its caller reads; and a
// reply made of the same bytes comes through the reader whole and decodes as its PDU does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ModbusAsciiFraming.h"
#include "TarvolinkReplies.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr std::size_t RequestBytes = 6;

// The request: the functions the library sends, now and then another one.
std::vector<uint8_t> RequestOf(const uint8_t *data) {
  static constexpr uint8_t functions[] = {2, 4, 5, 6, 16};
  const uint8_t function = data[0] < 250 ? functions[data[0] % 5] : data[0];
  return {data[1], function, data[2], data[3], data[4], data[5]};
}

void RequireFitsItsRequest(const std::vector<uint8_t> &request, const TTarvolinkReply &reply) {
  if (!reply.Answered) {
    Require(!reply.Refused && reply.Pdu.empty());
    return;
  }
  if (reply.Refused) {
    Require(reply.Pdu.empty());
    return;
  }
  const std::vector<uint8_t> &pdu = reply.Pdu;
  Require(!pdu.empty() && pdu[0] == request[1]);
  switch (request[1]) {
  case 2: case 4:
    Require(pdu.size() >= 2 && pdu.size() == 2u + pdu[1]);
    break;
  case 5: case 6: case 16:
    Require(pdu.size() == 5 && pdu[1] == request[2] && pdu[2] == request[3]);
    break;
  default:
    Require(false);
  }
}

bool SameReply(const TTarvolinkReply &a, const TTarvolinkReply &b) {
  return a.Answered == b.Answered && a.Refused == b.Refused && a.ExceptionCode == b.ExceptionCode && a.Pdu == b.Pdu;
}

// A frame the reader gives: from its only ':' to CR LF, never too long.
void RequireWholeFrame(const std::string &text) {
  Require(text.size() >= 3 && text.size() <= TAsciiReplyReader::MaxFrameLength);
  Require(text.find(':') == 0 && text.find(':', 1) == std::string::npos);
  Require(text.ends_with("\r\n") && text.find('\n') == text.size() - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < RequestBytes) return 0;
  const std::vector<uint8_t> request = RequestOf(data);
  const std::string line(reinterpret_cast<const char *>(data) + RequestBytes, size - RequestBytes);

  TAsciiReplyReader reader;
  for (const char c : line) {
    const TAsciiReplyReader::TStep step = reader.Add(c);
    if (step == TAsciiReplyReader::TStep::Skipped) {
      Require(reader.Text().empty() && c != ':');
      continue;
    }
    if (step == TAsciiReplyReader::TStep::Taken) continue;
    if (step == TAsciiReplyReader::TStep::Frame) {
      RequireWholeFrame(reader.Text());
      RequireFitsItsRequest(request, DecodeTarvolinkAsciiReply(request, reader.Text()));
    }
    reader = TAsciiReplyReader(); // the next request reads afresh
  }

  // The same bytes as the PDU of a reply from the request's slave.
  const std::vector<uint8_t> pdu(line.begin(), line.end());
  const TTarvolinkReply direct = DecodeTarvolinkReply(request, pdu);
  RequireFitsItsRequest(request, direct);
  if (pdu.empty()) return 0;
  std::vector<uint8_t> adu{request[0]};
  adu.insert(adu.end(), pdu.begin(), pdu.end());
  const std::string frame = BuildModbusAsciiFrame(adu);
  TAsciiReplyReader whole;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const TAsciiReplyReader::TStep step = whole.Add(frame[i]);
    if (frame.size() > TAsciiReplyReader::MaxFrameLength) {
      if (step == TAsciiReplyReader::TStep::Broken) return 0;
      Require(step == TAsciiReplyReader::TStep::Taken);
      continue;
    }
    Require(step == (i + 1 < frame.size() ? TAsciiReplyReader::TStep::Taken : TAsciiReplyReader::TStep::Frame));
  }
  Require(frame.size() <= TAsciiReplyReader::MaxFrameLength && whole.Text() == frame);
  Require(SameReply(DecodeTarvolinkAsciiReply(request, frame), direct));
  return 0;
}
