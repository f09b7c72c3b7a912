// The time, number, character and three-number casting dialogs: what they
// show, what they refuse (and where the focus goes), what they store.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <array>
#include <memory>

#include "AppTestSupport.h"
#include "calendar/YiDateEx.h"
#include "casting/StrokeLength.h"
#include "casting/TimeCast.h"
#include "casting/ui/FrmGTime.h"
#include "casting/ui/FrmHanZi.h"
#include "casting/ui/FrmNumGua.h"
#include "casting/ui/FrmThreeNum.h"
#include "common/IniFile.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Turns a UTF-8 literal into a QString for the Chinese texts compared below.
QString U(const char* s) { return QString::fromUtf8(s); }

using Clock6 = std::array<int16_t, 6>;

// Computes the expected time information independently of the dialog, passing the same clock for
// both moments. On failure it only logs the error and returns the info as it was left, so the
// comparisons that use it fail instead.
casting::TimeCastInfo infoOf(const Clock6& c, int timegua = 0) {
    MYiDateEx dates;
    const casting::CastClock k{c[0], c[1], c[2], c[3], c[4], c[5]};
    casting::TimeCastInfo info;
    std::string error;
    if (!casting::ComputeTimeCastInfo(dates, k, k, timegua, info, error)) qWarning("%s", error.c_str());
    return info;
}

// The last message box, for the refusal checks.
void expectMessage(const MessageRecorder& rec, const QString& text, const QString& caption,
                   QMessageBox::Icon icon) {
    // Checks only the last recorded box. A null caption skips the caption check, which the
    // three-number and plain-box cases rely on.
    QVERIFY2(!rec.seen.empty(), qPrintable(text));
    QCOMPARE(rec.seen.back().text, text);
    if (!caption.isNull()) QCOMPARE(rec.seen.back().caption, caption);
    QCOMPARE(rec.seen.back().icon, icon);
}

// Types text key by key, as the keyboard would (QTest's own only knows Latin-1).
void typeText(QWidget* w, const QString& text) {
    // Sends a press and a release for each character, with Key_unknown and the character as the
    // event text. This lets the line edit receive Chinese characters. The events go to w itself,
    // not to the focus widget.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

// Each test case builds its own TempAppDir, so settings written by one dialog, such as
// dat/set.ini, do not leak into the next.
class TestTimeNumberDialogs : public QObject {
    Q_OBJECT
private slots:
    // ---- numbers ------------------------------------------------------------------

    void numberDialogShowsItsRecordAndStoresTrimmedNumbers() {
        TempAppDir dir;
        // Starts in one-number mode (mode 0) with moving method 0. The record's two numbers must
        // appear in the boxes.
        NumberCastParams p{0, "2017", "6688", 0};
        TFrmNumGua d(p);
        d.show();
        QCOMPARE(d.windowTitle(), U("报数起卦"));
        QCOMPARE(d.LedtOne->text(), QStringLiteral("2017"));
        QCOMPARE(d.LedtTwo->text(), QStringLiteral("6688"));
        QVERIFY(!d.LedtTwo->isEnabled());  // one number only
        // Choosing button 1 enables the second number box, and button 0 disables it again.
        QTest::mouseClick(d.NumSelGroup->button(1), Qt::LeftButton);
        QVERIFY(d.LedtTwo->isEnabled());
        QTest::mouseClick(d.NumSelGroup->button(0), Qt::LeftButton);
        QVERIFY(!d.LedtTwo->isEnabled());

        // One number: the second is neither checked nor stored.
        d.LedtOne->setText(QStringLiteral("  123 "));
        d.LedtTwo->setText(QStringLiteral("x"));
        d.DongGroup->button(2)->setChecked(true);
        MessageRecorder rec;
        d.BitBtn1->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(p.first, std::string("123"));
        QCOMPARE(p.second, std::string("6688"));
        QCOMPARE(int(p.mode), 0);
        QCOMPARE(int(p.movingMethod), 2);
    }

    void numberDialogRefusals() {
        TempAppDir dir;
        struct Case {
            const char* first;
            int mode;
            const char* second;
            const char* message;
            bool onSecond;
        };
        // The first two rows fail the 2-to-40-digit length rule; the next two fail the digits-only
        // rule. The last two rows use two-number mode and fail on the second box, so the focus
        // moves there.
        const Case cases[] = {
            {"7", 0, "66", "请输入大于或等于0的数字，2位数到40位数。", false},
            {"", 0, "66", "请输入大于或等于0的数字，2位数到40位数。", false},
            {"12a", 0, "66", "应该输入数字！", false},
            {"a", 0, "66", "应该输入数字！", false},  // both faults: the digit message wins
            {"12", 1, "5", "请输入大于或等于0的数字，2位数到40位数。", true},
            {"12", 1, "5-5", "应该输入数字！", true},
        };
        for (const Case& c : cases) {
            NumberCastParams p{0, "2017", "6688", 1};
            TFrmNumGua d(p);
            d.show();
            QApplication::setActiveWindow(&d);
            // click() rather than setChecked, so the group's handler runs and enables the second
            // box for mode 1.
            d.NumSelGroup->button(c.mode)->click();
            d.LedtOne->setText(U(c.first));
            d.LedtTwo->setText(U(c.second));
            MessageRecorder rec;
            d.BitBtn1->click();
            expectMessage(rec, U(c.message), U("错误"), QMessageBox::Critical);
            QVERIFY2(d.isVisible(), c.first);
            QCOMPARE(d.focusWidget(), c.onSecond ? d.LedtTwo : d.LedtOne);
            // Nothing stored but the first number of a pass that got past it.
            QCOMPARE(p.first, std::string(c.onSecond ? c.first : "2017"));
            QCOMPARE(p.second, std::string("6688"));
            QCOMPARE(int(p.mode), 0);
            QCOMPARE(int(p.movingMethod), 1);
        }
    }

    void defaultBoxOfTheNumberDialogWritesItsCode() {
        TempAppDir dir;
        NumberCastParams p{0, "2017", "6688", 0};
        {
            TFrmNumGua d(p);
            d.show();
            QVERIFY(!d.ChkDefault->isChecked());
            QTest::mouseClick(d.ChkDefault, Qt::LeftButton);
        }
        // The check box stores the value 3 under panel/iInvoke, and a new dialog with the same
        // params shows the box checked.
        QCOMPARE(hex::IniFile(dir.path(QStringLiteral("dat/set.ini")).toStdString()).ReadInteger("panel", "iInvoke", 0),
                 3);
        TFrmNumGua again(p);
        again.show();
        QVERIFY(again.ChkDefault->isChecked());
    }

    // ---- characters -----------------------------------------------------------------

    void characterDialogStoresLinesStyleAndMethod() {
        TempAppDir dir;
        HanZiCastParams p;
        TFrmHanZiGua d(p);
        d.show();
        QCOMPARE(d.windowTitle(), U("汉字起卦"));
        // Fresh params show the preset texts 预测 and 运气, with stroke style button 0 selected.
        QCOMPARE(d.LedtOne->text(), U("预测"));
        QCOMPARE(d.LedtTwo->text(), U("运气"));
        QVERIFY(d.FanJianGroup->button(0)->isChecked());
        d.NumSelGroup->button(1)->click();
        // The padded first line is stored trimmed as "天地". Button 1 of DongGroup and of
        // FanJianGroup become movingMethod 1 and strokeStyle 1.
        d.LedtOne->setText(U(" 天地 "));
        d.LedtTwo->setText(U("事业顺利"));
        d.DongGroup->button(1)->setChecked(true);
        d.FanJianGroup->button(1)->setChecked(true);
        MessageRecorder rec;
        d.BitBtn1->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(p.first, std::string("天地"));
        QCOMPARE(p.second, std::string("事业顺利"));
        QCOMPARE(int(p.mode), 1);
        QCOMPARE(int(p.movingMethod), 1);
        QCOMPARE(int(p.strokeStyle), 1);
    }

    void characterDialogRefusals() {
        TempAppDir dir;
        struct Case {
            const char* first;
            int mode;
            const char* second;
            const char* message;
            bool onSecond;
        };
        // The first three rows fail the two-character rule, even though "ab" has two letters. The
        // 가 and 。 rows name the character whose stroke count is missing. The last two rows fail on
        // the second line in two-line mode.
        const Case cases[] = {
            {"预", 0, "运气", "请输入至少两个汉字！", false},
            {"ab", 0, "运气", "请输入至少两个汉字！", false},      // two ASCII bytes are not two characters
            {"预a", 0, "运气", "请输入至少两个汉字！", false},     // an odd width
            {"预가", 0, "运气", "找不到 가 这个汉字的笔画数！", false},  // no stroke count
            {"预测", 1, "气", "请输入至少两个汉字！", true},
            {"预测", 1, "。。", "找不到 。 这个汉字的笔画数！", true},
        };
        for (const Case& c : cases) {
            HanZiCastParams p;
            TFrmHanZiGua d(p);
            d.show();
            QApplication::setActiveWindow(&d);
            d.NumSelGroup->button(c.mode)->click();
            d.LedtOne->setText(U(c.first));
            d.LedtTwo->setText(U(c.second));
            MessageRecorder rec;
            d.BitBtn1->click();
            expectMessage(rec, U(c.message), U("错误"), QMessageBox::Critical);
            QVERIFY2(d.isVisible(), c.first);
            QCOMPARE(d.focusWidget(), c.onSecond ? d.LedtTwo : d.LedtOne);
            // On every refusal the mode and the second line stay at their defaults; nothing is
            // stored.
            QCOMPARE(int(p.mode), 0);
            QCOMPARE(p.second, std::string("运气"));
        }
    }

    void characterLinesAreLimitedToFortyColumns() {
        TempAppDir dir;
        HanZiCastParams p;
        TFrmHanZiGua d(p);
        d.show();
        QApplication::setActiveWindow(&d);
        // Emptied and focused so that the typed characters start from nothing.
        d.LedtOne->clear();
        d.LedtOne->setFocus();
        // Only the first 20 of the 22 typed characters are kept. A further single letter "a" is
        // also refused once those 20 are in.
        typeText(d.LedtOne, U("天地人和天地人和天地人和天地人和天地人和天地人"));  // 22 characters
        QCOMPARE(d.LedtOne->text().size(), 20);
        typeText(d.LedtOne, QStringLiteral("a"));
        QCOMPARE(d.LedtOne->text().size(), 20);
    }

    // ---- three numbers --------------------------------------------------------------

    void threeNumbersGiveTrigramsAndLine() {
        TempAppDir dir;
        ThreeNumParams p;
        TFrmThreeNum d(p);
        d.show();
        QCOMPARE(d.windowTitle(), U("三数或三字起卦"));
        // The three boxes start at 1, 2 and 3 and offer the values 1 to 99.
        QCOMPARE(d.CboOne->currentText(), QStringLiteral("1"));
        QCOMPARE(d.CboThree->currentText(), QStringLiteral("3"));
        QCOMPARE(d.CboOne->count(), 99);
        QCOMPARE(d.CboOne->itemText(98), QStringLiteral("99"));
        d.CboOne->setEditText(QStringLiteral("7"));
        // The leading space is trimmed, so the stored inputs read "7", "8", "6".
        d.CboTwo->setEditText(QStringLiteral(" 8"));
        d.CboThree->setEditText(QStringLiteral("6"));
        MessageRecorder rec;
        d.BitBtn1->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.MainLines, std::string("322222"));  // 艮 over 坤, line 6
        QCOMPARE(d.ChangedLines, std::string("222222"));
        QCOMPARE(p.inputs, (std::array<std::string, 3>{"7", "8", "6"}));
        // Kind 1 marks three numbers; the three-characters test below gets kind 0.
        QCOMPARE(int(p.kind), 1);
        QCOMPARE(casting::ThreeNumbersText(p), std::string("数字：7、8、6"));
    }

    void threeCharactersCountTheirStrokes() {
        TempAppDir dir;
        ThreeNumParams p;
        TFrmThreeNum d(p);
        d.show();
        d.CboOne->setEditText(U("事"));
        d.CboTwo->setEditText(U("亊"));
        d.CboThree->setEditText(U("亊"));
        // Button 1 of StyleGroup becomes strokeStyle 1, which decides which stroke counts are used
        // for the characters.
        d.StyleGroup->button(1)->setChecked(true);  // simplified
        MessageRecorder rec;
        d.BitBtn1->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(int(p.kind), 0);
        QCOMPARE(int(p.strokeStyle), 1);
        // 事 8 -> 坤, 亊 7 -> 艮, 7 -> line 1.
        QCOMPARE(d.MainLines, std::string("222124"));
        // The summary text lists each character with the stroke count that was used.
        QCOMPARE(casting::ThreeNumbersText(p), std::string("汉字：事(8)、亊(7)、亊(7)"));
    }

    void threeNumberRefusals() {
        TempAppDir dir;
        struct Case {
            const char* a;
            const char* b;
            const char* c;
            const char* message;
            int focus;  // box that takes the focus, -1 none asked
        };
        // A blank entry (the " " row) counts as empty. The focus then goes to the first empty box
        // (index 0 to 2); -1 rows do not check the focus.
        const Case cases[] = {
            {"", "2", "3", "请输入起卦数字或者汉字！", 0},
            {"1", " ", "3", "请输入起卦数字或者汉字！", 1},
            {"1", "2", "", "请输入起卦数字或者汉字！", 2},
            {"1", "2", "好", "请输入三个数字，或者三个汉字，不能数字、汉字混杂！", -1},
            {"0", "2", "3", "请输入大于0的数字！", -1},
            {"好", "가", "好", "找不到这个字的笔画：가", -1},
        };
        for (const Case& c : cases) {
            ThreeNumParams p;
            TFrmThreeNum d(p);
            d.show();
            QApplication::setActiveWindow(&d);
            d.CboOne->setEditText(U(c.a));
            d.CboTwo->setEditText(U(c.b));
            d.CboThree->setEditText(U(c.c));
            MessageRecorder rec;
            d.BitBtn1->click();
            // These boxes are checked only by text and NoIcon; a null caption skips the caption
            // check.
            expectMessage(rec, U(c.message), QString(), QMessageBox::NoIcon);
            QVERIFY2(d.isVisible(), c.message);
            if (c.focus >= 0) {
                const std::array<QComboBox*, 3> boxes{d.CboOne, d.CboTwo, d.CboThree};
                // The combo boxes are checked with hasFocus, one per focus index.
                QVERIFY(boxes[static_cast<size_t>(c.focus)]->hasFocus());
            }
        }
    }

    // ---- time ------------------------------------------------------------------------

    void timeStyleTwoAtNoon() {
        TempAppDir dir;
        TimeCastParams p;
        // Date style 2 is shown in the combo box as 时分.
        p.dateStyle = 2;
        const Clock6 noon{2024, 5, 17, 12, 0, 9};
        TFrmGTime d(p, noon, noon);
        d.show();
        QCOMPARE(d.windowTitle(), U("时间起卦法"));
        QCOMPARE(d.CboDateStyle->currentText(), U("时分"));
        // By default nothing is added, so both input boxes for the added character and number stay
        // disabled.
        QVERIFY(d.Rdonoadd->isChecked());
        QVERIFY(!d.ledthz->isEnabled() && !d.ledtnum->isEnabled());
        // The hint shown must equal the one computed independently by infoOf for the same clock.
        QCOMPARE(d.StxtHint->text().toStdString(), infoOf(noon).hint);
        QVERIFY(d.StxtHint->text().startsWith(U("公:2024-5-17_12:0:9，农:甲辰年")));
        MessageRecorder rec;
        d.Btnok->click();
        QVERIFY(rec.seen.empty());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.Lifetime);
        QCOMPARE(d.MainLines, std::string("421222"));  // 震 over 坤, line 6
        QCOMPARE(d.ChangedLines, std::string("121222"));
        // OK stores the shown hint text, the date style and the added kind 0.
        QCOMPARE(p.hintText, d.StxtHint->text().toStdString());
        QCOMPARE(int(p.dateStyle), 2);
        QCOMPARE(int(p.addedKind), 0);
    }

    void addedCharacterAndNumber() {
        TempAppDir dir;
        const Clock6 t{2023, 9, 1, 8, 30, 0};
        const casting::TimeCastInfo info = infoOf(t);
        // The expected added value for a character is its stroke count from MStrokeLength with the
        // second argument false. The number 12 adds 12, and kind 0 adds 0.
        const MStrokeLength strokes;
        struct Case {
            int kind;
            const char* text;
            int added;
        };
        const Case cases[] = {{1, "爻", strokes.GetStrokes(std::string_view("爻"), false)}, {2, "12", 12}, {0, "", 0}};
        for (const Case& c : cases) {
            TimeCastParams p;
            TFrmGTime d(p, t, t);
            d.show();
            d.AddGroup->button(c.kind)->click();
            // click() runs the group's handler, which enables only the box that matches the kind.
            QCOMPARE(d.ledthz->isEnabled(), c.kind == 1);
            QCOMPARE(d.ledtnum->isEnabled(), c.kind == 2);
            (c.kind == 1 ? d.ledthz : d.ledtnum)->setText(U(c.text));
            MessageRecorder rec;
            d.Btnok->click();
            QVERIFY(rec.seen.empty());
            std::string m, ch;
            // The expected lines come from TimeCastLines with the same info and added value, not
            // from fixed strings.
            casting::TimeCastLines(info, 0, c.added, m, ch);
            QCOMPARE(d.MainLines, m);
            QCOMPARE(d.ChangedLines, ch);
            QCOMPARE(int(p.addedKind), c.kind);
            QCOMPARE(p.addedText, std::string(c.text));
            // Shown again, the dialog starts from what was stored.
            TFrmGTime again(p, t, t);
            QCOMPARE(again.AddGroup->checkedId(), c.kind);
            if (c.kind) QCOMPARE((c.kind == 1 ? again.ledthz : again.ledtnum)->text(), U(c.text));
        }
    }

    void addedInputRefusals() {
        TempAppDir dir;
        const Clock6 t{2023, 9, 1, 8, 30, 0};
        struct Case {
            int kind;
            const char* text;
            const char* message;
            const char* caption;  // null: the plain message box
            QMessageBox::Icon icon;
            bool emptied;
        };
        // Number rows empty the box. Plain-box character rows keep the text. The 无效 rows empty it.
        // The not-found row keeps the character and uses an Information box.
        const Case cases[] = {
            {2, "0", "请输入1至999之间的数", nullptr, QMessageBox::NoIcon, true},
            {2, "abc", "请输入1至999之间的数", nullptr, QMessageBox::NoIcon, true},
            {1, "a", "请输入一个汉字。", nullptr, QMessageBox::NoIcon, false},
            {1, "", "请输入一个汉字。", nullptr, QMessageBox::NoIcon, false},
            {1, "ab", "请输入一个汉字。", "无效", QMessageBox::Critical, true},
            {1, "가", "请输入一个汉字。", "无效", QMessageBox::Critical, true},  // no double-byte form
            {1, "。", "找不到“。”这个汉字的笔划", "找不到", QMessageBox::Information, false},
        };
        for (const Case& c : cases) {
            TimeCastParams p;
            TFrmGTime d(p, t, t);
            d.show();
            QApplication::setActiveWindow(&d);
            d.AddGroup->button(c.kind)->click();
            QLineEdit* edit = c.kind == 1 ? d.ledthz : d.ledtnum;
            edit->setText(U(c.text));
            MessageRecorder rec;
            d.Btnok->click();
            expectMessage(rec, U(c.message), c.caption ? U(c.caption) : QString(), c.icon);
            QVERIFY2(d.isVisible(), c.text);
            QCOMPARE(edit->text(), c.emptied ? QString() : U(c.text));
            QCOMPARE(d.focusWidget(), edit);
            // Refusals store nothing: addedKind stays 0 and no hint text is written.
            QCOMPARE(int(p.addedKind), 0);  // nothing saved
            QVERIFY(p.hintText.empty());
        }
    }

    void lifetimeByStemOrBranch() {
        TempAppDir dir;
        const Clock6 t{1986, 7, 20, 23, 40, 0};  // hour 23: the next lunar day
        const casting::TimeCastInfo info = infoOf(t);
        // Base 0 comes from RdoGan and base 1 from RdoZhi. Each is compared with LifetimeCastLines
        // using the same base.
        for (int base : {0, 1}) {
            TimeCastParams p;
            TFrmGTime d(p, t, t);
            d.show();
            d.PageControl1->setCurrentIndex(1);
            (base == 0 ? d.RdoGan : d.RdoZhi)->setChecked(true);
            d.BitBtn1->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(d.Lifetime);
            std::string m, ch;
            casting::LifetimeCastLines(info, base, m, ch);
            QCOMPARE(d.MainLines, m);
            QCOMPARE(d.ChangedLines, ch);
            QCOMPARE(int(p.lifetimeBase), base);
        }
    }

    void monthByTermOrLunarMonth() {
        // 2024-02-06: after 立春, before the lunar new year.
        const Clock6 t{2024, 2, 6, 10, 0, 0};
        // A new TempAppDir in each pass, so each dialog reads only the timegua value written for
        // that pass.
        for (int timegua : {0, 1}) {
            TempAppDir dir;
            dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\ntimegua=%1\n").arg(timegua));
            TimeCastParams p;
            TFrmGTime d(p, t, t);
            d.show();
            // The same date is shown as month 1 with timegua 0 and as month 12 with timegua 1,
            // both on day 27.
            QVERIFY2(d.StxtHint->text().contains(timegua == 0 ? U("甲辰年1月27日") : U("甲辰年12月27日")),
                     qPrintable(d.StxtHint->text()));
            QCOMPARE(d.Info.month, timegua == 0 ? 1 : 12);
        }
    }

    void aTimeOutOfRangeIsNotCast() {
        TempAppDir dir;
        const Clock6 t{9999, 12, 31, 23, 10, 0};  // the next day lies beyond the calendar
        TimeCastParams p;
        TFrmGTime d(p, t, t);
        d.show();
        // Both the time OK button and the lifetime OK button must refuse with one error box, keep
        // the dialog open and produce no lines.
        for (QPushButton* b : {d.Btnok, d.BitBtn1}) {
            MessageRecorder rec;
            b->click();
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen.back().caption, U("错误"));
            QVERIFY(d.isVisible());
            QVERIFY(d.MainLines.empty());
        }
        // Neither refusal writes the hint text into the params.
        QVERIFY(p.hintText.empty());
    }
};

QTEST_MAIN(TestTimeNumberDialogs)
#include "test_timenumber_dialogs.moc"
