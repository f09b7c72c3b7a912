#pragma once
// A script machine over a real chart computed by the engine, and helpers to
// run snippets on it. Each fixture works in a private folder under /tmp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>

#include "chart/HexloreEx.h"
#include "common/AppDir.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "scripting/LuaMachine.h"

namespace scripttest {

namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;

// A folder for one test: scripts and the engine's dat/set.ini.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("hex_script_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "dat");
    }
    ~TempFolder() { fs::remove_all(dir_); }
    const fs::path& Path() const { return dir_; }
    // Writes a file (bytes as given) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = (dir_ / name).string();
        EXPECT_TRUE(hex::writeFileAtomic(p, bytes));
        return p;
    }

private:
    fs::path dir_;
};

// The text a run wrote after its banner line.
inline std::string AfterBanner(const std::string& output) {
    const size_t eol = output.find("\r\n");
    return eol == std::string::npos ? std::string() : output.substr(eol + 2);
}

// A stop comes within this on a loaded two-core machine; one that missed the
// script's loop would never come.
inline constexpr Ms kStopComes(5000);

// Runs a script on a thread of its own as the window does, asks for a stop
// from this thread once the script made `ready` (none: at once) and `settle`
// later, and returns how long the stop took. A script that does not stop
// within `limit` ends the test program: its thread cannot be taken back.
inline Ms StopOnceReady(MLuaMachine& m, const std::string& path, const fs::path& ready, const char* name,
                        Ms settle = Ms(300), Ms limit = Ms(60000)) {
    if (!ready.empty()) fs::remove(ready);
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    bool ok = true;
    std::thread runner([&] {
        ok = m.Run(path);
        done.set_value();
    });
    for (int i = 0; i < 6000 && !ready.empty() && !fs::exists(ready); ++i) {
        if (finished.wait_for(Ms(10)) == std::future_status::ready) break;
    }
    std::this_thread::sleep_for(settle);
    EXPECT_TRUE(m.Running()) << name << ": " << m.LastError();
    const auto asked = std::chrono::steady_clock::now();
    m.Cancel();
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: \"%s\" did not stop\n", name);
        std::_Exit(1);
    }
    const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - asked);
    runner.join();
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(m.LastError().find("脚本已被中止"), std::string::npos) << name << ": " << m.LastError();
    return took;
}

// Lua that turns any value into one comparable line: tables as "k=v," in key
// order, numbers with a fraction to five places.
inline const char* kShowHelper =
    "local function __show(v)\n"
    "  if type(v) == 'table' then\n"
    "    local keys = {}\n"
    "    for k in pairs(v) do keys[#keys + 1] = k end\n"
    "    table.sort(keys)\n"
    "    local s = ''\n"
    "    for _, k in ipairs(keys) do s = s .. tostring(k) .. '=' .. tostring(v[k]) .. ',' end\n"
    "    return s\n"
    "  elseif math.type(v) == 'float' then\n"
    "    return string.format('%.5f', v)\n"
    "  end\n"
    "  return tostring(v)\n"
    "end\n";

// One cast computed by the engine, with the options of its own set.ini.
struct Cast {
    const char* lines;
    MDateRec date;
    int useGod = 2;
    int sex = 1;
    const char* name = "张三";
    const char* settings = "[set]\n";
};

class ChartMachine {
public:
    explicit ChartMachine(const Cast& cast) : machine_(random_) {
        const std::string old = hex::AppDir();
        hex::SetAppDir(folder_.Path().string());
        folder_.Write("dat/set.ini", cast.settings);
        TRecordData r;
        r.cast.date = cast.date;
        r.cast.mainLines = cast.lines;
        std::string changed = cast.lines;
        for (char& ch : changed) ch = ch == '3' ? '2' : ch == '4' ? '1' : ch;
        r.cast.changedLines = changed;
        r.cast.useGod = static_cast<uint8_t>(cast.useGod);
        r.cast.longitude = 120.0f;
        r.cast.birthYear = 1980;
        r.cast.sex = static_cast<uint8_t>(cast.sex);
        r.cast.name = cast.name;
        ok_ = engine_.ShowGua(r);
        hex::SetAppDir(old);
        EXPECT_TRUE(ok_) << engine_.LastError();
        CastInput c;
        ChartData d;
        ChartSettings s;
        MDateRec w, l;
        engine_.GetSnapshot(c, d, s, w, l);
        machine_.SetChart(c, d, s, w, l);
        machine_.SetNow([] { return MDateRec{2025, 6, 7, 8, 9}; });
        random_.Seed(1);
    }

    // The value of a Lua expression as one line, or "ERROR: message".
    std::string Eval(const std::string& expr) {
        const std::string path = folder_.Write("eval.lua", std::string(kShowHelper) + "输出(__show(" + expr + "))\n");
        if (!machine_.Run(path)) return "ERROR: " + machine_.LastError();
        std::string out = AfterBanner(machine_.GetOutput());
        if (out.size() >= 2) out.resize(out.size() - 2);
        return out;
    }
    // Runs a script text; false with the machine's error on failure.
    bool RunText(const std::string& text, const std::string& name = "snippet.lua") {
        return machine_.Run(folder_.Write(name, text));
    }

    MLuaMachine& Machine() { return machine_; }
    CHexloreEx& Engine() { return engine_; }
    hex::Random& RandomGen() { return random_; }
    const TempFolder& Folder() const { return folder_; }

private:
    TempFolder folder_;
    hex::Random random_;
    CHexloreEx engine_;
    MLuaMachine machine_;
    bool ok_ = false;
};

// Chart A: 天山遁 with lines 二 and 上 moving into 泽风大过, 2024-02-19 10:30
// (甲辰年 丙寅月 癸丑日 丁巳时), a man, use god 妻财 (hidden under line 二).
inline const Cast kChartA{"311142", {2024, 2, 19, 10, 30}, 2, 1, "张三", "[set]\n"};
// Chart B: 火天大有 without moving lines, 2023-04-01 08:00 (a leap second
// month), a woman, 乾 taking its Na Jia from 午.
inline const Cast kChartB{"121111", {2023, 4, 1, 8, 0}, 4, 0, "李四", "[set]\nqiangua=1\n"};

}  // namespace scripttest
