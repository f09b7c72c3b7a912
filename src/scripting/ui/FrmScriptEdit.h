#pragma once
// The script editor: one Lua script in a plain text box with its caret
// position, the font the user picked (kept in dat/edit.ini), and on a second
// page the function list with its filter and the function reference
// dat/解释语言.rtf. The script tab opens it modally on one script file.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>

#include "common/IniFile.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTextEdit;
class QPushButton;
class QToolButton;

// The find box of the reference: the text, whole word and match case; the
// direction is always downwards.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);
    QLineEdit* EdtFind = nullptr;
    QCheckBox* ChkWholeWord = nullptr;
    QCheckBox* ChkMatchCase = nullptr;
    QPushButton* BtnFind = nullptr;
signals:
    void Find();
};

class TFrmScriptEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFrmScriptEdit(QWidget* parent = nullptr);
    ~TFrmScriptEdit() override;

    // Full path of the script; the opener sets it before showing the window.
    std::string ScriptFile;
    // dat/edit.ini while the window is shown.
    std::unique_ptr<hex::IniFile> EditSettings;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;       // "脚本编辑"
    QWidget* TabSheet2 = nullptr;       // "解释语言"
    QToolButton* ToolButton1 = nullptr; // save
    QToolButton* ToolButton2 = nullptr; // font
    QToolButton* ToolButton4 = nullptr; // description of the selected function
    QPlainTextEdit* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* LblName = nullptr;          // "函数名", then "找到%d个"
    QLineEdit* EdtName = nullptr;
    QListWidget* ChkFun = nullptr;
    QTextEdit* Redt = nullptr;
    QMenu* pMenuEdt = nullptr;
    TFindDialog* DlgFind = nullptr;

    // "行=%d   列=%d" of the caret.
    QString CaretText() const;
    // The status bar's text.
    QString StatusText() const;

public slots:
    // Writes Memo1 to ScriptFile; false (with a message) when it cannot be written.
    bool SaveScript();
    void ChooseFont();
    void ToolButton4Click();
    void ShowCaretPosition();
    void EdtNameKeyDown();
    // Ticks every function whose name contains `text`, shows the first one;
    // the number of matches.
    int FilterFunctions(const QString& text);
    void ChkFunClick();
    void LoadReference();
    void ShowFindDialog();
    void DlgFindFind();
    // The downward search of the find box; false when nothing was found.
    bool FindInReference(const QString& text, bool matchCase, bool wholeWord);

protected:
    void showEvent(QShowEvent* event) override;
    // Ctrl+S that no shortcut took (the window was not yet the active one)
    // and that the focused control passed on.
    void keyPressEvent(QKeyEvent* event) override;
    // Every way of closing passes here (close box, Escape).
    void done(int result) override;

private:
    void FormShow();
    void applyEditFont();
    // Selects the first occurrence of key in the reference, brought into view
    // from below; false when there is none.
    bool selectInReference(const QString& key);
    void markItem(QListWidgetItem* item);

    bool shown_ = false;
    bool closing_ = false;
    // The script file's bytes as this window loaded or last saved them.
    QByteArray fileAsRead_;
};
