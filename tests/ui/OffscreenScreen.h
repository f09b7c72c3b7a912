#pragma once
// The offscreen platform's screen is 800 x 600; a window test that checks
// sizes and places on a user's screen runs on one of 1600 x 1000 instead, or
// on the size HEX_TEST_SCREEN names ("1024x768": a small laptop's screen).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

namespace testsupport {

// The screen a window test runs on: HEX_TEST_SCREEN ("<width>x<height>"),
// 1600 x 1000 when it is not set or not such a size.
inline QSize TestScreenSize() {
    const QList<QByteArray> parts = qgetenv("HEX_TEST_SCREEN").split('x');
    bool okW = false, okH = false;
    const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
    const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
    if (okW && okH && w >= 640 && h >= 480 && w <= 8192 && h <= 8192) return {w, h};
    return {1600, 1000};
}

// Before the application is made: offscreen, a screen of TestScreenSize() (its
// description is written to a file that lives while the object does).
class OffscreenScreen1600x1000 {
public:
    OffscreenScreen1600x1000()
        : config_(QDir::temp().filePath(QStringLiteral("hex_screen_%1.json").arg(getpid()))) {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
        QFile f(config_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                        .arg(TestScreenSize().width())
                        .arg(TestScreenSize().height())
                        .toLatin1());
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config_.toLocal8Bit());
    }
    ~OffscreenScreen1600x1000() { QFile::remove(config_); }

private:
    QString config_;
};

}  // namespace testsupport

// QTEST_MAIN on that screen.
#define HEX_TEST_MAIN_1600x1000(TestObject)               \
    int main(int argc, char** argv) {                     \
        testsupport::OffscreenScreen1600x1000 screen;     \
        QApplication app(argc, argv);                     \
        TestObject t;                                     \
        QTEST_SET_MAIN_SOURCE_PATH                        \
        return QTest::qExec(&t, argc, argv);              \
    }
