#include <gtest/gtest.h>

#include "RequestRows.h"
#include "SimDriver.h"
#include "UnitModbus.h"
#include "UnitRWRegistersThread.h"

namespace {

struct TFrameCase {
  const char *Name;
  std::vector<uint8_t> Bytes;
  const char *Frame; // without CR LF
};

// Requests of every function with frames worked out by hand.
const TFrameCase FrameCases[] = {
    {"read coils", {0x01, 0x01, 0x00, 0x13, 0x00, 0x25}, ":010100130025C6"},
    {"read discrete inputs", {0x01, 0x02, 0x00, 0xC4, 0x00, 0x16}, ":010200C4001623"},
    {"read one holding register", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, ":010300000001FB"},
    {"read three holding registers", {0x01, 0x03, 0x00, 0x6B, 0x00, 0x03}, ":0103006B00038E"},
    {"read input register", {0x01, 0x04, 0x00, 0x08, 0x00, 0x01}, ":010400080001F2"},
    {"write coil F005 on", {0x01, 0x05, 0xF0, 0x05, 0xFF, 0x00}, ":0105F005FF0006"},
    {"write coil 00AC on", {0x01, 0x05, 0x00, 0xAC, 0xFF, 0x00}, ":010500ACFF004F"},
    {"write register", {0x01, 0x06, 0x00, 0x01, 0x00, 0x03}, ":010600010003F5"},
    {"write coils", {0x01, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01}, ":010F0013000A02CD0103"},
    {"write registers", {0x01, 0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02}, ":01100001000204000A0102DB"},
};

} // namespace

TEST(LinkFraming, FramesOfEveryFunctionCarryTheirLrcInUpperCase) {
  for (const TFrameCase &c : FrameCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BuildModbusAsciiFrame(c.Bytes), std::string(c.Frame) + "\r\n");
    // The simulated driver frames on its own; both must agree.
    EXPECT_EQ(TSimDriver::Frame(c.Bytes), std::string(c.Frame) + "\r\n");
  }
}

TEST(LinkFraming, LrcIsTheTwosComplementOfTheByteSum) {
  EXPECT_EQ(CalcLRC(std::vector<uint8_t>{}), 0);
  EXPECT_EQ(CalcLRC(std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), 0xFB);
  EXPECT_EQ(CalcLRC(std::vector<uint8_t>{0x01, 0x05, 0xF0, 0x05, 0xFF, 0x00}), 0x06); // sum 0x1FA
  EXPECT_EQ(CalcLRC(std::vector<uint8_t>{0x80, 0x80}), 0x00);                         // sum 0x100
}

TEST(LinkFraming, HexadecimalIsUpperCaseOnly) {
  EXPECT_EQ(ReadUpperHex("xF001", 1, 4), 0xF001u);
  EXPECT_EQ(ReadUpperHex("f001", 0, 4), std::nullopt);
  EXPECT_EQ(ReadUpperHex("0G", 0, 2), std::nullopt);
  EXPECT_EQ(ReadUpperHex("0", 0, 2), std::nullopt); // too short
  EXPECT_EQ(ReadUpperHex("0A", 3, 2), std::nullopt);
  EXPECT_EQ(UpperHex(0xab, 2), "AB");
  EXPECT_EQ(UpperHex(0x5, 4), "0005");
}

TEST(LinkFraming, ReplyShapesForEachFunction) {
  // A read reply is 2 x byte count + 11 characters long, a write echo 17.
  EXPECT_EQ(ReplyShapeFor(3)->ByteCountPosition, 6);
  EXPECT_EQ(ReplyShapeFor(3)->MinReplyLength, 11);
  EXPECT_TRUE(ReplyShapeFor(1)->QuantityFromRequest);
  EXPECT_EQ(ReplyShapeFor(5)->MinReplyLength, 17);
  EXPECT_EQ(ReplyShapeFor(6)->Quantity, 1);
  EXPECT_EQ(ReplyShapeFor(16)->ByteCountPosition, 0);
  EXPECT_EQ(ReplyShapeFor(16)->Quantity, 0);
  EXPECT_EQ(ReplyShapeFor(7), std::nullopt);
}

namespace {

struct TRowCase {
  const char *Name;
  TRWmbrReg Row;
  std::vector<uint8_t> Bytes;
  uint8_t RequestCount;
};

} // namespace

TEST(LinkFraming, RequestBytesOfARowByFunction) {
  const TRowCase cases[] = {
      {"read", RequestRow(3, 0x5000, 2), {1, 3, 0x50, 0x00, 0, 2}, 2},
      {"read bits", RequestRow(2, 0xF001, 1), {1, 2, 0xF0, 0x01, 0, 1}, 1},
      {"coil on", RequestRow(5, 0xF005, 1, {0, 1}), {1, 5, 0xF0, 0x05, 0xFF, 0}, 0},
      {"coil off", RequestRow(5, 0xF005, 1, {0, 0}), {1, 5, 0xF0, 0x05, 0x00, 0}, 0},
      {"coil without data is off", RequestRow(5, 0xF005, 1), {1, 5, 0xF0, 0x05, 0x00, 0}, 0},
      {"register", RequestRow(6, 0x5000, 1, {0x12, 0x34}), {1, 6, 0x50, 0x00, 0x12, 0x34}, 0},
      {"registers", RequestRow(16, 0x5000, 2, {0, 0x0A, 0, 1}), {1, 0x10, 0x50, 0x00, 0, 2, 4, 0, 0x0A, 0, 1}, 0},
      {"registers, data short: zero-filled", RequestRow(16, 0x5000, 2, {0, 0x0A}), {1, 0x10, 0x50, 0x00, 0, 2, 2, 0, 0x0A, 0, 0}, 0},
      {"registers, odd data padded then cut", RequestRow(16, 0x5000, 1, {1, 2, 3}), {1, 0x10, 0x50, 0x00, 0, 1, 4, 1, 2}, 0},
      {"other function", RequestRow(7, 0x1234, 9), {1, 7, 0x12, 0x34, 0, 0}, 0},
  };
  for (const TRowCase &c : cases) {
    SCOPED_TRACE(c.Name);
    uint8_t requestCount = 99;
    EXPECT_EQ(BuildRowRequest(1, c.Row, requestCount), c.Bytes);
    EXPECT_EQ(requestCount, c.RequestCount);
  }
}
