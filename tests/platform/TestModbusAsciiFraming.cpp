// Reading a whole Modbus ASCII frame back into its bytes.
#include <gtest/gtest.h>

#include "ModbusAsciiFraming.h"

TEST(ModbusAsciiFrame, AWholeFrameGivesItsBytesWithoutTheLrc) {
  EXPECT_EQ(ParseModbusAsciiFrame(":0104020000F9\r\n"), (std::vector<uint8_t>{0x01, 0x04, 0x02, 0x00, 0x00}));
  EXPECT_EQ(ParseModbusAsciiFrame(":01840279\r\n"), (std::vector<uint8_t>{0x01, 0x84, 0x02}));
  const std::vector<uint8_t> bytes{0x11, 0x10, 0x8F, 0x00, 0x00, 0x02, 0x04, 0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(ParseModbusAsciiFrame(BuildModbusAsciiFrame(bytes)), bytes);
}

TEST(ModbusAsciiFrame, MalformedFramesGiveNothing) {
  for (const char *bad : {
           "",
           ":0104020000FA\r\n",  // LRC off by one
           ":0104020000f9\r\n",  // lower case
           ":0104020000F9\n",    // no CR
           "0104020000F9\r\n",   // no ':'
           ":010402000F9\r\n",   // odd digit count
           ":01FF\r\n",          // too short for slave, function and LRC
           ":01 4020000F9\r\n",  // not hexadecimal
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseModbusAsciiFrame(bad).has_value());
  }
}
