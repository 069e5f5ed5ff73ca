#pragma once
// tvk-sim's usage: every option of the simulated driver and of the simulated bootloader, as
// --help prints it (on standard output, exit code 0) and a wrong command line (on standard
// error, exit code 2).
#include <string>

const std::string &SimUsageText();
// Whether the command line asks for the usage (--help or -h anywhere on it).
bool SimHelpAsked(int argc, char **argv);
