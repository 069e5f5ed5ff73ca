// The ladder compiler on diagrams drawn with the editor's operations: whatever compiles must
// give every coil and box the power that the picture gives it, in a listing that assembles
// and that the shape checks leave as the block rules write it.
#include <cstddef>
#include <cstdint>

#include "CompileLadderPowerFlowCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  using namespace LadderPowerFlow;
  const TLadderPlainGrid grid = DrawDiagram(data, size);
  if (!CheckLadderInvariants(grid).empty()) __builtin_trap();
  if (!CheckFault(CheckDiagram(grid)).empty()) __builtin_trap();
  return 0;
}
