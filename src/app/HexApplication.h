#pragma once
// The application object of the main program. An exception that escapes an
// event handler ends up here: it is shown in the application's exception box
// and the program runs on, so the user can still save the work and close the
// window with its usual steps. It also gives Qt's own texts (standard buttons,
// the edit boxes' context menus) in Chinese, as the rest of the program is.
#include <QApplication>

#include "common/EscapedExceptions.h"

class QTranslator;

class THexApplication : public QApplication {
    Q_OBJECT
public:
    THexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Exceptions that have reached the event handling so far.
    int ExceptionCount() const { return escaped_.Count(); }

    // Shows an exception's text in the exception box; the program goes on.
    void HandleException(const QString& message);

    // Whether Qt's Chinese texts were found and installed.
    bool QtChineseTexts() const { return qtTexts_ != nullptr; }

private:
    hex::EscapedExceptions escaped_;
    QTranslator* qtTexts_ = nullptr;
};
