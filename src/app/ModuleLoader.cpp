// Loading the program's optional modules (music, printing) on first use.
#include <QApplication>
#include <QLibrary>

#include "app/MessageBox.h"
#include "app/MusicPlayer.h"
#include "app/PrintModule.h"
#include "app/UserDialogs.h"
#include "app/WindowPlacement.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/AppDir.h"
#include "common/OutputRules.h"
#include "common/TextUtil.h"

// A program that links a module's code itself (the window tests do) has the
// entry defined and uses it; the program file leaves it undefined and loads
// the module file that lies beside it.
extern "C" PrintModule* hexlore_print_module() __attribute__((weak));
extern "C" MusicPlayer* hexlore_music_player(QObject* parent) __attribute__((weak));

// What the print module calls in the program. Naming them here keeps them in
// every program that can load the module, even one where nothing else uses
// them; a module that finds one missing is refused at load (see loadEntry).
[[gnu::used]] const void* const kPrintModuleImports[] = {
    reinterpret_cast<const void*>(&hex::AskPrint),       reinterpret_cast<const void*>(&hex::ShowMessageBox),
    reinterpret_cast<const void*>(&hex::ShowPlainMessage), reinterpret_cast<const void*>(&hex::CentreOnScreen),
    reinterpret_cast<const void*>(&hex::PageRangeOk),    reinterpret_cast<const void*>(&hex::ZoomStep),
    reinterpret_cast<const void*>(&hex::FitPictureToPage), reinterpret_cast<const void*>(&hex::readFileBytes),
    reinterpret_cast<const void*>(&chartui::SetRtfText),
};

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

const char* const kPrintModuleFile = "libhexprint.so";
const char* const kMusicModuleFile = "libhexmusic.so";

// Modules lie in the program's folder, beside the program file.
QString modulePath(const char* file) { return QString::fromStdString(hex::AppPath(file)); }

// The entry `symbol` of the module file, or null. A module stays loaded for
// the rest of the run: the objects it hands out live in its code.
QFunctionPointer loadEntry(const char* file, const char* symbol) {
    QLibrary lib(modulePath(file));
    // Every symbol is bound now: a module that does not fit this program is
    // refused here instead of failing in the middle of a command.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load()) return nullptr;
    return lib.resolve(symbol);
}

// Plays nothing: what the main window gets when the music module is missing.
class NoMusicPlayer final : public MusicPlayer {
public:
    bool Play(const QString&) override {
        hex::ShowPlainMessage(QApplication::activeWindow(),
                              U("无法加载音乐模块（%1），不能播放背景音乐！").arg(modulePath(kMusicModuleFile)));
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

PrintModule* LoadPrintModule(QWidget* parent) {
    static PrintModule* module = nullptr;
    if (module) return module;
    using Entry = PrintModule* (*)();
    Entry entry = hexlore_print_module;
    if (!entry) entry = reinterpret_cast<Entry>(loadEntry(kPrintModuleFile, "hexlore_print_module"));
    if (entry) module = entry();
    if (!module)
        hex::ShowPlainMessage(parent, U("无法加载打印模块（%1），不能打印！").arg(modulePath(kPrintModuleFile)));
    return module;
}

void SetMusicPlayerFactory(std::function<std::unique_ptr<MusicPlayer>(QObject*)> f) {
    musicFactory() = std::move(f);
}

std::unique_ptr<MusicPlayer> CreateMusicPlayer(QObject* parent) {
    if (musicFactory()) return musicFactory()(parent);
    using Entry = MusicPlayer* (*)(QObject*);
    Entry entry = hexlore_music_player;
    if (!entry) entry = reinterpret_cast<Entry>(loadEntry(kMusicModuleFile, "hexlore_music_player"));
    std::unique_ptr<MusicPlayer> player(entry ? entry(parent) : nullptr);
    if (!player) player = std::make_unique<NoMusicPlayer>();
    return player;
}
