#pragma once
// The program's file, folder, font, colour and print dialogs go through here,
// like its message boxes (MessageBox.h): with a hook installed nothing modal
// is shown and the hook answers instead of a person (tests, automation).
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

namespace hex {

struct FileDialogRequest {
    enum Kind { Open, Save, Folder };
    Kind kind = Open;
    QString caption;
    QString filter;      // "Rtf格式 (*.rtf);;Txt格式 (*.txt)"; empty for folders
    QString directory;   // start folder, may be empty
    bool confirmOverwrite = true;  // Save only
    bool multiple = false;         // Open only: several files may be chosen
};
struct FileDialogAnswer {
    QString path;            // empty: cancelled; the first file when several were chosen
    int filterIndex = 0;     // index of the chosen filter in the request's list
    QStringList paths;       // every chosen file (multiple), else empty
    bool Cancelled() const { return path.isEmpty(); }
};
using FileDialogHook = std::function<FileDialogAnswer(const FileDialogRequest&)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);
FileDialogAnswer AskFile(QWidget* parent, const FileDialogRequest& request);

// Font dialog: true with `font` (and `colour` when given) changed on OK.
// `monospacedOnly` offers fixed-width faces only.
using FontDialogHook = std::function<bool(QFont& font, QColor* colour)>;
FontDialogHook SetFontDialogHook(FontDialogHook hook);
bool AskFont(QWidget* parent, QFont& font, QColor* colour = nullptr, bool monospacedOnly = false);
// The Chinese name of a font style as the font files give it ("Bold Italic" ->
// "粗斜体"); a name made of words it does not know comes back as it is.
QString ChineseFontStyleName(const QString& style);

using ColourDialogHook = std::function<bool(QColor& colour)>;
ColourDialogHook SetColourDialogHook(ColourDialogHook hook);
bool AskColour(QWidget* parent, QColor& colour);

// Print dialog over `printer` (page range 1..maxPage when maxPage > 0): true on OK.
// `typed` receives the page range as the user typed it (0, 0 for all pages):
// the dialog itself turns "4 到 2" into 4 to 4 on the printer.
struct PrintPages {
    int from = 0, to = 0;
};
using PrintDialogHook = std::function<bool(QPrinter& printer, int maxPage)>;
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook);
bool AskPrint(QWidget* parent, QPrinter& printer, int maxPage = 0, PrintPages* typed = nullptr);

}  // namespace hex
