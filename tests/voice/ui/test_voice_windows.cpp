// The reader's window and its settings dialog, driven offscreen with a
// recording voice object and a scripted pointer.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <stdexcept>

#include "RecordingSpeech.h"
#include "common/IniFile.h"
#include "voice/EspeakSpeech.h"
#include "voice/Lectorin.h"
#include "voice/TextBoxSource.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/FrmReader.h"
#include "voice/ui/FrmSetVoice.h"
#include "voice/ui/ReadingPlan.h"
#include "voice/ui/VoiceApplication.h"
#include "voice/ui/VoiceMessageBox.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

class FakeBox : public voice::TextBox {
public:
    FakeBox(std::string id, std::string text) : id_(std::move(id)), text(std::move(text)) {}
    std::string Id() const override { return id_; }
    bool ReadText(std::string& t) override {
        t = text;
        return true;
    }
    std::string id_;
    std::string text;
};

// Answers each tick with the next scripted probe (the last one repeats).
class ScriptedSource : public voice::TextBoxSource {
public:
    voice::PointerProbe Probe() override {
        if (script.empty()) return {};
        auto p = script.front();
        if (script.size() > 1) script.pop_front();
        return p;
    }
    bool Available(std::string& reason) const override {
        reason = unavailable;
        return unavailable.empty();
    }
    std::string unavailable;
    void over(std::shared_ptr<FakeBox> box, int ticks = 1) {
        for (int i = 0; i < ticks; ++i) script.push_back({voice::ProbeKind::TextBox, box});
    }
    void overOther(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) script.push_back({voice::ProbeKind::NotTextBox, nullptr});
    }
    std::deque<voice::PointerProbe> script;
};

class Messages {
public:
    Messages() {
        voice::SetVoiceMessageHook([this](const voice::VoiceMessage& m) {
            texts << m.text;
            return answer;
        });
    }
    ~Messages() { voice::SetVoiceMessageHook({}); }
    QStringList texts;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

const std::vector<std::string> kVoices = {"Chinese (Mandarin, latin as English)",
                                          "Chinese (Mandarin, latin as Pinyin)"};

}  // namespace

class TestVoiceWindows : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::string ini() const { return dir_.filePath(QStringLiteral("voice.ini")).toStdString(); }
    void writeIni(const char* text) {
        QFile f(QString::fromStdString(ini()));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    struct Reader {
        voicetest::RecordingSpeech speech{kVoices};
        voice::MLectorin lectorin;
        ScriptedSource source;
        int beeps = 0;
        std::unique_ptr<voice::TFrmReader> w;
        Reader() {
            voice::TFrmReader::Services s;
            s.lectorin = &lectorin;
            s.voice = &speech;
            s.source = &source;
            s.beep = [this] { ++beeps; };
            w = std::make_unique<voice::TFrmReader>(s);
        }
    };

private slots:
    void init() { voice::SetVoiceIniPath(ini()); QFile::remove(QString::fromStdString(ini())); }

    // A handler that throws: the reader says why in its box and runs on, its
    // buttons still answering.
    void anExceptionInAHandlerIsShownAndTheReaderRunsOn() {
        auto* app = static_cast<voice::TVoiceApplication*>(qApp);
        const int before = app->ExceptionCount();
        Reader r;
        r.w->show();
        r.w->MeoTxt->setPlainText(U("一二三"));
        Messages m;
        int calls = 0;
        QObject::connect(r.w->BtnBreak, &QPushButton::clicked, [&calls] {
            if (++calls == 1) throw std::runtime_error("读取失败");
        });
        bool ranOn = false;
        QTimer::singleShot(0, [&] { QTest::mouseClick(r.w->BtnBreak, Qt::LeftButton); });  // throws
        QTimer::singleShot(20, [&] {
            ranOn = true;
            QTest::mouseClick(r.w->BtnSpeak, Qt::LeftButton);
            QTest::mouseClick(r.w->BtnBreak, Qt::LeftButton);
            QCoreApplication::exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(ranOn);
        QCOMPARE(app->ExceptionCount(), before + 1);
        QCOMPARE(m.texts, QStringList{U("读取失败")});
        QCOMPARE(calls, 2);
        QCOMPARE(r.speech.spoken, std::vector<std::string>{"一二三"});
        QVERIFY(r.w->BtnSpeak->isEnabled());  // "结束" ran in full the second time
    }

    void startsWithItsTextAndCommands() {
        Reader r;
        QCOMPARE(r.w->windowTitle(), U("Brennic朗读器"));
        QCOMPARE(r.w->MeoTxt->toPlainText(), U("Brennic周易软件 命理研究的利器\n"));
        QCOMPARE(r.w->Menu_Capture->text(), U("鼠标定位文本"));
        QCOMPARE(r.w->Menu_Capture->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QCOMPARE(r.w->HoverSeconds(), 5);
        QCOMPARE(r.w->Timer1->interval(), 1000);
        QVERIFY(!r.w->Timer1->isActive());
        // Attached at creation: the stored (here default) settings reached the voice.
        QCOMPARE(r.speech.selected, 0);
        QCOMPARE(r.speech.volume, 85);
    }

    void captureTakesTheTextAfterTheRest() {
        writeIni("[capture]\nisecond=3\n");
        Reader r;
        auto a = std::make_shared<FakeBox>("a", "第一个框");
        auto b = std::make_shared<FakeBox>("b", "第二个框");
        r.source.over(a, 2);
        r.source.overOther(2);  // a button in between changes nothing
        r.source.over(b, 1);    // another box: the count starts over
        r.source.over(b, 3);
        r.w->show();
        r.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(r.w.get()));
        QTest::keyClick(r.w->MeoTxt, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!r.w->Menu_Capture->isEnabled());
        QVERIFY(r.w->Timer1->isActive());
        QCOMPARE(r.beeps, 1);
        r.w->Timer1->stop();  // tick by hand
        r.w->Timer1->start();
        for (int i = 0; i < 7; ++i) r.w->Timer1Timer();
        QVERIFY(r.w->Timer1->isActive());
        QCOMPARE(r.w->MeoTxt->toPlainText(), U("Brennic周易软件 命理研究的利器\n"));
        r.w->Timer1Timer();
        QVERIFY(!r.w->Timer1->isActive());
        QVERIFY(r.w->Menu_Capture->isEnabled());
        QCOMPARE(r.w->MeoTxt->toPlainText(), U("第二个框"));
        // start, one tick on a, then ticks 2-4 on b
        QCOMPARE(r.beeps, 1 + 1 + 3);

        // "刷新" reads the captured box again.
        b->text = "改过的文字";
        r.w->BtoShowText->click();
        QCOMPARE(r.w->MeoTxt->toPlainText(), U("改过的文字"));
    }

    void captureWithoutADesktopSaysWhy() {
        Messages m;
        Reader r;
        r.source.unavailable = "无法连接辅助功能总线（AT-SPI），不能读取其他程序的文本框。";
        r.w->Menu_Capture->trigger();
        QCOMPARE(m.texts, QStringList{QString::fromStdString(r.source.unavailable)});
        QVERIFY(r.w->Menu_Capture->isEnabled());
        QVERIFY(!r.w->Timer1->isActive());
        QCOMPARE(r.beeps, 0);
    }

    void hoverSecondsBelowThreeAreRaised() {
        writeIni("[capture]\nisecond=0\n");
        Reader r;
        QCOMPARE(r.w->HoverSeconds(), 3);
    }

    void refreshWithoutATargetSaysHow() {
        Messages m;
        Reader r;
        r.w->BtoShowText->click();
        QCOMPARE(m.texts, QStringList{U("没有定位的文本框，请按快捷键 ctrl + p 开启定位文本框。")});
    }

    void speakTable_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("anchor");  // selection from anchor to caret
        QTest::addColumn<QStringList>("spoken");
        QTest::addColumn<bool>("enabledAfter");
        QTest::newRow("caret in the middle") << U("甲乙丙丁") << 2 << 2 << QStringList{U("丙丁")} << false;
        QTest::newRow("caret at start") << U("甲乙\n丙丁\n") << 0 << 0 << QStringList{U("甲乙\n丙丁")} << false;
        QTest::newRow("selection wins") << U("甲乙丙丁") << 3 << 1 << QStringList{U("乙丙")} << false;
        // Counted in the text as it stands: leading blanks do not move the start.
        QTest::newRow("leading blanks") << U("  甲乙丙丁") << 4 << 4 << QStringList{U("丙丁")} << false;
        QTest::newRow("only blanks") << U("  \n \n") << 0 << 0 << QStringList{} << true;
        // Nothing after the caret: nothing spoken, and "朗读" is not left disabled.
        QTest::newRow("caret at the end") << U("甲乙丙丁") << 4 << 4 << QStringList{} << true;
        QTest::newRow("only blanks after caret") << U("甲乙  \n") << 2 << 2 << QStringList{} << true;
    }

    void speakTable() {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, anchor);
        QFETCH(QStringList, spoken);
        QFETCH(bool, enabledAfter);
        Reader r;
        r.w->MeoTxt->setPlainText(text);
        QTextCursor c = r.w->MeoTxt->textCursor();
        c.setPosition(anchor);
        c.setPosition(caret, QTextCursor::KeepAnchor);
        r.w->MeoTxt->setTextCursor(c);
        r.w->BtnSpeak->click();
        QStringList got;
        for (const auto& s : r.speech.spoken) got << QString::fromStdString(s);
        QCOMPARE(got, spoken);
        QCOMPARE(r.w->BtnSpeak->isEnabled(), enabledAfter);
        QCOMPARE(r.lectorin.Speaking(), !spoken.isEmpty());
    }

    void endOfStreamAndStopEnableSpeakAgain() {
        Reader r;
        r.w->MeoTxt->moveCursor(QTextCursor::Start);
        r.w->BtnSpeak->click();
        QVERIFY(!r.w->BtnSpeak->isEnabled());
        // The notice arrives from the voice's thread.
        std::thread([&] { r.speech.endOfStream(); }).join();
        QTRY_VERIFY(r.w->BtnSpeak->isEnabled());

        r.w->BtnSpeak->click();
        QVERIFY(!r.w->BtnSpeak->isEnabled());
        r.w->BtnBreak->click();
        QCOMPARE(r.speech.purges, 1);
        QVERIFY(r.w->BtnSpeak->isEnabled());
        QVERIFY(!r.lectorin.Speaking());
    }

    void failedVoiceIsReportedWithAbortOrIgnore() {
        Messages m;
        Reader r;
        r.speech.ready = false;
        r.w->MeoTxt->moveCursor(QTextCursor::Start);
        r.w->BtnSpeak->click();
        QCOMPARE(m.texts.size(), 1);
        QVERIFY(m.texts[0].startsWith(U("朗读失败：")));
        QVERIFY(r.w->BtnSpeak->isEnabled());
    }

    void realVoiceEndsItsStream() {
        // espeak-ng for real: without a sound card the text is made and
        // dropped, the reader says so once, and "朗读" comes back.
        Messages m;
        voice::EspeakSpeech speech;
        QVERIFY(speech.Ready());
        voice::MLectorin lectorin;
        ScriptedSource source;
        voice::TFrmReader w({&lectorin, &speech, &source, {}});
        w.MeoTxt->setPlainText(U("你好"));
        w.MeoTxt->moveCursor(QTextCursor::Start);
        w.BtnSpeak->click();
        QVERIFY(!w.BtnSpeak->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.BtnSpeak->isEnabled(), 20000);
        QCOMPARE(m.texts.isEmpty(), speech.OutputError().empty());
    }

    void pastePutsTheCaretAtTheStart() {
        Reader r;
        r.w->show();
        r.w->MeoTxt->clear();
        QApplication::clipboard()->setText(U("甲乙丙\n丁戊己"));
        r.w->MeoTxt->paste();
        QCOMPARE(r.w->MeoTxt->toPlainText(), U("甲乙丙\n丁戊己"));
        QCOMPARE(r.w->MeoTxt->textCursor().position(), 0);
        QVERIFY(!r.w->MeoTxt->textCursor().hasSelection());
    }

    void usageTextHasSixParagraphs() {
        Messages m;
        Reader r;
        r.w->N4->trigger();
        QCOMPARE(m.texts.size(), 1);
        const QStringList paras = m.texts[0].split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(paras.size(), 6);
        QVERIFY(paras[0].startsWith(U("1：此软件用于朗读")));
        QVERIFY(paras[1].endsWith(U("就定位到此文本框。 ")));
        QVERIFY(paras[5].endsWith(U("或者联系Brennic软件。")));
    }

    // ---- settings dialog ----

    void dialogShowsTheStoredChoices() {
        writeIni("[capture]\nisecond=7\n[voice]\nname=CHINESE (mandarin, LATIN AS PINYIN)\niRate=-4\niVolume=30\n");
        voicetest::RecordingSpeech speech(kVoices);
        voice::MLectorin lectorin;
        lectorin.Attach(&speech);
        voice::TFrmSetVoice dlg(lectorin, {});
        dlg.FormShow();
        QCOMPARE(dlg.windowTitle(), U("中文语音设置"));
        QCOMPARE(dlg.RdoGroup->buttons().size(), 2);
        QCOMPARE(dlg.CheckedVoice(), 1);
        QCOMPARE(dlg.TrackRate->value(), -4);
        QCOMPARE(dlg.TrackVolume->value(), 30);
        QCOMPARE(dlg.LedtCap->text(), U("7"));
        QCOMPARE(dlg.LedtCap->maxLength(), 2);
        QCOMPARE(dlg.TrackRate->minimum(), -10);
        QCOMPARE(dlg.TrackVolume->maximum(), 100);

        writeIni("[voice]\nname=Gone Voice\n");
        dlg.FormShow();
        QCOMPARE(dlg.RdoGroup->buttons().size(), 2);
        QCOMPARE(dlg.CheckedVoice(), 0);
        QCOMPARE(dlg.LedtCap->text(), U("5"));
        QCOMPARE(dlg.TrackVolume->value(), 85);
    }

    void captureTimeCheck_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2") << U("2") << false;
        QTest::newRow("1") << U("1") << false;
        QTest::newRow("0") << U("0") << false;
        QTest::newRow("x") << U("x") << false;
        QTest::newRow("empty") << U("") << false;
        QTest::newRow("3") << U("3") << true;
        QTest::newRow("99") << U("99") << true;
    }

    void captureTimeCheck() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        Messages m;
        voicetest::RecordingSpeech speech(kVoices);
        voice::MLectorin lectorin;
        lectorin.Attach(&speech);
        int hover = -1;
        voice::TFrmSetVoice dlg(lectorin, [&hover](int s) { hover = s; });
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.LedtCap->setText(typed);
        dlg.RdoGroup->button(1)->setChecked(true);
        dlg.TrackRate->setValue(6);
        dlg.TrackVolume->setValue(55);
        dlg.BitBtn1->click();
        const hex::IniFile written(ini());
        if (!accepted) {
            QCOMPARE(m.texts, QStringList{U("鼠标定位文本框的时间必须大于 2秒！")});
            QVERIFY(dlg.isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.LedtCap));
            QVERIFY(!QFile::exists(QString::fromStdString(ini())));
            QCOMPARE(hover, -1);
            QVERIFY(speech.spoken.empty());
            return;
        }
        QVERIFY(m.texts.isEmpty());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(written.ReadInteger("capture", "isecond", 0), typed.toInt());
        QCOMPARE(hover, typed.toInt());
        QCOMPARE(written.ReadString("voice", "name", ""), kVoices[1]);
        QCOMPARE(written.ReadInteger("voice", "iRate", 0), 6);
        QCOMPARE(written.ReadInteger("voice", "iVolume", 0), 55);
        // Applied at once and confirmed aloud.
        QCOMPARE(speech.selected, 1);
        QCOMPARE(speech.rate, 6);
        QCOMPARE(speech.volume, 55);
        QCOMPARE(speech.spoken, std::vector<std::string>{"设置完毕"});
        QVERIFY(!lectorin.Speaking());
    }

    void noChineseVoiceStillSavesRateAndVolume() {
        writeIni("[voice]\nname=Old Voice\n");
        voicetest::RecordingSpeech speech(std::vector<std::string>{});
        voice::MLectorin lectorin;
        lectorin.Attach(&speech);
        voice::TFrmSetVoice dlg(lectorin, {});
        dlg.FormShow();
        QVERIFY(dlg.RdoGroup->buttons().isEmpty());
        QCOMPARE(dlg.CheckedVoice(), -1);
        dlg.LedtCap->setText(U("4"));
        dlg.TrackRate->setValue(-2);
        dlg.TrackVolume->setValue(20);
        dlg.BitBtn1->click();
        const hex::IniFile written(ini());
        QCOMPARE(written.ReadString("voice", "name", ""), std::string("Old Voice"));
        QCOMPARE(written.ReadInteger("voice", "iRate", 0), -2);
        QCOMPARE(speech.selected, -1);
        QCOMPARE(speech.rate, -2);
        QCOMPARE(speech.volume, 20);
    }
};

int main(int argc, char** argv) {
    voice::TVoiceApplication app(argc, argv);
    TestVoiceWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_voice_windows.moc"
