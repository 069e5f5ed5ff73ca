// updater: the firmware update wizard.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "DeviceLibraries.h"
#include "MainForm.h"
#include "UpdateServerSettings.h"
#include "UpdaterPrompt.h"

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  TQtUpdaterPrompt prompt;
  TUpdaterEnvironment environment;
  environment.LibraryFolder = ExecutableFolder();
  environment.Prompt = &prompt;
  // A fatal end (a missing library, a lost link) ends the process at once, also under a worker.
  environment.ExitProcess = [](int code) { std::_Exit(code); };
  // A device the user may not open is told of there, in the application's words.
  environment.Errors = &std::cerr;
  // The update server: --update-url / --update-ca-file, else TVK_UPDATE_URL / TVK_UPDATE_CA_FILE,
  // else the settings file (UpdateServerSettings.h).
  environment.UpdateServer = LoadUpdateServerSettings(std::vector<std::string>(argv + 1, argv + argc),
                                                      [](const char *name) { return std::getenv(name); });
  TForm1 form(environment);
  if (!form.Bound()) return FatalExitCode;
  form.show();
  return application.exec();
}
