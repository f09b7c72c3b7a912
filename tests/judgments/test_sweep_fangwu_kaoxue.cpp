// The residence and examinations readings over every line string and every
// day: what must hold for any chart.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SweepHarness.h"
#include "TopicFixture.h"
#include "judgments/RuleVocabulary.h"
#include "judgments/Topics.h"

using namespace topictest;

namespace {

// Checks the residence and examinations topic outputs on the charts the sweep helpers produce.
// Each check calls the topic function, requires the fixed header and no timing section, and splits
// the rest into sentences. It then matches each sentence's three-byte mark (☆, ● or ★) against the
// verdict or strength word the sentence carries. Body and Mark cut a sentence at byte 3, since
// each mark takes three bytes in UTF-8. MarkOfVerdict maps a verdict ending to the mark that
// ending demands. CheckBoth runs both checks through CheckInTurn.
const std::string kResidenceHeader = "住宅预测：\r\n\r\n";
const std::string kExamHeader = "考学预测：（关键在于父母、官鬼二爻）\r\n\r\n";

// The text after the 3-byte class mark.
std::string_view Body(const std::string& s) {
    // A sentence shorter than a mark yields an empty body, so prefix tests on it fail instead of
    // reading past the end.
    return s.size() >= 3 ? std::string_view(s).substr(3) : std::string_view();
}
std::string_view Mark(const std::string& s) { return std::string_view(s).substr(0, 3); }

// The mark a sentence must carry, by the verdict it ends with; empty when none fits.
std::string_view MarkOfVerdict(std::string_view s, const std::array<std::string_view, 3>& byScore) {
    // Entry k of byScore pairs with kMarks[k]: weak with ☆, middle with ●, strong with ★.
    static constexpr std::array<std::string_view, 3> kMarks = {"☆", "●", "★"};
    for (int k = 0; k < 3; ++k)
        if (EndsWith(s, byScore[k])) return kMarks[k];
    // When a sentence ends with none of the verdicts, the empty result does not equal its mark,
    // and the caller's comparison fails.
    return {};
}

void CheckResidence(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());
    std::string text;
    JudgeFangWu(engine, text);
    ASSERT_EQ(text.rfind(kResidenceHeader, 0), 0u) << what;
    ASSERT_EQ(text.find("定应期"), std::string::npos) << what;
    const auto s = Sentences(text, kResidenceHeader);

    // The owner, by score.
    const std::string owner = "世爻" + std::string(RelativeName(w.W()));
    int owners = 0;
    for (const auto& x : s) {
        if (!StartsWith(Body(x), owner)) continue;
        ++owners;
        ASSERT_EQ(Mark(x), MarkOfVerdict(x, {"世爻偏弱，此房较为破旧或主人多有不顺之事。", "世爻平和，此房一般或主人为普通人。",
                                             "世爻偏强，房屋高大而辉煌或宅主事业兴旺发达。"}))
            << what << " " << x;
    }
    ASSERT_EQ(owners, 1) << what;

    // Six line sentences, each classed by its own strength word.
    for (int i = 1; i <= 6; ++i) {
        const std::string lead = std::to_string(i) + "爻";
        int found = 0;
        for (const auto& x : s) {
            if (!StartsWith(Body(x), lead)) continue;
            ++found;
            const std::string_view rest = Body(x).substr(lead.size());
            // The strength word follows the line number directly: 偏弱 gives ☆, 平和 gives ●, and
            // anything else is taken as strong ★.
            const std::string_view mark = StartsWith(rest, "偏弱") ? "☆" : StartsWith(rest, "平和") ? "●" : "★";
            ASSERT_EQ(Mark(x), mark) << what << " " << x;
        }
        ASSERT_EQ(found, 1) << what << " line " << i;
    }

    // The well, by line 1's element.
    static constexpr std::array<const char*, 5> kWell = {"●初爻临水，则井水清澈。", "●初爻临木，则井边有树。",
                                                         "●初爻临火，则井水常干。", "●初爻临土，则井水混浊。",
                                                         "●初爻临金，则井水清而莹洁。"};
    // kWell is indexed by element code. The well sentence at index ElementAt(0) must appear once,
    // and the other four must be absent.
    for (int e = 0; e < 5; ++e) ASSERT_EQ(CountOf(s, kWell[e]), e == w.ElementAt(0) ? 1 : 0) << what;

    // Only a still first line of earth requires the grave-base sentence; in all other cases it is
    // not checked.
    if (!w.MovingAt(0) && w.ElementAt(0) == kTu) {
        ASSERT_EQ(CountOf(s, "☆初爻土化土，为坟之基。"), 1) << what;
    }
    ASSERT_EQ(CountOf(s, "★世应相生合吉利。") + CountOf(s, "☆世应相克害不利。"), 1) << what;
    ASSERT_EQ(CountOf(s, "★六爻俱静人宅安。"), w.AnyMoving() ? 0 : 1) << what;
    ASSERT_EQ(CountOf(s, "●卦遇游魂，住不安稳，多动之像。"), w.Generation() == kWanderingSoul ? 1 : 0) << what;
    ASSERT_EQ(CountOf(s, "●卦遇归魂，常住之宅，家宅安稳平静。"), w.Generation() == kReturningSoul ? 1 : 0) << what;
    bool mao = false;
    for (int i = 0; i < 6; ++i) mao = mao || w.BranchAt(i) == kMao;
    ASSERT_EQ(CountOf(s, "●卦中现卯木，必有篱笆，或有铁栏杆、围墙之类。"), mao ? 1 : 0) << what;
    for (const auto& x : s) ASSERT_EQ(x.find("财化子孙，不利官。"), std::string::npos) << what;
}

void CheckExams(CHexloreEx& engine, const std::string& what) {
    using namespace topic;
    const ChartWords w(engine.Chart());
    std::string text;
    JudgeKaoXue(engine, text);
    ASSERT_EQ(text.rfind(kExamHeader, 0), 0u) << what;
    ASSERT_EQ(text.find("定应期"), std::string::npos) << what;
    const auto s = Sentences(text, kExamHeader);

    // The two descriptions, each classed by its verdict.
    struct Described {
        int relative;
        const char* missing;
        std::array<std::string_view, 3> verdicts;
    };
    // Each entry holds a relative, the sentence used when that relative is missing, and its three
    // verdicts in weak, middle, strong order.
    const Described described[] = {
        {kFuMu,
         "父母不上卦，学习成绩不太出众，或者考试时发挥不理想。",
         {"父母爻主学习成绩，今父母爻偏弱，成绩不太好。", "父母爻主学习成绩，今父母爻平和，成绩平时一般。",
          "父母爻主学习成绩，今父母爻偏强，成绩比较好，有考上的希望。"}},
        {kGuanGui,
         "官鬼不上卦，难以考上理想学校。",
         {"官鬼爻主功名，今官鬼爻偏弱，成绩就算好，也难有好的学校或专业。", "官鬼爻主功名，今官鬼爻平和，主平时一般。",
          "官鬼爻主功名，今官鬼爻偏强，成绩就算不太理想，也能考上适合的学校或专业。"}},
    };
    for (const Described& d : described) {
        const LineEval& r = w.Rel(d.relative);
        const std::string line = std::to_string(LineNo(r)) + "爻" + std::string(RelativeName(d.relative)) + "，";
        // When the line is present, the body starts with a space and then a place such as "2爻父母，".
        // When it is missing, the missing sentence, 可看伏神 and the same place come first.
        const std::string head = Present(r) ? " " + line : std::string(d.missing) + "可看伏神 " + line;
        int found = 0;
        for (const auto& x : s) {
            if (!StartsWith(Body(x), head)) continue;
            ++found;
            ASSERT_EQ(Mark(x), MarkOfVerdict(x, d.verdicts)) << what << " " << x;
        }
        ASSERT_EQ(found, 1) << what << " " << head;
        // The missing sentence never stands alone under a mark; it may only open the hidden
        // description.
        for (const char* mark : {"●", "★", "☆"}) ASSERT_EQ(CountOf(s, mark + std::string(d.missing)), 0) << what;
    }
    int fields = 0;
    for (const auto& x : s) fields += StartsWith(x, "●鬼爻为") ? 1 : 0;
    ASSERT_EQ(fields, 1) << what;

    int office = 0;
    for (const auto& x : s) office += x.find("如果是测职务") != std::string::npos ? 1 : 0;
    ASSERT_EQ(office, 1) << what;

    // Three or more moving lines count as chaotic and require both the wasted-paper sentence and
    // one clash sentence. A still chart allows no clash sentence. Otherwise at most one clash
    // sentence may appear.
    const bool chaos = w.MovingCount() >= 3;
    ASSERT_EQ(CountOf(s, "☆六爻乱动，空费纸墨。"), chaos ? 1 : 0) << what;
    const int clash = CountOf(s, "●卦逢六冲变六冲，或六爻乱动，世衰定考劣等。") +
                      CountOf(s, "●卦逢六冲变六冲，或六爻乱动，世旺考平常。");
    ASSERT_LE(clash, 1) << what;
    if (chaos) {
        ASSERT_EQ(clash, 1) << what;
    }
    if (!w.AnyMoving()) {
        ASSERT_EQ(clash, 0) << what;
    }
}

void CheckBoth(CHexloreEx& engine, const std::string& what) {
    CheckInTurn(engine, what, {&CheckResidence, &CheckExams});
}

}  // namespace

// Every line string, moving digits included, on a few pillar sets (with and
// without the 午 start of 乾's Na Jia).
TEST(ResidenceExamSweep, AllLineStrings) {
    SweepAllLineStrings({{3, 1}, {0, 0}, {14, 59, 1}, {47, 30}}, &CheckBoth);
}

// The 64 still hexagrams on every day of the cycle in every month.
TEST(ResidenceExamSweep, StillHexagramsEveryDayAndMonth) {
    SweepStillHexagrams(&CheckBoth);
}
