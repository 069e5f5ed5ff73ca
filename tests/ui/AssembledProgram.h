#pragma once
// What the simulated driver's program memory must hold after an upload of a listing: the
// assembler's bytes of each instruction line, by line number from 0.
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "Commands.h"
#include "UnitProgramUpload.h"

inline std::map<uint16_t, std::vector<uint8_t>> AssembledProgram(const std::vector<std::string> &lines) {
  std::map<uint16_t, std::vector<uint8_t>> program;
  uint16_t next = 0;
  for (const std::string &line : lines) {
    uint8_t code = 0;
    if (!IsInstructionLine(line, code)) continue;
    TStrToPort bytes;
    EXPECT_EQ(AssembleILLine(InstructionPartOf(line), bytes), AsmOk) << line;
    program[next++] = bytes;
  }
  return program;
}
