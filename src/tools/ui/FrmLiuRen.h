#pragma once
// "六壬时课_诸葛神数": one window with two pages, the hour lesson (Xiao Liu
// Ren) and the Zhuge lots. The computations live in tools/LiuRen.h.
#include <QDateTime>
#include <QDialog>
#include <functional>

#include "calendar/DateRec.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TFrmLiuRen : public QDialog {
    Q_OBJECT
public:
    explicit TFrmLiuRen(QWidget* parent = nullptr);

    // 0 opens the lesson page, 1 the lots page (set before showing).
    int Tag = 0;
    // "Now" for the lunar date the lists start on; tests give a fixed time.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    QTabWidget* PageTool = nullptr;
    QWidget* TabSheet1 = nullptr;       // "六壬时课"
    QWidget* TabSheet2 = nullptr;       // "诸葛神数"
    QPlainTextEdit* Memo1 = nullptr;    // introduction, then the lesson
    QListWidget* lstm = nullptr;        // 一月 … 十二月
    QListWidget* lstd = nullptr;        // 初一日 … 三十日
    QListWidget* lsts = nullptr;        // 0时 … 23时
    QPushButton* BitBtn2 = nullptr;     // help of the lesson
    QPushButton* Btnok = nullptr;       // "起课"
    QPlainTextEdit* Memo2 = nullptr;    // introduction, then the lot
    QPushButton* BitBtn1 = nullptr;     // help of the lots
    QLineEdit* ledthz = nullptr;        // "测字": three characters
    QGroupBox* RdoWordStyle = nullptr;  // "笔画类型": 0 繁体, 1 简体
    QButtonGroup* WordStyleGroup = nullptr;
    QPushButton* Btnce = nullptr;       // "测字"

    // The lunar date of a local time; returns the leap flag (false when the
    // date lies outside the calendar, `lunar` then unchanged).
    static bool GetLunarNow(const QDateTime& now, MDateRec& lunar, bool* ok = nullptr);

public slots:
    void BtnokClick();
    void BtnceClick();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
};

// The main window's commands: the window on the lesson (0) or lots (1) page.
void ShowLiuRen(QWidget* owner, int page);
