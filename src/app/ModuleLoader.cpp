// Loading the program's optional modules (music, printing) on first use.
#include <QApplication>

#include "app/MusicPlayer.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/OutputRules.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/Modules.h"
#include "ui/PrintModule.h"
#include "ui/UserDialogs.h"
#include "ui/WindowPlacement.h"

// A program that links a module's code itself (the window tests do) has the
// entry defined and uses it; the program file leaves it undefined and loads
// the module file that lies beside it.
extern "C" MusicPlayer* hexlore_music_player(QObject* parent) __attribute__((weak));

// What the print module calls in the program. Naming them here keeps them in
// every program that can load the module, even one where nothing else uses
// them; a module that finds one missing is refused at load.
[[gnu::used]] const void* const kPrintModuleImports[] = {
    reinterpret_cast<const void*>(&hex::AskPrint),       reinterpret_cast<const void*>(&hex::ShowMessageBox),
    reinterpret_cast<const void*>(&hex::ShowPlainMessage), reinterpret_cast<const void*>(&hex::CentreOnScreen),
    reinterpret_cast<const void*>(&hex::PageRangeOk),    reinterpret_cast<const void*>(&hex::ZoomStep),
    reinterpret_cast<const void*>(&hex::FitPictureToPage), reinterpret_cast<const void*>(&hex::readFileBytes),
    reinterpret_cast<const void*>(&chartui::SetRtfText),
};

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const char* const kMusicModuleFile = "libhexmusic.so";

// Plays nothing: what the main window gets when the music module is missing.
class NoMusicPlayer final : public MusicPlayer {
public:
    bool Play(const QString&) override {
        hex::ShowPlainMessage(QApplication::activeWindow(),
                              U("无法加载音乐模块（%1），不能播放背景音乐！").arg(hex::ModulePath(kMusicModuleFile)));
        return false;
    }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
};

std::function<std::unique_ptr<MusicPlayer>(QObject*)>& musicFactory() {
    static std::function<std::unique_ptr<MusicPlayer>(QObject*)> f;
    return f;
}

}  // namespace

void SetMusicPlayerFactory(std::function<std::unique_ptr<MusicPlayer>(QObject*)> f) {
    musicFactory() = std::move(f);
}

std::unique_ptr<MusicPlayer> CreateMusicPlayer(QObject* parent) {
    if (musicFactory()) return musicFactory()(parent);
    using Entry = MusicPlayer* (*)(QObject*);
    Entry entry = hexlore_music_player;
    if (!entry) entry = reinterpret_cast<Entry>(hex::LoadModuleEntry(kMusicModuleFile, "hexlore_music_player"));
    std::unique_ptr<MusicPlayer> player(entry ? entry(parent) : nullptr);
    if (!player) player = std::make_unique<NoMusicPlayer>();
    return player;
}
