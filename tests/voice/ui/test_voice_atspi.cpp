// The reader reads another program's text box for real: an X server, a
// session bus, the accessibility bus and a second Qt process (run by
// run_with_desktop.sh).
#include <unistd.h>

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <map>

#include "PointerWarp.h"
#include "RecordingSpeech.h"
#include "voice/AtspiTextSource.h"
#include "voice/Lectorin.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/FrmReader.h"
#include "voice/ui/VoiceMessageBox.h"

using voice::ProbeKind;

class TestVoiceAtspi : public QObject {
    Q_OBJECT

private:
    QProcess target_;
    std::map<QString, QPoint> at_;
    std::unique_ptr<voice::AtspiTextSource> source_;
    QTemporaryDir dir_;

    void pointTo(QPoint p) { QVERIFY(WarpPointer(p.x(), p.y())); }
    // The target joins the bus a moment after the bus starts: ask again until it answers.
    voice::PointerProbe probeUntil(QPoint p, ProbeKind want) {
        pointTo(p);
        voice::PointerProbe probe;
        QElapsedTimer t;
        t.start();
        do {
            probe = source_->Probe();
            if (probe.kind == want) break;
            QTest::qWait(100);
        } while (t.elapsed() < 15000);
        return probe;
    }
    static QString kindName(ProbeKind k) { return QString::number(static_cast<int>(k)); }

private slots:
    void initTestCase() {
        // Reaching for the bus starts it, so the target finds it when it comes up.
        source_ = std::make_unique<voice::AtspiTextSource>(static_cast<long>(::getpid()),
                                                           voice::CaptureMode::Pointer);
        std::string reason;
        QVERIFY(source_->Available(reason));
        target_.setProgram(QStringLiteral(HEX_ATSPI_TARGET));
        target_.start();
        QVERIFY(target_.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!at_.count(QStringLiteral("ready")) && t.elapsed() < 15000) {
            target_.waitForReadyRead(200);
            while (target_.canReadLine()) {
                const QStringList f = QString::fromUtf8(target_.readLine()).trimmed().split(' ');
                at_[f[0]] = f.size() == 3 ? QPoint(f[1].toInt(), f[2].toInt()) : QPoint();
            }
        }
        QVERIFY2(at_.count(QStringLiteral("ready")), "the target program did not come up");
        voice::SetVoiceIniPath(dir_.filePath(QStringLiteral("voice.ini")).toStdString());
    }

    void cleanupTestCase() {
        target_.closeWriteChannel();
        if (!target_.waitForFinished(3000)) target_.kill();
        source_.reset();
        ClosePointerDisplay();
    }

    void multiLineBoxIsReadOthersAreNot() {
        auto probe = probeUntil(at_["memo"], ProbeKind::TextBox);
        QCOMPARE(kindName(probe.kind), kindName(ProbeKind::TextBox));
        std::string text;
        QVERIFY(probe.box->ReadText(text));
        QCOMPARE(QString::fromStdString(text), QString::fromUtf8("天火同人\n利涉大川，利君子贞。"));
        // The same box seen again has the same id.
        QCOMPARE(source_->Probe().box->Id(), probe.box->Id());

        // Single-line and password fields are never read.
        QCOMPARE(kindName(probeUntil(at_["line"], ProbeKind::NotTextBox).kind),
                 kindName(ProbeKind::NotTextBox));
        QCOMPARE(kindName(probeUntil(at_["password"], ProbeKind::NotTextBox).kind),
                 kindName(ProbeKind::NotTextBox));
        // The bare screen.
        QCOMPARE(kindName(probeUntil(QPoint(1200, 760), ProbeKind::NoWindow).kind),
                 kindName(ProbeKind::NoWindow));
    }

    void readerCapturesAfterThePointerRests() {
        QFile ini(dir_.filePath(QStringLiteral("voice.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[capture]\nisecond=3\n");
        ini.close();
        voicetest::RecordingSpeech speech({"Mandarin"});
        voice::MLectorin lectorin;
        int beeps = 0;
        voice::TFrmReader::Services s;
        s.lectorin = &lectorin;
        s.voice = &speech;
        s.source = source_.get();
        s.beep = [&beeps] { ++beeps; };
        voice::TFrmReader reader(s);
        reader.setGeometry(700, 80, 480, 320);
        reader.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reader));
        QCOMPARE(reader.HoverSeconds(), 3);

        // Over the reader's own box: nothing to capture.
        const QPoint own = reader.MeoTxt->mapToGlobal(reader.MeoTxt->rect().center());
        QCOMPARE(kindName(probeUntil(own, ProbeKind::OwnWindow).kind),
                 kindName(ProbeKind::OwnWindow));

        pointTo(at_["memo"]);
        reader.Menu_Capture->trigger();
        QVERIFY(!reader.Menu_Capture->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(reader.MeoTxt->toPlainText(),
                                  QString::fromUtf8("天火同人\n利涉大川，利君子贞。"), 10000);
        QCOMPARE(beeps, 4);  // the start, then ticks 2 to 4
        QVERIFY(reader.Menu_Capture->isEnabled());
        QVERIFY(!reader.Timer1->isActive());

        // "刷新" reads the same box again after its text changed.
        target_.write("set 第二段文字\n");
        QVERIFY(target_.waitForReadyRead(5000));
        target_.readAll();
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                reader.BtoShowText->click();
                return reader.MeoTxt->toPlainText();
            }(),
            QString::fromUtf8("第二段文字"), 5000);
    }
};

QTEST_MAIN(TestVoiceAtspi)
#include "test_voice_atspi.moc"
