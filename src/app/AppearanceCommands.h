#pragma once
// The main window's appearance commands: the chart text's font and background
// ("命稿设置"), the skins of "界面风格" (Qt style sheets in skins/*.qss) and the
// background music of "背景音乐" (MP3 files in dat/).
#include <QString>

class QAction;
class QMenu;
class QWidget;
class TFrmMain;

void InstallAppearanceCommands(TFrmMain& w);

// "默认", "字体设置", "背景色设置".
void OsetmoClick(TFrmMain& w);
void OmnusetfontClick(TFrmMain& w);
void OmnusetcolorClick(TFrmMain& w);

// TFrmMain::LoadSkinMenu: one item per skin file, a separator and "系统默认";
// nothing at all without skin files.
void LoadSkinMenu(TFrmMain& w, QMenu* parent);
// TFrmMain::SkinItemClick.
void SkinItemClick(TFrmMain& w, QAction* item);
// The style sheet in use ("" when unskinned).
QString CurrentSkinSheet();

// TFrmMain::LoadMusicMenu: the number of music items added.
int LoadMusicMenu(TFrmMain& w);
// TFrmMain::MusicItemClick.
void MusicItemClick(TFrmMain& w, QAction* item);
// TFrmMain::CheckMusicItem: ticks the items named `fileName` (case ignored),
// unticks the others; whether one matched.
bool CheckMusicItem(TFrmMain& w, const QString& fileName);
// "导入音乐".
bool pMenuMusic_ImportClick(TFrmMain& w);

// A control that keeps its own look under any skin (its colours stay those of
// its palette, which the program sets).
void ExemptFromSkin(QWidget* control);
