#pragma once
// Waiting for the event loop in GoogleTest tests. Qt's QTRY_ macros report to Qt Test, not to
// GoogleTest, so a condition that never came true would pass unnoticed; this one fails the test.
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

// Runs the event loop until cond() holds or timeoutMs passed; true when it holds.
template <class Condition> bool WaitUntil(Condition cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!cond()) {
    if (deadline.hasExpired()) return cond();
    QTest::qWait(2);
  }
  return true;
}

#define TVK_WAIT_UNTIL(cond, timeoutMs) \
  ASSERT_TRUE(WaitUntil([&] { return static_cast<bool>(cond); }, (timeoutMs))) << "timed out waiting for: " #cond
