// The program's main block: the main window, then the communication log window, then the
// message loop. No command line, no single-instance check.
#include <QApplication>
#include <memory>

#include "FormMain.h"
#include "UnitLogs.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TVK-Program-Modbus"));

  auto formMain = std::make_unique<TFormMain>();
  auto formLogs = std::make_unique<TFormLogs>(formMain->CommonDatas, formMain->Dispatch(), formMain.get());
  formMain->SetFormLogs(formLogs.get());
  formMain->show();

  const int result = QApplication::exec();

  formMain->FormDestroy();
  formMain.reset();
  formLogs.reset();
  return result;
}
