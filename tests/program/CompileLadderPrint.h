#pragma once
// Readable cells in the compiler tests' failure messages.
#include <ostream>

#include "CompilationLDMtoIL.h"

inline void PrintTo(const TCell &cell, std::ostream *out) {
  *out << "(row " << cell.Row << ", column " << cell.Col << ")";
}
