/*
 * Drives the cast-time dialogs through their widgets: TFrmTime for the cast time,
 * TFrmCustomAddress for a custom place, TFrmDiLi for the place table, TFrmFanTui for the
 * four-pillar date search, and TFrmMain, which opens them. Each test makes a TempAppDir program
 * folder and writes a small dat/dili.ini. Main-window tests also write set.ini and hxinit.ini. The
 * tests then set widgets directly and read back the CastInput record, the global CurRecord or the
 * files on disk. whenShown timers act on modal dialogs that the code under test opens.
 * MessageRecorder collects each message box and answers from its list, then with the button given
 * to its constructor.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "calendar/AppSpace.h"
#include "calendar/YiDateEx.h"
#include "casting/CastTime.h"
#include "casting/TimeCast.h"
#include "casting/ui/CastTimeCommands.h"
#include "casting/ui/FrmCustomAddress.h"
#include "casting/ui/FrmDiLi.h"
#include "casting/ui/FrmFanTui.h"
#include "casting/ui/FrmTime.h"
#include "common/Constants.h"
#include "common/FloorMod.h"
#include "common/IniFile.h"
#include "common/Random.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Place names, captions and messages below are Chinese text, so every literal is converted from
// UTF-8 before it is compared.
QString U(const char* s) { return QString::fromUtf8(s); }

// A small place table: two cities, a province with a bad value, provinces
// 河北省 and 山西省 without any.
const char* const kDiLi =
    "[福建省]\n福州市=119:18*26:5\n厦门市=118:5*24:29\n"
    "[北京市]\n测试区=116:24*39:54\n远方=-122:25*-33:27\n"
    "[天津市]\n坏值区=abc*30:0\n好区=117:12*39:8\n";

// The lines of the place table as stored, without blank lines.
QStringList diliLines(const TempAppDir& dir) {
    QStringList out;
    for (QString line : dir.read(QStringLiteral("dat/dili.ini")).split(QLatin1Char('\n'))) {
        // Removing '\r' lets LF and CR LF files compare line by line. Skipping empty lines makes
        // the list independent of blank lines between sections.
        line.remove(QLatin1Char('\r'));
        if (!line.isEmpty()) out << line;
    }
    return out;
}

void writeDiLi(const TempAppDir& dir) { dir.write(QStringLiteral("dat/dili.ini"), U(kDiLi)); }

// Returns the combo box texts in list order, so a test can compare a whole city list in one
// QCOMPARE.
QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Runs `act` on the dialog of type D as soon as one is shown (a modal dialog
// opened by the code under test). The watch ends when the returned guard goes.
template <class D>
[[nodiscard]] std::unique_ptr<QTimer> whenShown(std::function<void(D&)> act, bool* seen = nullptr) {
    // The timer polls the top-level widgets every 5 ms, and it also fires inside the event loop
    // that keeps a modal dialog open. That is how act reaches a dialog whose opening call has not
    // returned. The timer stops before act runs, so an act that opens further dialogs or closes
    // this one is not run twice. The timer lives in the returned guard. Resetting or reassigning
    // the guard ends the watch, and a guard dropped before the dialog appears means act never
    // runs.
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, act, seen] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) {
                t->stop();
                if (seen) *seen = true;
                act(*d);
                return;
            }
        }
    });
    t->start(5);
    return timer;
}

void choose(QComboBox* box, int index) {
    // setCurrentIndex alone never emits activated, because Qt emits that signal only for user
    // picks. It is emitted by hand here so the dialog's province handler runs as it would for a
    // real choice.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

CastInput castAt(int y, int mo, int d, int h, int mi, int province = 0, int city = 0) {
    // The place is a placeholder name at 120, 30. Tests can then tell whether a dialog replaced it
    // with a city's or a custom place's coordinates.
    CastInput c;
    c.date = MDateRec{static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                      static_cast<int16_t>(h), static_cast<int16_t>(mi)};
    c.provinceIndex = static_cast<uint16_t>(province);
    c.cityIndex = static_cast<uint16_t>(city);
    c.place = "原地";
    c.longitude = 120.0f;
    c.latitude = 30.0f;
    return c;
}

// The search window's pillar lists for the year pillar, month branch, day
// pillar and hour branch given as list indices.
void choosePillars(TFrmFanTui& f, int ys, int yb, int mb, int ds, int db, int hb) {
    // In stem lists index 0 is 甲. In branch lists index 0 is 子 and 11 is 亥, as the list-text
    // checks further down confirm.
    f.cbotian0->setCurrentIndex(ys);
    f.cbodi0->setCurrentIndex(yb);
    f.cbodi1->setCurrentIndex(mb);
    f.cbotian2->setCurrentIndex(ds);
    f.cbodi2->setCurrentIndex(db);
    f.cbodi3->setCurrentIndex(hb);
}

// The two messages differ only in their opening word. The first comes from the cast-time dialog
// and the search window's refusals, the second from the search window's start year.
const char* const kYearMessage =
    "年份必须在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120";
const char* const kStartYearMessage =
    "起始年必须在-4713到9999年之间，并且没有公元0年\r\n注意：公元前用负数，比如公元前120年，就输入-120";

// This fixed clock is injected through SetNowProvider and TFrmTime::Now, so every "now" result is
// the same on each run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 25, 36));

// A main window on a program folder with the delivered data and the small place table.
std::unique_ptr<TFrmMain> openMain(const TempAppDir& dir, const QString& setIni, const QString& hxinit) {
    // Every delivered data file is copied in first. dili.ini, set.ini and hxinit.ini are then
    // removed and rewritten, so the window reads the test's place table and settings rather than
    // the delivered ones.
    const QDir runtime(QStringLiteral(HEX_RUNTIME_DIR "/dat"));
    for (const QString& f : runtime.entryList(QDir::Files))
        QFile::copy(runtime.filePath(f), dir.path(QStringLiteral("dat/") + f));
    QFile::remove(dir.path(QStringLiteral("dat/dili.ini")));
    writeDiLi(dir);
    QFile::remove(dir.path(QStringLiteral("dat/set.ini")));
    dir.write(QStringLiteral("dat/set.ini"), setIni);
    QFile::remove(dir.path(QStringLiteral("dat/hxinit.ini")));
    dir.write(QStringLiteral("dat/hxinit.ini"), hxinit);
    auto w = std::make_unique<TFrmMain>();
    w->SetNowProvider([] { return kNow; });
    w->show();
    // The event queue is pumped twice after showing, before any test reads the window's state.
    QApplication::processEvents();
    QApplication::processEvents();
    return w;
}

void closeMain(TFrmMain& w) {
    // The recorder answers Yes to any question raised while the window closes, and it stays alive
    // until close() returns.
    MessageRecorder rec(QMessageBox::Yes);
    w.close();
}

std::array<int16_t, 6> clock6(int y, int mo, int d, int h, int mi, int s) {
    // Builds a six-field year, month, day, hour, minute, second array in the shape of
    // CastTimeClock and CastTimeCorrected.
    return {static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
            static_cast<int16_t>(h), static_cast<int16_t>(mi), static_cast<int16_t>(s)};
}

}  // namespace

class TestCastTime : public QObject {
    Q_OBJECT
private slots:
    // The globals live for the whole run, so CurRecord and AppTools carry over between tests.
    // Main-window tests therefore set each CurRecord.cast field they depend on.
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    // ---- the cast-time dialog ---------------------------------------------

    void timeDialogShowsTheRecordAndWritesTheChosenCity() {
        // Each hour label names its branch. 23 and 0 are both 子, and from 1 on each branch covers
        // an odd hour and the even hour after it, e.g. 1 and 2 丑, 11 and 12 午. The record's city
        // index 1 selects 厦门市.
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(2024, 3, 5, 14, 25, 0, 1);
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        QCOMPARE(d.windowTitle(), U("起卦时间"));
        QCOMPARE(d.Cbomonth->count(), 12);
        QCOMPARE(d.Cbomonth->itemText(11), U("12月"));
        QCOMPARE(d.Cboday->count(), 31);
        QCOMPARE(d.Cbominute->itemText(59), U("59分"));
        const struct {
            int hour;
            const char* label;
        } hours[] = {{0, "0时子"}, {1, "1时丑"}, {2, "2时丑"}, {3, "3时寅"}, {11, "11时午"},
                     {12, "12时午"}, {21, "21时亥"}, {22, "22时亥"}, {23, "23时子"}};
        QCOMPARE(d.Cbohour->count(), 24);
        for (const auto& h : hours) QCOMPARE(d.Cbohour->itemText(h.hour), U(h.label));
        QCOMPARE(d.cbodiZ->count(), 35);
        QCOMPARE(d.cbodiZ->itemText(34), U("未知地"));

        QVERIFY(d.Rdogl->isChecked());
        QCOMPARE(d.Edtyear->text(), QStringLiteral("2024"));
        QCOMPARE(d.Updyear->value(), 2024);
        QCOMPARE(d.Cbohour->currentIndex(), 14);
        QCOMPARE(d.Cbominute->currentIndex(), 25);
        QCOMPARE(items(d.cbodiC), (QStringList{U("福州市"), U("厦门市")}));
        QCOMPARE(d.cbodiC->currentIndex(), 1);

        // After picking 北京市 the city list is rebuilt and its first city selected. OK therefore
        // writes city index 0 and the place "province-city". Coordinates come from the table's
        // degree:minute pairs: 116:24 gives 116 + 24/60 = 116.4, and 39:54 gives 39.9.
        choose(d.cbodiZ, 1);  // 北京市
        QCOMPARE(items(d.cbodiC), (QStringList{U("测试区"), U("远方")}));
        d.Cbohour->setCurrentIndex(23);
        d.Rdonl->setChecked(true);
        d.Chkrun->setChecked(true);
        d.Edtyear->setText(QStringLiteral("2023"));  // 2023 has a leap second month
        d.Cbomonth->setCurrentIndex(1);
        MessageRecorder rec(QMessageBox::Ok);
        d.Btnok->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Hour 23 is stored as 23 and is not moved into the next day.
        QCOMPARE(c.date.hour, int16_t(23));
        QCOMPARE(c.lunarInput, uint8_t(1));
        // Lunar entry with the leap box checked on month index 1 stores both flags as 1.
        QCOMPARE(c.leapMonth, uint8_t(1));
        QCOMPARE(c.provinceIndex, uint16_t(1));
        QCOMPARE(c.cityIndex, uint16_t(0));
        QCOMPARE(QString::fromStdString(c.place), U("北京市-测试区"));
        QCOMPARE(c.longitude, 116.4f);
        QCOMPARE(c.latitude, 39.9f);
    }

    // The record's city index 7 lies beyond 福建省's two cities, so the dialog falls back to index 0
    // instead of leaving no city selected.
    void aCityIndexBeyondTheListShowsTheFirstCity() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(2024, 3, 5, 14, 25, 0, 7);
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        QCOMPARE(d.cbodiC->currentIndex(), 0);
    }

    void yearsAreTypedAndShownWithoutAYearZero() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        // A typed negative year n is stored as n + 1 because there is no year 0: -120 becomes
        // -119, -1 becomes 0, -4713 becomes -4712. Positive years are stored unchanged. A refused
        // entry (0, text, empty, 10000, -4714) shows the year message, keeps the dialog open and
        // leaves the record's year as it was.
        const struct {
            const char* typed;
            bool accepted;
            int stored;
        } cases[] = {
            {"-120", true, -119}, {"-1", true, 0},     {"1", true, 1},       {"9999", true, 9999},
            {"-4713", true, -4712}, {"0", false, 0},   {"abc", false, 0},    {"", false, 0},
            {"10000", false, 0},  {"-4714", false, 0},
        };
        for (const auto& k : cases) {
            CastInput c = castAt(2024, 3, 5, 14, 25);
            TFrmTime d(nullptr, &c, &tools);
            d.show();
            d.Edtyear->setText(QString::fromUtf8(k.typed));
            MessageRecorder rec(QMessageBox::Ok);
            d.Btnok->click();
            if (k.accepted) {
                QVERIFY2(rec.seen.empty(), k.typed);
                QCOMPARE(int(c.date.year), k.stored);
                QCOMPARE(d.Updyear->value(), k.stored);
            } else {
                QCOMPARE(rec.texts(), QStringList{U(kYearMessage)});
                QCOMPARE(rec.seen[0].caption, U("日期错误"));
                QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
                QVERIFY2(d.isVisible(), k.typed);
                QCOMPARE(c.date.year, int16_t(2024));
            }
        }

        // The stored year -119 shows as -120 when the dialog opens again.
        CastInput c = castAt(-119, 3, 5, 14, 25);
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        // Display reverses the mapping: stored -119 is shown as -120. The spinner Updyear keeps
        // the stored value and Edtyear the typed form.
        QCOMPARE(d.Edtyear->text(), QStringLiteral("-120"));
        QCOMPARE(d.Updyear->value(), -119);
        // The spinner: position 0 shows -1, one up shows 1.
        d.Updyear->setValue(1);
        d.Updyear->stepBy(-1);
        QCOMPARE(d.Edtyear->text(), QStringLiteral("-1"));
        d.Updyear->stepBy(1);
        QCOMPARE(d.Edtyear->text(), QStringLiteral("1"));
        d.Updyear->setValue(-4712);
        QCOMPARE(d.Edtyear->text(), QStringLiteral("-4713"));  // shown whole though longer than typing allows
        d.Updyear->stepBy(-1);
        QCOMPARE(d.Updyear->value(), -4712);  // no wrap
        // Typing stops at four characters.
        d.Edtyear->clear();
        // Digits stop at four characters. A leading minus sign gets one character more, so -4713
        // can be typed whole while "-47135" is cut to "-4713".
        QTest::keyClicks(d.Edtyear, QStringLiteral("12345"));
        QCOMPARE(d.Edtyear->text(), QStringLiteral("1234"));
        // Every year the message allows can be typed whole, a minus sign included.
        const struct {
            const char* typed;
            const char* shown;
        } typing[] = {{"-4713", "-4713"}, {"-47135", "-4713"}, {"-120", "-120"}, {"9999", "9999"}};
        for (const auto& k : typing) {
            d.Edtyear->clear();
            QTest::keyClicks(d.Edtyear, QString::fromUtf8(k.typed));
            QCOMPARE(d.Edtyear->text(), QString::fromUtf8(k.shown));
        }
        d.Edtyear->clear();
        QTest::keyClicks(d.Edtyear, QStringLiteral("-4713"));
        MessageRecorder rec(QMessageBox::Ok);
        d.Btnok->click();
        // The five-character -4713 typed by keys must also pass the OK check and be stored as
        // -4712.
        QVERIFY2(rec.seen.empty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        QCOMPARE(c.date.year, int16_t(-4712));
    }

    void timeDialogRefusesADateTheChartWouldRefuse() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        // The tool's custom place sits at 135 degrees. In the case with the mean-time setting this
        // adds 15 × 4 = 60 minutes: 22:30 on the year's last day becomes 23:30. That falls in the
        // 23 hour, which the third case shows runs past 9999. The same input with an empty set.ini
        // is taken.
        tools.SetPlace("东边", 135.0, 30.0);
        const struct {
            const char* name;
            const char* set;  // dat/set.ini
            int year, month, day, hour, minute;
            bool lunar;
            int province;
            const char* message;  // "" when taken
            const char* focus;
        } cases[] = {
            {"2月30日", "", 2023, 2, 30, 8, 0, false, 0, "不存在这个日期", "Cboday"},
            {"1582-10-10", "", 1582, 10, 10, 8, 0, false, 0, "不存在这个日期", "Cboday"},
            {"9999-12-31 23时", "", 9999, 12, 31, 23, 0, false, 0, "时间越界，年份在-4713到9999之间", "Edtyear"},
            {"农历三月三十", "", 2023, 3, 30, 8, 0, true, 0, "不存在这个农历日期，无法转换到公历！", "Cboday"},
            {"22时 at 135 degrees, mean time", "[set]\nidate=2\n", 9999, 12, 31, 22, 30, false, 34,
             "时间越界，年份在-4713到9999之间", "Edtyear"},
            {"22时 without a correction", "", 9999, 12, 31, 22, 30, false, 34, "", ""},
            {"2月29日 of a leap year", "", 2024, 2, 29, 8, 0, false, 0, "", ""},
        };
        for (const auto& k : cases) {
            // set.ini is rewritten for every case, so one case's correction setting cannot carry
            // into the next.
            QFile::remove(dir.path(QStringLiteral("dat/set.ini")));
            dir.write(QStringLiteral("dat/set.ini"), QString::fromUtf8(k.set));
            CastInput c = castAt(2024, 3, 5, 14, 25);
            // The copy lets each refusal be checked against the record as it was before OK.
            const CastInput before = c;
            TFrmTime d(nullptr, &c, &tools);
            d.show();
            d.Edtyear->setText(QString::number(k.year));
            (k.lunar ? d.Rdonl : d.Rdogl)->setChecked(true);
            d.Cbomonth->setCurrentIndex(k.month - 1);
            d.Cboday->setCurrentIndex(k.day - 1);
            d.Cbohour->setCurrentIndex(k.hour);
            d.Cbominute->setCurrentIndex(k.minute);
            // The custom place is the one set above: no need for its dialog.
            if (k.province == hex::kUnknownProvince)
                d.cbodiZ->setCurrentIndex(k.province);
            else
                choose(d.cbodiZ, k.province);
            MessageRecorder rec(QMessageBox::Ok);
            d.Btnok->click();
            // An empty message marks an accepted case. Its stored day must equal the chosen one,
            // e.g. the 29th of February in a leap year.
            if (!*k.message) {
                QVERIFY2(rec.seen.empty(), k.name);
                QCOMPARE(d.result(), int(QDialog::Accepted));
                QCOMPARE(int(c.date.day), k.day);
                continue;
            }
            QCOMPARE(rec.texts(), QStringList{U(k.message)});
            QCOMPARE(rec.seen[0].caption, U("日期错误"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
            QVERIFY2(d.isVisible(), k.name);
            // The focused widget is found by objectName. The dialog's object names must therefore
            // match the member names listed in the cases.
            QVERIFY2(d.focusWidget() && d.focusWidget()->objectName() == QLatin1String(k.focus), k.name);
            QVERIFY2(c.date == before.date && c.place == before.place && c.lunarInput == before.lunarInput, k.name);
        }
    }

    // Now sets every field from the injected clock. Month 3 is index 2 and day 5 is index 4. It
    // also switches to solar entry and clears the leap box, although the record started as a leap
    // lunar date.
    void nowButtonTakesTheClock() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(1990, 7, 8, 3, 4);
        c.lunarInput = 1;
        c.leapMonth = 1;
        TFrmTime d(nullptr, &c, &tools);
        d.Now = [] { return kNow; };
        d.show();
        QVERIFY(d.Rdonl->isChecked() && d.Chkrun->isChecked());
        d.SpeedButton1->click();
        QCOMPARE(d.Edtyear->text(), QStringLiteral("2024"));
        QCOMPARE(d.Updyear->value(), 2024);
        QCOMPARE(d.Cbomonth->currentIndex(), 2);
        QCOMPARE(d.Cboday->currentIndex(), 4);
        QCOMPARE(d.Cbohour->currentIndex(), 14);
        QCOMPARE(d.Cbominute->currentIndex(), 25);
        QVERIFY(d.Rdogl->isChecked() && !d.Chkrun->isChecked());
    }

    void customProvinceOpensTheCustomPlaceDialog() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        // Shown on the custom province: no dialog opens while showing.
        CastInput shownOnCustom = castAt(2024, 3, 5, 14, 25, 34, 0);
        // Opening the dialog on the custom province must not pop up the custom place dialog. The
        // 50 ms wait gives the 5 ms watch several chances to see one.
        bool opened = false;
        auto watch = whenShown<TFrmCustomAddress>([](TFrmCustomAddress& a) { a.reject(); }, &opened);
        {
            TFrmTime d(nullptr, &shownOnCustom, &tools);
            d.show();
            QTest::qWait(50);
            QVERIFY(!opened);
            QCOMPARE(items(d.cbodiC), QStringList{U("未知地")});
        }
        // The first watch ends here so it cannot act on the dialog opened for the next check.
        watch.reset();

        CastInput c = castAt(2024, 3, 5, 14, 25);
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        QStringList shown;
        watch = whenShown<TFrmCustomAddress>([&shown](TFrmCustomAddress& a) {
            shown << a.EdtAddress->text() << a.EdtLong->text() << a.EdtLat->text();
            a.EdtAddress->setText(U(" 我家 "));
            a.EdtLong->setText(QStringLiteral("116 23"));
            a.EdtLat->setText(QStringLiteral("39 54"));
            a.BitBtn1->click();
        });
        choose(d.cbodiZ, 34);
        // The custom place dialog starts from the tool's place, the default 未知地 at 120, 30.
        // Coordinates are shown as "degrees minutes".
        QCOMPARE(shown, (QStringList{U("未知地"), QStringLiteral("120 0"), QStringLiteral("30 0")}));
        // The surrounding spaces of the typed name are trimmed before it is stored.
        QCOMPARE(QString::fromStdString(tools.placeName), U("我家"));
        QCOMPARE(items(d.cbodiC), QStringList{U("未知地")});
        // The city list's entry keeps its own 120 degrees. The record receives the tool's new
        // coordinates only on OK: 116 23 gives 116 + 23/60 ≈ 116.383, and 39 54 gives 39.9.
        QCOMPARE(d.CityPlaces().front().longitude, 120.0);
        d.Btnok->click();
        QCOMPARE(c.provinceIndex, uint16_t(34));
        QCOMPARE(QString::fromStdString(c.place), U("我家"));
        QVERIFY(qAbs(c.longitude - (116.0 + 23.0 / 60)) < 1e-4);
        QVERIFY(qAbs(c.latitude - 39.9) < 1e-4);
    }

    // 河北省 has no section in the table, so its city list is empty. OK is refused with the place
    // error, and the whole record stays as it was.
    void aProvinceWithoutCitiesCannotBeTaken() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(2024, 3, 5, 14, 25, 0, 0);
        const CastInput before = c;
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        choose(d.cbodiZ, 3);  // 河北省: no section
        QCOMPARE(d.cbodiC->count(), 0);
        MessageRecorder rec(QMessageBox::Ok);
        d.Btnok->click();
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].caption, U("地点错误"));
        QVERIFY(d.isVisible());
        QVERIFY(c == before);
    }

    // Reading 坏值区's value "abc*30:0" fails. The dialog reports it once and uses 120, 30 for that
    // city. 好区 reads 117:12 as 117 + 12/60 = 117.2.
    void aBadCityValueIsReportedOnceAndReadAsTheDefault() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(2024, 3, 5, 14, 25, 0, 0);
        TFrmTime d(nullptr, &c, &tools);
        d.show();
        MessageRecorder rec(QMessageBox::Ok);
        choose(d.cbodiZ, 2);  // 天津市
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY(rec.seen[0].text.contains(U("天津市-坏值区")));
        QCOMPARE(d.CityPlaces()[0].longitude, 120.0);
        QCOMPARE(d.CityPlaces()[1].longitude, 117.2);
        choose(d.cbodiZ, 0);
        choose(d.cbodiZ, 2);
        // Choosing the province again does not repeat the message, so the report is kept per city
        // and is not redone on every load.
        QCOMPARE(rec.seen.size(), size_t(1));
        d.Btnok->click();
        QCOMPARE(c.longitude, 120.0f);
        QCOMPARE(c.latitude, 30.0f);
    }

    // The remembered pillars start as zeros. Cycle number 0 maps to stem floorMod(0 - 1, 10) = 9
    // and branch floorMod(-1, 12) = 11, i.e. 癸亥, which is what the search window preselects.
    void reverseButtonFillsTheDialog() {
        TempAppDir dir;
        writeDiLi(dir);
        MAppSpace::MAppTools tools;
        CastInput c = castAt(2024, 3, 5, 14, 25);
        c.lunarInput = 1;
        TFrmTime d(nullptr, &c, &tools);
        std::array<int, 4> remembered{};
        d.RememberedPillars = &remembered;
        d.show();
        QList<int> preselected;
        MDateRec found{};
        auto watch = whenShown<TFrmFanTui>([&](TFrmFanTui& f) {
            preselected << f.cbotian0->currentIndex() << f.cbodi0->currentIndex() << f.cbodi1->currentIndex()
                        << f.cbodi3->currentIndex();
            choosePillars(f, 0, 0, 2, 0, 0, 0);  // 甲子 year, 寅 month, 甲子 day, 子 hour
            f.Btncha->click();
            found = f.FoundDate;
            f.Btnpai->click();
        });
        d.SpeedButton2->click();
        QCOMPARE(preselected, (QList<int>{9, 11, 11, 11}));  // 癸亥 from the zeros
        // Accepting the search stores the found pillars as cycle numbers: 甲子 = 1, and 丙寅 = 3 for
        // the month.
        QCOMPARE(remembered, (std::array<int, 4>{1, 3, 1, 1}));  // 甲子, 丙寅, 甲子, 甲子
        // The found date is filled in as a solar date at 0:00 with the leap box cleared, whatever
        // entry mode the record had.
        QVERIFY(d.Rdogl->isChecked() && !d.Chkrun->isChecked());
        QCOMPARE(d.Updyear->value(), int(found.year));
        QCOMPARE(d.Cbomonth->currentIndex(), found.month - 1);
        QCOMPARE(d.Cboday->currentIndex(), found.day - 1);
        QCOMPARE(d.Cbohour->currentIndex(), 0);
        QCOMPARE(d.Cbominute->currentIndex(), 0);
        d.Btnok->click();
        MYiDateEx dates;
        MPillarSet p;
        // Charting the accepted date reproduces the remembered pillars, so the search result and
        // the chart agree.
        QVERIFY(dates.FourPillars(c.date, c.date, p));
        QCOMPARE((std::array<int, 4>{p.year, p.month, p.day, p.hour}), remembered);
    }

    // ---- the custom place dialog -------------------------------------------

    void customPlaceChecks() {
        // Degrees and minutes may be split by a space, a dot or a comma, and surrounding spaces
        // are ignored: "12,15" gives 12 + 15/60 = 12.25. Minutes take the sign of the degrees, so
        // "-73 30" is -73.5, and "-0 30" is -0.5 because the sign is read from the text. A value
        // without minutes, a name of only spaces and the bounds ±180 and ±90 themselves are
        // refused.
        const struct {
            const char* name;
            const char* lon;
            const char* lat;
            const char* message;  // "" when accepted
            double longitude, latitude;
        } cases[] = {
            {"我家", "116 23", "39 54", "", 116.0 + 23.0 / 60, 39.9},
            {"西方", "-73 30", "-33 27", "", -73.5, -33.45},
            {"零度", "-0 30", "0.30", "", -0.5, 0.5},
            {"逗号", "  12,15 ", "1 75", "", 12.25, 1.25},
            {"某地", "120", "30 0", "经度数据在-180到180之间！", 0, 0},
            {"  ", "116 23", "39 54", "请输入地名！", 0, 0},
            {"某地", "180 0", "30 0", "经度数据在-180到180之间！", 0, 0},
            {"某地", "116 23", "90 0", "纬度数据在-90到90之间！", 0, 0},
            {"某地", "116 23", "-90 0", "纬度数据在-90到90之间！", 0, 0},
        };
        for (const auto& k : cases) {
            MAppSpace::MAppTools tools;
            TFrmCustomAddress a(nullptr, &tools);
            a.show();
            a.EdtAddress->setText(U(k.name));
            a.EdtLong->setText(QString::fromUtf8(k.lon));
            a.EdtLat->setText(QString::fromUtf8(k.lat));
            MessageRecorder rec(QMessageBox::Ok);
            a.BitBtn1->click();
            // A refused entry keeps the dialog open and leaves the tool at its default place.
            if (*k.message) {
                QCOMPARE(rec.texts(), QStringList{U(k.message)});
                QVERIFY(a.isVisible());
                QCOMPARE(QString::fromStdString(tools.placeName), U("未知地"));
                QCOMPARE(tools.longitude, 120.0f);
            } else {
                QVERIFY2(rec.seen.empty(), k.name);
                QCOMPARE(a.result(), int(QDialog::Accepted));
                QCOMPARE(QString::fromStdString(tools.placeName), U(k.name));
                QVERIFY2(qAbs(tools.longitude - k.longitude) < 1e-4, k.lon);
                QVERIFY2(qAbs(tools.latitude - k.latitude) < 1e-4, k.lat);
            }
        }
        // A western place shows with its sign and its minutes again.
        MAppSpace::MAppTools tools;
        // Display reverses the parsing: -73.5 shows as "-73 30", and -33.45 shows as "-33 27"
        // because 0.45 × 60 = 27.
        tools.SetPlace("西方", -73.5, -33.45);
        TFrmCustomAddress a(nullptr, &tools);
        a.show();
        QCOMPARE(a.EdtLong->text(), QStringLiteral("-73 30"));
        QCOMPARE(a.EdtLat->text(), QStringLiteral("-33 27"));
        // Closing with BitBtn2 keeps the place as it was set.
        a.BitBtn2->click();
        QCOMPARE(QString::fromStdString(tools.placeName), U("西方"));
    }

    // ---- the place table editor ---------------------------------------------

    void placeEditorListsAndEditsInFileOrder() {
        // The editor splits a stored value "119:18*26:5" into the four fields: longitude degrees
        // and minutes, then latitude degrees and minutes.
        TempAppDir dir;
        writeDiLi(dir);
        TFrmDiLi e;
        e.show();
        QCOMPARE(e.windowTitle(), U("经纬度设置"));
        QCOMPARE(e.CboSheng->count(), 34);
        QCOMPARE(e.CboSheng->itemText(33), U("澳门"));
        QCOMPARE(items(e.CboShi), (QStringList{U("福州市"), U("厦门市")}));
        QCOMPARE((QStringList{e.LedtJingDu->text(), e.LedtJingFen->text(), e.LedtWeiDu->text(), e.LedtWeiFen->text()}),
                 (QStringList{"119", "18", "26", "5"}));
        e.CboShi->setCurrentIndex(1);
        QCOMPARE(e.LedtJingFen->text(), QStringLiteral("5"));
        // A western, southern place shows whole, sign and all.
        e.CboSheng->setCurrentIndex(1);
        e.CboShi->setCurrentIndex(1);
        QCOMPARE((QStringList{e.LedtJingDu->text(), e.LedtJingFen->text(), e.LedtWeiDu->text(), e.LedtWeiFen->text()}),
                 (QStringList{"-122", "25", "-33", "27"}));
        e.CboSheng->setCurrentIndex(0);

        // Yes answers every question in this test unless rec.answers supplies an answer first.
        MessageRecorder rec(QMessageBox::Yes);
        // Edit the first city.
        e.CboShi->setCurrentIndex(0);
        // Editing changes only the selected city's line. Its longitude minutes become 20, and the
        // editor confirms with one 完成 message.
        e.LedtJingFen->setText(QStringLiteral("20"));
        e.BtoEdit->click();
        QCOMPARE(rec.texts(), QStringList{U("完成")});
        // Add a new one: appended to the list and the section.
        e.LedtShiName->setText(U("泉州市"));
        e.LedtJingDu->setText(QStringLiteral("118"));
        e.LedtJingFen->setText(QStringLiteral("35"));
        e.LedtWeiDu->setText(QStringLiteral("24"));
        e.LedtWeiFen->setText(QStringLiteral("54"));
        e.BtoAdd->click();
        QCOMPARE(items(e.CboShi), (QStringList{U("福州市"), U("厦门市"), U("泉州市")}));
        // A new city is written right after the last city of its section, not at the end of the
        // file.
        QCOMPARE(diliLines(dir).mid(0, 5), (QStringList{U("[福建省]"), U("福州市=119:20*26:5"), U("厦门市=118:5*24:29"),
                                                      U("泉州市=118:35*24:54"), U("[北京市]")}));

        // An existing city asks before it is overwritten.
        rec.seen.clear();
        // The first Add below uses the queued No. The next one falls back to the recorder's Yes.
        rec.answers = {QMessageBox::No};
        e.LedtShiName->setText(U("厦门市"));
        e.BtoAdd->click();
        QCOMPARE(rec.texts(), QStringList{U("已有这个地方的地理数据，要覆盖吗？")});
        QCOMPARE(rec.seen[0].caption, U("注意"));
        // Table().CityValue takes the province's list index, so 0 is 福建省. A refused overwrite
        // leaves 厦门市's old value in place.
        QCOMPARE(e.Table().CityValue(0, "厦门市"), std::string("118:5*24:29"));
        rec.seen.clear();
        e.BtoAdd->click();  // answered Yes
        // The overwrite replaces the value in place, so the city count stays at three.
        QCOMPARE(e.Table().CityValue(0, "厦门市"), std::string("118:35*24:54"));
        QCOMPARE(e.CboShi->count(), 3);

        // Delete asks with the province and the city run together.
        rec.seen.clear();
        e.CboShi->setCurrentIndex(1);
        rec.answers = {QMessageBox::No};
        e.BtoDel->click();
        // The confirmation runs the province and the city together with no separator.
        QCOMPARE(rec.texts(), QStringList{U("确定要删除\"福建省厦门市\"吗？")});
        QVERIFY(e.Table().HasCity(0, "厦门市"));
        rec.seen.clear();
        e.BtoDel->click();
        QCOMPARE(rec.texts(), (QStringList{U("确定要删除\"福建省厦门市\"吗？"), U("完成")}));
        QVERIFY(!e.Table().HasCity(0, "厦门市"));
        QCOMPARE(items(e.CboShi), (QStringList{U("福州市"), U("泉州市")}));

        // Another province lists its own cities; one without any lists none.
        e.CboSheng->setCurrentIndex(2);
        QCOMPARE(items(e.CboShi), (QStringList{U("坏值区"), U("好区")}));
        e.CboSheng->setCurrentIndex(3);
        QCOMPARE(e.CboShi->count(), 0);
        rec.seen.clear();
        // With no city selected, Edit and Delete return without any message.
        e.BtoEdit->click();
        e.BtoDel->click();
        QVERIFY(rec.seen.empty());  // nothing selected: nothing happens
    }

    // Each refusal shows a single error and puts focus on the refused field. fields[] maps the
    // case's focus number to the widget, with 4 for the name.
    void placeEditorRefusesBadFieldsAndNames() {
        TempAppDir dir;
        writeDiLi(dir);
        const QString lonMsg = U("经度在-180到180之间，分数在0-60之间");
        const QString latMsg = U("纬度在-90到90之间，分数在0-60之间");
        // Minutes must lie below 60, and empty minutes are refused. Names containing '=', '[', '#'
        // or ';' are refused because those characters carry meaning in an INI line. "-0" degrees
        // are kept as text, so "-0:30" is stored unchanged.
        const struct {
            const char* name;
            const char* fields[4];
            const char* message;  // "" when written
            const char* value;
            int focus;            // the refused field: 0..3 the four numbers, 4 the name
        } cases[] = {
            {"甲", {"-73", "30", "-33", "27"}, "", "-73:30*-33:27", -1},
            {"乙", {"-0", "30", "0", "0"}, "", "-0:30*0:0", -1},
            {"丙", {"180", "0", "30", "0"}, "lon", nullptr, 0},
            {"丙", {"120", "60", "30", "0"}, "lon", nullptr, 1},
            {"丙", {"120", "", "30", "0"}, "lon", nullptr, 1},
            {"丙", {"东", "0", "30", "0"}, "lon", nullptr, 0},
            {"丙", {"120", "0", "90", "0"}, "lat", nullptr, 2},
            {"丙", {"120", "0", "30", "-1"}, "lat", nullptr, 3},
            {"a=b", {"120", "0", "30", "0"}, "name", nullptr, 4},
            {"[x]", {"120", "0", "30", "0"}, "name", nullptr, 4},
            {"#x", {"120", "0", "30", "0"}, "name", nullptr, 4},
            {"x;y", {"120", "0", "30", "0"}, "name", nullptr, 4},
        };
        TFrmDiLi e;
        e.show();
        QLineEdit* const fields[] = {e.LedtJingDu, e.LedtJingFen, e.LedtWeiDu, e.LedtWeiFen, e.LedtShiName};
        // The file as it was before the loop. Later only the two accepted cities may differ from
        // it.
        QStringList expected = diliLines(dir);
        for (const auto& k : cases) {
            e.LedtShiName->setText(U(k.name));
            e.LedtJingDu->setText(U(k.fields[0]));
            e.LedtJingFen->setText(U(k.fields[1]));
            e.LedtWeiDu->setText(U(k.fields[2]));
            e.LedtWeiFen->setText(U(k.fields[3]));
            MessageRecorder rec(QMessageBox::Yes);
            e.BtoAdd->click();
            QCOMPARE(rec.seen.size(), size_t(1));
            if (!*k.message) {
                QCOMPARE(rec.texts(), QStringList{U("完成")});
                QCOMPARE(QString::fromStdString(e.Table().CityValue(0, k.name)), U(k.value));
                continue;
            }
            QCOMPARE(rec.seen[0].caption, U("输入错误"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Critical);
            if (QByteArray(k.message) == "lon") QCOMPARE(rec.seen[0].text, lonMsg);
            if (QByteArray(k.message) == "lat") QCOMPARE(rec.seen[0].text, latMsg);
            QVERIFY2(!e.Table().HasCity(0, k.name), k.name);
            QVERIFY2(e.focusWidget() == fields[k.focus], k.name);
            // Focus moves away after each case, so the next focus check sees the field that case
            // refused and not a leftover one.
            e.BtoAdd->setFocus();
        }
        // Only the two good cities were added, after the existing ones.
        expected.insert(3, U("甲=-73:30*-33:27"));
        // Positions 3 and 4 follow [福建省] and its two cities, where new cities of that section are
        // appended.
        expected.insert(4, U("乙=-0:30*0:0"));
        QCOMPARE(diliLines(dir), expected);
        // A stored "-0:30" reads back as half a degree west.
        double lon = 0, lat = 0;
        // ParsePlaceValue keeps the sign of "-0", so "-0:30" reads back as -0.5.
        QVERIFY(casting::ParsePlaceValue(e.Table().CityValue(0, "乙"), lon, lat));
        QCOMPARE(lon, -0.5);
        // An empty new name does nothing.
        MessageRecorder rec(QMessageBox::Yes);
        // An empty name returns without any message and without touching the file.
        e.LedtShiName->clear();
        e.BtoAdd->click();
        QVERIFY(rec.seen.empty());
    }

    void placeEditorKeepsTheFilesLineEndsAndLines() {
        // The delivered table's form: LF line ends, a header comment and a
        // blank line after it, blank lines between provinces.
        const QByteArray original = U("; 城市经纬度表\n\n[福建省]\n福州市=119:18*26:5\n厦门市 = 118:5*24:29\n\n"
                                      "[北京市]\n测试区=116:24*39:54\n").toUtf8();
        // The test runs once with LF and once with CR LF line ends. The rewritten file must keep
        // the header, the blank lines, the spaced "厦门市 = …" line and the line ends byte for byte.
        const struct {
            const char* name;
            const char* eol;
        } forms[] = {{"LF", "\n"}, {"CR LF", "\r\n"}};
        for (const auto& form : forms) {
            TempAppDir dir;
            QByteArray bytes = original;
            bytes.replace("\n", form.eol);
            {
                // The file is written as raw bytes so its line ends reach the editor exactly as
                // given.
                QFile f(dir.path(QStringLiteral("dat/dili.ini")));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            TFrmDiLi e;
            e.show();
            MessageRecorder rec(QMessageBox::Yes);
            e.CboShi->setCurrentIndex(0);
            e.LedtJingFen->setText(QStringLiteral("20"));
            e.BtoEdit->click();  // 福州市 changes, nothing else
            e.LedtShiName->setText(U("泉州市"));
            e.BtoAdd->click();   // appended after 厦门市, before the blank line
            QCOMPARE(rec.texts(), (QStringList{U("完成"), U("完成")}));

            // 泉州市 gets 119:20*26:5 because only the name was changed after editing 福州市, and Add
            // takes the four fields as they stand.
            QByteArray expected = U("; 城市经纬度表\n\n[福建省]\n福州市=119:20*26:5\n厦门市 = 118:5*24:29\n"
                                    "泉州市=119:20*26:5\n\n[北京市]\n测试区=116:24*39:54\n").toUtf8();
            expected.replace("\n", form.eol);
            QFile f(dir.path(QStringLiteral("dat/dili.ini")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), expected);
        }
    }

    // ---- dates from four pillars ---------------------------------------------

    void pillarSearchRefusals() {
        // 甲丑 pairs stem 0 with branch 1, and 乙子 pairs stem 1 with branch 0. A pair whose indices
        // differ in parity is no pillar of the sixty, so these are refused as invalid pillars. The
        // year refusals use the start-year message under their own caption.
        const struct {
            int choices[6];
            const char* year;
            const char* message;
            const char* caption;
        } cases[] = {
            {{0, 1, 2, 0, 0, 0}, "1950", "不存在这个年柱！", "无效的四柱"},  // 甲丑
            {{0, 0, 2, 1, 0, 0}, "1950", "不存在这个日柱！", "无效的四柱"},  // 乙子
            {{0, 0, 2, 0, 0, 0}, "0", kStartYearMessage, "年份错误"},
            {{0, 0, 2, 0, 0, 0}, "10000", kStartYearMessage, "年份错误"},
            {{0, 0, 2, 0, 0, 0}, "-4714", kStartYearMessage, "年份错误"},
            {{0, 0, 2, 0, 0, 0}, "x", kStartYearMessage, "年份错误"},
        };
        for (const auto& k : cases) {
            TFrmFanTui f;
            f.Init({});
            f.show();
            const int* c = k.choices;
            choosePillars(f, c[0], c[1], c[2], c[3], c[4], c[5]);
            f.Edtyear->setText(QString::fromUtf8(k.year));
            MessageRecorder rec(QMessageBox::Ok);
            f.Btncha->click();
            QCOMPARE(rec.texts(), QStringList{U(k.message)});
            QCOMPARE(rec.seen[0].caption, U(k.caption));
            // After any refusal 确定 stays disabled and the result text stays empty.
            QVERIFY(!f.Btnpai->isEnabled());
            QVERIFY(f.Memo1->toPlainText().isEmpty());
        }
    }

    void pillarSearchPreselectsAndFinds() {
        TFrmFanTui f;
        // The cycle numbers are traced to list indices. 1 gives 甲, 子 (0, 0). Month 3 gives branch
        // floorMod(3 - 1, 12) = 2, which is 寅. 59 gives stem floorMod(9 - 1, 10) = 8 and branch
        // floorMod(11 - 1, 12) = 10. Hour 0 gives branch 11. The start year defaults to 1950.
        f.Init({1, 3, 59, 0});  // 甲子, 丙寅, 壬戌, 癸亥
        f.show();
        QCOMPARE(f.windowTitle(), U("反推八字"));
        QCOMPARE(f.cbotian0->itemText(0), U("甲"));
        QCOMPARE(f.cbodi3->itemText(11), U("亥"));
        QCOMPARE((QList<int>{f.cbotian0->currentIndex(), f.cbodi0->currentIndex(), f.cbodi1->currentIndex(),
                             f.cbotian2->currentIndex(), f.cbodi2->currentIndex(), f.cbodi3->currentIndex()}),
                 (QList<int>{0, 0, 2, 8, 10, 11}));
        QCOMPARE(f.Edtyear->text(), QStringLiteral("1950"));
        QVERIFY(!f.Btnpai->isEnabled());

        // 甲子 year from 1950: found in a 甲子 year from 1984 on, the 子 hour as 0时.
        MessageRecorder rec(QMessageBox::Ok);
        // The search starts at the year in Edtyear, and the check accepts any 甲子 year from 1984 on
        // in steps of 60.
        choosePillars(f, 0, 0, 0, 0, 0, 0);
        f.Btncha->click();
        QVERIFY(rec.seen.empty());
        QVERIFY(f.Btnpai->isEnabled());
        const MDateRec first = f.FoundDate;
        QVERIFY(first.year >= 1984 && (first.year - 1984) % 60 == 0);
        QCOMPARE(first.hour, int16_t(0));
        QCOMPARE(f.Memo1->toPlainText(),
                 QStringLiteral("符合四柱：\n%1年 %2月 %3日 0时 0分\n\n").arg(first.year).arg(first.month).arg(first.day));

        // A search that finds nothing replaces the text and leaves 确定 off.
        f.Edtyear->setText(QStringLiteral("9990"));
        // Starting at 9990 finds no match, so the text is replaced and 确定 is disabled again.
        choosePillars(f, 0, 0, 0, 0, 0, 0);
        f.Btncha->click();
        QCOMPARE(f.Memo1->toPlainText(), U("没有符合的四柱，改变起始年反推，或许可以找到。\n\n"));
        QVERIFY(!f.Btnpai->isEnabled());

        // Before year 1: searched from the astronomical year, shown without a year 0.
        f.Edtyear->setText(QStringLiteral("-120"));
        // Typed -120 becomes start year -119. A found year below 1 is printed one lower, so stored
        // 0 appears as -1.
        f.Btncha->click();
        QCOMPARE(f.Upyear->value(), -119);
        QVERIFY(f.FoundDate.year >= -119 && f.FoundDate.year < 1);
        QVERIFY(f.Memo1->toPlainText().contains(QStringLiteral("\n%1年 ").arg(f.FoundDate.year - 1)));
        // The spinner shows its position without a year 0.
        f.Upyear->setValue(0);
        // Like the cast-time dialog, spinner position 0 is shown as -1.
        QCOMPARE(f.Edtyear->text(), QStringLiteral("-1"));
        f.Rdonv1->setChecked(true);
        // With Rdonv1 checked, accepting leaves Male false.
        f.Btnpai->click();
        QVERIFY(!f.Male);
    }

    void pillarSearchRoundTripsThroughTheLists() {
        // The date found for pillars picked in the lists has exactly those pillars.
        hex::Random rng(2026);
        // The seeded generator fixes the cases on every run. A cycle number n in 0..59 becomes
        // list indices floorMod(n % 10 - 1, 10) and floorMod(n % 12 - 1, 12): n = 0 gives 9, 11
        // (癸亥), and n = 1 gives 0, 0 (甲子).
        MYiDateEx dates;
        int found = 0;
        for (int i = 0; i < 8; ++i) {
            const int year = rng.Below(60), day = rng.Below(60);
            const int ys = hex::floorMod(year % 10 - 1, 10), yb = hex::floorMod(year % 12 - 1, 12);
            const int ds = hex::floorMod(day % 10 - 1, 10), db = hex::floorMod(day % 12 - 1, 12);
            const int mb = rng.Below(12), hb = rng.Below(12);
            TFrmFanTui f;
            f.Init({});
            f.show();
            choosePillars(f, ys, yb, mb, ds, db, hb);
            f.Edtyear->setText(QString::number(1000 + rng.Below(2000)));
            MessageRecorder rec(QMessageBox::Ok);
            f.Btncha->click();
            QVERIFY(rec.seen.empty());
            // A random combination may have no date after its start year. Misses are skipped, and
            // at least five of the eight must be found.
            if (!f.Btnpai->isEnabled()) continue;
            ++found;
            MPillarSet p;
            QVERIFY(dates.FourPillars(f.FoundDate, f.FoundDate, p));
            QCOMPARE(int(p.year), year);
            QCOMPARE(int(p.day), day);
            QCOMPARE((std::array<int, 4>{p.year, p.month, p.day, p.hour}), f.Pillars);
            QCOMPARE(hex::floorMod(p.month - 1, 12) % 12, mb);  // 子 is list index 0
            QCOMPARE(hex::floorMod(p.hour - 1, 12) % 12, hb);
        }
        QVERIFY(found >= 5);
    }

    // ---- the main window ----------------------------------------------------

    void mainWindowCastTimeFollowsTheCityAndTheSetting() {
        // Setting 2 corrects to local mean time. At 116.4 degrees each time below is 14 minutes
        // earlier with the seconds kept, e.g. 14:25:36 becomes 14:11:36. That matches 4 minutes
        // per degree over the 3.6 degrees between 116.4 and 120.
        TempAppDir dir;
        auto w = openMain(dir, QStringLiteral("[set]\nidate=2\n"),
                          QStringLiteral("[winpos]\niProv=1\niCity=0\nsAddress=x\nfLong=116.4\nfLat=39.9\n"));
        QVERIFY(w->BtnTime->isEnabled());
        QVERIFY(w->Action(QStringLiteral("N2"))->isEnabled());
        QVERIFY(w->Action(QStringLiteral("N7"))->isEnabled());
        // Start-up: now, corrected to local mean time at 116.4 degrees.
        QCOMPARE(w->CastTimeClock, clock6(2024, 3, 5, 14, 25, 36));
        QCOMPARE(w->CastTimeCorrected, clock6(2024, 3, 5, 14, 11, 36));
        QVERIFY(CastTimeValid(*w));

        // 13:05 at the city of 116.4 degrees: 12:51, which is still the 午 hour.
        auto watch = whenShown<TFrmTime>([](TFrmTime& d) {
            // Month index 4 and day index 19 select the 20th of May, with clock time 13:05.
            d.Edtyear->setText(QStringLiteral("2024"));
            d.Cbomonth->setCurrentIndex(4);
            d.Cboday->setCurrentIndex(19);
            d.Cbohour->setCurrentIndex(13);
            d.Cbominute->setCurrentIndex(5);
            choose(d.cbodiZ, 1);
            d.Btnok->click();
        });
        w->BtnTime->click();
        QCOMPARE(QString::fromStdString(CurRecord.cast.place), U("北京市-测试区"));
        // The dialog has no seconds field, so the expected seconds are taken from the window's own
        // value.
        const int16_t s = w->CastTimeClock[5];
        QCOMPARE(w->CastTimeClock, clock6(2024, 5, 20, 13, 5, s));
        QCOMPARE(w->CastTimeCorrected, clock6(2024, 5, 20, 12, 51, s));
        // The time-cast parameters still carry the clock hour 13, not the corrected one.
        QCOMPARE(int(MainTimeCastParams(*w).date.hour), 13);
        MYiDateEx dates;
        casting::CastClock clock, corrected;
        clock.SetDate(MDateRec{2024, 5, 20, 13, 5});
        corrected.SetDate(MDateRec{w->CastTimeCorrected[0], w->CastTimeCorrected[1], w->CastTimeCorrected[2],
                                   w->CastTimeCorrected[3], w->CastTimeCorrected[4]});
        casting::TimeCastInfo info;
        std::string error;
        // Computing the cast with the corrected time gives the branch of 12:51. The value 7 for 午
        // counts 子 as 1.
        QVERIFY(casting::ComputeTimeCastInfo(dates, clock, corrected, 0, info, error));
        QCOMPARE(info.hourBranch, 7);  // 午, not the 未 of the clock

        // 12:00 shows 11:46.
        CurRecord.cast.date = MDateRec{2024, 5, 20, 12, 0};
        // UpdateCastTime recomputes from CurRecord.cast directly, without the dialog: 12:00 minus
        // 14 minutes is 11:46.
        QVERIFY(UpdateCastTime(*w));
        QCOMPARE(w->CastTimeCorrected[3], int16_t(11));
        QCOMPARE(w->CastTimeCorrected[4], int16_t(46));

        // Without a correction both are the entered time.
        dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nidate=0\n"));
        // After set.ini is rewritten, the next update uses the new setting, so the setting is read
        // at each update.
        QVERIFY(UpdateCastTime(*w));
        QCOMPARE(w->CastTimeCorrected, w->CastTimeClock);
        closeMain(*w);
    }

    void aFailedCastTimeIsNotUsed() {
        TempAppDir dir;
        // Province 34 with no stored place keeps the correction out of the way, so only the date
        // itself decides each case.
        auto w = openMain(dir, QStringLiteral("[set]\nidate=0\n"), QStringLiteral("[winpos]\niProv=34\n"));
        QVERIFY(UpdateCastTime(*w));
        const auto clockBefore = w->CastTimeClock;
        const auto correctedBefore = w->CastTimeCorrected;
        const struct {
            MDateRec date;
            uint8_t lunar;
        } bad[] = {
            {{9999, 12, 31, 23, 0}, 0},  // hour 23 runs into the year 10000
            {{2023, 2, 30, 8, 0}, 0},
            {{1582, 10, 10, 8, 0}, 0},
            {{2023, 3, 30, 8, 0}, 1},  // the third lunar month of 2023 has 29 days
        };
        for (const auto& b : bad) {
            CurRecord.cast.date = b.date;
            CurRecord.cast.lunarInput = b.lunar;
            // A failed update leaves both arrays as they were but marks the cast time invalid.
            // CheckCastTime then refuses with exactly one message.
            QVERIFY(!UpdateCastTime(*w));
            QCOMPARE(w->CastTimeClock, clockBefore);
            QCOMPARE(w->CastTimeCorrected, correctedBefore);
            QVERIFY(!CastTimeValid(*w));
            MessageRecorder rec(QMessageBox::Ok);
            QVERIFY(!CheckCastTime(*w));
            QCOMPARE(rec.seen.size(), size_t(1));
        }
        CurRecord.cast.lunarInput = 0;
        // 22:59 on the last day of 9999 is still in range, and the update succeeds again.
        CurRecord.cast.date = MDateRec{9999, 12, 31, 22, 59};
        QVERIFY(UpdateCastTime(*w));
        QVERIFY(CastTimeValid(*w));
        QCOMPARE(w->CastTimeClock[0], int16_t(9999));

        // The year -120 typed in the dialog reaches the window's cast time as -119.
        auto watch = whenShown<TFrmTime>([](TFrmTime& d) {
            d.Edtyear->setText(QStringLiteral("-120"));
            d.Cbomonth->setCurrentIndex(5);
            d.Cboday->setCurrentIndex(0);
            d.Btnok->click();
        });
        // The dialog's year mapping reaches the window: typed -120 is stored as -119 in both the
        // record and the clock array.
        w->BtnTime->click();
        QCOMPARE(CurRecord.cast.date.year, int16_t(-119));
        QCOMPARE(w->CastTimeClock[0], int16_t(-119));
        closeMain(*w);
    }

    void reverseSearchFromTheMenuSetsAndRefreshesTheCastTime() {
        TempAppDir dir;
        auto w = openMain(dir, QStringLiteral("[set]\nidate=0\n"), QStringLiteral("[winpos]\niProv=34\n"));
        // Starting from an invalid lunar date shows that the search result replaces the date and
        // the lunar flag, and makes the cast time valid again.
        CurRecord.cast.date = MDateRec{9999, 12, 31, 23, 0};
        CurRecord.cast.lunarInput = 1;
        QVERIFY(!UpdateCastTime(*w));

        MDateRec found{};
        auto watch = whenShown<TFrmFanTui>([&found](TFrmFanTui& f) {
            choosePillars(f, 0, 0, 2, 0, 0, 6);  // 甲子 year, 寅 month, 甲子 day, 午 hour
            f.Btncha->click();
            found = f.FoundDate;
            f.Btnpai->click();
        });
        {
            MessageRecorder rec(QMessageBox::Ok);  // the cast is applied: no question yet, so it refuses
            w->Action(QStringLiteral("N7"))->trigger();
        }
        QVERIFY(found.year > 0);
        QVERIFY(CurRecord.cast.date == found);
        QCOMPARE(CurRecord.cast.lunarInput, uint8_t(0));
        // A 午 hour on a 甲 day is cycle number 7. Its branch floorMod(7 - 1, 12) = 6 is 午 again.
        QCOMPARE(RememberedPillars(*w), (std::array<int, 4>{1, 3, 1, 7}));
        QVERIFY(CastTimeValid(*w));
        QCOMPARE(w->CastTimeClock[0], found.year);
        // Without a correction the 午 hour is entered as 12 o'clock.
        QCOMPARE(w->CastTimeClock[3], int16_t(12));

        // The next search starts from the remembered choices.
        QList<int> preselected;
        // The next search preselects month branch 2 and hour branch 6, traced back from the
        // remembered 3 and 7.
        watch = whenShown<TFrmFanTui>([&preselected](TFrmFanTui& f) {
            preselected << f.cbodi1->currentIndex() << f.cbodi3->currentIndex();
            f.reject();
        });
        w->Action(QStringLiteral("N7"))->trigger();
        QCOMPARE(preselected, (QList<int>{2, 6}));
        // Rejecting the search leaves the date as it was.
        QVERIFY(CurRecord.cast.date == found);

        // The place editor opens from its menu item.
        bool editorShown = false;
        watch = whenShown<TFrmDiLi>([&editorShown](TFrmDiLi& e) {
            editorShown = e.CboSheng->count() == 34;
            e.reject();
        });
        w->Action(QStringLiteral("N2"))->trigger();
        QVERIFY(editorShown);
        closeMain(*w);
    }

    void reverseSearchWithASolarTimeCorrectionChartsThePillarsAsked() {
        // A far-western place, true solar time: about three hours behind Beijing.
        TempAppDir dir;
        // Setting 1 corrects to true solar time. 75.9 degrees lies about 44 degrees west of 120,
        // which at 4 minutes a degree is nearly three hours.
        auto w = openMain(dir, QStringLiteral("[set]\nidate=1\n"),
                          U("[winpos]\niProv=34\nsAddress=喀什\nfLong=75.9\nfLat=39.5\n"));
        w->EdtName->setText(U("张三"));
        w->EdtEvent->setText(U("问事"));
        CurRecord.cast.mainLines = "111111";
        CurRecord.cast.changedLines = "111111";
        const std::array<int, 4> wanted{1, 3, 1, 1};  // 甲子 year, 丙寅 month, 甲子 day, 甲子 hour
        // Reads the pillars from the chart engine, so the checks see what is charted and not what
        // was chosen in the search.
        const auto pillarsShown = [&w] {
            const MPillarSet& p = w->ChartEngine->Chart().pillars;
            return std::array<int, 4>{p.year, p.month, p.day, p.hour};
        };

        // From the main menu: the cast is made at once.
        MDateRec found{};
        auto watch = whenShown<TFrmFanTui>([&found](TFrmFanTui& f) {
            choosePillars(f, 0, 0, 2, 0, 0, 0);
            f.Btncha->click();
            found = f.FoundDate;
            f.Btnpai->click();
        });
        {
            MessageRecorder rec(QMessageBox::Ok);
            w->Action(QStringLiteral("N7"))->trigger();
            QVERIFY2(rec.seen.empty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        }
        QVERIFY(w->ChartValid);
        QVERIFY(CurRecord.cast.date == found);
        QCOMPARE(pillarsShown(), wanted);
        // The clock time lies about three hours after the 子 hour it is charted in.
        QVERIFY2(found.hour >= 2 && found.hour <= 4, qPrintable(QString::number(found.hour)));

        // From the cast-time dialog, at the place chosen there.
        CurRecord.cast.date = MDateRec{2024, 3, 5, 14, 25};
        QVERIFY(UpdateCastTime(*w));
        // Charting another date first makes sure the pillars differ, so the later match comes from
        // the search through the dialog.
        w->ApplyCast();
        QVERIFY(pillarsShown() != wanted);
        watch = whenShown<TFrmTime>([](TFrmTime& d) {
            // The inner guard lives only while the outer act runs, which covers the search opened
            // by SpeedButton2 and its acceptance.
            auto inner = whenShown<TFrmFanTui>([](TFrmFanTui& f) {
                choosePillars(f, 0, 0, 2, 0, 0, 0);
                f.Btncha->click();
                f.Btnpai->click();
            });
            d.SpeedButton2->click();
            d.Btnok->click();
        });
        {
            MessageRecorder rec(QMessageBox::Ok);
            w->BtnTime->click();
            QVERIFY2(rec.seen.empty(), qPrintable(rec.texts().join(QLatin1Char('|'))));
        }
        QVERIFY(w->ChartValid);
        QCOMPARE(pillarsShown(), wanted);
        closeMain(*w);
    }

    void aNewCastTimeRedrawsAChartOnScreen() {
        TempAppDir dir;
        auto w = openMain(dir, QStringLiteral("[set]\nidate=0\n"), QStringLiteral("[winpos]\niProv=34\n"));
        w->EdtName->setText(U("张三"));
        w->EdtEvent->setText(U("问事"));
        w->LedtNian->setText(QStringLiteral("1980"));
        CurRecord.cast.mainLines = "111111";
        CurRecord.cast.changedLines = "111111";
        {
            MessageRecorder rec(QMessageBox::Ok);
            w->ApplyCast();
        }
        // The test skips rather than fails when no chart can be made in this environment.
        if (!w->ChartValid) QSKIP("the chart engine cannot chart here");
        QVERIFY(!w->Redt->toPlainText().contains(QStringLiteral("1911")));
        auto watch = whenShown<TFrmTime>([](TFrmTime& d) {
            // Only the year is changed. OK must redraw the chart already on screen with the new
            // year.
            d.Edtyear->setText(QStringLiteral("1911"));
            d.Btnok->click();
        });
        w->BtnTime->click();
        QVERIFY(w->ChartValid);
        QVERIFY(w->Redt->toPlainText().contains(QStringLiteral("1911")));
        closeMain(*w);
    }

    void theCustomPlaceIsKeptBetweenRuns() {
        TempAppDir dir;
        auto w = openMain(dir, QStringLiteral("[set]\nidate=0\n"),
                          QStringLiteral("[winpos]\niProv=0\niCity=0\nsAddress=x\nfLong=119.3\nfLat=26.08\n"));
        // The custom place chosen in the dialog is saved to hxinit.ini under [winpos]. Province
        // 34, the name and 40 45 are stored, the latter as 40 + 45/60 = 40.75.
        auto watch = whenShown<TFrmTime>([](TFrmTime& d) {
            auto inner = whenShown<TFrmCustomAddress>([](TFrmCustomAddress& a) {
                a.EdtAddress->setText(U("我家"));
                a.EdtLong->setText(QStringLiteral("-73 30"));
                a.EdtLat->setText(QStringLiteral("40 45"));
                a.BitBtn1->click();
            });
            choose(d.cbodiZ, 34);
            d.Btnok->click();
        });
        w->BtnTime->click();
        QCOMPARE(QString::fromStdString(CurRecord.cast.place), U("我家"));
        closeMain(*w);
        // The window is closed and destroyed before the file is read.
        w.reset();
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        QCOMPARE(ini.ReadInteger("winpos", "iProv", 0), 34);
        QCOMPARE(QString::fromStdString(ini.ReadString("winpos", "sAddress", "")), U("我家"));
        QVERIFY(qAbs(ini.ReadFloat("winpos", "fLong", 0) + 73.5) < 1e-3);
        QVERIFY(qAbs(ini.ReadFloat("winpos", "fLat", 0) - 40.75) < 1e-3);

        // The next run takes it back as the custom place.
        AppTools->SetPlace("别处", 100.0, 20.0);
        // AppTools is first set to another place. Finding 我家 again shows the new window loads the
        // custom place from hxinit.ini and does not keep the leftover global.
        auto again = std::make_unique<TFrmMain>();
        again->SetNowProvider([] { return kNow; });
        again->show();
        QApplication::processEvents();
        QCOMPARE(QString::fromStdString(AppTools->placeName), U("我家"));
        QVERIFY(qAbs(AppTools->longitude + 73.5f) < 1e-4);
        closeMain(*again);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs the private slots in their
// declared order.
QTEST_MAIN(TestCastTime)
#include "test_casttime.moc"
