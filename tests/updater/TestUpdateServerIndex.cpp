// The update server's index: comment removal, attribute readers, the firmware lookup.
#include "UpdateServerIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Takes the lines by value and strips that copy in place, so each case's input stays intact for
// its failure message.
Lines Stripped(Lines lines) {
  StripConfComments(lines);
  return lines;
}

// Lines end at CR LF, LF or a lone CR. A final line ending adds no empty line, but an empty line
// between two endings is kept: "a\n\nb\n" gives "a", "", "b". An empty text gives no lines.
TEST(UpdateServerIndex, SplitsOnLfCrLfAndCr) {
  EXPECT_EQ(SplitIndexLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitIndexLines("a\n\nb\n"), (Lines{"a", "", "b"}));
  EXPECT_EQ(SplitIndexLines(""), Lines{});
}

TEST(UpdateServerIndex, StripConfComments) {
  struct Case {
    const char *Name;
    Lines In;
    Lines Out;
  };
  const Case cases[] = {
      {"no comments, blanks trimmed", {"  a b  ", "\t", "", "c\r"}, {"a b", "c"}},
      {"one comment in a line", {"a /* x */ b"}, {"a  b"}},
      {"every comment of a line", {"a/*1*/b/*2*/c /*3*/"}, {"abc"}},
      {"a line that is all comment", {"/* all */", "x"}, {"x"}},
      {"across lines keeps text before and after",
       {"before /* open", "inside", "<firmware major=1 minor=0>", "close */ after"},
       {"before", "after"}},
      {"stray end outside a comment is text", {"a */ b", "c /* x */ d"}, {"a */ b", "c  d"}},
      {"end before open on one line", {"x */ y /* z */ w"}, {"x */ y  w"}},
      {"close and reopen on one line", {"a /* b", "c */ d /* e", "f */ g"}, {"a", "d", "g"}},
      {"comment never closed drops the rest", {"a /* b", "c", "d"}, {"a"}},
      {"overlapping marks", {"a /*/ b */ c"}, {"a  c"}},
      {"single slash and star stay", {"a / b * c"}, {"a / b * c"}},
  };
  // The name follows a failing comparison so the broken case can be told from the others.
  for (const Case &c : cases)
    EXPECT_EQ(Stripped(c.In), c.Out) << c.Name;
}

// A read succeeds only if the whole value is a decimal number with an optional sign that fits an
// int. Hex, "$", an empty value and 99999999999 all fail. The name must start the line or follow a
// blank or "<", and blanks may stand around "=".
TEST(UpdateServerIndex, ReadIntAttribute) {
  struct Case {
    const char *Line;
    const char *Name;
    bool Found;
    int Value;
  };
  const Case cases[] = {
      {"<bootloader major=1 minor=0>", "major", true, 1},
      {"<bootloader major=1 minor=0>", "minor", true, 0},
      {"<hardware major = 12  minor=3>", "major", true, 12},
      {"<firmware major=-2 minor=+7>", "major", true, -2},
      {"<firmware major=-2 minor=+7>", "minor", true, 7},
      {"major=5", "major", false, 0},           // neither blank nor ">" after the value
      {"<x major=0x10 minor=1>", "major", false, 0},
      {"<x major=$10 minor=1>", "major", false, 0},
      {"<x major= minor=1>", "major", false, 0}, // the value is "minor=1>"
      {"<x major=99999999999 minor=1>", "major", false, 0},
      {"<x submajor=4 major=6>", "major", true, 6}, // a name inside another is passed over
      {"<x submajor=4>", "major", false, 0},
      {"<major=3 >", "major", true, 3}, // after "<"
      {"<x minor=1>", "major", false, 0},
  };
  for (const Case &c : cases) {
    // The sentinel -100 shows that a failed read leaves the output untouched.
    int value = -100;
    EXPECT_EQ(ReadIntAttribute(c.Line, c.Name, value), c.Found) << c.Line << " " << c.Name;
    if (c.Found)
      EXPECT_EQ(value, c.Value) << c.Line << " " << c.Name;
    else
      EXPECT_EQ(value, -100) << c.Line;
  }
}

// A text value must stand in double quotes. Empty quotes are a found empty value, while a missing
// closing quote, an unquoted value or no value at all fail. The name has to match whole, so "link"
// is not found inside "sublink".
TEST(UpdateServerIndex, ReadTextAttribute) {
  struct Case {
    const char *Line;
    const char *Name;
    bool Found;
    const char *Value;
  };
  const Case cases[] = {
      {"link=\"https://h/x.cbin\"", "link", true, "https://h/x.cbin"},
      {"sublink=\"a/b.cbin\"", "link", false, ""},
      {"sublink=\"a/b.cbin\"", "sublink", true, "a/b.cbin"},
      {"sublink=\"a\" link=\"b\"", "link", true, "b"},
      {"CRC32 = \"1A2B3C4D\"", "CRC32", true, "1A2B3C4D"},
      {"crc32=\"1A2B3C4D\"", "CRC32", false, ""}, // names keep their letter case
      {"link=\"\"", "link", true, ""},
      {"link=\"open", "link", false, ""},
      {"link=unquoted", "link", false, ""},
      {"link=", "link", false, ""},
      {"link", "link", false, ""},
  };
  for (const Case &c : cases) {
    // The sentinel "old" shows the output is written only when the read succeeds.
    std::string value = "old";
    EXPECT_EQ(ReadTextAttribute(c.Line, c.Name, value), c.Found) << c.Line << " " << c.Name;
    EXPECT_EQ(value, c.Found ? std::string(c.Value) : std::string("old")) << c.Line;
  }
}

// An index with several bootloaders, hardware and firmware elements, comments, CR LF and
// odd letter case in the element names.
const char *const SampleIndex =
    "/* update index */\r\n"
    "<Bootloader major=1 minor=1>\r\n"
    "  <hardware major=2 minor=0>\r\n"
    "    <firmware major=9 minor=9>\r\n"
    "      link=\"https://other/wrong-bootloader.cbin\"\r\n"
    "    </firmware>\r\n"
    "  </hardware>\r\n"
    "</BOOTLOADER>\r\n"
    "<BOOTLOADER major=1 minor=0> /* the current one */\r\n"
    "  <Hardware major=1 minor=5>\r\n"
    "    <firmware major=1 minor=1>\r\n"
    "      link=\"https://other/wrong-hardware.cbin\"\r\n"
    "    </firmware>\r\n"
    "  </hardware>\r\n"
    "  <HARDWARE major=2 minor=0>\r\n"
    "    <FirmWare major=3 minor=7>\r\n"
    "      /* link=\"https://old/commented.cbin\" */\r\n"
    "      sublink=\"Tovi/fw_3_7.cbin\"\r\n"
    "      CRC32=\"1A2B3C4D\"\r\n"
    "    </Firmware>\r\n"
    "    <firmware major=3 minor=6>\r\n"
    "      sublink=\"Tovi/fw_3_6.cbin\" CRC32=\"00000000\"\r\n"
    "    </firmware>\r\n"
    "  </hardware>\r\n"
    "</bootloader>\r\n"
    "<bootloader major=1 minor=0>\r\n"
    "  <hardware major=2 minor=0><firmware major=8 minor=8></firmware></hardware>\r\n"
    "</bootloader>\r\n";

// Prepares the lines as a real index is prepared, split and then stripped, so the search never
// sees CR or comments.
Lines SampleLines() {
  Lines lines = SplitIndexLines(SampleIndex);
  StripConfComments(lines);
  return lines;
}

// Element names match regardless of letter case. The later bootloader 1.0, whose firmware is 8.8,
// is not used, and 3.7 is chosen over 3.6. On success the lines are replaced by the content
// between the firmware's opening and closing lines, and the commented-out link is already gone.
TEST(UpdateServerIndex, FindsTheEntryForBootloaderAndHardware) {
  Lines lines = SampleLines();
  TIndexFirmwareVersion firmware;
  ASSERT_TRUE(FindFirmwareEntry(1, 0, 2, 0, firmware, lines));
  EXPECT_TRUE(firmware.Read);
  EXPECT_EQ(firmware.Major, 3);
  EXPECT_EQ(firmware.Minor, 7);
  EXPECT_EQ(lines, (Lines{"sublink=\"Tovi/fw_3_7.cbin\"", "CRC32=\"1A2B3C4D\""}));
}

// Bootloader 1.1 holds its own hardware 2.0, whose firmware is 9.9.
TEST(UpdateServerIndex, OtherVersionsFindTheirOwnEntries) {
  Lines lines = SampleLines();
  TIndexFirmwareVersion firmware;
  ASSERT_TRUE(FindFirmwareEntry(1, 1, 2, 0, firmware, lines));
  EXPECT_EQ(firmware.Major, 9);
  EXPECT_EQ(lines, (Lines{"link=\"https://other/wrong-bootloader.cbin\""}));

  // The lines are rebuilt because the previous successful call replaced them with that entry's
  // content.
  lines = SampleLines();
  ASSERT_TRUE(FindFirmwareEntry(1, 0, 1, 5, firmware, lines));
  EXPECT_EQ(lines, (Lines{"link=\"https://other/wrong-hardware.cbin\""}));
}

// A failed search returns false and leaves the lines exactly as they were. Read stays false
// because no firmware element was reached.
TEST(UpdateServerIndex, MissingEntriesAreNotFoundAndLeaveTheLines) {
  struct Case {
    int BootMajor, BootMinor, HwMajor, HwMinor;
    bool FirmwareRead;
  };
  const Case cases[] = {
      {1, 2, 2, 0, false}, // no such bootloader
      {1, 1, 1, 5, false}, // no such hardware in it
      {2, 0, 2, 0, false},
  };
  for (const Case &c : cases) {
    const Lines before = SampleLines();
    Lines lines = before;
    TIndexFirmwareVersion firmware;
    EXPECT_FALSE(FindFirmwareEntry(c.BootMajor, c.BootMinor, c.HwMajor, c.HwMinor, firmware, lines));
    EXPECT_EQ(firmware.Read, c.FirmwareRead);
    EXPECT_EQ(lines, before);
  }
}

// As these cases show, Read is set only once the bootloader and the hardware elements both close
// and the firmware versions parse. If the firmware closes only after its hardware, Read is true
// but the search still fails.
TEST(UpdateServerIndex, ElementsThatNeverCloseAreNotFound) {
  struct Case {
    const char *Name;
    Lines In;
    bool FirmwareRead;
  };
  const Case cases[] = {
      {"firmware opening is the last line",
       {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>", "<firmware major=1 minor=2>"},
       false},
      {"firmware closes only after its hardware",
       {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>", "<firmware major=1 minor=2>",
        "link=\"https://x\"", "</hardware>", "</firmware>", "</bootloader>"},
       true},
      {"hardware never closes",
       {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>", "<firmware major=1 minor=2>",
        "</firmware>", "</bootloader>"},
       false},
      {"bootloader never closes",
       {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>", "<firmware major=1 minor=2>",
        "</firmware>", "</hardware>"},
       false},
      {"firmware without readable versions",
       {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>", "<firmware major=x minor=2>",
        "</firmware>", "</hardware>", "</bootloader>"},
       false},
  };
  // Each case starts from its own copy, and the copy must come back unchanged.
  for (const Case &c : cases) {
    Lines lines = c.In;
    TIndexFirmwareVersion firmware;
    EXPECT_FALSE(FindFirmwareEntry(1, 0, 1, 0, firmware, lines)) << c.Name;
    EXPECT_EQ(firmware.Read, c.FirmwareRead) << c.Name;
    EXPECT_EQ(lines, c.In) << c.Name;
  }
}

// Attributes written on the firmware's opening line are not counted as content, so with nothing
// between the opening and closing lines the result is empty.
TEST(UpdateServerIndex, AttributesOnTheOpeningLineAreNotContent) {
  Lines lines = {"<bootloader major=1 minor=0>", "<hardware major=1 minor=0>",
                 "<firmware major=1 minor=2 link=\"https://x\" CRC32=\"00000000\">", "</firmware>",
                 "</hardware>", "</bootloader>"};
  TIndexFirmwareVersion firmware;
  ASSERT_TRUE(FindFirmwareEntry(1, 0, 1, 0, firmware, lines));
  EXPECT_TRUE(lines.empty());
}

} // namespace
