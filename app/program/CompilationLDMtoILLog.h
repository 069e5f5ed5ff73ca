#pragma once
// The compiler's trace, "debug.log": lines ending in CR LF, appended to the file in the log
// folder. Writes are buffered and go out in large pieces; a file that cannot be written
// switches the trace off for the rest of the compilation and never stops it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct TBlock;
struct TMPS;
struct TMRDCell;

inline constexpr std::string_view DebugLogFileName = "debug.log";

class TCompileDebugLog {
public:
  TCompileDebugLog() = default; // writes nothing
  // Appends to folder/"debug.log" (the folder is created when missing); writes nothing when
  // not enabled or the folder is empty.
  explicit TCompileDebugLog(std::filesystem::path folder, bool enabled = true);
  ~TCompileDebugLog();
  TCompileDebugLog(const TCompileDebugLog &) = delete;
  TCompileDebugLog &operator=(const TCompileDebugLog &) = delete;

  bool Enabled() const { return Enabled_; }
  // Appends the line and CR LF (a text of several lines as it stands).
  void Add(std::string_view line);
  // Writes what is buffered; false when the file could not be written (the log is then off).
  bool Flush();

  // The compile command's start of a compilation: folder/"debug.log" created anew with the
  // single line "Compilation start". False when the file cannot be written.
  static bool Restart(const std::filesystem::path &folder);

private:
  std::filesystem::path Path_;
  std::string Buffer_;
  bool Enabled_ = false;
};

// "btUNDEF" ... "btMRD"; "bt???" for any other value.
std::string BlockTypeName(uint8_t type);
// The block text: "BlockInfo: block[BI]:", its cells, Join, type, elements and finished mark,
// lines joined by CR LF and ending in an empty line.
std::string FormatBlockInfo(const TBlock &block);
// "    MRD[mps][cell]: row=r  col=c; active ; completed ; open ".
std::string FormatMRDInfo(int mpsIndex, const TMRDCell &cell);
// The branch point with all its branch lines.
std::string FormatMPSInfo(const TMPS &mps);
