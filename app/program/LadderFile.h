#pragma once
// The ladder-diagram file: two header lines with the grid size ("RawCount=", "ColCount="), one
// cell line for every cell whose layer 0 or text is not empty (R<row>C<col>="kinds"
// value="text" cmd="layer 1" lbl="layer 2";), and a last line "CR=" with the sum of all bytes
// before it. Lines end with CR LF, the last one with nothing. Texts are written byte for byte.
// Layers 3 and 4 are not stored.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LadderGrid.h"

// Refusals and questions of the reader.
inline constexpr std::string_view MsgLadderFileError = "File error: "; // + the file name

// The whole file for the grid: empty when the grid has no row or no column.
std::string LadderFileText(const ILadderGrid &grid);
// The sum of the byte values (0..255) as a 32-bit signed integer (wrapping).
int32_t LadderFileChecksum(std::string_view bytes);
// One cell line (without its line end). False, and the outputs as far as they were read, when
// the line does not follow the syntax or names a kind that is not in the cell-kind table; a
// row or column number beyond 32 bits does not parse either.
bool ParseLDCellLine(std::string_view line, int32_t &row, int32_t &col, std::string &cmd, std::string &lbl,
                     std::string &value, std::string &kinds);
// The lines of a text file: CR LF, LF and a lone CR each end a line; a final line end makes
// no empty entry; bytes are kept as they are.
std::vector<std::string> SplitLadderFileLines(std::string_view bytes);

enum class TLadderLoadResult {
  Loaded,      // the diagram was replaced (cell lines the user skipped aside)
  NothingDone, // a header line shorter than 10 characters: no message, no change
  BadFile,     // "File error: " + name was shown; the diagram is unchanged
  Cancelled,   // the user stopped at a cell line that does not load; the diagram is unchanged
};

// The question for a cell line that does not load: "Line 2 error: <line>! Continue?". True
// (OK) goes on with the next line, false (Cancel) ends the load and leaves the diagram as it
// was before.
using TAskContinue = std::function<bool(const std::string &question)>;

// The question quotes at most this many characters of the line, then "...": a message box
// would take seconds to lay out a line of a megabyte.
inline constexpr std::size_t MaxQuotedLineCharacters = 200;
// "Line " + index (from 0) + " error: " + the line, cut as above, + "! Continue?".
std::string BadCellLineQuestion(std::size_t index, std::string_view line);

// Replaces the diagram with the file's content (bytes as read), or shows "File error: " +
// fileName through the grid and changes nothing. A loaded diagram gets the header's size
// (2 to 30 columns beyond the margins, at most MaxLadderFileRows rows; anything else is a bad
// file), rows 49 high, columns 2.. as wide as the first ladder column was, and the rail in
// every row. The window then resets its zoom (SetLadderScale(0)) and its zoom limits.
TLadderLoadResult LoadLadderText(ILadderGrid &grid, std::string_view bytes, const std::string &fileName,
                                 const TAskContinue &askContinue);
inline constexpr int MaxLadderFileRows = 10000;

// A ladder file is a regular file of at most this size, ample for any diagram the editor
// makes; a pipe, a device or a larger file is a bad file, refused unread.
inline constexpr std::uintmax_t MaxLadderFileSize = 64 * 1024 * 1024;

// Reads the file (without ever blocking on it) and loads it; a file that cannot be read is a
// bad file.
TLadderLoadResult LoadLadderFile(ILadderGrid &grid, const std::filesystem::path &path, const TAskContinue &askContinue);

// Writes the diagram whole (WriteWholeFile): a failed save leaves an old file whole, a file
// that is replaced keeps its permission bits, a symbolic link keeps leading to the saved
// file. False with "Cannot write " + path + ": " + the reason when the file cannot be written;
// true and nothing written when the grid has no row or no column.
bool SaveLadderFile(const ILadderGrid &grid, const std::filesystem::path &path, std::string &error);
