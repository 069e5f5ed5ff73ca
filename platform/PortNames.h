#pragma once
// Port numbers 1..256 are the identity of a serial port. The device of port n is the target
// of the link "COM<n>" in the port folder when there is one; otherwise /dev/ttyS(n-1) for
// 1..64, /dev/ttyUSB(n-65) for 65..128, /dev/ttyACM(n-129) for 129..192; 193..256 only a link.
#include <filesystem>
#include <string>

inline constexpr int FirstPortNumber = 1;
inline constexpr int LastPortNumber = 256;

// The port folder: $TVK_PORTS_DIR, else Quorvel/TVK_Program_Modbus/ports/ under the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path PortsFolder();
// The user's configuration folder of the application: <config>/Quorvel/TVK_Program_Modbus.
std::filesystem::path AppConfigFolder();
// The device path of port n, empty when n has none.
std::string PortDevicePath(int portNumber);
std::string PortDevicePath(int portNumber, const std::filesystem::path &portsFolder);
// The port number whose device path (as PortDevicePath gives it) is path; 0 when none is.
int PortNumberOfPath(const std::string &path);
int PortNumberOfPath(const std::string &path, const std::filesystem::path &portsFolder);
