// libFuzzer target for the reply parser: the first bytes choose what was asked, the rest is
// received text handed over in blocks (split at 0xFF). Checks what an accepted reply must be.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "UnitModbus.h"
#include "UnitReadPortThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  TReplyExpectation request;
  request.SlaveId = data[0];
  request.RequestFunction = data[1] % 18;
  request.RequestAddress = static_cast<uint16_t>(data[2] << 8 | data[3]);
  request.CurrentRegister = request.RequestAddress;
  request.RequestQuantity = data[4];
  request.Busy = (data[5] & 1) != 0;
  if (const auto shape = ReplyShapeFor(request.RequestFunction)) {
    request.ByteCountPosition = shape->ByteCountPosition;
    request.MinReplyLength = shape->MinReplyLength;
  } else {
    request.ByteCountPosition = data[5] >> 4;
    request.MinReplyLength = data[5] & 0x0F;
  }

  TReplyParser parser;
  std::vector<TParserLogLine> log;
  std::string block;
  auto hand = [&] {
    const std::string received = parser.PendingText() + block;
    block.clear();
    log.clear();
    const TParseOutcome out = parser.Parse(received, request, true, log);
    if (parser.PendingText().size() > received.size()) std::abort();
    if (out.Result == TParseResult::Accepted) {
      // Slave, function and LRC were checked; the data holds every byte up to the last one. A
      // reply to a function of known shape carries at least one byte more.
      const size_t least = ReplyShapeFor(request.RequestFunction) ? 3 : 2;
      if (out.Data.size() < least || out.Data[0] != request.SlaveId || out.Data[1] != request.RequestFunction)
        std::abort();
      const std::string frame = BuildModbusAsciiFrame(out.Data);
      if (received.find(frame) == std::string::npos) std::abort();
      if (request.ByteCountPosition == 6 && frame.size() != 2u * out.Data[2] + 11) std::abort();
    }
    if (out.Result == TParseResult::Rejected && out.Error == TReplyError::None) std::abort();
  };
  for (size_t i = 6; i < size; ++i) {
    if (data[i] == 0xFF) hand();
    else block += static_cast<char>(data[i]);
  }
  hand();
  return 0;
}
