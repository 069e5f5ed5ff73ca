#pragma once
// Opening a file for reading only when it is a regular file of a bounded size, without ever
// blocking: a named pipe opened for reading waits for a writer unless it is opened
// non-blocking, and a device (/dev/zero) would give endless bytes. The checks are made on the
// opened descriptor, so the file checked is the file read.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

class TRegularFile {
public:
  // Opens path (a symbolic link is followed); Ok() tells whether it is open.
  TRegularFile(const std::filesystem::path &path, std::int64_t maxBytes);
  ~TRegularFile();
  TRegularFile(const TRegularFile &) = delete;
  TRegularFile &operator=(const TRegularFile &) = delete;

  bool Ok() const { return Fd_ >= 0; }
  // The file does not exist (the open failed with ENOENT).
  bool Missing() const { return Missing_; }
  // Why it was not opened: the system's text, "it is not a regular file" or "it is larger
  // than 16 MiB"; empty when open.
  const std::string &Refusal() const { return Refusal_; }
  // The status of the opened file.
  const struct stat &Status() const { return Status_; }
  // The descriptor, which the caller then owns (-1 when not open).
  int Release();
  // Reads the whole file (at most maxBytes); false on a read error.
  bool ReadAll(std::string &bytes);

private:
  int Fd_ = -1;
  bool Missing_ = false;
  std::int64_t MaxBytes_ = 0;
  std::string Refusal_;
  struct stat Status_ {};
};

// "16 MiB", "64 KiB" or "N bytes".
std::string ByteSizeText(std::int64_t bytes);
