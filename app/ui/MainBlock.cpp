/*
 * Creates the Qt application, shows the main window with the log window handed to it, runs the
 * event loop, and after it ends tears the windows down in a fixed order.
 */
#include "MainBlock.h"

#include <QApplication>
#include <memory>

#include "FormMain.h"
#include "UnitLogs.h"

int RunMainBlock(int argc, char **argv, const std::function<void()> &applicationCreated) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TVK-Program-Modbus"));
  if (applicationCreated) applicationCreated();

  auto formMain = std::make_unique<TFormMain>();
  auto formLogs = std::make_unique<TFormLogs>(formMain->CommonDatas, formMain->Dispatch(), formMain.get());
  formMain->SetFormLogs(formLogs.get());
  formMain->show();

  const int result = QApplication::exec();

  // FormDestroy runs while the log window still exists, and the main window is destroyed before
  // it.
  formMain->FormDestroy();
  formMain.reset();
  formLogs.reset();
  return result;
}
