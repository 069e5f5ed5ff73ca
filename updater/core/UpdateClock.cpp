/*
 * Waits divide by the divisor, with a floor of 1 ms. Wait returns false once stopped.
 */
#include "UpdateClock.h"

int TUpdateClock::Scaled(int ms) const {
  const int scaled = ms / Divisor_;
  return scaled < 1 ? 1 : scaled;
}

bool TUpdateClock::Wait(int ms) { return !Stopped_.WaitFor(Scaled(ms)); }
