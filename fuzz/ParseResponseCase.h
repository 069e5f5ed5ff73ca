#pragma once
// One input of the reply-parser fuzz target, replayed: the first six bytes choose what was
// asked, the rest is received text handed over in blocks (split at 0xFF). Checks what an
// accepted reply must be. Shared by the fuzz target and the test that replays its corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "UnitModbus.h"
#include "UnitReadPortThread.h"

// True when every hand-over of the input kept the parser's promises.
inline bool ReplayParseResponseCase(const uint8_t *data, size_t size) {
  if (size < 6) return true;
  TReplyExpectation request;
  request.SlaveId = data[0];
  request.RequestFunction = data[1] % 18;
  request.RequestAddress = static_cast<uint16_t>(data[2] << 8 | data[3]);
  request.CurrentRegister = request.RequestAddress;
  request.RequestQuantity = data[4];
  // A write echoes its value (a coil write 0xFF00 or 0) or its quantity.
  request.RequestValue = request.RequestFunction == 5 ? ((data[4] & 1) ? 0xFF00 : 0) : data[4];
  request.Busy = (data[5] & 1) != 0;
  const auto shape = ReplyShapeFor(request.RequestFunction);
  if (shape) {
    request.ByteCountPosition = shape->ByteCountPosition;
    request.MinReplyLength = shape->MinReplyLength;
  } else {
    request.ByteCountPosition = data[5] >> 4;
    request.MinReplyLength = data[5] & 0x0F;
  }

  TReplyParser parser;
  std::vector<TParserLogLine> log;
  std::string block;
  bool kept = true;
  auto hand = [&] {
    const std::string received = parser.PendingText() + block;
    block.clear();
    log.clear();
    const TParseOutcome out = parser.Parse(received, request, true, log);
    if (parser.PendingText().size() > received.size()) kept = false;
    if (parser.PendingText().size() > LongestReplyLength) kept = false;
    if (out.Result == TParseResult::Rejected && out.Error == TReplyError::None) kept = false;
    if (out.Result != TParseResult::Accepted) return;
    // Slave, function and LRC were checked; the data holds every byte up to the last one. A
    // reply to a function of known shape carries at least one byte more.
    const size_t least = shape ? 3 : 2;
    if (out.Data.size() < least || out.Data[0] != request.SlaveId || out.Data[1] != request.RequestFunction) {
      kept = false;
      return;
    }
    const std::string frame = BuildModbusAsciiFrame(out.Data);
    if (received.find(frame) == std::string::npos) kept = false;
    // The reply has the length that its byte count and its request's shape give.
    const std::optional<TReplyLength> length = ReplyLengthOf(request, frame);
    if (!length || frame.size() != length->Expected) kept = false;
    const uint8_t f = request.RequestFunction;
    if (shape && f >= 1 && f <= 4) {
      // The byte count answers the quantity asked for.
      const unsigned count = f <= 2 ? (request.RequestQuantity + 7u) / 8u : 2u * request.RequestQuantity;
      if (out.Data[2] != count) kept = false;
    }
    if (shape && (f == 5 || f == 6 || f == 15 || f == 16)) {
      // The echo carries the address and the value or quantity of the request.
      if (out.Data.size() != 6 || (out.Data[2] << 8 | out.Data[3]) != request.RequestAddress ||
          (out.Data[4] << 8 | out.Data[5]) != request.RequestValue)
        kept = false;
    }
  };
  for (size_t i = 6; i < size; ++i) {
    if (data[i] == 0xFF) hand();
    else block += static_cast<char>(data[i]);
  }
  hand();
  return kept;
}
