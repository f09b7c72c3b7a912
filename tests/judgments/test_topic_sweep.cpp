#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SweepHarness.h"
#include "TopicFixture.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/TopicFramework.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

const std::string kWeatherHeader = "天气预测：\r\n\r\n";
const std::string kBusinessHeader = "生意预测：（世为自己，应为他人，财为货物，当察三者，以断生意成败）\r\n\r\n";

// What must hold for every chart, whatever the lines and the days.
void CheckReadings(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());

    std::string weather;
    JudgeTianQi(engine, weather);
    ASSERT_EQ(weather.rfind(kWeatherHeader, 0), 0u) << what;
    const auto ws = Sentences(weather, kWeatherHeader);
    ASSERT_FALSE(ws.empty()) << what;
    for (const auto& s : ws) ASSERT_EQ(s.rfind("●", 0), 0u) << what << " " << s;  // neutral only
    ASSERT_EQ(weather.find("定应期"), std::string::npos) << what;
    if (!w.AnyMoving()) {
        ASSERT_EQ(ws[0].rfind("●主卦无动爻，可看世爻论断。", 0), 0u) << what;
        for (const char* never : {"●世爻为万物之主，受动爻克害，天气变化比较激烈。",
                                  "●应爻临子孙发动，或者化出子孙，当日必然大晴。",
                                  "●世爻临土鬼，并且发动，黄沙散漫于大地。"})
            ASSERT_EQ(CountOf(ws, never), 0) << what;
    }

    std::string business;
    JudgeShengYi(engine, business);
    ASSERT_EQ(business.rfind(kBusinessHeader, 0), 0u) << what;
    const auto bs = Sentences(business, kBusinessHeader);
    ASSERT_EQ(business.find("定应期"), std::string::npos) << what;
    const int first = CountOf(bs, "★相应相生合，双方同心。") + CountOf(bs, "★世应旺而相生，同心协力，越干越兴旺。") +
                      CountOf(bs, "☆世应相冲必有变，不同心。") + CountOf(bs, "☆相应克害，双方不同心。");
    ASSERT_EQ(first, 1) << what;
    const LineEval& wealth = w.Rel(kQiCai);
    if (Middle(wealth)) {
        ASSERT_EQ(CountOf(bs, "●财爻衰，宜缓买。") + CountOf(bs, "●财爻旺，急急卖。"), 0) << what;
    }
    const int moving = w.MovingCount();
    ASSERT_EQ(CountOf(bs, "★六爻安静，开业永立。"), moving == 0 ? 1 : 0) << what;
    ASSERT_EQ(CountOf(bs, "☆六爻乱动，定不顺。"), moving > 2 ? 1 : 0) << what;
    if (w.Rel(kXiongDi).digit != 3) {
        ASSERT_EQ(CountOf(bs, "☆阳爻临兄，开张不满年。"), 0) << what;
    }
}

// Every built topic, through the dispatcher: its header first, the timing
// block exactly in the four timing topics.
void CheckFrames(CHexloreEx& engine, const std::string& what) {
    for (int i = 0; i < kTopicCount; ++i) {
        const TopicInfo& t = TopicTable()[i];
        if (t.function == nullptr) continue;
        std::string text = "old memo";
        ASSERT_TRUE(ShowTopic(&engine, true, i, text));
        ASSERT_EQ(text.rfind(TopicHeader(i), 0), 0u) << t.name << " " << what;
        const size_t timing = text.find("\r\n●定应期:");
        ASSERT_EQ(timing != std::string::npos, t.timing) << t.name << " " << what;
    }
}

}  // namespace

// Every line string, moving digits included, on a few pillar sets (with and
// without the 午 start of 乾's Na Jia).
TEST(TopicSweep, AllLineStrings) {
    SweepAllLineStrings({{3, 1}, {0, 0}, {14, 59, 1}, {47, 30}}, [](CHexloreEx& engine, const std::string& what) {
        CheckReadings(engine, what);
        CheckFrames(engine, what);
    });
}

// The 64 still hexagrams on every day of the cycle in every month.
TEST(TopicSweep, StillHexagramsEveryDayAndMonth) {
    SweepStillHexagrams([](CHexloreEx& engine, const std::string& what, int day) {
        CheckReadings(engine, what);
        // Every fifth day still meets all twelve day branches; it keeps the
        // sweep of all topics short.
        if (day % 5 == 0) CheckFrames(engine, what);
    });
}
