/*
 * Builds the commands of the main window's three rich-text boxes and its picture actions, and
 * carries out saving, importing, printing and copying. Each box gets the same editing items from
 * addTextCommands; every item fetches its box through a getter when it is triggered and does
 * nothing if the getter returns null. A box is saved either as RTF from chartui::RtfText or as
 * plain text with CRLF line ends. Printing either writes RTF to a temporary file for the print
 * module's preview or hands the RTF straight to the module. The picture commands all take their
 * image from pictureOf.
 */
#include "app/OutputCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <memory>
#include <string>

#include "app/FrmMain.h"
#include "app/FrmPrint.h"
#include "ui/PrintModule.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/OutputRules.h"
#include "common/Rtf.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Object names and captions of one box's commands.
struct BoxCommands {
    const char* undo;
    const char* copy;
    const char* paste;
    const char* cut;
    const char* del;
    const char* selectAll;
    // fontCaption is the only caption in this struct: the font item reads "设置选中文字" for the chart
    // text and "设置选中文本" for the other boxes, while the other captions are fixed in
    // addTextCommands.
    const char* font;
    const char* fontCaption;
    const char* save;
};

QAction* addItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(U(caption));
    // The object name is what the window's other code finds this command by.
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// The font of the selection: name, size, style and colour.
void SetSelectionFont(QWidget* owner, QTextEdit* edit) {
    QTextCursor cur = edit->textCursor();
    // Without a selection no font dialog opens and nothing changes.
    if (!cur.hasSelection()) return;
    const QTextCharFormat now = cur.charFormat();
    QFont font = now.font();
    // When the selection has no colour of its own, the dialog starts from the palette's text
    // colour, which is the colour actually shown.
    QColor colour = now.foreground().style() == Qt::NoBrush ? edit->palette().color(QPalette::Text)
                                                             : now.foreground().color();
    if (!hex::AskFont(owner, font, &colour)) return;
    QTextCharFormat f;
    f.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    f.setFontFamilies({font.family()});
    // A pixel-sized font reports a point size of -1, so it gets 12 points rather than an invalid
    // size.
    f.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 12);
    f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    f.setForeground(colour);
    // Merging keeps the selected text's other properties and changes only those set on f.
    cur.mergeCharFormat(f);
    edit->setTextCursor(cur);
}

void addTextCommands(QMenu* menu, const BoxCommands& n, std::function<QTextEdit*()> box,
                     QWidget* owner) {
    // The box is fetched when the item is triggered, not when the menu is built, so a box created
    // later (the script output) is still reached, and a missing one is skipped.
    auto on = [box](auto f) {
        return [box, f] {
            if (QTextEdit* e = box()) f(e);
        };
    };
    QObject::connect(addItem(menu, n.undo, "撤销"), &QAction::triggered, menu, on([](QTextEdit* e) { e->undo(); }));
    menu->addSeparator();
    QObject::connect(addItem(menu, n.copy, "复制"), &QAction::triggered, menu, on([](QTextEdit* e) { e->copy(); }));
    QObject::connect(addItem(menu, n.paste, "粘贴"), &QAction::triggered, menu, on([](QTextEdit* e) { e->paste(); }));
    QObject::connect(addItem(menu, n.cut, "剪切"), &QAction::triggered, menu, on([](QTextEdit* e) { e->cut(); }));
    // Unlike cut, this removes the selection without putting it on the clipboard.
    QObject::connect(addItem(menu, n.del, "删除"), &QAction::triggered, menu,
                     on([](QTextEdit* e) { e->textCursor().removeSelectedText(); }));
    QObject::connect(addItem(menu, n.selectAll, "全选"), &QAction::triggered, menu,
                     on([](QTextEdit* e) { e->selectAll(); }));
    menu->addSeparator();
    QObject::connect(addItem(menu, n.font, n.fontCaption), &QAction::triggered, menu,
                     on([owner](QTextEdit* e) { SetSelectionFont(owner, e); }));
    QObject::connect(addItem(menu, n.save, "另存为"), &QAction::triggered, menu,
                     on([owner](QTextEdit* e) { SaveRichEditAs(owner, e); }));
}

// Asks before a file that exists is replaced; the name asked about is the one
// that will be written.
bool mayWrite(QWidget* owner, const QString& path) {
    // An absent file needs no question; for an existing one, only the answer Yes lets the write go
    // ahead.
    if (!QFileInfo::exists(path)) return true;
    return hex::ShowMessageBox(owner, U("%1 已经存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path)),
                               U("另存为"), QMessageBox::Warning,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void reportNotSaved(QWidget* owner, const QString& path) {
    hex::ShowPlainMessage(owner, U("保存失败，无法写入文件：%1").arg(QDir::toNativeSeparators(path)));
}

bool askPrint(QWidget* owner) {
    return hex::ShowMessageBox(owner, U("准备开始打印吗?"), U("打印"), QMessageBox::Information,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Saved, copied and printed at its size in layout units, as on a screen of
// ordinary density, whatever screen the picture was drawn for.
const QImage pictureOf(TFrmMain& w) {
    w.DrawPendingPicture();
    const QImage shown = w.Img->pixmap().toImage();
    // A pixmap drawn at device pixel ratio 2 and 800×600 pixels has a device-independent size of
    // 400×300, and that is the image returned; an image at ratio 1 is returned untouched.
    if (shown.isNull() || shown.devicePixelRatio() == 1) return shown;
    QImage img = shown.scaled(shown.deviceIndependentSize().toSize(), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    // With the ratio reset, the saved and printed sizes count one pixel per layout unit.
    img.setDevicePixelRatio(1);
    return img;
}

// A chart's text, even a long one with its formats, stays far below this.
constexpr qint64 kMaxChartFileBytes = 2 * 1024 * 1024;

// RTF, or plain text in UTF-8 or GB18030 with no control characters but
// line ends, tabs and page breaks: what a chart text can be saved as.
bool IsChartFileText(const std::string& bytes) {
    // rfind with start 0 is a prefix test. An RTF file is judged only on whether it is well
    // formed, not on its control bytes.
    if (bytes.rfind("{\\rtf", 0) == 0) return hex::RtfWellFormed(bytes);
    for (const unsigned char c : bytes)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) return false;
    std::string utf8;
    // Only the success of the conversion matters here; the converted text is thrown away, and
    // ImportChartFile decodes the bytes again.
    return hex::isValidUtf8(bytes) || hex::gb18030ToUtf8(bytes, utf8);
}

}  // namespace

bool SaveRichEditAs(QWidget* owner, QTextEdit* edit) {
    hex::FileDialogRequest req;
    req.kind = hex::FileDialogRequest::Save;
    req.caption = U("另存为");
    req.filter = U("Rtf格式 (*.rtf);;Txt格式 (*.txt)");
    req.confirmOverwrite = false;  // asked below about the name really written
    const hex::FileDialogAnswer a = hex::AskFile(owner, req);
    if (a.Cancelled()) return false;
    // Filter index 0 is RTF, and any other answer saves plain text.
    const bool rtf = a.filterIndex == 0;
    // The written path carries the chosen filter's extension, so the overwrite question comes
    // after it and not in the dialog.
    const QString path = QString::fromStdString(
        hex::WithExtension(a.path.toStdString(), rtf ? ".rtf" : ".txt"));
    if (!mayWrite(owner, path)) return false;
    std::string bytes;
    if (rtf) {
        bytes = chartui::RtfText(*edit->document());
    } else {
        QString text = edit->toPlainText();
        // Plain text is saved with CRLF line ends and, through toStdString, as UTF-8.
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        bytes = text.toStdString();
    }
    if (!hex::writeFileAtomic(path.toStdString(), bytes)) {
        reportNotSaved(owner, path);
        return false;
    }
    hex::ShowPlainMessage(owner, U("已保存！"));
    return true;
}

bool ImportChartFile(TFrmMain& w) {
    hex::FileDialogRequest req;
    req.kind = hex::FileDialogRequest::Open;
    req.filter = U("All.rtf (*.rtf);;All.txt (*.txt)");
    const hex::FileDialogAnswer a = hex::AskFile(&w, req);
    if (a.Cancelled()) return false;
    // Refused before anything is read or cleared: a picture given the name of
    // a text took minutes to lay out and showed nothing but replacement marks.
    std::string bytes;
    const QFileInfo info(a.path);
    // The size is checked before reading, so an oversized file is never loaded. A failed read and
    // a refused content get the same retry message.
    if (!info.isFile() || info.size() > kMaxChartFileBytes || !hex::readFileBytes(a.path.toStdString(), bytes) ||
        !IsChartFileText(bytes)) {
        hex::ShowMessageBox(&w, U("导入文件出错,请重试一次"), U("重试一次"), QMessageBox::NoIcon,
                            QMessageBox::Ok);
        return false;
    }
    // The box is cleared and given a plain format before loading, so plain text does not inherit
    // the bold, italic or colour the cursor last carried.
    w.Redt->clear();
    QTextCharFormat plain;
    // A pixel-sized box font falls back to 12 points, as in SetSelectionFont.
    plain.setFontPointSize(w.Redt->font().pointSizeF() > 0 ? w.Redt->font().pointSizeF() : 12);
    // The chart text's own text colour: black on the white of a fresh start.
    plain.setForeground(w.Redt->palette().color(QPalette::Text));
    plain.setFontWeight(QFont::Normal);
    plain.setFontItalic(false);
    plain.setFontUnderline(false);
    w.Redt->setCurrentCharFormat(plain);
    // This is the same RTF prefix test that IsChartFileText used to accept the file.
    if (bytes.rfind("{\\rtf", 0) == 0)
        chartui::SetRtfText(w.Redt->document(), bytes);
    else
        w.Redt->setPlainText(QString::fromStdString(hex::decodeText(bytes)));
    return true;
}

bool PrintRichEdit(QWidget* owner, QTextEdit* edit, bool whole) {
    std::string rtf;
    if (whole) {
        rtf = chartui::RtfText(*edit->document());
    } else {
        const QTextCursor cur = edit->textCursor();
        if (!cur.hasSelection()) {
            hex::ShowPlainMessage(owner, U("请先选择要打印的文字！"));
            return false;
        }
        // The selection goes straight into a document of its own; the user's
        // clipboard is left alone.
        QTextDocument part;
        // Copying the default font keeps text without an explicit font at the size it has in the
        // box.
        part.setDefaultFont(edit->document()->defaultFont());
        QTextCursor(&part).insertFragment(cur.selection());
        rtf = chartui::RtfText(part);
    }
    // The print buffer lives in the temporary folder, not beside the program.
    QTemporaryFile buffer(QDir::tempPath() + QStringLiteral("/hexlore_print_XXXXXX.rtf"));
    // A short write counts as a failure, just like a file that cannot be opened.
    if (!buffer.open() || buffer.write(rtf.data(), static_cast<qint64>(rtf.size())) !=
                              static_cast<qint64>(rtf.size())) {
        hex::ShowPlainMessage(owner, U("无法写入打印缓存文件！"));
        return false;
    }
    // The file is closed so its contents are complete when the module opens it by name.
    buffer.close();
    PrintModule* printing = LoadPrintModule(owner);
    if (!printing) return false;
    printing->Preview(buffer.fileName(), owner);
    return true;
}

bool PrintRichEditDirect(QWidget* owner, QTextEdit* edit) {
    // The question comes before the print module is loaded, so a No loads nothing.
    if (!askPrint(owner)) return false;
    PrintModule* printing = LoadPrintModule(owner);
    // Direct printing always sends the whole document, never just the selection.
    return printing && printing->PrintDocument(owner, chartui::RtfText(*edit->document()));
}

void CopyPicture(TFrmMain& w) {
    const QImage img = pictureOf(w);
    // When there is no picture, the clipboard keeps what it had.
    if (!img.isNull()) QApplication::clipboard()->setImage(img);
}

bool SavePictureAs(TFrmMain& w) {
    const QImage img = pictureOf(w);
    if (img.isNull()) return false;
    hex::FileDialogRequest req;
    req.kind = hex::FileDialogRequest::Save;
    req.caption = U("另存为Bmp图片");
    req.filter = U("bmp格式 (*.bmp);;jpg格式 (*.jpg)");
    req.confirmOverwrite = false;
    const hex::FileDialogAnswer a = hex::AskFile(&w, req);
    if (a.Cancelled()) return false;
    const bool bmp = a.filterIndex == 0;
    const QString path =
        QString::fromStdString(hex::WithExtension(a.path.toStdString(), bmp ? ".bmp" : ".jpg"));
    if (!mayWrite(&w, path)) return false;
    // Through a temporary name, so a failed write leaves an older file whole.
    const QString temp = path + QStringLiteral(".part");
    const bool ok = img.save(temp, bmp ? "BMP" : "JPG") &&
                    (!QFileInfo::exists(path) || QFile::remove(path)) && QFile::rename(temp, path);
    if (!ok) {
        QFile::remove(temp);
        reportNotSaved(&w, path);
        return false;
    }
    hex::ShowPlainMessage(&w, U("已保存！"));
    return true;
}

bool PrintPicture(TFrmMain& w) {
    const QImage img = pictureOf(w);
    if (img.isNull()) return false;
    if (!askPrint(&w)) return false;
    PrintModule* printing = LoadPrintModule(&w);
    return printing && printing->PrintImage(&w, img);
}

void InstallOutputCommands(TFrmMain& w) {
    // The chart text: quick view first, then its commands.
    w.PopRdthx->addSeparator();
    addTextCommands(w.PopRdthx,
                    {"MenuItem5", "MenuItem7", "MenuItem8", "MenuItem9", "MenuItem10", "MenuItem11",
                     "RhxSetFont", "设置选中文字", "RhxsaveAs"},
                    [&w] { return w.Redt; }, &w);
    QObject::connect(addItem(w.PopRdthx, "Rhxprint", "打印卦例"), &QAction::triggered, &w,
                     [&w] { PrintRichEdit(&w, w.Redt, true); });
    QObject::connect(addItem(w.PopRdthx, "N18", "打印选择文字"), &QAction::triggered, &w,
                     [&w] { PrintRichEdit(&w, w.Redt, false); });
    w.PopRdthx->addSeparator();
    QObject::connect(addItem(w.PopRdthx, "Rhximport", "导入八卦文件"), &QAction::triggered, &w,
                     [&w] { ImportChartFile(w); });

    addTextCommands(w.PopPingYu,
                    {"MenuItem31", "MenuItem33", "MenuItem34", "MenuItem35", "MenuItem36", "MenuItem37",
                     "MenuItem39", "设置选中文本", "MenuItem41"},
                    [&w] { return w.RedtPingYu; }, &w);
    QObject::connect(addItem(w.PopPingYu, "MenuItem42", "打印"), &QAction::triggered, &w,
                     [&w] { PrintRichEditDirect(&w, w.RedtPingYu); });

    // The script output box is looked up by name at every use, since it may not exist when this
    // runs.
    auto parser = [&w] { return w.findChild<QTextEdit*>(QStringLiteral("RedtParser")); };
    addTextCommands(w.PEdtScript,
                    {"MenuItem51", "MenuItem53", "MenuItem54", "MenuItem55", "MenuItem56", "MenuItem57",
                     "MenuItem59", "设置选中文本", "MenuItem61"},
                    parser, &w);
    QObject::connect(addItem(w.PEdtScript, "MenuItem62", "打印"), &QAction::triggered, &w, [&w, parser] {
        if (QTextEdit* e = parser()) PrintRichEditDirect(&w, e);
    });

    const std::pair<const char*, std::function<void()>> pictureItems[] = {
        {"MenuItem25", [&w] { CopyPicture(w); }},
        {"MenuItem26", [&w] { SavePictureAs(w); }},
        {"MenuItem27", [&w] { PrintPicture(w); }},
    };
    for (const auto& [name, run] : pictureItems) {
        QAction* a = w.Action(QString::fromLatin1(name));
        // A picture action the window lacks is skipped; the ones found are enabled here and
        // connected to their command.
        if (!a) continue;
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, run);
    }
}
