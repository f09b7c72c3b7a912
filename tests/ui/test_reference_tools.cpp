// The reference tool windows: number diagrams, phrase and omen books, the hour
// lesson with the lots, the trigram pictures and Ling Qi, and their menu
// commands in the main window.
#include <QAction>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "chart/TextStore.h"
#include "common/Random.h"
#include "tools/LingQi.h"
#include "tools/ui/FrmHeLuo.h"
#include "tools/ui/FrmLiuRen.h"
#include "tools/ui/FrmPhraseBooks.h"
#include "tools/ui/FrmTrigramTools.h"
#include "tools/ui/ToolPictures.h"
#include "ui/UiFont.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese texts below can be compared as written.
QString U(const char* s) { return QString::fromUtf8(s); }
// Converts a text from the program's text store and turns each CRLF into LF, because the memos
// report their line ends as LF; the stored texts can then be compared with what a memo shows.
QString S(const std::string& s) { return QString::fromStdString(s).replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// Grabs the widget as it is painted now and saves the picture in the artifacts directory, creating
// that directory first. A failed save makes QVERIFY return only from this helper, so the test is
// marked failed but the calling test carries on.
void saveArtifact(QWidget& w, const QString& name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + name));
}

// Runs `act` on the modal dialog of type D once its loop runs; a dialog left
// open is rejected a few seconds later so a broken test fails, not hangs.
template <class D>
void onDialog(std::function<void(D&)> act, bool* seen) {
    // A zero timer fires only when the event loop runs again, which happens inside the dialog's
    // exec() started by the trigger that follows. The lambda captures act and seen by value, so it
    // outlives this call.
    QTimer::singleShot(0, [act, seen] {
        // qobject_cast gives null both when no modal widget is active and when it is of another
        // class, so act runs only on the expected dialog.
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            *seen = true;
            // The dialog is the timer's context, so the timer is dropped if the dialog is
            // destroyed first; otherwise it ends a dialog that act left open.
            QTimer::singleShot(5000, d, [d] { d->reject(); });
            act(*d);
            return;
        }
        // A modal dialog of another type is rejected so that its loop ends; seen stays false and
        // the caller's check on it fails.
        if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
    });
}

// Counts the pixels whose red exceeds green by more than 80 and blue by more than 40. For example,
// qRgb(200, 60, 100) counts (140 and 100), but qRgb(200, 150, 100) does not (50). Each comparison
// adds 0 or 1.
int reddish(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += qRed(p) - qGreen(p) > 80 && qRed(p) - qBlue(p) > 40;
        }
    return n;
}

// True when each of the three colour channels differs by at most tol; alpha is ignored.
bool nearColour(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Clicks the centre of the row's rectangle on the viewport, so the list goes through its real
// mouse handling and click signals, which setCurrentRow would bypass. The row must exist and be
// laid out.
void clickRow(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace

class TestReferenceTools : public QObject {
    Q_OBJECT

private slots:
    void heLuoOpensOnTheCombinedPictureAndDrawsBothDiagrams() {
        TFrmHeLuo w;
        QCOMPARE(w.windowTitle(), U("河图与洛书"));
        QCOMPARE(w.img1->size(), QSize(600, 600));
        const QImage combined = w.Image();
        QCOMPARE(combined.size(), QSize(600, 600));
        // The picture is stretched over the whole image: no white canvas is left at its edges.
        for (const QPoint p : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 599), QPoint(599, 599), QPoint(300, 3)})
            QVERIFY(!nearColour(combined.pixel(p), qRgb(255, 255, 255), 3));
        w.show();
        saveArtifact(w, QStringLiteral("heluo_combined.png"));

        // Label1 switches to the He Tu, redrawn into the same 600 x 600 image.
        QTest::mouseClick(w.Label1, Qt::LeftButton);
        const QImage heTu = w.Image();
        // Background everywhere the drawing leaves free; the north's red dot straight below.
        QVERIFY(nearColour(heTu.pixel(40, 300), qRgb(0xE2, 0xEB, 0xB3), 1));
        // Searches a 9 x 9 square around (300, 440) rather than a single pixel, so a dot a few
        // pixels off still passes.
        bool red = false;
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -4; dy <= 4; ++dy) {
                const QRgb p = heTu.pixel(300 + dx, 440 + dy);
                red |= qRed(p) - qGreen(p) > 80 && qRed(p) - qBlue(p) > 40;  // the dot's red ring
            }
        saveArtifact(w, QStringLiteral("heluo_hetu.png"));
        QVERIFY(red);

        QTest::mouseClick(w.Label2, Qt::LeftButton);
        const QImage luoShu = w.Image();
        QVERIFY(luoShu != heTu);
        saveArtifact(w, QStringLiteral("heluo_luoshu.png"));
        QVERIFY(reddish(luoShu) > reddish(heTu));  // the Luo Shu's odd numbers are all red

        QTest::mouseClick(w.Label3, Qt::LeftButton);
        // Back on the combined picture, the image equals the first one pixel for pixel, so
        // switching pictures redraws the same result each time.
        QCOMPARE(w.Image(), combined);
    }

    // meihy.dat supplies only two sections, yet the list holds eleven rows ending in 杂项, so the
    // category list does not come from the file. Each entry of a category shows as its number, a
    // colon and its text.
    void phraseBookIsOneWindowWithElevenCategories() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/meihy.dat"),
                  U("[天气]\ntol=2\n1=父母发动主雨\n2=妻财发动主晴\n[求财]\ntol=1\n1=妻财持世\n"));
        QWidget owner;
        ShowDuanYu(&owner);
        TFrmDuanYu* w = DuanYuWindow();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!w->isModal());
        QCOMPARE(w->lstsel->count(), 11);
        QCOMPARE(w->lstsel->item(0)->text(), U("天气"));
        QCOMPARE(w->lstsel->item(10)->text(), U("杂项"));
        QCOMPARE(w->Memlst->toPlainText(), U("1:父母发动主雨\n2:妻财发动主晴\n"));
        saveArtifact(*w, QStringLiteral("duanyu.png"));
        // Row 1 is 求财, whose section holds the single entry that tol=1 announces.
        clickRow(w->lstsel, 1);
        QCOMPARE(w->Memlst->toPlainText(), U("1:妻财持世\n"));

        // Shown again: the same window, still 11 categories, back on the first.
        w->hide();
        // A second call reuses the existing window instead of creating a new one, and resets the
        // selection to row 0.
        ShowDuanYu(&owner);
        QCOMPARE(DuanYuWindow(), w);
        QCOMPARE(w->lstsel->count(), 11);
        QCOMPARE(w->lstsel->currentRow(), 0);

        // Without the file the memo keeps what it showed.
        QFile::remove(dir.path(QStringLiteral("dat/meihy.dat")));
        // Row 2 has no readable data now; the expected text is still the 天气 entries shown after
        // the window reopened on row 0.
        clickRow(w->lstsel, 2);
        QCOMPARE(w->Memlst->toPlainText(), U("1:父母发动主雨\n2:妻财发动主晴\n"));
        w->close();
    }

    // The first line lists the categories, separated by commas. 器物 has no [name] … [end] section
    // and does not appear, so the list has two rows. The first category is shown at once, and its
    // CRLF lines come out as LF.
    void omenBookListsTheFirstLinesCategories() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/zazhan.txt"),
                  U("天象,人事,器物\r\n[天象]\r\n日晕则雨\r\n月晕则风\r\n[end]\r\n[人事]\r\n眼跳\r\n[end]\r\n"));
        TFrmZaZhan w;
        QCOMPARE(w.windowTitle(), U("古代杂占"));
        QCOMPARE(w.ListBox1->count(), 2);
        QCOMPARE(w.ListBox1->item(1)->text(), U("人事"));
        QCOMPARE(w.Memo1->toPlainText(), U("日晕则雨\n月晕则风\n"));
        clickRow(w.ListBox1, 1);
        QCOMPARE(w.Memo1->toPlainText(), U("眼跳\n"));

        // A second application directory without zazhan.txt; the window built next finds no file
        // and stays empty without an error box.
        TempAppDir empty;
        TFrmZaZhan none;
        QCOMPARE(none.ListBox1->count(), 0);
        QVERIFY(none.Memo1->toPlainText().isEmpty());
    }

    // Uses the data file shipped with the program: at least ten categories, and the first one
    // shown mentions 子时.
    void omenBookWithTheProgramsData() {
        TempAppDir dir;
        QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/zazhan.txt"), dir.path(QStringLiteral("dat/zazhan.txt")));
        TFrmZaZhan w;
        QVERIFY(w.ListBox1->count() >= 10);
        QVERIFY(w.Memo1->toPlainText().contains(U("子时")));
        w.show();
        saveArtifact(w, QStringLiteral("zazhan.png"));
    }

    void hourLessonOnTheSelectedLunarTime() {
        TFrmLiuRen w;
        // 2024-02-10 10:30 is 甲辰年正月初一.
        w.Now = [] { return QDateTime(QDate(2024, 2, 10), QTime(10, 30)); };
        // Tag 0 selects the 小六壬 page. With the fixed clock, month row 0 and day row 0 give the
        // first day of the first month, and hour row 10 of the 24 matches 10:30.
        w.Tag = 0;
        w.show();
        QCOMPARE(w.windowTitle(), U("六壬时课_诸葛神数"));
        QCOMPARE(w.PageTool->currentIndex(), 0);
        QCOMPARE(w.lstm->count(), 12);
        QCOMPARE(w.lstd->count(), 30);
        QCOMPARE(w.lsts->count(), 24);
        QCOMPARE(w.lstm->currentRow(), 0);
        QCOMPARE(w.lstd->currentRow(), 0);
        QCOMPARE(w.lsts->currentRow(), 10);
        QVERIFY(w.Memo1->toPlainText().contains(U("小六壬")));
        saveArtifact(w, QStringLiteral("liuren_intro.png"));

        // Hour row 0 on month 1, day 1 gives the lesson 大安. The text names that time and then
        // quotes stored text 6700, compared on its first 19 characters.
        w.lsts->setCurrentRow(0);
        QTest::mouseClick(w.Btnok, Qt::LeftButton);
        const QString text = w.Memo1->toPlainText();
        QVERIFY(text.startsWith(U("起课时间：一月初一日0时(子时)\n得[大安]课论断如下：\n\n")));
        QVERIFY(text.contains(S(hex::TextStore::Program().String(6700)).left(19)));
        saveArtifact(w, QStringLiteral("liuren_lesson.png"));

        // Month row 5, with the same day and hour, changes the lesson to 空亡.
        w.lstm->setCurrentRow(5);
        QTest::mouseClick(w.Btnok, Qt::LeftButton);
        QVERIFY(w.Memo1->toPlainText().contains(U("得[空亡]课")));

        // MessageRecorder records message boxes instead of showing them; BitBtn2 shows one line of
        // help.
        MessageRecorder rec;
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        QCOMPARE(rec.texts(), QStringList{U("根据时间（农历）起一课断吉凶。")});
    }

    void zhugeLotFromThreeCharacters() {
        TFrmLiuRen w;
        w.Now = [] { return QDateTime(QDate(2024, 2, 10), QTime(10, 30)); };
        // Tag 1 opens the second page, where ledthz starts with three characters. Btnce draws a
        // lot from them: its text names the characters and the lot number, followed by the poem
        // and its reading.
        w.Tag = 1;
        w.show();
        QCOMPARE(w.PageTool->currentIndex(), 1);
        QCOMPARE(w.ledthz->text(), U("好运来"));
        QVERIFY(w.Memo2->toPlainText().contains(U("诸葛神数")));
        QTest::mouseClick(w.Btnce, Qt::LeftButton);
        const QString lot = w.Memo2->toPlainText();
        QVERIFY(lot.startsWith(U("【测字:好运来,得第")));
        QVERIFY(lot.contains(U("】\n\n●签诗：")));
        QVERIFY(lot.contains(U("\n\n※解签：")));
        saveArtifact(w, QStringLiteral("zhuge_lot.png"));

        MessageRecorder rec;
        // Two characters are refused with an information box; focus returns to the edit and Memo2
        // keeps the previous lot.
        w.ledthz->setText(U("好运"));
        QTest::mouseClick(w.Btnce, Qt::LeftButton);
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].text, U("必须输入3个汉字"));
        QCOMPARE(rec.seen[0].caption, U("错误"));
        QCOMPARE(rec.seen[0].icon, QMessageBox::Information);
        QCOMPARE(w.focusWidget(), w.ledthz);
        QCOMPARE(w.Memo2->toPlainText(), lot);

        // Three characters, but the full-width comma has no stroke count. The error names that
        // character, and focus goes back to the edit even though the button had it.
        w.ledthz->setText(U("好，来"));
        w.Btnce->setFocus();
        QTest::mouseClick(w.Btnce, Qt::LeftButton);
        QCOMPARE(rec.seen.back().text, U("找不到\"，\"这个汉字的笔画"));
        QCOMPARE(rec.seen.back().caption, U("没有的字"));
        QCOMPARE(w.focusWidget(), w.ledthz);

        // The edit takes six columns at most: three Chinese characters.
        w.ledthz->clear();
        w.ledthz->setFocus();
        // Eight typed letters leave only the first six in the edit.
        QTest::keyClicks(w.ledthz, QStringLiteral("abcdefgh"));
        QCOMPARE(w.ledthz->text(), QStringLiteral("abcdef"));
    }

    // Shown names the picture on display. The combined BaGua is drawn at 500 x 500 although the
    // stored picture has another size. Label1, Label2 and Label3 switch to XianGua, HouGua and
    // back to BaGua, and an unknown picture name gives a null image.
    void trigramPicturesOpenOnTheCombinedOne() {
        TFrmBaGuaImg w;
        w.show();
        QCOMPARE(w.windowTitle(), U("先天、后天八卦图"));
        QCOMPARE(w.Shown(), QStringLiteral("BaGua"));
        QCOMPARE(w.Image().size(), QSize(500, 500));
        QVERIFY(tools::ToolPicture(QStringLiteral("BaGua")).size() != QSize(500, 500));
        saveArtifact(w, QStringLiteral("bagua_combined.png"));
        QTest::mouseClick(w.Label1, Qt::LeftButton);
        QCOMPARE(w.Shown(), QStringLiteral("XianGua"));
        saveArtifact(w, QStringLiteral("bagua_xian.png"));
        const QImage xian = w.Image();
        QTest::mouseClick(w.Label2, Qt::LeftButton);
        QCOMPARE(w.Shown(), QStringLiteral("HouGua"));
        QVERIFY(w.Image() != xian);
        saveArtifact(w, QStringLiteral("bagua_hou.png"));
        QTest::mouseClick(w.Label3, Qt::LeftButton);
        QCOMPARE(w.Shown(), QStringLiteral("BaGua"));
        QVERIFY(tools::ToolPicture(QStringLiteral("nothing")).isNull());
    }

    void lingQiShowsTheOracleOfTheChosenFigure() {
        const hex::TextStore& t = hex::TextStore::Program();
        TFrmLingQi w;
        w.show();
        QVERIFY(w.Memo1->toPlainText().contains(U("十二枚")));
        saveArtifact(w, QStringLiteral("lingqi_intro.png"));
        // Choosing 无字 in one group shows figure 0 at once.
        QTest::mouseClick(w.UpperGroup->button(0), Qt::LeftButton);
        // The expected text is stored string 8000 without its first two characters.
        QCOMPARE(w.Memo1->toPlainText(), S(t.String(8000)).mid(2));
        QTest::mouseClick(w.UpperGroup->button(4), Qt::LeftButton);
        QTest::mouseClick(w.MiddleGroup->button(4), Qt::LeftButton);
        QTest::mouseClick(w.LowerGroup->button(4), Qt::LeftButton);
        // Figure 4, 4, 4 shows stored string 8124 without its first four characters.
        QCOMPARE(w.Memo1->toPlainText(), S(t.String(8124)).mid(4));
        saveArtifact(w, QStringLiteral("lingqi_444.png"));
        // One group changes, the others keep their items.
        QTest::mouseClick(w.MiddleGroup->button(1), Qt::LeftButton);
        QCOMPARE(w.UpperGroup->checkedId(), 4);
        QCOMPARE(w.LowerGroup->checkedId(), 4);
        // After one group changes, the memo shows the oracle for the new combination of all three
        // ids.
        QCOMPARE(w.Memo1->toPlainText(), S(tools::LingQiOracle(t, 4, 1, 4)));

        // Two generators with the same seed yield the same draws, so LingQiRandom on the copy
        // predicts the ids Button1 picks from gen.
        hex::Random gen(12345), same(12345);
        w.Generator = &gen;
        QTest::mouseClick(w.Button1, Qt::LeftButton);
        int u, m, l;
        tools::LingQiRandom(same, u, m, l);
        QCOMPARE(w.UpperGroup->checkedId(), u);
        QCOMPARE(w.MiddleGroup->checkedId(), m);
        QCOMPARE(w.LowerGroup->checkedId(), l);
        QCOMPARE(w.Memo1->toPlainText(), S(tools::LingQiOracle(t, u, m, l)));
        // Button2 closes the window.
        QTest::mouseClick(w.Button2, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    void largerInterfaceFontClipsNothing() {
        // A larger interface font replaces the global UiFont and is hooked into the application;
        // the saved pointer is put back at the end for the tests that follow.
        MUiFont ui(4, false);
        MUiFont* saved = UiFont;
        UiFont = &ui;
        InstallUiFontHook(qApp);
        TempAppDir dir;
        QFile::copy(QStringLiteral(HEX_RESOURCES_DIR "/dat/zazhan.txt"), dir.path(QStringLiteral("dat/zazhan.txt")));
        // Every child fits its own size hint and lies inside its window.
        const auto fits = [](QWidget& w, const QString& shot) {
            w.show();
            QApplication::processEvents();
            for (QWidget* c : w.findChildren<QWidget*>()) {
                if (!c->isVisibleTo(&w) || qobject_cast<QAbstractScrollArea*>(c)) continue;
                if (qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c)) {
                    QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName()));
                    QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(c->objectName()));
                }
            }
            QVERIFY(w.width() >= w.minimumSizeHint().width());
            saveArtifact(w, shot);
            w.hide();
        };
        // The pictures grow with the interface and are drawn at the image's new size.
        TFrmHeLuo heLuo;
        fits(heLuo, QStringLiteral("scaled_heluo.png"));
        // With the larger font the label grows past 600, the image follows the label's size, and
        // the drawing's centre cx is half the width, e.g. 360 for a 720-pixel label.
        QVERIFY(heLuo.img1->width() > 600);
        QCOMPARE(heLuo.Image().size(), heLuo.img1->size());
        QCOMPARE(heLuo.Geometry().cx, heLuo.img1->width() / 2);
        heLuo.show();
        QTest::mouseClick(heLuo.Label1, Qt::LeftButton);
        QCOMPARE(heLuo.Image().size(), heLuo.img1->size());
        saveArtifact(heLuo, QStringLiteral("scaled_hetu.png"));
        heLuo.hide();
        TFrmBaGuaImg baGua;
        fits(baGua, QStringLiteral("scaled_bagua.png"));
        QVERIFY(baGua.img1->width() > 500);
        QCOMPARE(baGua.Image().size(), baGua.img1->size());
        TFrmLiuRen liuRen;
        fits(liuRen, QStringLiteral("scaled_liuren.png"));
        TFrmLingQi lingQi;
        fits(lingQi, QStringLiteral("scaled_lingqi.png"));
        TFrmZaZhan zaZhan;
        fits(zaZhan, QStringLiteral("scaled_zazhan.png"));
        UiFont = saved;
    }

    void mainMenuOpensEveryTool() {
        TempAppDir dir;
        const QDir src(QStringLiteral(HEX_RUNTIME_DIR "/dat"));
        // Every runtime data file is copied into the temporary application directory so that each
        // menu tool finds its data; the clock is fixed for tools that read the time.
        for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), dir.path("dat/" + f));
        GlobalObjectsScope globals;
        auto w = std::make_unique<TFrmMain>();
        w->SetNowProvider([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 36)); });
        {
            // Messages raised while the main window first shows are recorded and dropped when this
            // block ends.
            MessageRecorder rec;
            w->show();
            QApplication::processEvents();
        }
        bool seen = false;
        // Looks up the menu action by name, arms onDialog on the expected dialog, triggers the
        // action and fails under the action's name if that dialog never appeared. seen is reset
        // before each arming.
        const auto modal = [&](const char* name, std::function<void(bool*)> arm) {
            QAction* a = w->Action(QString::fromLatin1(name));
            QVERIFY2(a && a->isEnabled(), name);
            seen = false;
            arm(&seen);
            a->trigger();
            QVERIFY2(seen, name);
        };
        modal("N6", [](bool* s) { onDialog<TFrmHeLuo>([](TFrmHeLuo& d) { d.accept(); }, s); });
        modal("N15", [](bool* s) { onDialog<TFrmBaGuaImg>([](TFrmBaGuaImg& d) { d.accept(); }, s); });
        modal("Tmnuzhan", [](bool* s) { onDialog<TFrmZaZhan>([](TFrmZaZhan& d) { d.accept(); }, s); });
        modal("N16", [](bool* s) { onDialog<TFrmLingQi>([](TFrmLingQi& d) { d.accept(); }, s); });
        // mnuliuren and Tmnuzg open the same window class, on its first and on its second page.
        modal("mnuliuren", [](bool* s) {
            onDialog<TFrmLiuRen>(
                [](TFrmLiuRen& d) {
                    QCOMPARE(d.PageTool->currentIndex(), 0);
                    d.accept();
                },
                s);
        });
        modal("Tmnuzg", [](bool* s) {
            onDialog<TFrmLiuRen>(
                [](TFrmLiuRen& d) {
                    QCOMPARE(d.PageTool->currentIndex(), 1);
                    d.accept();
                },
                s);
        });
        // The phrase book is not modal, so trigger returns with the window open and no dialog hook
        // is needed.
        w->Action(QStringLiteral("smnuduan"))->trigger();
        QVERIFY(DuanYuWindow() && DuanYuWindow()->isVisible());
        QVERIFY(DuanYuWindow()->Memlst->toPlainText().startsWith(U("1:")));
        saveArtifact(*DuanYuWindow(), QStringLiteral("duanyu_program.png"));
        {
            // Closing the main window asks a question, which the recorder answers with Yes.
            MessageRecorder rec(QMessageBox::Yes);
            w->close();
        }
        // After the main window is destroyed, DuanYuWindow returns null.
        w.reset();
        QVERIFY(!DuanYuWindow());
    }
};

QTEST_MAIN(TestReferenceTools)
#include "test_reference_tools.moc"
