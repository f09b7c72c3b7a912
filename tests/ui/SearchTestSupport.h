#pragma once
// Shared by the search and category editor window tests: a store of a few
// hundred cases, modal dialogs driven from the event loop once they show, and
// input boxes answered from a queue.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "CaseTestSupport.h"

namespace searchtest {

using casetest::Case;
using casetest::U;

// 300 cases: ids 1..300, names cycling through 张三, 小张, 张, 李四, 王五 and
// Abc, categories 出行, 疾病, 临时保存 and (for every tenth) 外类, which the
// stored list lacks; odd ids male, years 2001..2030 by id, hour id % 24, day
// 1 + id % 31 (day 31 falls on ids 30, 61, ...), province id % 35.
inline void StoreSeveralHundred() {
    static const char* const names[] = {"张三", "小张", "张", "李四", "王五", "Abc"};
    std::vector<TRecordData> cases;
    for (int id = 1; id <= 300; ++id) {
        const char* cls = id % 10 == 0 ? "外类" : (id % 3 == 0 ? "出行" : (id % 3 == 1 ? "疾病" : "临时保存"));
        TRecordData r = Case(names[id % 6],
                             {static_cast<int16_t>(2000 + 1 + id % 30), 1, static_cast<int16_t>(1 + id % 31),
                              static_cast<int16_t>(id % 24), 0},
                             cls, id % 2);
        r.cast.changedLines = "122112";  // the moving lines of 123412 changed
        r.cast.provinceIndex = static_cast<uint16_t>(id % 35);
        r.cast.question = id % 7 == 0 ? "问病情" : "问事";
        cases.push_back(r);
    }
    casetest::StoreCases(cases);
}

// The shown window of type T: a modal one, or one the main window waits on.
template <class T>
T* ShownWindow() {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) return d;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(t); d && d->isVisible() && d->windowModality() == Qt::NonModal)
            return d;
    return nullptr;
}

// Runs fn with the dialog of type T once it is shown.
// Gives up after about five seconds (the command refused to show it).
template <class T>
std::shared_ptr<bool> WhenShown(std::function<void(T*)> fn) {
    auto ran = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn, ran, tries] {
        if (T* d = ShownWindow<T>()) {
            timer->stop();
            timer->deleteLater();
            *ran = true;
            QPointer<T> alive(d);
            fn(d);
            // A failed check returns early: the dialog must not stay open.
            if (alive && alive->isVisible()) alive->reject();
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return ran;
}

// Answers the input boxes of the case commands from a queue; an empty queue
// cancels. Puts the previous hook back afterwards.
struct InputAnswers {
    InputAnswers() : saved(CaseHooks().inputQuery) {
        CaseHooks().inputQuery = [this](QWidget*, const QString& caption, const QString& prompt, QString& text) {
            asked << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + text;
            if (answers.empty()) return false;
            text = answers.front();
            answers.pop_front();
            return true;
        };
    }
    ~InputAnswers() { CaseHooks().inputQuery = saved; }
    InputAnswers(const InputAnswers&) = delete;
    InputAnswers& operator=(const InputAnswers&) = delete;
    std::deque<QString> answers;
    QStringList asked;
    decltype(CaseHooks().inputQuery) saved;
};

}  // namespace searchtest
