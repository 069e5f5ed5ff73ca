#pragma once
// Portlyn: the serial devices that are present. The updater loads it at run time (dlopen).
#include <stdint.h>

// The library exports this operation and nothing else.
#if defined(__GNUC__)
#define PORTLYN_API __attribute__((visibility("default")))
#else
#define PORTLYN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One serial device: its whole device path (zero-terminated) and, for a USB device, its
// vendor and product IDs (0 otherwise).
typedef struct {
  char PortName[256];
  uint32_t VendorID;
  uint32_t ProductID;
} TComDeviceList;

// Fills list[0..capacity-1] from the first entry on and sets *count to the entries written
// (never more than capacity): the serial devices the system lists, then the links COM1..COM256
// of the port folder ($TVK_PORTS_DIR, as the application's). A path too long for PortName is
// left out. Returns *count.
PORTLYN_API int32_t GetComDeviceList(TComDeviceList *list, int32_t capacity, int32_t *count);

#ifdef __cplusplus
}
#endif
