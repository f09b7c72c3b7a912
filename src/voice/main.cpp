// The voice reader: a window of its own that reads out the text of the text
// box the mouse pointer rests on.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <exception>

#include "voice/AtspiTextSource.h"
#include "voice/EspeakSpeech.h"
#include "voice/Lectorin.h"
#include "voice/PcmOut.h"
#include "voice/VoiceSettings.h"
#include "voice/ui/FrmReader.h"
#include "voice/ui/VoiceMessageBox.h"

namespace {

// The one speaker of the program, alive for its whole run.
voice::MLectorin Lectorin;

class TVoiceApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            fail(QString());
        }
        return false;
    }

private:
    void fail(const QString& message) {
        if (failed_) return;
        failed_ = true;
        voice::ShowVoiceMessage(activeWindow(), message, QMessageBox::Critical);
        exit(1);
    }
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    TVoiceApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(voice::kReaderTitle));
    const std::string dir = QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString();
    voice::SetVoiceIniPath(voice::ResolveVoiceIniPath(dir, voice::UserConfigDir()));

    try {
        voice::EspeakSpeech speech;
        voice::TonePlayer beeper;
        voice::AtspiTextSource source(static_cast<long>(::getpid()));
        voice::TFrmReader::Services services;
        services.lectorin = &Lectorin;
        services.voice = &speech;
        services.source = &source;
        services.beep = [&beeper] { beeper.Beep(750, 200); };
        int rc = 0;
        {
            voice::TFrmReader w(services);
            w.show();
            rc = app.exec();
        }
        Lectorin.Attach(nullptr);
        return rc;
    } catch (const std::exception& e) {
        voice::ShowVoiceMessage(nullptr, QString::fromUtf8(e.what()), QMessageBox::Critical);
    } catch (...) {
        voice::ShowVoiceMessage(nullptr, QString(), QMessageBox::Critical);
    }
    return 1;
}
