#pragma once
// Writing a whole file so that a failure never leaves part of it: the bytes go into a new
// file beside the file, are put on the disk, and the new file is renamed over the old one. A
// full disk, a read-only folder or another failed write leaves the old file as it was and no
// new file behind.
//
// A save keeps what the user set up around the file: a file that is replaced keeps its
// permission bits (a file of mode 0600 stays private), and a symbolic link (or a chain of
// them) is followed, so the file it leads to is replaced and the link stays a link. A file
// that did not exist gets the usual mode of a new file, 0666 less the process's umask. What
// is there but is no regular file (a folder, a device, a pipe) is not replaced.
#include <filesystem>
#include <string>
#include <string_view>

// Empty when written, else the system's reason ("No space left on device").
std::string WriteWholeFile(const std::filesystem::path &path, std::string_view bytes);

