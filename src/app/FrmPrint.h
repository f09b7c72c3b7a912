#pragma once
// The print preview "打印八字": a rich text laid out on A4 pages with 10 mm
// margins, zoomed in 10 % steps, paged, and printed whole or by a page range.
#include <QDialog>
#include <QString>
#include <memory>
#include <string_view>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QTextDocument;
class QToolButton;

class TFrmPrint : public QDialog {
    Q_OBJECT
public:
    // Previews the RTF file (the print buffer).
    explicit TFrmPrint(const QString& fileName, QWidget* parent = nullptr);
    ~TFrmPrint() override;

    QToolButton* ToolButton1 = nullptr;  // 放大
    QToolButton* ToolButton2 = nullptr;  // 缩小
    QToolButton* ToolButton4 = nullptr;  // 上一页
    QToolButton* ToolButton5 = nullptr;  // 下一页
    QToolButton* ToolButton7 = nullptr;  // 打印设置
    QToolButton* ToolBtoPrt = nullptr;   // 打印
    QLabel* TxtShow = nullptr;
    QPrintPreviewWidget* Preview = nullptr;

    int Zoom() const { return zoom_; }
    int PageCount() const;
    int CurrentPage() const;
    QPrinter& Printer() { return *printer_; }
    const QTextDocument& Document() const { return *doc_; }

public slots:
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton7Click();
    void ToolBtoPrtClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updatePageLabel();
    void showTopOfPage();
    void printDocument(QPrinter* printer);
    // Prints on the preview's printer, or says why nothing was printed.
    void printOnPrinter();
    // Back to the whole document after a ranged print (or none).
    void allPages();

    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QTextDocument> doc_;
    int zoom_ = 100;
};

// Sets up a printer the way every print of the program uses it: A4 portrait,
// 10 mm margins.
void SetUpA4(QPrinter& printer);
// A rich text (RTF bytes) laid out for printing: what the preview shows and
// what every print of a text puts on paper.
void LoadPrintText(QTextDocument& doc, std::string_view rtf);
