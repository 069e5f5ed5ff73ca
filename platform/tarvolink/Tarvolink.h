#pragma once
// Tarvolink: a Modbus master for one serial line, RTU or ASCII. The updater loads it at run
// time (dlopen) and looks these operations up by name.
//
// Every request names the slave, a Modbus data address and a time-out in milliseconds, and is
// true when a reply came within that time. An exception reply counts as answered:
// TLK_GetErrorStatus then reports it. A missing, late or broken reply is no answer.
#include <stdbool.h>
#include <stdint.h>

// The library exports these operations and nothing else.
#if defined(__GNUC__)
#define TLK_API __attribute__((visibility("default")))
#else
#define TLK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Called at most once, from the library's own thread, when the device goes away while the
// link is open (hang-up or an I/O error on the line).
typedef void (*TLK_LostLinkFn)(void *context);

// portName: the device path. ascii: 1 ASCII, 0 RTU. parity: 0 none, 1 odd, 2 even. stopBits:
// 0 one, 2 two. linkTiming: the longest pause in milliseconds between two characters of a
// reply. Null when the line cannot be opened; when the device itself could not be opened, errno
// then holds the system's reason (EACCES or EPERM: this user may not open it). On a
// pseudo-terminal, which keeps 8 bits without parity, dataBits and parity change nothing.
TLK_API void *TLK_Open(const char *portName, uint8_t ascii, uint32_t baud, uint8_t dataBits, uint8_t parity,
                       uint8_t stopBits, uint32_t linkTiming, TLK_LostLinkFn onLost, void *context);
TLK_API void TLK_Close(void *handle);
// Function 2: the inputs one bit each, the first in bit 0 of buffer[0].
TLK_API bool TLK_ReadDiscreteInputs(void *handle, uint8_t slave, uint16_t first, uint16_t count, uint8_t *buffer,
                                    uint8_t bufferSize, uint32_t timeoutMs);
// Function 5: echo is the coil state the reply carries.
TLK_API bool TLK_WriteSingleCoil(void *handle, uint8_t slave, uint16_t coil, bool value, bool *echo,
                                 uint32_t timeoutMs);
// Function 4: count values in the machine's byte order.
TLK_API bool TLK_ReadInputRegisters(void *handle, uint8_t slave, uint16_t first, uint16_t count, uint16_t *buffer,
                                    uint8_t bufferSize, uint32_t timeoutMs);
// Function 6.
TLK_API bool TLK_WriteSingleRegister(void *handle, uint8_t slave, uint16_t reg, uint16_t value, uint16_t *echo,
                                     uint32_t timeoutMs);
// Function 16: the data bytes go out unchanged, byteCount of them.
TLK_API bool TLK_WriteMultipleRegisters(void *handle, uint8_t slave, uint16_t first, uint16_t count,
                                        const uint8_t *data, uint8_t byteCount, uint32_t timeoutMs);
// True when the last answered request was refused (an exception reply); code: its exception code.
TLK_API bool TLK_GetErrorStatus(void *handle, uint8_t *code);

#ifdef __cplusplus
}
#endif
