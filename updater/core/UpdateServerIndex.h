#pragma once
// The update server's index "info.conf": comment removal, attribute readers and the lookup of
// the firmware element for a bootloader and hardware version.
//
// After comment removal the index is lines of nested elements:
//   <bootloader major=1 minor=0>
//     <hardware major=2 minor=1>
//       <firmware major=3 minor=7>
//         sublink="Tovi/fw_3_7.cbin" CRC32="1A2B3C4D"
//       </firmware>
//     </hardware>
//   </bootloader>
// Element names are matched in any letter case, attribute names link, sublink and CRC32 exactly.
#include <string>
#include <string_view>
#include <vector>

// Splits a downloaded body into lines; LF, CR LF and a lone CR each end a line.
std::vector<std::string> SplitIndexLines(std::string_view body);

// Removes every /* ... */ comment (also one that spans lines) and then the blanks at both
// ends of each line, and drops the lines that end up empty. A "*/" outside a comment is text.
void StripConfComments(std::vector<std::string> &lines);

// An unquoted integer attribute, name=value, the value ended by a blank or ">".
// False when the name is absent or the value is no decimal integer (optional sign).
bool ReadIntAttribute(std::string_view line, std::string_view name, int &value);

// A quoted text attribute, name="value". On success value is replaced; else it is unchanged.
bool ReadTextAttribute(std::string_view line, std::string_view name, std::string &value);

// The firmware version that FindFirmwareEntry read from the firmware element's opening line.
struct TIndexFirmwareVersion {
  bool Read = false;
  int Major = 0;
  int Minor = 0;
};

// Looks up bootloader (major, minor), in it hardware (major, minor), in it the first firmware
// element. Found: lines holds the firmware element's content (the lines between its opening and
// closing lines). Not found: lines is unchanged. firmware tells what was read either way.
bool FindFirmwareEntry(int bootloaderMajor, int bootloaderMinor, int hardwareMajor,
                       int hardwareMinor, TIndexFirmwareVersion &firmware,
                       std::vector<std::string> &lines);
