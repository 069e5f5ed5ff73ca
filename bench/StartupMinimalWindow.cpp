// The start-up benchmark's yardstick: a minimal Qt Widgets program, a main window of the main
// window's size holding one label, shown and run as the application's main block does.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include "StartupExposeReport.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  bench::ReportFirstExpose();
  QMainWindow window;
  window.resize(1280, 720);
  window.setWindowTitle(QStringLiteral("Minimal window"));
  window.setCentralWidget(new QLabel(QStringLiteral("A minimal Qt Widgets window"), &window));
  window.show();
  return QApplication::exec();
}
