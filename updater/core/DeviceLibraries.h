#pragma once
// The two device libraries of the updater, loaded by absolute path from one folder (the
// executable's own) and looked up in a fixed order; they stay loaded until the process ends.
#include <filesystem>
#include <string>

#include "Portlyn.h"
#include "Tarvolink.h"

inline constexpr const char *PortlynFileName = "libportlyn.so";
inline constexpr const char *TarvolinkFileName = "libtarvolink.so";

// The eight Tarvolink operations.
struct TTarvolink {
  decltype(&TLK_Open) Open = nullptr;
  decltype(&TLK_Close) Close = nullptr;
  decltype(&TLK_ReadDiscreteInputs) ReadDiscreteInputs = nullptr;
  decltype(&TLK_WriteSingleCoil) WriteSingleCoil = nullptr;
  decltype(&TLK_ReadInputRegisters) ReadInputRegisters = nullptr;
  decltype(&TLK_WriteSingleRegister) WriteSingleRegister = nullptr;
  decltype(&TLK_WriteMultipleRegisters) WriteMultipleRegisters = nullptr;
  decltype(&TLK_GetErrorStatus) GetErrorStatus = nullptr;
};

struct TPortlyn {
  decltype(&::GetComDeviceList) GetComDeviceList = nullptr;
};

struct TDeviceLibraries {
  TTarvolink Tarvolink;
  TPortlyn Portlyn;
};

struct TBindResult {
  bool Ok = false;
  std::string Message; // the message box text when not Ok (caption "Error")
};

// Loads libportlyn.so, then libtarvolink.so, then looks up GetComDeviceList and the eight
// Tarvolink operations in their order; the first failure gives its message:
//   "File libportlyn.so does not exist. The utility will be closed."
//   "File libtarvolink.so does not exist. The utility will be closed."
//   "The library libportlyn.so does not match. The utility will be closed."
//   "The library libtarvolink.so does not match. The utility will be closed."
TBindResult BindDeviceLibraries(const std::filesystem::path &folder, TDeviceLibraries &libraries);

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// The exit code of a fatal end (a missing or wrong library, a lost link).
inline constexpr int FatalExitCode = 1;
