#pragma once
// Subsystems add their commands to the main window here: each has one
// install function that connects its menu items and buttons (found by object
// name) to its handlers. The main window calls InstallMainExtensions once,
// after its menus and controls exist.
class TFrmMain;

void InstallMainExtensions(TFrmMain& w);
