#pragma once
// A real HTTPS server on 127.0.0.1 for the updater's tests (HttpsTestServer.py beside this
// file, run by python3), with certificates the test makes with the openssl command: a test CA,
// a server certificate from it for 127.0.0.1, one from it for another host name, and one from a
// second CA. Every server takes a free port, is started and stopped by its owner, and ends by
// itself when its owner's process goes away (its standard input closes).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UpdateServerClient.h"

extern char **environ;

namespace httpstest {

namespace fs = std::filesystem;

// This folder. Ninja names sources relative to the build folder, which is two folders above
// the test program.
inline fs::path SourceFolder() {
  fs::path file(__FILE__);
  if (file.is_relative())
    file = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / file;
  return file.parent_path();
}

// Runs a program found on PATH with its output sent to logFile; true when it exits with 0.
inline bool RunProgram(const std::vector<std::string> &args, const fs::path &workDir,
                       const fs::path &logFile) {
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline void WriteText(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary folder with the test certificates, removed with the object.
class TTestCertificates {
public:
  TTestCertificates() {
    char pattern[] = "/tmp/tvk-https-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made)
      return;
    dir_ = made;
    ok_ = MakeCa("ca") && MakeCa("other-ca") && MakeServer("server", "ca", "IP:127.0.0.1", 2) &&
          MakeServer("wrong-host", "ca", "DNS:elsewhere.invalid", 3) &&
          MakeServer("other-server", "other-ca", "IP:127.0.0.1", 4);
  }
  ~TTestCertificates() {
    std::error_code ignored;
    if (!dir_.empty())
      fs::remove_all(dir_, ignored);
  }
  TTestCertificates(const TTestCertificates &) = delete;
  TTestCertificates &operator=(const TTestCertificates &) = delete;

  bool Ok() const { return ok_; }
  fs::path Dir() const { return dir_; }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }
  std::string OtherCaFile() const { return (dir_ / "other-ca.pem").string(); }
  fs::path Cert(const std::string &name) const { return dir_ / (name + ".pem"); }
  fs::path Key(const std::string &name) const { return dir_ / (name + ".key"); }
  fs::path Log() const { return dir_ / "openssl.log"; }

private:
  bool MakeCa(const std::string &name) {
    return RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out",
                       name + ".pem", "-days", "30", "-subj", "/CN=TVK test " + name, "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"},
                      dir_, Log());
  }
  bool MakeServer(const std::string &name, const std::string &ca, const std::string &altName,
                  int serial) {
    WriteText(dir_ / (name + ".ext"), "subjectAltName=" + altName +
                                          "\nbasicConstraints=CA:FALSE\n"
                                          "keyUsage=critical,digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n");
    return RunProgram({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key", "-out",
                       name + ".csr", "-subj", "/CN=TVK test " + name},
                      dir_, Log()) &&
           RunProgram({"openssl", "x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem",
                       "-CAkey", ca + ".key", "-set_serial", std::to_string(serial), "-days",
                       "30", "-extfile", name + ".ext", "-out", name + ".pem"},
                      dir_, Log());
  }

  fs::path dir_;
  bool ok_ = false;
};

// One running server; Start() returns false (with the reason in Error()) when it did not come up
// within the bound.
class THttpsTestServer {
public:
  THttpsTestServer() = default;
  ~THttpsTestServer() { Stop(); }
  THttpsTestServer(const THttpsTestServer &) = delete;
  THttpsTestServer &operator=(const THttpsTestServer &) = delete;

  // Starts the server; WaitReady() then waits until it listens.
  bool Launch(const fs::path &root, const fs::path &cert, const fs::path &key) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
      return Fail("pipe");
    const std::string script = (SourceFolder() / "HttpsTestServer.py").string();
    std::vector<std::string> args = {Python(), script, "--root", root.string(), "--cert",
                                     cert.string(), "--key", key.string()};
    std::vector<char *> argv;
    for (std::string &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    stdin_ = toChild[1];
    output_ = fromChild[0];
    if (spawned != 0) {
      pid_ = -1;
      return Fail("cannot start python3");
    }
    return true;
  }

  bool WaitReady() {
    if (output_ < 0)
      return false;
    const bool gotPort = ReadPort(output_);
    close(output_);
    output_ = -1;
    if (!gotPort) {
      Stop();
      return Fail("the server did not report its port");
    }
    return true;
  }

  bool Start(const fs::path &root, const fs::path &cert, const fs::path &key) {
    return Launch(root, cert, key) && WaitReady();
  }

  void Stop() {
    if (output_ >= 0) {
      close(output_);
      output_ = -1;
    }
    if (stdin_ >= 0) {
      close(stdin_);
      stdin_ = -1;
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

  int Port() const { return port_; }
  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::string &Error() const { return error_; }

private:
  bool Fail(const std::string &why) {
    error_ = why;
    return false;
  }

  // The first output line is the port; a failure bound of 30 s covers a loaded machine.
  bool ReadPort(int fd) {
    std::string line;
    for (int waited = 0; waited < 300;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        ++waited;
        continue;
      }
      char c = 0;
      const ssize_t got = read(fd, &c, 1);
      if (got <= 0)
        return false;
      if (c == '\n') {
        port_ = std::atoi(line.c_str());
        return port_ > 0;
      }
      line.push_back(c);
    }
    return false;
  }

  // The system's python3 starts faster than a version manager's shim.
  static std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int output_ = -1;
  int port_ = 0;
  std::string error_;
};

// A TCP port on 127.0.0.1 that is bound but not listening, so a connection to it is refused;
// it stays so while the object lives.
class TRefusingPort {
public:
  TRefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~TRefusingPort() {
    if (fd_ >= 0)
      close(fd_);
  }
  TRefusingPort(const TRefusingPort &) = delete;
  TRefusingPort &operator=(const TRefusingPort &) = delete;
  int Port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP port on 127.0.0.1 that listens and never accepts: the system completes a connection
// to it, and then nothing ever answers (no TLS handshake); it stays so while the object lives.
class TSilentPort {
public:
  TSilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd_, 16) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~TSilentPort() {
    if (fd_ >= 0)
      close(fd_);
  }
  TSilentPort(const TSilentPort &) = delete;
  TSilentPort &operator=(const TSilentPort &) = delete;
  int Port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

// An environment variable set (or, with nullptr, unset) for as long as the object lives.
class TScopedEnvironment {
public:
  TScopedEnvironment(const char *name, const char *value) : name_(name) {
    if (const char *old = getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~TScopedEnvironment() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  TScopedEnvironment(const TScopedEnvironment &) = delete;
  TScopedEnvironment &operator=(const TScopedEnvironment &) = delete;

private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// Limits short enough that a stalled server ends a request within a few seconds.
inline THttpLimits ShortLimits() { return {3000, 1, 2}; }

// The servers of the whole test program, started on first use and stopped at its end:
// Main (the test CA, 127.0.0.1), OtherCa (a certificate from the second CA) and WrongHost (the
// test CA, for another host name), all serving Root().
class TSharedServers {
public:
  TSharedServers() {
    if (!certificates_.Ok()) {
      error_ = "openssl could not make the test certificates; see " + certificates_.Log().string();
      return;
    }
    fs::create_directories(Root());
    const bool launched =
        Main.Launch(Root(), certificates_.Cert("server"), certificates_.Key("server")) &&
        OtherCa.Launch(Root(), certificates_.Cert("other-server"), certificates_.Key("other-server")) &&
        WrongHost.Launch(Root(), certificates_.Cert("wrong-host"), certificates_.Key("wrong-host"));
    if (!launched || !Main.WaitReady() || !OtherCa.WaitReady() || !WrongHost.WaitReady())
      error_ = "the HTTPS test server did not start: " + Main.Error() + OtherCa.Error() +
               WrongHost.Error();
  }

  bool Ok() const { return error_.empty(); }
  const std::string &Error() const { return error_; }
  fs::path Root() const { return certificates_.Dir() / "www"; }
  std::string CaFile() const { return certificates_.CaFile(); }
  std::string OtherCaFile() const { return certificates_.OtherCaFile(); }

  // Writes a file under Root(); path is relative to it.
  void Put(const std::string &path, const std::string &bytes) const {
    const fs::path full = Root() / path;
    fs::create_directories(full.parent_path());
    WriteText(full, bytes);
  }

private:
  TTestCertificates certificates_;

public:
  THttpsTestServer Main;
  THttpsTestServer OtherCa;
  THttpsTestServer WrongHost;

private:
  std::string error_;
};

inline TSharedServers &SharedServers() {
  static TSharedServers servers;
  return servers;
}

} // namespace httpstest
