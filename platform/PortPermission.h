#pragma once
// The words to the user about a serial port whose device is there but may not be opened for
// lack of permission (on Linux a USB adapter belongs to a group such as dialout): the port, its
// device, and the group to join. The application and the updater say it alike. Plain C++.
#include <string>

// The device the path leads to through links (a port folder's COM<n> to /dev/ttyUSB0); the
// path itself where it leads nowhere.
std::string DeviceOfPath(const std::string &path);

// The group to join to open the device at path (through links): the group owning it, by name
// (by number where the system has none), when that group may read and write the device; empty
// when it may not (joining it would not help) or the device cannot be looked at.
std::string DeviceAccessGroup(const std::string &path);

// "COM65 (/dev/ttyUSB0): permission denied; add your user to the group dialout and log in
// again"; without a group to join only the part before the semicolon; without a port number
// (0) the device alone before the colon.
std::string PortPermissionText(int portNumber, const std::string &devicePath, const std::string &group);

// The line for the port whose path (a port folder's link or a device) may not be opened: its
// port number where it has one (PortNames.h), the device it leads to, the device's group.
std::string PortPermissionLine(const std::string &path);
