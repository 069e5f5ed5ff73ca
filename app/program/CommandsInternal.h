#pragma once
// Pieces shared by the instruction-set sources; not for use outside them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Commands.h"

// The operand check against an explicit table and model (nullptr: no model installed).
bool CheckSingleOperandIn(const TInstructionTable &table, const IInterruptionProvider *model,
                          const TSingleOperand &op, int slot, uint16_t code);

// One shared object that readers take a reference to while a writer may put a new one in its
// place: a reader keeps the object it took, whole, for as long as it holds it.
template <typename T> class TPublished {
public:
  TPublished() = default;
  explicit TPublished(std::shared_ptr<const T> initial) : Current(std::move(initial)) {}
  std::shared_ptr<const T> Load() const {
    const std::lock_guard lock(Mutex);
    return Current;
  }
  void Store(std::shared_ptr<const T> next) {
    {
      const std::lock_guard lock(Mutex);
      Current.swap(next);
    }
    // The replaced object, if this was its last holder, goes outside the lock.
  }

private:
  mutable std::mutex Mutex;
  std::shared_ptr<const T> Current;
};
