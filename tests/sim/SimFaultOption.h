#pragma once
// The simulated driver's fault switches as command-line text, so that tvk-sim (and with it
// the real application) can be tried against them:
//
//   KIND[,address=A][,function=F][,skip=N][,times=N][,delay=MS][,code=C][,garbage=TEXT][,after-repeat=0|1]
//
// KIND: no-answer, late, wrong-slave, wrong-function, wrong-address, exception, bad-lrc,
// lower-case, short-reply, split-reply, garbage-before, two-frames. Numbers are decimal or
// hexadecimal with "0x". times=-1 hits every matching request (the default is the first one).
// Example: late,address=0x8003,delay=200,times=-1 answers every firmware-version read 200 ms late.
#include <optional>
#include <string>
#include <vector>

#include "SimDriver.h"

// The fault the text describes; nothing (and error says why) when it is not one.
std::optional<TSimFault> ParseSimFault(const std::string &text, std::string &error);
// The names of the kinds, in the order above.
const std::vector<std::string> &SimFaultKindNames();
