// What the engine keeps between casts never shows a stale value: the chart
// options and the plum-blossom judgments follow their files, the term table
// gives the solved instants, the classic blocks follow the indent and the
// text store, and the picture's wrapping breaks where the measured text does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "calendar/YiDateEx.h"
#include "chart/ChartRecords.h"
#include "chart/RecordingSurface.h"
#include "chart/YaoPicture.h"
#include "common/TextUtil.h"
#include "test_charttext_fixtures.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        dir_ = fs::temp_directory_path() / ("hex_caches_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void AgeFile(const std::string& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

std::string Plain(const ChartTextInput& in) {
    ChartTextOutput out;
    WriteChartText(in, out);
    return out.text.PlainText();
}

}  // namespace

TEST(ChartCaches, OptionsAreReadAgainWhenTheirFileChanges) {
    ScratchDir d;
    const std::string path = d.Path("set.ini");
    EXPECT_EQ(LoadChartSettings(path).nagan, 0);  // missing: the defaults
    // Rewritten at once with texts of one size, as a quick save twice would.
    struct Case {
        const char* text;
        int nagan, ileft;
    };
    for (const Case& c : {Case{"[set]\r\nnagan=1\r\nileft=10\r\n", 1, 10}, Case{"[set]\r\nnagan=0\r\nileft=20\r\n", 0, 20},
                          Case{"[set]\r\nnagan=1\r\nileft=30\r\n", 1, 30}}) {
        Write(path, c.text);
        const ChartSettings s = LoadChartSettings(path);
        EXPECT_EQ(s.nagan, c.nagan) << c.text;
        EXPECT_EQ(s.ileft, c.ileft) << c.text;
    }
    // A file left alone for long is kept; a change to it is still seen.
    Write(path, "[set]\r\nileft=40\r\n");
    AgeFile(path);
    EXPECT_EQ(LoadChartSettings(path).ileft, 40);
    EXPECT_EQ(LoadChartSettings(path).ileft, 40);
    Write(path, "[set]\r\nileft=50\r\n");
    EXPECT_EQ(LoadChartSettings(path).ileft, 50);
    fs::remove(path);
    EXPECT_EQ(LoadChartSettings(path).ileft, 0);
    // Another file is another file.
    const std::string other = d.Path("other.ini");
    Write(other, "[set]\r\nileft=60\r\n");
    AgeFile(other);
    EXPECT_EQ(LoadChartSettings(other).ileft, 60);
}

TEST(ChartCaches, EveryDateServiceGetsTheSolvedTermInstants) {
    // The first service solves, the later ones take the instants from the
    // process's table; both must be the instants the full solution gives.
    const MDateRec dates[] = {{2024, 2, 20, 12, 0}, {1900, 12, 20, 0, 0}, {2099, 6, 20, 23, 59},
                              {-500, 3, 20, 6, 0}, {1582, 10, 20, 12, 0}, {9999, 11, 20, 12, 0}};
    for (const MDateRec& d : dates) {
        SCOPED_TRACE(d.year);
        std::array<MDateRec, 3> first{}, second{};
        MYiDateEx a, b;
        ASSERT_GE(a.MonthBracket(d, first), 0);
        ASSERT_GE(b.MonthBracket(d, second), 0);
        EXPECT_EQ(first, second);
        MYiDateEx solver;
        MDateRec opening, principal;
        ASSERT_TRUE(solver.TermTime(d.year, d.month, true, opening));
        ASSERT_TRUE(solver.TermTime(d.year, d.month, false, principal));
        EXPECT_EQ(second[0], opening);
        EXPECT_EQ(second[1], principal);
    }
}

TEST(ChartCaches, ClassicBlocksFollowTheIndentAndTheTexts) {
    ChartTextInput in = charttext_fixture::CastA();
    const auto headingIndent = [](const ChartTextInput& i) {
        ChartTextOutput out;
        WriteChartText(i, out);
        for (const hex::TextBlock& b : out.text.Blocks())
            if (b.text.find("易经卦爻辞(原文)") != std::string::npos) return b.format.indent;
        return -1;
    };
    EXPECT_EQ(headingIndent(in), 0);
    in.settings.ileft = 24;
    EXPECT_EQ(headingIndent(in), 24);
    in.settings.ileft = 0;

    // Another store, even one made where an earlier one stood, gives its own texts.
    const int n = in.chart.mainGua.Number();
    const std::string before = Plain(in);
    std::optional<hex::TextStore> store;
    for (const char* rendering : {"第一种白话", "第二种白话"}) {
        store.emplace();
        store->AddStringTable(std::to_string(1600 + n) + "\t" + rendering + "\n", "test");
        store->AddStringTable(charttext_fixture::kStandInTexts, "stand-in");
        in.texts = &*store;
        EXPECT_NE(Plain(in).find(rendering), std::string::npos) << rendering;
    }
    // A store that takes more texts after a chart was written.
    store->AddSectionText(hex::TextSection::YaoDuan, "[g" + std::to_string(n) + "]\r\n占天时:后来加的\r\n[end]\r\n");
    EXPECT_NE(Plain(in).find("后来加的"), std::string::npos);
    in.texts = &charttext_fixture::Texts();
    EXPECT_EQ(Plain(in), before);
}

TEST(ChartCaches, PlumBlossomJudgmentsFollowTheirFile) {
    ScratchDir d;
    ChartTextInput in = charttext_fixture::CastA();
    in.cast.displayStyle = 1;
    in.meihyPath = d.Path("meihy.dat");
    const auto file = [](const char* judgment) {
        std::string s;
        for (const char* t : {"乾", "兑", "离", "震", "巽", "坎", "艮", "坤"})
            s += std::string("[") + t + "卦]\r\n家宅=" + judgment + "\r\n";
        return s;
    };
    for (const char* judgment : {"甲判", "乙判", "丙判"}) {  // each of one size, at once
        Write(in.meihyPath, file(judgment));
        EXPECT_NE(Plain(in).find(std::string("家宅：") + judgment), std::string::npos) << judgment;
    }
    fs::remove(in.meihyPath);
    EXPECT_EQ(Plain(in).find("家宅："), std::string::npos);
}

namespace {

// Fixed metrics that do not add up: "二三" together is narrower than apart
// and a "，" after "一" wider, as a font with kerning pairs measures.
class KerningSurface : public RecordingSurface {
protected:
    LineMetrics MeasureLine(std::string_view line) override {
        LineMetrics m = RecordingSurface::MeasureLine(line);
        for (size_t at = line.find("二三"); at != std::string_view::npos; at = line.find("二三", at + 1))
            m.advance -= 0.4f * m.em;
        for (size_t at = line.find("一，"); at != std::string_view::npos; at = line.find("一，", at + 1))
            m.advance += 0.3f * m.em;
        return m;
    }
};

// Wrapping as the rule says it, measuring every prefix.
std::vector<std::string> ReferenceWrap(MImagePlus& s, std::string_view text, float width) {
    std::vector<std::string> lines;
    std::u32string current;
    for (char32_t c : hex::toU32(text)) {
        std::u32string candidate = current + c;
        if (!current.empty() && s.TextWidth(hex::fromU32(candidate)) > width) {
            std::u32string next(1, c);
            while (IsClosingPunctuation(next.front()) && current.size() > 1) {
                next.insert(next.begin(), current.back());
                current.pop_back();
            }
            lines.push_back(hex::fromU32(current));
            current = std::move(next);
        } else {
            current = std::move(candidate);
        }
    }
    if (!current.empty()) lines.push_back(hex::fromU32(current));
    return lines;
}

}  // namespace

TEST(PictureLayout, WrappingBreaksWhereTheMeasuredTextDoes) {
    KerningSurface s;
    const std::string texts[] = {
        "一二三四五六七八九十二三二三一，二三。一，一，二三四五六七",
        "元亨利贞。初九，潜龙勿用。九二：见龙在田，利见大人！「君子终日乾乾」，夕惕若厉，无咎？",
        "ab二三cd一，ef二三二三二三二三gh",
        "。。。一二三，，，"};
    for (float size : {9.0f, 12.0f, 20.0f}) {
        s.SetFontSize(size);
        const float em = size * RecordingSurface::kPixelsPerPoint;
        for (const std::string& text : texts)
            for (float chars = 0.5f; chars <= 14; chars += 0.25f) {
                const float width = chars * em;
                SCOPED_TRACE(text + " at " + std::to_string(width) + " px, " + std::to_string(size) + " pt");
                EXPECT_EQ(WrapByWidth(s, text, width), ReferenceWrap(s, text, width));
                // Asked again, from what the surface kept for this font.
                EXPECT_EQ(WrapByWidth(s, text, width), ReferenceWrap(s, text, width));
            }
    }
}
