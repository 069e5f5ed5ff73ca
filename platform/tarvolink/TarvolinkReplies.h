#pragma once
// What the Tarvolink master takes from the line: an ASCII reply gathered one character at a
// time, and the check that a reply answers its request. No I/O here; the library's link feeds
// these from the port.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A decoded reply: the PDU from the function code on, or an exception.
struct TTarvolinkReply {
  bool Answered = false;
  bool Refused = false;
  uint8_t ExceptionCode = 0;
  std::vector<uint8_t> Pdu; // function code first
};

// The reply must be the answer to this request (slave, function, address and, for 16, the
// count: the bytes every request starts with): the same function (or its exception) and the
// length that function has. A request of a function other than 2, 4, 5, 6 and 16 gets no
// answer.
TTarvolinkReply DecodeTarvolinkReply(const std::vector<uint8_t> &request, std::vector<uint8_t> pdu);

// The frame (':' to CR LF) as the reply to the request: its LRC must fit and it must come
// from the request's slave; then as above.
TTarvolinkReply DecodeTarvolinkAsciiReply(const std::vector<uint8_t> &request, std::string_view frame);

// An ASCII reply from ':' up to LF. Whatever stands before a ':' is dropped, and a ':' starts
// the frame again. A frame longer than MaxFrameLength characters, or whose LF follows no CR,
// is broken.
class TAsciiReplyReader {
public:
  static constexpr std::size_t MaxFrameLength = 600;

  enum class TStep {
    Skipped, // not part of a frame: the wait for the first character goes on
    Taken,   // part of the frame: the next character is due within the pause between characters
    Frame,   // the frame is whole: Text()
    Broken,  // the frame cannot be one: nothing more is read for this reply
  };

  TStep Add(char c);
  // The frame so far, ':' to LF when Add returned Frame.
  const std::string &Text() const { return Text_; }

private:
  std::string Text_;
};
