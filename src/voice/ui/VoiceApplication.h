#pragma once
// The reader's application object: an exception that escapes an event
// handler is shown in the reader's message box, and the reader runs on.
#include <QApplication>

#include "common/EscapedExceptions.h"

namespace voice {

class TVoiceApplication : public QApplication {
public:
    TVoiceApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Exceptions that have reached the event handling so far.
    int ExceptionCount() const { return escaped_.Count(); }

private:
    hex::EscapedExceptions escaped_;
};

}  // namespace voice
