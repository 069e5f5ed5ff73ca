#pragma once
// Readable cells in the compiler tests' failure messages.
#include <ostream>
#include <string>
#include <vector>

#include "CompilationLDMtoIL.h"

inline void PrintTo(const TCell &cell, std::ostream *out) {
  *out << "(row " << cell.Row << ", column " << cell.Col << ")";
}

// A listing a line per instruction, tabs shown as blanks.
inline std::string ListingText(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    for (char ch : line) text += ch == '\t' ? ' ' : ch;
    text += '\n';
  }
  return text;
}
