#include "UnitRenewComPortList.h"

#include <cerrno>

#include "MainThreadDispatch.h"
#include "PortNames.h"
#include "PortPermissionNotice.h"
#include "SerialDevice.h"

int TryOpenDevice(const std::string &path) {
  // Non-blocking and exclusive: a probe never waits for a carrier and never shares a port.
  TSerialDevice device;
  if (!device.Open(path)) return device.OpenError();
  device.Close();
  return 0;
}

bool ProbeComPort(int portNumber, TPortPermissionNotice *notice, const TTryOpenDevice &tryOpen) {
  const std::string path = PortDevicePath(portNumber);
  if (path.empty()) return false;
  const int error = tryOpen(path);
  // The user may be let in (a group to join); a port held by another program says nothing.
  if ((error == EACCES || error == EPERM) && notice) notice->Report(portNumber, path);
  return error == 0;
}

std::vector<int> ScanComPorts(int skip, const std::function<bool(int)> &probe, const std::function<bool()> &stop) {
  std::vector<int> found;
  for (int n = FirstPortNumber; n <= LastPortNumber; ++n) {
    if (stop && stop()) break;
    // The application's own port cannot be opened a second time; it is present.
    if (n == skip || probe(n)) found.push_back(n);
  }
  return found;
}

TRenewComPortList::TRenewComPortList(IMainThreadDispatch &dispatch, TUpdatePortCombo updatePortCombo,
                                     TPortPermissionNotice &notice)
    : Dispatch_(dispatch), UpdatePortCombo_(std::move(updatePortCombo)), Notice_(notice) {}

TRenewComPortList::~TRenewComPortList() {
  Terminate();
  Join();
}

void TRenewComPortList::Start() {
  if (Thread_.joinable() || Terminated()) return;
  Thread_ = std::thread([this] { Execute(); });
}

void TRenewComPortList::Terminate() {
  Terminated_.store(true);
  Wake_.Set();
}

void TRenewComPortList::Join() {
  if (Thread_.joinable() && Thread_.get_id() != std::this_thread::get_id()) Thread_.join();
}

std::vector<int> TRenewComPortList::FoundPorts() const {
  std::lock_guard lock(ListLock_);
  return FoundPorts_;
}

std::vector<int> TRenewComPortList::ListedPorts() const {
  std::lock_guard lock(ListLock_);
  return ListedPorts_;
}

void TRenewComPortList::Execute() {
  while (!Terminated()) {
    ScanOnce();
    if (Terminated()) break;
    Wake_.WaitFor(ScanInterval_.load());
    if (!Terminated()) Wake_.Reset();
  }
}

void TRenewComPortList::ScanOnce() {
  auto probe = [this](int n) {
    std::lock_guard lock(ProbeLock_);
    // The port may have been opened by the application since the scan began.
    if (n == CurrentPort.load()) return true;
    return ProbeComPort(n, &Notice_);
  };
  std::vector<int> found = ScanComPorts(CurrentPort.load(), probe, [this] { return Terminated(); });
  if (Terminated()) return;
  bool changed = false;
  {
    std::lock_guard lock(ListLock_);
    FoundPorts_ = found;
    if (!Paused.load() && found != ListedPorts_) {
      ListedPorts_ = std::move(found);
      changed = true;
    }
  }
  if (changed) UpdatePortCombo();
  ScanCount_.fetch_add(1);
}

void TRenewComPortList::UpdatePortCombo() {
  if (!UpdatePortCombo_) return;
  Dispatch_.Post([update = UpdatePortCombo_, ports = ListedPorts()] { update(ports); });
}
