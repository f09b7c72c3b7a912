// Script function calls per second: one script calls every script function
// 10,000 times over a computed chart, and the same loop calling an empty Lua
// function gives the ratio of a script function to a bare Lua call.
// Stop latency: scripts busy in Lua loops, in long calls into the Lua library
// (string.rep, pattern backtracking, table.move/concat/sort) and in a started
// program are stopped at random moments, as "取消" stops them; the time from
// the stop to the run's return is the user's wait. A run that does not end
// within kGiveUp of its stop fails the benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchUtil.h"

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

// Each script loops around one kind of long work, so a stop at any moment
// lands in it or next to it.
struct StopCase {
    const char* name;
    const char* script;
};
const StopCase kStopCases[] = {
    {"Lua loop", "local n = 0 while true do n = n + 1 end"},
    {"pcall loop", "while true do pcall(error, 'x') end"},
    {"string.rep('', maxinteger)", "while true do string.rep('', math.maxinteger) end"},
    {"string.rep('', 1e15)", "while true do string.rep('', 1e15) end"},
    {"find with backtracking", "local s = ('a'):rep(1e5) while true do s:find('.-.-.-.-b') end"},
    {"gsub with backtracking", "local s = ('a'):rep(1e5) while true do s:gsub('.-.-.-b', '') end"},
    {"table.move(maxinteger)", "while true do table.move({}, 1, math.maxinteger - 1, 2) end"},
    {"table.concat(maxinteger)",
     "local t = setmetatable({}, {__index = table.concat}) while true do table.concat(t, '', 1, math.maxinteger) end"},
    {"table.sort, slow comparator",
     "local t = {} for i = 1, 20000 do t[i] = (i * 7919) % 20011 end\n"
     "while true do table.sort(t, function(a, b) for k = 1, 200 do end return a > b end) end"},
    {"os.execute('sleep 30')", "while true do os.execute('sleep 30') end"},
};
constexpr int kStopsPerCase = 12;
constexpr auto kGiveUp = std::chrono::seconds(10);

// Runs `path` on a thread, stops it after `delay` and returns the seconds
// from the stop to the run's return; negative when it did not end within
// kGiveUp (the machine is then left to its thread, which cannot be taken
// back).
double StopAfter(const std::string& path, std::chrono::milliseconds delay, bool& stopped) {
    auto random = std::make_shared<hex::Random>();
    auto machine = std::make_shared<MLuaMachine>(*random);
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> finished = done->get_future();
    std::thread([random, machine, done, path] { done->set_value(machine->Run(path)); }).detach();
    std::this_thread::sleep_for(delay);
    const auto asked = Clock::now();
    machine->Cancel();
    if (finished.wait_for(kGiveUp) != std::future_status::ready) return -1;
    const double took = std::chrono::duration<double>(Clock::now() - asked).count();
    stopped = !finished.get() && machine->LastError().find("脚本已被中止") != std::string::npos;
    return took;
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

    // Stops at random moments (fixed seed: the same moments every time).
    std::mt19937 pick(20261215);
    std::uniform_int_distribution<int> delayMs(20, 400);
    std::vector<double> latencies;
    int missed = 0;
    for (const StopCase& c : kStopCases) {
        const std::string path = (dir / "stop.lua").string();
        hex::writeFileAtomic(path, c.script);
        std::vector<double> times;
        bool caseMissed = false;
        for (int i = 0; i < kStopsPerCase && !caseMissed; ++i) {
            bool stopped = false;
            const double t = StopAfter(path, std::chrono::milliseconds(delayMs(pick)), stopped);
            if (t < 0 || !stopped) {
                caseMissed = true;  // no further stops of a case that keeps a core busy
                ++missed;
                std::printf("stop latency %-30s NOT STOPPED within %lld s\n", c.name,
                            static_cast<long long>(kGiveUp.count()));
                break;
            }
            times.push_back(t);
        }
        if (caseMissed) continue;
        latencies.insert(latencies.end(), times.begin(), times.end());
        const double worst = *std::max_element(times.begin(), times.end());
        std::printf("stop latency %-30s median %.1f ms, worst %.1f ms (target: worst < 1000 ms)\n", c.name,
                    bench::Median(times) * 1000, worst * 1000);
    }
    if (!latencies.empty()) {
        const double worst = *std::max_element(latencies.begin(), latencies.end());
        std::printf("stop latency over %zu random stops: median %.1f ms, worst %.1f ms (target: worst < 1000 ms)\n",
                    latencies.size(), bench::Median(latencies) * 1000, worst * 1000);
    }
    fs::remove_all(dir);
    if (missed > 0) {
        std::printf("FAILED: %d kinds of script were not stopped\n", missed);
        std::fflush(stdout);
        std::_Exit(1);  // their threads still run and cannot be ended
    }
    return 0;
}
