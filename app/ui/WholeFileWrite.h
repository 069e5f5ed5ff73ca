#pragma once
// Writing a whole file so that a failure never leaves part of it: the bytes go into a
// temporary file beside the file (beside the file a link leads to), are put on the disk and the
// temporary file is renamed over the file. A full disk or another failed write leaves the old
// file as it was and no temporary file behind.
#include <filesystem>
#include <string>

// Empty when written, else the system's reason ("No space left on device").
std::string WriteWholeFile(const std::filesystem::path &path, const std::string &bytes);
