#pragma once
// The COM-port scan: a thread that tries ports 1..256 every few seconds and has the port list
// of the main window refreshed on the main thread whenever the ports found change. The port
// the application holds open is listed without being probed. Plain C++: the window hands it
// the refresh as a function.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Event.h"

class IMainThreadDispatch;

// Tries to open port n (its device through the port folder) read-write and exclusively, and
// closes it again. True when it opened.
bool ProbeComPort(int portNumber);

// The numbers of the ports present, 1..256 in order: every port that opens, and skip (the
// port the application holds open) without probing it; -1 probes all. Stops early, with what it
// found so far, once stop returns true.
std::vector<int> ScanComPorts(int skip, const std::function<bool(int)> &probe,
                              const std::function<bool()> &stop = {});

class TRenewComPortList {
public:
  // updatePortCombo runs on the main thread with the new list (UpdatePortCombo).
  using TUpdatePortCombo = std::function<void(const std::vector<int> &listedPorts)>;

  TRenewComPortList(IMainThreadDispatch &dispatch, TUpdatePortCombo updatePortCombo);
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
