// Where the updater finds its update server, on any command line and any "updater.conf": the
// input up to its first two zero bytes is the command line (arguments split at zero bytes),
// the rest the settings file, written into a folder of its own under the temporary folder.
// No crash; an address ends with "/", and neither it nor the certificate file starts or ends
// with a blank; a settings file that other users can write is ignored with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "UpdateServerSettings.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string ConfigFolder; // $XDG_CONFIG_HOME for the updater, a fresh temporary folder

bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::vector<std::string> Arguments(std::string_view text) {
  std::vector<std::string> args;
  if (text.empty()) return args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t zero = text.find('\0', start);
    args.emplace_back(text.substr(start, zero - start));
    if (zero == std::string_view::npos) return args;
    start = zero + 1;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string folder = (std::filesystem::temp_directory_path() / "fuzz-updater-XXXXXX").string();
  if (!mkdtemp(folder.data())) std::abort();
  ConfigFolder = folder;
  std::filesystem::create_directories(ConfigFolder + "/Quorvel/Updater");
  std::atexit([] { std::filesystem::remove_all(ConfigFolder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t split = input.find(std::string_view("\0\0", 2));
  const std::vector<std::string> args = Arguments(input.substr(0, split));
  const std::string_view file = split == std::string_view::npos ? input : input.substr(split + 2);

  const auto environment = [](const char *name) -> const char * {
    return std::strcmp(name, "XDG_CONFIG_HOME") == 0 ? ConfigFolder.c_str() : nullptr;
  };
  const std::string path = UpdateServerSettingsFile(environment);
  Require(path == ConfigFolder + "/Quorvel/Updater/updater.conf");
  {
    // A new file each time: truncating one makes the file system write it out at every close.
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  const bool othersWrite = size % 3 == 0;
  if (::chmod(path.c_str(), othersWrite ? 0620 : 0600) != 0) std::abort();

  std::ostringstream messages;
  const TUpdateServerSettings settings = LoadUpdateServerSettings(args, environment, messages);
  if (settings.Configured()) {
    Require(settings.UpdateBaseUrl.back() == '/' && !Blank(settings.UpdateBaseUrl.front()));
  }
  if (!settings.CaFile.empty()) Require(!Blank(settings.CaFile.front()) && !Blank(settings.CaFile.back()));
  if (othersWrite && args.empty()) {
    Require(!settings.Configured() && settings.CaFile.empty());
    Require(messages.str().find("other users can write to it") != std::string::npos);
  }
  return 0;
}
