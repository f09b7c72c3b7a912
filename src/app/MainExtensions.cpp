#include "app/MainExtensions.h"

#include "app/FrmMain.h"

// One line per subsystem: declare its install function and call it below.
// An install function connects its commands by object name and registers its
// start-up and close steps with TFrmMain::AddStartupStep / AddCloseQuery /
// AddCloseStep under the window's StepOrder numbers.
void InstallCastTimeCommands(TFrmMain& w);
void InstallTimeNumberCommands(TFrmMain& w);
void InstallLineCastCommands(TFrmMain& w);
void InstallCaseCommands(TFrmMain& w);
void InstallChartSearchCommands(TFrmMain& w);
void InstallHelpCommands(TFrmMain& w);
void InstallAppearanceCommands(TFrmMain& w);
void InstallOutputCommands(TFrmMain& w);
void InstallWnlZhouYiCommands(TFrmMain& w);
void InstallScriptCommands(TFrmMain& w);
void InstallReferenceToolCommands(TFrmMain& w);
void InstallCaseSearchCommands(TFrmMain& w);

void InstallMainExtensions(TFrmMain& w) {
    InstallCastTimeCommands(w);
    InstallTimeNumberCommands(w);
    InstallLineCastCommands(w);
    InstallCaseCommands(w);
    InstallChartSearchCommands(w);
    InstallHelpCommands(w);
    InstallAppearanceCommands(w);
    InstallOutputCommands(w);
    InstallWnlZhouYiCommands(w);
    InstallScriptCommands(w);
    InstallReferenceToolCommands(w);
    InstallCaseSearchCommands(w);
}
