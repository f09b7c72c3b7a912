#pragma once
// The two reading windows of stock texts: the judgment-phrase book "六爻断语"
// (modeless, one instance for the program's life) and the book of ancient
// omens "古代杂占" (modal). Both only read their files.
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TFrmDuanYu : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDuanYu(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;          // "分类"
    QListWidget* lstsel = nullptr;     // the 11 categories
    QPlainTextEdit* Memlst = nullptr;  // the phrases of the chosen category

public slots:
    void lstselClick();

protected:
    void showEvent(QShowEvent* event) override;
};

class TFrmZaZhan : public QDialog {
    Q_OBJECT
public:
    explicit TFrmZaZhan(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;          // "占问类别"
    QListWidget* ListBox1 = nullptr;   // categories from the file's first line
    QPlainTextEdit* Memo1 = nullptr;   // the chosen category's text
    QPushButton* BitBtn1 = nullptr;    // "关闭"

public slots:
    void ListBox1Click();
};

// The main window's commands: the phrase book is created once and shown
// again on later commands; the omen book is created for each use.
void ShowDuanYu(QWidget* owner);
void ShowZaZhan(QWidget* owner);
// The phrase book window once it has been created, else nullptr.
TFrmDuanYu* DuanYuWindow();
