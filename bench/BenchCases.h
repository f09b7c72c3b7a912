#pragma once
// Realistic stored cases for the case-tree and search benchmarks: varied
// names, questions, categories and dates (a quarter entered as lunar dates),
// and a comment of about 2 KB of Chinese text each, as users write them.
// Also what those benchmarks share to drive the main window: the event-loop
// watch and the report line.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchStore.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "ui/MessageBox.h"

namespace bench {

inline constexpr int kCaseCount = 100000;
inline constexpr size_t kCommentBytes = 2048;

inline TRecordData RealisticCase(int i, hex::Random& rnd) {
    static const char* const surnames[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄", "周", "吴",
                                           "徐", "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高"};
    static const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋",
                                        "勇", "艳", "杰", "娟", "涛", "明", "超", "秀英", "华", "平"};
    static const char* const questions[] = {"问今年财运如何", "问工作能否调动", "问婚姻能否成功", "问考试能否通过",
                                            "问母亲病情",     "问出行是否平安", "问房子能否卖出", "问生意合作",
                                            "问股票走势",     "问失物能否找回", "问官司输赢",     "问明日天气"};
    static const char* const sentences[] = {
        "世爻持官鬼，临月建旺相，主事有阻滞，宜守不宜进。",
        "用神妻财伏于兄弟之下，飞神克伏，求财难得，须待出空之日。",
        "应爻发动生世，对方有意相助，可以托人办理。",
        "卦逢六冲，事多反复，虽成亦散，不可久恃。",
        "子孙持世，忧疑可解，病者得药，讼者得和。",
        "父母爻动化回头克，文书有误，须仔细核对。",
        "日辰冲动暗动之爻，其事暗中有变，宜防小人。",
        "后来应验：次月果然如卦所示，事情在午日有了结果。",
        "按：此卦用神旬空，出空之时即是应期，当时未能看透。",
        "官鬼化进神，压力日增，宜早作打算，莫失良机。",
        "兄弟爻独发，劫财之象，合伙之事宜慎重。",
        "妻财持世旺相，又得动爻来生，财源广进，利于投资。",
        "间爻发动，中间有人阻隔，宜直接面谈。",
        "卦变反吟，事情来回往复，一时难以定局。",
        "六合卦主事情顺遂，人情和睦，所求多能如愿。",
        "月破之爻虽动无力，其事有名无实。",
    };
    TRecordData r;
    CastInput& c = r.cast;
    c.name = std::string(surnames[rnd.Below(20)]) + given[rnd.Below(20)];
    c.question = std::string(questions[rnd.Below(12)]) + "，第" + std::to_string(i) + "例";
    c.methodName = "铜钱起卦";
    c.date = {static_cast<int16_t>(1950 + rnd.Below(75)), static_cast<int16_t>(1 + rnd.Below(12)),
              static_cast<int16_t>(1 + rnd.Below(28)), static_cast<int16_t>(rnd.Below(24)),
              static_cast<int16_t>(rnd.Below(60))};
    c.lunarInput = rnd.Below(4) == 0;
    c.mainLines = "123412";
    c.changedLines = "121212";
    c.sex = static_cast<uint8_t>(rnd.Below(2));
    c.provinceIndex = static_cast<uint16_t>(rnd.Below(35));
    c.place = "北京";
    c.longitude = 116.4f;
    c.latitude = 39.9f;
    c.birthYear = 1980;
    c.method = 1;
    c.castText = "n";
    const std::vector<std::string>& classes = MRecordBase::DefaultClasses();
    r.className = classes[static_cast<size_t>(rnd.Below(static_cast<int>(classes.size())))];
    while (r.remarkText.size() < kCommentBytes) r.remarkText += sentences[rnd.Below(16)];
    r.remarkFile = "n";
    return r;
}

// Fills an opened store with n realistic cases (always the same ones).
inline void FillRealisticStore(MRecordBase& store, int n) {
    hex::Random rnd(20240305);
    FillStore(store, n, [&](int i) { return RealisticCase(i, rnd); });
}

// The longest time the GUI thread's event loop did not turn since the last
// Restart (every nested loop counts: a modal dialog's, a fill's).
class EventLoopWatch {
public:
    EventLoopWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        timer_.start(0);
        Restart();
    }
    void Restart() {
        clock_.start();
        last_ = 0;
        worst_ = 0;
    }
    // The longest gap, in seconds, up to now.
    double Worst() {
        const qint64 now = clock_.elapsed();
        return std::max(worst_, now - last_) / 1000.0;
    }

private:
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
    QTimer timer_;
};

// Message boxes answer at once: 是 where they ask, 确定 otherwise.
inline void AnswerEveryQuestionYes() {
    hex::SetMessageBoxHook([](const hex::MessageBoxRequest& q) {
        return (q.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
}

// One line: what was timed, the figure and its target.
inline void Line(const char* what, double seconds, double target) {
    std::printf("%s %7.3f s  target %5.2f s  %s\n", hex::padRight(what, 84).c_str(), seconds, target,
                seconds <= target ? "ok" : "OVER");
}

}  // namespace bench
