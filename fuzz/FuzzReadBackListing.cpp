// The read-back from the driver's replies to the listing, on any replies: the input is cut
// into packets (a line count and a number of replies, then each reply as its registers asked
// for, its length and its bytes: slave, function, byte count, data), stored, decoded and
// listed as a read-back does. No crash; a reply is kept exactly when it is well formed and of
// the registers asked for; a packet decodes no more records than it has lines or whole
// records; and the listing holds no line end, every instruction read, and in debug mode a
// values line beside every line from the first instruction on.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "UnitDeviceDesc.h"
#include "UnitFastReadingProcess.h"
#include "UnitModbusState.h"
#include "UnitPacketReading.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The four driver models. Removed before the program's static objects go: the current model's
// interruption ranges are taken out of the operand check's table.
std::unique_ptr<TDeviceDescriptions> Devices;
std::size_t CurrentModel = 0;

// The input, read front to back; 0 once it has run out.
class TInput {
public:
  TInput(const uint8_t *data, std::size_t size) : Data_(data), Size_(size) {}
  bool Empty() const { return At_ >= Size_; }
  uint8_t Byte() { return Empty() ? 0 : Data_[At_++]; }
  std::vector<uint8_t> Bytes(std::size_t count) {
    count = std::min(count, Size_ - std::min(At_, Size_));
    std::vector<uint8_t> bytes(Data_ + At_, Data_ + At_ + count);
    At_ += count;
    return bytes;
  }

private:
  const uint8_t *Data_;
  std::size_t Size_;
  std::size_t At_ = 0;
};

bool WellFormed(const TDispatchedReply &reply) {
  const std::vector<uint8_t> &bytes = reply.Data;
  return bytes.size() > 3 && bytes[1] == 3 && bytes.size() == std::size_t{bytes[2]} + 3 &&
         bytes[2] == 2 * std::size_t{reply.RequestCount};
}

void StorePacket(TInput &input, TFastReadingProcess &reading, std::atomic<bool> &stored) {
  const uint8_t replies = input.Byte() % 5;
  for (uint8_t k = 0; k < replies && !input.Empty(); ++k) {
    TDispatchedReply reply;
    reply.Function = 3;
    reply.Register = 0xF401;
    reply.RequestCount = input.Byte();
    reply.Data = input.Bytes(input.Byte());
    const std::size_t before = reading.BufferCopy().size();
    const bool failedBefore = reading.PacketFailed();
    stored = false;
    reading.StoreReadBackData(reply, stored);
    const std::size_t after = reading.BufferCopy().size();
    if (WellFormed(reply)) {
      Require(stored && after == before + reply.Data.size() - 3 && reading.PacketFailed() == failedBefore);
    } else {
      Require(!stored && after == before && reading.PacketFailed());
    }
  }
}

void ConvertPacket(const TDeviceDescription &device, TFastReadingProcess &reading) {
  const std::size_t records = reading.BufferCopy().size() / (2 * std::size_t{device.WordsPerInstruction});
  const std::size_t before = reading.InstructionCount();
  const bool endBefore = reading.EndFound;
  int lastProgress = static_cast<int>(before);
  const bool ok = reading.ConvertReadData(device, [&lastProgress](int count) {
    Require(count == lastProgress + 1);
    lastProgress = count;
  });
  const std::size_t converted = reading.ConvertedCount;
  Require(converted <= std::min<std::size_t>(reading.PacketLines, records));
  Require(reading.InstructionCount() == before + converted && lastProgress == static_cast<int>(before + converted));
  if (endBefore) Require(converted == 0 && ok);
  if (!ok) Require(converted < std::min<std::size_t>(reading.PacketLines, records));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Devices = std::make_unique<TDeviceDescriptions>();
  Devices->LoadDeviceDescriptions();
  Devices->SetCurrentDevice(Devices->DeviceDescriptions()[CurrentModel]);
  std::atexit([] { Devices.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  TInput input(data, size);
  const uint8_t flags = input.Byte();
  const std::size_t model = (flags >> 1) % Devices->DeviceDescriptions().size();
  if (model != CurrentModel) {
    CurrentModel = model;
    Devices->SetCurrentDevice(Devices->DeviceDescriptions()[model]);
  }
  const TDeviceDescription &device = Devices->DeviceDescriptions()[model];
  if (device.WordsPerInstruction == 0) return 0;

  TFastReadingProcess reading;
  reading.ResetReading(device);
  reading.Reading = true;
  std::atomic<bool> stored{false};
  bool converting = true;
  for (int packet = 0; packet < 16 && !input.Empty(); ++packet) {
    reading.BeginPacket();
    reading.SetPacketLines(input.Byte() % 16);
    StorePacket(input, reading, stored);
    if (converting) {
      const std::size_t before = reading.InstructionCount();
      ConvertPacket(device, reading);
      converting = reading.InstructionCount() == before + reading.PacketLines && !reading.EndFound;
    }
    reading.LinesRead = reading.TotalLines.load();
  }
  reading.ReadResult = static_cast<uint8_t>((flags >> 3) % 6);
  const bool debug = flags & 1;
  const TReadProgramListing listing = BuildReadProgramListing(reading, stored, debug);

  const std::vector<TDebugInstruction> instructions = reading.InstructionsCopy();
  const std::size_t comments = stored ? 0 : 2;
  Require(listing.Listing.size() >= comments + instructions.size());
  for (std::size_t i = 0; i < instructions.size(); ++i) Require(listing.Listing[comments + i] == instructions[i].Text);
  for (const std::string &line : listing.Listing) Require(line.find_first_of("\r\n") == std::string::npos);
  if (debug) Require(listing.ClearValues && listing.Values.size() + comments == listing.Listing.size());
  Require(!listing.StartDebugging || (debug && reading.ReadResult == ReadResultSuccess));
  return 0;
}
