#pragma once
// tvk-sim's claim on a port of the port folder: a lock file beside the COM<n> link, held as long
// as the claim (and so the process) lives; the system lets it go even when the process is
// killed. With the claim, a COM<n> link that is there was left by an earlier run and may be
// replaced; a second claim of the same port is refused, and so is a COM<n> that is not a link.
#include <filesystem>
#include <string>

class TSimPortClaim {
public:
  TSimPortClaim(const std::filesystem::path &folder, int port);
  ~TSimPortClaim();
  TSimPortClaim(const TSimPortClaim &) = delete;
  TSimPortClaim &operator=(const TSimPortClaim &) = delete;

  bool Held() const { return fd_ >= 0; }
  // Why the claim was refused.
  const std::string &Refusal() const { return refusal_; }

private:
  int fd_ = -1;
  std::string refusal_;
};
