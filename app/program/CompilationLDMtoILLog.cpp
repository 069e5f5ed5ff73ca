/*
 * Implements the compiler's buffered trace and the text formatters for blocks and branch points.
 * Add appends a line and CR LF to an in-memory buffer and calls Flush once it reaches 256 KiB.
 * Flush, also run by the destructor, appends the buffer to the file and switches the log off for
 * the rest of the object's life when the write fails. Restart needs no instance: it truncates the
 * file for a new compilation. The Format functions build texts of several lines joined by CR LF,
 * which Add writes as one entry.
 */
#include "CompilationLDMtoILLog.h"

#include <fstream>
#include <system_error>

#include "CompilationLDMtoIL.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::size_t FlushSize = 256 * 1024;

const char *TrueFalse(bool value) { return value ? "true" : "false"; }

} // namespace

// An empty folder disables the log, so the bare file name that Path_ then holds is never written.
TCompileDebugLog::TCompileDebugLog(fs::path folder, bool enabled)
    : Path_(folder / DebugLogFileName), Enabled_(enabled && !folder.empty()) {}

TCompileDebugLog::~TCompileDebugLog() { Flush(); }

void TCompileDebugLog::Add(std::string_view line) {
  if (!Enabled_) return;
  Buffer_.append(line);
  Buffer_.append(LineEnd);
  if (Buffer_.size() >= FlushSize) Flush();
}

bool TCompileDebugLog::Flush() {
  if (!Enabled_) return false;
  if (Buffer_.empty()) return true;
  std::error_code error;
  // The error_code overload keeps a failure to create the folder from throwing; the open below
  // then fails and switches the log off.
  fs::create_directories(Path_.parent_path(), error);
  std::ofstream file(Path_, std::ios::binary | std::ios::app);
  if (file) file.write(Buffer_.data(), static_cast<std::streamsize>(Buffer_.size()));
  if (file) file.close();
  // The buffer is cleared even after a failed write, so unwritten text is not kept for a later
  // attempt.
  Buffer_.clear();
  if (!file) Enabled_ = false;
  return Enabled_;
}

bool TCompileDebugLog::Restart(const fs::path &folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  std::ofstream file(folder / DebugLogFileName, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file << "Compilation start" << LineEnd;
  file.close();
  // The stream state after close tells whether the header line reached the file.
  return static_cast<bool>(file);
}

std::string BlockTypeName(uint8_t type) {
  static constexpr const char *Names[] = {"btUNDEF", "btApply", "btOR", "btORB", "btAND", "btLD", "btMRD"};
  return type < std::size(Names) ? Names[type] : "bt???";
}

std::string FormatBlockInfo(const TBlock &block) {
  std::string text = "BlockInfo: block[" + std::to_string(block.BI) + "]:";
  // Each part is preceded by CR LF, so the header stays on the first line and the final empty part
  // ends the text in CR LF.
  const auto line = [&text](const std::string &part) {
    text += LineEnd;
    text += part;
  };
  line(" StartCell r" + std::to_string(block.StartCell.Row) + " c" + std::to_string(block.StartCell.Col));
  line(" EndCell r" + std::to_string(block.EndCell.Row) + " c" + std::to_string(block.EndCell.Col));
  line(" Join " + std::to_string(block.Join));
  line(" BlockType = " + BlockTypeName(block.BlockType));
  for (std::size_t i = 0; i < block.Elements.size(); ++i)
    line(" Elem[" + std::to_string(i) + "] = " + block.Elements[i]);
  line(std::string(" finished = ") + TrueFalse(block.Finished));
  line("");
  return text;
}

std::string FormatMRDInfo(int mpsIndex, const TMRDCell &cell) {
  return "    MRD[" + std::to_string(mpsIndex) + "][" + std::to_string(cell.Index) + "]: row=" +
         std::to_string(cell.Row) + "  col=" + std::to_string(cell.Col) +
         (cell.Active ? "; active " : "; not active ") + (cell.Completed ? "; completed " : "; not completed ") +
         (cell.Open ? "; open " : "; not open ");
}

std::string FormatMPSInfo(const TMPS &mps) {
  std::string text = "MPSInfo: MPS[" + std::to_string(mps.Index) + "]: ";
  const auto line = [&text](const std::string &part) {
    text += LineEnd;
    text += part;
  };
  line(std::string(" active = ") + TrueFalse(mps.AllActive()));
  line(std::string(" assembled = ") + TrueFalse(mps.Assembled));
  line(std::string(" completed = ") + TrueFalse(mps.AllCompleted()));
  for (const TMRDCell &cell : mps.MRDCells) line(FormatMRDInfo(mps.Index, cell));
  line("");
  return text;
}
