/*
 * Builds the reader's main window and wires its menu, buttons and a one-second timer to handler
 * methods that share the services handed in, a HoverTracker and the text box. Ctrl+P starts a
 * watch: each timer tick passes the source's probe to the tracker, whose answer says whether to
 * beep, give up or capture, and a capture copies the target box's text into the memo. "朗读" asks
 * PlanReading what to speak and hands each part to the lectorin. The voice's end-of-stream notice
 * is queued back onto the application thread and enables "朗读" again; FormCreate installs that
 * handler and the destructor clears it.
 */
#include "voice/ui/FrmReader.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "voice/Lectorin.h"
#include "voice/SpeechService.h"
#include "voice/TextBoxSource.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/FrmSetVoice.h"
#include "voice/ui/ReadingPlan.h"
#include "voice/ui/VoiceMessageBox.h"

namespace voice {

namespace {
// Reads a literal's bytes as UTF-8; every Chinese text in this file passes through it.
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// %1 takes kFocusWaitSeconds (30) and %2 the hover time, so with a hover time of 5 the user is
// told 30 秒 to click and 5 秒 to stay.
QString TFrmReader::FocusHintText(int hoverSeconds) {
    return U("本桌面不能读取鼠标位置，改为定位有输入焦点的文本框：请在 %1 秒内点击要朗读的文本框，"
             "让光标留在里面 %2 秒。")
        .arg(kFocusWaitSeconds)
        .arg(hoverSeconds);
}

// Shown when a focus watch gives up; it has the same two numbers as FocusHintText, plus the Ctrl+P
// shortcut to start again.
QString TFrmReader::NoFocusedBoxText(int hoverSeconds) {
    return U("没有找到有输入焦点的文本框，已停止定位。\r\n\r\n"
             "本桌面不能读取鼠标位置：请按快捷键 ctrl + p，然后在 %1 秒内点击要朗读的文本框，"
             "让光标留在里面 %2 秒。")
        .arg(kFocusWaitSeconds)
        .arg(hoverSeconds);
}

TReaderMemo::TReaderMemo(QWidget* parent) : QPlainTextEdit(parent) {}

// Every paste inserts through here, and the caret is then moved so that "朗读" reads from the start
// of the box.
void TReaderMemo::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    // dropEvent raises dropping_ around the base handler, so text that a drop inserts through here
    // keeps the caret where the drop left it.
    if (dropping_) return;
    // After a paste the reading starts from the top of what was pasted in.
    setFocus();
    QTextCursor c = textCursor();
    // Moving without KeepAnchor moves the anchor too, so any selection is dropped along with the
    // caret.
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
}

void TReaderMemo::dropEvent(QDropEvent* e) {
    // The flag is true only while the base drop handler runs.
    dropping_ = true;
    QPlainTextEdit::dropEvent(e);
    dropping_ = false;
}

// Builds the menu, the memo and the button row, creates the timer and connects everything.
// FormCreate runs last, once every widget it may touch exists.
TFrmReader::TFrmReader(Services services, QWidget* parent)
    : QMainWindow(parent), s_(std::move(services)) {
    setObjectName(QStringLiteral("FrmReader"));
    setWindowTitle(U(kReaderTitle));

    QMenu* menu = menuBar()->addMenu(U("功能"));
    N2 = menu->addAction(U("设置"));
    N2->setObjectName(QStringLiteral("N2"));
    Menu_Capture = menu->addAction(U("鼠标定位文本"));
    Menu_Capture->setObjectName(QStringLiteral("Menu_Capture"));
    // With Qt::WindowShortcut, Ctrl+P fires while this window is the active one.
    Menu_Capture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    Menu_Capture->setShortcutContext(Qt::WindowShortcut);
    addAction(Menu_Capture);  // the shortcut works with the menu closed
    menu->addSeparator();
    N4 = menu->addAction(U("使用说明"));
    N4->setObjectName(QStringLiteral("N4"));

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    MeoTxt = new TReaderMemo(central);
    MeoTxt->setObjectName(QStringLiteral("MeoTxt"));
    MeoTxt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MeoTxt->setPlainText(U("Brennic周易软件 命理研究的利器\n"));
    // A stretch of 1 gives the memo all the extra height, and the button panel keeps its own
    // height.
    v->addWidget(MeoTxt, 1);

    auto* panel = new QWidget(central);
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(6, 4, 6, 4);
    BtoShowText = new QToolButton(panel);
    BtoShowText->setObjectName(QStringLiteral("BtoShowText"));
    BtoShowText->setText(U("刷新"));
    BtoShowText->setAutoRaise(true);
    BtnSpeak = new QPushButton(U("朗读"), panel);
    BtnSpeak->setObjectName(QStringLiteral("BtnSpeak"));
    BtnBreak = new QPushButton(U("结束"), panel);
    BtnBreak->setObjectName(QStringLiteral("BtnBreak"));
    h->addWidget(BtoShowText);
    h->addStretch(1);
    h->addWidget(BtnSpeak);
    h->addWidget(BtnBreak);
    v->addWidget(panel);
    setCentralWidget(central);

    Timer1 = new QTimer(this);
    // The tracker counts ticks, so hover and give-up times given in seconds hold only while one
    // tick is 1000 ms.
    Timer1->setInterval(1000);

    // With this as the context object, each connection ends when the window is destroyed.
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(Menu_Capture, &QAction::triggered, this, [this] { Menu_CaptureClick(); });
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(BtoShowText, &QToolButton::clicked, this, [this] { BtoShowTextClick(); });
    connect(BtnSpeak, &QPushButton::clicked, this, [this] { BtnSpeakClick(); });
    connect(BtnBreak, &QPushButton::clicked, this, [this] { BtnBreakClick(); });

    resize(560, 380);
    // Centres the window in the primary screen's available area. Without a screen it stays where
    // Qt put it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

TFrmReader::~TFrmReader() {
    // Clears the handler so the voice stops queuing notices for this window. The QPointer guard
    // covers any notice already queued.
    if (s_.voice) s_.voice->SetEndOfStreamHandler({});
}

void TFrmReader::FormCreate() {
    // The stored capture time goes through SetHoverSeconds, the same path the settings dialog
    // uses.
    SetHoverSeconds(ReadHoverSeconds(VoiceIniPath()));
    if (s_.voice) {
        // The end of a text is told on the voice's own thread; the window may
        // be gone by the time the notice arrives here.
        QPointer<TFrmReader> self(this);
        s_.voice->SetEndOfStreamHandler([self] {
            // The call is queued on qApp rather than on this window, so it runs on the application
            // thread even if the window is already gone. The self check then drops it.
            QMetaObject::invokeMethod(
                qApp, [self] { if (self) self->SpVoice1EndStream(); }, Qt::QueuedConnection);
        });
    }
    if (s_.lectorin) s_.lectorin->Attach(s_.voice);
    // The pointer can rest on a box for ever; a watch for a focused box
    // that never comes would beep without end and without a word.
    if (FollowsFocus()) tracker_.SetGiveUpTicks(kFocusWaitSeconds);
}

void TFrmReader::SetHoverSeconds(int seconds) {
    // EffectiveHoverSeconds comes between the stored value and the tracker, for both the ini file
    // and the settings dialog.
    tracker_.SetHoverSeconds(EffectiveHoverSeconds(seconds));
}

bool TFrmReader::FollowsFocus() const {
    // Without a source the window never follows focus, so no hint appears in the status bar.
    return s_.source && s_.source->Mode() == CaptureMode::Focus;
}

void TFrmReader::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Keyboard input and pastes go to the memo as soon as the window shows.
    MeoTxt->setFocus();
}

void TFrmReader::closeEvent(QCloseEvent* e) {
    // Stops the timer so a watch that is still running neither ticks nor beeps after the window
    // closes.
    Timer1->stop();
    QMainWindow::closeEvent(e);
}

void TFrmReader::Menu_CaptureClick() {
    std::string reason;
    // Available fills reason when it refuses, and the watch starts only when a source is present
    // and available.
    if (!s_.source || !s_.source->Available(reason)) {
        ShowVoiceMessage(this, QString::fromStdString(reason), QMessageBox::Warning);
        return;
    }
    // Disabled for the whole watch so Ctrl+P cannot start a second one. Both give-up and capture
    // enable it again.
    Menu_Capture->setEnabled(false);
    tracker_.Begin();
    if (FollowsFocus()) statusBar()->showMessage(FocusHintText(tracker_.HoverSeconds()));
    // The first beep marks the start; the first tick comes one second later.
    if (s_.beep) s_.beep();
    Timer1->start();
}

void TFrmReader::Timer1Timer() {
    if (!s_.source) return;
    // Each tick hands the source's probe to the tracker. The beep is sounded first, then give-up
    // is checked before capture.
    const HoverStep step = tracker_.Tick(s_.source->Probe());
    if (step.beep && s_.beep) s_.beep();
    // Give-up ends the watch: the timer stops, the menu item returns and the hint is cleared
    // before the warning.
    if (step.giveUp) {
        Timer1->stop();
        Menu_Capture->setEnabled(true);
        if (FollowsFocus()) statusBar()->clearMessage();
        ShowVoiceMessage(this, NoFocusedBoxText(tracker_.HoverSeconds()), QMessageBox::Warning);
        return;
    }
    // Neither capture nor give-up yet, so the timer keeps ticking.
    if (!step.capture) return;
    Timer1->stop();
    if (FollowsFocus()) statusBar()->clearMessage();
    // The text is read before the menu comes back. Raising the window then brings the reader
    // forward, ready for "朗读".
    ReadTargetText();
    Menu_Capture->setEnabled(true);
    raise();
    activateWindow();
}

// Fills the memo from the tracked box. Used both after a capture and by "刷新".
void TFrmReader::ReadTargetText() {
    const auto& target = tracker_.Target();
    if (!target) return;
    std::string text;
    // A failed read or an empty text leaves the memo as it was.
    if (!target->ReadText(text) || text.empty()) return;
    MeoTxt->setPlainText(QString::fromStdString(text));
}

void TFrmReader::BtoShowTextClick() {
    if (tracker_.Target()) {
        ReadTargetText();
        return;
    }
    // Only when no box has been captured yet.
    ShowVoiceMessage(this, U("没有定位的文本框，请按快捷键 ctrl + p 开启定位文本框。"));
}

void TFrmReader::BtnSpeakClick() {
    const QTextCursor cursor = MeoTxt->textCursor();
    QString selection = cursor.selectedText();
    // selectedText marks line breaks with U+2029; they become '\n' so the plan and the speech see
    // ordinary breaks.
    selection.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // With a selection the plan holds only the selection. Otherwise it holds the text from the
    // caret, trimmed: "  ab\ncd" with the caret at 2 gives "ab\ncd".
    const ReadingPlan plan = PlanReading(MeoTxt->toPlainText(), selection, cursor.position());
    sReadText = plan.fromCaret;
    sSelText = plan.selection;
    if (plan.Empty()) return;  // nothing to say: "朗读" stays ready
    // The report's answer is not used here, because nothing can be spoken.
    if (!s_.lectorin || !s_.voice || !s_.voice->Ready()) {
        ReportSpeechFailure(this, U("朗读"),
                            s_.lectorin ? QString::fromStdString(s_.lectorin->LastError())
                                        : U("没有语音引擎"));
        return;
    }
    bool spoken = false;
    // fromCaret is spoken first, then the selection, and empty parts are skipped. On a failed
    // Speak, Abort (false) stops the loop and Ignore goes on.
    for (const QString* t : {&sReadText, &sSelText}) {
        if (t->isEmpty()) continue;
        if (s_.lectorin->Speak(t->toStdString())) {
            spoken = true;
        } else if (!ReportSpeechFailure(this, U("朗读"),
                                        QString::fromStdString(s_.lectorin->LastError()))) {
            break;
        }
    }
    // Disabled only when something was handed to the voice. The end-of-stream notice or "结束"
    // enables it again.
    if (spoken) BtnSpeak->setEnabled(false);
}

void TFrmReader::SpVoice1EndStream() {
    if (!BtnSpeak->isEnabled()) BtnSpeak->setEnabled(true);
    // Without a sound device the speech is made and lost; say so once.
    if (!outputReported_ && s_.voice) {
        const std::string err = s_.voice->OutputError();
        if (!err.empty()) {
            outputReported_ = true;
            ShowVoiceMessage(this, QString::fromStdString(err), QMessageBox::Warning);
        }
    }
}

void TFrmReader::BtnBreakClick() {
    // The button is enabled at once, without waiting for an end-of-stream notice.
    if (s_.lectorin) s_.lectorin->Stop();
    BtnSpeak->setEnabled(true);
}

void TFrmReader::N2Click() {
    // The dialog is modal. Its callback passes an accepted capture time straight to
    // SetHoverSeconds, before the dialog closes.
    TFrmSetVoice dlg(*s_.lectorin, [this](int seconds) { SetHoverSeconds(seconds); });
    dlg.exec();
}

QString TFrmReader::UsageText() {
    return U("1：此软件用于朗读Brennic系列软件里面的文本，其他软件不支持。\r\n\r\n"
             "2：按快捷键 ctrl + p，软件鸣声提示开始获取鼠标指向的文本框，这时可以把鼠标移到Brennic系列软件里面的文本框上面，鼠标停留不动，软件会持续鸣声，默认保持5秒就定位到此文本框。 \r\n\r\n"
             "3：软件定位到某个文本框后，在Brennic系列软件里面改变文本内容，可以在朗读器里面点“刷新”按钮，获取新的文本。\r\n\r\n"
             "4：软件朗读方式，如果有选中的文本，就朗读选中的。没有就从光标处开始朗读。\r\n\r\n"
             "5：点菜单“功能-设置”，可以对语音引擎进行设置。\r\n\r\n"
             "6：如果无法朗读，一般是电脑系统里面缺少中文语音引擎，可以自行下载安装，或者联系Brennic软件。");
}

void TFrmReader::N4Click() { ShowVoiceMessage(this, UsageText()); }

}  // namespace voice
