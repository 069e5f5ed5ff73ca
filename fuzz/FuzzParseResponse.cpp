// libFuzzer target for the reply parser: the first bytes choose what was asked, the rest is
// received text handed over in blocks (split at 0xFF). Checks what an accepted reply must be
// (ParseResponseCase.h); tests/link replays the committed corpus with the same checks.
#include <cstdint>
#include <cstdlib>

#include "ParseResponseCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!ReplayParseResponseCase(data, size)) std::abort();
  return 0;
}
