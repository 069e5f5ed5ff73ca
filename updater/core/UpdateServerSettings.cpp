/*
 * Resolves the update server's base address and CA file from the command line, then the
 * environment, then a settings file. Lookup tries the three sources in that order for each
 * TSettingKey. Both keys share one TSettingsFile, which is loaded on the first Find that reaches
 * it, so the file is opened at most once. It is never opened when the arguments or environment
 * supply both values.
 */
#include "UpdateServerSettings.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string_view>

#include "BoundedFileRead.h"

namespace {

struct TSettingKey {
  const char *Option;      // command-line option
  const char *Environment; // environment variable
  const char *FileKey;     // key in the settings file
};

constexpr TSettingKey BaseUrlKey{"--update-url", "TVK_UPDATE_URL", "UpdateBaseUrl"};
constexpr TSettingKey CaFileKey{"--update-ca-file", "TVK_UPDATE_CA_FILE", "UpdateCaFile"};

std::string Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  return std::string(text);
}

// Both "--update-url VALUE" and "--update-url=VALUE" match, and the first in argument order wins;
// the bare option as the last argument has no value and is passed over.
bool FromArguments(const std::vector<std::string> &args, const char *option, std::string &value) {
  const std::string prefix = std::string(option) + "=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option && i + 1 < args.size()) {
      value = args[i + 1];
      return true;
    }
    if (args[i].rfind(prefix, 0) == 0) {
      value = args[i].substr(prefix.size());
      return true;
    }
  }
  return false;
}

// The settings file, read when a value is first looked for in it.
class TSettingsFile {
public:
  TSettingsFile(std::string path, std::ostream &messages) : path_(std::move(path)), messages_(messages) {}

  bool Find(const char *key, std::string &value) {
    Load();
    // Blank and '#' lines are skipped; the first line whose trimmed key matches wins, and its
    // value is trimmed: "  UpdateCaFile = ca.pem " gives "ca.pem".
    for (const std::string &line : lines_) {
      const std::string text = Trimmed(line);
      if (text.empty() || text.front() == '#')
        continue;
      const std::size_t equals = text.find('=');
      if (equals == std::string::npos || Trimmed(text.substr(0, equals)) != key)
        continue;
      value = Trimmed(text.substr(equals + 1));
      return true;
    }
    return false;
  }

private:
  void Load() {
    if (loaded_ || path_.empty())
      return;
    // Set before any check, so a refused file is tried and reported only once; an empty path means
    // no configuration folder was found.
    loaded_ = true;
    TRegularFile file(path_, MaxSettingsFileBytes);
    if (!file.Ok()) {
      if (!file.Missing())
        Ignore(file.Refusal());
      return;
    }
    // The file names the server and the certificates it trusts, so it is used only when the
    // effective user owns it and neither group nor others may write to it.
    if (file.Status().st_uid != ::geteuid())
      return Ignore("another user owns it");
    if (file.Status().st_mode & (S_IWGRP | S_IWOTH))
      return Ignore("other users can write to it");
    std::string bytes;
    if (!file.ReadAll(bytes))
      return Ignore(file.Refusal());
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);)
      lines_.push_back(line);
  }

  void Ignore(const std::string &why) {
    messages_ << "updater: the settings file " << path_ << " is ignored: " << why << std::endl;
  }

  std::string path_;
  std::ostream &messages_;
  bool loaded_ = false;
  std::vector<std::string> lines_;
};

std::string Lookup(const TSettingKey &key, const std::vector<std::string> &args,
                   const TEnvironmentLookup &environment, TSettingsFile &settingsFile) {
  std::string value;
  // An option given with an empty value still wins and leaves the setting empty; an empty
  // environment variable counts as unset.
  if (FromArguments(args, key.Option, value))
    return Trimmed(value);
  if (const char *set = environment(key.Environment); set && *set)
    return Trimmed(set);
  if (settingsFile.Find(key.FileKey, value))
    return value;
  return {};
}

} // namespace

std::string UpdateServerSettingsFile(const TEnvironmentLookup &environment) {
  std::string folder;
  // XDG_CONFIG_HOME wins when it is set and non-empty, else HOME plus "/.config"; with neither,
  // the path is empty and no file is read.
  if (const char *config = environment("XDG_CONFIG_HOME"); config && *config)
    folder = config;
  else if (const char *home = environment("HOME"); home && *home)
    folder = std::string(home) + "/.config";
  else
    return {};
  return folder + "/Quorvel/Updater/updater.conf";
}

TUpdateServerSettings LoadUpdateServerSettings(const std::vector<std::string> &args,
                                               const TEnvironmentLookup &environment) {
  // Reports ignored settings files on standard error.
  return LoadUpdateServerSettings(args, environment, std::cerr);
}

TUpdateServerSettings LoadUpdateServerSettings(const std::vector<std::string> &args,
                                               const TEnvironmentLookup &environment, std::ostream &messages) {
  TSettingsFile settingsFile(UpdateServerSettingsFile(environment), messages);
  TUpdateServerSettings settings;
  settings.UpdateBaseUrl = Lookup(BaseUrlKey, args, environment, settingsFile);
  // A trailing slash is added so file names can be appended directly: ".../UpdateFirmware" becomes
  // ".../UpdateFirmware/".
  if (!settings.UpdateBaseUrl.empty() && settings.UpdateBaseUrl.back() != '/')
    settings.UpdateBaseUrl += '/';
  settings.CaFile = Lookup(CaFileKey, args, environment, settingsFile);
  return settings;
}
