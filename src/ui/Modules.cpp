#include "ui/Modules.h"

#include <QLibrary>

#include "common/AppDir.h"
#include "ui/MessageBox.h"
#include "ui/PrintModule.h"

// A program that links the print module's code itself (the window tests do)
// has the entry defined and uses it; the program file leaves it undefined and
// loads the module file that lies beside it.
extern "C" PrintModule* hexlore_print_module() __attribute__((weak));

namespace hex {

QString ModulePath(const char* file) { return QString::fromStdString(AppPath(file)); }

QFunctionPointer LoadModuleEntry(const char* file, const char* symbol) {
    QLibrary lib(ModulePath(file));
    // Every symbol is bound now: a module that does not fit this program is
    // refused here instead of failing in the middle of a command.
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load()) return nullptr;
    return lib.resolve(symbol);
}

}  // namespace hex

PrintModule* LoadPrintModule(QWidget* parent) {
    static const char* const kPrintModuleFile = "libhexprint.so";
    static PrintModule* module = nullptr;
    if (module) return module;
    using Entry = PrintModule* (*)();
    Entry entry = hexlore_print_module;
    if (!entry) entry = reinterpret_cast<Entry>(hex::LoadModuleEntry(kPrintModuleFile, "hexlore_print_module"));
    if (entry) module = entry();
    if (!module)
        hex::ShowPlainMessage(parent, QString::fromUtf8("无法加载打印模块（%1），不能打印！")
                                          .arg(hex::ModulePath(kPrintModuleFile)));
    return module;
}
