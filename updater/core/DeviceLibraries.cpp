/*
 * Opens the two device libraries with dlopen by absolute path and fills a local table with the
 * Portlyn function and the eight Tarvolink functions through dlsym. The caller's TDeviceLibraries
 * is written only after every lookup has succeeded, so on any failure it keeps its previous
 * contents. The first failure becomes the message of the result.
 */
#include "DeviceLibraries.h"

#include <dlfcn.h>
#include <system_error>

namespace {

std::string MissingFile(const char *name) {
  return std::string("File ") + name + " does not exist. The utility will be closed.";
}
std::string NotMatching(const char *name) {
  return std::string("The library ") + name + " does not match. The utility will be closed.";
}

// Loaded for the life of the process: never closed.
void *Load(const std::filesystem::path &file) {
  // A relative path is refused. If absolute() fails, base is empty and every joined path is
  // relative, so the result is "does not exist". RTLD_NOW resolves all symbols at load time, so a
  // library whose own dependencies are missing is also reported as missing.
  if (!file.is_absolute()) return nullptr;
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <class Fn> bool Find(void *library, const char *name, Fn &fn) {
  fn = reinterpret_cast<Fn>(::dlsym(library, name));
  return fn != nullptr;
}

} // namespace

TBindResult BindDeviceLibraries(const std::filesystem::path &folder, TDeviceLibraries &libraries) {
  std::error_code ec;
  const auto base = std::filesystem::absolute(folder, ec);
  void *portlyn = Load(base / PortlynFileName);
  if (!portlyn) return {false, MissingFile(PortlynFileName)};
  void *tarvolink = Load(base / TarvolinkFileName);
  if (!tarvolink) return {false, MissingFile(TarvolinkFileName)};

  TDeviceLibraries found;
  if (!Find(portlyn, "GetComDeviceList", found.Portlyn.GetComDeviceList)) return {false, NotMatching(PortlynFileName)};
  TTarvolink &t = found.Tarvolink;
  // The && chain stops at the first symbol that is not found, in the order written. Any miss gives
  // the same "does not match" message.
  const bool all = Find(tarvolink, "TLK_Open", t.Open) && Find(tarvolink, "TLK_Close", t.Close) &&
                   Find(tarvolink, "TLK_ReadDiscreteInputs", t.ReadDiscreteInputs) &&
                   Find(tarvolink, "TLK_WriteSingleCoil", t.WriteSingleCoil) &&
                   Find(tarvolink, "TLK_ReadInputRegisters", t.ReadInputRegisters) &&
                   Find(tarvolink, "TLK_WriteSingleRegister", t.WriteSingleRegister) &&
                   Find(tarvolink, "TLK_WriteMultipleRegisters", t.WriteMultipleRegisters) &&
                   Find(tarvolink, "TLK_GetErrorStatus", t.GetErrorStatus);
  if (!all) return {false, NotMatching(TarvolinkFileName)};
  libraries = found;
  return {true, {}};
}

std::filesystem::path ExecutableFolder() {
  std::error_code ec;
  // On Linux, /proc/self/exe is a link to the running binary. If it cannot be read, the function
  // returns an empty path.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}
