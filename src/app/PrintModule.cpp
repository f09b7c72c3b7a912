#include "ui/PrintModule.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>
#include <algorithm>

#include "app/FrmPrint.h"
#include "common/OutputRules.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// The largest page number the print dialog's range boxes take.
constexpr int kHighestTypedPage = 9999;

class QtPrintModule final : public PrintModule {
public:
    void Preview(const QString& rtfFile, QWidget* owner) override {
        TFrmPrint preview(rtfFile, owner);
        preview.exec();
    }

    bool PrintDocument(QWidget* owner, const std::string& rtf) override {
        QPrinter printer(QPrinter::HighResolution);
        SetUpA4(printer);
        if (!hex::AskPrint(owner, printer)) return false;
        printer.setDocName(QString());
        // An editor's own document measures its text in screen pixels, which
        // on a printer of 1200 dots an inch come out a few points high: the
        // text goes the preview's way instead, through RTF in real points.
        QTextDocument document;
        LoadPrintText(document, rtf);
        document.print(&printer);
        if (printer.printerState() == QPrinter::Error) {
            hex::ShowMessageBox(owner, U("打印错误，请检查打印设备！"), U("打印错误"), QMessageBox::Critical,
                                QMessageBox::Ok);
            return false;
        }
        return true;
    }

    bool PrintImage(QWidget* owner, const QImage& img) override {
        QPrinter printer(QPrinter::HighResolution);
        SetUpA4(printer);
        if (!hex::AskPrint(owner, printer)) return false;
        if (printer.pageLayout().orientation() == QPageLayout::Landscape) {
            hex::ShowPlainMessage(owner, U("不支持横向打印！"));
            return false;
        }
        const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
        const hex::PageRect r = hex::FitPictureToPage(img.width(), img.height(), page.width(), page.height());
        QPainter painter;
        if (r.width <= 0 || !painter.begin(&printer)) {
            hex::ShowMessageBox(owner, U("请检查打印机能否正常工作！"), U("打印错误"), QMessageBox::Critical,
                                QMessageBox::Ok);
            return false;
        }
        painter.drawImage(QRect(r.left, r.top, r.width, r.height), img);
        painter.end();
        return true;
    }

    bool ShowPrintDialog(QWidget* parent, QPrinter& printer, int maxPage, hex::PrintPages* typed) override {
        QPrintDialog dialog(&printer, parent);
        if (maxPage > 0) {
            // Any page number can be typed: a range past the end is then said
            // by the preview (what it prints instead), where a box held to
            // the page count would drop the digits without a word.
            dialog.setMinMax(1, std::max(maxPage, kHighestTypedPage));
            dialog.setFromTo(1, maxPage);
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        }
        if (dialog.exec() != QDialog::Accepted) return false;
        if (typed && printer.printRange() == QPrinter::PageRange) {
            *typed = {printer.fromPage(), printer.toPage()};
            // The dialog turns "4 到 2" into 4 to 4 on the printer; its "from"
            // and "to" boxes still hold what was typed.
            const auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
            const auto* from = dialog.findChild<QSpinBox*>(QStringLiteral("from"));
            const auto* to = dialog.findChild<QSpinBox*>(QStringLiteral("to"));
            if (range && range->isChecked() && from && to) *typed = {from->value(), to->value()};
        }
        return true;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT PrintModule* hexlore_print_module() {
    static QtPrintModule module;
    return &module;
}
