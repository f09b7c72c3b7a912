// The main window's output and appearance commands: printing through the
// preview (into a PDF read back with pdftotext), saving and importing texts,
// the picture's save and print, the chart font and colour, skins and music.
#include <QTabWidget>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QtTest>
#include <cmath>
#include <map>

#include "MainWindowFixture.h"
#include "app/AppearanceCommands.h"
#include "app/FrmPrint.h"
#include "app/MusicPlayer.h"
#include "app/OutputCommands.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/IniFile.h"
#include "common/TextUtil.h"
#include "ui/UserDialogs.h"

using testsupport::MainWindow;
using testsupport::TempAppDir;

namespace {

// Interprets the literal as UTF-8, which is the encoding of the Chinese captions compared below.
QString U(const char* s) { return QString::fromUtf8(s); }

// Answers the next file dialog with a path and a filter.
struct FileAnswers {
    // Installs a file-dialog hook for this object's lifetime. Each request is recorded in order,
    // and each call consumes the front answer. Once the answers run out, a default-constructed
    // answer is returned.
    FileAnswers() {
        hex::SetFileDialogHook([this](const hex::FileDialogRequest& r) {
            requests.push_back(r);
            hex::FileDialogAnswer a;
            if (!answers.empty()) {
                a.path = answers.front().first;
                a.filterIndex = answers.front().second;
                answers.erase(answers.begin());
            }
            return a;
        });
    }
    // An empty hook is installed again so that later tests get the ordinary dialog.
    ~FileAnswers() { hex::SetFileDialogHook({}); }
    std::vector<std::pair<QString, int>> answers;  // path and filter of each answer, in turn
    std::vector<hex::FileDialogRequest> requests;
};

// The print dialog: prints into a PDF file, optionally with a page range or landscape.
struct PrintToPdf {
    // The hook captures file and the range by value, so it stays valid after the constructor
    // returns. A range is set only when from or to is non-zero, and the hook returns true, as if
    // the dialog had been accepted.
    explicit PrintToPdf(QString file, int from = 0, int to = 0, bool landscape = false) {
        hex::SetPrintDialogHook([=](QPrinter& p, int) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
            if (landscape) p.setPageOrientation(QPageLayout::Landscape);
            if (from || to) {
                p.setPrintRange(QPrinter::PageRange);
                p.setFromTo(from, to);
            }
            return true;
        });
    }
    ~PrintToPdf() { hex::SetPrintDialogHook({}); }
};

// Runs pdftotext with output to standard output ("-") and waits up to 20 seconds. If the tool or
// the file is missing, the result is empty, so any contains() check fails.
QString pdfText(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(20000);
    // The CJK fonts map some characters to their Kangxi radical forms; the
    // compatibility normal form takes them back.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Reads the count from pdfinfo's "Pages:" line. It returns -1 when there is no such line, for
// example for a file that was never written, which is why the checks for "nothing printed" use <=
// 0.
int pdfPages(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    p.waitForFinished(20000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// The height of every word of a PDF in points, as pdftotext lays them out
// (the glyph box of a text set at s points is about s high).
std::vector<std::pair<QString, double>> pdfWordHeights(const QString& file) {
    // With -bbox, pdftotext writes one word element per word, carrying its box in points. Height
    // is yMax minus yMin, and the word's text comes from the fifth capture group.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file,
                                         QStringLiteral("-")});
    p.waitForFinished(20000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<std::pair<QString, double>> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(5), m.captured(4).toDouble() - m.captured(2).toDouble());
    }
    return out;
}

// Runs `check` on the modal dialog `open` shows, then closes it.
template <class Open, class Check>
void withModal(Open open, Check check) {
    // The zero-delay timer fires only once open() has entered the modal dialog's own event loop,
    // so activeModalWidget is that dialog. If open() returns without showing one, seen stays false
    // and the test fails.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (m) {
            check(m);
            seen = true;
            // Closing from inside the timer ends the modal loop, so open() can return.
            m->close();
        }
    });
    open();
    QVERIFY(seen);
}

// The music player of the tests: records what it was asked, fails on request.
struct FakePlayer : MusicPlayer {
    // The log is static so it can be read after the window that owns the player is gone. failNext
    // makes only the next Play fail, and last points at the newest instance until that instance is
    // destroyed.
    static inline std::vector<QString> log;
    static inline bool failNext = false;
    static inline FakePlayer* last = nullptr;
    FakePlayer() { last = this; }
    ~FakePlayer() override {
        if (last == this) last = nullptr;
    }
    bool Play(const QString& path) override {
        log.push_back(QStringLiteral("play ") + QFileInfo(path).fileName());
        playing = !failNext;
        failNext = false;
        return playing;
    }
    void Stop() override {
        // A stop is logged only while playing, so stopping an idle player leaves the expected log
        // sequence unchanged.
        if (playing) log.push_back(QStringLiteral("stop"));
        playing = false;
    }
    bool IsPlaying() const override { return playing; }
    // Imitates the player ending by itself by calling the base class's stopped notification
    // without any Stop call.
    void Die() {
        playing = false;
        notifyStopped();
    }
    bool playing = false;
};

QStringList captions(const QMenu* m) {
    QStringList out;
    // Separators appear as "-", so a menu's layout can be compared as one list.
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction* item(const QMenu* m, const QString& caption) {
    for (QAction* a : m->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

// Checked captions joined by commas, or an empty string when nothing is checked.
QString ticked(const QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions())
        if (a->isChecked()) out << a->text();
    return out.join(QLatin1Char(','));
}

}  // namespace

// Qt Test fixture for printing, saving, importing, fonts, colours, skins and music. Most tests
// open their own temporary program folder and main window, and dialogs are answered through hooks.
class TestOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        InitGlobalObjects();
        // Every window created after this gets a FakePlayer, so music tests never need an audio
        // device.
        SetMusicPlayerFactory([](QObject*) { return std::make_unique<FakePlayer>(); });
    }

    // The chart prints through a TFrmPrint preview. The test checks its page label, navigation,
    // zoom limits, A4 page with 10 mm margins and its first view, then prints through the dialog
    // hook into a PDF with as many pages as the preview counted.
    void theChartPrintsThroughThePreviewIntoAPdf() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast("111113", "111112"));
        const QString pdf = dir.path(QStringLiteral("chart.pdf"));
        PrintToPdf printer(pdf);
        int pages = 0;
        withModal([&] { QVERIFY(PrintRichEdit(m.w.get(), m.w->Redt, true)); },
                  [&](QWidget* w) {
                      auto* p = qobject_cast<TFrmPrint*>(w);
                      QVERIFY(p);
                      QCOMPARE(p->windowTitle(), U("打印八字"));
                      pages = p->PageCount();
                      QVERIFY(pages >= 2);
                      QCOMPARE(p->TxtShow->text(), U("第1页，共%1页 ").arg(pages));
                      {
                          // It opens on the top of the first page, its first line in view.
                          auto* view = p->Preview->findChild<QGraphicsView*>();
                          QVERIFY(view && view->scene());
                          // Starts from the bottom of everything and takes the smallest top among
                          // top-level scene items, which gives the top of the first page.
                          qreal top = view->scene()->itemsBoundingRect().bottom();
                          for (const QGraphicsItem* item : view->scene()->items())
                              if (!item->parentItem()) top = std::min(top, item->sceneBoundingRect().top());
                          const int y = view->mapFromScene(QPointF(0, top)).y();
                          QVERIFY2(y >= 0 && y < view->viewport()->height() / 4, qPrintable(QString::number(y)));
                          p->grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/print_preview.png"));
                      }
                      p->ToolButton5Click();
                      QCOMPARE(p->TxtShow->text(), U("第2页，共%1页 ").arg(pages));
                      p->ToolButton4Click();
                      // Going back twice from page 2 stays on page 1, so the page number does not
                      // go below 1.
                      p->ToolButton4Click();  // stays on page 1
                      QCOMPARE(p->CurrentPage(), 1);
                      // 15 steps in and 25 steps out exceed the range for any step size, so the
                      // zoom must stop at 200 and at 10.
                      for (int i = 0; i < 15; ++i) p->ToolButton1Click();
                      QCOMPARE(p->Zoom(), 200);
                      for (int i = 0; i < 25; ++i) p->ToolButton2Click();
                      QCOMPARE(p->Zoom(), 10);
                      QCOMPARE(p->Printer().pageLayout().pageSize().id(), QPageSize::A4);
                      QCOMPARE(p->Printer().pageLayout().margins(QPageLayout::Millimeter),
                               QMarginsF(10, 10, 10, 10));
                      // "打印设置" goes through the print dialog.
                      p->ToolButton7Click();
                  });
        QCOMPARE(pdfPages(pdf), pages);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(U("乾为天")), qPrintable(text.left(400)));
        QVERIFY2(text.contains(U("爻像解析")), qPrintable(text.mid(text.size() / 2, 400)));
    }

    // The preview's own "打印" and Qt's print dialog as the user has them
    // (no print dialog stand-in), on a machine without a printer: "打印"
    // says why it printed nothing, and "打印设置" with "Print to File (PDF)"
    // and a file name then prints the whole case into that file.
    void aCasePrintsFromThePreviewThroughQtsDialog() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast("111113", "111112"));
        const QString pdf = dir.path(U("卦例.pdf"));
        int pages = 0;
        QStringList offered;
        withModal([&] { PrintRichEdit(m.w.get(), m.w->Redt, true); },
                  [&](QWidget* w) {
                      auto* p = qobject_cast<TFrmPrint*>(w);
                      QVERIFY(p);
                      pages = p->PageCount();
                      QVERIFY(pages >= 2);
                      // A QPrinter that is set to PDF output with no file name is taken to mean
                      // that no printer is installed. Only then does the toolbar print show its
                      // no-printer message.
                      const bool noPrinter = p->Printer().outputFormat() == QPrinter::PdfFormat &&
                                             p->Printer().outputFileName().isEmpty();
                      m.messages.seen.clear();
                      if (noPrinter) {
                          p->ToolBtoPrtClick();
                          QCOMPARE(m.messages.texts(),
                                   QStringList{U("没有可以使用的打印机！请点击“打印设置”选择打印机，或者选择打印到文件（PDF）。")});
                      }
                      // Queued so that it runs inside the QPrintDialog that ToolButton7Click
                      // opens. "printers" and "filename" are the object names of that dialog's own
                      // widgets.
                      QTimer::singleShot(0, [&] {
                          auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                          QVERIFY(d);
                          auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
                          auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
                          QVERIFY(printers && file);
                          for (int i = 0; i < printers->count(); ++i) offered << printers->itemText(i);
                          // Qt's PDF printer comes last.
                          printers->setCurrentIndex(printers->count() - 1);
                          file->setText(pdf);
                          d->accept();
                      });
                      m.messages.seen.clear();
                      p->ToolButton7Click();
                      // A successful print through the dialog must raise no message.
                      QCOMPARE(m.messages.texts(), QStringList{});
                  });
        QVERIFY2(!offered.isEmpty(), "no print dialog");
        QCOMPARE(pdfPages(pdf), pages);
        QVERIFY(pdfText(pdf).contains(U("乾为天")));
    }

    // A file that cannot be written is said, not passed over.
    void aPrintThatFailsIsSaid() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast("111113", "111112"));
        // The folder does not exist, so the PDF cannot be created.
        PrintToPdf printer(dir.path(QStringLiteral("no-such-folder/x.pdf")));
        withModal([&] { PrintRichEdit(m.w.get(), m.w->Redt, true); },
                  [&](QWidget* w) {
                      m.messages.seen.clear();
                      qobject_cast<TFrmPrint*>(w)->ToolButton7Click();
                      QCOMPARE(m.messages.texts(), QStringList{U("打印错误，请检查打印设备！")});
                      QCOMPARE(m.messages.seen[0].caption, U("打印错误"));
                  });
    }

    // Page ranges given through the dialog hook: 3 to 3 prints 1 page and 1 to 2 prints 2 pages.
    void pageRangesAreCheckedBeforePrinting() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast("111113", "111112"));
        struct Case {
            int from, to;
            int pages;  // -1: refused, nothing printed
        } cases[] = {{3, 3, 1}, {1, 2, 2}};
        // (A printer cannot even hold a range that ends before it starts; the
        // refusal of such ranges is checked in the core rule.)
        for (const Case& c : cases) {
            const QString pdf = dir.path(QStringLiteral("range%1%2.pdf").arg(c.from).arg(c.to));
            PrintToPdf printer(pdf, c.from, c.to);
            m.messages.seen.clear();
            withModal([&] { PrintRichEdit(m.w.get(), m.w->Redt, true); },
                      [&](QWidget* w) { qobject_cast<TFrmPrint*>(w)->ToolButton7Click(); });
            if (c.pages < 0) {
                QVERIFY2(pdfPages(pdf) <= 0, qPrintable(QString::number(pdfPages(pdf))));  // nothing printed
                QCOMPARE(m.messages.texts(),
                         QStringList{U("页码选择错误：结束页码必须大于开始页码，并且页码要大于0！")});
            } else {
                QCOMPARE(pdfPages(pdf), c.pages);
            }
        }
    }

    // 400 lines give at least five pages. For each case a ranged print goes either through Qt's
    // dialog or the hook, followed by a whole-document print from the toolbar, which shows that
    // the range did not stick to the printer.
    void aRangeIsSaidAndDoesNotOutliveItsPrint() {
        TempAppDir dir;
        MainWindow m;
        QString text;
        for (int i = 1; i <= 400; ++i) text += U("第%1行 初爻动，化出官鬼。\n").arg(i);
        m.w->Redt->setPlainText(text);
        struct Case {
            const char* name;
            int from, to;
            bool typedInTheDialog;  // Qt's own print dialog, else its stand-in
            int pages;              // printed by the range; -1: up to the last page
            const char* message;    // %1: the number of pages
        } cases[] = {
            {"4 到 2", 4, 2, true, 0, "页码选择错误：结束页码必须大于开始页码，并且页码要大于0！"},
            {"2 到 3", 2, 3, true, 2, nullptr},
            {"past the last page", 2, 99, false, -1, "文档只有%1页，将打印第2页到第%1页。"},
            {"after the last page", 90, 99, false, 0, "页码选择错误：开始页码大于总页数%1！"},
            // Page numbers past the end can be typed into Qt's dialog too, and are said.
            {"typed past the last page", 2, 99, true, -1, "文档只有%1页，将打印第2页到第%1页。"},
            {"typed after the last page", 90, 99, true, 0, "页码选择错误：开始页码大于总页数%1！"},
        };
        // n numbers the file names of each case, so that one case's PDF is never read as
        // another's.
        int n = 0;
        for (const Case& c : cases) {
            const QString ranged = dir.path(QStringLiteral("ranged%1.pdf").arg(++n));
            const QString whole = dir.path(QStringLiteral("whole%1.pdf").arg(n));
            m.messages.seen.clear();
            int total = 0;
            withModal([&] { PrintRichEdit(m.w.get(), m.w->Redt, true); },
                      [&](QWidget* w) {
                          auto* p = qobject_cast<TFrmPrint*>(w);
                          total = p->PageCount();
                          QVERIFY(total >= 5);
                          if (c.typedInTheDialog) {
                              p->Printer().setOutputFormat(QPrinter::PdfFormat);
                              p->Printer().setOutputFileName(ranged);
                              // Queued so that it fills in Qt's own range widgets once
                              // ToolButton7Click has opened the dialog.
                              QTimer::singleShot(0, [&] {
                                  auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                                  QVERIFY(d);
                                  auto* range = d->findChild<QRadioButton*>(QStringLiteral("printRange"));
                                  auto* from = d->findChild<QSpinBox*>(QStringLiteral("from"));
                                  auto* to = d->findChild<QSpinBox*>(QStringLiteral("to"));
                                  QVERIFY(range && from && to);
                                  range->setChecked(true);
                                  from->setValue(c.from);
                                  to->setValue(c.to);
                                  d->accept();
                              });
                              p->ToolButton7Click();
                          } else {
                              // The hook is scoped to this branch, so the following
                              // ToolBtoPrtClick uses the printer as it stands.
                              PrintToPdf printer(ranged, c.from, c.to);
                              p->ToolButton7Click();
                          }
                          // The toolbar's "打印" prints the whole document again.
                          p->Printer().setOutputFileName(whole);
                          p->ToolBtoPrtClick();
                      });
            // A pages value of -1 means "up to the last page". With total pages and a start at 2,
            // that is total - 1 pages. For example, with 9 pages, 2 to 99 prints 8 pages and says
            // the document has only 9.
            const int expected = c.pages < 0 ? total - 1 : c.pages;
            if (expected == 0) QVERIFY2(pdfPages(ranged) <= 0, c.name);
            else QCOMPARE(pdfPages(ranged), expected);
            QCOMPARE(pdfPages(whole), total);
            QStringList said;
            // Messages containing %1 have it filled with the total page count, and a null message
            // expects no message at all.
            if (c.message) said << (QString::fromUtf8(c.message).contains(QLatin1String("%1"))
                                        ? QString::fromUtf8(c.message).arg(total)
                                        : QString::fromUtf8(c.message));
            QCOMPARE(m.messages.texts(), said);
        }
    }

    // Printing a selection needs one: without it a message is shown and no preview opens. With it,
    // the preview holds exactly the selected text on one page, and the user's clipboard text
    // survives.
    void printingASelectionNeedsOneAndLeavesTheClipboardAlone() {
        TempAppDir dir;
        MainWindow m;
        QVERIFY(m.Cast());
        QTextCursor cur = m.w->Redt->textCursor();
        cur.clearSelection();
        m.w->Redt->setTextCursor(cur);
        QVERIFY(!PrintRichEdit(m.w.get(), m.w->Redt, false));
        QCOMPARE(m.messages.texts(), QStringList{U("请先选择要打印的文字！")});
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QApplication::clipboard()->setText(QStringLiteral("keep me"));
        cur.movePosition(QTextCursor::Start);
        // From the start, Down twice with KeepAnchor selects from the first line down to the third
        // line's start position.
        cur.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
        m.w->Redt->setTextCursor(cur);
        const QString selected = cur.selection().toPlainText();
        withModal([&] { QVERIFY(PrintRichEdit(m.w.get(), m.w->Redt, false)); },
                  [&](QWidget* w) {
                      auto* p = qobject_cast<TFrmPrint*>(w);
                      QCOMPARE(p->PageCount(), 1);
                      QCOMPARE(p->Document().toPlainText().trimmed(), selected.trimmed());
                  });
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep me"));
        // The buffer was a temporary file, not one beside the program.
        QVERIFY(!QFile::exists(dir.path(QStringLiteral("dat/prt_temp.rtf"))));
    }

    // "打印" on the comment puts it on paper at the size it has on the screen
    // in points, its page number too: typed, new or loaded from a case.
    void theCommentPrintsAtItsRealSize_data() {
        // The three ways the comment box gets its content: typed keystrokes, a fresh box, and a
        // loaded RTF file.
        QTest::addColumn<QString>("kind");
        QTest::newRow("typed") << QStringLiteral("typed");
        QTest::newRow("new") << QStringLiteral("new");
        QTest::newRow("loaded") << QStringLiteral("loaded");
    }
    // Prints the comment directly, without the preview, and checks every word's height in the PDF.
    // This covers the comment text and a page number "1".
    void theCommentPrintsAtItsRealSize() {
        QFETCH(QString, kind);
        TempAppDir dir;
        MainWindow m;
        QTextEdit* box = m.w->RedtPingYu;
        if (kind == QLatin1String("typed")) {
            box->clear();
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("abc typed comment"));
        } else if (kind == QLatin1String("loaded")) {
            // \fs24 in RTF is in half-points, so this comment is 12 points, within the accepted
            // range.
            dir.write(QStringLiteral("c.rtf"), QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 SimSun;}}\\f0\\fs24 loaded comment\\par}"));
            QVERIFY(chartui::LoadRtfFile(box, dir.path(QStringLiteral("c.rtf")).toStdString()));
        }
        const QString pdf = dir.path(QStringLiteral("comment.pdf"));
        {
            PrintToPdf printer(pdf);
            QVERIFY(PrintRichEditDirect(m.w.get(), box));
        }
        const auto words = pdfWordHeights(pdf);
        QVERIFY2(words.size() >= 2, qPrintable(QString::number(words.size())));  // the text and the page number
        bool pageNumber = false;
        for (const auto& [text, height] : words) {
            if (text == QLatin1String("1")) pageNumber = true;
            // A text of 9 to 14 points; the fault printed it about 1.2 points high.
            QVERIFY2(height >= 6.0 && height <= 24.0, qPrintable(text + QLatin1Char(' ') + QString::number(height)));
        }
        QVERIFY(pageNumber);
    }

    // A comment saved with filter 0 gets .rtf and keeps its bold red run, while filter 1 gets .txt
    // and keeps plain text. A failed write gives one "保存失败" message and no "已保存！".
    void aCommentSavesAsRtfAndTextAndComesBackWithItsFormats() {
        TempAppDir dir;
        MainWindow m;
        QTextEdit* box = m.w->RedtPingYu;
        box->clear();
        QTextCursor cur(box->document());
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setForeground(QColor(200, 0, 0));
        cur.insertText(U("用神旺相"), bold);
        cur.insertText(U("，静待冲日。"), QTextCharFormat());

        FileAnswers files;
        files.answers.push_back({dir.path(U("评语")), 0});
        QVERIFY(SaveRichEditAs(m.w.get(), box));
        QCOMPARE(m.messages.texts().last(), U("已保存！"));
        // The save dialog does not ask about overwriting itself; the test further down expects the
        // program's own question, naming the real file.
        QVERIFY(!files.requests[0].confirmOverwrite);
        std::string bytes;
        QVERIFY(hex::readFileBytes(dir.path(U("评语.rtf")).toStdString(), bytes));
        QTextDocument back;
        chartui::SetRtfText(&back, bytes);
        QCOMPARE(back.toPlainText(), U("用神旺相，静待冲日。"));
        QTextCursor first(&back);
        // A cursor's charFormat is that of the character before it, so one step in reads the first
        // character's format.
        first.movePosition(QTextCursor::NextCharacter);
        QCOMPARE(first.charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(first.charFormat().foreground().color(), QColor(200, 0, 0));

        // A name that already ends in the extension does not get it twice; the
        // question asks about the file really written.
        files.answers.push_back({dir.path(U("评语.rtf")), 0});
        m.messages.seen.clear();
        QVERIFY(SaveRichEditAs(m.w.get(), box));
        QVERIFY(!QFile::exists(dir.path(U("评语.rtf.rtf"))));
        QVERIFY(m.messages.texts().first().contains(U("评语.rtf")));

        files.answers.push_back({dir.path(U("评语")), 1});
        QVERIFY(SaveRichEditAs(m.w.get(), box));
        QString text;
        {
            std::string t;
            QVERIFY(hex::readTextFile(dir.path(U("评语.txt")).toStdString(), t));
            text = QString::fromStdString(t);
        }
        QCOMPARE(text, U("用神旺相，静待冲日。"));

        // A write that fails says so and never "已保存！".
        files.answers.push_back({dir.path(U("没有这个文件夹/评语")), 0});
        m.messages.seen.clear();
        QVERIFY(!SaveRichEditAs(m.w.get(), box));
        QCOMPARE(m.messages.texts().size(), 1);
        QVERIFY(m.messages.texts()[0].startsWith(U("保存失败")));
    }

    // Answers are taken in order: a text file with filter 1, an RTF file with filter 0, then a
    // missing file. The missing file returns false with the retry message and caption.
    void importingIntoTheChartText() {
        TempAppDir dir;
        MainWindow m;
        dir.write(U("a.txt"), U("第一行\r\n第二行"));
        QFile rtf(dir.path(U("b.rtf")));
        QVERIFY(rtf.open(QIODevice::WriteOnly));
        rtf.write("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\b \\'d3\\'c3\\'c9\\'f1\\par}");
        rtf.close();
        FileAnswers files;
        files.answers = {{dir.path(U("a.txt")), 1}, {dir.path(U("b.rtf")), 0}, {dir.path(U("none.rtf")), 0}};
        QVERIFY(ImportChartFile(*m.w));
        // The CRLF line ending comes back as a single newline.
        QCOMPARE(m.w->Redt->toPlainText(), U("第一行\n第二行"));
        QVERIFY(ImportChartFile(*m.w));
        QVERIFY(m.w->Redt->toPlainText().startsWith(U("用神")));
        QVERIFY(!ImportChartFile(*m.w));
        QCOMPARE(m.messages.seen.back().text, U("导入文件出错,请重试一次"));
        QCOMPARE(m.messages.seen.back().caption, U("重试一次"));
    }

    // Each file is written, imported and timed. Only the two GBK cases are accepted. For the
    // refused ones, the retry message appears once and the earlier chart text remains.
    void importRefusesWhatIsNoChartTextAtOnce() {
        TempAppDir dir;
        MainWindow m;
        // A photograph given the name of a chart file.
        QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        quint32 x = 12345;
        // Filled to 3 MB with the top byte of a linear congruential generator (x * 1103515245 +
        // 12345). The sequence is fixed by the seed 12345, so each run writes the same bytes.
        while (picture.size() < 3 * 1024 * 1024) {
            x = x * 1103515245u + 12345u;
            picture.append(static_cast<char>(x >> 24));
        }
        QByteArray controls;
        // Bytes 1 to 255, which makes every non-zero byte value appear once.
        for (int i = 1; i < 256; ++i) controls.append(static_cast<char>(i));
        // A document's header, then 1.9 MB of random bytes (none of them NUL).
        QByteArray fakeRtf("{\\rtf1");
        while (fakeRtf.size() < 1900 * 1024) {
            x = x * 1103515245u + 12345u;
            // Zero bytes are skipped, so the random part contains no NUL.
            if (const char b = static_cast<char>(x >> 24)) fakeRtf.append(b);
        }
        // What the Windows version saved: GBK escapes, a NUL after the last brace.
        const QByteArray windowsRtf(
            "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs18 \\'d3\\'c3\\'c9\\'f1\\'cd\\'fa\\'cf\\'e0\\par\r\n}\r\n");
        QByteArray tooLong;
        while (tooLong.size() <= 2 * 1024 * 1024) tooLong += U("初爻动，化出官鬼。\r\n").toUtf8();
        struct Case {
            const char* name;
            QString file;
            QByteArray bytes;
            bool taken;
        } cases[] = {
            {"picture renamed .rtf", U("照片.rtf"), picture, false},
            {"control bytes", U("c.txt"), controls, false},
            {"text longer than any chart", U("long.txt"), tooLong, false},
            {"GBK text", U("gbk.txt"), QByteArray("\xd3\xc3\xc9\xf1\xcd\xfa\xcf\xe0"), true},
            {"random bytes behind an RTF header", U("乱码.rtf"), fakeRtf, false},
            {"GBK RTF of the Windows version", U("windows.rtf"), windowsRtf + QByteArray(1, '\0'), true},
        };
        FileAnswers files;
        for (const Case& c : cases) {
            m.w->Redt->setPlainText(U("原来的卦"));
            QFile f(dir.path(c.file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
            f.close();
            files.answers = {{f.fileName(), 0}};
            m.messages.seen.clear();
            QElapsedTimer took;
            took.start();
            QCOMPARE(ImportChartFile(*m.w), c.taken);
            // Each import, whether accepted or refused, must finish within 30 seconds.
            QVERIFY2(took.elapsed() < 30000, c.name);  // no file makes the reader hang
            if (c.taken) {
                QCOMPARE(m.w->Redt->toPlainText(), U("用神旺相"));
                QVERIFY(m.messages.seen.empty());
                continue;
            }
            QCOMPARE(m.messages.texts(), QStringList{U("导入文件出错,请重试一次")});
            QCOMPARE(m.messages.seen.back().caption, U("重试一次"));
            QVERIFY2(m.w->Redt->toPlainText() == U("原来的卦"), c.name);  // nothing lost
        }
    }

    // Filter 0 saves BMP and filter 1 saves JPG. BMP is lossless and matches the shown picture
    // pixel for pixel, while JPG is only checked for size. The picture prints on one page, and
    // landscape is refused with a message.
    void thePictureSavesAsBmpAndJpgAndPrintsFitted() {
        TempAppDir dir;
        MainWindow m;
        m.w->PageMain->setCurrentWidget(m.w->TabPicture);
        QVERIFY(m.Cast());
        const QImage shown = m.w->Img->pixmap().toImage();
        QVERIFY(!shown.isNull());
        FileAnswers files;
        files.answers = {{dir.path(U("卦图")), 0}, {dir.path(U("卦图")), 1}};
        QVERIFY(SavePictureAs(*m.w));
        QVERIFY(SavePictureAs(*m.w));
        QCOMPARE(files.requests[0].caption, U("另存为Bmp图片"));
        const QImage bmp(dir.path(U("卦图.bmp")));
        const QImage jpg(dir.path(U("卦图.jpg")));
        QCOMPARE(bmp.size(), shown.size());
        QCOMPARE(jpg.size(), shown.size());
        // Both images are converted to RGB32, so only the colours are compared, not the formats.
        QCOMPARE(bmp.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

        CopyPicture(*m.w);
        QCOMPARE(QApplication::clipboard()->image().size(), shown.size());

        const QString pdf = dir.path(QStringLiteral("pic.pdf"));
        {
            PrintToPdf printer(pdf);
            QVERIFY(PrintPicture(*m.w));
        }
        QCOMPARE(pdfPages(pdf), 1);
        {
            PrintToPdf printer(dir.path(QStringLiteral("landscape.pdf")), 0, 0, true);
            m.messages.seen.clear();
            QVERIFY(!PrintPicture(*m.w));
            QCOMPARE(m.messages.texts().last(), U("不支持横向打印！"));
        }
    }

    // The default command sets the chart text's font and size and a white background. The font
    // dialog's bold choice is ignored, because only family and size are taken. All of this is
    // written to [minggao] when the window closes.
    void theChartFontAndBackground() {
        TempAppDir dir;
        MainWindow m;
        OsetmoClick(*m.w);
        QCOMPARE(m.w->Redt->font().family(), U("黑体"));
        QCOMPARE(m.w->Redt->font().pointSize(), 12);
        QCOMPARE(m.w->Redt->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(m.w->ChartEngine->FontName(), std::string("黑体"));
        QCOMPARE(m.messages.texts().last(), U("设置完成"));

        hex::SetFontDialogHook([](QFont& f, QColor*) {
            f.setFamily(QStringLiteral("Noto Sans Mono CJK SC"));
            f.setPointSize(15);
            f.setBold(true);
            return true;
        });
        OmnusetfontClick(*m.w);
        hex::SetFontDialogHook({});
        QCOMPARE(m.w->Redt->font().family(), QStringLiteral("Noto Sans Mono CJK SC"));
        QCOMPARE(m.w->Redt->font().pointSize(), 15);
        QVERIFY(!m.w->Redt->font().bold());  // name and size only
        QCOMPARE(m.w->ChartEngine->FontName(), std::string("Noto Sans Mono CJK SC"));

        hex::SetColourDialogHook([](QColor& c) {
            c = QColor(250, 240, 210);
            return true;
        });
        OmnusetcolorClick(*m.w);
        hex::SetColourDialogHook({});
        QCOMPARE(m.w->Redt->palette().color(QPalette::Base), QColor(250, 240, 210));
        // Kept at close.
        m.w->close();
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        QCOMPARE(ini.ReadString("minggao", "fname", ""), std::string("Noto Sans Mono CJK SC"));
        QCOMPARE(ini.ReadInteger("minggao", "fsize", 0), 15);
        // The colour is stored as red | green << 8 | blue << 16. For (250, 240, 210) that is 250 +
        // 61440 + 13762560 = 13824250.
        QCOMPARE(ini.ReadInteger("minggao", "bcolor", 0), 250 | (240 << 8) | (210 << 16));
    }

    void skinsSwitchAndTheirTickFollowsWhatLoaded() {
        TempAppDir dir;
        QDir(dir.path(QStringLiteral("skins"))).mkpath(QStringLiteral("."));
        dir.write(QStringLiteral("skins/Mx1.qss"), QStringLiteral("QMainWindow { background-color: #102030; }"));
        dir.write(QStringLiteral("skins/a.b.qss"), QStringLiteral("QMenu { color: red; }"));
        dir.write(QStringLiteral("dat/hxinit.ini"), QStringLiteral("[window]\r\nskined=1\r\nskinname=Mx1\r\n"));
        {
            MainWindow m;
            // The caption ends at the first dot.
            QCOMPARE(captions(m.w->MnuSkin), (QStringList{QStringLiteral("Mx1"), QStringLiteral("a"),
                                                          QStringLiteral("-"), U("系统默认")}));
            QCOMPARE(ticked(m.w->MnuSkin), QStringLiteral("Mx1"));
            QVERIFY(qApp->styleSheet().contains(QStringLiteral("#102030")));
            // The chart text keeps the background the user chose.
            QVERIFY(m.w->Redt->styleSheet().contains(m.w->Redt->palette().color(QPalette::Active, QPalette::Base).name()));

            // "a" stands for a.qss, which is not there: the message, the tick
            // moves all the same, the look and the stored choice stay.
            item(m.w->MnuSkin, QStringLiteral("a"))->trigger();
            QCOMPARE(m.messages.texts().last(), U("对应的皮肤文件已经丢失，请关闭软件，再重新打开软件！"));
            QCOMPARE(ticked(m.w->MnuSkin), QStringLiteral("a"));
            QVERIFY(qApp->styleSheet().contains(QStringLiteral("#102030")));
            QCOMPARE(hex::IniFile(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString())
                         .ReadString("window", "skinname", ""),
                     std::string("Mx1"));

            dir.write(QStringLiteral("skins/a.qss"), QStringLiteral("QMenu { color: red; }"));
            item(m.w->MnuSkin, QStringLiteral("a"))->trigger();
            QCOMPARE(ticked(m.w->MnuSkin), QStringLiteral("a"));
            QVERIFY(qApp->styleSheet().contains(QStringLiteral("color: red")));

            item(m.w->MnuSkin, U("系统默认"))->trigger();
            QVERIFY(qApp->styleSheet().isEmpty());
            QVERIFY(m.w->Redt->styleSheet().isEmpty());
            const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
            QVERIFY(!ini.ReadBool("window", "skined", true));
            QCOMPARE(ini.ReadString("window", "skinname", ""), std::string("a"));
        }
        // Without a skins folder: no menu items, no skin, even when one is stored.
        TempAppDir bare;
        bare.write(QStringLiteral("dat/hxinit.ini"), QStringLiteral("[window]\r\nskined=1\r\nskinname=Mx1\r\n"));
        MainWindow m;
        QVERIFY(m.w->MnuSkin->actions().isEmpty());
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(m.messages.seen.empty());
    }

    void theMusicMenuFollowsThePlayer() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/a.mp3"), QStringLiteral("x"));
        dir.write(QStringLiteral("dat/b.mp3"), QStringLiteral("x"));
        FakePlayer::log.clear();
        MainWindow m;
        QMenu* music = m.w->MnuMusic;
        QCOMPARE(captions(music), (QStringList{U("导入音乐"), QStringLiteral("-"), QStringLiteral("a.mp3"),
                                               QStringLiteral("b.mp3")}));
        // "use" is not stored as on, so nothing plays at start.
        QVERIFY(FakePlayer::log.empty());  // "use" is off
        const std::string ini = dir.path(QStringLiteral("dat/hxinit.ini")).toStdString();

        item(music, QStringLiteral("a.mp3"))->trigger();
        QCOMPARE(ticked(music), QStringLiteral("a.mp3"));
        QVERIFY(m.w->MusicPlaying);
        item(music, QStringLiteral("b.mp3"))->trigger();
        QCOMPARE(ticked(music), QStringLiteral("b.mp3"));
        QCOMPARE(hex::IniFile(ini).ReadString("music", "playFile", ""), std::string("b.mp3"));
        QVERIFY(hex::IniFile(ini).ReadBool("music", "use", false));
        item(music, QStringLiteral("b.mp3"))->trigger();  // the ticked item again: off
        QCOMPARE(ticked(music), QString());
        QVERIFY(!m.w->MusicPlaying);
        QVERIFY(!hex::IniFile(ini).ReadBool("music", "use", true));
        // Switching from a to b stops a before b plays. The last stop comes from turning b off.
        QCOMPARE(FakePlayer::log, (std::vector<QString>{QStringLiteral("play a.mp3"), QStringLiteral("stop"),
                                                        QStringLiteral("play b.mp3"), QStringLiteral("stop")}));

        // A file that cannot be played leaves its item unticked and the music off.
        FakePlayer::failNext = true;
        item(music, QStringLiteral("a.mp3"))->trigger();
        QCOMPARE(ticked(music), QString());
        QVERIFY(!m.w->MusicPlaying);

        // The player stopping by itself unticks the menu.
        item(music, QStringLiteral("a.mp3"))->trigger();
        QVERIFY(FakePlayer::last && FakePlayer::last->playing);
        FakePlayer::last->Die();
        QCOMPARE(ticked(music), QString());
        QVERIFY(!m.w->MusicPlaying);

        // A missing file: the message, and the item goes.
        QFile::remove(dir.path(QStringLiteral("dat/a.mp3")));
        item(music, QStringLiteral("a.mp3"))->trigger();
        QCOMPARE(m.messages.texts().last(), U("音乐文件丢失，请重新导入新的音乐！"));
        // Processing events lets the menu rebuild without the removed file.
        QApplication::processEvents();
        QVERIFY(!item(music, QStringLiteral("a.mp3")));

        // Import: blanks and dots leave the name; an existing name is refused.
        QTemporaryDir src;
        QFile song(src.path() + U("/My Song.mp3"));
        QVERIFY(song.open(QIODevice::WriteOnly));
        song.write("ID3");
        song.close();
        FileAnswers files;
        files.answers = {{song.fileName(), 0}, {song.fileName(), 0}, {src.path() + U("/none.mp3"), 0}};
        QVERIFY(pMenuMusic_ImportClick(*m.w));
        QVERIFY(QFile::exists(dir.path(QStringLiteral("dat/MySong.mp3"))));
        QCOMPARE(ticked(music), QStringLiteral("MySong.mp3"));
        QVERIFY(m.w->MusicPlaying);
        QVERIFY(!pMenuMusic_ImportClick(*m.w));
        QCOMPARE(m.messages.texts().last(), U("已经有这个文件名，不能覆盖，请修改文件名重新导入！"));
        QVERIFY(!pMenuMusic_ImportClick(*m.w));
        QCOMPARE(m.messages.texts().last(), U("没有这个mp3文件！"));
    }

    // With use=1 and a stored file, the window plays it when it is created and stops it when it is
    // destroyed at the end of the scope.
    void musicStartsAtStartWhenStoredOn() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/琴 曲.mp3"), QStringLiteral("x"));  // a blank in the path plays
        dir.write(QStringLiteral("dat/hxinit.ini"), U("[music]\r\nplayFile=琴 曲.mp3\r\nuse=1\r\n"));
        FakePlayer::log.clear();
        {
            MainWindow m;
            QCOMPARE(FakePlayer::log, std::vector<QString>{U("play 琴 曲.mp3")});
            QCOMPARE(ticked(m.w->MnuMusic), U("琴 曲.mp3"));
        }
        QCOMPARE(FakePlayer::log.back(), QStringLiteral("stop"));  // stopped at close
    }

    // Builds a half-second WAV file by hand: a 44-byte header and 4000 samples of 16-bit mono at
    // 8000 Hz, which is 8000 data bytes. The real player must play it, or else report failure
    // rather than claim to be playing.
    void theRealPlayerDecodesASoundFile() {
        QTemporaryDir d;
        // Half a second of a 440 Hz tone as 16-bit mono WAV.
        const int rate = 8000, n = rate / 2;
        QByteArray pcm;
        for (int i = 0; i < n; ++i) {
            const qint16 s = static_cast<qint16>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
            pcm.append(reinterpret_cast<const char*>(&s), 2);
        }
        auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
        // The RIFF size is 36 plus the data size. The fmt chunk is 16 bytes: PCM format 1, one
        // channel, 8000 Hz, a byte rate of 16000, a block align of 2 and 16 bits per sample.
        QByteArray wav = "RIFF" + le32(36 + pcm.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
                         le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(pcm.size()) + pcm;
        const QString file = d.path() + QStringLiteral("/tone wav.wav");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(wav);
        f.close();
        QObject owner;
        auto player = CreateQtMusicPlayer(&owner);
        bool stopped = false;
        player->SetStoppedHandler([&] { stopped = true; });
        const bool started = player->Play(file);
        QTest::qWait(800);
        if (!started || stopped) {
            // No media backend or no sound output on this machine: the player
            // reported it instead of pretending to play.
            QVERIFY(!player->IsPlaying());
            QSKIP("no media backend or audio output here; the player reported the failure");
        }
        QVERIFY(player->IsPlaying());
        player->Stop();
        QVERIFY(!player->IsPlaying());
        QVERIFY(!player->Play(d.path() + QStringLiteral("/missing.mp3")));
    }

    // The chart text's context menu contains the copy and select-all actions, found by object
    // name, and MenuItem25 is enabled.
    void theChartTextMenuOffersCopyAndSelectAll() {
        TempAppDir dir;
        MainWindow m;
        QStringList names;
        for (QAction* a : m.w->PopRdthx->actions()) names << a->objectName();
        QVERIFY(names.contains(QStringLiteral("MenuItem7")));   // 复制
        QVERIFY(names.contains(QStringLiteral("MenuItem11")));  // 全选
        QVERIFY(m.w->Action(QStringLiteral("MenuItem25"))->isEnabled());
    }
};

QTEST_MAIN(TestOutput)
#include "test_output.moc"
