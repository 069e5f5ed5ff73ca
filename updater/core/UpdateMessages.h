#pragma once
// The error boxes of the bootloader sequence: each fault has a caption and a text for the
// local-file worker and for the download worker (a few steps only the file worker has).
#include <string>
#include <string_view>

// Named by the code the local-file worker shows.
enum class TUpdateFault {
  E005, E006, E007, E008, E009, E010, E011, E012, E013, E014, E015, E016, E017, E018, E019, E020,
  E021, E022, E023, E024, E025, E026, E027, E028, E029, E030, E031, E032, E033, E034, E035, E036,
  E037, E038, E039, E040, E042, E043, E044, E045, E046, E047, E048, E049, E050, E051, E052,
};

// Which worker runs the sequence: the column its captions and texts come from.
enum class TUpdateWorker { LocalFile, Download };

struct TUpdateFaultMessage {
  TUpdateFault Fault;
  std::string_view FileCaption;
  std::string_view DownloadCaption; // empty where the download worker has no such step
  std::string_view FileText;
  std::string_view DownloadText; // empty: the same as FileText
};

const TUpdateFaultMessage &UpdateFaultMessage(TUpdateFault fault);
std::string FaultCaption(TUpdateFault fault, TUpdateWorker worker);
// The text; E050's carries the bootloader's code as 4 upper-case hexadecimal digits.
std::string FaultText(TUpdateFault fault, TUpdateWorker worker, unsigned code = 0);
