// The chart text of real casts carries the program's own texts of the right
// hexagram, in palace order: the classic, its rendering and notes, the coin
// lesson, the explanation section and the old judgments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "chart/HexloreEx.h"
#include "chart/TextStore.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"

namespace fs = std::filesystem;

namespace {

// The part of `s` before its first 'y' (the classic's statement).
std::string FirstPart(const std::string& s) { return s.substr(0, s.find('y')); }

bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

}  // namespace

TEST(ProgramTextsInChart, RealCastsShowTheirOwnHexagramTexts) {
    const fs::path dir = fs::temp_directory_path() / ("hex_realtexts_" + std::to_string(::getpid()));
    fs::create_directories(dir / "dat");
    const std::string oldAppDir = hex::AppDir();
    hex::SetAppDir(dir.string());
    ASSERT_TRUE(hex::writeFileAtomic((dir / "dat" / "set.ini").string(), "[set]\n"));

    struct Case {
        const char* lines;  // still, so the main hexagram is the one named
        int n;              // its number in palace order
        const char* name;
    };
    const Case cases[] = {
        {"111111", 0, "乾为天"}, {"121111", 7, "火天大有"}, {"222222", 56, "坤为地"},
        {"212222", 63, "水地比"}, {"212212", 40, "坎为水"},
    };
    const hex::TextStore& texts = hex::TextStore::Program();
    for (const Case& c : cases) {
        CHexloreEx engine;
        TRecordData r;
        r.cast.date = {2024, 5, 6, 10, 30};
        r.cast.mainLines = c.lines;
        r.cast.changedLines = c.lines;
        r.cast.name = "甲";
        r.cast.question = "问";
        r.cast.longitude = 120.0f;
        ASSERT_TRUE(engine.ShowGua(r)) << engine.LastError();
        ASSERT_EQ(engine.Chart().mainGua.Number(), c.n) << c.name;
        const std::string text = engine.ChartText().PlainText();
        EXPECT_TRUE(Contains(text, c.name)) << c.name;
        // The classic: the statement of the hexagram and of its top line.
        EXPECT_TRUE(Contains(text, FirstPart(texts.String(100 + 7 * c.n)))) << c.name;
        EXPECT_TRUE(Contains(text, FirstPart(texts.String(100 + 7 * c.n + 6)))) << c.name;
        // Rendering and notes, lesson, explanation and old judgments, whole.
        for (int id : {1600 + c.n, 1700 + c.n, 1800 + c.n, 1400 + c.n + 1})
            EXPECT_TRUE(Contains(text, texts.String(id))) << c.name << " id " << id;
        const std::string gua = texts.Section(hex::TextSection::Gua, c.n + 1);
        const std::string yao = texts.Section(hex::TextSection::YaoDuan, c.n);
        EXPECT_TRUE(Contains(text, gua)) << c.name;
        EXPECT_TRUE(Contains(text, yao)) << c.name;
        EXPECT_EQ(gua.rfind(c.name, 0), 0u) << "explanation section of " << c.name;
        EXPECT_NE(yao.find("占天时:"), std::string::npos) << c.name;
    }
    hex::SetAppDir(oldAppDir);
    fs::remove_all(dir);
}
