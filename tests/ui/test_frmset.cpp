/*
 * Exercises the settings dialog TFrmSet through its widgets. Each case creates a TempAppDir and
 * sometimes writes dat/set.ini or dat/tips.ini into it. It then opens the dialog with openSet,
 * which fixes the font-size recommendation, and presses buttons while a MessageRecorder answers
 * and records any message box. After a save, the test reads set.ini back with hex::IniFile to
 * check values, key order and defaults. Cancel, the start-window button and the click checkbox are
 * checked to leave set.ini unwritten, and the static OffsetFromText is tested on its own without a
 * dialog.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "app/FrmSet.h"
#include "common/IniFile.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// The expected texts are Chinese UTF-8 literals, so they are decoded explicitly rather than
// through QString's Latin-1 or locale paths.
QString U(const char* s) { return QString::fromUtf8(s); }

// The dialog already shows stored values when this returns, so tests build the TempAppDir and
// write any ini before calling it. The lambda captures the recommendation by value because it
// outlives this call.
std::unique_ptr<TFrmSet> openSet(int recommendation = 0) {
    auto d = std::make_unique<TFrmSet>();
    d->Recommend = [recommendation] { return recommendation; };
    d->show();
    return d;
}

// Collects the visible item texts in order, so the font-offset list can be compared or filtered as
// a whole.
QStringList items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

}  // namespace

class TestFrmSet : public QObject {
    Q_OBJECT
private slots:
    // Stored codes map onto widgets: qiangua=1 checks button id 1, idate=2 selects "地方时" and
    // fastGua_Style=2 selects "时间起卦". Saving must confirm with one message, close the dialog as
    // Accepted and write the same numbers back, while the unrelated [panel] section survives the
    // rewrite.
    void showsTheStoredSettingsAndSavesThemInOrder() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/set.ini"),
                  QStringLiteral("[set]\nqiangua=1\nnagan=1\ntimegua=1\nidate=2\nileft=7\nfushen=1\nbClick=0\n"
                                 "bAnDong=0\nbKongLine=0\niFontSizeVar=-2\nbChangeMenuSize=1\nfastGua_Style=2\n"
                                 "[panel]\niInvoke=3\n"));
        auto d = openSet();
        QCOMPARE(d->windowTitle(), U("排盘设置"));
        QCOMPARE(d->QianGuaGroup->checkedId(), 1);
        QCOMPARE(d->TimeGuaGroup->checkedId(), 1);
        QVERIFY(d->ChkNaGan->isChecked());
        QVERIFY(d->ChkFuShen->isChecked());
        QVERIFY(!d->ChkClick->isChecked());
        QVERIFY(!d->ChkAnDong->isChecked());
        QVERIFY(!d->ChkKongLine->isChecked());
        QCOMPARE(d->CboTime->currentText(), U("地方时"));
        QCOMPARE(d->EdtLeft->text(), QStringLiteral("7"));
        QCOMPARE(d->CboUiSize->currentText(), QStringLiteral("-2"));
        QVERIFY(d->ChkMenuSize->isChecked());
        QCOMPARE(d->CboFastGua->currentText(), U("时间起卦"));

        // Ok answers the save confirmation; texts() lists every box shown during the click.
        MessageRecorder rec(QMessageBox::Ok);
        d->BtnSet->click();
        QCOMPARE(rec.texts(), QStringList{U("已经保存软件设置，请重新起卦排盘才能看到改变！")});
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        const hex::IniFile ini(dir.path(QStringLiteral("dat/set.ini")).toStdString());
        QCOMPARE(ini.ReadInteger("set", "qiangua", 0), 1);
        QCOMPARE(ini.ReadInteger("set", "idate", 0), 2);
        QCOMPARE(ini.ReadInteger("set", "ileft", 0), 7);
        QCOMPARE(ini.ReadInteger("set", "iFontSizeVar", 0), -2);
        QCOMPARE(ini.ReadBool("set", "bClick", true), false);
        QCOMPARE(ini.ReadInteger("set", "fastGua_Style", 0), 2);
        QCOMPARE(ini.ReadInteger("panel", "iInvoke", 0), 3);  // not the dialog's key
    }

    // With no set.ini the dialog falls back to margin 0, the three click-related boxes on and
    // random casting. Saving then writes all twelve keys, booleans as "1" or "0", and
    // fastGua_Style as 1.
    void aFreshFileGetsEveryKeyWithItsDefault() {
        TempAppDir dir;
        auto d = openSet();
        QCOMPARE(d->EdtLeft->text(), QStringLiteral("0"));
        QVERIFY(d->ChkClick->isChecked() && d->ChkAnDong->isChecked() && d->ChkKongLine->isChecked());
        QCOMPARE(d->CboFastGua->currentText(), U("随机起卦"));
        MessageRecorder rec(QMessageBox::Ok);
        d->BtnSet->click();
        const hex::IniFile ini(dir.path(QStringLiteral("dat/set.ini")).toStdString());
        const std::vector<std::string> order{"ileft",  "qiangua", "nagan",     "timegua",
                                             "idate",  "fushen",  "bClick",    "bAnDong",
                                             "bKongLine", "iFontSizeVar", "bChangeMenuSize", "fastGua_Style"};
        // ReadSection returns keys in file order, so this pins the order in which the dialog
        // writes them, not just their presence.
        QCOMPARE(ini.ReadSection("set"), order);
        QCOMPARE(ini.ReadString("set", "bClick", ""), std::string("1"));
        QCOMPARE(ini.ReadString("set", "nagan", ""), std::string("0"));
        QCOMPARE(ini.ReadInteger("set", "fastGua_Style", 0), 1);
    }

    // Empty, non-numeric and negative margins are refused; 0 and 999 are the accepted ends quoted
    // by the error text.
    void marginMustBeANonNegativeInteger_data() {
        QTest::addColumn<QString>("margin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a number") << QStringLiteral("x") << false;
        QTest::newRow("negative") << QStringLiteral("-5") << false;
        QTest::newRow("zero") << QStringLiteral("0") << true;
        QTest::newRow("largest") << QStringLiteral("999") << true;
    }
    void marginMustBeANonNegativeInteger() {
        QFETCH(QString, margin);
        QFETCH(bool, accepted);
        TempAppDir dir;
        auto d = openSet();
        // Focus only moves in an active window, so the rejected case could not prove the dialog
        // refocused the margin field without this wait and the move to BtnCancel.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        d->EdtLeft->setText(margin);
        d->BtnCancel->setFocus();
        MessageRecorder rec(QMessageBox::Ok);
        d->BtnSet->click();
        if (accepted) {
            QVERIFY(!d->isVisible());
            const hex::IniFile ini(dir.path(QStringLiteral("dat/set.ini")).toStdString());
            QCOMPARE(ini.ReadInteger("set", "ileft", -1), margin.toInt());
        } else {
            // A refused margin shows one message with the product caption, keeps the dialog open,
            // puts focus back in EdtLeft and writes no file at all.
            QCOMPARE(rec.texts(), QStringList{U("文本左边距离在0-999")});
            QCOMPARE(rec.seen[0].caption, U("Brennic六爻 3.9 "));
            QVERIFY(d->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->EdtLeft));
            QVERIFY(!dir.exists(QStringLiteral("dat/set.ini")));
        }
    }

    // The recommendation is the only entry suffixed "(推荐)", with 0 also carrying "(默认)". The
    // selection follows the stored value, so with -4 recommended and 1 stored "+1" is selected.
    // Values outside the preset list, 12 or 15, are appended, which is why the size check allows
    // up to two extra entries.
    void fontOffsetListMarksTheRecommendation_data() {
        QTest::addColumn<int>("recommended");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("selected");
        QTest::newRow("+3 stored and recommended") << 3 << 3 << U("+3(推荐)") << U("+3(推荐)");
        QTest::newRow("0 recommended") << 0 << 0 << U("0(默认)(推荐)") << U("0(默认)(推荐)");
        QTest::newRow("-4 recommended") << -4 << 1 << U("-4(推荐)") << U("+1");
        QTest::newRow("12 recommended is appended") << 12 << 12 << U("12(推荐)") << U("12(推荐)");
        QTest::newRow("15 stored is appended") << 0 << 15 << U("0(默认)(推荐)") << U("15");
    }
    void fontOffsetListMarksTheRecommendation() {
        QFETCH(int, recommended);
        QFETCH(int, stored);
        QFETCH(QString, marked);
        QFETCH(QString, selected);
        TempAppDir dir;
        dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\niFontSizeVar=%1\n").arg(stored));
        auto d = openSet(recommended);
        const QStringList list = items(d->CboUiSize);
        QCOMPARE(list.mid(0, 3), (QStringList{QStringLiteral("+10"), QStringLiteral("+9"), QStringLiteral("+8")}));
        // Filtering on the suffix must yield exactly one entry, so no second item is marked.
        QCOMPARE(list.filter(U("(推荐)")), QStringList{marked});
        QVERIFY(list.indexOf(marked) >= 0);
        QCOMPARE(d->CboUiSize->currentText(), selected);
        QVERIFY(list.size() >= 21 && list.size() <= 23);

        MessageRecorder rec(QMessageBox::Ok);
        d->BtnSet->click();
        const hex::IniFile ini(dir.path(QStringLiteral("dat/set.ini")).toStdString());
        // Saving unchanged must strip any suffix and write back the plain stored number, for
        // example "+3(推荐)" as 3.
        QCOMPARE(ini.ReadInteger("set", "iFontSizeVar", -99), stored);
    }

    // OffsetFromText parses only the text before the first '(', so "(推荐)" leaves an empty prefix
    // and, like "abc", yields 0.
    void offsetTextReadsUpToTheParenthesis_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("recommended") << U("+3(推荐)") << 3;
        QTest::newRow("default recommended") << U("0(默认)(推荐)") << 0;
        QTest::newRow("negative") << QStringLiteral("-10") << -10;
        QTest::newRow("typed") << QStringLiteral("15") << 15;
        QTest::newRow("parenthesis first") << U("(推荐)") << 0;
        QTest::newRow("not a number") << QStringLiteral("abc") << 0;
    }
    void offsetTextReadsUpToTheParenthesis() {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(TFrmSet::OffsetFromText(text), value);
    }

    // A value typed into the editable combo, not present in the list, is saved as typed.
    void typedOffsetIsSaved() {
        TempAppDir dir;
        auto d = openSet();
        d->CboUiSize->setEditText(QStringLiteral("-12"));
        MessageRecorder rec(QMessageBox::Ok);
        d->BtnSet->click();
        const hex::IniFile ini(dir.path(QStringLiteral("dat/set.ini")).toStdString());
        QCOMPARE(ini.ReadInteger("set", "iFontSizeVar", 0), -12);
    }

    // The recorder gets no answer because Cancel must not show any box; the checkbox change is
    // dropped and set.ini never appears.
    void cancelWritesNothing() {
        TempAppDir dir;
        auto d = openSet();
        d->ChkNaGan->setChecked(true);
        MessageRecorder rec;
        d->BtnCancel->click();
        QVERIFY(!d->isVisible());
        QVERIFY(rec.seen.empty());
        QVERIFY(!dir.exists(QStringLiteral("dat/set.ini")));
    }

    // Button1 rewrites only hide to "0" in tips.ini, keeping index and the [text] section, and
    // leaves the dialog open without touching set.ini.
    void startWindowButtonSwitchesTipsBackOn() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/tips.ini"), U("[set]\nhide=1\nindex=4\n[text]\na=一\n"));
        auto d = openSet();
        MessageRecorder rec(QMessageBox::Ok);
        d->Button1->click();
        QCOMPARE(rec.texts(), QStringList{U("重启软件，就可以看到启动窗口了！")});
        const hex::IniFile tips(dir.path(QStringLiteral("dat/tips.ini")).toStdString());
        QCOMPARE(tips.ReadString("set", "hide", ""), std::string("0"));
        QCOMPARE(tips.ReadInteger("set", "index", 0), 4);
        QVERIFY(d->isVisible());
        QVERIFY(!dir.exists(QStringLiteral("dat/set.ini")));
    }

    // Only unticking warns; ticking again is silent, and neither toggle saves anything.
    void untickingClickWarnsOnce() {
        TempAppDir dir;
        auto d = openSet();
        MessageRecorder rec(QMessageBox::Ok);
        d->ChkClick->click();  // off
        d->ChkClick->click();  // on again
        QCOMPARE(rec.texts(),
                 QStringList{U("取消“点击换盘”，点击六爻图形盘将不会显示关系线、五行色、旺衰色等！")});
        QVERIFY(!dir.exists(QStringLiteral("dat/set.ini")));
    }

    // The dialog keeps a 14-pixel font and marks itself with hexUiFontOwn rather than taking the
    // scaled interface size.
    void dialogKeepsTheSystemInterfaceSize() {
        TempAppDir dir;
        auto d = openSet();
        QCOMPARE(d->font().pixelSize(), 14);
        QCOMPARE(d->property("hexUiFontOwn").toBool(), true);
    }
};

// QTEST_MAIN supplies main() with a QApplication, and the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestFrmSet)
#include "test_frmset.moc"
