/*
 * Maps each update fault to the captions and texts of its error box, with separate wording for the
 * local-file worker and the download worker. The table holds one row per fault. A row whose
 * download caption or text is empty uses the file worker's wording for the download worker too.
 * FaultCaption and FaultText choose the wording by worker, and FaultText also puts the device's
 * error code into the E050 text. The captions of a row can carry different numbers for the two
 * workers; E008, for example, is "Error E008" for the local-file worker and "Error E068" for the
 * download worker.
 */
#include "UpdateMessages.h"

#include <array>
#include <cstdio>

namespace {

using F = TUpdateFault;
// clang-format off
const std::array<TUpdateFaultMessage, 47> Messages{{
  {F::E005, "Error E005", "", "The bootloader version is incompatible.\r\nCannot continue.", ""},
  {F::E006, "Access error E006", "", "Failed to get the bootloader software version.\r\nCannot continue.", ""},
  {F::E007, "Timeout error E007", "", "Failed to get bootloader software version.\r\nCannot continue.", ""},
  {F::E008, "Error E008", "Error E068", "The device cannot be rebooted.\r\nIt is impossible to continue.", ""},
  {F::E009, "Access error E009", "Access error E069", "No access to the device rebooting object.\r\nIt is impossible to continue.", ""},
  {F::E010, "Timeout error E010", "Timeout error E070", "Failed to reboot.\r\nIt is impossible to continue.", ""},
  {F::E011, "Error E011", "Error E071", "Failed to enter BOOT mode.\r\nIt is impossible to continue.", "Failed to enter the BOOT mode.\r\nIt is impossible to continue."},
  {F::E012, "Access error  E012", "Access error E072", "No access to device BOOT control object.\r\nIt is impossible to continue.", "No access to the BOOT control object of the device.\r\nIt is impossible to continue."},
  {F::E013, "Timeout error E013", "Timeout error E073", "Failed to enter upload mode.\r\nIt is impossible to continue.", "Failed to enter the downloading mode \r\nIt is impossible to continue."},
  {F::E014, "Access error E014", "Access error E074", "No access to the device BOOT status object.\r\nIt is impossible to continue.", "No access to thedevice BOOT status object.\r\nIt is impossible to continue."},
  {F::E015, "Timeout error E015", "Timeout error E075", "Failed to get current device status.\r\nIt is impossible to continue.", ""},
  {F::E016, "Error E016", "Error E076", "The hardware version does not match the firmware file.\r\nIt is impossible to continue.", ""},
  {F::E017, "Access error E017", "", "No access to hardware and software version objects.\r\nIt is impossible to continue.", ""},
  {F::E018, "Timeout error E018", "", "Failed to get current device software version.", ""},
  {F::E019, "Error E019", "Error E077", "Failed to allocate memory for signature.\r\nIt is impossible to continue.", ""},
  {F::E020, "Error E020", "Error E078", "Device does not allow recording.\r\nIt is impossible to continue.", "The device does not allow recording.\r\nIt is impossible to continue."},
  {F::E021, "Access error E021", "Access error E079", "No access to the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E022, "Timeout error E022", "Timeout error E080", "No response to setting the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E023, "Access error E023", "Access error E081", "No access to setting data size.\r\nIt is impossible to continue.", ""},
  {F::E024, "Timeout error E024", "Timeout error E082", "No response to setting data size.\r\nIt is impossible to continue.", ""},
  {F::E025, "Access error E025", "Access error E083", "No access to the signature download flag.\r\nIt is impossible to continue.", ""},
  {F::E026, "Timeout error E026", "Timeout error E084", "There is no response to setting of the signature part of the download.\r\nIt is impossible to continue.", "No response to setting the signature part of the download.\r\nIt is impossible to continue."},
  {F::E027, "Access error E027", "Access error E085", "No access to write signature.\r\nIt is impossible to continue.", "No access to write the signature.\r\nIt is impossible to continue."},
  {F::E028, "Timeout error E028", "Timeout error E086", "No response to the received firmware signature.\r\nIt is impossible to continue.", ""},
  {F::E029, "Cycle requests error E029", "Cycle requests error E087", "The device did not switch to the BOOT mode.", ""},
  {F::E030, "Access error E030", "Access error E088", "No access to the mark of the encrypted part of the download.\r\nIt is impossible to continue.", "There is no access to the mark of the encrypted part of the download.\r\nIt is impossible to continue."},
  {F::E031, "Timeout error E031", "Timeout error E089", "No response to setting the encrypted part of the download.\r\nIt is impossible to continue.", ""},
  {F::E032, "Error E032", "Error E090", "The file structure is incorrect.\r\nIt is impossible to continue.", ""},
  {F::E033, "Access error E033", "Access error E091", "The device refused to receive the next data part.\r\nIt is impossible to continue.", ""},
  {F::E034, "Timeout error E034", "Timeout error E092", "The next data part was not accepted by the device.\r\nIt is impossible to continue.", ""},
  {F::E035, "Error E035", "Error E093", "Unexpected file ending.\r\nIt is impossible to continue.", ""},
  {F::E036, "Access error E036", "Access error E094", "No access to the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E037, "Timeout error E037", "Timeout error E095", "No response to setting the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E038, "Access error E038", "Access error E096", "No access to setting data size.\r\nIt is impossible to continue.", ""},
  {F::E039, "Timeout error E039", "Timeout error E097", "No response to setting data size.\r\nIt is impossible to continue.", ""},
  {F::E040, "Error E040", "", "Failed to determine the size of the encrypted section.\r\nIt is impossible to continue.", ""},
  {F::E042, "Access error E042", "Access error E099", "No access to the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E043, "Timeout error E043", "Timeout error E100", "No response to setting the data ready flag.\r\nIt is impossible to continue.", ""},
  {F::E044, "Access error E044", "Access error E101", "No access to the data modification command.\r\nIt is impossible to continue.", "No access to the data modification command \r\nIt is impossible to continue."},
  {F::E045, "Timeout error E045", "Timeout error E102", "Failed to send the data modification command.\r\nIt is impossible to continue.", ""},
  {F::E046, "Error E046", "Error E103", "Failed to reboot the device.\r\nIt is impossible to continue.", ""},
  {F::E047, "Access error E047", "Access error E104", "No access to the device rebooting object.\r\nIt is impossible to continue.", ""},
  {F::E048, "Timeout error E048", "Timeout error E105", "Failed to reboot.\r\nIt is impossible to continue.", ""},
  {F::E049, "Error E049", "Error E049", "No data, whether the downloaded signature is correct.\r\nIt is impossible to continue.", ""},
  {F::E050, "Error E050", "Error E050", "An error occurred while writing the signature (code: 0x%04X)\r\nIt is impossible to continue.", ""},
  {F::E051, "Access error E051", "Access error E051", "No access to the error register.\r\nIt is impossible to continue.", ""},
  {F::E052, "Timeout error E052", "Timeout error E052", "Failed to get the error code while writing the signature.\r\nIt is impossible to continue.", ""},
}};
// clang-format on

} // namespace

// This is a linear search over the rows. A fault with no row gets the first row, the one for E005,
// rather than failing.
const TUpdateFaultMessage &UpdateFaultMessage(TUpdateFault fault) {
  for (const auto &m : Messages)
    if (m.Fault == fault) return m;
  return Messages.front();
}

// The download caption is used only when the worker is Download and the row has one. E008 for the
// download worker gives "Error E068", while E005 for it gives "Error E005", because its download
// caption is empty.
std::string FaultCaption(TUpdateFault fault, TUpdateWorker worker) {
  const auto &m = UpdateFaultMessage(fault);
  return std::string(worker == TUpdateWorker::Download && !m.DownloadCaption.empty() ? m.DownloadCaption
                                                                                       : m.FileCaption);
}

std::string FaultText(TUpdateFault fault, TUpdateWorker worker, unsigned code) {
  const auto &m = UpdateFaultMessage(fault);
  // Most rows have an empty download text, so both workers see the same sentence. E011 is one of
  // the rows that gives the download worker its own wording.
  std::string text(worker == TUpdateWorker::Download && !m.DownloadText.empty() ? m.DownloadText : m.FileText);
  // Only E050 carries a code. Its text keeps a literal "%04X" mark, which is replaced with the
  // formatted code here rather than passed to a format call.
  if (fault == TUpdateFault::E050) {
    char hex[8];
    // The code is masked to 16 bits and written as four uppercase hex digits. 0x1A2B gives "1A2B",
    // and 0x12345 gives "2345". The 8-byte buffer holds the four digits and the terminating null.
    std::snprintf(hex, sizeof hex, "%04X", code & 0xFFFF);
    // The four characters of the mark are replaced in place, so the text around them is unchanged.
    text.replace(text.find("%04X"), 4, hex);
  }
  return text;
}
