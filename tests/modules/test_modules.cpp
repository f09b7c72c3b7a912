// The music and print modules as the program meets them: files beside the
// program, loaded on first use, and a plain Chinese message when one is
// missing. This program links neither module's code (unlike the window
// tests), so it takes the same path as Hexlore itself.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/MusicPlayer.h"
#include "ui/PrintModule.h"
#include "common/AppDir.h"
#include "ui/MessageBox.h"

class TestModules : public QObject {
    Q_OBJECT

    QStringList messages_;

private slots:
    void init() {
        messages_.clear();
        hex::SetMessageBoxHook([this](const hex::MessageBoxRequest& r) {
            messages_ << r.text;
            return QMessageBox::Ok;
        });
    }
    void cleanup() { hex::SetMessageBoxHook({}); }

    // The program file itself needs neither Qt Multimedia nor Qt Print Support.
    void programFileLinksNeitherModule() {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(HEX_PROGRAM)});
        QVERIFY(readelf.waitForFinished(30000));
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        QVERIFY(needed.contains(QStringLiteral("libQt6Widgets")));
        for (const char* lib : {"libQt6Multimedia", "libQt6PrintSupport", "libQt6Network"})
            QVERIFY2(!needed.contains(QLatin1String(lib)), lib);
    }

    // Runs before the modules are found: a loaded module stays loaded.
    void missingModulesAreReported() {
        QTemporaryDir empty;
        hex::SetAppDir(empty.path().toStdString());
        QVERIFY(LoadPrintModule(nullptr) == nullptr);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].startsWith(QString::fromUtf8("无法加载打印模块")));
        QVERIFY(messages_[0].contains(QStringLiteral("libhexprint.so")));

        QObject owner;
        auto player = CreateMusicPlayer(&owner);
        QVERIFY(player);
        QVERIFY(!player->Play(QStringLiteral(HEX_FIXTURES_DIR "/no-such-music.mp3")));
        QVERIFY(!player->IsPlaying());
        player->Stop();
        QCOMPARE(messages_.size(), 2);
        QVERIFY(messages_[1].startsWith(QString::fromUtf8("无法加载音乐模块")));
    }

    void modulesLoadFromTheProgramFolder() {
        hex::SetAppDir(HEX_RUNTIME_DIR);
        PrintModule* printing = LoadPrintModule(nullptr);
        QVERIFY(printing != nullptr);
        QCOMPARE(LoadPrintModule(nullptr), printing);

        QObject owner;
        auto player = CreateMusicPlayer(&owner);
        QVERIFY(player);
        // The real player refuses a missing file without a word; only a
        // missing module is reported.
        QVERIFY(!player->Play(QStringLiteral(HEX_FIXTURES_DIR "/no-such-music.mp3")));
        QVERIFY(messages_.isEmpty());
    }

    // The music never reaches for a JACK server: where none runs, JACK's
    // library leaves a folder in /dev/shm behind for good.
    void musicKeepsClearOfJack() {
        hex::SetAppDir(HEX_RUNTIME_DIR);
        QTemporaryDir dir;
        QFile wav(dir.filePath(QStringLiteral("quiet.wav")));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        // Two seconds of silence, 8 kHz mono 16-bit PCM.
        const quint32 data = 2 * 8000 * 2;
        QByteArray h;
        QDataStream out(&h, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << quint32(36 + data);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << data;
        wav.write(h + QByteArray(static_cast<int>(data), '\0'));
        wav.close();

        QObject owner;
        auto player = CreateMusicPlayer(&owner);
        QVERIFY(player);
        if (player->Play(wav.fileName())) {
            // Playing (or given up for want of a sound device): the sound
            // output has been chosen by then.
            QTest::qWait(1500);
            player->Stop();
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY2(!loaded.contains("libgstjack") && !loaded.contains("libjack"),
                 "GStreamer's JACK output was loaded");
    }
};

QTEST_MAIN(TestModules)
#include "test_modules.moc"
