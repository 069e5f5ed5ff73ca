/*
 * Loads interface and message strings for a language from UTF-8 tables that a caller-supplied
 * lookup returns by name, and converts between UTF-8 and UTF-16. Each table is decoded to UTF-16
 * and split into lines. A line "{n}text" stores text at index n of the target vector. The
 * interface table is loaded before the message table, and a problem in a table can end its load
 * early or throw TConvertError.
 */
#include "Lang.h"

#include <limits>

TConvertError::TConvertError(const std::string &digits)
    : std::runtime_error("\"" + digits + "\" is an invalid integer") {}

namespace {

// The code point of the UTF-8 sequence at text[i], advancing i; U+FFFD for a bad one.
char32_t NextCodePoint(const std::string &text, size_t &i) {
  // Lead bytes C2..F4 are accepted. For the first continuation byte, low and high narrow the
  // range, which rejects overlong forms, surrogates and values above U+10FFFF. On a bad
  // continuation, i stays on that byte, so it is read again as a new lead. For example, C3 A9
  // gives (0x03 << 6) | 0x29 = U+00E9.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < length; ++k) {
    if (i >= text.size()) return 0xFFFD;
    const unsigned char next = byte(i);
    if (next < (k == 0 ? low : 0x80) || next > (k == 0 ? high : 0xBF)) return 0xFFFD;
    value = value << 6 | (next & 0x3F);
    ++i;
  }
  return value;
}

// The lines of a table: split at CR LF, LF or CR.
std::vector<std::u16string> TableLines(const std::u16string &text) {
  // CR LF counts as one break. Empty lines between breaks are kept, but a last line without a
  // break is kept only when it is not empty. For example, "a\r\nb\n" gives "a" and "b".
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      line += c;
      continue;
    }
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string TableName(const std::u16string &language, const char *suffix) {
  // The table name is the language in UTF-8 followed by the suffix.
  return Utf16ToUtf8(language) + suffix;
}

} // namespace

std::u16string Utf8ToUtf16(const std::string &text) {
  std::u16string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, i);
    // Code points above the basic plane become a surrogate pair. For example, U+1F600 minus
    // 0x10000 is 0xF600, which gives D800+0x3D = D83D and DC00+0x200 = DE00.
    if (c >= 0x10000) {
      result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      result += static_cast<char16_t>(c);
    }
  }
  return result;
}

std::string Utf16ToUtf8(const std::u16string &text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is joined into one code point; any other surrogate
    // becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | c >> 6);
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      result += static_cast<char>(0xE0 | c >> 12);
      result += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | c >> 18);
      result += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      result += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

void LoadLanguageTable(const std::string &table, std::vector<std::u16string> &strings, int32_t maxIndex,
                       bool digitlessIsError) {
  std::u16string text = Utf8ToUtf16(table);
  // A leading byte-order mark would otherwise make the first line not start with '{'.
  if (!text.empty() && text.front() == 0xFEFF) text.erase(0, 1); // a byte-order mark
  for (const std::u16string &line : TableLines(text)) {
    // Only lines starting with '{' are entries; the others are skipped.
    if (line.empty() || line.front() != u'{') continue;
    const size_t close = line.find(u'}', 1);
    std::string digits;
    // Every digit between '{' and the first '}' (or the line's end) is collected and other
    // characters are ignored, so "{1a2}" gives index 12.
    for (size_t i = 1; i < std::min(close, line.size()); ++i)
      if (line[i] >= u'0' && line[i] <= u'9') digits += static_cast<char>(line[i]);
    // A line without digits throws when digitlessIsError is set; otherwise it ends the load and
    // later lines are not read.
    if (digits.empty()) {
      if (digitlessIsError) throw TConvertError(digits);
      return;
    }
    int64_t index = 0;
    for (const char d : digits) {
      index = index * 10 + (d - '0');
      // The check runs after every digit, so index stays within int32 range and the int64
      // arithmetic cannot overflow.
      if (index > std::numeric_limits<int32_t>::max()) throw TConvertError(digits);
    }
    // An index above maxIndex also ends the load, leaving later lines unread.
    if (index > maxIndex) return;
    const auto n = static_cast<size_t>(index);
    if (strings.size() < n + 1) strings.resize(n + 1);
    // The vector grows to hold the index. A line without '}' stores an empty string, and
    // "{12}Open" stores "Open" at index 12.
    strings[n] = close == std::u16string::npos ? std::u16string() : line.substr(close + 1);
  }
}

bool LoadLanguageFiles(TLangStrings &target, const std::u16string &language, const TLanguageTableLookup &lookup) {
  // False when there is no lookup or either table is missing. When only the message table is
  // missing, the interface strings have already been loaded. A digitless line is an error only in
  // the interface table.
  if (!lookup) return false;
  const std::optional<std::string> interfaceTable = lookup(TableName(language, "_LANG_Interface"));
  if (!interfaceTable) return false;
  LoadLanguageTable(*interfaceTable, target.InterfaceStrings, LangInterfaceMaxIndex, true);
  const std::optional<std::string> messageTable = lookup(TableName(language, "_LANG_Messages"));
  if (!messageTable) return false;
  LoadLanguageTable(*messageTable, target.MessageStrings, LangMessagesMaxIndex, false);
  return true;
}
