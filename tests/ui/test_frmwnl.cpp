// The perpetual calendar window: opened once from the menu, the month shown
// for a date, stepping across year 0, the year and date messages, clicks on
// the grid, the pillars memo, and the picture at a larger interface font.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/FrmMain.h"
#include "calendar/YiDateEx.h"
#include "casting/ui/FrmFanTui.h"
#include "common/Constants.h"
#include "tools/ui/FrmWnl.h"
#include "ui/UiFont.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// The expected texts are UTF-8 Chinese literals, decoded explicitly.
QString U(const char* s) { return QString::fromUtf8(s); }

// Fields are narrowed to int16_t to fill MDateRec. The 9:30 default matches the time most tests
// open the window with, so Selected() compares equal with a bare date.
MDateRec Rec(int y, int m, int d, int h = 9, int mi = 30) {
    return MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d),
                    static_cast<int16_t>(h), static_cast<int16_t>(mi)};
}

// Events are processed first so pending repaints land in the grab. A failing QVERIFY here only
// returns from this helper, though the failure is still recorded.
void save(QWidget& w, const char* name) {
    QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QStringLiteral(HEX_ARTIFACTS_DIR "/") + QString::fromLatin1(name)));
}

// Presses the grid at the centre of a cell (column 0..6, row 1..6).
void pressCell(TFrmWnl& w, int column, int row, Qt::MouseButton button = Qt::LeftButton) {
    // The picture is split into 7 columns and 7 rows with row 0 the weekday header. At 450x330, cw
    // is 64 and ch is 47, so column 4, row 1 is pressed at (288, 70).
    const int cw = w.Img->width() / 7, ch = w.Img->height() / 7;
    QTest::mouseClick(w.Img, button, {}, QPoint(column * cw + cw / 2, row * ch + ch / 2));
}

// Alpha is masked off on both sides, so only the RGB value has to match; every pixel is visited.
int countColour(const QImage& im, QRgb colour) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if ((im.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace

// The calendar tests share one window reached through CurrentWnl or OpenWnl, so cleanup must
// destroy it between cases.
class TestFrmWnl : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test: closing the current window and flushing deferred deletes makes sure
    // the next test starts without the previous window.
    void cleanup() {
        if (TFrmWnl* w = CurrentWnl()) w->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Yes answers any box the main window raises while it starts or closes. The Tmnuwnl action
    // must open exactly one on-top, non-modal window dated today.
    void menuOpensOneWindowAndForgetsItWhenClosed() {
        TempAppDir dir;
        MessageRecorder rec(QMessageBox::Yes);
        auto main = std::make_unique<TFrmMain>();
        main->show();
        QApplication::processEvents();
        QAction* a = main->Action(QStringLiteral("Tmnuwnl"));
        QVERIFY(a && a->isEnabled());
        a->trigger();
        TFrmWnl* w = CurrentWnl();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), U("Brennic万年历"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!w->isModal());
        QCOMPARE(w->windowType(), Qt::Window);  // not a tool window: the font hook scales it
        const QDate today = QDate::currentDate();
        QCOMPARE(w->EdtYear->text(), QString::number(today.year()));
        QCOMPARE(w->CboM->currentIndex(), today.month() - 1);

        // The command again reuses the window and dates it anew.
        w->ShowDate(Rec(2000, 5, 5));
        // Triggering again must return the same window and move it from 2000 back to today.
        a->trigger();
        QCOMPARE(CurrentWnl(), w);
        QCOMPARE(w->EdtYear->text(), QString::number(today.year()));

        // QPointer turns null when the window is deleted, which proves that closing plus the
        // deferred delete destroys it and CurrentWnl forgets it.
        QPointer<TFrmWnl> guard(w);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        QCOMPARE(CurrentWnl(), nullptr);
        a->trigger();
        QVERIFY(CurrentWnl() != nullptr);
        // A new window may reuse the old address, so equality is accepted only when the old one is
        // known to be gone.
        QVERIFY(CurrentWnl() != w || guard.isNull());
        CurrentWnl()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->close();
    }

    // February 2024 has 29 days, the pillars memo has four lines (year, month, day, hour), and the
    // title ends with the zodiac year after the era names.
    void showsAModernMonth() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 2, 10), QTime(9, 30)));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->LabShow->text(), U("2024年2月"));
        QCOMPARE(w->EdtYear->text(), QStringLiteral("2024"));
        QCOMPARE(w->UpYear->value(), 2024);
        QCOMPARE(w->CboD->currentText(), U("10日"));
        QCOMPARE(w->MeoJie->toPlainText(), U("立春:4日16时27分\n\n雨水:19日12时13分\n\n"));
        QVERIFY(w->MeoGanZhi->toPlainText().startsWith(U("甲辰年\n丙寅月\n")));
        QCOMPARE(w->MeoGanZhi->toPlainText().split('\n').size(), 4);
        QVERIFY(w->MeoTitle->toPlainText().endsWith(U("  【龙年】")));
        QVERIFY(w->MeoTitle->toPlainText().size() > 10);  // the era names come first
        QCOMPARE(w->Month().days.size(), size_t(29));
        QCOMPARE(w->Selected(), Rec(2024, 2, 10));

        // The grid: light yellow ground, a red frame, blue and red day texts.
        const QImage im = w->Img->pixmap().toImage();
        // At the default font the picture is 450x330; (30, 60) falls in column 0, row 1 of the
        // 64x47 cells and must show the light-yellow ground.
        QCOMPARE(im.size(), QSize(450, 330));
        QCOMPARE(im.pixel(30, 60) & 0xFFFFFF, QColor(0xFF, 0xFF, 0xC8).rgb() & 0xFFFFFF);
        QVERIFY(countColour(im, qRgb(0xFF, 0, 0)) > 100);
        QVERIFY(countColour(im, qRgb(0, 0, 0xFF)) > 100);
        save(*w, "wnl_2024_02.png");
        QVERIFY(rec.seen.empty());
    }

    void leapMonthsAndAMonthBeforeTheCommonEra() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2023, 3, 22), QTime(12, 0)));
        // Returns the lower label of a civil day in the shown month, or an empty string if that
        // day is not listed.
        auto lowerOf = [w](int day) {
            for (const tools::WnlDay& d : w->Month().days)
                if (d.civilDay == day) return QString::fromStdString(d.lower);
            return QString();
        };
        QCOMPARE(lowerOf(22), U("闰二月初一"));
        save(*w, "wnl_2023_03_leap.png");
        w->ShowDate(Rec(1640, 2, 22));
        QCOMPARE(lowerOf(22), U("闰正月初一"));
        save(*w, "wnl_1640_02_leap_first.png");

        // 221 BC is stored as -220 and shown as -221.
        w->ShowDate(Rec(-220, 10, 1));
        // UpYear holds the astronomical year, -220, while the text field shows the historical
        // -221.
        QCOMPARE(w->EdtYear->text(), QStringLiteral("-221"));
        QCOMPARE(w->UpYear->value(), -220);
        QCOMPARE(w->LabShow->text(), U("-221年10月"));
        QVERIFY(!w->MeoTitle->toPlainText().isEmpty());
        QVERIFY(!w->MeoJie->toPlainText().isEmpty());
        save(*w, "wnl_bc221_10.png");
        QVERIFY(rec.seen.empty());
    }

    // Ten days are dropped in October 1582, so only 21 are shown and Thursday the 4th sits next to
    // Friday the 15th in the first week.
    void october1582AndClicks() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        w->ShowDate(Rec(1582, 10, 2));
        QCOMPARE(w->Month().shownDays, 21);
        save(*w, "wnl_1582_10.png");
        // The fifth cell of the first week (Friday) is the 15th.
        pressCell(*w, 4, 1);
        QCOMPARE(w->CboD->currentText(), U("15日"));
        QCOMPARE(w->Selected().day, 15);
        pressCell(*w, 3, 1);
        QCOMPARE(w->Selected().day, 4);
        // The right button, the header and empty cells select nothing.
        pressCell(*w, 0, 2, Qt::RightButton);
        QCOMPARE(w->Selected().day, 4);
        pressCell(*w, 2, 0);
        pressCell(*w, 4, 4);
        QCOMPARE(w->Selected().day, 4);
        QVERIFY(rec.seen.empty());

        // A date of the dropped days that ShowDate is given becomes the 15th.
        w->ShowDate(Rec(1582, 10, 9));
        QCOMPARE(w->Selected().day, 15);
        // An impossible day in an ordinary month is also replaced by the 15th, with the time kept
        // at the 9:30 default.
        w->ShowDate(Rec(2023, 2, 30));
        QCOMPARE(w->Selected(), Rec(2023, 2, 15));
    }

    // Going back from January of year 1 lands in December of astronomical year 0, shown as -1,
    // with the day reset to 1 and the term list recomputed for year 0. Going forward returns to
    // January of year 1.
    void steppingMonthsSkipsYearZero() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
        w->ShowDate(Rec(1, 1, 20));
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QCOMPARE(w->EdtYear->text(), QStringLiteral("-1"));
        QCOMPARE(w->UpYear->value(), 0);
        QCOMPARE(w->CboM->currentText(), U("12月"));
        QCOMPARE(w->CboD->currentText(), U("1日"));
        QCOMPARE(w->LabShow->text(), U("-1年12月"));
        QCOMPARE(w->YearTermList().year, 0);
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QCOMPARE(w->EdtYear->text(), QStringLiteral("1"));
        QCOMPARE(w->CboM->currentText(), U("1月"));
        QCOMPARE(w->YearTermList().year, 1);

        // Within a year only the month moves.
        w->ShowDate(Rec(2024, 6, 20));
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        // Stepping the month resets the day to the 1st: June 20 becomes July 1.
        QCOMPARE(w->Selected(), Rec(2024, 7, 1));

        // The ends of the range stay where they are.
        w->ShowDate(Rec(-4712, 1, 5));
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        // January of -4712 (shown -4713) and December 9999 are the range ends; the arrows leave
        // the date unchanged there.
        QCOMPARE(w->Selected(), Rec(-4712, 1, 5));
        QCOMPARE(w->EdtYear->text(), QStringLiteral("-4713"));
        w->ShowDate(Rec(9999, 12, 5));
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QCOMPARE(w->Selected(), Rec(9999, 12, 5));

        // The year arrows step the astronomical year: up from -1 is 1.
        w->ShowDate(Rec(0, 5, 5));
        // The selected year follows the spin box, so the date moves too, not just the text.
        w->UpYear->stepUp();
        QCOMPARE(w->EdtYear->text(), QStringLiteral("1"));
        QCOMPARE(w->Selected().year, 1);
        w->UpYear->stepDown();
        QCOMPARE(w->EdtYear->text(), QStringLiteral("-1"));
        QCOMPARE(w->Selected().year, 0);
        QVERIFY(rec.seen.empty());
    }

    // Refused input must leave the picture and the pillars exactly as they were. Year messages are
    // Critical, while date messages are Information with caption "日期不对".
    void refusedYearsAndDatesKeepThePicture() {
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 2, 10), QTime(9, 30)));
        w->show();
        const QImage before = w->Img->pixmap().toImage();
        const QString pillars = w->MeoGanZhi->toPlainText();
        {
            MessageRecorder rec;
            w->EdtYear->setText(QStringLiteral("0"));
            w->EdtYear->setFocus();
            // The year is only committed on Return; this refusal carries the caption "错误".
            QTest::keyClick(w->EdtYear, Qt::Key_Return);
            QCOMPARE(rec.seen.size(), size_t(1));
            // Year 0 is inside the range: the reason says there is no year 0.
            QCOMPARE(rec.seen[0].text, U("年份在-4713 到 9999年之间，并且没有公元0年"));
            QCOMPARE(rec.seen[0].caption, U("错误"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
            // A list changed while the year field holds 0.
            w->CboM->setCurrentIndex(4);
            QCOMPARE(rec.seen.size(), size_t(2));
            QCOMPARE(rec.seen[1].text, U("年份在-4713 到 9999年之间，并且没有公元0年"));
            QCOMPARE(rec.seen[1].caption, U("年份不对"));
            QCOMPARE(rec.seen[1].icon, QMessageBox::Critical);
            for (const char* bad : {"abc", "-4714", "10000", ""}) {
                w->EdtYear->setText(U(bad));
                QTest::keyClick(w->EdtYear, Qt::Key_Return);
                QCOMPARE(rec.seen.back().text, U("年份在-4713 到 9999年之间，并且没有公元0年"));
            }
            QCOMPARE(w->Img->pixmap().toImage(), before);
            QCOMPARE(w->MeoGanZhi->toPlainText(), pillars);
        }
        {
            MessageRecorder rec;
            w->EdtYear->setText(QStringLiteral("2023"));
            w->CboM->setCurrentIndex(1);
            // Messages from the year and month changes are discarded so only the day's refusal is
            // counted.
            rec.seen.clear();
            w->CboD->setCurrentIndex(29);  // 2023-02-30
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen[0].text, U("不存在这个日期，请重新输入！"));
            QCOMPARE(rec.seen[0].caption, U("日期不对"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Information);
            // After February 30 is refused, the selection stays on the 10th of February 2023,
            // taken from the committed year and month.
            QCOMPARE(w->Selected(), Rec(2023, 2, 10));
            w->EdtYear->setText(QStringLiteral("1582"));
            w->CboM->setCurrentIndex(9);
            rec.seen.clear();
            w->CboD->setCurrentIndex(6);  // 1582-10-07
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen[0].text, U("不存在这个日期，请重新输入！"));
        }
    }

    // A list change reads the year field even without Return, so the terms memo shows 2000's times
    // rather than 2024's.
    void aYearTypedWithoutEnterGetsItsOwnTerms() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 2, 10), QTime(9, 30)));
        w->EdtYear->setText(QStringLiteral("2000"));
        w->CboD->setCurrentIndex(0);  // the list change paints 2000-02
        QCOMPARE(w->Selected().year, 2000);
        QCOMPARE(w->MeoJie->toPlainText(), U("立春:4日20时40分\n\n雨水:19日16时33分\n\n"));
        QVERIFY(rec.seen.empty());
    }

    // Hour index 23 moves the day pillar to the next day's and gives a 子 hour pillar. The month
    // label stays on the civil date, February 2024.
    void hour23AndTheNowButton() {
        MessageRecorder rec;
        TFrmWnl* w = OpenWnl(nullptr, QDateTime(QDate(2024, 2, 10), QTime(9, 30)));
        w->ShowDate(Rec(2024, 2, 11, 0, 10));
        const QString nextDay = w->MeoGanZhi->toPlainText().split('\n')[2];
        const QString nextHour = w->MeoGanZhi->toPlainText().split('\n')[3];
        w->ShowDate(Rec(2024, 2, 10, 22, 10));
        QVERIFY(w->MeoGanZhi->toPlainText().split('\n')[2] != nextDay);
        w->CboH->setCurrentIndex(23);
        QCOMPARE(w->MeoGanZhi->toPlainText().split('\n')[2], nextDay);
        QCOMPARE(w->MeoGanZhi->toPlainText().split('\n')[3], nextHour);
        QVERIFY(nextHour.contains(U("子")));
        QCOMPARE(w->LabShow->text(), U("2024年2月"));

        // Now is replaced so BtoNow is deterministic; the button takes minutes as well and
        // recomputes the term list for 1999.
        w->Now = [] { return QDateTime(QDate(1999, 12, 31), QTime(23, 59)); };
        QTest::mouseClick(w->BtoNow, Qt::LeftButton);
        QCOMPARE(w->Selected(), Rec(1999, 12, 31, 23, 59));
        QCOMPARE(w->EdtYear->text(), QStringLiteral("1999"));
        QCOMPARE(w->CboMinute->currentText(), U("59分"));
        QCOMPARE(w->YearTermList().year, 1999);
        QVERIFY(rec.seen.empty());
    }

    // Every label stays inside its cell with the fonts installed here: no
    // text colour on a grid line or at the picture's edges.
    void labelsStayInsideTheirCells_data() {
        // Each of the three months is drawn at interface offsets 0 and 10.
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("offset");
        for (const int offset : {0, 10})
            for (const auto& [y, m] : {std::pair{2034, 1}, std::pair{2033, 12}, std::pair{2020, 5}})
                QTest::addRow("%d-%02d at %+d", y, m, offset) << y << m << offset;
    }
    void labelsStayInsideTheirCells() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, offset);
        MessageRecorder rec;
        // The window deletes itself on close; the date is set before the font is applied, so the
        // label layout is checked after scaling.
        auto* w = new TFrmWnl;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->ShowDate(Rec(year, month, 1));
        MUiFont(offset, false).ApplyToForm(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QImage im = w->Picture().convertToFormat(QImage::Format_RGB32);
        // Pixel columns at both picture edges and within one pixel of each interior grid line are
        // scanned from the first day row down. A pixel whose channels differ by more than 100
        // counts as text colour: the yellow ground spreads only 55 (255 to 200), while pure red or
        // blue spreads 255.
        const int cw = im.width() / 7, ch = im.height() / 7;
        // The selected day (the 1st) wears a red frame of its own.
        const tools::WnlDay* first = &w->Month().days.front();
        // The selected day's own red frame reaches two pixels past its cell on each side, so this
        // area is excluded from the scan.
        const QRect framed(first->column * cw - 2, first->row * ch - 2, cw + 4, ch + 4);
        std::vector<int> columns{0, 1, im.width() - 2, im.width() - 1};
        for (int i = 1; i < 7; ++i)
            for (int dx = -1; dx <= 1; ++dx) columns.push_back(i * cw + dx);
        int spilled = 0;
        for (const int x : columns)
            for (int y = ch; y < im.height(); ++y) {
                if (framed.contains(x, y)) continue;
                const QColor c = im.pixelColor(x, y);
                const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                if (spread > 100) ++spilled;
            }
        QDir().mkpath(QStringLiteral(HEX_ARTIFACTS_DIR));
        // The image is saved before the check, so it exists even when the check fails and ends the
        // test.
        im.save(QStringLiteral(HEX_ARTIFACTS_DIR "/wnl_labels_%1_%2_%3.png").arg(year).arg(month).arg(offset));
        QVERIFY2(spilled == 0, qPrintable(QStringLiteral("%1 text pixels on the lines").arg(spilled)));
        w->close();
    }

    // At offset +3 the picture grows past its 450-pixel default, and both the rendered picture and
    // the shown pixmap match the label's size.
    void aLargerInterfaceFontGrowsThePicture() {
        MessageRecorder rec;
        auto* w = new TFrmWnl;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->ShowDate(Rec(2024, 2, 10));
        MUiFont(3, false).ApplyToForm(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->Img->width() > 450);
        QCOMPARE(w->Picture().size(), w->Img->size());
        QCOMPARE(w->Img->pixmap().size(), w->Img->size());
        // Nothing is clipped: every control is at least as large as it asks to be.
        for (QWidget* c : std::initializer_list<QWidget*>{w->LabShow, w->EdtYear, w->CboM, w->CboD, w->CboH,
                                                          w->CboMinute})
            QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName()));
        save(*w, "wnl_font_plus3.png");
        w->close();
    }
};

// QTEST_MAIN supplies main() with a QApplication; the moc include serves the Q_OBJECT class
// defined in this file.
QTEST_MAIN(TestFrmWnl)
#include "test_frmwnl.moc"
