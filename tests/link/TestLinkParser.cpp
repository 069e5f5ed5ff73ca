#include <gtest/gtest.h>

#include "SimDriver.h"
#include "UnitReadPortThread.h"

namespace {

// Frames made by the simulated driver's own framing.
std::string TSimLikeFrame(const std::vector<uint8_t> &bytes) { return TSimDriver::Frame(bytes); }

TReplyExpectation ReadOf(uint8_t function, uint16_t reg, uint16_t quantity = 1, uint8_t slave = 1) {
  TReplyExpectation e;
  e.SlaveId = slave;
  e.RequestFunction = function;
  e.RequestAddress = reg;
  e.RequestQuantity = quantity;
  e.CurrentRegister = reg;
  e.ByteCountPosition = 6;
  e.MinReplyLength = 11;
  e.Busy = true;
  return e;
}

// value: what the request wrote (functions 5, 6) or its quantity (15, 16), as echoed.
TReplyExpectation WriteOf(uint8_t function, uint16_t reg, uint16_t value) {
  TReplyExpectation e = ReadOf(function, reg);
  e.ByteCountPosition = 0;
  e.MinReplyLength = 17;
  e.RequestQuantity = function == 5 || function == 6 ? 1 : 0;
  e.RequestValue = value;
  return e;
}

struct TParsed {
  TParseOutcome Out;
  std::vector<TParserLogLine> Log;
};

TParsed ParseOnce(TReplyParser &parser, const std::string &text, const TReplyExpectation &e) {
  TParsed p;
  p.Out = parser.Parse(text, e, true, p.Log);
  return p;
}

// The last received-line (kind 1) the parser logged.
std::string LastReceived(const TParsed &p) {
  for (auto it = p.Log.rbegin(); it != p.Log.rend(); ++it)
    if (it->Kind == TLogKind::Received) return it->Text;
  return {};
}

struct TRejectCase {
  const char *Name;
  TReplyExpectation Expect;
  std::string Text;
  TReplyError Error;
};

} // namespace

TEST(LinkParser, ReadReplyIsAcceptedWithItsBytesValueAndRegister) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":01020101FB\r\n", ReadOf(2, 0xF001));
  ASSERT_EQ(p.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(p.Out.Data, (std::vector<uint8_t>{1, 2, 1, 1}));
  EXPECT_EQ(p.Out.Value, 1);
  EXPECT_TRUE(p.Out.ValueStored);
  EXPECT_EQ(p.Out.Register, 0xF001);
  EXPECT_EQ(p.Out.Function, 2);
  EXPECT_EQ(p.Out.ReplyByteCount, 1);
  EXPECT_TRUE(parser.PendingText().empty());
  // The raw text first, then the frame.
  ASSERT_EQ(p.Log.size(), 2u);
  EXPECT_EQ(p.Log[0].Kind, TLogKind::Text);
  EXPECT_EQ(p.Log[0].Text, ":01020101FB\r\n");
  EXPECT_EQ(p.Log[1].Kind, TLogKind::Received);
  EXPECT_EQ(p.Log[1].Text, ":01020101FB\r\n");
}

TEST(LinkParser, StatusReadRepliesAreLoggedAsGetState) {
  TReplyParser parser;
  TReplyExpectation e = ReadOf(2, 0xF001);
  e.Busy = false;
  const auto p = ParseOnce(parser, ":01020101FB\r\n", e);
  EXPECT_EQ(LastReceived(p), "Get state - :01020101FB\r\n");
}

TEST(LinkParser, FrameSplitOverTwoBlocksIsParsedWhenItsEndArrives) {
  TReplyParser parser;
  const auto e = ReadOf(2, 0xF001);
  const auto first = ParseOnce(parser, ":0102", e);
  EXPECT_EQ(first.Out.Result, TParseResult::Waiting);
  EXPECT_EQ(parser.PendingText(), ":0102");
  const auto second = ParseOnce(parser, parser.PendingText() + "0101FB\r\n", e);
  EXPECT_EQ(second.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(second.Out.Value, 1);
}

TEST(LinkParser, TextWithoutAFrameStartIsLoggedOnceAndDropped) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, "noise", ReadOf(3, 0));
  EXPECT_EQ(p.Out.Result, TParseResult::Waiting);
  EXPECT_TRUE(parser.PendingText().empty());
  ASSERT_EQ(p.Log.size(), 1u);
  EXPECT_EQ(p.Log[0].Kind, TLogKind::Text);
  EXPECT_EQ(p.Log[0].Text, "noise");
  // A frame that follows is parsed on its own.
  const auto next = ParseOnce(parser, parser.PendingText() + ":01020101FB\r\n", ReadOf(2, 0xF001));
  EXPECT_EQ(next.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(next.Log[0].Text, ":01020101FB\r\n");
}

TEST(LinkParser, LineNoiseIsLoggedOnlyOnce) {
  // 51,200 bytes of noise in blocks of 512: the log holds each byte once, not again and again.
  TReplyParser parser;
  const auto e = ReadOf(3, 0);
  size_t logged = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string block(512, static_cast<char>('a' + i % 26));
    const auto p = ParseOnce(parser, parser.PendingText() + block, e);
    for (const auto &line : p.Log) logged += line.Text.size();
  }
  EXPECT_EQ(logged, 51200u);
  // A frame start followed by noise that no reply could be is dropped as well.
  const auto p = ParseOnce(parser, ":" + std::string(LongestReplyLength, '0'), e);
  EXPECT_EQ(p.Out.Result, TParseResult::Waiting);
  EXPECT_TRUE(parser.PendingText().empty());
  const auto longest = ":" + std::string(LongestReplyLength - 3, '0');
  ParseOnce(parser, longest, e);
  EXPECT_EQ(parser.PendingText(), longest); // as long as the longest reply: it may still end
}

TEST(LinkParser, GarbageBeforeTheFrameIsReportedAndDropped) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, "xx:01020101FB\r\n", ReadOf(2, 0xF001));
  EXPECT_EQ(p.Out.Result, TParseResult::Accepted);
  ASSERT_GE(p.Log.size(), 2u);
  EXPECT_EQ(p.Log[1].Kind, TLogKind::Received);
  EXPECT_EQ(p.Log[1].Text, "One or more of data packets are damaged:xx:01020101FB\r\n");
}

TEST(LinkParser, OfTwoFramesInOneBlockTheLastIsParsed) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":01020100FC\r\n:01020101FB\r\n", ReadOf(2, 0xF001));
  EXPECT_EQ(p.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(p.Out.Value, 1);
}

TEST(LinkParser, TextAfterTheFrameStaysPending) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":01020101FB\r\n:01", ReadOf(2, 0xF001));
  // The last ':' starts an incomplete frame: the complete one before it counts as damaged.
  EXPECT_EQ(p.Out.Result, TParseResult::Waiting);
  EXPECT_EQ(parser.PendingText(), ":01");
}

TEST(LinkParser, SlaveAddressIsComparedAsANumber) {
  TReplyParser parser;
  EXPECT_EQ(ParseOnce(parser, ":0A020101F2\r\n", ReadOf(2, 0xF001, 1, 10)).Out.Result, TParseResult::Accepted);
}

TEST(LinkParser, ValueOfOneTwoAndFourByteReplies) {
  TReplyParser parser;
  EXPECT_EQ(ParseOnce(parser, ":01030200AB4F\r\n", ReadOf(3, 0x5000)).Out.Value, 0xAB);
  // Two registers: the first is the low word.
  EXPECT_EQ(ParseOnce(parser, ":010304000A0001ED\r\n", ReadOf(3, 0x5000, 2)).Out.Value, 65546);
  const auto full = ParseOnce(parser, TSimLikeFrame({1, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}), ReadOf(3, 0x5000, 2));
  EXPECT_EQ(full.Out.Value, -1);
  // More than two registers give no value.
  const auto six = ParseOnce(parser, TSimLikeFrame({1, 3, 6, 0, 1, 0, 2, 0, 3}), ReadOf(3, 0x5000, 3));
  EXPECT_EQ(six.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(six.Out.Value, 0);
}

TEST(LinkParser, ByteCountZeroIsAcceptedWithoutStoringAValue) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":010200FD\r\n", ReadOf(2, 0xF001, 0));
  EXPECT_EQ(p.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(p.Out.Value, 0);
  EXPECT_FALSE(p.Out.ValueStored);
}

TEST(LinkParser, WriteEchoIsAcceptedWithItsAddress) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":0105F005FF0006\r\n", WriteOf(5, 0xF005, 0xFF00));
  EXPECT_EQ(p.Out.Result, TParseResult::Accepted);
  EXPECT_EQ(p.Out.Register, 0xF005);
  EXPECT_EQ(p.Out.Value, std::nullopt); // a write leaves the value alone
  EXPECT_EQ(p.Out.ReplyByteCount, 0);
}

TEST(LinkParser, EveryCheckRejectsWithItsKindAndLogLine) {
  const TRejectCase cases[] = {
      {"another slave", ReadOf(2, 0xF001), ":02020101FA\r\n", TReplyError::SlaveId},
      {"another function", ReadOf(3, 0xF001), ":01020101FB\r\n", TReplyError::Command},
      {"echo of another address", WriteOf(6, 0x0001, 3), ":010600020003F4\r\n", TReplyError::RegisterAddress},
      {"bad LRC", ReadOf(2, 0xF001), ":01020101FC\r\n", TReplyError::Lrc},
      {"lower case in the data", ReadOf(3, 0x5000), ":01030200ab4F\r\n", TReplyError::Packet},
      {"lower case in the LRC only", ReadOf(3, 0x5000), ":010302000Aef\r\n", TReplyError::Packet},
      {"lower case in the slave", ReadOf(3, 0x5000, 1, 0x0A), ":0a030200AB45\r\n", TReplyError::Packet},
      {"not hexadecimal", ReadOf(3, 0x5000), ":01030200XY4F\r\n", TReplyError::Packet},
      // One byte missing, with an LRC that fits what is left: the LRC must not pass for data.
      {"one data byte missing", ReadOf(3, 0x5000), ":01030200FA\r\n", TReplyError::Length},
      {"one data byte too many", ReadOf(2, 0xF001), ":0102010100FB\r\n", TReplyError::Length},
      {"exactly the minimum length with a byte count of 1", ReadOf(2, 0xF001), ":010201FC\r\n", TReplyError::Length},
      {"write echo too short", WriteOf(6, 0x0001, 3), ":0106000100F8\r\n", TReplyError::Length},
      // Replies of the right form that answer another request than the one in flight.
      {"two registers for one", ReadOf(3, 0x5000, 1), TSimLikeFrame({1, 3, 4, 0, 1, 0, 2}), TReplyError::Length},
      {"one register for two", ReadOf(4, 0x8001, 2), TSimLikeFrame({1, 4, 2, 0, 1}), TReplyError::Length},
      {"two bytes of bits for eight bits", ReadOf(1, 0x6200, 8), TSimLikeFrame({1, 1, 2, 0, 1}), TReplyError::Length},
      {"one byte of bits for nine bits", ReadOf(2, 0x1000, 9), TSimLikeFrame({1, 2, 1, 0}), TReplyError::Length},
      {"echo of another value", WriteOf(6, 0x0001, 4), ":010600010003F5\r\n", TReplyError::Packet},
      {"echo of another coil state", WriteOf(5, 0xF005, 0x0000), ":0105F005FF0006\r\n", TReplyError::Packet},
      {"echo of another quantity", WriteOf(16, 0x5000, 2), TSimLikeFrame({1, 16, 0x50, 0, 0, 1}), TReplyError::Packet},
      // Garbage, then ':0000' CR LF: with function 0 the LRC would be read as the function.
      {"a frame without a function", ReadOf(0, 0), ":0000\r\n", TReplyError::Length},
  };
  for (const TRejectCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TReplyParser parser;
    const auto p = ParseOnce(parser, c.Text, c.Expect);
    EXPECT_EQ(p.Out.Result, TParseResult::Rejected);
    EXPECT_EQ(p.Out.Error, c.Error);
    EXPECT_EQ(LastReceived(p), ReplyErrorText(c.Error) + c.Text);
  }
}

TEST(LinkParser, ErrorTextsOfTheEightKinds) {
  EXPECT_STREQ(ReplyErrorText(TReplyError::ModbusException), "Wrong response: Modbus error ");
  EXPECT_STREQ(ReplyErrorText(TReplyError::Terminator), "Wrong response - wrong terminated symbols ");
  EXPECT_STREQ(ReplyErrorText(TReplyError::Length), "Wrong response: data length errore ");
  EXPECT_STREQ(ReplyErrorText(TReplyError::SlaveId), "Wrong response: ID error ");
  EXPECT_STREQ(ReplyErrorText(TReplyError::RegisterAddress), "Wrong response: Register address error");
  EXPECT_STREQ(ReplyErrorText(TReplyError::Command), "Wrong response: command error");
  EXPECT_STREQ(ReplyErrorText(TReplyError::Packet), "Wrong response: error in Modbus packet");
  EXPECT_STREQ(ReplyErrorText(TReplyError::Lrc), "Wrong response: error LRC");
}

TEST(LinkParser, ExceptionReplyToAReadIsReportedWithItsCode) {
  TReplyParser parser;
  const auto p = ParseOnce(parser, ":0183027A\r\n", ReadOf(3, 0x0010, 2));
  EXPECT_EQ(p.Out.Result, TParseResult::Rejected);
  EXPECT_EQ(p.Out.Error, TReplyError::ModbusException);
  EXPECT_EQ(LastReceived(p), "Wrong response: Modbus error Mobas error occurred: \r\n"
                             "Request cmd = 0x03; Request start address = 0x0010; Registaers number = 2\r\n"
                             "Error code = 2 = Illegal Data Address");
}

TEST(LinkParser, ExceptionReplyToAWriteIsReportedAsTheException) {
  for (uint8_t function : {5, 6, 15, 16}) {
    SCOPED_TRACE(static_cast<int>(function));
    TReplyParser parser;
    const std::vector<uint8_t> bytes{1, static_cast<uint8_t>(function | 0x80), 4};
    const auto p = ParseOnce(parser, TSimLikeFrame(bytes), WriteOf(function, 0x0001, 0));
    EXPECT_EQ(p.Out.Error, TReplyError::ModbusException);
    EXPECT_NE(LastReceived(p).find("Error code = 4 = Slave Device Failure"), std::string::npos);
  }
}

TEST(LinkParser, ExceptionReplyOfAnotherLengthIsALengthError) {
  TReplyParser parser;
  EXPECT_EQ(ParseOnce(parser, ":018302007A\r\n", ReadOf(3, 0)).Out.Error, TReplyError::Length);
}

TEST(LinkParser, ExceptionNamesAndAnUnnamedCode) {
  EXPECT_STREQ(ModbusExceptionName(1), " = Illegal Function");
  EXPECT_STREQ(ModbusExceptionName(8), " = Memory Parity Error");
  EXPECT_STREQ(ModbusExceptionName(9), "");
  TReplyExpectation e = ReadOf(4, 0x8001, 2);
  EXPECT_EQ(ModbusErrorText(e, ":01840B70\r\n"), "Mobas error occurred: \r\nRequest cmd = 0x04; Request start "
                                                 "address = 0x8001; Registaers number = 2\r\nError code = 11");
  // No hexadecimal code: the report ends after the request.
  EXPECT_EQ(ModbusErrorText(e, ":0184zz70\r\n"), "Mobas error occurred: \r\nRequest cmd = 0x04; Request start "
                                                 "address = 0x8001; Registaers number = 2\r\n");
}

TEST(LinkParser, NoLogLinesWhenLoggingIsOff) {
  TReplyParser parser;
  std::vector<TParserLogLine> log;
  parser.Parse("xx:02020101FA\r\n", ReadOf(2, 0xF001), false, log);
  EXPECT_TRUE(log.empty());
}

TEST(LinkParser, AnOddDigitBeforeTheLrcIsRefusedNotDropped) {
  // A function without a reply shape of its own keeps the expectations it was given; a reply
  // whose hexadecimal part has an odd length must not have its spare digit skipped.
  TReplyExpectation request;
  request.SlaveId = 0;
  request.RequestFunction = 0;
  request.ByteCountPosition = 2;
  request.MinReplyLength = 10;
  TReplyParser parser;
  std::vector<TParserLogLine> log;
  const TParseOutcome out = parser.Parse(":0000A00\r\n", request, true, log);
  EXPECT_EQ(out.Result, TParseResult::Rejected);
  EXPECT_EQ(out.Error, TReplyError::Packet);
}

// ---- The fuzz target's inputs ----------------------------------------------------------------

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/ParseResponseCase.h"

namespace {

std::vector<uint8_t> Base64(const std::string &text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = alphabet.find(c);
    if (v == std::string::npos) break; // '=' padding
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return bytes;
}

} // namespace

TEST(LinkParserFuzzInputs, AFrameWithoutFunctionAfterGarbageIsRefused) {
  // Found by the fuzz target: garbage, then ':0000' CR LF for a request of function 0.
  const std::vector<uint8_t> input = Base64("ANj//1sn9f+VOjAwMDANCg==");
  ASSERT_EQ(input.size(), 16u);
  EXPECT_TRUE(ReplayParseResponseCase(input.data(), input.size()));

  TReplyExpectation request;
  request.SlaveId = 0;
  request.RequestFunction = 0;
  request.ByteCountPosition = 2;
  request.MinReplyLength = 7;
  TReplyParser parser;
  std::vector<TParserLogLine> log;
  const TParseOutcome out = parser.Parse("\x95:0000\r\n", request, true, log);
  EXPECT_EQ(out.Result, TParseResult::Rejected);
  EXPECT_EQ(out.Error, TReplyError::Length);
}

TEST(LinkParserFuzzInputs, AReplyOfAnUnknownFunctionIsJudgedByTheLengthItsOwnShapeGives) {
  // Found by random-seed runs: a request of function 0 whose shape puts the byte count at 6 with
  // a least length of 9, and the reply :000000 CR LF, handed over in three blocks. Its byte count
  // 0 gives the length 9, so it is accepted; it holds no third byte to read a count from.
  const uint8_t input[] = {0x00, 0xd8, 0xff, 0xf5, 0xf9, 0x69, 0x3a, 0x30, 0x30, 0x30,
                           0xff, 0xff, 0x30, 0x30, 0x30, 0x0d, 0x0a, 0x4b, 0x4b, 0x4b};
  EXPECT_TRUE(ReplayParseResponseCase(input, sizeof input));

  TReplyExpectation request;
  request.SlaveId = 0;
  request.RequestFunction = 0;
  request.ByteCountPosition = 6;
  request.MinReplyLength = 9;
  TReplyParser parser;
  std::vector<TParserLogLine> log;
  const TParseOutcome out = parser.Parse(":000000\r\n", request, true, log);
  EXPECT_EQ(out.Result, TParseResult::Accepted);
  EXPECT_EQ(out.Data, (std::vector<uint8_t>{0, 0}));
  const auto length = ReplyLengthOf(request, ":000000\r\n");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->ByteCount, 0);
  EXPECT_EQ(length->Expected, 9u);
  // A byte count of 1 asks for two characters more.
  EXPECT_EQ(parser.Parse(":000001\r\n", request, true, log).Error, TReplyError::Length);
}

TEST(LinkParserFuzzInputs, EveryCommittedCorpusInputKeepsTheChecks) {
  const auto folder = std::filesystem::path(TVK_FUZZ_CORPUS_DIR) / "FuzzParseResponse";
  size_t files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ReplayParseResponseCase(data.data(), data.size())) << entry.path().filename();
    ++files;
  }
  EXPECT_GE(files, 1u);
}
