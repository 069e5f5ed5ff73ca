#pragma once
// The window side of the program read-back: what the read-back thread has the main thread show
// on the instruction-list page. The main window implements it; tests record the calls.
#include <string>
#include <vector>

// What ShowReadProgram puts on the instruction-list page, built from the read-back state.
struct TReadProgramListing {
  std::vector<std::string> Listing; // appended to the listing, in order
  bool ClearValues = false;         // debug mode: the values column is replaced ...
  std::vector<std::string> Values;  // ... by these lines, then the totals' " " lines follow
  bool DebugImpossible = false;     // debug mode, but the counts differ: debugging goes off
  bool StartDebugging = false;      // debug mode and every instruction read: the debug layout
};

// The window side of the read-back; every call runs on the main thread.
class IReadBackView {
public:
  virtual ~IReadBackView() = default;
  // The reading state: true shows the "Program is reading" panel, greys and disables the
  // listing and the tool bar; false hides the panel and restores them.
  virtual void ShowReadingState(bool reading) = 0;
  // A result's comment line.
  virtual void AppendListingLine(const std::string &line) = 0;
  virtual void ShowReadProgram(const TReadProgramListing &listing) = 0;
  // "Commands: n".
  virtual void SetProgramReadingCounter(int count) = 0;
  // The main page control while the thread runs.
  virtual void SetPageControlEnabled(bool enabled) = 0;
  // The thread has ended: deferred work (the instruction-table rebuild, debug mode off when
  // the debug layout was not reached).
  virtual void ReadBackEnded() = 0;
  // The debugger's debug mode.
  virtual bool DebugModeOn() = 0;
};

