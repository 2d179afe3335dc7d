#include "ui/dialogs.h"
#include "app/startup.h"
int askYesNo(const char*) { return 1; }
int showOk(const char*) { return 1; }
int waitForButton() { return 0; }
void showFatalScreen(const char*) { quitProgram(); }
