#pragma once
// The main window's output commands: the editing commands of its rich-text
// boxes (chart text, comment, script output), saving a box as RTF or plain
// text, importing a file into the chart text, printing through the preview or
// directly, and copying, saving and printing the chart picture.
class QTextEdit;
class QWidget;
class TFrmMain;

// Fills the popups PopRdthx, PopPingYu, PEdtScript and PopImgYao with their
// commands. The script output box is found by its object name "RedtParser"
// when a command runs, so it may be built later.
void InstallOutputCommands(TFrmMain& w);

// TFrmMain::PrintRichEdit: previews the whole text or the selection of a box
// and prints from the preview. False (with a message) when a selection is
// asked for and there is none.
bool PrintRichEdit(QWidget* owner, QTextEdit* edit, bool whole);
// "另存为": false when cancelled or not written (a failure is reported).
bool SaveRichEditAs(QWidget* owner, QTextEdit* edit);
// "导入八卦文件" into the chart text.
bool ImportChartFile(TFrmMain& w);
// "打印" of the comment and the script output: asks, opens the print dialog, prints.
bool PrintRichEditDirect(QWidget* owner, QTextEdit* edit);
// The picture's "另存为...", "复制" and "打印".
bool SavePictureAs(TFrmMain& w);
void CopyPicture(TFrmMain& w);
bool PrintPicture(TFrmMain& w);
