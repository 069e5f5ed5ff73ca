#include "UpdateServerClient.h"

#include <curl/curl.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "BoundedFileRead.h"

namespace {

// libcurl's result codes by the class of failure the wizard reports; every code not listed
// is an HTTP failure (E058).
struct TCurlFailureClass {
  CURLcode Code;
  THttpFailure Failure;
};

constexpr TCurlFailureClass CurlFailureClasses[] = {
    {CURLE_FAILED_INIT, THttpFailure::Client},
    {CURLE_UNSUPPORTED_PROTOCOL, THttpFailure::Client},
    {CURLE_URL_MALFORMAT, THttpFailure::Client},
    {CURLE_OUT_OF_MEMORY, THttpFailure::Client},
    {CURLE_COULDNT_RESOLVE_HOST, THttpFailure::Request},
    {CURLE_COULDNT_RESOLVE_PROXY, THttpFailure::Request},
    {CURLE_COULDNT_CONNECT, THttpFailure::Request},
    {CURLE_OPERATION_TIMEDOUT, THttpFailure::Request},
    {CURLE_SSL_CONNECT_ERROR, THttpFailure::Request},
    {CURLE_SEND_ERROR, THttpFailure::Request},
    {CURLE_RECV_ERROR, THttpFailure::Response},
    {CURLE_GOT_NOTHING, THttpFailure::Response},
    {CURLE_WEIRD_SERVER_REPLY, THttpFailure::Response},
    {CURLE_PARTIAL_FILE, THttpFailure::Response},
    {CURLE_TOO_MANY_REDIRECTS, THttpFailure::Response},
    {CURLE_PEER_FAILED_VERIFICATION, THttpFailure::Certificate},
    {CURLE_SSL_CACERT_BADFILE, THttpFailure::Certificate},
    {CURLE_SSL_CERTPROBLEM, THttpFailure::Certificate},
    {CURLE_SSL_ISSUER_ERROR, THttpFailure::Certificate},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, THttpFailure::Certificate},
};

THttpFailure FailureOf(CURLcode code) {
  for (const TCurlFailureClass &row : CurlFailureClasses)
    if (row.Code == code)
      return row.Failure;
  return THttpFailure::Http;
}

constexpr long MaxRedirects = 5;

bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Sets the options of one request; the first one libcurl refuses is remembered and the
// request is then not made.
class TCurlSetup {
public:
  explicit TCurlSetup(CURL *curl) : curl_(curl) {}

  template <class T> void Set(CURLoption option, T value) {
    if (failed_ != CURLE_OK)
      return;
    const CURLcode code = curl_easy_setopt(curl_, option, value);
    if (code != CURLE_OK) {
      failed_ = code;
      option_ = option;
    }
  }

  bool Ok() const { return failed_ == CURLE_OK; }
  // "libcurl refused the option CONNECTTIMEOUT_MS: A libcurl function was given a bad argument"
  std::string ErrorText() const {
    const curl_easyoption *known = curl_easy_option_by_id(option_);
    const std::string name = known && known->name ? known->name : "number " + std::to_string(option_);
    return "libcurl refused the option " + name + ": " + curl_easy_strerror(failed_);
  }

private:
  CURL *curl_;
  CURLcode failed_ = CURLE_OK;
  CURLoption option_ = CURLOPT_URL;
};

struct TCurlDeleter {
  void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

struct TTransfer {
  std::vector<std::uint8_t> *Body = nullptr;
  std::size_t MaxBytes = 0;
  bool TooLarge = false;
  const std::function<bool()> *Cancelled = nullptr;
  bool OutOfMemory = false;
};

std::size_t WriteBody(char *data, std::size_t size, std::size_t count, void *context) {
  auto *transfer = static_cast<TTransfer *>(context);
  const std::size_t bytes = size * count;
  if (bytes > transfer->MaxBytes - transfer->Body->size()) {
    transfer->TooLarge = true;
    return 0; // libcurl stops the transfer with CURLE_WRITE_ERROR
  }
  try {
    transfer->Body->insert(transfer->Body->end(), data, data + bytes);
  } catch (const std::bad_alloc &) {
    transfer->OutOfMemory = true; // nothing may be thrown through libcurl
    return 0;
  }
  return bytes;
}

int TransferProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto *transfer = static_cast<TTransfer *>(context);
  return (*transfer->Cancelled && (*transfer->Cancelled)()) ? 1 : 0;
}

// The trusted certificates of a CA file, read here rather than by libcurl: the bounded reader
// refuses at once what is no regular file of at most MaxCaFileBytes, where libcurl would wait
// for ever on a named pipe without a writer.
struct TCaCertificates {
  bool Given = false; // a CA file is set
  bool Ok = true;
  std::string Pem;
  std::string ErrorText; // "The CA file /x.pem cannot be used: it is not a regular file"
};

TCaCertificates ReadCaFile(const std::string &path) {
  TCaCertificates ca;
  if (path.empty())
    return ca;
  ca.Given = true;
  TFileRead read = ReadBoundedFile(path, MaxCaFileBytes);
  ca.Ok = read.Ok();
  if (ca.Ok)
    ca.Pem = std::move(read.Bytes);
  else
    ca.ErrorText = "The CA file " + path + " cannot be used: " + read.Error;
  return ca;
}

// A CA file's certificates are the only ones trusted: libcurl gets them as bytes it copies, and
// its built-in CA folder is dropped too. Without one libcurl's defaults, the system's store, stay.
void SetTrustedCertificates(TCurlSetup &setup, TCaCertificates &ca) {
  if (!ca.Given)
    return;
  curl_blob pem{ca.Pem.data(), ca.Pem.size(), CURL_BLOB_COPY};
  setup.Set(CURLOPT_CAINFO_BLOB, &pem);
  setup.Set(CURLOPT_CAPATH, static_cast<const char *>(nullptr));
}

} // namespace

TUpdateServerClient::TUpdateServerClient(THttpOptions options) : options_(std::move(options)) {}

THttpReply TUpdateServerClient::Head(const std::string &url) const {
  return Perform(url, true, 0);
}

THttpReply TUpdateServerClient::Get(const std::string &url, std::size_t maxBytes) const {
  return Perform(url, false, maxBytes);
}

THttpReply TUpdateServerClient::Perform(const std::string &url, bool head,
                                        std::size_t maxBytes) const {
  THttpReply reply;
  TCaCertificates ca = ReadCaFile(options_.CaFile);
  if (!ca.Ok) {
    reply.Failure = THttpFailure::Certificate;
    reply.ErrorText = std::move(ca.ErrorText);
    return reply;
  }
  std::unique_ptr<CURL, TCurlDeleter> curl(CurlReady() ? curl_easy_init() : nullptr);
  if (!curl) {
    reply.Failure = THttpFailure::Client;
    reply.ErrorText = curl_easy_strerror(CURLE_FAILED_INIT);
    return reply;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TTransfer transfer{&reply.Body, maxBytes, false, &options_.Cancelled};
  CURL *h = curl.get();
  const THttpLimits &limits = options_.Limits;
  TCurlSetup setup(h);
  setup.Set(CURLOPT_ERRORBUFFER, errorBuffer);
  setup.Set(CURLOPT_URL, url.c_str());
  setup.Set(CURLOPT_PROTOCOLS_STR, "https");
  setup.Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  setup.Set(CURLOPT_FOLLOWLOCATION, 1L);
  setup.Set(CURLOPT_MAXREDIRS, MaxRedirects);
  setup.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  setup.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  SetTrustedCertificates(setup, ca);
  setup.Set(CURLOPT_CONNECTTIMEOUT_MS, limits.ConnectTimeoutMs);
  setup.Set(CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedBytesPerSecond);
  setup.Set(CURLOPT_LOW_SPEED_TIME, limits.LowSpeedSeconds);
  setup.Set(CURLOPT_NOSIGNAL, 1L);
  setup.Set(CURLOPT_NOPROGRESS, 0L);
  setup.Set(CURLOPT_XFERINFOFUNCTION, TransferProgress);
  setup.Set(CURLOPT_XFERINFODATA, &transfer);
  if (head) {
    setup.Set(CURLOPT_NOBODY, 1L);
  } else {
    setup.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    setup.Set(CURLOPT_WRITEFUNCTION, WriteBody);
    setup.Set(CURLOPT_WRITEDATA, &transfer);
  }
  if (!setup.Ok()) {
    reply.Failure = THttpFailure::Client;
    reply.ErrorText = setup.ErrorText();
    return reply;
  }

  const CURLcode result = curl_easy_perform(h);
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status) != CURLE_OK)
    reply.Status = 0;
  if (result == CURLE_OK)
    return reply;

  reply.TooLarge = transfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED;
  reply.Cancelled = result == CURLE_ABORTED_BY_CALLBACK;
  reply.Failure = transfer.OutOfMemory ? THttpFailure::Client : FailureOf(result);
  if (transfer.OutOfMemory)
    reply.ErrorText = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
  else if (reply.TooLarge)
    reply.ErrorText = "The file is larger than " + std::to_string(maxBytes) + " bytes";
  else
    reply.ErrorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(result);
  while (!reply.ErrorText.empty() && static_cast<unsigned char>(reply.ErrorText.back()) <= 0x20)
    reply.ErrorText.pop_back();
  reply.Body.clear();
  return reply;
}

std::string HttpFailureCaption(THttpFailure failure) {
  switch (failure) {
  case THttpFailure::Client:
    return "Connection error E059";
  case THttpFailure::Request:
    return "Connection error E060";
  case THttpFailure::Response:
    return "Connection error E061";
  case THttpFailure::Certificate:
    return "Connection error E106";
  case THttpFailure::None:
  case THttpFailure::Http:
    break;
  }
  return "Connection error E058";
}

std::string HttpFailureMessage(const std::string &errorText) {
  return "Error: " + errorText + ".\r\nPress \"Back\" and try again.";
}
