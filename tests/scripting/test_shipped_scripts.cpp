// The example scripts shipped in script/ run over real charts and say what
// the chart text says.
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "common/TextUtil.h"
#include "scripting/ScriptManage.h"

namespace {

std::string Shipped(const char* name) {
    std::string text;
    EXPECT_TRUE(hex::readTextFile(std::string(HEX_RESOURCES_DIR "/script/") + name, text)) << name;
    return text;
}

std::string RunShipped(const scripttest::Cast& cast, const char* name) {
    scripttest::ChartMachine m(cast);
    EXPECT_TRUE(m.RunText(Shipped(name), name)) << m.Machine().LastError();
    return scripttest::AfterBanner(m.Machine().GetOutput());
}

}  // namespace

TEST(ShippedScripts, ListedAndRunnable) {
    MScriptManage list;
    list.Open(HEX_RESOURCES_DIR "/script/");
    ASSERT_EQ(list.GetCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        TScriptItem item;
        ASSERT_TRUE(list.ReadItem(i, item));
        const std::string file = item.name + ".lua";
        for (const auto* cast : {&scripttest::kChartA, &scripttest::kChartB})
            EXPECT_FALSE(RunShipped(*cast, file.c_str()).empty()) << file;
    }
}

TEST(ShippedScripts, TheLineTableFollowsTheChart) {
    // 天山遁 (lines 二 and 上 moving) into 泽风大过, 癸丑 day.
    const std::string out = RunShipped(scripttest::kChartA, "六爻一览.lua");
    EXPECT_NE(out.find("四柱：甲辰 丙寅 癸丑 丁巳"), std::string::npos) << out;
    EXPECT_NE(out.find("主卦：天山遁    变卦：泽风大过"), std::string::npos) << out;
    EXPECT_NE(out.find("上爻  "), std::string::npos);
    EXPECT_LT(out.find("上爻"), out.find("初爻"));  // top line first
    const std::string uses = RunShipped(scripttest::kChartA, "用神查找.lua");
    EXPECT_NE(uses.find("妻财：不上卦，伏在第2爻之下"), std::string::npos) << uses;
}
