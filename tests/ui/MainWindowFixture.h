#pragma once
// The main window opened as the user sees it, for the chart and cast tests:
// a fixed "now", message boxes answered by a recorder, and a cast applied
// from two line strings.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"

namespace testsupport {

inline QString U(const char* s) { return QString::fromUtf8(s); }

// The memo shows "\r\n" as its own line breaks.
inline QString MemoForm(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Pixels of the shown picture that differ from its top-left (background) pixel.
inline int InkedPixels(const QLabel* img) {
    const QImage im = img->pixmap().toImage();
    if (im.isNull()) return 0;
    const QRgb bg = im.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < im.height(); y += 2)
        for (int x = 0; x < im.width(); x += 2)
            if (im.pixel(x, y) != bg) ++n;
    return n;
}

// Records every message box and answers Yes (or OK). Install() takes the
// hook back after another recorder has come and gone.
class Recorder {
public:
    Recorder() { Install(); }
    ~Recorder() { hex::SetMessageBoxHook({}); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    void Install() {
        hex::SetMessageBoxHook([this](const hex::MessageBoxRequest& r) {
            seen.push_back(r);
            return (r.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& r : seen) out << r.text;
        return out;
    }
    std::vector<hex::MessageBoxRequest> seen;
};

// The fixed "now" of the main-window tests.
inline QDateTime TestNow() { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 36)); }

// Opens the main window on the current AppDir at TestNow().
inline std::unique_ptr<TFrmMain> OpenMain() {
    auto w = std::make_unique<TFrmMain>();
    w->SetNowProvider(TestNow);
    w->show();
    QApplication::processEvents();
    // The case tree and the introduction come on the turn after the first frame.
    (void)QTest::qWaitFor([&w] { return w->FirstFrameOut(); }, 5000);
    return w;
}

// Closes it, answering the confirmation with Yes.
inline void CloseMain(TFrmMain& w) {
    MessageRecorder rec(QMessageBox::Yes);
    w.close();
}

class MainWindow {
public:
    MainWindow() {
        w = std::make_unique<TFrmMain>();
        w->SetNowProvider([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 36)); });
        w->show();
        w->activateWindow();
        (void)QTest::qWaitForWindowActive(w.get());
        QApplication::processEvents();
        (void)QTest::qWaitFor([this] { return w->FirstFrameOut(); }, 5000);
        messages.seen.clear();
    }
    ~MainWindow() {
        messages.Install();
        w->close();
    }
    // Sets the lines a casting command would and applies the cast.
    bool Cast(const char* mainLines = "111113", const char* changedLines = "111112") {
        CurRecord.cast.mainLines = mainLines;
        CurRecord.cast.changedLines = changedLines;
        w->ApplyCast();
        return w->ChartValid;
    }

    Recorder messages;
    std::unique_ptr<TFrmMain> w;
};

}  // namespace testsupport
