/*
 * Tests the shared settings object and the helpers beside it: defaults, timeouts derived from one
 * another, octal and numeric text, bit helpers and environment variable expansion. The derived
 * timeouts are recomputed when a setter runs, not when they are read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "UnitCommonDatas.h"

TEST(CommonDatas, DefaultsAndDerivedTimeouts) {
  const TCommonDatas c;
  EXPECT_EQ(c.Language(), u"EN");
  EXPECT_EQ(c.ComPortTimeoutRead(), 30);
  EXPECT_EQ(c.ComPortTimeoutHandle(), 50);
  // The numbers fit ComPortTimeout = read + handle (30 + 50) and ResponseTimeout = ComPortTimeout
  // + 100, which the response handle setter replaces (80 + 20 = 100 below).
  EXPECT_EQ(c.ComPortTimeout(), 80);
  EXPECT_EQ(c.ResponseTimeout(), 180);
  // The values fit attempts × ResponseTimeout + (attempts − 1) × ComPortTimeout + CycleReadDelay:
  // 3 × 180 + 2 × 80 + 100 = 800.
  EXPECT_EQ(c.TotalTimeout(), 800);
  EXPECT_EQ(c.TimeoutSum, 400);
  EXPECT_EQ(c.SendAttempts(), 3);
  EXPECT_EQ(c.ReadAttempts(), 1);
  EXPECT_EQ(c.CycleReadDelay(), 100);
  EXPECT_EQ(c.ResponseHandleTimeout2(), 150);
  EXPECT_EQ(c.Version, " 3.0.3b");
  EXPECT_EQ(c.CompanyName, "Quorvel O\xC3\x9C");
  EXPECT_TRUE(c.SaveLog);
  EXPECT_TRUE(c.WriteLog);
  EXPECT_TRUE(c.HandleResponses);
  EXPECT_FALSE(c.SlowMode);
  EXPECT_EQ(c.LinesToLog, 1000);
  EXPECT_EQ(c.MaxReadRegisters, 123);
  EXPECT_EQ(c.MaxBlocksInFragment, 1000);
  EXPECT_TRUE(c.LogPath.empty());
}

TEST(CommonDatas, SettersRecomputeWhatDependsOnThem) {
  {
    TCommonDatas c;
    c.SetResponseHandleTimeout1(20);
    EXPECT_EQ(c.ResponseTimeout(), 100);
    EXPECT_EQ(c.TotalTimeout(), 560);
    EXPECT_EQ(c.ComPortTimeoutHandle(), 50);
  }
  {
    TCommonDatas c;
    c.SetComPortTimeoutHandle(100);
    EXPECT_EQ(c.ComPortTimeout(), 130);
    EXPECT_EQ(c.ResponseTimeout(), 230);
    EXPECT_EQ(c.TotalTimeout(), 1050);
  }
  {
    TCommonDatas c;
    c.SetCycleReadDelay(500);
    EXPECT_EQ(c.CycleReadDelay(), 500);
    // Setting the delay alone leaves TotalTimeout at its earlier value.
    EXPECT_EQ(c.TotalTimeout(), 800);
    // The next recomputation picks the new delay up.
    c.SetSendAttempts(1);
    // With one attempt: 1 × 180 + 0 × 80 + 500.
    EXPECT_EQ(c.TotalTimeout(), 180 + 500);
  }
}

TEST(CommonDatas, OctalTexts) {
  struct Case {
    const char *text;
    int64_t value;
    bool error;
  };
  const Case cases[] = {
      {"17", 15, false},
      {"", 0, false},
      {"18", 0, true},
      {"0", 0, false},
      {"777777777777777777777", std::numeric_limits<int64_t>::max(), false},
      {"1000000000000000000000", 0, true}, // 2^63 does not fit
      {"10000000000000000000000000", 0, true},
      {"-1", 0, true},
  };
  for (const auto &c : cases) {
    // The flag starts opposite to the expected result, so the check shows the function set it
    // either way.
    bool error = !c.error;
    EXPECT_EQ(OctStrToInt64(c.text, error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_EQ(IntToOctStr(8), "10");
  EXPECT_EQ(IntToOctStr(0), "0");
  EXPECT_EQ(IntToOctStr(511), "777");
  // A negative number gives an empty text, not an octal one.
  EXPECT_EQ(IntToOctStr(-3), "");
}

TEST(CommonDatas, BitsAndNumbers) {
  EXPECT_EQ(SetBitValue(0x0F, 7, 1), 0x8F);
  EXPECT_EQ(SetBitValue(0x0F, 0, 0), 0x0E);
  EXPECT_TRUE(IsBitSet(0x80, 7));
  EXPECT_FALSE(IsBitSet(0x7F, 7));
  EXPECT_TRUE(IntToBool(-1));
  EXPECT_FALSE(IntToBool(0));

  EXPECT_FALSE(IsNumber(u""));
  EXPECT_FALSE(IsNumber(u"12a"));
  EXPECT_FALSE(IsNumber(u"-1"));
  EXPECT_FALSE(IsNumber(u" 1"));
  EXPECT_TRUE(IsNumber(u"007"));

  EXPECT_EQ(NumberToStr(255, 1, true), "0xFF");
  EXPECT_EQ(NumberToStr(5, 1, false), "05");
  EXPECT_EQ(NumberToStr(-12, 0, false), "-12");
  // With 2 the value is read as the bits of a 32-bit float, written with an F prefix when the flag
  // is set (0x3F800000 is 1.0).
  EXPECT_EQ(NumberToStr(0x3F800000, 2, true), "F1");
  EXPECT_EQ(NumberToStr(0x40200000, 2, false), "2.5");
  // F values: the shortest fixed notation that reads back to the same bits, never an exponent.
  EXPECT_EQ(NumberToStr(0x4E6E6B28, 2, true), "F1000000000");  // 1e9
  EXPECT_EQ(NumberToStr(0x33D6BF95, 2, false), "0.0000001");   // 1e-7
  EXPECT_EQ(NumberToStr(0x3DCCCCCD, 2, false), "0.1");
  EXPECT_EQ(NumberToStr(0xC0490FDB, 2, false), "-3.1415927");

  std::string text = " \t \tLD X0";
  // Spaces and tabs are both removed, and a text of only blanks becomes empty.
  TrimLeadingBlanks(text);
  EXPECT_EQ(text, "LD X0");
  text = " \t";
  TrimLeadingBlanks(text);
  EXPECT_EQ(text, "");
}

TEST(CommonDatas, ExpandEnvironmentVars) {
  // Both variables are set here, so the results don't depend on the test machine's environment.
  setenv("TVK_TEST_TEMP", "C:\\T", 1);
  unsetenv("TVK_TEST_UNDEFINED");
  EXPECT_EQ(ExpandEnvironmentVars("%TVK_TEST_TEMP%\\x"), "C:\\T\\x");
  // An unclosed % drops the rest of the text, and an undefined name expands to nothing.
  EXPECT_EQ(ExpandEnvironmentVars("abc%DEF"), "abc");
  EXPECT_EQ(ExpandEnvironmentVars("a%TVK_TEST_UNDEFINED%b"), "ab");
  EXPECT_EQ(ExpandEnvironmentVars("plain"), "plain");
}
