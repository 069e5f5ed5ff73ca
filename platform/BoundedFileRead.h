#pragma once
// Reading a file that must be a regular file of a bounded size. The file is opened without
// blocking (a named pipe opened for reading would wait for a writer, a terminal would become
// the controlling one) and what the opened descriptor is gets checked before a byte is read: a
// pipe, a device such as /dev/zero, a folder or a file larger than the limit is refused. The
// checks are made on the opened descriptor, so the file checked is the file read. A file that
// grows while it is read is read no further than the limit.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

// An opened regular file of at most the limit, or why it is not open.
class TRegularFile {
public:
  // Opens path (a symbolic link is followed); Ok() tells whether it is open.
  TRegularFile(const std::filesystem::path &path, std::uintmax_t maxBytes);
  ~TRegularFile();
  TRegularFile(const TRegularFile &) = delete;
  TRegularFile &operator=(const TRegularFile &) = delete;

  bool Ok() const { return Fd_ >= 0; }
  // The file does not exist (the open failed with ENOENT).
  bool Missing() const { return Missing_; }
  // Why it is not open or could not be read: the system's text, "it is not a regular file" or
  // "it is larger than 16 MiB"; empty while all is well.
  const std::string &Refusal() const { return Refusal_; }
  // The status of the opened file.
  const struct stat &Status() const { return Status_; }
  // The descriptor, which the caller then owns (-1 when not open).
  int Release();
  // Reads the rest of the file (at most the limit in all); false on a read error or when the
  // file grew past the limit, with Refusal() saying which.
  bool ReadAll(std::string &bytes);

private:
  int Fd_ = -1;
  bool Missing_ = false;
  std::uintmax_t MaxBytes_ = 0;
  std::string Refusal_;
  struct stat Status_ {};
};

enum class TFileReadResult {
  Read,    // Bytes holds the whole file
  Missing, // there is no such file
  Refused, // it could not be opened, or it is no regular file of at most the limit
  Failed,  // it was opened but reading it failed or it grew past the limit
};

struct TFileRead {
  TFileReadResult Result = TFileReadResult::Refused;
  std::string Bytes;
  std::string Error; // the reason when not read: "it is not a regular file", "Permission denied"
  bool Ok() const { return Result == TFileReadResult::Read; }
};

// Reads the file at path when it is a regular file of at most maxBytes.
TFileRead ReadBoundedFile(const std::filesystem::path &path, std::uintmax_t maxBytes);

// "16 MiB", "64 KiB" or "100 bytes": the limit as the reasons name it.
std::string FileSizeText(std::uintmax_t bytes);
