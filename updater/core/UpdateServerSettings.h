#pragma once
// Where the update server is: the base address of its "/UpdateFirmware/" folder and the CA
// certificates to trust. No address is built into the program; each value comes from, first
// found wins:
//   1. the command line: --update-url URL, --update-ca-file FILE (or --name=value);
//   2. the environment: TVK_UPDATE_URL, TVK_UPDATE_CA_FILE;
//   3. the settings file "updater.conf" in Quorvel/Updater/ under the user's configuration
//      folder ($XDG_CONFIG_HOME, else ~/.config), lines UpdateBaseUrl=URL and UpdateCaFile=FILE
//      ("#" starts a comment line).
// The settings file names the server and the certificates trusted for it, so it is read only
// when it is a regular file of at most 64 KiB that the user owns and no other user can write;
// any other is ignored with a message (a missing one silently).
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "UpdateServerClient.h"

struct TUpdateServerSettings {
  std::string UpdateBaseUrl; // empty: no update server is configured; else ends with "/"
  std::string CaFile;        // empty: the system's certificate store
  THttpLimits Limits;        // how long a request waits for a silent or stalled server

  bool Configured() const { return !UpdateBaseUrl.empty(); }
};

using TEnvironmentLookup = std::function<const char *(const char *name)>;

// The settings file's path for the given environment.
std::string UpdateServerSettingsFile(const TEnvironmentLookup &environment);

inline constexpr std::int64_t MaxSettingsFileBytes = 64 * 1024;

// args are the program's arguments without the program name. Why a settings file is ignored
// goes to messages (standard error in the first form).
TUpdateServerSettings LoadUpdateServerSettings(const std::vector<std::string> &args,
                                               const TEnvironmentLookup &environment);
TUpdateServerSettings LoadUpdateServerSettings(const std::vector<std::string> &args,
                                               const TEnvironmentLookup &environment, std::ostream &messages);
