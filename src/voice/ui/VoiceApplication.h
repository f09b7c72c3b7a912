#pragma once
// The reader's application object: an exception that escapes an event
// handler is shown in the reader's message box, and the reader runs on.
#include <QApplication>

namespace voice {

class TVoiceApplication : public QApplication {
public:
    TVoiceApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Exceptions that have reached the event handling so far.
    int ExceptionCount() const { return exceptionCount_; }

private:
    void fail(const QString& message);

    int exceptionCount_ = 0;
    bool boxShown_ = false;  // a box about an exception is open
};

}  // namespace voice
