#pragma once
// The reader's message boxes: its own title, Chinese buttons, and a hook
// through which a test answers instead of a person.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace voice {

extern const char* const kReaderTitle;

struct VoiceMessage {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using VoiceMessageHook = std::function<QMessageBox::StandardButton(const VoiceMessage&)>;
VoiceMessageHook SetVoiceMessageHook(VoiceMessageHook hook);

QMessageBox::StandardButton ShowVoiceMessage(QWidget* parent, const QString& text,
                                             QMessageBox::Icon icon = QMessageBox::NoIcon,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A failed call of the voice object: names the operation and the reason, and
// asks whether to go on with the command (true) or stop it.
bool ReportSpeechFailure(QWidget* parent, const QString& operation, const QString& reason);

}  // namespace voice
