#include "voice/ui/VoiceApplication.h"

#include <exception>
#include <new>

#include "voice/ui/VoiceMessageBox.h"

namespace voice {

TVoiceApplication::TVoiceApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVoiceApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        fail(QString::fromUtf8("内存不足"));
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    } catch (...) {
        fail(QString());
    }
    return false;
}

void TVoiceApplication::fail(const QString& message) {
    ++exceptionCount_;
    // One box at a time, however often the handler behind it throws.
    if (boxShown_) return;
    boxShown_ = true;
    ShowVoiceMessage(activeWindow(), message, QMessageBox::Critical);
    boxShown_ = false;
}

}  // namespace voice
