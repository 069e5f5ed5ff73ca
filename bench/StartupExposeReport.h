#pragma once
// What the start-up benchmark's programs do once their first window is on the screen: write
// the moment (steady clock, nanoseconds) to standard output as "exposed <ns>" and end the
// process at once, so that nothing after the first expose counts and no shutdown waits.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

class TFirstExposeReport final : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // A window is exposed before its expose event is delivered.
    if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow *>(watched)->isExposed()) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::printf("exposed %lld\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      std::fflush(stdout);
      std::_Exit(0);
    }
    return false;
  }
};

// Watches every window of the application from now on.
inline void ReportFirstExpose() {
  QCoreApplication::instance()->installEventFilter(new TFirstExposeReport(QCoreApplication::instance()));
}

} // namespace bench
