// The chart text rendered into the chart pane: formats per block, the indent,
// the caret, the memo, and the columns of the tables lining up.
// The core headers come first: the case record has a member named like Qt's `slots` keyword.
#include "chart/ChartText.h"
#include "chart/test_charttext_fixtures.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "chart/ui/RichTextView.h"

namespace {

constexpr double kBase = 12.0;

ChartTextOutput Written(ChartTextInput in, int style) {
    in.cast.displayStyle = static_cast<uint8_t>(style);
    ChartTextOutput out;
    WriteChartText(in, out);
    return out;
}

QTextBlock BlockStarting(QTextDocument* doc, const QString& prefix) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(prefix)) return b;
    return {};
}

// x of the character at `index` of a laid-out block (single-line blocks).
qreal XOf(const QTextBlock& block, int index) {
    const QTextLine line = block.layout()->lineForTextPosition(index);
    return line.isValid() ? line.cursorToX(index) : -1.0;
}

// 乾为天 with only the line at `row` (0 = bottom) moving, on the day pillar
// `day`, written with the program's own texts: the day's stem sets which
// spirit stands on the moving line, and each spirit's text goes with it.
ChartTextInput OneMovingLine(int day, int row, int style, const char* face) {
    CastInput c;
    c.displayStyle = static_cast<uint8_t>(style);
    c.name = "某人";
    c.question = "要问的事情";
    c.methodName = "卦名起卦";
    c.date = {2026, 12, 14, 10, 30};
    c.mainLines = "111111";
    c.changedLines = "111111";
    c.mainLines[5 - row] = '3';
    c.changedLines[5 - row] = '2';
    c.sex = 1;
    c.birthYear = 1978;
    c.place = "北京";
    MPillarSet p;
    p.year = 42;  // 丙午
    p.month = 12;
    p.day = day;
    p.hour = 54;
    ChartTextInput in = charttext_fixture::Build(c, ChartSettings{}, p);
    in.texts = nullptr;
    in.workingDate = in.calendarDate = c.date;
    in.lunarDate = {2026, 10, 26, 10, 30};
    in.termJD[0] = charttext_fixture::Jd(2026, 12, 7, 11, 52);
    in.termJD[1] = charttext_fixture::Jd(2027, 1, 5, 23, 9);
    in.fontName = face;
    return in;
}

// The widest two columns a face can need: "国", or two of its widest ASCII characters.
qreal TwoColumns(const QFont& font) {
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (char16_t c = 0x21; c < 0x7F; ++c) widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    return std::max(fm.horizontalAdvance(QString::fromUtf8("国")), 2 * widest);
}

// The widest step from one drawn character to the next on a line, in the two
// columns of its face; `where` tells the line and the character.
qreal WidestStep(QTextEdit& edit, QString& where) {
    QTextDocument* doc = edit.document();
    doc->setTextWidth(edit.viewport()->width());
    (void)doc->size();  // lays the document out
    qreal worst = 0;
    std::map<QString, qreal> columns;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString t = b.text();
        QTextLayout* layout = b.layout();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            QFont font = frag.charFormat().font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            qreal& two = columns[font.key()];
            if (two == 0) two = TwoColumns(font);
            const int from = frag.position() - b.position();
            for (int i = from; i < from + frag.length(); ++i) {
                if (t[i].unicode() < 0x20 || t[i].isSurrogate()) continue;
                const QTextLine line = layout->lineForTextPosition(i);
                if (!line.isValid() || i + 1 >= line.textStart() + line.textLength()) continue;
                const qreal step = (line.cursorToX(i + 1) - line.cursorToX(i)) / two;
                // A character wider than two columns may take its own width and the column it ends in.
                const qreal own = QFontMetricsF(font).horizontalAdvance(t[i]) / two + 0.5;
                if (step > std::max(1.0, own) + 0.02 && step > worst) {
                    worst = step;
                    where = t.mid(std::max(0, i - 8), 16) + QStringLiteral(" @%1").arg(i - line.textStart());
                }
            }
        }
    }
    return worst;
}

}  // namespace

class TestChartText : public QObject {
    Q_OBJECT

private slots:
    void formatsOfTheBlocks() {
        QTextEdit edit;
        edit.resize(1400, 900);
        const ChartTextOutput out = Written(charttext_fixture::CastB(), 0);
        chartui::RenderRichText(&edit, out.text, kBase);
        QTextDocument* doc = edit.document();

        struct Want {
            QString starts;
            QColor color;
            bool bold;
            double size;
        };
        const Want wants[] = {
            {QString::fromUtf8("求测人："), Qt::black, false, kBase},
            {QString::fromUtf8("干支：癸卯年"), QColor(0, 0, 255), false, kBase},
            {QString::fromUtf8("卦名"), QColor(255, 0, 0), false, kBase},
            {QString::fromUtf8("螣蛇"), Qt::black, false, kBase},
            {QString::fromUtf8("神煞："), QColor(0, 128, 0), false, kBase},
            {QString::fromUtf8("爻像解析："), QColor(0, 0, 255), true, kBase + 1},
            {QString::fromUtf8("【用神】"), QColor(255, 0, 0), true, kBase + 1},
            {QString::fromUtf8("易经卦爻辞(原文)："), QColor(0, 0, 255), true, kBase + 1},
            {QString::fromUtf8("◆乾"), Qt::black, false, kBase},
        };
        for (const Want& w : wants) {
            const QTextBlock b = BlockStarting(doc, w.starts);
            QVERIFY2(b.isValid(), qPrintable(w.starts));
            const QTextCharFormat f = b.begin().fragment().charFormat();
            QCOMPARE(f.foreground().color(), w.color);
            QCOMPARE(f.fontWeight() == QFont::Bold, w.bold);
            QCOMPARE(f.fontPointSize(), w.size);
            // Cast B indents every paragraph's first line by 12 points.
            QCOMPARE(b.blockFormat().textIndent(), 12.0 * edit.logicalDpiX() / 72.0);
        }
        // The chart font 楷体 is passed on, with the Simplified face behind it
        // for what it lacks; 宋体 becomes the CJK monospace font.
        QCOMPARE(BlockStarting(doc, QString::fromUtf8("求测人：")).begin().fragment().charFormat().fontFamilies().toStringList(),
                 (QStringList{QString::fromUtf8("楷体"), QStringLiteral("Noto Sans Mono CJK SC")}));
        QCOMPARE(BlockStarting(doc, QString::fromUtf8("◆乾")).begin().fragment().charFormat().fontFamilies().toStringList(),
                 QStringList{QStringLiteral("Noto Sans Mono CJK SC")});
        QCOMPARE(edit.textCursor().position(), 0);  // the pane opens on the header

        // The plain text is the engine's text with its line breaks as paragraphs.
        QString expected = QString::fromStdString(out.text.PlainText());
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(doc->toPlainText(), expected);

        QPlainTextEdit memo;
        chartui::ShowMemoText(&memo, out.memo);
        QVERIFY(memo.toPlainText().startsWith(QString::fromUtf8("爻像解析：\n【用神】\n")));
        QVERIFY(!memo.toPlainText().contains(QLatin1Char('\r')));
    }

    void chartTableColumnsLineUp() {
        // Cast A: a hidden spirit on one row, blanks on the others; cast B: stems, no hidden spirit.
        for (ChartTextInput in : {charttext_fixture::CastA(), charttext_fixture::CastB()}) {
            in.fontName = "宋体";
            QTextEdit edit;
            edit.setLineWrapMode(QTextEdit::NoWrap);
            edit.resize(1600, 900);
            chartui::RenderRichText(&edit, Written(in, 0).text, kBase);
            edit.show();
            QVERIFY(QTest::qWaitForWindowExposed(&edit));
            edit.document()->documentLayout();  // lays the document out

            std::vector<QTextBlock> rows;
            const QString bar = QString::fromUtf8("━");
            for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next())
                if (b.text().contains(bar)) rows.push_back(b);
            QCOMPARE(rows.size(), size_t(6));
            std::vector<qreal> first;
            for (const QTextBlock& row : rows) {
                const QString t = row.text();
                const int mainBar = t.indexOf(bar);
                const int relative = mainBar + 4;
                const int changedBar = t.indexOf(bar, relative);
                std::vector<qreal> xs = {XOf(row, mainBar), XOf(row, relative)};
                if (changedBar >= 0) xs.push_back(XOf(row, changedBar));
                if (first.empty()) first = xs;
                QCOMPARE(xs.size(), first.size());
                for (size_t i = 0; i < xs.size(); ++i) QCOMPARE(xs[i], first[i]);
            }
            QVERIFY(first[0] > 0);
        }
    }

    void fiveHexagramColumnsLineUp() {
        ChartTextInput in = charttext_fixture::CastA();
        QTextEdit edit;
        edit.setLineWrapMode(QTextEdit::NoWrap);
        edit.resize(1600, 900);
        chartui::RenderRichText(&edit, Written(in, 1).text, kBase);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QString block = QString::fromUtf8("▅");
        std::vector<std::vector<qreal>> starts;
        for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
            const QString t = b.text();
            if (!t.contains(block)) continue;
            std::vector<qreal> xs;
            for (int i = 0; i < t.size(); ++i)
                if (t[i] == block[0] && (i == 0 || t[i - 1] == QLatin1Char(' '))) xs.push_back(XOf(b, i));
            starts.push_back(xs);
        }
        QCOMPARE(starts.size(), size_t(6));
        for (const auto& xs : starts) {
            QCOMPARE(xs.size(), size_t(5));
            QCOMPARE(xs, starts.front());
        }
        // The hexagram names above the pictures start where the picture columns start.
        const QTextBlock names = BlockStarting(edit.document(), QString::fromUtf8("　天风姤"));
        QVERIFY(names.isValid());
        const QTextBlock heads = BlockStarting(edit.document(), QString::fromUtf8("  【主卦】"));
        QVERIFY(heads.isValid());
        QCOMPARE(XOf(heads, heads.text().indexOf(QString::fromUtf8("【互卦】"))), starts.front()[1]);
    }

    // Every spirit on every moving line, in both layouts, in a fixed-width
    // and a proportional face, one chart after another in one pane and
    // again after the face changed: no character is ever spaced further from
    // the next than two columns of its face (a tab in a text, a moving 青龙's,
    // once spread every character of the chart over its tab stop).
    void neighboursStayWithinTwoColumnsInEveryChart() {
        QTextEdit edit;
        edit.resize(1400, 900);
        std::set<std::pair<int, int>> spiritsOnMovingLines;
        int withTab = 0;
        // 甲 丙 戊 己 庚 癸 days: each puts a different spirit on the bottom line.
        const int days[] = {1, 3, 5, 6, 7, 60};
        for (const char* face : {"宋体", "URW Bookman", "Noto Serif CJK SC", "宋体"}) {
            for (int style : {0, 1})
                for (int day : days)
                    for (int row = 0; row < 6; ++row) {
                        const ChartTextInput in = OneMovingLine(day, row, style, face);
                        spiritsOnMovingLines.insert({in.chart.spirit[row], row});
                        const hex::RichText text = Written(in, style).text;
                        if (text.PlainText().find('\t') != std::string::npos) ++withTab;
                        chartui::RenderRichText(&edit, text, kBase);
                        QString where;
                        const qreal step = WidestStep(edit, where);
                        if (day == 60 && row == 1 && style == 0) {  // 癸亥, 乾为天 二爻 moving: 青龙
                            QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
                            edit.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/chart_qinglong_%1.png")
                                                 .arg(QString::fromUtf8(face).remove(QLatin1Char(' '))));
                        }
                        QVERIFY2(step == 0, qPrintable(QStringLiteral("%1, layout %2, day %3, line %4: %5 columns at %6")
                                                           .arg(QString::fromUtf8(face))
                                                           .arg(style)
                                                           .arg(day)
                                                           .arg(row + 1)
                                                           .arg(2 * step)
                                                           .arg(where)));
                    }
        }
        QCOMPARE(spiritsOnMovingLines.size(), size_t(36));
        QVERIFY(withTab > 0);  // a moving 青龙's text ends in a tab
    }

    void aChartWrittenOverAnotherIsTheChartAlone() {
        // The pane is reused cast after cast: what the earlier chart left (its
        // text, its formats, the first paragraph's format) never shows in the next.
        const ChartTextOutput a = Written(charttext_fixture::CastA(), 1);
        const ChartTextOutput b = Written(charttext_fixture::CastB(), 0);
        const hex::RichText empty;
        struct Case {
            const char* name;
            const hex::RichText* before;
            const hex::RichText* shown;
        };
        const Case cases[] = {
            {"B over A", &a.text, &b.text},
            {"A over B", &b.text, &a.text},
            {"A over A", &a.text, &a.text},
            {"nothing over B", &b.text, &empty},
        };
        for (const Case& c : cases) {
            QTextEdit fresh;
            fresh.resize(1400, 900);
            chartui::RenderRichText(&fresh, *c.shown, kBase);
            QTextEdit reused;
            reused.resize(1400, 900);
            chartui::RenderRichText(&reused, *c.before, kBase);
            chartui::RenderRichText(&reused, *c.shown, kBase);
            QCOMPARE(reused.document()->toHtml(), fresh.document()->toHtml());
            QCOMPARE(reused.document()->begin().blockFormat(), fresh.document()->begin().blockFormat());
            QCOMPARE(reused.document()->begin().charFormat(), fresh.document()->begin().charFormat());
            QVERIFY2(!reused.document()->isUndoAvailable(), c.name);
            QCOMPARE(reused.textCursor().position(), 0);
        }
    }
};

QTEST_MAIN(TestChartText)
#include "test_charttext.moc"
