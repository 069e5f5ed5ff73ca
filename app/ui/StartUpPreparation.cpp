/*
 * The constructor's initialiser starts the worker, which fills Data_ or records the exception in
 * Failure_. Take joins it first, so reading those members afterwards needs no lock.
 */
#include "StartUpPreparation.h"

#include <stdexcept>

#include "Commands.h"
#include "UnitFastReadingProcess.h"
#include "UnitRenewComPortList.h"

TStartUpPreparation::TStartUpPreparation(TPortPermissionNotice &notice)
    : Worker_([this, &notice] {
        try {
          auto descriptions = std::make_unique<TDeviceDescriptions>();
          descriptions->LoadDeviceDescriptions(TDeviceHooks{FillInstructionTable, DecodeInstruction});
          // The descriptions are handed over only after loading succeeds, so a failure leaves
          // Data_ without them.
          Data_.DeviceDescriptions = std::move(descriptions);
          Data_.PortsPresent = ScanComPorts(-1, [&notice](int n) { return ProbeComPort(n, &notice); });
        } catch (...) {
          Failure_ = std::current_exception();
        }
      }) {}

TStartUpPreparation::~TStartUpPreparation() {
  if (Worker_.joinable()) Worker_.join();
}

TStartUpData TStartUpPreparation::Take() {
  // After the join the thread is no longer joinable, so a second Take throws instead of handing
  // out moved-from data.
  if (!Worker_.joinable()) throw std::logic_error("start-up data taken twice");
  Worker_.join();
  if (Failure_) std::rethrow_exception(Failure_);
  return std::move(Data_);
}
