#pragma once
// The main window's help commands: "相关资料", "软件帮助", the document menus
// built from doc/ with their document window, "语音助手" (the voice reader
// beside the program), and the tips window at start.
class QAction;
class QMenu;
class QString;
class TFrmMain;

// Connects mnuyixue, HmnuRhelp and N5 and registers the document menus, the
// tips window at start and its closing.
void InstallHelpCommands(TFrmMain& w);

// TFrmMain::LoadDocMenu: one sub-menu per folder of doc/ whose name has no
// dot, appended to "命理知识(&S)", each listing its .html .htm .rtf .txt .doc
// files (extension in any case).
void LoadDocMenu(TFrmMain& w);
// TFrmMain::DocItemClick: shows doc/<sub-menu caption>/<item caption>.
void DocItemClick(TFrmMain& w, QAction* item);
// "相关资料": the help document dat/hxzs.html, silently nothing when missing.
void mnuyixueClick(TFrmMain& w);
// "软件帮助".
void HmnuRhelpClick(TFrmMain& w);
// "语音助手": starts the voice reader beside the program, without a shell.
// True when it was started.
bool N5Click(TFrmMain& w);
// The reader program's full path.
QString VoiceProgramPath();
