#include "app/HexApplication.h"

#include <exception>

#include "app/MessageBox.h"

THexApplication::THexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool THexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(QString::fromUtf8(e.what()));
    } catch (...) {
        // Not a standard exception: nothing to say but that it happened.
        HandleException(QString());
    }
    return false;
}

void THexApplication::HandleException(const QString& message) {
    if (exceptionSeen_) return;  // one box is enough while the loops wind down
    exceptionSeen_ = true;
    hex::ShowExceptionBox(message);
    exit(kExceptionExitCode);
}
