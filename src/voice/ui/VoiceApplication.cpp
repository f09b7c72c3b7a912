#include "voice/ui/VoiceApplication.h"

#include <clocale>

#include "voice/ui/VoiceMessageBox.h"

namespace voice {

TVoiceApplication::TVoiceApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt has just taken the whole locale from the environment; numbers stay
    // with a decimal point (the settings file) under a decimal-comma locale.
    std::setlocale(LC_NUMERIC, "C");
}

bool TVoiceApplication::notify(QObject* receiver, QEvent* event) {
    return escaped_.Guard([&] { return QApplication::notify(receiver, event); },
                          [this](const std::string& text) {
                              ShowVoiceMessage(activeWindow(), QString::fromStdString(text), QMessageBox::Critical);
                          });
}

}  // namespace voice
