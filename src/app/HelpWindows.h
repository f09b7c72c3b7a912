#pragma once
// The help window "软件帮助" with its two fixed pages, and the document window
// "命理知识" that shows a local html, htm, txt or rtf file.
#include <QDialog>
#include <QString>

class QTabWidget;
class QTextBrowser;

class TFrmTxtHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFrmTxtHelp(QWidget* parent = nullptr);
    QTabWidget* Pages = nullptr;

    static QString UsageText();
    static QString HistoryText();
};

class TFrmHtml : public QDialog {
    Q_OBJECT
public:
    explicit TFrmHtml(QWidget* parent = nullptr);
    QTextBrowser* WebPan = nullptr;

    // Shows the file; false when this window cannot show its type (the caller
    // hands such files to the desktop) or the file cannot be read.
    bool Navigate(const QString& path);
    // Whether Navigate shows files with this name's extension.
    static bool Shows(const QString& path);
};
