// Script function calls per second: one script calls every script function
// 10,000 times over a computed chart, and the same loop calling an empty Lua
// function gives the ratio of a script function to a bare Lua call.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "chart/HexloreEx.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "scripting/LuaMachine.h"
#include "scripting/ScriptFunctions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 10000;

// Arguments each function accepts, chosen from its argument list.
std::string SampleArguments(const std::string& name, const std::string& args) {
    if (args.find("日期表") != std::string::npos) return "{2024, 2, 19, 10, 30}, 5";
    if (name == "节气时间") return "2024, 3, 0";
    if (name == "天干十二运") return "1, 0, '长生'";
    if (name == "五行生克") return "0, 1, '泄'";
    if (name == "查用神") return "'妻财'";
    if (name == "性别") return "'男'";
    if (name == "换行") return "0";
    if (args.find("爻位, [名称]") != std::string::npos) return "3";
    if (args == "()" || args.rfind("([", 0) == 0) return "";
    if (args.find("文字1") != std::string::npos) return "'甲', '乙'";
    if (args.find("名") != std::string::npos || args.find("文字") != std::string::npos ||
        args.find("提示") != std::string::npos)
        return "'甲'";
    // Numbers: as many as the list has entries.
    std::string out = "1";
    for (size_t p = args.find(','); p != std::string::npos; p = args.find(',', p + 1)) out += ", 2";
    return out;
}

double RunSeconds(MLuaMachine& m, const std::string& path) {
    const auto t0 = Clock::now();
    if (!m.Run(path)) std::fprintf(stderr, "script failed: %s\n", m.LastError().c_str());
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("hex_bench_scripts_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    CHexloreEx engine;
    engine.SetSettings(ChartSettings{});
    CastInput in;
    in.mainLines = "311142";
    in.changedLines = "211112";
    in.useGod = 2;
    in.longitude = 120.0f;
    in.date = {2024, 2, 19, 10, 30};
    MYiDateEx dates;
    ChartData chart;
    CastDates castDates;
    std::string error;
    if (!ComputeCastChart(in, ChartSettings{}, dates, chart, castDates, error)) {
        std::fprintf(stderr, "chart failed: %s\n", error.c_str());
        return 1;
    }
    hex::Random random;
    MLuaMachine machine(random);
    machine.SetChart(in, chart, ChartSettings{}, castDates.workingDate, castDates.lunarDate);

    std::string body;
    for (const auto& f : hex::script::ScriptFunctions())
        body += std::string("  ") + f.name + "(" + SampleArguments(f.name, f.arguments) + ")\n";
    const std::string all = (dir / "all.lua").string();
    hex::writeFileAtomic(all, "for i = 1, " + std::to_string(kRounds) + " do\n" + body + "end\n");
    std::string bare;
    for (size_t i = 0; i < hex::script::kScriptFunctionCount; ++i) bare += "  f(1)\n";
    const std::string empty = (dir / "empty.lua").string();
    hex::writeFileAtomic(empty, "local function f() end\nfor i = 1, " + std::to_string(kRounds) + " do\n" + bare +
                                    "end\n");

    RunSeconds(machine, empty);  // warm up
    const double tAll = RunSeconds(machine, all);
    const double tEmpty = RunSeconds(machine, empty);
    const double calls = static_cast<double>(hex::script::kScriptFunctionCount) * kRounds;
    std::printf("script functions: %.0f calls in %.3f s = %.0f calls/s (no target)\n", calls, tAll, calls / tAll);
    std::printf("empty Lua function: %.0f calls/s (no target)\n", calls / tEmpty);
    std::printf("ratio (script function call / empty Lua call): %.1f (no target)\n", tAll / tEmpty);
    fs::remove_all(dir);
    return 0;
}
