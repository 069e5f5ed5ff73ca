/*
 * Checks whether a reply read from the line answers the request sent, and gathers ASCII replies
 * one character at a time. An ASCII frame is parsed, its slave byte is compared, and the PDU after
 * it goes through the same check as an RTU reply. The reader keeps the text since the last ':'
 * between calls.
 */
#include "TarvolinkReplies.h"

#include <utility>

#include "ModbusAsciiFraming.h"

TTarvolinkReply DecodeTarvolinkReply(const std::vector<uint8_t> &request, std::vector<uint8_t> pdu) {
  TTarvolinkReply reply;
  if (pdu.empty()) return reply;
  // request[0] is the slave and request[1] the function code.
  const uint8_t function = request[1];
  // An exception sets bit 0x80 on the function: 0x84 answers function 4, followed by one code
  // byte.
  if (pdu[0] == (function | 0x80)) {
    if (pdu.size() != 2) return reply;
    reply.Answered = reply.Refused = true;
    reply.ExceptionCode = pdu[1];
    return reply;
  }
  if (pdu[0] != function) return reply;
  switch (function) {
  case 2: case 4:
    // pdu[1] is the byte count: three registers give 6, so a PDU of 8 bytes.
    if (pdu.size() < 2 || pdu.size() != 2u + pdu[1]) return reply;
    break;
  case 5: case 6: case 16:
    // The echo names the request's address (and, for 16, its count).
    if (pdu.size() != 5 || pdu[1] != request[2] || pdu[2] != request[3]) return reply;
    if (function == 16 && (pdu[3] != request[4] || pdu[4] != request[5])) return reply;
    break;
  default:
    return reply;
  }
  reply.Answered = true;
  reply.Pdu = std::move(pdu);
  return reply;
}

TTarvolinkReply DecodeTarvolinkAsciiReply(const std::vector<uint8_t> &request, std::string_view frame) {
  const auto bytes = ParseModbusAsciiFrame(frame);
  if (!bytes || (*bytes)[0] != request[0]) return {};
  return DecodeTarvolinkReply(request, std::vector<uint8_t>(bytes->begin() + 1, bytes->end()));
}

TAsciiReplyReader::TStep TAsciiReplyReader::Add(char c) {
  // Any ':' starts a new frame, dropping what was gathered before it.
  if (c == ':') Text_.clear();
  if (Text_.empty() && c != ':') return TStep::Skipped;
  Text_ += c;
  if (Text_.size() > MaxFrameLength) return TStep::Broken;
  if (c == '\n') return Text_.size() >= 2 && Text_[Text_.size() - 2] == '\r' ? TStep::Frame : TStep::Broken;
  return TStep::Taken;
}
