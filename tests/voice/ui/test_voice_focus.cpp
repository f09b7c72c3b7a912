// The reader where no program may ask where the mouse pointer is (a Wayland
// session): it takes the text box that has the keyboard focus in another
// program's active window, and tells the user what to do when none has it.
// Run on a private X server and session bus (run_with_desktop.sh) with the
// focus mode chosen, as a Wayland session chooses it; the accessibility bus
// is the same there. The reader's own window stays hidden, so the other
// program keeps the keyboard.
#include <unistd.h>

#include <QAction>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <map>

#include "RecordingSpeech.h"
#include "voice/AtspiTextSource.h"
#include "voice/Lectorin.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/FrmReader.h"
#include "voice/ui/VoiceMessageBox.h"

using voice::ProbeKind;

// Only against a hang: the bus and the target answer late on a busy machine.
constexpr int kGuardMs = 60000;

class TestVoiceFocus : public QObject {
    Q_OBJECT

private:
    QProcess target_;
    bool ready_ = false;
    std::unique_ptr<voice::AtspiTextSource> source_;
    QTemporaryDir dir_;

    void focus(const char* field) {
        target_.write(QByteArray("focus ") + field + '\n');
        QVERIFY(target_.waitForReadyRead(kGuardMs));
        target_.readAll();
    }
    // Focus and the bus's view of it arrive a moment apart: ask again until it answers.
    voice::PointerProbe probeUntil(ProbeKind want) {
        voice::PointerProbe probe;
        QElapsedTimer t;
        t.start();
        do {
            probe = source_->Probe();
            if (probe.kind == want) break;
            QTest::qWait(100);
        } while (t.elapsed() < kGuardMs);
        return probe;
    }
    static QString kindName(ProbeKind k) { return QString::number(static_cast<int>(k)); }

    struct Reader {
        voicetest::RecordingSpeech speech{{"Mandarin"}};
        voice::MLectorin lectorin;
        int beeps = 0;
        std::unique_ptr<voice::TFrmReader> w;
        explicit Reader(voice::TextBoxSource* source) {
            voice::TFrmReader::Services s;
            s.lectorin = &lectorin;
            s.voice = &speech;
            s.source = source;
            s.beep = [this] { ++beeps; };
            w = std::make_unique<voice::TFrmReader>(s);
        }
    };

private slots:
    void initTestCase() {
        // A Wayland session asks for the focus, an X11 one for the pointer.
        QCOMPARE(int(voice::CaptureModeFor("wayland-0", nullptr)), int(voice::CaptureMode::Focus));
        QCOMPARE(int(voice::CaptureModeFor(nullptr, "wayland")), int(voice::CaptureMode::Focus));
        QCOMPARE(int(voice::CaptureModeFor("", "x11")), int(voice::CaptureMode::Pointer));
        QCOMPARE(int(voice::CaptureModeFor(nullptr, nullptr)), int(voice::CaptureMode::Pointer));
        source_ = std::make_unique<voice::AtspiTextSource>(static_cast<long>(::getpid()),
                                                           voice::CaptureMode::Focus);
        std::string reason;
        QVERIFY2(source_->Available(reason), reason.c_str());
        target_.setProgram(QStringLiteral(HEX_ATSPI_TARGET));
        target_.start();
        QVERIFY(target_.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!ready_ && t.elapsed() < kGuardMs) {
            target_.waitForReadyRead(200);
            while (target_.canReadLine())
                ready_ = ready_ || target_.readLine().trimmed() == "ready";
        }
        QVERIFY2(ready_, "the target program did not come up");
        QFile ini(dir_.filePath(QStringLiteral("voice.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[capture]\nisecond=3\n");
        ini.close();
        voice::SetVoiceIniPath(dir_.filePath(QStringLiteral("voice.ini")).toStdString());
    }

    void cleanupTestCase() {
        target_.closeWriteChannel();
        if (!target_.waitForFinished(3000)) target_.kill();
        source_.reset();
    }

    void theFocusedMultiLineBoxIsReadOthersAreNot() {
        focus("memo");
        auto probe = probeUntil(ProbeKind::TextBox);
        QCOMPARE(kindName(probe.kind), kindName(ProbeKind::TextBox));
        std::string text;
        QVERIFY(probe.box->ReadText(text));
        QCOMPARE(QString::fromStdString(text), QString::fromUtf8("天火同人\n利涉大川，利君子贞。"));
        QCOMPARE(source_->Probe().box->Id(), probe.box->Id());

        for (const char* field : {"line", "password"}) {
            focus(field);
            QCOMPARE(kindName(probeUntil(ProbeKind::NotTextBox).kind), kindName(ProbeKind::NotTextBox));
        }
    }

    void readerCapturesTheFocusedBox() {
        Reader r(source_.get());
        QVERIFY(r.w->FollowsFocus());
        focus("memo");
        QCOMPARE(kindName(probeUntil(ProbeKind::TextBox).kind), kindName(ProbeKind::TextBox));
        r.w->Menu_Capture->trigger();
        // The user is told to click into the box, since the pointer is not followed.
        QCOMPARE(r.w->statusBar()->currentMessage(), voice::TFrmReader::FocusHintText(3));
        QTRY_COMPARE_WITH_TIMEOUT(r.w->MeoTxt->toPlainText(),
                                  QString::fromUtf8("天火同人\n利涉大川，利君子贞。"), kGuardMs);
        QCOMPARE(r.beeps, 4);  // the start, then ticks 2 to 4
        QVERIFY(r.w->Menu_Capture->isEnabled());
        QVERIFY(!r.w->Timer1->isActive());
        QVERIFY(r.w->statusBar()->currentMessage().isEmpty());
    }

    void withNoFocusedBoxTheWatchEndsAndSaysWhatToDo() {
        focus("line");
        QCOMPARE(kindName(probeUntil(ProbeKind::NotTextBox).kind), kindName(ProbeKind::NotTextBox));
        Reader r(source_.get());
        const QString before = r.w->MeoTxt->toPlainText();
        QStringList messages;
        voice::SetVoiceMessageHook([&messages](const voice::VoiceMessage& m) {
            messages << m.text;
            return QMessageBox::Ok;
        });
        r.w->Menu_Capture->trigger();
        r.w->Timer1->stop();  // the ticks come from here, not from the clock
        for (int i = 1; i < voice::TFrmReader::kFocusWaitSeconds; ++i) r.w->Timer1Timer();
        QVERIFY(messages.isEmpty());
        QVERIFY(!r.w->Menu_Capture->isEnabled());
        r.w->Timer1Timer();
        voice::SetVoiceMessageHook({});
        QCOMPARE(messages, QStringList{voice::TFrmReader::NoFocusedBoxText(3)});
        QVERIFY(messages[0].contains(QString::fromUtf8("ctrl + p")));
        QVERIFY(r.w->Menu_Capture->isEnabled());
        QVERIFY(!r.w->Timer1->isActive());
        QCOMPARE(r.w->MeoTxt->toPlainText(), before);
        QCOMPARE(r.beeps, 1);
    }
};

QTEST_MAIN(TestVoiceFocus)
#include "test_voice_focus.moc"
