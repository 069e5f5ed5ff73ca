#pragma once
// The language tables: numbered display texts of a language, the interface texts and the
// message texts, read from tables that the application carries inside its executable and
// that are looked up by name (the language code followed by "_LANG_Interface" or
// "_LANG_Messages", without regard to case). The application ships with none: the arrays stay
// empty and every window keeps its own texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The language-strings object: text number N at index N; the arrays only grow.
struct TLangStrings {
  std::vector<std::u16string> InterfaceStrings;
  std::vector<std::u16string> MessageStrings;
};

// The highest index each table may name.
inline constexpr int32_t LangInterfaceMaxIndex = 10;
inline constexpr int32_t LangMessagesMaxIndex = 10;

// A line whose index is no number: "<digits>" is an invalid integer.
class TConvertError : public std::runtime_error {
public:
  explicit TConvertError(const std::string &digits);
};

// The table of that name (UTF-8 text), or nothing when the executable carries none.
using TLanguageTableLookup = std::function<std::optional<std::string>(const std::string &name)>;

// Reads the interface table and then the message table of the language into target. False
// when either table is missing (a missing interface table leaves both arrays as they were).
// A line of the interface table with no digit in its braces, and a number beyond 32 bits in
// either table, throw TConvertError; what was stored before that line stays.
bool LoadLanguageFiles(TLangStrings &target, const std::u16string &language, const TLanguageTableLookup &lookup);

// One table's lines into the array (exposed for the tests and the fuzz target).
// digitlessIsError: the interface table's rule for "{}" (the message table stops quietly).
void LoadLanguageTable(const std::string &table, std::vector<std::u16string> &strings, int32_t maxIndex,
                       bool digitlessIsError);

// UTF-8 to 16-bit text; bytes that are not UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(const std::string &text);
// 16-bit text to UTF-8 (the codes are ASCII; unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(const std::u16string &text);
