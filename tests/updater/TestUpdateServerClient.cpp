// The HTTPS client against a real HTTPS server on 127.0.0.1 with a test CA.
#include "HttpsTestServer.h"
#include "NamedPipeWait.h"
#include "UpdateServerClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using httpstest::SharedServers;

// Fixture in which each test keeps its files in a folder named after the test, so tests sharing
// the servers never read each other's files. Put stores bytes under that folder and returns their
// plain URL on the main server. Url builds the same URL, optionally with a behaviour segment.
class UpdateServerClientTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Every test stops here if the shared servers could not be set up, with their error as the
    // failure message.
    ASSERT_TRUE(SharedServers().Ok()) << SharedServers().Error();
    // The test's own name becomes the folder, so paths of different tests never overlap.
    folder_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Puts a file on the server and gives its URL on server (default: the main one).
  std::string Put(const std::string &name, const std::string &bytes) {
    SharedServers().Put(folder_ + "/" + name, bytes);
    return Url(name);
  }
  std::string Url(const std::string &name, const std::string &behaviour = "") const {
    // A behaviour becomes a leading path segment before the test's folder. For example,
    // Url("image.cbin", "redirect") gives <main origin>/redirect/<test name>/image.cbin, while an
    // empty behaviour gives <main origin>/<test name>/image.cbin. What each behaviour does is
    // shown only by the tests that use it.
    const std::string prefix = behaviour.empty() ? "" : "/" + behaviour;
    return SharedServers().Main.Origin() + prefix + "/" + folder_ + "/" + name;
  }
  // A new client that trusts only the test CA file; the other settings fields keep their default
  // values. Later tests pass a cancel function as the second field and limits as the third.
  TUpdateServerClient Client() const { return TUpdateServerClient({SharedServers().CaFile()}); }

  std::string folder_;
};

// Copies the reply's body bytes into a string so they can be compared with text.
std::string AsText(const THttpReply &reply) { return std::string(reply.Body.begin(), reply.Body.end()); }

TEST_F(UpdateServerClientTest, GetAndHeadOfAFile) {
  const std::string url = Put("info.conf", "hello\r\nworld");
  // MaxIndexBytes is the body limit for this GET; the five-line body is far below it.
  const THttpReply got = Client().Get(url, MaxIndexBytes);
  ASSERT_TRUE(got.Transferred()) << got.ErrorText;
  EXPECT_EQ(got.Status, 200);
  EXPECT_EQ(AsText(got), "hello\r\nworld");

  // HEAD gives the status but leaves the body empty.
  const THttpReply head = Client().Head(url);
  ASSERT_TRUE(head.Transferred()) << head.ErrorText;
  EXPECT_EQ(head.Status, 200);
  EXPECT_TRUE(head.Body.empty());
}

TEST_F(UpdateServerClientTest, NotFoundIsATransferWithItsStatus) {
  // A 404 still counts as Transferred, because the exchange completed; Status2xx is what tells a
  // success status apart.
  const THttpReply got = Client().Get(Url("missing.cbin"), MaxImageBytes);
  ASSERT_TRUE(got.Transferred()) << got.ErrorText;
  EXPECT_EQ(got.Status, 404);
  EXPECT_FALSE(got.Status2xx());
  EXPECT_EQ(Client().Head(Url("missing.cbin")).Status, 404);
}

TEST_F(UpdateServerClientTest, RedirectsAreFollowedOverHttpsOnly) {
  Put("image.cbin", "IMAGE");
  // The "redirect" behaviour sends the client on to the same file over HTTPS, and the client
  // follows it to the body.
  const THttpReply followed = Client().Get(Url("image.cbin", "redirect"), MaxImageBytes);
  ASSERT_TRUE(followed.Transferred()) << followed.ErrorText;
  EXPECT_EQ(AsText(followed), "IMAGE");

  // A redirect to plain http is refused by the client itself. The result is a Client failure with
  // caption E059, and no body is kept.
  const THttpReply refused = Client().Get(Url("image.cbin", "redirect-http"), MaxImageBytes);
  EXPECT_EQ(refused.Failure, THttpFailure::Client);
  EXPECT_TRUE(refused.Body.empty());
  EXPECT_EQ(HttpFailureCaption(refused.Failure), "Connection error E059");
}

TEST_F(UpdateServerClientTest, OtherSchemesAreNeverFetched) {
  const std::string local = SharedServers().Root().string() + "/" + folder_ + "/secret.txt";
  Put("secret.txt", "SECRET");
  // Each scheme other than https fails as a Client failure with an error text and no body. This
  // holds even for the http URL aimed at the main server's own port.
  for (const std::string &url :
       {"file://" + local, "http://127.0.0.1:" + std::to_string(SharedServers().Main.Port()) + "/x",
        std::string("ftp://127.0.0.1/x")}) {
    const THttpReply got = Client().Get(url, MaxIndexBytes);
    EXPECT_EQ(got.Failure, THttpFailure::Client) << url;
    EXPECT_TRUE(got.Body.empty()) << url;
    EXPECT_FALSE(got.ErrorText.empty()) << url;
  }
}

TEST_F(UpdateServerClientTest, CertificateFailures) {
  const std::string name = "info.conf";
  Put(name, "x");
  const std::string path = "/" + folder_ + "/" + name;
  struct Case {
    const char *What;
    std::string Url;
    std::string CaFile;
  };
  // The chain check fails in four ways: the server's certificate comes from another CA, it was
  // issued for another host, the client trusts only the other CA, or the CA file does not exist.
  // Each way must map to Certificate with caption E106.
  const Case cases[] = {
      {"certificate from another CA", SharedServers().OtherCa.Origin() + path, SharedServers().CaFile()},
      {"certificate for another host", SharedServers().WrongHost.Origin() + path, SharedServers().CaFile()},
      {"our CA not trusted", SharedServers().Main.Origin() + path, SharedServers().OtherCaFile()},
      {"CA file missing", SharedServers().Main.Origin() + path, "/nonexistent/ca.pem"},
  };
  for (const Case &c : cases) {
    // Each case builds its own client because the CA file differs per case. HEAD is enough, since
    // the failure comes before any reply.
    const THttpReply head = TUpdateServerClient({c.CaFile}).Head(c.Url);
    EXPECT_EQ(head.Failure, THttpFailure::Certificate) << c.What << ": " << head.ErrorText;
    EXPECT_EQ(HttpFailureCaption(head.Failure), "Connection error E106") << c.What;
    EXPECT_FALSE(head.ErrorText.empty()) << c.What;
  }
}

// A CA file that is no regular file of at most 1 MiB fails the request as a certificate failure
// that names the file and why, before anything is sent: a named pipe without a writer is never
// waited on, /dev/zero never read without end.
TEST_F(UpdateServerClientTest, ACaFileThatIsNoSmallRegularFileFailsTheRequestAtOnce) {
  namespace fs = std::filesystem;
  // The URL itself is good, so any failure comes from the CA file alone.
  const std::string url = Put("info.conf", "x");
  const httpstest::TScratchFolder scratch("tvk-ca-file-");
  const fs::path &folder = scratch.Path();
  // A FIFO with no writer blocks a plain open for reading, which is exactly the wait the client
  // must not enter.
  const httpstest::TNamedPipe pipe(folder / "pipe.pem");
  fs::create_symlink(pipe.Path(), folder / "link-to-pipe.pem");
  // The links check that the file type is judged by the target and not by the link itself.
  fs::create_symlink("/dev/zero", folder / "link-to-zero.pem");
  // The file is one byte above MaxCaFileBytes, the limit the expected text calls 1 MiB.
  std::ofstream(folder / "big.pem", std::ios::binary) << std::string(MaxCaFileBytes + 1, '#');
  struct Case {
    const char *Name;
    fs::path CaFile;
    const char *Why;
  };
  const Case cases[] = {
      {"named pipe", pipe.Path(), "it is not a regular file"},
      {"link to a named pipe", folder / "link-to-pipe.pem", "it is not a regular file"},
      {"/dev/zero", "/dev/zero", "it is not a regular file"},
      {"link to /dev/zero", folder / "link-to-zero.pem", "it is not a regular file"},
      {"folder", folder, "it is not a regular file"},
      {"a byte above 1 MiB", folder / "big.pem", "it is larger than 1 MiB"},
      {"missing", folder / "missing.pem", "No such file or directory"},
  };
  for (const Case &c : cases) {
    const TUpdateServerClient client({c.CaFile.string()});
    THttpReply head, got;
    // Both requests must end within PromptEnd. A client that opened the pipe, or read /dev/zero to
    // its end, would exceed it.
    EXPECT_TRUE(httpstest::EndsWithin(httpstest::PromptEnd, pipe, [&] {
      head = client.Head(url);
      got = client.Get(url, MaxIndexBytes);
    })) << c.Name << ": the request waited on the CA file";
    for (const THttpReply &reply : {head, got}) {
      EXPECT_EQ(reply.Failure, THttpFailure::Certificate) << c.Name << ": " << reply.ErrorText;
      // The expected text names the path as it was given, which is the link and not its target,
      // followed by the reason. For a missing file, the reason is the system's error text.
      EXPECT_EQ(reply.ErrorText, "The CA file " + c.CaFile.string() + " cannot be used: " + c.Why) << c.Name;
      // Status 0 shows that no HTTP exchange took place.
      EXPECT_EQ(reply.Status, 0) << c.Name << ": nothing is sent";
      EXPECT_TRUE(reply.Body.empty()) << c.Name;
    }
  }
}

// What a CA file holds, up to 1 MiB, is the set of certificates trusted: the test CA after text
// that fills the file to the limit, or beside another CA, or through a link, verifies the
// server; the other CA alone, an empty file or one without a certificate does not.
TEST_F(UpdateServerClientTest, TheCertificatesOfACaFileUpToTheLimitAreTrusted) {
  namespace fs = std::filesystem;
  const std::string url = Put("info.conf", "x");
  const httpstest::TScratchFolder scratch("tvk-ca-file-");
  const fs::path &folder = scratch.Path();
  // Reads a whole file as bytes; the result is empty if the file cannot be opened.
  const auto read = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string ca = read(SharedServers().CaFile());
  const std::string otherCa = read(SharedServers().OtherCaFile());
  ASSERT_FALSE(ca.empty());
  std::string filled;
  // The loop adds 64-byte lines of 63 '#' and a newline while one more line still leaves room for
  // the CA and a newline. One pad line then brings the total to exactly MaxCaFileBytes, with the
  // CA at the end. For example, with a limit of 1048576 and a 1200-byte CA, the loop stops at
  // 1047360 bytes, the pad is 15 '#' and a newline, and 1047360+16+1200 gives 1048576.
  const std::string line(63, '#');
  while (filled.size() + ca.size() + line.size() + 1 <= MaxCaFileBytes)
    filled += line + "\n";
  filled += std::string(MaxCaFileBytes - filled.size() - ca.size() - 1, '#') + "\n" + ca;
  ASSERT_EQ(filled.size(), MaxCaFileBytes);
  struct Case {
    const char *Name;
    std::string Bytes;
    bool Trusted;
  };
  const Case cases[] = {
      {"the test CA after text to 1 MiB", filled, true},
      {"the other CA, then the test CA", otherCa + ca, true},
      {"the other CA alone", otherCa, false},
      {"empty", "", false},
      {"no certificate", "no certificate here\n", false},
  };
  for (const Case &c : cases) {
    const fs::path file = folder / "ca.pem";
    // The file is truncated and rewritten for each case, and the link is removed and made again.
    // This way each case checks both the file and a link to it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Bytes;
    fs::remove(folder / "link.pem");
    fs::create_symlink(file, folder / "link.pem");
    for (const fs::path &caFile : {file, folder / "link.pem"}) {
      const THttpReply head = TUpdateServerClient({caFile.string()}).Head(url);
      // A trusted file gives status 200. An untrusted one gives a Certificate failure with status
      // 0, meaning nothing was exchanged.
      if (c.Trusted) {
        EXPECT_TRUE(head.Transferred()) << c.Name << " (" << caFile << "): " << head.ErrorText;
        EXPECT_EQ(head.Status, 200) << c.Name;
      } else {
        EXPECT_EQ(head.Failure, THttpFailure::Certificate) << c.Name << ": " << head.ErrorText;
        EXPECT_EQ(head.Status, 0) << c.Name;
      }
    }
  }
}

// Without a CA file the system's store is used, which does not know the test CA: the server's
// certificate is still checked.
TEST_F(UpdateServerClientTest, WithoutACaFileTheSystemStoreDoesNotTrustTheTestCa) {
  const THttpReply head = TUpdateServerClient({}).Head(Put("info.conf", "x"));
  EXPECT_EQ(head.Failure, THttpFailure::Certificate) << head.ErrorText;
  // rfind(..., 0) == 0 is a starts-with check on the certificate error text reported through
  // libcurl.
  EXPECT_EQ(head.ErrorText.rfind("SSL certificate problem", 0), 0u) << head.ErrorText;
}

TEST_F(UpdateServerClientTest, RefusedConnectionIsARequestFailure) {
  // A port that refuses connections leads to a Request failure, shown as E060, and not to a
  // certificate or client failure.
  httpstest::TRefusingPort port;
  ASSERT_GT(port.Port(), 0);
  const THttpReply head =
      Client().Head("https://127.0.0.1:" + std::to_string(port.Port()) + "/UpdateFirmware/info.conf");
  EXPECT_EQ(head.Failure, THttpFailure::Request) << head.ErrorText;
  EXPECT_EQ(HttpFailureCaption(head.Failure), "Connection error E060");
}

TEST_F(UpdateServerClientTest, BodiesAboveTheLimitAreStopped) {
  // The body is one byte above the index limit. It is tried both with a length and with
  // "no-length", where the limit can only be found while counting bytes as they arrive. A body
  // that is too large is not transferred and leaves no partial body.
  const std::string big(MaxIndexBytes + 1, 'x');
  Put("big.conf", big);
  for (const std::string &behaviour : {std::string(), std::string("no-length")}) {
    const THttpReply got = Client().Get(Url("big.conf", behaviour), MaxIndexBytes);
    EXPECT_FALSE(got.Transferred()) << behaviour;
    EXPECT_TRUE(got.TooLarge) << behaviour << ": " << got.ErrorText;
    EXPECT_TRUE(got.Body.empty()) << behaviour;
  }
  // Exactly at the limit is fine.
  Put("limit.conf", std::string(MaxIndexBytes, 'y'));
  // Without a length, exactly MaxIndexBytes bytes are accepted in full, so the limit is inclusive.
  const THttpReply atLimit = Client().Get(Url("limit.conf", "no-length"), MaxIndexBytes);
  ASSERT_TRUE(atLimit.Transferred()) << atLimit.ErrorText;
  EXPECT_EQ(atLimit.Body.size(), MaxIndexBytes);
}

TEST_F(UpdateServerClientTest, ServerClosingMidBodyIsAResponseFailure) {
  // The 20000 bytes leave body for the "cut" behaviour to cut off. The partial body is discarded,
  // and the failure is Response, shown as E061.
  Put("image.cbin", std::string(20000, 'z'));
  const THttpReply got = Client().Get(Url("image.cbin", "cut"), MaxImageBytes);
  EXPECT_EQ(got.Failure, THttpFailure::Response) << got.ErrorText;
  EXPECT_TRUE(got.Body.empty());
  EXPECT_EQ(HttpFailureCaption(got.Failure), "Connection error E061");
}

TEST_F(UpdateServerClientTest, CancelStopsATransfer) {
  Put("image.cbin", std::string(1000, 'c'));
  // The cancel function returns true at once, so the transfer ends as Cancelled and not as
  // Transferred.
  const THttpReply got =
      TUpdateServerClient({SharedServers().CaFile(), [] { return true; }}).Get(Url("image.cbin"), MaxImageBytes);
  EXPECT_TRUE(got.Cancelled);
  EXPECT_FALSE(got.Transferred());
}

// A server that stops sending, before its reply or in the middle of the body, ends the request
// as a time-out once nothing came for the low-speed time.
TEST_F(UpdateServerClientTest, AStalledServerEndsTheRequestAsATimeOut) {
  Put("info.conf", std::string(20000, 'i'));
  // ShortLimits keeps the waits short. One client serves all three requests, so the same limits
  // apply to the stalled body, the silent reply and the HEAD.
  const TUpdateServerClient client({SharedServers().CaFile(), {}, httpstest::ShortLimits()});
  for (const char *behaviour : {"stall", "silent"}) {
    const THttpReply got = client.Get(Url("info.conf", behaviour), MaxIndexBytes);
    // A stall is reported as a Request failure shown as E060, and it is not marked Cancelled,
    // because no cancel function was given.
    EXPECT_EQ(got.Failure, THttpFailure::Request) << behaviour << ": " << got.ErrorText;
    EXPECT_EQ(HttpFailureCaption(got.Failure), "Connection error E060") << behaviour;
    EXPECT_FALSE(got.Cancelled) << behaviour;
    EXPECT_TRUE(got.Body.empty()) << behaviour;
  }
  const THttpReply head = client.Head(Url("info.conf", "silent"));
  EXPECT_EQ(head.Failure, THttpFailure::Request) << head.ErrorText;
}

// A server that takes the connection and never answers the TLS handshake: the connect
// time-out ends it (the low-speed limit is far off).
TEST_F(UpdateServerClientTest, AServerThatNeverAnswersTheHandshakeEndsAtTheConnectTimeOut) {
  httpstest::TSilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  // The third field is 600 here, and the limits are not negative, so libcurl accepts them. The
  // request must end as a Request failure and not as a cancel.
  const TUpdateServerClient client({SharedServers().CaFile(), {}, {500, 1, 600}});
  const THttpReply head =
      client.Head("https://127.0.0.1:" + std::to_string(silent.Port()) + "/UpdateFirmware/info.conf");
  EXPECT_EQ(head.Failure, THttpFailure::Request) << head.ErrorText;
  EXPECT_FALSE(head.Cancelled);
}

// Cancelling still ends a stalled transfer, long before its limits would.
TEST_F(UpdateServerClientTest, CancelEndsAStalledTransfer) {
  Put("image.cbin", std::string(20000, 's'));
  std::atomic<bool> cancel{false};
  // The callback reads the atomic flag, and a second thread sets the flag after 300 ms while the
  // server stalls. The client uses its default limits, so only the cancel can end the transfer
  // that soon.
  const TUpdateServerClient client({SharedServers().CaFile(), [&cancel] { return cancel.load(); }});
  std::thread canceller([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const THttpReply got = client.Get(Url("image.cbin", "stall"), MaxImageBytes);
  // The thread is joined before the checks, so it never outlives the flag it writes.
  canceller.join();
  EXPECT_TRUE(got.Cancelled) << got.ErrorText;
  EXPECT_FALSE(got.Transferred());
}

// A setting libcurl refuses fails the request before anything is sent: it never runs with
// weaker settings.
TEST_F(UpdateServerClientTest, ARefusedSettingFailsTheRequest) {
  const std::string url = Put("info.conf", "hello");
  // A negative value in either of the last two limit fields makes libcurl refuse a LOW_SPEED_
  // option. The client then reports a Client failure with status 0 and no body, so nothing is
  // sent.
  for (const THttpLimits &limits : {THttpLimits{30000, -1, 30}, THttpLimits{30000, 1, -1}}) {
    const THttpReply got = TUpdateServerClient({SharedServers().CaFile(), {}, limits}).Get(url, MaxIndexBytes);
    EXPECT_EQ(got.Failure, THttpFailure::Client) << got.ErrorText;
    EXPECT_EQ(got.ErrorText.rfind("libcurl refused the option LOW_SPEED_", 0), 0u) << got.ErrorText;
    EXPECT_EQ(got.Status, 0);
    EXPECT_TRUE(got.Body.empty());
  }
}

// libcurl's proxy variables are honoured: a proxy that refuses connections ends the request.
TEST_F(UpdateServerClientTest, TheProxyVariablesAreHonoured) {
  const std::string url = Put("info.conf", "hello");
  httpstest::TRefusingPort proxy;
  ASSERT_GT(proxy.Port(), 0);
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const httpstest::TScopedEnvironment noBypass("NO_PROXY", nullptr), noBypassLower("no_proxy", nullptr);
  const char *const variables[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  std::vector<std::unique_ptr<httpstest::TScopedEnvironment>> none;
  for (const char *variable : variables)
    none.push_back(std::make_unique<httpstest::TScopedEnvironment>(variable, nullptr));
  const THttpReply direct = Client().Get(url, MaxIndexBytes);
  EXPECT_TRUE(direct.Transferred()) << direct.ErrorText;
  for (const char *variable : variables) {
    // One variable at a time is pointed at the refusing proxy, and each one alone must turn the
    // request into a Request failure with no body.
    const httpstest::TScopedEnvironment set(variable, proxyUrl.c_str());
    const THttpReply got = Client().Get(url, MaxIndexBytes);
    EXPECT_EQ(got.Failure, THttpFailure::Request) << variable << ": " << got.ErrorText;
    EXPECT_TRUE(got.Body.empty()) << variable;
  }
}

TEST(UpdateServerClientMessage, CarriesTheFailureText) {
  // HttpFailureMessage wraps a failure text as "Error: <text>." followed by a line asking to press
  // Back. E058 is the caption of an Http failure.
  EXPECT_EQ(HttpFailureMessage("SSL certificate problem: self-signed certificate"),
            "Error: SSL certificate problem: self-signed certificate.\r\nPress \"Back\" and try again.");
  EXPECT_EQ(HttpFailureCaption(THttpFailure::Http), "Connection error E058");
}

} // namespace
