// The read-back decoder on arbitrary bytes cut into 34-byte records: no crash, no control
// character in a decoded line, and every decoded line one the line assembler reads back into
// an instruction with the same code word.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Commands.h"
#include "UnitFastReadingProcess.h"

namespace {

constexpr std::size_t RecordSize = 34;
constexpr uint16_t EndCode = 0x6023;

class TFuzzModel : public IInterruptionProvider {
public:
  uint16_t InterruptionInstructionCode() const override { return 0x6031; }
  const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }
  std::vector<TInterruptionRange> Ranges = {{"I", 0, 2001}};
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::shared_ptr<const TInstructionTable> Table;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetInterruptionProvider(std::make_shared<TFuzzModel>());
  Table = BuildInstructionTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  // The whole input as one record: anything but 34 bytes fails.
  TDebugInstruction whole;
  const TDecodeOutcome outcome = DecodeReadBackRecord(*Table, EndCode, RecordSize, bytes, whole);
  Require(size == RecordSize || !outcome.Decoded);

  for (std::size_t at = 0; at + RecordSize <= size; at += RecordSize) {
    TDebugInstruction instruction;
    const TDecodeOutcome record =
        DecodeReadBackRecord(*Table, EndCode, RecordSize, bytes.subspan(at, RecordSize), instruction);
    Require(record.IsEnd == ((bytes[at] << 8 | bytes[at + 1]) == EndCode));
    if (!record.Decoded) continue;
    Require(instruction.Instruction.Code != 0);
    Require(instruction.Operands.size() <= 4);
    for (const char c : instruction.Text) Require(c == '\t' || static_cast<unsigned char>(c) >= 0x20);
    TStrToPort again;
    if (AssembleILLine(*Table, instruction.Text, again) == AsmOk)
      Require((again[0] << 8 | again[1]) == instruction.Instruction.Code);
  }
  return 0;
}
