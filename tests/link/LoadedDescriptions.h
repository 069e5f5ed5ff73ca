#pragma once
// The four driver descriptions, loaded once for the whole test program and never changed.
#include "UnitDeviceDesc.h"

inline const TDeviceDescriptions &LoadedDescriptions() {
  static const TDeviceDescriptions &tables = [] () -> const TDeviceDescriptions & {
    static TDeviceDescriptions loaded;
    loaded.LoadDeviceDescriptions();
    return loaded;
  }();
  return tables;
}
