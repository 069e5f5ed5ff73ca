#pragma once
// The COM-port scan: a thread that tries ports 1..256 every few seconds and has the port list
// of the main window refreshed on the main thread whenever the ports found change. The port
// the application holds open is listed without being probed. Plain C++: the window hands it
// the refresh as a function.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Event.h"

class IMainThreadDispatch;
class TPortPermissionNotice;

// Opens the device at path as the serial port opens it (read-write, exclusively) and closes it
// again: 0 when it opened, else why not (TSerialDevice::OpenError).
int TryOpenDevice(const std::string &path);
using TTryOpenDevice = std::function<int(const std::string &path)>;

// Tries to open port n (its device through the port folder) and closes it again. True when it
// opened. A device that is there but may not be opened for lack of permission is reported to
// notice, when one is given; a missing or busy one is not.
bool ProbeComPort(int portNumber, TPortPermissionNotice *notice = nullptr,
                  const TTryOpenDevice &tryOpen = TryOpenDevice);

// The numbers of the ports present, 1..256 in order: every port that opens, and skip (the
// port the application holds open) without probing it; -1 probes all. Stops early, with what it
// found so far, once stop returns true.
std::vector<int> ScanComPorts(int skip, const std::function<bool(int)> &probe,
                              const std::function<bool()> &stop = {});

class TRenewComPortList {
public:
  // updatePortCombo runs on the main thread with the new list (UpdatePortCombo).
  using TUpdatePortCombo = std::function<void(const std::vector<int> &listedPorts)>;

  // notice hears of the ports the user may not open; it must outlive the thread.
  TRenewComPortList(IMainThreadDispatch &dispatch, TUpdatePortCombo updatePortCombo,
                    TPortPermissionNotice &notice);
  // Terminates and joins the thread.
  ~TRenewComPortList();
  TRenewComPortList(const TRenewComPortList &) = delete;
  TRenewComPortList &operator=(const TRenewComPortList &) = delete;

  void Start();
  // Asks the loop to end; a scan stops before its next probe, a pause ends at once.
  void Terminate();
  bool Terminated() const { return Terminated_.load(); }
  // Waits for the thread to end (never from the thread itself).
  void Join();

  // The port the application holds open, -1 when none (written by the main thread).
  std::atomic<int> CurrentPort{-1};
  // Set while the main window opens a port: the list is not refreshed meanwhile.
  std::atomic<bool> Paused{false};

  // Held around every probe of the scan; the main window holds it while it opens its port and
  // while it probes, so that a probe never keeps a port busy that the user is connecting to.
  std::mutex &ProbeLock() { return ProbeLock_; }

  // The ports found by the last complete scan and the ports last put into the list.
  std::vector<int> FoundPorts() const;
  std::vector<int> ListedPorts() const;

  // Pause between scans (5000 ms); takes effect at the next pause.
  void SetScanInterval(int milliseconds) { ScanInterval_.store(milliseconds); }
  int ScanInterval() const { return ScanInterval_.load(); }
  // Number of scans completed so far.
  unsigned ScanCount() const { return ScanCount_.load(); }
  // Ends the current pause: the next scan starts at once.
  void ScanNow() { Wake_.Set(); }

private:
  void Execute();
  void ScanOnce();
  void UpdatePortCombo();

  IMainThreadDispatch &Dispatch_;
  TUpdatePortCombo UpdatePortCombo_;
  TPortPermissionNotice &Notice_;
  std::mutex ProbeLock_;
  mutable std::mutex ListLock_;
  std::vector<int> FoundPorts_;
  std::vector<int> ListedPorts_;
  std::atomic<int> ScanInterval_{5000};
  std::atomic<unsigned> ScanCount_{0};
  std::atomic<bool> Terminated_{false};
  TEvent Wake_;
  std::thread Thread_;
};
