#include "app/HexApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "app/MessageBox.h"

THexApplication::THexApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The program is Chinese whatever the system's locale says.
    auto* t = new QTranslator(this);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
        installTranslator(t)) {
        qtTexts_ = t;
    } else {
        delete t;
    }
}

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
