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
#include "voice/ui/VoiceApplication.h"
#include "voice/ui/VoiceMessageBox.h"

namespace {

// The one speaker of the program, alive for its whole run.
voice::MLectorin Lectorin;

}  // namespace

int main(int argc, char** argv) {
    voice::TVoiceApplication app(argc, argv);
    app.setApplicationName(QString::fromUtf8(voice::kReaderTitle));
    const std::string dir = QDir(QCoreApplication::applicationDirPath()).absolutePath().toStdString();
    voice::SetVoiceIniPath(voice::ResolveVoiceIniPath(dir, voice::UserConfigDir()));

    try {
        voice::EspeakSpeech speech;
        voice::TonePlayer beeper;
        voice::AtspiTextSource source(static_cast<long>(::getpid()),
                                      voice::CaptureModeOfThisDesktop());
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
