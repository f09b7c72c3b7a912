#include "app/MainExtensions.h"

#include "app/FrmMain.h"

// One line per subsystem: declare its install function and call it below.
void InstallCastTimeCommands(TFrmMain& w);
void InstallTimeNumberCommands(TFrmMain& w);
void InstallCastCommands1(TFrmMain& w);

void InstallMainExtensions(TFrmMain& w) {
    InstallCastTimeCommands(w);
    InstallTimeNumberCommands(w);
    InstallCastCommands1(w);
    (void)w;
}
