// The language-table reader on arbitrary table text: it stores at most the table's indices
// and refuses bad numbers only with TConvertError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Lang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string table(reinterpret_cast<const char *>(data), size);
  for (const bool digitlessIsError : {true, false}) {
    std::vector<std::u16string> strings;
    try {
      LoadLanguageTable(table, strings, LangInterfaceMaxIndex, digitlessIsError);
    } catch (const TConvertError &) {
    }
    if (strings.size() > static_cast<size_t>(LangInterfaceMaxIndex) + 1) std::abort();
  }
  if (Utf8ToUtf16(Utf16ToUtf8(Utf8ToUtf16(table))) != Utf8ToUtf16(table)) std::abort();
  return 0;
}
