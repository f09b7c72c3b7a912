#include "app/MainExtensions.h"

#include "app/FrmMain.h"

// One line per subsystem: declare its install function and call it below.

void InstallMainExtensions(TFrmMain& w) {
    (void)w;
}
