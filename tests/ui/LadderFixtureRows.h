#pragma once
// Expected ladder pictures written rung by rung: the two margins and the label column first,
// then the ladder cells from the first ladder column, padded with empty cells.
#include <string>
#include <vector>

namespace laddertest {

// One row: ladder cells from column 3 on, in the picture's cell syntax ("B,LD X0", "-").
inline std::string Rung(const std::vector<std::string> &cells, int cols = 15, const std::string &label = ".") {
  std::string row = ".|.|" + label;
  for (int c = 3; c < cols; ++c) {
    const auto i = static_cast<std::size_t>(c - 3);
    row += "|" + (i < cells.size() ? cells[i] : std::string("."));
  }
  return row + "\n";
}

// A row that holds only its rail.
inline std::string Rail(int cols = 15) { return Rung({"B"}, cols); }

inline std::string Rows(const std::vector<std::string> &rows) {
  std::string picture;
  for (const std::string &row : rows) picture += row;
  return picture;
}

} // namespace laddertest
