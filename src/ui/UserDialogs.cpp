/*
 * Sends each file, folder, font, colour and print request either to a hook or to one of Qt's own
 * non-native dialogs with Chinese labels. Each Ask function first looks in its hook slot, and when
 * a hook is set it returns the hook's answer without showing anything. The slots are
 * function-local statics, one per hook type, shared by the matching Set function, which swaps in a
 * new hook and hands back the old one. The file dialog wraps its file list in a proxy that writes
 * sizes and dates in Chinese. The font dialog translates style names through ChineseFontStyleName
 * and can be followed by the colour dialog.
 */
#include "ui/UserDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QDateTime>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListView>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/PrintModule.h"

namespace hex {

namespace {
// One slot per hook type, created empty on first use; Ask and Set functions of the same type reach
// the same object through it.
template <class Hook>
Hook& hookOf() {
    static Hook hook;
    return hook;
}
// Returns the hook that was installed before, so a caller can put it back; installing an empty
// function makes the Ask functions show real dialogs again.
template <class Hook>
Hook swapHook(Hook hook) {
    Hook old = std::move(hookOf<Hook>());
    hookOf<Hook>() = std::move(hook);
    return old;
}
}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook hook) { return swapHook(std::move(hook)); }
FontDialogHook SetFontDialogHook(FontDialogHook hook) { return swapHook(std::move(hook)); }
ColourDialogHook SetColourDialogHook(ColourDialogHook hook) { return swapHook(std::move(hook)); }
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook) { return swapHook(std::move(hook)); }

namespace {

// Qt's file list writes sizes and dates in the system's locale ("13 bytes",
// English dates under LANG=C); the program speaks Chinese whatever the
// locale says, so those two columns are written here in Chinese. (The type
// column follows the program's default locale, which the application sets.)
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns is rewritten; other roles, other columns,
    // and any source that is not a QFileSystemModel pass through unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int kSizeColumn = 1, kDateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        // The file model's lastModified, isDir and size take the model's own indexes, not the
        // proxy's.
        const QModelIndex source = mapToSource(index);
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        if (index.column() == kDateColumn) {
            const QDateTime modified = files->lastModified(source);
            // An entry without a valid time shows an empty cell rather than a formatted invalid
            // date.
            return modified.isValid() ? chinese.toString(modified, QLocale::ShortFormat) : QString();
        }
        // Folders have no size of their own, as in Qt's list.
        return files->isDir(source) ? QString() : chinese.formattedDataSize(files->size(source));
    }
};

}  // namespace

FileDialogAnswer AskFile(QWidget* parent, const FileDialogRequest& r) {
    if (auto& hook = hookOf<FileDialogHook>()) return hook(r);
    FileDialogAnswer a;
    QFileDialog dialog(parent, r.caption, r.directory, r.filter);
    // Qt's own dialog, so its labels are ours (and Chinese) on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("名称："));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("类型："));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("确定"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("取消"));
    // A folder request returns only `path`; `paths` stays empty and `filterIndex` stays 0.
    if (r.kind == FileDialogRequest::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            a.path = dialog.selectedFiles().first();
        return a;
    }
    dialog.setAcceptMode(r.kind == FileDialogRequest::Save ? QFileDialog::AcceptSave
                                                           : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.kind == FileDialogRequest::Save ? QFileDialog::AnyFile
                       : r.multiple                         ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    // Qt asks before overwriting by default, so the option is set only when the request turns the
    // question off.
    if (r.kind == FileDialogRequest::Save && !r.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return a;
    a.path = dialog.selectedFiles().first();
    if (r.multiple) a.paths = dialog.selectedFiles();
    // The filter's position among the ";;"-separated parts, e.g. "Rtf格式 (*.rtf);;Txt格式 (*.txt)"
    // with the Txt filter chosen gives 1; an empty filter or an unmatched name gives -1 from
    // indexOf, which max turns into 0.
    a.filterIndex = std::max(0, static_cast<int>(r.filter.split(QStringLiteral(";;"))
                                                     .indexOf(dialog.selectedNameFilter())));
    return a;
}

// Example "SemiBoldItalic": split into "semi", "bold", "italic"; "semi" is a prefix and takes the
// next word to form "semibold" (半粗); "italic" gives 斜体; the result is "半粗斜体".
QString ChineseFontStyleName(const QString& style) {
    // Words split where a small letter meets a capital, so "SemiBoldItalic"
    // reads as the three words it is.
    QStringList words;
    QString word;
    for (qsizetype i = 0; i < style.size(); ++i) {
        const QChar c = style[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            if (!word.isEmpty()) words << word.toLower();
            word.clear();
            continue;
        }
        // Only a lower-to-upper change starts a new word, so an all-capital run such as "BOLD"
        // stays one word, which is lowercased before lookup.
        if (c.isUpper() && !word.isEmpty() && word.back().isLower()) {
            words << word.toLower();
            word.clear();
        }
        word += c;
    }
    if (!word.isEmpty()) words << word.toLower();
    // A name made only of separators, or an empty one, comes back unchanged.
    if (words.isEmpty()) return style;

    static const QHash<QString, QString> widths{
        {QStringLiteral("ultracondensed"), QStringLiteral("特窄")}, {QStringLiteral("extracondensed"), QStringLiteral("特窄")},
        {QStringLiteral("condensed"), QStringLiteral("窄")},         {QStringLiteral("narrow"), QStringLiteral("窄")},
        {QStringLiteral("semicondensed"), QStringLiteral("半窄")},   {QStringLiteral("semiexpanded"), QStringLiteral("半宽")},
        {QStringLiteral("expanded"), QStringLiteral("宽")},          {QStringLiteral("extraexpanded"), QStringLiteral("特宽")},
        {QStringLiteral("ultraexpanded"), QStringLiteral("特宽")}};
    static const QHash<QString, QString> weights{
        {QStringLiteral("thin"), QStringLiteral("极细")},       {QStringLiteral("hairline"), QStringLiteral("极细")},
        {QStringLiteral("extralight"), QStringLiteral("特细")}, {QStringLiteral("ultralight"), QStringLiteral("特细")},
        {QStringLiteral("light"), QStringLiteral("细")},        {QStringLiteral("demilight"), QStringLiteral("半细")},
        {QStringLiteral("semilight"), QStringLiteral("半细")},  {QStringLiteral("regular"), QString()},
        {QStringLiteral("normal"), QString()},                  {QStringLiteral("book"), QString()},
        {QStringLiteral("roman"), QString()},                   {QStringLiteral("plain"), QString()},
        {QStringLiteral("medium"), QStringLiteral("中等")},     {QStringLiteral("demibold"), QStringLiteral("半粗")},
        {QStringLiteral("semibold"), QStringLiteral("半粗")},   {QStringLiteral("bold"), QStringLiteral("粗")},
        {QStringLiteral("extrabold"), QStringLiteral("特粗")},  {QStringLiteral("ultrabold"), QStringLiteral("特粗")},
        {QStringLiteral("black"), QStringLiteral("超粗")},      {QStringLiteral("heavy"), QStringLiteral("超粗")}};
    static const QHash<QString, QString> slants{{QStringLiteral("italic"), QStringLiteral("斜体")},
                                                {QStringLiteral("oblique"), QStringLiteral("倾斜")}};
    static const QStringList prefixes{QStringLiteral("extra"), QStringLiteral("ultra"), QStringLiteral("semi"),
                                      QStringLiteral("demi")};

    QString width, weight, slant;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString w = words[i];
        // "Extra Bold" becomes "extrabold". A prefix that is the last word stays alone, matches no
        // table, and so makes the whole name come back untranslated.
        if (prefixes.contains(w) && i + 1 < words.size()) w += words[++i];
        // A later word of the same kind overwrites an earlier one, e.g. "Light Bold" ends as 粗.
        if (widths.contains(w)) width = widths.value(w);
        else if (weights.contains(w)) weight = weights.value(w);
        else if (slants.contains(w)) slant = slants.value(w);
        else return style;
    }
    // "Regular" and its synonyms map to an empty weight, so "Regular" alone gives "常规" and "Bold"
    // gives "粗体". "Medium" gives "中等", which ends in 等 and takes no 体. With a slant the 体 is never
    // added, so "Italic" alone gives "斜体".
    QString out = width + weight;
    if (!slant.isEmpty()) return out + slant;
    if (out.isEmpty()) return QStringLiteral("常规");
    return out.endsWith(QStringLiteral("等")) ? out : out + QStringLiteral("体");
}

namespace {

// Shows a style list's names in Chinese; the list keeps the font's own names,
// by which the dialog finds the font.
class ChineseStyleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
        return ChineseFontStyleName(value.toString());
    }
};

// Relies on the order in which the dialog creates its lists; with fewer than three direct list
// children nothing is changed.
void showStylesInChinese(QFontDialog& dialog) {
    // Qt's dialog builds its family, style and size lists in that order.
    const QList<QListView*> lists = dialog.findChildren<QListView*>(Qt::FindDirectChildrenOnly);
    if (lists.size() < 3) return;
    QListView* styles = lists[1];
    styles->setItemDelegate(new ChineseStyleDelegate(styles));
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        // The style list's text box is recognised as the line edit whose focus proxy is the style
        // list.
        if (edit->focusProxy() != styles) continue;
        // setText fires textChanged again, but the Chinese text is not found in the tables and
        // comes back unchanged. The second call therefore sets nothing, and the recursion stops
        // after one round.
        auto translate = [edit](const QString& text) {
            const QString chinese = ChineseFontStyleName(text);
            if (chinese != text) edit->setText(chinese);
        };
        QObject::connect(edit, &QLineEdit::textChanged, edit, translate);
        // The box already holds the current font's style before the connection exists, so it is
        // translated once by hand.
        translate(edit->text());
    }
}

// Qt's own colour dialog, whatever the desktop offers: its labels are then
// the program's; the one Qt's Chinese texts leave in English is put right.
QColor pickColour(QWidget* parent, const QColor& start) {
    // Returns an invalid QColor on cancel, which AskFont and AskColour both read as "no choice".
    QColorDialog dialog(start, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // The label is found by its text containing "HTML", so a label whose text lacks that word is
    // left as it is.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().contains(QLatin1String("HTML"))) label->setText(QString::fromUtf8("颜色代码(&H)："));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

}  // namespace

bool AskFont(QWidget* parent, QFont& font, QColor* colour, bool monospacedOnly) {
    // The hook receives only the font and colour; `parent` and `monospacedOnly` do not reach it.
    if (auto& hook = hookOf<FontDialogHook>()) return hook(font, colour);
    QFontDialog dialog(parent);
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (monospacedOnly) options |= QFontDialog::MonospacedFonts;
    dialog.setOptions(options);
    dialog.setCurrentFont(font);
    showStylesInChinese(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The font is kept aside while the colour dialog runs. Cancelling that dialog leaves the
    // colour as it was, but the chosen font is still stored and the result is still true.
    const QFont chosen = dialog.selectedFont();
    // Qt's font dialog has no colour: a colour dialog follows it when asked.
    if (colour) {
        const QColor c = pickColour(parent, *colour);
        if (c.isValid()) *colour = c;
    }
    font = chosen;
    return true;
}

// `colour` is changed only on OK; on cancel it keeps its value and false is returned.
bool AskColour(QWidget* parent, QColor& colour) {
    if (auto& hook = hookOf<ColourDialogHook>()) return hook(colour);
    const QColor c = pickColour(parent, colour);
    if (!c.isValid()) return false;
    colour = c;
    return true;
}

bool AskPrint(QWidget* parent, QPrinter& printer, int maxPage, PrintPages* typed) {
    // `typed` is cleared before any path is taken, so the hook path and a failed module load both
    // leave it at 0, 0.
    if (typed) *typed = {};
    // A hook leaves `typed` empty: its answer is the printer's own range.
    if (auto& hook = hookOf<PrintDialogHook>()) return hook(printer, maxPage);
    // Qt's print dialog comes with the print module.
    PrintModule* printing = LoadPrintModule(parent);
    // A print module that cannot be loaded counts as a cancelled dialog.
    return printing && printing->ShowPrintDialog(parent, printer, maxPage, typed);
}

}  // namespace hex
