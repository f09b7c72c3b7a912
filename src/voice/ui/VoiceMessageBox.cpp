/*
 * Routes every message box of the reader through ShowVoiceMessage. A hook that is set answers
 * instead of a window. Otherwise a QMessageBox is shown with the reader's title and Chinese button
 * texts. ReportSpeechFailure builds "操作失败：原因" on top of it and maps the answer to go on or stop.
 */
#include "voice/ui/VoiceMessageBox.h"

#include <QAbstractButton>
#include <QWidget>

namespace voice {

const char* const kReaderTitle = "Brennic朗读器";

namespace {
VoiceMessageHook& hookRef() {
    // The hook is a function-local static, made on first use.
    static VoiceMessageHook hook;
    return hook;
}

const char* buttonText(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Ok: return "确定";
        case QMessageBox::Cancel: return "取消";
        case QMessageBox::Yes: return "是";
        case QMessageBox::No: return "否";
        case QMessageBox::Abort: return "中止";
        case QMessageBox::Ignore: return "忽略";
        case QMessageBox::Retry: return "重试";
        default: return nullptr;
    }
}
}  // namespace

VoiceMessageHook SetVoiceMessageHook(VoiceMessageHook hook) {
    // The previous hook is returned so a caller can put it back.
    VoiceMessageHook old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

QMessageBox::StandardButton ShowVoiceMessage(QWidget* parent, const QString& text,
                                             QMessageBox::Icon icon,
                                             QMessageBox::StandardButtons buttons) {
    // With a hook set, no window appears and parent is not used.
    if (hookRef()) return hookRef()(VoiceMessage{text, icon, buttons});
    QString shown = text;
    // The texts use "\r\n" breaks, and each one is shown as a single '\n'.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, QString::fromUtf8(kReaderTitle), shown, buttons, parent);
    for (QAbstractButton* b : box.buttons()) {
        // Buttons without an entry in buttonText keep Qt's own text.
        if (const char* t = buttonText(box.standardButton(b))) b->setText(QString::fromUtf8(t));
    }
    const int r = box.exec();
    // A box closed without a button counts as Cancel.
    if (r == 0 || r == QMessageBox::NoButton) return QMessageBox::Cancel;
    return static_cast<QMessageBox::StandardButton>(r);
}

bool ReportSpeechFailure(QWidget* parent, const QString& operation, const QString& reason) {
    // The operation 朗读 with reason X gives "朗读失败：X". Only Ignore returns true; Abort or closing
    // the box returns false.
    const QString text = QString::fromUtf8("%1失败：%2").arg(operation, reason);
    return ShowVoiceMessage(parent, text, QMessageBox::Critical,
                            QMessageBox::Abort | QMessageBox::Ignore) == QMessageBox::Ignore;
}

}  // namespace voice
