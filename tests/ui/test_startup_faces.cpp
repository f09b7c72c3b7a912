// The faces the main window's first frame opens. Every face costs the start
// a font search and a large file to parse; the first frame draws in the
// window's font alone, and Qt's text boxes measure the application's font as
// they are made, so those two are all it may open. A program of its own: the
// faces that other tests open stay open in their process.
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Font files mapped into this process: an open face keeps its file mapped.
QStringList mappedFontFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QSet<QString> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        for (const char* ext : {".ttf", ".ttc", ".otf", ".otc", ".pfb"})
            if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) files.insert(path);
    }
    QStringList out(files.begin(), files.end());
    out.sort();
    return out;
}

// Runs `atFrame` once the window's first frame is complete, before the work
// the window itself leaves for after that frame.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, std::function<void()> atFrame) : QObject(window), atFrame_(std::move(atFrame)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, atFrame_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> atFrame_;
    bool seen_ = false;
};

}  // namespace

class TestStartupFaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    void firstFrameOpensOnlyTheWindowsAndTheApplicationsFace() {
        TempAppDir dir;
        MessageRecorder messages;
        QVERIFY2(mappedFontFiles().isEmpty(), qPrintable(mappedFontFiles().join(QLatin1Char('\n'))));
        auto w = std::make_unique<TFrmMain>();
        w->SetNowProvider(testsupport::TestNow);
        QStringList atFrame;
        new FrameWatch(w.get(), [&atFrame] { atFrame = mappedFontFiles(); });
        w->show();
        QVERIFY(QTest::qWaitFor([&w] { return w->FirstFrameOut(); }, 5000));
        QVERIFY2(!atFrame.isEmpty(), "no font file is mapped at the first frame: the check sees nothing");

        const QString list = atFrame.join(QLatin1Char('\n'));
        // Nothing in the first frame is bold (the hidden case tree's header and
        // the script list's column captions are measured in bold).
        for (const QString& f : atFrame)
            QVERIFY2(!f.contains(QLatin1String("Bold"), Qt::CaseInsensitive), qPrintable(list));
        // A text box made with Chinese text lays it out in the application's
        // font first, which has no Chinese and sends Qt to a fallback face.
        QVERIFY2(atFrame.size() <= 2, qPrintable(list));
        testsupport::CloseMain(*w);
    }
};

QTEST_MAIN(TestStartupFaces)
#include "test_startup_faces.moc"
