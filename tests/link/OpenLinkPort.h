#pragma once
// Opens a port of the link as the connect command does: 115200 baud, 7 data bits, even parity,
// one stop bit. The caller checks that it is open.
#include "ComPort.h"

inline void OpenLinkPort(TComPort &port, int portNumber) {
  port.SetPortNumber(portNumber);
  port.SetBaudIndex(12);
  port.SetByteSize(2);
  port.SetParity(2);
  port.SetStopBits(0);
  port.OpenPort();
}
