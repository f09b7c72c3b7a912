// The wealth, traveller, illness and lost-article readings over every line
// string and every day: what must hold for any chart.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "SweepHarness.h"
#include "TopicFixture.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;
using namespace topic;

namespace {

// Runs the wealth, traveller, illness and lost-article topic functions on the charts the sweep
// helpers supply, and checks rules that each generated text must satisfy. Each Check function
// builds a ChartWords view of the engine's chart and calls ReadTopic, which splits the text into
// its descriptive sentences and the part after the timing marker. It then asserts sentence counts
// against what the chart holds. LinesHolding, defined here, counts how many of the six lines carry
// a given relative by scanning RelativeAt over indices 0 to 5. The wealth check compares that
// count with the endings of its 原神 and 忌神 sentences.
int LinesHolding(const ChartWords& w, int relative) {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += w.RelativeAt(i) == relative ? 1 : 0;
    return n;
}

// Header, sentences and timing of one reading.
struct Read {
    std::vector<std::string> sentences;
    std::string timing;  // after "\r\n●定应期:"
};

// The output is seeded with unrelated text, so the header check at offset 0 also shows that the
// old content is not kept ahead of the header.
Read ReadTopic(CHexloreEx& engine, void (*topic)(CHexloreEx&, std::string&), int index, const std::string& what) {
    std::string text = "old memo";
    topic(engine, text);
    const std::string header = TopicHeader(index);
    EXPECT_EQ(text.rfind(header, 0), 0u) << what;
    const size_t at = text.find("\r\n●定应期:");
    EXPECT_NE(at, std::string::npos) << what;
    // Searching again from one past the first marker finds any second timing marker; the text must
    // contain only one.
    EXPECT_EQ(text.find("\r\n●定应期:", at + 1), std::string::npos) << what;
    Read r;
    r.sentences = Sentences(text.substr(0, at), header);
    r.timing = text.substr(at + std::string("\r\n●定应期:").size());
    return r;
}

// The timing speaks of a hidden use god exactly when the described one is hidden.
void CheckTiming(const Read& r, bool hidden, const std::string& what) {
    ASSERT_EQ(StartsWith(r.timing, "  ○用神伏藏，"), hidden) << what;
    ASSERT_TRUE(StartsWith(r.timing, "  ○")) << what;
}

void CheckWealth(CHexloreEx& engine, const std::string& what) {
    const ChartWords w(engine.Chart());
    const Read r = ReadTopic(engine, &JudgeCaiYun, 0, what);
    const auto& s = r.sentences;
    // The wealth reading is built on the 妻财 line. When no line carries it, both the timing and the
    // description must take their hidden forms.
    const bool hidden = Absent(w.Rel(kQiCai));
    CheckTiming(r, hidden, what);

    // The description, classed by its verdict.
    const std::array<std::string_view, 3> verdicts = {"财爻偏弱，钱财少或较难得到。", "财爻不旺也不弱，钱财一般。",
                                                      "财爻偏强，钱财多而称意或财物易得。"};
    const std::array<std::string_view, 3> marks = {"☆", "●", "★"};
    // When 妻财 is present, the lead is its line number followed by 爻妻财. For example, if LineNo
    // gives 2, the lead is "2爻妻财". The hidden lead names the 伏神 instead.
    const std::string lead = hidden ? "用神未上卦，求财较难。可看伏神 " : std::to_string(LineNo(w.Rel(kQiCai))) + "爻妻财";
    int described = 0;
    for (const auto& x : s) {
        for (int k = 0; k < 3; ++k) {
            // A sentence counts only when its mark and its verdict share an index: ☆ with weak, ●
            // with middle, ★ with strong. A strong verdict under ☆ is not counted, so the total
            // falls short of one.
            if (!StartsWith(x, std::string(marks[k]) + lead) || !EndsWith(x, verdicts[k])) continue;
            ++described;
        }
    }
    ASSERT_EQ(described, 1) << what;
    if (hidden) {
        ASSERT_EQ(CountOf(s, "★财为动爻，钱财来得迅速。"), 0) << what;
    }

    // The survey: one sentence per pass, closed by what the lines hold.
    ASSERT_EQ(CountStartingWith(s, "●原神："), 1) << what;
    ASSERT_EQ(CountStartingWith(s, "●忌神："), 1) << what;
    for (const auto& x : s) {
        if (StartsWith(x, "●原神：")) {
            // With n lines of 子孙, n of 0 demands the "not on the chart" ending and n of 2 demands
            // the "appears twice" ending. For any other n, neither ending may appear.
            const int n = LinesHolding(w, kZiSun);
            ASSERT_EQ(EndsWith(x, "原神子孙未上卦，没有财源或求财不得。"), n == 0) << what;
            ASSERT_EQ(EndsWith(x, "原神两现，财源多。"), n == 2) << what;
        }
        if (StartsWith(x, "●忌神：")) {
            const int n = LinesHolding(w, kXiongDi);
            ASSERT_EQ(EndsWith(x, "忌神兄弟未上卦，求财阻力小，容易得财。"), n == 0) << what;
            ASSERT_EQ(EndsWith(x, "忌神两现，求财阻力多。"), n == 2) << what;
        }
    }

    // The four 财/福 combinations exclude each other, so exactly one of them must be stated.
    ASSERT_EQ(CountAny(s, {"★财福俱全，求财理想。", "☆卦中既无财爻又无子孙爻，即财福二爻不上卦，求财必然无望。",
                           "●有财无福，财必有限。", "☆有福无财，财必不实。"}),
              1)
        << what;
    // The two 父母/兄弟 sentences come as a pair: their counts must match, whether they are zero or
    // not.
    ASSERT_EQ(CountOf(s, "☆父母、兄弟爻同时发动，如水中捞月一场空。"),
              CountOf(s, "☆父母爻是克子孙之煞，兄弟为劫财之神。此二爻发动，财福俱伤。"))
        << what;
    // On a still chart, the 六合 remark and any 财化兄鬼 sentence must be absent. With any moving line,
    // neither is checked.
    if (!w.AnyMoving()) {
        ASSERT_EQ(CountOf(s, "★测财遇六合卦，财爻旺相，为吉祥之象，求财吉。"), 0) << what;
        for (const auto& x : s) ASSERT_EQ(x.find("财化兄鬼，先赢后输。"), std::string::npos) << what;
    }
}

void CheckTraveller(CHexloreEx& engine, const std::string& what) {
    const ChartWords w(engine.Chart());
    const Read r = ReadTopic(engine, &JudgeXingRen, 1, what);
    const auto& s = r.sentences;
    int line = 0, count = 0, branch = 0;
    // SelectUseLine fills the line index (the lead below adds 1 to it), the number of lines found
    // and a branch. A count of 0 marks the use god as hidden, which drives the timing check and
    // the choice of lead.
    ASSERT_TRUE(engine.SelectUseLine(engine.Cast().useGod, line, count, branch)) << what;
    CheckTiming(r, count == 0, what);

    ASSERT_EQ(CountOf(s, "●用爻静，归来缓。") + CountOf(s, "●用爻动，归来急。"), 1) << what;
    ASSERT_EQ(CountStartingWith(s, "●行人在") + CountStartingWith(s, "●行人由"), 1) << what;
    // When the chart's use relative is on the chart, no sentence may begin with any of the "use
    // god lies hidden under" forms.
    if (Present(w.Rel(engine.Chart().useRelative))) {
        for (const char* prefix : {"●应爻临财，用伏应下", "●用伏财下", "☆用爻伏官鬼爻下", "●用伏兄下", "●用伏子孙下", "●用伏父母爻下"})
            ASSERT_EQ(CountStartingWith(s, prefix), 0) << what << " " << prefix;
    }
    const std::string lead = std::to_string(line + 1) + "爻" + std::string(RelativeName(engine.Chart().useRelative));
    const std::string hiddenLead = "用神未上卦，要找之人难寻。可看伏神 " + lead;
    int described = 0;
    // Exactly one marked sentence must begin with the plain lead when count is nonzero, and with
    // the hidden lead otherwise.
    for (const char* mark : {"☆", "●", "★"}) described += CountStartingWith(s, mark + (count ? lead : hiddenLead));
    ASSERT_EQ(described, 1) << what;
}

void CheckIllness(CHexloreEx& engine, const std::string& what) {
    const ChartWords w(engine.Chart());
    const Read r = ReadTopic(engine, &JudgeJiBing, 3, what);
    const auto& s = r.sentences;
    // The illness reading rests on 官鬼. Its absence switches the timing to the hidden form and
    // requires the no-官鬼 sentence checked at the end.
    const LineEval& ghost = w.Rel(kGuanGui);
    CheckTiming(r, Absent(ghost), what);

    // A weak or middle 官鬼 is good news, a strong one bad.
    int described = 0;
    // Here the mark is fixed by the verdict, not by the score order. Weak or middle verdicts must
    // carry ★ and a strong one ☆, which reverses the order used by the wealth reading.
    for (const auto& x : s) {
        if (EndsWith(x, "鬼爻偏弱，疾病较轻，身体康复快。") || EndsWith(x, "鬼爻平和，一般小病，服药即好。")) {
            ASSERT_TRUE(StartsWith(x, "★")) << what << " " << x;
            ++described;
        }
        if (EndsWith(x, "鬼爻偏强，病情较重或为慢性病，须较长时间方能好。")) {
            ASSERT_TRUE(StartsWith(x, "☆")) << what << " " << x;
            ++described;
        }
    }
    ASSERT_EQ(described, 1) << what;
    ASSERT_EQ(CountStartingWith(s, "●鬼爻为"), 1) << what;
    // Two ghost lines require both sentences of the two-ghost pair and forbid the inner/outer
    // sentence. Any other count requires exactly one inner or outer sentence.
    const bool two = CountIs(ghost, 2);
    ASSERT_EQ(CountOf(s, "☆鬼爻两现，不是身体多处有病，就是旧病复发。"), two ? 1 : 0) << what;
    ASSERT_EQ(CountOf(s, "☆卦有两鬼，定是日轻夜重。"), two ? 1 : 0) << what;
    ASSERT_EQ(CountOf(s, "●鬼爻在外卦，夜轻而日重，出外染病。") + CountOf(s, "●鬼爻在内卦，有病必夜重，在家得病，内伤之症。"),
              two ? 0 : 1)
        << what;
    // Exactly one of the six spirits may be named as sitting on the ghost.
    int spirits = 0;
    for (const char* spirit : {"●玄武临鬼，", "●青龙临鬼，", "●朱雀临鬼，", "●勾陈临鬼，", "●螣蛇临鬼，", "●白虎临鬼，"})
        spirits += CountStartingWith(s, spirit);
    ASSERT_EQ(spirits, 1) << what;
    if (!w.AnyMoving()) {
        ASSERT_EQ(CountStartingWith(s, "●用神化他爻"), 0) << what;
    }
    ASSERT_EQ(CountOf(s, "☆无官鬼上卦，其病因隐然，不易诊断何病。"), Absent(ghost) ? 1 : 0) << what;
}

void CheckLostArticle(CHexloreEx& engine, const std::string& what) {
    const ChartWords w(engine.Chart());
    const Read r = ReadTopic(engine, &JudgeShiWu, 8, what);
    const auto& s = r.sentences;
    const LineEval& wealth = w.Rel(kQiCai);
    CheckTiming(r, Absent(wealth), what);

    // The description is neutral whatever the strength.
    const std::string lead = Absent(wealth) ? "财爻未上卦，失物寻找比较困难。可看伏神 " : " " + std::to_string(LineNo(wealth)) + "爻妻财";
    ASSERT_EQ(CountStartingWith(s, "●" + lead), 1) << what;
    ASSERT_EQ(CountStartingWith(s, "★" + lead) + CountStartingWith(s, "☆" + lead), 0) << what;
    // Each of the next three groups must yield exactly one sentence: place by trigram and palace,
    // lost inside or outside, and yang or yin.
    ASSERT_EQ(CountAny(s, {"●财在内卦，又属本宫，其物未出家门。", "●财在外卦，又属他宫，物已出外，寻找难见。",
                           "●财爻虽在内卦，但不在本宫，其物在屋之外。", "●财虽在外卦，却属本宫，其物在宅内，而不在屋外。"}),
              1)
        << what;
    ASSERT_EQ(CountAny(s, {"●财爻在外卦，物品丢失在外面。", "●财爻在内卦，物品丢失在家中。"}), 1) << what;
    ASSERT_EQ(CountAny(s, {"★财爻为阳，失物在公开之地，容易看见，容易找回。", "☆财爻为阴，失物隐蔽难寻，或者被人捡走，难以找回。"}), 1)
        << what;
    // With no 官鬼 on the chart, both "forgotten, not stolen" sentences are required.
    if (Absent(w.Rel(kGuanGui))) {
        ASSERT_EQ(CountOf(s, "★鬼不出现，多为自己遗忘，财物未丢失。"), 1) << what;
        ASSERT_EQ(CountOf(s, "★鬼在空亡或无官鬼，自己遗失或忘记，非被盗窃。"), 1) << what;
    }
}

void CheckAll(CHexloreEx& engine, const std::string& what) {
    CheckInTurn(engine, what, {&CheckWealth, &CheckTraveller, &CheckIllness, &CheckLostArticle});
}

}  // namespace

// Every line string, moving digits included, on a few pillar sets (with and
// without the 午 start of 乾's Na Jia), each with another use god for the case.
TEST(TimingTopicsSweep, AllLineStrings) {
    SweepAllLineStrings({{3, 1, 0, 2}, {0, 0, 0, 5}, {14, 59, 1, 3}, {47, 30, 0, 10}}, &CheckAll);
}

// The 64 still hexagrams on every day of the cycle in every month, the use
// god of the case going round all thirteen choices.
TEST(TimingTopicsSweep, StillHexagramsEveryDayAndMonth) {
    // The lambda picks a StillCast for each hexagram code and day, with (code + day) % 13 as its
    // second value, so the choice moves on as the day advances. For example, code 5 on day 10
    // gives 15 % 13 = 2.
    SweepStillHexagrams([](int code, int, int day) { return StillCast{41, (code + day) % 13}; }, &CheckAll);
}
