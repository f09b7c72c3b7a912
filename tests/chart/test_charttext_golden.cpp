// The whole chart text of a few hundred random casts, both layouts, against
// hashes taken before work on the engine's speed: any change of a byte or of
// a format shows up here. A deliberate change of the texts regenerates the
// file (HEX_WRITE_GOLDEN=1 build/bin/test_chart --gtest_filter='ChartTextGolden.*')
// and says why in its commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chart/ChartText.h"
#include "chart/HexloreEx.h"
#include "common/Random.h"

namespace {

constexpr int kCasts = 300;
const std::string kGoldenPath = std::string(HEX_FIXTURES_DIR) + "/charttext_golden.txt";

struct Fnv {
    uint64_t h = 1469598103934665603ULL;
    void Add(std::string_view s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        h ^= 0xFF;  // field separator
        h *= 1099511628211ULL;
    }
    void Add(int64_t v) { Add(std::to_string(v)); }
};

uint64_t Hash(const ChartTextOutput& out) {
    Fnv f;
    f.Add(out.layout);
    for (const hex::TextBlock& b : out.text.Blocks()) {
        f.Add(b.format.family);
        f.Add(b.format.sizeStep);
        f.Add(b.format.bold ? 1 : 0);
        f.Add(static_cast<int64_t>(b.format.color));
        f.Add(b.format.indent);
        f.Add(b.text);
    }
    f.Add(out.memo);
    f.Add(static_cast<int64_t>(out.analysisAt));
    return f.h;
}

const char* const kNames[] = {"张三", "", "Li Si", "欧阳明"};
const char* const kPlaces[] = {"北京", "", "纽约", "广东省广州市"};
const char* const kQuestions[] = {"求财", "%s%d问事", "", "问婚姻能否成功？"};
const char* const kMethods[] = {"铜钱摇卦", "时间起卦", "手工指定", "数字起卦", "汉字起卦"};

// A cast with every field the chart text reads drawn at random.
void RandomCast(hex::Random& rnd, CastInput& in, ChartSettings& s) {
    in = CastInput{};
    in.mainLines.resize(6);
    in.changedLines.resize(6);
    // Half the casts without moving lines, since those print differently.
    const bool still = rnd.Below(3) == 0;
    for (int i = 0; i < 6; ++i) {
        const char d = static_cast<char>('1' + rnd.Below(still ? 2 : 4));
        in.mainLines[i] = d;
        in.changedLines[i] = d == '3' ? '2' : d == '4' ? '1' : d;
    }
    in.useGod = static_cast<uint8_t>(rnd.Below(13));
    in.displayStyle = static_cast<uint8_t>(rnd.Below(2));
    in.name = kNames[rnd.Below(4)];
    in.place = kPlaces[rnd.Below(4)];
    in.question = kQuestions[rnd.Below(4)];
    in.methodName = kMethods[rnd.Below(5)];
    in.method = static_cast<uint8_t>(rnd.Below(9));
    in.timeStyle = static_cast<uint8_t>(rnd.Below(4));
    in.castText = in.method == 4 ? "天地" : "2024 3 5";
    in.totalNumber = static_cast<int16_t>(rnd.Below(100));
    in.upperNumber = static_cast<int16_t>(rnd.Below(9));
    in.lowerNumber = static_cast<int16_t>(rnd.Below(9));
    in.longitude = static_cast<float>(rnd.Below(3600)) / 10.0f - 180.0f;
    in.latitude = static_cast<float>(rnd.Below(1800)) / 10.0f - 90.0f;
    in.birthYear = static_cast<int16_t>(1900 + rnd.Below(120));
    in.lunarInput = rnd.Below(6) == 0 ? 1 : 0;
    in.leapMonth = in.lunarInput && rnd.Below(4) == 0 ? 1 : 0;
    // Mostly the common range, now and then far years.
    const int year = rnd.Below(10) == 0 ? -1000 + rnd.Below(4000) : 1900 + rnd.Below(201);
    in.date = {static_cast<int16_t>(year), static_cast<int16_t>(1 + rnd.Below(12)),
               static_cast<int16_t>(1 + rnd.Below(28)), static_cast<int16_t>(rnd.Below(24)),
               static_cast<int16_t>(rnd.Below(60))};
    s = ChartSettings{};
    s.qiangua = static_cast<uint8_t>(rnd.Below(2));
    s.nagan = static_cast<uint8_t>(rnd.Below(2));
    s.idate = static_cast<uint8_t>(rnd.Below(3));
    s.fushen = static_cast<uint8_t>(rnd.Below(2));
    s.ileft = static_cast<int16_t>(rnd.Below(3) * 6);
}

// "<cast> <layout> <hash>" for each cast and both layouts; a refused cast
// hashes its error.
std::vector<std::string> CurrentHashes() {
    hex::Random rnd(20261214);
    MYiDateEx dates;
    std::vector<std::string> lines;
    for (int i = 0; i < kCasts; ++i) {
        ChartTextInput in;
        RandomCast(rnd, in.cast, in.settings);
        in.meihyPath = std::string(HEX_RESOURCES_DIR) + "/dat/meihy.dat";
        CastDates d;
        std::string error;
        if (!ComputeCastChart(in.cast, in.settings, dates, in.chart, d, error)) {
            Fnv f;
            f.Add(error);
            lines.push_back(std::to_string(i) + " refused " + std::to_string(f.h));
            continue;
        }
        in.cast.leapMonth = d.leapMonth ? 1 : 0;
        in.workingDate = d.workingDate;
        in.calendarDate = d.calendarDate;
        in.lunarDate = d.lunarDate;
        in.termJD[0] = d.termJulianDays[0];
        in.termJD[1] = d.termJulianDays[1];
        for (int layout = 0; layout < 2; ++layout) {
            in.cast.displayStyle = static_cast<uint8_t>(layout);
            ChartTextOutput out;
            WriteChartText(in, out);
            lines.push_back(std::to_string(i) + " " + std::to_string(layout) + " " + std::to_string(Hash(out)));
        }
    }
    return lines;
}

TEST(ChartTextGolden, RandomCastsBothLayoutsMatchTheStoredHashes) {
    const std::vector<std::string> now = CurrentHashes();
    if (std::getenv("HEX_WRITE_GOLDEN") != nullptr) {
        std::ofstream f(kGoldenPath, std::ios::binary);
        for (const std::string& l : now) f << l << '\n';
        GTEST_SKIP() << "wrote " << kGoldenPath;
    }
    std::ifstream f(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(f) << kGoldenPath;
    std::vector<std::string> stored;
    for (std::string l; std::getline(f, l);)
        if (!l.empty()) stored.push_back(l);
    ASSERT_EQ(stored.size(), now.size());
    int refused = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i], stored[i]);
        refused += now[i].find("refused") != std::string::npos;
    }
    // The sample must consist mostly of real charts.
    EXPECT_LT(refused, kCasts / 10);
}

}  // namespace
