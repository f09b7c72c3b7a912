// The case tree in the main window: the first fill with the 1000 highest ids
// and its hint, the captions while filling, view and order, refresh, and
// "显示全部卦例" on its worker thread (responsive window, clean close mid-load).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QElapsedTimer>
#include <QMenu>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <random>

#include "CaseTestSupport.h"
#include "SearchTestSupport.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/IniFile.h"
#include "records/ui/CaseSearchCommands.h"
#include "records/ui/ChartSearchCommands.h"
#include "records/ui/FrmSameName.h"

using namespace casetest;
using testsupport::MessageRecorder;
using testsupport::TempAppDir;

namespace {

QAction* Act(TFrmMain& w, const char* name) { return w.Action(QString::fromLatin1(name)); }

std::vector<int> Ids(TFrmMain& w) { return CaseIdsInTree(w); }

// Window captions as they change.
struct Captions {
    explicit Captions(QWidget* w) {
        QObject::connect(w, &QWidget::windowTitleChanged, w, [this](const QString& t) { seen << t; });
    }
    QStringList seen;
};

// Closes the window once, from the event loop, as soon as the caption shows
// the first count of nodes still to place (the fill is then running).
struct CloseDuringFill {
    CloseDuringFill(TFrmMain& w, std::vector<QMessageBox::StandardButton> answers) : win(w) {
        conn = QObject::connect(&w, &QWidget::windowTitleChanged, &w, [this, answers](const QString& t) {
            bool number = false;
            t.toInt(&number);
            if (!number || fired) return;
            fired = true;
            QTimer::singleShot(0, &win, [this, answers] {
                MessageRecorder rec;
                rec.answers.assign(answers.begin(), answers.end());
                closed = win.close();
                seen = rec.texts();
            });
        });
    }
    ~CloseDuringFill() { QObject::disconnect(conn); }
    TFrmMain& win;
    QMetaObject::Connection conn;
    bool fired = false;
    bool closed = false;
    QStringList seen;
};

}  // namespace

class TestCaseTree : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitGlobalObjects(); }
    void cleanupTestCase() { FreeGlobalObjects(); }

    void startShowsTheThousandNewestWithTheHint() {
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = std::make_unique<TFrmMain>();
        Captions caps(w.get());
        w->show();
        // The start-up steps have run, yet the rows wait for the first frame.
        QVERIFY(!w->FirstFrameOut());
        QCOMPARE(w->Tree->topLevelItemCount(), 0);
        QVERIFY(caps.seen.isEmpty());
        QVERIFY(QTest::qWaitFor([&w] { return w->FirstFrameOut(); }, 5000));
        const std::vector<int> ids = Ids(*w);
        QCOMPARE(ids.size(), size_t{1000});
        QCOMPARE(ids.front(), 2000);
        QCOMPARE(ids.back(), 1001);
        QCOMPARE(w->ShownCaseCount, 1000);
        QCOMPARE(Act(*w, "pMenuRecord")->text(), U("【 1000 条案例】"));
        QVERIFY(w->RedtPingYu->toPlainText().startsWith(
            U("案例总数大致：2000个，可以在树表上按鼠标右键，点击“显示全部卦例“\n\n输入自己的评语:")));
        QVERIFY(!w->RedtPingYu->document()->isModified());
        // "数据处理.....", then the count of nodes still to place every 50, then the title.
        QStringList expect{U("数据处理.....")};
        for (int left = 1000; left > 0; left -= 50) expect << QString::number(left);
        expect << U("Brennic六爻 3.9 ");
        QCOMPARE(caps.seen, expect);
        QVERIFY(!CaseTreeLoading(*w));
        // The default view is the list: case nodes at the top level, male picture kept per node.
        QCOMPARE(w->Tree->topLevelItem(0)->text(0), U("张1999   公2020-01-02 09:19 问事"));
        CloseMain(*w);
    }

    void fewCasesGiveNoHint() {
        TempAppDir dir;
        StoreNumbered(3);
        auto w = OpenMain();
        QCOMPARE(Ids(*w), (std::vector<int>{3, 2, 1}));
        QCOMPARE(w->RedtPingYu->toPlainText(), U("输入自己的评语:"));
        CloseMain(*w);
    }

    void viewAndOrderCommands() {
        TempAppDir dir;
        StoreCases({Case("张三", {2020, 1, 1, 10, 0}, "出行"), Case("赵四", {2020, 1, 1, 10, 0}, "疾病", 0),
                    Case("abc", {2019, 1, 1, 1, 1}, "外类"), Case("张五", {2021, 1, 1, 1, 1}, "出行"),
                    Case("李", {2020, 13, 40, 1, 1}, "出行")});
        CurRecord = {};
        // A lunar date that does not convert: the fifth case.
        {
            MRecordBase s;
            QCOMPARE(s.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
            TRecordData r;
            QVERIFY(s.SelectById(5, r));
            r.cast.lunarInput = 1;
            QVERIFY(s.Update(5, r));
        }
        auto w = OpenMain();
        QCOMPARE(Ids(*w), (std::vector<int>{5, 4, 3, 2, 1}));
        // Category view, newest first: categories in list order, then the unlisted one.
        Act(*w, "pop_style_class")->trigger();
        Act(*w, "pop_sort_timedesc")->trigger();
        QCOMPARE(w->ViewStyle, 0);
        QCOMPARE(w->SortMode, 1);
        QCOMPARE(NodeTexts(w->Tree), U("出行 疾病 外类").split(' '));
        QCOMPARE(Ids(*w), (std::vector<int>{4, 1, 2, 3}));  // the lunar case is left out
        QCOMPARE(w->ShownCaseCount, 4);
        QCOMPARE(w->Tree->topLevelItem(0)->icon(0).isNull(), false);
        // Surname order in the list view: 张 (Z) cases newest first, "a" after capitals.
        Act(*w, "pop_style_list")->trigger();
        Act(*w, "pop_sort_nameasc")->trigger();
        QCOMPARE(Ids(*w), (std::vector<int>{2, 4, 1, 3}));
        // "无": the order of the tree stays as shown; refresh keeps it too.
        Act(*w, "pop_sort_none")->trigger();
        QCOMPARE(w->SortMode, 0);
        QCOMPARE(Ids(*w), (std::vector<int>{2, 4, 1, 3}));
        Act(*w, "N28")->trigger();
        QCOMPARE(Ids(*w), (std::vector<int>{2, 4, 1, 3}));
        // The unconvertible case shows with "无" once it is in the id list again.
        QCOMPARE(ReloadCaseTree(*w, Ids(*w), {5, 4}, 5) != nullptr, true);
        QCOMPARE(Ids(*w), (std::vector<int>{2, 4, 1, 3, 5}));
        QCOMPARE(FindCaseNode(*w, 99), nullptr);
        CloseMain(*w);
        const hex::IniFile ini(hex::AppPath("dat/hxinit.ini"));
        QCOMPARE(ini.ReadInteger("tree", "showStyle", -1), 1);
        QCOMPARE(ini.ReadInteger("tree", "sort", -1), 0);
    }

    void storedViewAndOrderAreTickedAtStart() {
        TempAppDir dir;
        dir.write(QStringLiteral("dat/hxinit.ini"), QStringLiteral("[tree]\nshowStyle=0\nsort=4\n"));
        StoreCases({Case("张三", {2020, 1, 1, 10, 0}, "出行")});
        auto w = OpenMain();
        QVERIFY(Act(*w, "pop_style_class")->isChecked());
        QVERIFY(Act(*w, "pop_sort_namedesc")->isChecked());
        QCOMPARE(NodeTexts(w->Tree), QStringList{U("出行")});
        CloseMain(*w);
    }

    void showAllLoadsInTheBackground() {
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        QCOMPARE(w->ShownCaseCount, 1000);
        Captions caps(w.get());
        // The event loop keeps turning while the worker reads.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        MessageRecorder rec;
        Act(*w, "pop_s_full")->trigger();
        QVERIFY(CaseTreeLoading(*w));
        QCOMPARE(w->windowTitle(), U("加载....."));
        // Commands refuse while it loads.
        Act(*w, "N28")->trigger();
        Act(*w, "pop_s_full")->trigger();
        QCOMPARE(rec.texts(), QStringList(2, U("请等待案例加载完毕！")));
        QTRY_VERIFY_WITH_TIMEOUT(!CaseTreeLoading(*w), 20000);
        QVERIFY(ticks > 0);
        QCOMPARE(Ids(*w).size(), size_t{2000});
        QCOMPARE(Ids(*w).front(), 2000);
        QCOMPARE(Ids(*w).back(), 1);
        QCOMPARE(w->ShownCaseCount, 2000);
        QVERIFY(caps.seen.contains(QStringLiteral("2000")));
        QVERIFY(caps.seen.contains(QStringLiteral("1950")));
        QCOMPARE(caps.seen.back(), U("Brennic六爻 3.9 "));
        QCOMPARE(w->SavedWindowState, -1);
        CloseMain(*w);
    }

    // Another running copy finishing a restore at start-up: the window says
    // so, and shows the cases once that copy is done, without a new start.
    void aStoreBusyAtStartOpensOnShowingAll() {
        TempAppDir dir;
        StoreNumbered(3);
        const int other = ::open(dir.path(QStringLiteral("dat/Hexlore.db.restore-lock")).toLocal8Bit().constData(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        dir.write(QStringLiteral("dat/Hexlore.db.restore-ready"), QStringLiteral("restore 0\r\n"));
        std::unique_ptr<TFrmMain> w;
        {
            MessageRecorder rec;
            w = OpenMain();
            QCOMPARE(rec.texts(), QStringList{U("另一个正在运行的本软件正在还原案例数据，请等它完成后再试！")});
        }
        QCOMPARE(Ids(*w).size(), size_t{0});
        ::close(other);  // that copy finished its restore
        QFile::remove(dir.path(QStringLiteral("dat/Hexlore.db.restore-ready")));
        MessageRecorder rec;
        Act(*w, "pop_s_full")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!CaseTreeLoading(*w), 20000);
        QCOMPARE(rec.texts(), QStringList{});
        QCOMPARE(Ids(*w).size(), size_t{3});
        CloseMain(*w);
    }

    void closingDuringTheLoadWaitsForIt() {
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        Act(*w, "pop_s_full")->trigger();
        QVERIFY(CaseTreeLoading(*w));
        {
            MessageRecorder rec(QMessageBox::Yes);
            QVERIFY(w->close());
            QCOMPARE(rec.texts().first(), U("是否停止显示案例？"));
        }
        QVERIFY(w->StopLoading);
        // Whatever the worker had read, the closed window's tree is left as it was.
        QApplication::processEvents();
        QCOMPARE(Ids(*w).size(), size_t{1000});
        w.reset();
    }

    // Answering 否 to "确定要关闭软件吗？" during a fill keeps the window, and the
    // fill must still end with every case in the tree.
    void calledOffCloseLeavesTheFillWhole_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("expected");
        QTest::newRow("refresh") << QStringLiteral("N28") << 1000;
        QTest::newRow("view change") << QStringLiteral("pop_style_class") << 1000;
        QTest::newRow("order change") << QStringLiteral("pop_sort_nameasc") << 1000;
        QTest::newRow("show all") << QStringLiteral("pop_s_full") << 2000;
        QTest::newRow("search results") << QStringLiteral("reload") << 1001;
    }
    void calledOffCloseLeavesTheFillWhole() {
        QFETCH(QString, command);
        QFETCH(int, expected);
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        QCOMPARE(Ids(*w).size(), size_t{1000});
        {
            CloseDuringFill closer(*w, {QMessageBox::Yes, QMessageBox::No});
            if (command == QStringLiteral("reload")) ReloadCaseTree(*w, Ids(*w), {5}, 5);
            else Act(*w, command.toLatin1().constData())->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!CaseTreeLoading(*w), 20000);
            QVERIFY(closer.fired);
            QVERIFY(!closer.closed);
            QCOMPARE(closer.seen, U("是否停止显示案例？ 确定要关闭软件吗？").split(' '));
        }
        QVERIFY(w->isVisible());
        QCOMPARE(Ids(*w).size(), size_t(expected));
        QCOMPARE(w->ShownCaseCount, expected);
        QCOMPARE(w->windowTitle(), U("Brennic六爻 3.9 "));
        // "刷新显示" rebuilds the same tree.
        const std::vector<int> before = Ids(*w);
        Act(*w, "N28")->trigger();
        QCOMPARE(Ids(*w), before);
        CloseMain(*w);
    }

    // Closing while "显示全部卦例" reads, answering 是 to every question: the
    // edited comment of the open case reaches its row and its comment file.
    void closingDuringShowAllSavesTheEditedComment() {
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        QTreeWidgetItem* node = FindCaseNode(*w, 2000);
        QVERIFY(node);
        w->Tree->setCurrentItem(node);
        node->setSelected(true);
        Act(*w, "pop_ming_pai")->trigger();
        QVERIFY(w->ChartValid);
        const std::string path = CurCommentPath;
        w->RedtPingYu->setPlainText(U("关闭前改过的评语"));
        w->RedtPingYu->document()->setModified(true);
        Act(*w, "pop_s_full")->trigger();
        QVERIFY(CaseTreeLoading(*w));
        MessageRecorder rec(QMessageBox::Yes);
        QVERIFY(w->close());
        const QStringList texts = rec.texts();
        QCOMPARE(texts.mid(0, 3), U("是否停止显示案例？ 确定要关闭软件吗？ 当前评语文本已改变，要保存吗？").split(' '));
        QVERIFY(!texts.contains(U("请等待案例加载完毕！")));
        w.reset();
        MRecordBase store;
        QCOMPARE(store.Open(hex::AppPath("dat/Hexlore.db"), false), 0);
        TRecordData row;
        QVERIFY(store.SelectById(2000, row));
        QCOMPARE(row.remarkText, std::string("关闭前改过的评语"));
        QTextEdit file;
        QVERIFY(chartui::LoadRtfFile(&file, path));
        QCOMPARE(file.toPlainText(), U("关闭前改过的评语"));
    }

    // A found case opens through a rebuild of the tree; closing the window
    // while that rebuild reads ("数据处理.....") and answering 是 twice ends
    // everything: no case opens on the closed window (no empty "错误" box),
    // no worker and no window is left, and the application's loop ends.
    void closingWhileAFoundCaseWaitsEndsTheProgram_data() {
        QTest::addColumn<bool>("fromSearchResults");
        QTest::newRow("search result list") << true;
        QTest::newRow("chart search hit") << false;
    }
    void closingWhileAFoundCaseWaitsEndsTheProgram() {
        QFETCH(bool, fromSearchResults);
        TempAppDir dir;
        StoreNumbered(2000);
        auto w = OpenMain();
        w->SetEndsApplication(true);
        MessageRecorder rec(QMessageBox::Yes);
        // The close comes while the tree's rebuild waits for its reading
        // worker (or, on a machine too fast for that, while it fills).
        bool fired = false, closed = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, w.get(), [&] {
            bool counting = false;
            w->windowTitle().toInt(&counting);
            if (fired || !CaseTreeLoading(*w) || (TFrmMain::WorkRunning() == 0 && !counting)) return;
            fired = true;
            closed = w->close();
        });
        closer.start(0);
        std::shared_ptr<bool> listed;
        if (fromSearchResults)
            listed = searchtest::WhenShown<TFrmSameName>([](TFrmSameName* d) {
                d->ChkShow->setChecked(true);
                d->LstRecord->setCurrentRow(1);
                d->BtnSee->click();
            });
        QTimer::singleShot(0, w.get(), [&] {
            if (fromSearchResults) {
                ShowSearchResults(*w, {1999, 2000});
            } else {
                SearchHit hit;
                hit.caseId = 2000;
                OpenFoundCase(*w, 0, hit);
            }
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(60000);
        const int rc = QApplication::exec();
        watchdog.stop();
        closer.stop();
        QCOMPARE(rc, 0);
        if (listed) QVERIFY(*listed);
        QVERIFY(fired);
        QVERIFY(closed);
        QCOMPARE(rec.texts().mid(0, 2), U("是否停止显示案例？ 确定要关闭软件吗？").split(' '));
        for (const auto& r : rec.seen) QVERIFY2(r.caption != U("错误"), qPrintable(r.text));
        QVERIFY(!CaseOpen);
        QCOMPARE(TFrmMain::WorkRunning(), 0);
        for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
        w.reset();
    }

    // 3,000 random bytes over the start of two pages of a 4,002-case store
    // (one among the thousand newest cases, one further back): the tree shows
    // every case that can still be read, at start and on "显示全部卦例", and
    // says each time that the file is damaged.
    void damagedStoreShowsWhatCanBeReadAndSaysSo() {
        TempAppDir dir;
        StoreNumbered(4002);
        const std::string db = hex::AppPath("dat/Hexlore.db");
        std::string bytes;
        QVERIFY(hex::readFileBytes(db, bytes));
        std::mt19937 rng(5);
        for (const char* name : {"张3500", "张1000"}) {  // cases 3501 and 1001
            const size_t at = bytes.find(name);
            QVERIFY(at != std::string::npos);
            const size_t page = at / 4096 * 4096;
            QVERIFY(page > 0);
            for (size_t i = 0; i < 3000; ++i) bytes[page + i] = static_cast<char>(rng());
        }
        QVERIFY(hex::writeFileAtomic(db, bytes));
        auto damagedSaid = [](const MessageRecorder& rec) {
            return rec.texts().size() == 1 && rec.texts().first().startsWith(U("数据库文件已损坏"));
        };
        std::unique_ptr<TFrmMain> w;
        {
            MessageRecorder rec;
            w = OpenMain();
            QVERIFY2(damagedSaid(rec), qPrintable(rec.texts().join('|')));
        }
        const std::vector<int> first = Ids(*w);
        QVERIFY2(first.size() > 900 && first.size() < 1000, qPrintable(QString::number(first.size())));
        QCOMPARE(std::count(first.begin(), first.end(), 3501), 0);
        QCOMPARE(w->ShownCaseCount, static_cast<int>(first.size()));
        QVERIFY(w->RedtPingYu->toPlainText().startsWith(U("案例总数大致：4002个")));
        {
            MessageRecorder rec;
            Act(*w, "pop_s_full")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!CaseTreeLoading(*w), 20000);
            QVERIFY2(damagedSaid(rec), qPrintable(rec.texts().join('|')));
        }
        const std::vector<int> all = Ids(*w);
        QVERIFY2(all.size() > 3800 && all.size() < 4002, qPrintable(QString::number(all.size())));
        QCOMPARE(std::count(all.begin(), all.end(), 1001), 0);
        for (int id : first) QVERIFY(std::count(all.begin(), all.end(), id) == 1);
        QCOMPARE(Act(*w, "pMenuRecord")->text(), U("【 %1 条案例】").arg(all.size()));
        CloseMain(*w);
    }

    void showAllWithoutCases() {
        TempAppDir dir;
        auto w = OpenMain();
        MessageRecorder rec;
        Act(*w, "pop_s_full")->trigger();
        QCOMPARE(rec.texts(), QStringList{U("没有记录，无从查找。")});
        QVERIFY(!CaseTreeLoading(*w));
        CloseMain(*w);
    }
};

QTEST_MAIN(TestCaseTree)
#include "test_casetree.moc"
