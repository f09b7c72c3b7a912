#include "voice/ui/VoiceApplication.h"

#include "voice/ui/VoiceMessageBox.h"

namespace voice {

TVoiceApplication::TVoiceApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVoiceApplication::notify(QObject* receiver, QEvent* event) {
    return escaped_.Guard([&] { return QApplication::notify(receiver, event); },
                          [this](const std::string& text) {
                              ShowVoiceMessage(activeWindow(), QString::fromStdString(text), QMessageBox::Critical);
                          });
}

}  // namespace voice
