#pragma once
// The update server's HTTPS client over libcurl: HEAD and GET with no header of our own,
// certificate and host name checks on, https only (also for redirects), a size limit on every
// body, a connect time-out and a low-speed limit. A libcurl that refuses one of these settings
// fails the request (a client failure) before anything is sent. libcurl's proxy variables
// (https_proxy, ALL_PROXY, NO_PROXY) are honoured. Failures are sorted into the classes the
// wizard reports, each with libcurl's own text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The classes of a failed request, with the caption each gets on page 3.
enum class THttpFailure {
  None,
  Http,        // "Connection error E058": anything not listed below
  Client,      // "Connection error E059": the request could not be made (scheme, address, memory)
  Request,     // "Connection error E060": no connection (name, connect, time-out, TLS handshake)
  Response,    // "Connection error E061": the reply was broken or cut short
  Certificate, // "Connection error E106": the server's certificate or our CA file
};

struct THttpReply {
  THttpFailure Failure = THttpFailure::None;
  std::string ErrorText;          // libcurl's error text (or ours for the size limit)
  long Status = 0;                // the HTTP status of the last reply, when one came
  bool TooLarge = false;          // the body passed the limit; the transfer was stopped
  bool Cancelled = false;         // stopped through the cancel flag
  std::vector<std::uint8_t> Body; // the body that arrived (GET only)

  bool Transferred() const { return Failure == THttpFailure::None; }
  bool Status2xx() const { return Status >= 200 && Status <= 299; }
};

// How long a request waits for a server that does not answer or stalls: the connection (TCP
// and TLS) must be up within ConnectTimeoutMs, and a transfer slower than LowSpeedBytesPerSecond
// for LowSpeedSeconds in a row ends; both end as a time-out (a request failure).
struct THttpLimits {
  long ConnectTimeoutMs = 30000;
  long LowSpeedBytesPerSecond = 1;
  long LowSpeedSeconds = 30;
};

struct THttpOptions {
  // A file of trusted CA certificates in PEM, a regular file of at most MaxCaFileBytes; empty
  // for the system's certificate store. A CA file that cannot be read fails every request as a
  // certificate failure before anything is sent.
  std::string CaFile;
  // Asked during transfers; when it answers true the request stops (Cancelled).
  std::function<bool()> Cancelled;
  THttpLimits Limits;
};

// Largest bodies accepted: the index and a firmware image.
inline constexpr std::size_t MaxIndexBytes = 1024 * 1024;
inline constexpr std::size_t MaxImageBytes = 4 * 1024 * 1024;
// Largest CA file read.
inline constexpr std::size_t MaxCaFileBytes = 1024 * 1024;

class TUpdateServerClient {
public:
  explicit TUpdateServerClient(THttpOptions options);

  // A HEAD request; redirects are followed (https only).
  THttpReply Head(const std::string &url) const;
  // A GET request into memory; a body above maxBytes stops the transfer with TooLarge.
  THttpReply Get(const std::string &url, std::size_t maxBytes) const;

private:
  THttpReply Perform(const std::string &url, bool head, std::size_t maxBytes) const;

  THttpOptions options_;
};

// "Connection error E058" ... "Connection error E061", "Connection error E106".
std::string HttpFailureCaption(THttpFailure failure);
// "Error: " + the failure's text + ".\r\nPress \"Back\" and try again."
std::string HttpFailureMessage(const std::string &errorText);
