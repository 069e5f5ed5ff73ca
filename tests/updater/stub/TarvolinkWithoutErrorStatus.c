/* A Modbus master library that lacks TLK_GetErrorStatus: the updater must refuse it. */
#include <stddef.h>

#include "Tarvolink.h"

/* Every entry point ignores its arguments and reports failure. Open yields NULL, and each call
   returns false. Only the exported names matter here, since the updater is expected to refuse a
   library that lacks the error-status function. */
void *TLK_Open(const char *portName, uint8_t ascii, uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
               uint32_t linkTiming, TLK_LostLinkFn onLost, void *context) {
  (void)portName; (void)ascii; (void)baud; (void)dataBits; (void)parity; (void)stopBits; (void)linkTiming;
  (void)onLost; (void)context;
  return NULL;
}
void TLK_Close(void *handle) { (void)handle; }
bool TLK_ReadDiscreteInputs(void *h, uint8_t s, uint16_t f, uint16_t c, uint8_t *b, uint8_t n, uint32_t t) {
  (void)h; (void)s; (void)f; (void)c; (void)b; (void)n; (void)t;
  return false;
}
bool TLK_WriteSingleCoil(void *h, uint8_t s, uint16_t c, bool v, bool *e, uint32_t t) {
  (void)h; (void)s; (void)c; (void)v; (void)e; (void)t;
  return false;
}
bool TLK_ReadInputRegisters(void *h, uint8_t s, uint16_t f, uint16_t c, uint16_t *b, uint8_t n, uint32_t t) {
  (void)h; (void)s; (void)f; (void)c; (void)b; (void)n; (void)t;
  return false;
}
bool TLK_WriteSingleRegister(void *h, uint8_t s, uint16_t r, uint16_t v, uint16_t *e, uint32_t t) {
  (void)h; (void)s; (void)r; (void)v; (void)e; (void)t;
  return false;
}
bool TLK_WriteMultipleRegisters(void *h, uint8_t s, uint16_t f, uint16_t c, const uint8_t *d, uint8_t n, uint32_t t) {
  (void)h; (void)s; (void)f; (void)c; (void)d; (void)n; (void)t;
  return false;
}
