#pragma once
// What the main window needs at start-up that no control does: the four model descriptions and
// the serial ports present. Both take a while (the instruction tables, a probe of every port)
// and need no window, so a thread of their own prepares them while the window builds its
// controls; the window takes them where it used to make them.
//   TStartUpPreparation preparation(notice);  // starts the thread
//   ... build the controls ...
//   TStartUpData data = preparation.Take();   // waits for it; rethrows what it threw
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "UnitDeviceDesc.h"

class TPortPermissionNotice;

struct TStartUpData {
  std::unique_ptr<TDeviceDescriptions> DeviceDescriptions; // loaded
  std::vector<int> PortsPresent;                           // 1..256 in order, as a scan finds them
};

class TStartUpPreparation {
public:
  // notice hears of the ports the user may not open; it must outlive the thread.
  explicit TStartUpPreparation(TPortPermissionNotice &notice);
  // Joins the thread when nobody took the data.
  ~TStartUpPreparation();
  TStartUpPreparation(const TStartUpPreparation &) = delete;
  TStartUpPreparation &operator=(const TStartUpPreparation &) = delete;

  // Once only: waits for the thread and hands its data over.
  TStartUpData Take();

private:
  TStartUpData Data_;
  std::exception_ptr Failure_;
  std::thread Worker_; // last: started once the members above exist
};
