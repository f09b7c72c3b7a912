/*
 * Qt Test suite for the main window. Each test opens the window inside a temporary application
 * folder, checks its widgets, menus, startup values and the way settings files are read and
 * written back, then closes it. The global objects are created once in initTestCase and freed in
 * cleanupTestCase, and a log checks the order of both steps. Most tests follow the same order:
 * make a TempAppDir, optionally write dat/hxinit.ini or other files into it, open the window,
 * inspect it, close it with CloseMain, then reread the ini file to see what closing saved. Message
 * boxes are answered through MessageRecorder, whose recorded captions, icons and texts the tests
 * compare.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "app/FrmSet.h"
#include "calendar/AppSpace.h"
#include "common/IniFile.h"
#include "ui/UiFont.h"

using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

// Short helper that turns UTF-8 source literals, which hold the Chinese captions, into QStrings.
QString U(const char* s) { return QString::fromUtf8(s); }


using testsupport::CloseMain;
using testsupport::OpenMain;

// Captions of a menu's entries, "-" for a separator, sub-menus with their title.
QStringList captions(const QMenu* m) {
    QStringList out;
    // The result is compared against lists split on spaces or bars, so a "-" in those lists stands
    // for a separator.
    for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Builds ini text with a [winpos] section holding the given lines, followed by any further
// sections. For example, hxinit("state=0", "[tree]\nsort=0\n") gives
// "[winpos]\nstate=0\n[tree]\nsort=0\n". The newline after winpos keeps the next section header on
// a line of its own.
QString hxinit(const QString& winpos, const QString& more = {}) {
    return QStringLiteral("[winpos]\n") + winpos + QStringLiteral("\n") + more;
}

}  // namespace

// Test slots run in declaration order inside one application, sharing the global objects and
// CurRecord. Each test therefore sets up the files it needs in a fresh TempAppDir rather than
// relying on an earlier test.
class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    // Creates the globals once for the whole suite. The log must list the five creations in
    // exactly this order, and each global pointer must be set afterwards.
    void initTestCase() {
        InitGlobalObjects();
        QCOMPARE(GlobalObjectsLog(), (std::vector<std::string>{"+MRecordBase", "+MStrokeLength", "+MUiFont",
                                                                "+MAppTools", "+MScriptManage"}));
        QVERIFY(RecordBase != nullptr);
        QVERIFY(StrokeLength != nullptr);
        QVERIFY(UiFont != nullptr);
        QVERIFY(AppTools != nullptr);
        QVERIFY(ScriptManage != nullptr);
    }

    // Freeing reverses the creation order: the log shows the five "+" entries followed by the "-"
    // entries, last created first. Every global pointer must then be null again.
    void cleanupTestCase() {
        FreeGlobalObjects();
        QCOMPARE(GlobalObjectsLog(),
                 (std::vector<std::string>{"+MRecordBase", "+MStrokeLength", "+MUiFont", "+MAppTools",
                                           "+MScriptManage", "-MScriptManage", "-MAppTools", "-MUiFont",
                                           "-MStrokeLength", "-MRecordBase"}));
        QVERIFY(RecordBase == nullptr);
        QVERIFY(StrokeLength == nullptr);
        QVERIFY(UiFont == nullptr);
        QVERIFY(AppTools == nullptr);
        QVERIFY(ScriptManage == nullptr);
    }

    void fontNamesOfTheOriginalMapToInstalledFonts() {
        // QFontInfo reports the family the font database actually resolved, so these checks fail
        // on a machine lacking these CJK fonts or the matching substitution.
        QCOMPARE(QFontInfo(QFont(U("宋体"))).family(), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(QFontInfo(QFont(U("黑体"))).family(), QStringLiteral("Noto Sans CJK SC"));
    }

    void showsEveryPartOfTheLayout() {
        TempAppDir dir;
        auto w = OpenMain();
        // Waits until the window is exposed, so that the geometry and the deferred introduction
        // text checked below have had a chance to appear.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->windowTitle(), U("Brennic六爻 3.9 "));

        // Each listed object name must exist as a child widget; the name doubles as the failure
        // message.
        for (const char* name : {"PanLeft", "Tree", "BtnSearchBaZi", "Splitter1", "PanelMain", "PageMain",
                                 "Img", "Redt", "SplitterDuan", "PanBelow", "RedtPingYu", "RdoPanStyle",
                                 "PanRight", "PanInput", "BtoNewGua", "EdtName", "LedtNian", "EdtEvent",
                                 "CboYong", "SbtoSave", "BtoFastGua", "BtnTime", "BtnGuaStyle", "BtnBuGua",
                                 "MeoDec"})
            QVERIFY2(w->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);

        auto* pages = w->findChild<QTabWidget*>(QStringLiteral("PageMain"));
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), U("六爻梅花"));
        QCOMPARE(pages->tabText(1), U("解卦分析"));
        QCOMPARE(pages->tabText(2), U("解释程序"));
        // The analysis tab, index 1, is the one shown at start, not the first tab.
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(pages->widget(0)->isAncestorOf(w->Img));
        QVERIFY(pages->widget(1)->isAncestorOf(w->Redt));
        // The introduction follows the first frame.
        QTRY_COMPARE(w->Redt->toPlainText(), TFrmMain::IntroductionText());
        QCOMPARE(w->RedtPingYu->toPlainText(), U("输入自己的评语:"));
        QVERIFY(w->PanInput->isAncestorOf(w->BtnGuaStyle));
        QVERIFY(w->PanRight->isAncestorOf(w->MeoDec));
        QVERIFY(w->PanBelow->isAncestorOf(w->RdoPanStyle));

        QCOMPARE(w->EdtName->text(), U("某人"));
        // 20 columns: twenty letters or ten Chinese characters.
        QCOMPARE(w->EdtName->maxLength(), 20);
        QVERIFY(w->EdtName->validator());
        QCOMPARE(w->LedtNian->text(), QStringLiteral("1978"));
        QCOMPARE(w->LedtNian->maxLength(), 5);  // "-4713", and "10000" to be refused with the range
        QCOMPARE(w->EdtEvent->text(), U("要问的事情"));
        QCOMPARE(w->EdtEvent->maxLength(), 100);
        QCOMPARE(w->BtnBuGua->toolTip(), U("按参数重新分析卦"));
        // 250 is the width at the default interface scale; the offset test at the end expects more
        // than this.
        QCOMPARE(w->PanRight->width(), 250);

        QStringList rows;
        for (int i = 0; i < w->CboYong->count(); ++i) rows << w->CboYong->itemText(i);
        // The order of these rows is fixed, and the first row is selected at start.
        QCOMPARE(rows, U("兄弟爻 子孙爻 妻财爻 官鬼爻 父母爻 世爻 应爻 初爻 二爻 三爻 四爻 五爻 上爻").split(' '));
        QCOMPARE(w->CboYong->currentIndex(), 0);

        // The analysis buttons: three rows of four in reading order, Tags 1..12.
        const QStringList topics = U("解释 阴宅 官讼 失物 财运 生意 住宅 疾病 婚姻 考学 天气 行人").split(' ');
        const QStringList names = QStringLiteral(
            "SpeedButton2 SpeedButton1 BtoGuanSong SbtoShiWu SbtoCaiYun SbtoShengYi SbtoFangWu "
            "SbtoJiBing SbtoHunYun SbtoKaoXue SbtoTianQi SbtoXingRen").split(' ');
        // Worked example for i = 5, the second button of the second row: its x must exceed that of
        // button 4, its y must equal button 4's, its y must exceed that of button 1, and its Tag
        // must be 6.
        for (int i = 0; i < 12; ++i) {
            auto* b = w->findChild<QToolButton*>(names[i]);
            QVERIFY2(b, qPrintable(names[i]));
            QCOMPARE(b->text(), topics[i]);
            QCOMPARE(b->property("Tag").toInt(), i + 1);
            QCOMPARE(b->size(), QSize(55, 30));
            // i % 4 is nonzero for every button except the first one in its row, so only those are
            // compared with their left neighbour.
            if (i % 4) QVERIFY(b->x() > w->AnalysisButtons[i - 1]->x());
            if (i % 4) QCOMPARE(b->y(), w->AnalysisButtons[i - 1]->y());
            if (i >= 4) QVERIFY(b->y() > w->AnalysisButtons[i - 4]->y());
        }
        CloseMain(*w);
    }

    // A paste into a field held to a display width keeps what fits, cut
    // after a whole character, where the paste went in.
    void pastingKeepsWhatFits_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        // EdtName holds 20 columns, with a Chinese character taking two. Ten characters fill it,
        // so 甲 is dropped. Nineteen letters leave one column, too few for 国, so nothing is added.
        QTest::newRow("eleven characters") << QString() << 0 << U("一二三四五六七八九十甲") << U("一二三四五六七八九十");
        QTest::newRow("a character over the last column") << U("abcdefghijklmnopqrs") << 19 << U("国") << U("abcdefghijklmnopqrs");
        // 某 and 人 take 4 columns, and then 16 letters, a to p, reach 20. In the middle row, 张三
        // already uses 4, so only eight characters fit before the cursor and 三 stays at the end.
        QTest::newRow("letters after characters") << U("某") << 1 << U("人abcdefghijklmnopqrstu") << U("某人abcdefghijklmnop");
        QTest::newRow("into the middle") << U("张三") << 1 << U("一二三四五六七八九") << U("张一二三四五六七八三");
        // Nine characters use 18 columns, and one surrogate-pair character fits in the last two.
        // It is kept whole, never split between its two UTF-16 units.
        QTest::newRow("beyond the basic plane") << U("一二三四五六七八九") << 9 << U("𠀀𠀁") << U("一二三四五六七八九𠀀");
    }
    void pastingKeepsWhatFits() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        TempAppDir dir;
        auto w = OpenMain();
        w->EdtName->setText(before);
        w->EdtName->setCursorPosition(cursor);
        QApplication::clipboard()->setText(pasted);
        w->EdtName->setFocus();
        // Pasting through the standard key sequence runs the line edit's own paste path, including
        // its validator, rather than a setText call.
        QTest::keySequence(w->EdtName, QKeySequence::Paste);
        QCOMPARE(w->EdtName->text(), after);
        CloseMain(*w);
    }

    void menusHoldEveryCommandInOrder() {
        TempAppDir dir;
        auto w = OpenMain();
        QStringList titles;
        for (QAction* a : w->menuBar()->actions()) titles << a->text();
        // Titles keep their & accelerator markers, since QAction::text returns them as set.
        QCOMPARE(titles, U("文件(&F) 命理知识(&S) 辅助工具(&T) 选项(&O) 帮助(&H)").split(' '));

        QCOMPARE(captions(w->MnuFile),
                 U("保存卦例 还原案例数据 备份案例数据 删除案例数据 整理数据 导入导出 退出").split(' '));
        QCOMPARE(captions(w->MnuImportExport), U("添加db文件 导出db文件").split(' '));
        QCOMPARE(captions(w->MnuKnowledge), U("六爻断语 河洛图像 先天-后天八卦图 易经卦爻辞 相关资料 -").split(' '));
        QCOMPARE(captions(w->MnuTools),
                 U("六壬时课 诸葛神数 古代杂占 灵棋经 经纬度设置 反推八字 - 语音助手 万年历").split(' '));
        QCOMPARE(captions(w->MnuOptions),
                 U("命稿设置 排盘设置 - 界面风格 背景音乐 - 放大排盘字体 缩小排盘字体").split(' '));
        QCOMPARE(captions(w->MnuMingGao), U("默认 字体设置 背景色设置").split(' '));
        // Only the first entry of the music menu is fixed here; the entries after it are not
        // compared.
        QCOMPARE(captions(w->MnuMusic).first(), U("导入音乐"));
        QCOMPARE(captions(w->MnuHelp), QStringList{U("软件帮助")});
        QCOMPARE(w->mnuF_save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(captions(w->PopImgYao), U("复制 另存为... 打印").split(' '));
        QCOMPARE(w->HxMenuFast->title(), U("快速查看"));

        // What the shell itself carries works; the rest waits for its subsystem.
        QVERIFY(w->Action(QStringLiteral("fnumclose"))->isEnabled());
        QVERIFY(w->Action(QStringLiteral("OmenuSet"))->isEnabled());
        for (const char* name : {"mnuF_save", "filesend", "fileImport", "N14", "N30", "db1", "db2"})
            QVERIFY2(w->Action(QString::fromLatin1(name))->isEnabled(), name);
        // These captions are split on '|' because the last entry, the case count, contains spaces
        // of its own.
        QCOMPARE(captions(w->PopGuaLi), U("显示样式|查看卦例|移动到|删除卦例|-|编辑类别|-|条件查找|模糊查找|"
                                           "显示全部卦例|-|刷新显示|【 0 条案例】").split('|'));
        // The style sub-menu is found by its object name, since it has no member of its own on the
        // window.
        QCOMPARE(captions(w->findChild<QMenu*>(QStringLiteral("pop_style"))),
                 U("分类显示 列表显示 - 时间降序（近-远） 时间升序（远-近） 姓氏升序（a-z） 姓氏降序（z-a） 无").split(' '));
        QVERIFY(w->Action(QStringLiteral("Tmnuwnl"))->isEnabled());
        CloseMain(*w);
    }

    void startsWithTheCastTimeNowAndThePlaceDefaults() {
        TempAppDir dir;
        // CurRecord is filled with dummy values first, so the checks below prove that opening the
        // window overwrites them.
        CurRecord.cast.date = MDateRec{1, 1, 1, 1, 1};
        CurRecord.cast.lunarInput = 1;
        auto w = OpenMain();
        // The cast date keeps five fields and drops the seconds that CastTimeClock holds in its
        // sixth. The corrected time starts equal to the clock reading.
        QCOMPARE(CurRecord.cast.date, (MDateRec{2024, 3, 5, 14, 25}));
        QCOMPARE(CurRecord.cast.lunarInput, uint8_t{0});
        QCOMPARE(w->CastTimeClock, (std::array<int16_t, 6>{2024, 3, 5, 14, 25, 36}));
        QCOMPARE(w->CastTimeCorrected, w->CastTimeClock);
        // With no settings file, the place falls back to province index 34, the placeholder name
        // and the coordinates 120 and 30.
        QCOMPARE(CurRecord.cast.provinceIndex, uint16_t{34});
        QCOMPARE(CurRecord.cast.place, std::string("未知地"));
        QCOMPARE(CurRecord.cast.longitude, 120.0f);
        QCOMPARE(CurRecord.cast.latitude, 30.0f);
        QCOMPARE(w->ChartValid, false);
        QCOMPARE(w->AnalysisView, 1);
        QCOMPARE(w->CastMethodName, std::string("其他方式"));
        // The settings ini object lives while the window is open and is released by CloseMain.
        QVERIFY(w->UserSettingsIni() != nullptr);
        CloseMain(*w);
        QVERIFY(w->UserSettingsIni() == nullptr);
    }

    void yearsBeyond9999BecomeYear2100() {
        TempAppDir dir;
        auto w = std::make_unique<TFrmMain>();
        // The provider is set before show(), because by the time show() returns the cast date has
        // already been filled. Year 10001 becomes 2100, while month, day, hour and minute are
        // kept.
        w->SetNowProvider([] { return QDateTime(QDate(10001, 1, 2), QTime(3, 4)); });
        w->show();
        QCOMPARE(CurRecord.cast.date, (MDateRec{2100, 1, 2, 3, 4}));
        CloseMain(*w);
    }

    // The introduction comes after the window's first frame, laid out in the
    // chart font the settings give (not in the window's font and then again).
    void introductionFollowsTheFirstFrameInTheChartFont() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"), U("[minggao]\nfname=黑体\nfsize=15\n"));
        auto w = std::make_unique<TFrmMain>();
        w->SetNowProvider(testsupport::TestNow);
        // Counts paint events reaching the window, so the test can tell whether a frame was drawn
        // before the text arrived.
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++count;
                return false;
            }
        } paints;
        w->installEventFilter(&paints);
        // Snapshot taken at the first change of the text; paintsBefore stays at -1 until then.
        struct Seen {
            int paintsBefore = -1;
            QString family;
            int size = 0;
        } seen;
        // Using w.get() as the context object disconnects the lambda when the window is destroyed.
        // The early return keeps only the first change, so a later relayout cannot hide a wrong
        // first font.
        connect(w->Redt->document(), &QTextDocument::contentsChanged, w.get(), [&] {
            if (seen.paintsBefore >= 0) return;
            seen = {paints.count, w->Redt->font().family(), w->Redt->font().pointSize()};
        });
        QVERIFY(w->Redt->document()->isEmpty());
        w->show();
        QTRY_COMPARE(w->Redt->toPlainText(), TFrmMain::IntroductionText());
        // A count above zero shows that at least one paint happened before the introduction was
        // inserted.
        QVERIFY(seen.paintsBefore > 0);
        // The font is already the chart font from the settings at the first change, not the window
        // font changed afterwards.
        QCOMPARE(seen.family, U("黑体"));
        QCOMPARE(seen.size, 15);
        CloseMain(*w);
    }

    void settingsRoundTrip() {
        TempAppDir dir;
        // The latitude key is written as lower-case "flat" on purpose; reading it checks
        // case-insensitive lookup.
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  hxinit(QStringLiteral("left=50\ntop=60\nwidth=700\nheight=560\nstate=0\ntreewid=200\n"
                                        "belowHei=90\niProv=3\niCity=0\nsAddress=") + U("河北省-石家庄") +
                             QStringLiteral("\nfLong=114.5\nflat=38.25"),
                         U("[minggao]\nfname=黑体\nfsize=15\nbcolor=255\n[tree]\nshowStyle=0\nsort=3\n"
                           "[soft]\niPanStyle=1\n[Img]\nsize=20.5\n")));
        auto w = OpenMain();
        QCOMPARE(w->geometry(), QRect(50, 60, 700, 560));  // the client area, as stored
        QCOMPARE(w->PanLeft->width(), 200);
        QCOMPARE(w->PanBelow->height(), 90);
        QCOMPARE(CurRecord.cast.provinceIndex, uint16_t{3});
        QCOMPARE(CurRecord.cast.place, std::string("河北省-石家庄"));
        QCOMPARE(CurRecord.cast.longitude, 114.5f);
        QCOMPARE(CurRecord.cast.latitude, 38.25f);  // the key is read whatever its case
        QCOMPARE(w->Redt->font().family(), U("黑体"));
        QCOMPARE(w->Redt->font().pointSize(), 15);
        // bcolor is read with red in the low byte, so 255 gives QColor(255, 0, 0).
        QCOMPARE(w->Redt->palette().color(QPalette::Base), QColor(255, 0, 0));
        QCOMPARE(w->ViewStyle, 0);
        QCOMPARE(w->SortMode, 3);
        QCOMPARE(w->PanStyleIndex(), 1);
        QCOMPARE(w->PictureSize, 20.5f);

        // The size is changed before closing, so the saved width and height differ from the loaded
        // ones and prove that close writes the current bounds.
        w->resize(720, 580);
        CloseMain(*w);
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        QCOMPARE(ini.ReadInteger("winpos", "left", 0), 50);
        QCOMPARE(ini.ReadInteger("winpos", "width", 0), 720);
        QCOMPARE(ini.ReadInteger("winpos", "height", 0), 580);
        QCOMPARE(ini.ReadInteger("winpos", "state", -1), 0);
        QCOMPARE(ini.ReadInteger("winpos", "treewid", 0), 200);
        QCOMPARE(ini.ReadInteger("winpos", "iProv", 0), 3);
        QCOMPARE(ini.ReadString("winpos", "sAddress", ""), std::string("河北省-石家庄"));
        QCOMPARE(ini.ReadFloat("winpos", "fLong", 0), 114.5);
        QCOMPARE(ini.ReadString("minggao", "fname", ""), std::string("黑体"));
        QCOMPARE(ini.ReadInteger("minggao", "fsize", 0), 15);
        QCOMPARE(ini.ReadInteger("minggao", "bcolor", 0), 255);
        QCOMPARE(ini.ReadInteger("soft", "iPanStyle", 0), 1);
        QCOMPARE(ini.ReadFloat("Img", "size", 0), 20.5);
        QCOMPARE(ini.ReadInteger("tree", "showStyle", -1), 0);
        QCOMPARE(ini.ReadInteger("tree", "sort", -1), 3);
        // The music key is absent from the input file, yet close writes it as false.
        QCOMPARE(ini.ReadBool("music", "back", true), false);
        // A case-insensitive read cannot show the key's spelling, so the raw file text is searched
        // to see that "flat" keeps its lower-case spelling.
        QVERIFY(dir.read(QStringLiteral("dat/hxinit.ini")).contains(QStringLiteral("flat=38.25")));
    }

    // Another copy on the folder (over a network share) changed keys while
    // this one ran: closing writes only what this copy changed.
    void closingWritesOnlyWhatThisCopyChanged() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  hxinit(QStringLiteral("width=700\nheight=560\nstate=0"),
                         U("[window]\nskined=0\nskinname=Mx1\n[tree]\nshowStyle=1\nsort=0\n")));
        auto w = OpenMain();
        {
            // The block ends this second IniFile's life before the window closes, as a separate
            // copy writing the shared file would.
            hex::IniFile other(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
            QVERIFY(other.WriteString("window", "skinname", "Mx3"));
            QVERIFY(other.WriteBool("window", "skined", true));
            QVERIFY(other.WriteInteger("tree", "sort", 2));
            QVERIFY(other.WriteInteger("tree", "showStyle", 1));
        }
        // Loaded showStyle was 1, so setting 0 makes tree/showStyle this copy's change. It
        // overwrites the other copy's 1, while sort, skinname and skined, untouched here, keep the
        // other copy's values.
        w->ViewStyle = 0;  // this copy's own change
        w->resize(720, 580);
        CloseMain(*w);
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        QCOMPARE(ini.ReadString("window", "skinname", ""), std::string("Mx3"));
        QCOMPARE(ini.ReadBool("window", "skined", false), true);
        QCOMPARE(ini.ReadInteger("tree", "sort", -1), 2);
        QCOMPARE(ini.ReadInteger("tree", "showStyle", -1), 0);
        QCOMPARE(ini.ReadInteger("winpos", "width", 0), 720);
    }

    void panelSizesHaveTheirLowerLimits_data() {
        QTest::addColumn<int>("treewid");
        QTest::addColumn<int>("belowHei");
        QTest::addColumn<int>("leftWidth");
        QTest::addColumn<int>("belowHeight");
        // The tree panel has a minimum width of 30 and the lower panel a minimum height of 60.
        // Values below a minimum are raised to it, negatives included, and close writes back the
        // raised values rather than the file's.
        QTest::newRow("tree 10 -> 30, 60 stays") << 10 << 60 << 30 << 60;
        QTest::newRow("61 stays") << 30 << 61 << 30 << 61;
        QTest::newRow("59 -> 60") << 31 << 59 << 31 << 60;
        QTest::newRow("negative") << -40 << -5 << 30 << 60;
    }
    void panelSizesHaveTheirLowerLimits() {
        QFETCH(int, treewid);
        QFETCH(int, belowHei);
        QFETCH(int, leftWidth);
        QFETCH(int, belowHeight);
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  hxinit(QStringLiteral("width=700\nheight=560\ntreewid=%1\nbelowHei=%2").arg(treewid).arg(belowHei)));
        auto w = OpenMain();
        QCOMPARE(w->PanLeft->width(), leftWidth);
        QCOMPARE(w->PanBelow->height(), belowHeight);
        CloseMain(*w);
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        QCOMPARE(ini.ReadInteger("winpos", "treewid", 0), leftWidth);
        QCOMPARE(ini.ReadInteger("winpos", "belowHei", 0), belowHeight);
    }

    void maximisedWindowKeepsItsNormalBounds() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  hxinit(QStringLiteral("left=40\ntop=30\nwidth=650\nheight=500\nstate=0")));
        auto w = OpenMain();
        w->setWindowState(Qt::WindowMaximized);
        QApplication::processEvents();
        CloseMain(*w);
        const hex::IniFile ini(dir.path(QStringLiteral("dat/hxinit.ini")).toStdString());
        // State 2 marks a maximised window, while left, top, width and height keep the normal
        // bounds from before maximising.
        QCOMPARE(ini.ReadInteger("winpos", "state", -1), 2);
        QCOMPARE(ini.ReadInteger("winpos", "left", 0), 40);
        QCOMPARE(ini.ReadInteger("winpos", "top", 0), 30);
        QCOMPARE(ini.ReadInteger("winpos", "width", 0), 650);
        QCOMPARE(ini.ReadInteger("winpos", "height", 0), 500);

        // The next start restores the state; 258 is read as a signed byte: 2.
        dir.write(QStringLiteral("dat/hxinit.ini"), hxinit(QStringLiteral("state=258")));
        auto again = OpenMain();
        // SavedWindowState is what the next start read, and the window is maximised from it.
        QCOMPARE(again->SavedWindowState, 2);
        QVERIFY(again->windowState() & Qt::WindowMaximized);
        CloseMain(*again);
    }

    void badValuesFallBack_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("nonsense everywhere")
            << QStringLiteral("[winpos]\nleft=x\ntop=\nwidth=-5\nheight=abc\nstate=7\ntreewid=q\nbelowHei=1e9\n"
                              "iProv=99\niCity=-3\nfLong=999\nflat=nan\n[minggao]\nfname=\nfsize=0\nbcolor=-1\n"
                              "[tree]\nshowStyle=9\nsort=-2\n[soft]\niPanStyle=5\n[Img]\nsize=1000\n");
        QTest::newRow("out of range numbers")
            << QStringLiteral("[winpos]\nleft=-99999\ntop=99999\nwidth=99999\nheight=99999\nstate=-1\n"
                              "treewid=999999\nbelowHei=-9\niProv=-1\niCity=70000\nfLong=-inf\nfLat=-91\n"
                              "[minggao]\nfsize=101\nbcolor=16777216\n[Img]\nsize=-3\n");
        // Control bytes and broken section headers must not stop startup; every value then takes
        // its default.
        QTest::newRow("not an ini file") << QStringLiteral("\x01\x02garbage=[[\n=\n[\n");
    }
    void badValuesFallBack() {
        QFETCH(QString, file);
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"), file);
        auto w = OpenMain();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Only a 30-pixel strip at the window's top must meet the available screen area, enough to
        // keep the title bar reachable.
        QVERIFY(screen.intersects(QRect(w->pos(), QSize(w->width(), 30))));
        // The upper bound uses the larger of screen size and minimum size, because the window
        // cannot shrink below its minimum even on a small screen.
        QVERIFY(w->width() >= 100 && w->width() <= std::max(screen.width(), w->minimumWidth()));
        QVERIFY(w->height() >= 100 && w->height() <= std::max(screen.height(), w->minimumHeight()));
        QCOMPARE(w->SavedWindowState, 0);
        QVERIFY(w->PanLeft->width() >= 30);
        // The 800 upper bound covers the belowHei=1e9 row: a huge stored height is limited rather
        // than kept.
        QVERIFY(w->PanBelow->height() >= 60 && w->PanBelow->height() <= 800);
        QCOMPARE(CurRecord.cast.provinceIndex, uint16_t{34});
        QCOMPARE(CurRecord.cast.cityIndex, uint16_t{0});
        QCOMPARE(CurRecord.cast.longitude, 120.0f);
        QCOMPARE(CurRecord.cast.latitude, 30.0f);
        QVERIFY(!w->Redt->font().family().isEmpty());
        // These are the defaults that every bad row falls back to: font size 12, base colour (208,
        // 204, 192), view style 1, sort 0, pan style 0 and picture size 13.
        QCOMPARE(w->Redt->font().pointSize(), 12);
        QCOMPARE(w->Redt->palette().color(QPalette::Base), QColor(208, 204, 192));
        QCOMPARE(w->ViewStyle, 1);
        QCOMPARE(w->SortMode, 0);
        QCOMPARE(w->PanStyleIndex(), 0);
        QCOMPARE(w->PictureSize, 13.0f);
        CloseMain(*w);
    }

    void cityIndexStaysWithinTheProvincesList_data() {
        QTest::addColumn<int>("province");
        QTest::addColumn<int>("city");
        QTest::addColumn<bool>("withTable");
        QTest::addColumn<int>("expected");
        // Province 3 has two cities in the table, so index 1 is kept and index 2 falls back to 0.
        // Without dili.ini every index falls back to 0, as it does for province 34.
        QTest::newRow("second of two") << 3 << 1 << true << 1;
        QTest::newRow("beyond the list") << 3 << 2 << true << 0;
        QTest::newRow("no place table") << 3 << 1 << false << 0;
        QTest::newRow("custom place") << 34 << 1 << true << 0;
    }
    void cityIndexStaysWithinTheProvincesList() {
        QFETCH(int, province);
        QFETCH(int, city);
        QFETCH(bool, withTable);
        QFETCH(int, expected);
        TempAppDir dir;
        // The table's only section lists two cities, which is why index 2 is out of range.
        if (withTable) dir.write(QStringLiteral("dat/dili.ini"), U("[河北省]\n石家庄=114:30*38:2\n保定=115:28*38:52\n"));
        dir.write(QStringLiteral("dat/hxinit.ini"),
                  hxinit(QStringLiteral("iProv=%1\niCity=%2").arg(province).arg(city)));
        auto w = OpenMain();
        QCOMPARE(int(CurRecord.cast.cityIndex), expected);
        CloseMain(*w);
    }

    void savedCustomPlaceBecomesTheCustomPlace_data() {
        QTest::addColumn<QString>("winpos");
        QTest::addColumn<QString>("name");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<float>("latitude");
        // Only a saved custom place under province 34 with a non-empty name is restored. A saved
        // place from the table, or an empty name, leaves the place that was set before opening.
        QTest::newRow("custom place") << U("iProv=34\nsAddress=我家\nfLong=100.5\nflat=25") << U("我家") << 100.5f << 25.0f;
        QTest::newRow("place of the table") << U("iProv=3\nsAddress=河北省-保定\nfLong=115.5\nflat=38.8")
                                            << U("未知地") << 120.0f << 30.0f;
        QTest::newRow("empty custom name") << U("iProv=34\nsAddress=\nfLong=100.5") << U("未知地") << 120.0f << 30.0f;
    }
    void savedCustomPlaceBecomesTheCustomPlace() {
        QFETCH(QString, winpos);
        QFETCH(QString, name);
        QFETCH(float, longitude);
        QFETCH(float, latitude);
        TempAppDir dir;
        // The place is reset before each row, so values restored in an earlier row cannot leak
        // into this one.
        QVERIFY(AppTools->SetPlace("未知地", 120.0, 30.0));
        dir.write(QStringLiteral("dat/hxinit.ini"), hxinit(winpos));
        auto w = OpenMain();
        QCOMPARE(QString::fromStdString(AppTools->placeName), name);
        QCOMPARE(AppTools->longitude, longitude);
        QCOMPARE(AppTools->latitude, latitude);
        CloseMain(*w);
    }

    void closingAsksFirst() {
        TempAppDir dir;
        auto w = OpenMain();
        {
            MessageRecorder rec(QMessageBox::No);
            // Answering No makes close() return false; the window stays open and no settings file
            // is written.
            QVERIFY(!w->close());
            QCOMPARE(rec.texts(), QStringList{U("确定要关闭软件吗？")});
            QCOMPARE(rec.seen[0].caption, U("关闭"));
            QCOMPARE(rec.seen[0].icon, QMessageBox::Information);
        }
        QVERIFY(w->isVisible());
        QVERIFY(!dir.exists(QStringLiteral("dat/hxinit.ini")));
        {
            MessageRecorder rec(QMessageBox::Yes);
            QVERIFY(w->close());
        }
        // The settings file appears only once a close is accepted.
        QVERIFY(dir.exists(QStringLiteral("dat/hxinit.ini")));
    }

    void closingWhileCasesLoadAsksToStop() {
        TempAppDir dir;
        auto w = OpenMain();
        // Replacing IsLoading makes the window believe cases are still loading, without loading
        // any.
        w->IsLoading = [] { return true; };
        {
            MessageRecorder rec;
            rec.answers = {QMessageBox::No};
            QVERIFY(!w->close());
            // Declining to stop shows a second message asking the user to wait, and the close is
            // refused.
            QCOMPARE(rec.texts(), (QStringList{U("是否停止显示案例？"), U("请等待案例加载完毕！")}));
            QCOMPARE(rec.seen[0].caption, U("显示案例"));
            QVERIFY(!w->StopLoading);
        }
        {
            MessageRecorder rec;
            // Yes to stopping leads to the usual close confirmation; answering No there refuses
            // the close as well.
            rec.answers = {QMessageBox::Yes, QMessageBox::No};
            QVERIFY(!w->close());
            QCOMPARE(rec.texts(), (QStringList{U("是否停止显示案例？"), U("确定要关闭软件吗？")}));
            // The window stays: the load goes on.
            QVERIFY(!w->StopLoading);
        }
        CloseMain(*w);
        QVERIFY(!w->isVisible());
        // Only the close that is finally accepted sets StopLoading.
        QVERIFY(w->StopLoading);
    }

    void quitMenuRunsTheCloseSteps() {
        TempAppDir dir;
        auto w = OpenMain();
        MessageRecorder rec(QMessageBox::Yes);
        // The quit action runs the same confirmation as closing the window, so a Yes hides it and
        // no CloseMain call follows.
        w->Action(QStringLiteral("fnumclose"))->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(rec.texts(), QStringList{U("确定要关闭软件吗？")});
    }

    void quickCastButtonFollowsTheSetting() {
        TempAppDir dir;
        // Quick cast style 0 hides the quick cast button from the start.
        dir.write(QStringLiteral("dat/set.ini"), QStringLiteral("[set]\nfastGua_Style=0\n"));
        auto w = OpenMain();
        QVERIFY(!w->BtoFastGua->isVisible());

        // "排盘设置": the button follows the kind saved, right after the dialog closes.
        MessageRecorder rec(QMessageBox::Ok);
        // The kinds 1, 0 and 2 take the button from hidden to shown, back to hidden, then shown
        // again, so both directions are checked.
        for (int kind : {1, 0, 2}) {
            // The zero timer fires from within the event loop running while trigger() shows the
            // settings dialog. It finds the visible TFrmSet, picks the kind and clicks the button,
            // after which trigger() returns.
            QTimer::singleShot(0, [kind] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* dlg = qobject_cast<TFrmSet*>(top); dlg && dlg->isVisible()) {
                        dlg->CboFastGua->setCurrentIndex(kind);
                        dlg->BtnSet->click();
                    }
            });
            w->Action(QStringLiteral("OmenuSet"))->trigger();
            QCOMPARE(w->BtoFastGua->isVisible(), kind != 0);
        }
        CloseMain(*w);
    }

    void interfaceOffsetScalesTheWindowButNotTheChartPanes() {
        TempAppDir dir;
        // An interface scaler with offset 3 is installed in the global before opening; the global
        // is restored right after, so the local object is never left in it.
        MUiFont scaler(3, false);
        MUiFont* saved = UiFont;
        UiFont = &scaler;
        auto w = OpenMain();
        UiFont = saved;
        // The window font grows from the base 11 by the offset of 3, and the panel and button
        // sizes grow beyond their default 250 and 55.
        QCOMPARE(MUiFont::GetFontSize(w.get()), 11 + 3);
        QCOMPARE(MUiFont::GetFontSize(w->EdtName), 11 + 3);
        QVERIFY(w->PanRight->width() > 250);
        QVERIFY(w->AnalysisButtons[0]->width() > 55);
        // The chart text keeps its own font (the settings give it 宋体 12).
        QCOMPARE(w->Redt->font().pointSize(), 12);
        CloseMain(*w);
    }
};

// QTEST_MAIN creates the application object and runs every slot, feeding each _data slot's rows to
// the test of the same name.
QTEST_MAIN(TestFrmMain)
#include "test_frmmain.moc"
