#pragma once
// Reading a whole file that must be a regular file of a bounded size. The file is opened
// without blocking (a named pipe opened for reading would wait for a writer, a terminal would
// become the controlling one) and what the opened descriptor is gets checked before a byte is
// read: a pipe, a device such as /dev/zero, a folder or a file larger than the limit is
// refused. A file that grows while it is read is read no further than the limit.
#include <cstdint>
#include <filesystem>
#include <string>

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
