#pragma once
// The one clock of the update's waits (the 2000 ms boot polls and their time-out, the 1000 ms
// readiness waits, the 100 ms acceptance waits). Tests shrink it by a divisor; the protocol's
// numbers stay as written. Stop() ends every wait at once, for a window that closes.
#include "Event.h"

class TUpdateClock {
public:
  explicit TUpdateClock(int divisor = 1) : Divisor_(divisor < 1 ? 1 : divisor) {}

  // ms as this clock runs it (at least 1).
  int Scaled(int ms) const;
  // Waits ms (scaled); false when the clock was stopped.
  bool Wait(int ms);
  void Stop() { Stopped_.Set(); }
  bool Stopped() const { return Stopped_.IsSet(); }

private:
  int Divisor_;
  TEvent Stopped_;
};
