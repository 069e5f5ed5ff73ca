// The line assembler on arbitrary text, and the decoder on arbitrary 42-byte records: no
// crash, every result a listed code, and whatever assembles decodes and reads back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Commands.h"

namespace {

class TFuzzModel : public IInterruptionProvider {
public:
  uint16_t InterruptionInstructionCode() const override { return 0x6031; }
  const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }
  std::vector<TInterruptionRange> Ranges = {{"I", 0, 0}, {"I", 1, 100}, {"I", 1000, 1007}, {"I", 2000, 2001}};
};

// Traps instead of returning, so a failed check stops the run as a crash that the fuzzer keeps.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Results 0 to 7 and 9 are accepted; 8 and anything negative fail the check.
bool IsListedResult(int result) { return (result >= 0 && result <= 7) || result == 9; }

} // namespace

// Runs once before any input, so the assembler and the decoder see the same fixed interruption
// code and ranges on every run.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetInterruptionProvider(std::make_shared<TFuzzModel>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char *>(data), size);
  TStrToPort bytes;
  const int result = AssembleILLine(line, bytes);
  Require(IsListedResult(result));
  // The output record has the full encoded size even when assembly fails.
  Require(bytes.size() == EncodedInstructionSize);
  if (result == AsmOk) {
    TSingleInstruction decoded;
    Require(DecodeStrToPort(bytes, decoded));
    Require(decoded.Code != 0);
    TStrToPort again;
    // Round trip: the decoded instruction, printed as text, must assemble back to the very same
    // bytes.
    Require(AssembleILLine(SingleInstructionToText(decoded), again) == AsmOk);
    Require(again == bytes);
  }
  // Only an input of exactly the record size, such as 42 bytes, is also tried as a raw record for
  // the decoder.
  if (size == EncodedInstructionSize) {
    const TStrToPort raw(data, data + size);
    TSingleInstruction decoded;
    if (DecodeStrToPort(raw, decoded) && decoded.Code != 0) {
      TStrToPort again;
      Require(AssembleILLine(SingleInstructionToText(decoded), again) == AsmOk);
      TSingleInstruction twice;
      Require(DecodeStrToPort(again, twice));
      // Only the operands are compared here, not the whole record.
      Require(twice.Operands == decoded.Operands);
    }
  }
  return 0;
}
