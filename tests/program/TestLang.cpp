// The language tables: the line format, the index limit, the two tables' rules for an index
// without digits, bad numbers, the arrays that only grow, and the language code the settings
// store before the loader runs.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "Lang.h"
#include "UnitCommonDatas.h"

namespace {

using TStrings = std::vector<std::u16string>;

// Tables by name, as the executable would carry them; every look-up is recorded.
struct TTables {
  std::map<std::string, std::string> ByName;
  std::vector<std::string> Asked;
  TLanguageTableLookup Lookup() {
    return [this](const std::string &name) -> std::optional<std::string> {
      Asked.push_back(name);
      const auto found = ByName.find(name);
      if (found == ByName.end()) return std::nullopt;
      return found->second;
    };
  }
};

TStrings Table(const std::string &text, bool interfaceTable = true) {
  TStrings strings;
  LoadLanguageTable(text, strings, 10, interfaceTable);
  return strings;
}

TEST(LanguageTable, LinesGiveTheirIndexAndText) {
  struct TCase {
    const char *Text;
    TStrings Expected;
  };
  const TCase cases[] = {
      {"{3}Hello", {u"", u"", u"", u"Hello"}},
      {"{3} Hello", {u"", u"", u"", u" Hello"}},        // the text unchanged
      {"{0a1}x", {u"", u"x"}},                          // digits only
      {"{007}x", {u"", u"", u"", u"", u"", u"", u"", u"x"}},
      {"{1}a}b{c", {u"", u"a}b{c"}},                    // braces after the first "}" are text
      {"{5", {u"", u"", u"", u"", u"", u""}},           // no closing brace: an empty text
      {"x{3}y\n\n {2}z\n{1}w", {u"", u"w"}},            // lines not starting with "{" are skipped
      {"{1}a\r\n{2}b\r{0}c\n", {u"c", u"a", u"b"}},     // every line end
      {"{1}a\n{1}b", {u"", u"b"}},                      // the later line replaces
      {"{1}\xD0\x9F\xC3\x28", {u"", u"\u041F\uFFFD("}}, // UTF-8; a bad byte becomes U+FFFD
      {"\xEF\xBB\xBF{0}x", {u"x"}},                     // a byte-order mark is skipped
      {"{2}y\n{11}x\n{1}z", {u"", u"", u"y"}},          // beyond 10: the table ends there
  };
  for (const TCase &c : cases) EXPECT_EQ(Table(c.Text), c.Expected) << c.Text;
  TStrings ten(11);
  ten[10] = u"x";
  EXPECT_EQ(Table("{10}x"), ten); // the highest index
}

TEST(LanguageTable, AnIndexWithoutDigitsIsAnErrorInTheInterfaceTableOnly) {
  TStrings strings;
  try {
    LoadLanguageTable("{1}a\n{}x\n{2}b", strings, 10, true);
    FAIL() << "no error";
  } catch (const TConvertError &e) {
    EXPECT_STREQ(e.what(), "\"\" is an invalid integer");
  }
  EXPECT_EQ(strings, (TStrings{u"", u"a"})); // what came before stays
  // In the message table the line ends the table quietly.
  EXPECT_EQ(Table("{1}a\n{}x\n{2}b", false), (TStrings{u"", u"a"}));
}

TEST(LanguageTable, ANumberBeyond32BitsIsAnErrorInBothTables) {
  for (const bool interfaceTable : {true, false}) {
    TStrings strings;
    try {
      LoadLanguageTable("{0}a\n{99999999999}x", strings, 10, interfaceTable);
      FAIL() << "no error";
    } catch (const TConvertError &e) {
      EXPECT_STREQ(e.what(), "\"99999999999\" is an invalid integer");
    }
    EXPECT_EQ(strings, (TStrings{u"a"}));
  }
  // Leading zeros do not count against the range.
  EXPECT_EQ(Table("{000000000000000002}x"), (TStrings{u"", u"", u"x"}));
  // 2147483647 fits and is beyond the limit: the table ends quietly.
  EXPECT_EQ(Table("{2147483647}x\n{1}y"), TStrings{});
}

TEST(LanguageFiles, ReadsTheInterfaceTableThenTheMessageTable) {
  TTables tables;
  tables.ByName["EN_LANG_Interface"] = "{0}Open\n{2}Save";
  tables.ByName["EN_LANG_Messages"] = "{1}Done";
  TLangStrings strings;
  EXPECT_TRUE(LoadLanguageFiles(strings, u"EN", tables.Lookup()));
  EXPECT_EQ(tables.Asked, (std::vector<std::string>{"EN_LANG_Interface", "EN_LANG_Messages"}));
  EXPECT_EQ(strings.InterfaceStrings, (TStrings{u"Open", u"", u"Save"}));
  EXPECT_EQ(strings.MessageStrings, (TStrings{u"", u"Done"}));

  // Another language replaces only the indices its tables name.
  tables.ByName["RU_LANG_Interface"] = "{0}\xD0\x9E";
  tables.ByName["RU_LANG_Messages"] = "";
  EXPECT_TRUE(LoadLanguageFiles(strings, u"RU", tables.Lookup()));
  EXPECT_EQ(strings.InterfaceStrings, (TStrings{u"\u041E", u"", u"Save"}));
  EXPECT_EQ(strings.MessageStrings, (TStrings{u"", u"Done"}));
}

TEST(LanguageFiles, MissingTablesLeaveTheArraysAsTheyWere) {
  TTables tables;
  TLangStrings strings;
  strings.InterfaceStrings = {u"kept"};
  EXPECT_FALSE(LoadLanguageFiles(strings, u"ES", tables.Lookup()));
  EXPECT_EQ(tables.Asked, (std::vector<std::string>{"ES_LANG_Interface"})); // the message table is not read
  EXPECT_EQ(strings.InterfaceStrings, (TStrings{u"kept"}));
  EXPECT_TRUE(strings.MessageStrings.empty());

  // Without a message table what the interface table stored stays.
  tables.ByName["ES_LANG_Interface"] = "{1}Abrir";
  EXPECT_FALSE(LoadLanguageFiles(strings, u"ES", tables.Lookup()));
  EXPECT_EQ(strings.InterfaceStrings, (TStrings{u"kept", u"Abrir"}));

  // An interface table that fails does not go on to the message table.
  tables.ByName["ES_LANG_Interface"] = "{}x";
  tables.ByName["ES_LANG_Messages"] = "{0}y";
  EXPECT_THROW(LoadLanguageFiles(strings, u"ES", tables.Lookup()), TConvertError);
  EXPECT_TRUE(strings.MessageStrings.empty());
}

TEST(LanguageFiles, TheSettingsStoreTheCodeBeforeTheLoaderRuns) {
  TCommonDatas common;
  std::vector<std::u16string> loaded;
  common.SetLanguage(u"RU"); // without a loader only the code changes
  EXPECT_EQ(common.Language(), u"RU");
  common.SetLanguageLoader([&](const std::u16string &code) {
    EXPECT_EQ(common.Language(), code);
    loaded.push_back(code);
    if (code == u"XX") throw TConvertError("1x");
  });
  common.SetLanguage(u"ES");
  EXPECT_EQ(loaded, (std::vector<std::u16string>{u"ES"}));
  EXPECT_THROW(common.SetLanguage(u"XX"), TConvertError);
  EXPECT_EQ(common.Language(), u"XX"); // the code stays, as the load failed after it
}

} // namespace
