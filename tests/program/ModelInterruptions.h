#pragma once
// The interruption kinds of the driver models, installed for the length of a test.
#include <memory>
#include <vector>

#include "Commands.h"

class TModelInterruptions : public IInterruptionProvider {
public:
  uint16_t InterruptionInstructionCode() const override { return 0x6031; }
  const std::vector<TInterruptionRange> &InterruptionRanges() const override { return Ranges; }
  std::vector<TInterruptionRange> Ranges = {
      {"I", 0, 0},       {"I", 1, 100}, {"I", 1000, 1007}, {"I", 2000, 2001},
      {"EI", 0, 0},      {"DI", 0, 0},  {"IRET", 0, 0},    {"FEND", 0, 0},
  };
};

// Installs the models' ranges while it lives and removes them afterwards.
class TWithModel {
public:
  TWithModel() { SetInterruptionProvider(std::make_shared<TModelInterruptions>()); }
  ~TWithModel() { SetInterruptionProvider(nullptr); }
  TWithModel(const TWithModel &) = delete;
  TWithModel &operator=(const TWithModel &) = delete;
};
