/*
 * Shows a rich text file as A4 portrait pages in a print preview and prints it. The constructor
 * reads the file into a QTextDocument and builds a toolbar above a QPrintPreviewWidget that shares
 * the dialog's printer. Whenever the preview renders, it asks printDocument to paint the pages.
 * The zoom and page buttons move the preview. "打印设置" asks for a page range, fits it to the
 * document and prints that range, and "打印" prints every page. Every path of both print commands
 * leaves the printer on all pages, so a range chosen once never carries over to a later print.
 */
#include "app/FrmPrint.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "chart/ui/RtfTextDocument.h"
#include "common/OutputRules.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"
#include "ui/WindowPlacement.h"

namespace {
QString U(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// Margins are 10 mm on every side; the preview and each print use this layout because both draw
// through printer_.
void SetUpA4(QPrinter& printer) {
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

// The bytes are read as RTF and converted into the document by chartui::SetRtfText.
void LoadPrintText(QTextDocument& doc, std::string_view rtf) { chartui::SetRtfText(&doc, rtf); }

TFrmPrint::TFrmPrint(const QString& fileName, QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      doc_(std::make_unique<QTextDocument>()) {
    setObjectName(QStringLiteral("TFrmPrint"));
    setWindowTitle(U("打印八字"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    SetUpA4(*printer_);

    std::string bytes;
    // When the file cannot be read, the document stays empty and nothing is reported.
    if (hex::readFileBytes(fileName.toStdString(), bytes)) LoadPrintText(*doc_, bytes);

    auto button = [this](const char* name, const char* text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(U(text));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    ToolButton1 = button("ToolButton1", "放大");
    ToolButton2 = button("ToolButton2", "缩小");
    ToolButton4 = button("ToolButton4", "上一页");
    ToolButton5 = button("ToolButton5", "下一页");
    ToolButton7 = button("ToolButton7", "　打印设置　");
    ToolBtoPrt = button("ToolBtoPrt", "打印");
    TxtShow = new QLabel(this);
    TxtShow->setObjectName(QStringLiteral("TxtShow"));

    // The preview renders through printer_, so the page layout set on it applies to what is shown
    // and to what is printed.
    Preview = new QPrintPreviewWidget(printer_.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    Preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    // printDocument paints doc_ onto whichever printer the preview hands it.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, &TFrmPrint::printDocument);
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, &TFrmPrint::updatePageLabel);

    auto* bar = new QHBoxLayout;
    for (QToolButton* b : {ToolButton1, ToolButton2, ToolButton4, ToolButton5, ToolButton7, ToolBtoPrt})
        bar->addWidget(b);
    bar->addSpacing(12);
    bar->addWidget(TxtShow);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Preview, 1);

    connect(ToolButton1, &QToolButton::clicked, this, &TFrmPrint::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TFrmPrint::ToolButton2Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TFrmPrint::ToolButton4Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TFrmPrint::ToolButton5Click);
    connect(ToolButton7, &QToolButton::clicked, this, &TFrmPrint::ToolButton7Click);
    connect(ToolBtoPrt, &QToolButton::clicked, this, &TFrmPrint::ToolBtoPrtClick);

    // The pages are rendered first so that the label below can read a real page count.
    Preview->updatePreview();
    Preview->setZoomFactor(zoom_ / 100.0);
    updatePageLabel();
    resize(820, 900);
    hex::CentreOnScreen(this);
}

TFrmPrint::~TFrmPrint() = default;

void TFrmPrint::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The scroll position is set only once the dialog is shown, after the preview has laid out and
    // centred its pages.
    showTopOfPage();
}

// The preview's view centres its pages as it first shows them, which puts the
// middle of the first page in view and its first lines above it: the view
// opens on the top of the page instead, as Qt's own paging shows a page.
void TFrmPrint::showTopOfPage() {
    auto* view = Preview->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return;
    qreal top = view->scene()->itemsBoundingRect().top();
    for (const QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem()) top = std::min(top, item->sceneBoundingRect().top());
    // Takes the topmost edge of the top-level items (the pages), mapped through the zoom
    // transform; the 10-pixel offset leaves a little space above the page edge.
    const QPointF at = view->transform().map(QPointF(0, top));
    view->verticalScrollBar()->setValue(static_cast<int>(at.y()) - 10);
}

void TFrmPrint::printDocument(QPrinter* printer) { doc_->print(printer); }

void TFrmPrint::printOnPrinter() {
    // Without an installed printer Qt offers a PDF file with no name yet:
    // printing there writes nothing, and a printer that failed to start
    // stays busy and takes no later choice of the print dialog.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty()) {
        hex::ShowPlainMessage(this, U("没有可以使用的打印机！请点击“打印设置”选择打印机，或者选择打印到文件（PDF）。"));
        return;
    }
    printDocument(printer_.get());
    // The printer's state after painting tells whether the job failed; an error or an abort gets a
    // critical message box.
    if (printer_->printerState() == QPrinter::Error || printer_->printerState() == QPrinter::Aborted)
        hex::ShowMessageBox(this, U("打印错误，请检查打印设备！"), U("打印错误"), QMessageBox::Critical, QMessageBox::Ok);
}

int TFrmPrint::PageCount() const { return Preview->pageCount(); }
int TFrmPrint::CurrentPage() const { return Preview->currentPage(); }

void TFrmPrint::updatePageLabel() {
    // The preview numbers pages from 1, and the previous and next buttons keep within
    // 1..pageCount.
    TxtShow->setText(U("第%1页，共%2页 ").arg(Preview->currentPage()).arg(Preview->pageCount()));
}

void TFrmPrint::ToolButton1Click() {
    // zoom_ holds a percentage, so a value of 150 gives a zoom factor of 1.5.
    zoom_ = hex::ZoomStep(zoom_, +1);
    Preview->setZoomFactor(zoom_ / 100.0);
}

void TFrmPrint::ToolButton2Click() {
    zoom_ = hex::ZoomStep(zoom_, -1);
    Preview->setZoomFactor(zoom_ / 100.0);
}

void TFrmPrint::ToolButton4Click() {
    // On page 1 the page does not change, but the label is refreshed either way.
    if (Preview->currentPage() > 1) Preview->setCurrentPage(Preview->currentPage() - 1);
    updatePageLabel();
}

void TFrmPrint::ToolButton5Click() {
    if (Preview->currentPage() < Preview->pageCount())
        Preview->setCurrentPage(Preview->currentPage() + 1);
    updatePageLabel();
}

void TFrmPrint::allPages() {
    // The range goes with the page numbers: a printer keeps them even when
    // told to print all pages, and the next "打印" would print them alone.
    printer_->setPrintRange(QPrinter::AllPages);
    // Setting both numbers to 0 clears the range the printer remembers.
    printer_->setFromTo(0, 0);
}

void TFrmPrint::ToolButton7Click() {
    const int pages = Preview->pageCount();
    printer_->setPrintRange(QPrinter::AllPages);
    // The dialog opens with the full range 1..pages already filled in.
    printer_->setFromTo(1, pages);
    hex::PrintPages typed;
    // Cancelling prints nothing and returns the printer to all pages.
    if (!hex::AskPrint(this, *printer_, pages, &typed)) {
        allPages();
        return;
    }
    // A choice of several ranges, such as 1-2,5, cannot be printed as given; only one from..to
    // span is used.
    const bool split = printer_->pageRanges().toRangeList().size() > 1;
    int from = 1, to = pages;
    // Numbers typed into AskPrint's own fields take priority, and 0/0 there means nothing was
    // typed. With 0/0 and a printer range of 2..4, pages 2..4 are used; with neither, 1..pages.
    if (typed.from != 0 || typed.to != 0) {
        from = typed.from;
        to = typed.to;
    } else if (printer_->printRange() == QPrinter::PageRange) {
        from = printer_->fromPage();
        to = printer_->toPage();
    }
    // The reset comes before the checks, so a rejected range also leaves the printer on all pages.
    allPages();
    if (!hex::PageRangeOk(from, to)) {
        hex::ShowPlainMessage(this, U("页码选择错误：结束页码必须大于开始页码，并且页码要大于0！"));
        return;
    }
    if (from > pages) {
        hex::ShowPlainMessage(this, U("页码选择错误：开始页码大于总页数%1！").arg(pages));
        return;
    }
    // A range the preview cannot print as given is said before it is printed.
    if (split)
        hex::ShowPlainMessage(this, U("只能打印连续的页码，将打印第%1页到第%2页。").arg(from).arg(std::min(to, pages)));
    else if (to > pages)
        hex::ShowPlainMessage(this, U("文档只有%1页，将打印第%2页到第%1页。").arg(pages).arg(from));
    printer_->setPrintRange(QPrinter::PageRange);
    printer_->setFromTo(from, std::min(to, pages));
    printOnPrinter();
    // After printing, the range is cleared so that the next "打印" prints every page.
    allPages();
}

void TFrmPrint::ToolBtoPrtClick() {
    allPages();
    printOnPrinter();
}
