#pragma once
// The application object of the main program. An exception that escapes an
// event handler ends up here: it is shown in the application's exception box
// and the program ends with a non-zero exit code instead of running on in an
// unknown state. It also gives Qt's own texts (standard buttons, the edit
// boxes' context menus) in Chinese, as the rest of the program is.
#include <QApplication>

class QTranslator;

class THexApplication : public QApplication {
    Q_OBJECT
public:
    THexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Exit code used after an exception reached the event handling.
    static constexpr int kExceptionExitCode = 1;
    // Whether an exception has reached the event handling.
    bool ExceptionSeen() const { return exceptionSeen_; }
    void ClearException() { exceptionSeen_ = false; }

    // Shows an exception's text in the exception box and asks the event loops to end.
    void HandleException(const QString& message);

    // Whether Qt's Chinese texts were found and installed.
    bool QtChineseTexts() const { return qtTexts_ != nullptr; }

private:
    bool exceptionSeen_ = false;
    QTranslator* qtTexts_ = nullptr;
};
