/*
 * Shows the program's file, font, colour and print dialogs, each behind a replaceable hook. Each
 * Ask function first looks at the hook of its own type: a set hook answers in place of any dialog,
 * and an empty one lets the function build the Qt dialog itself. The hooks live in function-local
 * statics, one per hook type. The Set functions swap a new hook into that static and hand back the
 * one they replaced, so the caller can put it back afterwards.
 */
#include "app/UserDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <algorithm>

#include "app/PrintModule.h"

namespace hex {

namespace {
// One slot per hook type, created on first use and shared by the Set and Ask functions of that
// type.
template <class Hook>
Hook& hookOf() {
    static Hook hook;
    return hook;
}
template <class Hook>
Hook swapHook(Hook hook) {
    // The old hook is moved out before the new one goes in, so the caller gets back exactly what
    // was set before, possibly empty.
    Hook old = std::move(hookOf<Hook>());
    hookOf<Hook>() = std::move(hook);
    return old;
}
}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook) { return swapHook(std::move(hook)); }
FontDialogHook SetFontDialogHook(FontDialogHook hook) { return swapHook(std::move(hook)); }
ColourDialogHook SetColourDialogHook(ColourDialogHook hook) { return swapHook(std::move(hook)); }
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) { return swapHook(std::move(hook)); }

FileDialogAnswer AskFile(QWidget* parent, const FileDialogRequest& r) {
    // A non-empty hook answers instead of the dialog and never sees the parent widget.
    if (auto& hook = hookOf<FileDialogHook>()) return hook(r);
    FileDialogAnswer a;
    QFileDialog dialog(parent, r.caption, r.directory, r.filter);
    // Qt's own dialog, so its labels are ours (and Chinese) on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("名称："));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("类型："));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("确定"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("取消"));
    if (r.kind == FileDialogRequest::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // Cancel or an empty selection leaves the default answer, so the caller sees an empty
        // path.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            a.path = dialog.selectedFiles().first();
        return a;
    }
    dialog.setAcceptMode(r.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.kind == FileDialogRequest::Save ? QFileDialog::AnyFile
                       : r.multiple                         ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    // Qt asks before overwriting by default; only a save that asks for no confirmation turns that
    // off.
    if (r.kind == FileDialogRequest::Save && !r.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return a;
    a.path = dialog.selectedFiles().first();
    if (r.multiple) a.paths = dialog.selectedFiles();
    // The index is the chosen filter's position among the ';;'-separated parts of r.filter. For
    // 'Text (*.txt);;All (*)' with 'All (*)' chosen this gives 1; a filter not found gives -1,
    // clamped to 0.
    a.filterIndex = std::max(0, static_cast<int>(r.filter.split(QStringLiteral(";;"))
                                                     .indexOf(dialog.selectedNameFilter())));
    return a;
}

bool AskFont(QWidget* parent, QFont& font, QColor* colour, bool monospacedOnly) {
    // The hook receives font and colour but not monospacedOnly.
    if (auto& hook = hookOf<FontDialogHook>()) return hook(font, colour);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(
        &ok, font, parent, QString(),
        monospacedOnly ? QFontDialog::MonospacedFonts : QFontDialog::FontDialogOptions());
    if (!ok) return false;
    // Qt's font dialog has no colour: a colour dialog follows it when asked.
    if (colour) {
        const QColor c = QColorDialog::getColor(*colour, parent);
        // A cancelled colour dialog gives an invalid colour, which keeps the old one; the chosen
        // font is still taken.
        if (c.isValid()) *colour = c;
    }
    // font is written only after both dialogs, so a cancelled font dialog leaves it untouched.
    font = chosen;
    return true;
}

bool AskColour(QWidget* parent, QColor& colour) {
    if (auto& hook = hookOf<ColourDialogHook>()) return hook(colour);
    const QColor c = QColorDialog::getColor(colour, parent);
    if (!c.isValid()) return false;
    colour = c;
    return true;
}

bool AskPrint(QWidget* parent, QPrinter& printer, int maxPage) {
    if (auto& hook = hookOf<PrintDialogHook>()) return hook(printer, maxPage);
    // Qt's print dialog comes with the print module.
    PrintModule* printing = LoadPrintModule(parent);
    // A null print module gives false, as a cancelled dialog would.
    return printing && printing->ShowPrintDialog(parent, printer, maxPage);
}

}  // namespace hex
