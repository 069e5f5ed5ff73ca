#pragma once
// The program's main block: the main window, then the communication log window, then the
// message loop. No command line, no single-instance check.
#include <functional>

// Runs the application and returns its exit code. applicationCreated, when given, runs once
// the application object exists and before any window is made (the start-up benchmark watches
// the windows from there).
int RunMainBlock(int argc, char **argv, const std::function<void()> &applicationCreated = {});
