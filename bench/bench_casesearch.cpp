// The criteria and keyword searches and the category editor in the main
// window, over 100,000 realistic cases (comments of about 2 KB): each search
// from the user's command to the result list shown with its lines (or to the
// "nothing found" message), the editor from its command to its filled list,
// its rename and delete of the largest category from the button to the done
// message, and the longest time the window stood still meanwhile. Each line names what
// it times and its target. Runs offscreen when there is no display.
//
//   build/bench/bench_casesearch
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchCases.h"
#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "records/RecordBase.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/CaseSearchCommands.h"
#include "records/ui/CaseTree.h"
#include "records/ui/FrmEditClass.h"
#include "records/ui/FrmSameName.h"
#include "records/ui/FrmSearch.h"
#include "ui/MessageBox.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Notes the moment a dialog of type D shows its list filled, then lets
// `then` answer it (from the dialog's own event loop).
template <class D>
class ShownWatch : public QObject {
public:
    // Installs itself as a filter on every object of the application, so the first Show of any D
    // is seen. A 1 ms poll then waits until the dialog's first QListWidget holds a line. At that
    // point it stops polling and records the time and the line count. It posts `then_` with the
    // dialog as context, so the answer runs from the dialog's own modal loop after the current
    // work rather than inside the poll.
    explicit ShownWatch(std::function<void(D*)> then) : then_(std::move(then)) {
        qApp->installEventFilter(this);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (!dialog_) return;
            const QList<QListWidget*> lists = dialog_->template findChildren<QListWidget*>();
            if (lists.isEmpty() || lists.front()->count() == 0) return;
            poll_.stop();
            shownAt = Clock::now();
            lines = lists.front()->count();
            D* d = dialog_;
            QTimer::singleShot(0, d, [this, d] { then_(d); });
        });
    }
    // Removing the filter here keeps a later dialog from reaching a destroyed watch.
    ~ShownWatch() override { qApp->removeEventFilter(this); }
    // Only a Show of a D counts, and only while nothing has been recorded, so later dialogs of the
    // same type are ignored. Returning false lets every event go on to its object.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && shownAt == Clock::time_point{})
            if (auto* d = qobject_cast<D*>(o)) {
                dialog_ = d;
                poll_.start(1);
            }
        return false;
    }
    // Stays at the zero time point until the list is seen filled; callers compare against
    // Clock::time_point{} to tell whether that happened.
    Clock::time_point shownAt{};
    int lines = 0;

private:
    std::function<void(D*)> then_;
    QTimer poll_;
    // Not owned: it points at the dialog that was shown, which Qt keeps alive.
    D* dialog_ = nullptr;
};

// Prints the duration against a 0.5 s target, the longest stall against 0.1 s, then the number of
// result lines.
void report(const char* what, const char* stallWhat, double s, bench::EventLoopWatch& watch, int lines) {
    bench::Line(what, s, 0.5);
    bench::Line(stallWhat, watch.Worst(), 0.1);
    std::printf("  (%d lines)\n", lines);
}

// "条件查找" with the criteria of `fill`: from "查找" to the result list.
void criteriaSearch(TFrmMain& w, bench::EventLoopWatch& watch, const std::function<void(TFrmSearch&)>& fill,
                    const char* what, const char* stallWhat) {
    // The result dialog is rejected as soon as its list is filled, which ends its modal loop and
    // lets the search call return.
    ShownWatch<TFrmSameName> shown([](TFrmSameName* d) { d->reject(); });
    TFrmSearch dlg(SearchCriteria(w), &w);
    // Shown and given one pass of events before the fields are filled, so the dialog's own
    // start-up is not timed.
    dlg.show();
    QApplication::processEvents();
    fill(dlg);
    // The stall figure starts here, so it covers only the search and the result dialog.
    watch.Restart();
    const auto t0 = Clock::now();
    dlg.BtnSearch->click();
    // With Tag 1 the found cases go to the result window, whose watch sets shownAt. Otherwise the
    // nothing-found message was answered by the message hook and the end is taken as now.
    if (dlg.Tag == 1) ShowSearchResults(w, dlg.Found);
    else shown.shownAt = Clock::now();  // "没有找到符合条件的案例。"
    report(what, stallWhat, std::chrono::duration<double>(shown.shownAt - t0).count(), watch, shown.lines);
}

// "模糊查找" with the keywords typed: from the input box's OK to the result list.
void keywordSearch(TFrmMain& w, bench::EventLoopWatch& watch, const char* keywords, const char* what,
                   const char* stallWhat) {
    ShownWatch<TFrmSameName> shown([](TFrmSameName* d) { d->reject(); });
    Clock::time_point t0;
    // Answers the input box with the keywords and starts the clock at that moment, so the box
    // itself is not timed.
    CaseHooks().inputQuery = [&](QWidget*, const QString&, const QString&, QString& text) {
        text = QString::fromUtf8(keywords);
        t0 = Clock::now();
        return true;
    };
    Clock::time_point messageAt{};
    // Notes when the nothing-found message appears, which ends the no-match run.
    hex::SetMessageBoxHook([&](const hex::MessageBoxRequest&) {
        messageAt = Clock::now();
        return QMessageBox::Ok;
    });
    watch.Restart();
    // The action runs to completion, with its modal dialogs, before returning, so by the next line
    // either shownAt or messageAt is set.
    w.Action(QStringLiteral("pop_s_mohu"))->trigger();
    const Clock::time_point end = shown.shownAt != Clock::time_point{} ? shown.shownAt : messageAt;
    report(what, stallWhat, std::chrono::duration<double>(end - t0).count(), watch, shown.lines);
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display and no platform chosen, Qt runs offscreen so the benchmark still works on
    // a headless machine.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QTemporaryDir removes the scratch folder when main returns. dir keeps a trailing slash
    // because paths below are joined onto it by plain concatenation.
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString() + "/";
    fs::create_directories(dir + "dat");
    fs::create_directories(dir + "Hexlore_f");
    std::printf("searches: %d cases with comments of about %zu bytes, the window showing the 1000 newest\n",
                bench::kCaseCount, bench::kCommentBytes);
    {
        // The store lives in its own block, so it is gone before the main window starts on the
        // same database file.
        MRecordBase store;
        // A nonzero return from Open means failure, reported with lastError.
        if (store.Open(dir + "dat/Hexlore.db", false, dir) != 0) {
            std::printf("open failed: %s\n", store.lastError.c_str());
            return 1;
        }
        bench::FillRealisticStore(store, bench::kCaseCount);
    }
    QFile tips(QString::fromStdString(dir + "dat/tips.ini"));
    if (tips.open(QIODevice::WriteOnly)) tips.write("[set]\nhide=1\n");
    tips.close();
    hex::SetAppDir(dir);
    InitGlobalObjects();
    // Every message box is answered with OK at once, so none waits for a user during the runs.
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest&) { return QMessageBox::Ok; });
    {
        // The window lives in an inner block, so it is destroyed before FreeGlobalObjects at the
        // end.
        auto w = std::make_unique<TFrmMain>();
        w->show();
        QApplication::processEvents();
        bench::EventLoopWatch watch;

        criteriaSearch(
            *w, watch,
            [](TFrmSearch& d) {
                d.EdtName->setText(QStringLiteral("张"));
                d.LedtY1->setText(QStringLiteral("2000"));
                d.LedtY2->setText(QStringLiteral("2010"));
                d.EdtEvent->setText(QString::fromUtf8("财运"));
            },
            "条件查找 (name, years, question): 查找 clicked to the result list shown",
            "条件查找 (name, years, question): longest the window stood still");
        // A new dialog is made per search; the earlier fields are cleared so only the comment text
        // and the category take part.
        criteriaSearch(
            *w, watch,
            [](TFrmSearch& d) {
                d.EdtName->clear();
                d.LedtY1->clear();
                d.LedtY2->clear();
                d.EdtEvent->clear();
                d.EdtComment->setText(QString::fromUtf8("出空之日"));
                d.CboClass->setEditText(QString::fromUtf8("疾病"));
            },
            "条件查找 (category, comment text): 查找 clicked to the result list shown",
            "条件查找 (category, comment text): longest the window stood still");
        keywordSearch(*w, watch, "张 2017年 子时", "模糊查找 \"张 2017年 子时\": OK of the input box to the result list",
                      "模糊查找 \"张 2017年 子时\": longest the window stood still");
        keywordSearch(*w, watch, "李 应验 疾病", "模糊查找 \"李 应验 疾病\" (one in a comment): OK to the result list",
                      "模糊查找 \"李 应验 疾病\": longest the window stood still");
        // No case matches these words, so this run ends at the message box instead of a result
        // list.
        keywordSearch(*w, watch, "没有的词", "模糊查找 with no match: OK of the input box to \"没有符合的案例！\"",
                      "模糊查找 with no match: longest the window stood still");

        {
            // The editor is closed once its category list is filled, which times its opening
            // alone.
            ShownWatch<TFrmEditClass> shown([](TFrmEditClass* d) { d->close(); });
            watch.Restart();
            const auto t0 = Clock::now();
            w->Action(QStringLiteral("pop_edit_class"))->trigger();
            bench::Line("编辑类别: command to the category list filled with its counts",
                        std::chrono::duration<double>(shown.shownAt - t0).count(), 0.5);
            bench::Line("编辑类别: longest the window stood still (opening and closing)", watch.Worst(), 0.1);
        }

        {
            // A search's cases into the tree: "全部显示到列表" and "查看案例".
            ShownWatch<TFrmSameName> shown([](TFrmSameName* d) {
                d->ChkShow->setChecked(true);
                d->BtnSeeClick();
            });
            CaseHooks().inputQuery = [](QWidget*, const QString&, const QString&, QString& text) {
                text = QString::fromUtf8("张 2017年");
                return true;
            };
            hex::SetMessageBoxHook([](const hex::MessageBoxRequest&) { return QMessageBox::Ok; });
            watch.Restart();
            w->Action(QStringLiteral("pop_s_mohu"))->trigger();
            // The time starts when the result list was seen filled, just before 查看案例 runs, so the
            // search itself is not in this figure.
            const auto t0 = shown.shownAt;
            while (CaseTreeLoading(*w)) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            bench::Line("模糊查找 \"张 2017年\", 全部显示到列表: 查看案例 to the tree filled and the case open",
                        secondsSince(t0), 0.5);
            bench::Line("模糊查找 into the tree: longest the window stood still (search included)", watch.Worst(),
                        0.1);
            std::printf("  (%d cases in the tree)\n", w->ShownCaseCount);
        }

        {
            // The editor's batches on its largest category: 改名, then 删除.
            double renamed = 0, deleted = 0, renameStall = 0, deleteStall = 0;
            size_t count = 0;
            ShownWatch<TFrmEditClass> shown([&](TFrmEditClass* d) {
                std::string name;
                // Keeps the first category with the most cases. With an empty map, count stays 0
                // and name stays empty.
                for (const auto& [k, v] : d->CategoryCases)
                    if (v.size() > count) count = v.size(), name = k;
                const std::string renamedTo = "改名后的类别";
                // Selects the row whose UserRole data equals the name. With several matches the
                // last one wins; with none the selection is left as it was.
                auto pick = [d](const std::string& category) {
                    for (int i = 0; i < d->LstClass->count(); ++i)
                        if (d->LstClass->item(i)->data(Qt::UserRole).toString().toStdString() == category)
                            d->LstClass->setCurrentRow(i);
                };
                // Confirmations are answered 是 and the rename box gets the new name before either
                // button is pressed.
                bench::AnswerEveryQuestionYes();
                CaseHooks().inputQuery = [renamedTo](QWidget*, const QString&, const QString&, QString& text) {
                    text = QString::fromStdString(renamedTo);
                    return true;
                };
                pick(name);
                watch.Restart();
                auto t0 = Clock::now();
                d->BtoRenameClick();
                renamed = secondsSince(t0);
                renameStall = watch.Worst();
                // After the rename the same cases sit under the new name, so the delete targets
                // that one.
                pick(renamedTo);
                watch.Restart();
                t0 = Clock::now();
                d->BtoDeleteClick();
                deleted = secondsSince(t0);
                deleteStall = watch.Worst();
                d->close();
            });
            // Returns only after the lambda has closed the editor, so the four figures below are
            // set by then.
            w->Action(QStringLiteral("pop_edit_class"))->trigger();
            std::printf("  (largest category: %zu cases)\n", count);
            bench::Line("编辑类别 改名 of the largest category: command to \"改名完成！\"", renamed, 3.0);
            bench::Line("编辑类别 改名: longest the window stood still", renameStall, 0.1);
            bench::Line("编辑类别 删除 of that category: command to \"删除完成！\"", deleted, 3.0);
            bench::Line("编辑类别 删除: longest the window stood still", deleteStall, 0.1);
        }
        // Closing the window may ask questions; they are answered 是. The hook is then cleared
        // before the window is destroyed.
        bench::AnswerEveryQuestionYes();
        w->close();
        hex::SetMessageBoxHook({});
    }
    FreeGlobalObjects();
    return 0;
}
