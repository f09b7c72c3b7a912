// RTF files in and out of Qt text documents: formats survive both ways, the
// files Windows rich edits wrote open with their formats, and an editor's
// comment survives being saved and loaded again.
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include "chart/ui/RtfTextDocument.h"
#include "common/TextUtil.h"

namespace {

// One character of a document with what it looks like.
struct Shown {
    QString ch;
    QString family;
    double pt;
    bool bold, italic, underline;
    QColor color;  // invalid: automatic
};

// Flattens a document into one entry per UTF-16 unit, with a bare newline entry between blocks. A
// character without a foreground brush gets an invalid colour, so automatic can be told from an
// explicit colour. Any weight from DemiBold up counts as bold.
QList<Shown> CharsOf(const QTextDocument& doc) {
    QList<Shown> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Block breaks carry no format; the comparison below skips them.
        if (b != doc.begin()) out.push_back({QStringLiteral("\n"), {}, 0, false, false, false, {}});
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QStringList fams = f.fontFamilies().toStringList();
            const QColor c = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor();
            // Iterates over QChar units, so a character outside the BMP, such as 😀, gives two
            // entries with the same format.
            for (QChar ch : it.fragment().text())
                out.push_back({QString(ch), fams.value(0), f.fontPointSize(), f.fontWeight() >= QFont::DemiBold,
                               f.fontItalic(), f.fontUnderline(), c});
        }
    }
    return out;
}

// Inserts text at the cursor with a complete character format; the foreground is set only for a
// valid colour, so the default leaves the text automatic.
void Insert(QTextCursor& c, const QString& text, const QString& family, double pt, bool bold, bool italic,
            bool underline, QColor color = {}) {
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(pt);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    if (color.isValid()) f.setForeground(color);
    c.insertText(text, f);
}

}  // namespace

class TestRtfBridge : public QObject {
    Q_OBJECT
private slots:
    void documentSurvivesWritingAndReading();
    void readsWindowsRichEditFile();
    void paragraphsAndLineSeparators();
    void editorCommentSurvivesSaveAndLoad();
    void loadingAMissingFileLeavesTheEditor();
};

void TestRtfBridge::documentSurvivesWritingAndReading() {
    QTextDocument doc;
    QTextCursor c(&doc);
    Insert(c, QStringLiteral("用神"), QStringLiteral("宋体"), 12, false, false, false);
    Insert(c, QStringLiteral("旺相"), QStringLiteral("宋体"), 12, true, false, false, QColor(255, 0, 0));
    Insert(c, QStringLiteral("Ab1"), QStringLiteral("Arial"), 10.5, false, true, true, QColor(0, 128, 255));
    c.insertBlock();
    Insert(c, QStringLiteral("😀乗€"), QStringLiteral("黑体"), 16, true, true, false);
    c.insertBlock();
    c.insertBlock();
    Insert(c, QStringLiteral("{x}\\\t末"), QStringLiteral("宋体"), 9, false, false, true);

    const std::string rtf = chartui::RtfText(doc);
    // The written RTF must be plain ASCII, so every non-ASCII character is escaped.
    for (char ch : rtf) QVERIFY(static_cast<unsigned char>(ch) < 0x80);
    QTextDocument back;
    chartui::SetRtfText(&back, rtf);
    QCOMPARE(back.toPlainText(), doc.toPlainText());
    const QList<Shown> want = CharsOf(doc), got = CharsOf(back);
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].ch == QStringLiteral("\n")) continue;
        const QByteArray where = want[i].ch.toUtf8() + " at " + QByteArray::number(i);
        QVERIFY2(got[i].ch == want[i].ch, where);
        QVERIFY2(got[i].family == want[i].family, where + " " + got[i].family.toUtf8());
        QVERIFY2(qFuzzyCompare(got[i].pt, want[i].pt), where);
        QVERIFY2(got[i].bold == want[i].bold && got[i].italic == want[i].italic &&
                     got[i].underline == want[i].underline,
                 where);
        // An invalid colour is compared as black, so automatic on one side and black on the other
        // still match.
        const QColor wc = want[i].color.isValid() ? want[i].color : QColor(Qt::black);
        const QColor gc = got[i].color.isValid() ? got[i].color : QColor(Qt::black);
        QVERIFY2(gc == wc, where + " " + gc.name().toUtf8());
    }
}

void TestRtfBridge::readsWindowsRichEditFile() {
    // As a Windows rich edit saves a comment: GBK escapes, a colour table, \uN.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
        "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset0 Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 \\'d5\\'c5\\'c8\\'fd"
        "\\f1 abc\\par\r\n\\cf1\\b\\f0\\'ba\\'ec\\cf0\\b0\\i\\u-10179?\\u-8704?\\i0\\ul x\\ulnone\\par\r\n}\r\n";
    QTextDocument doc;
    chartui::SetRtfText(&doc, rtf);
    QCOMPARE(doc.toPlainText(), QStringLiteral("张三abc\n红😀x"));
    const QList<Shown> s = CharsOf(doc);
    QCOMPARE(s[0].family, QStringLiteral("宋体"));
    QCOMPARE(s[0].pt, 9.0);
    QCOMPARE(s[2].family, QStringLiteral("Arial"));
    // Index 5 is the block break, so 红 is at 6 and the emoji takes 7 and 8.
    QCOMPARE(s[6].ch, QStringLiteral("红"));
    QVERIFY(s[6].bold);
    QCOMPARE(s[6].color, QColor(255, 0, 0));
    QVERIFY(s[7].italic && !s[7].bold);  // first half of the surrogate pair
    // \\cf0 before the emoji returns to automatic colour, which CharsOf reports as invalid.
    QVERIFY(!s[7].color.isValid());
    QVERIFY(s.back().underline && !s.back().italic);
}

void TestRtfBridge::paragraphsAndLineSeparators() {
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("一") + QChar(QChar::LineSeparator) + QStringLiteral("二"));
    c.insertBlock();
    c.insertText(QStringLiteral("三"));
    // A line separator inside a block becomes its own line, and the RTF model's plain text ends
    // every line with CRLF.
    const hex::RtfDocument rtf = chartui::RtfFromTextDocument(doc);
    QCOMPARE(QString::fromStdString(rtf.PlainText()), QStringLiteral("一\r\n二\r\n三"));

    // A text that is no RTF at all opens as plain text; "\r", "\n" and "\r\n" each end a paragraph.
    QTextDocument plain;
    // Four line ends, the last one after d, give five blocks, the last of them empty.
    chartui::SetRtfText(&plain, "a\r\nb\nc\rd\r\n");
    QCOMPARE(plain.blockCount(), 5);
    QCOMPARE(plain.toPlainText(), QStringLiteral("a\nb\nc\nd\n"));
}

void TestRtfBridge::editorCommentSurvivesSaveAndLoad() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("评语.rtf")).toStdString();
    QTextEdit edit;
    edit.setAcceptRichText(true);
    QTextCursor c(edit.document());
    Insert(c, QStringLiteral("应期"), QStringLiteral("宋体"), 12, true, false, false, QColor(0, 0, 255));
    Insert(c, QStringLiteral("在午月。"), QStringLiteral("宋体"), 12, false, false, false);
    // The save writes a file beginning with {\\rtf1. Loading it replaces the old text and clears
    // the modified flag, while bold, colour and font stay per character.
    QVERIFY(chartui::SaveRtfFile(&edit, path));
    std::string bytes;
    QVERIFY(hex::readFileBytes(path, bytes));
    QVERIFY(bytes.rfind("{\\rtf1", 0) == 0);

    QTextEdit again;
    again.setPlainText(QStringLiteral("旧的内容"));
    again.document()->setModified(true);
    QVERIFY(chartui::LoadRtfFile(&again, path));
    QVERIFY(!again.document()->isModified());
    QCOMPARE(again.toPlainText(), QStringLiteral("应期在午月。"));
    const QList<Shown> s = CharsOf(*again.document());
    QVERIFY(s[0].bold && s[1].bold && !s[2].bold);
    QCOMPARE(s[0].color, QColor(0, 0, 255));
    QCOMPARE(s[0].family, QStringLiteral("宋体"));
}

void TestRtfBridge::loadingAMissingFileLeavesTheEditor() {
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("保留"));
    // A failed load leaves the editor's text as it was, and a save into a folder that does not
    // exist also returns false.
    QVERIFY(!chartui::LoadRtfFile(&edit, "/nonexistent/folder/x.rtf"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("保留"));
    QVERIFY(!chartui::SaveRtfFile(&edit, "/nonexistent/folder/x.rtf"));
}

QTEST_MAIN(TestRtfBridge)
#include "test_rtfbridge.moc"
