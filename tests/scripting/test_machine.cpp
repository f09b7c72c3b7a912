// The script machine: banners, globals across runs, text-only loading, the
// stop request, os.exit, GBK scripts, and Lua errors raised by the functions
// for arguments outside what they accept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ScriptFixture.h"
#include "scripting/ScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

using scripttest::AfterBanner;
using scripttest::ChartMachine;
using scripttest::TempFolder;

namespace {

// Lets a loop run a few rounds, then asks it to stop.
class StoppingHost : public ScriptHost {
public:
    explicit StoppingHost(MLuaMachine* cancelThrough = nullptr) : machine_(cancelThrough) {}
    bool InputText(const std::string&, const std::string&, std::string&) override { return false; }
    bool KeepRunning() override {
        ++calls;
        if (machine_) {
            machine_->Cancel();
            return true;
        }
        return false;
    }
    int calls = 0;

private:
    MLuaMachine* machine_;
};

// Answers every input box at once.
class AnsweringHost : public ScriptHost {
public:
    bool InputText(const std::string&, const std::string&, std::string& value) override {
        value = "好";
        return true;
    }
};

std::string Bytecode(const char* source = "x = 1") {
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, source);
    std::string out;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &out, 0);
    lua_close(L);
    return out;
}

}  // namespace

TEST(ScriptMachine, EachRunStartsWithItsOwnBannerAndFileName) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    EXPECT_FALSE(m.Opened());
    EXPECT_EQ(m.GetOutput(), "");
    std::filesystem::create_directories(dir.Path() / "sub" / "deeper");
    const std::string first = dir.Write("sub/deeper/第一.lua", "输出('一')");
    const std::string second = dir.Write("sub/second.lua", "输出('二')");
    ASSERT_TRUE(m.Run(first)) << m.LastError();
    EXPECT_TRUE(m.Opened());
    EXPECT_EQ(m.GetOutput(), "***----------------------第一.lua------------------***\r\n一\r\n");
    ASSERT_TRUE(m.Run(second)) << m.LastError();
    EXPECT_EQ(m.GetOutput(), "***----------------------second.lua------------------***\r\n二\r\n");
    EXPECT_EQ(ScriptFileName("a\\b\\c.lua"), "c.lua");
}

TEST(ScriptMachine, GlobalsLiveUntilReset) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string set = dir.Write("set.lua", "共享 = '留下' function 帮手() return '帮' end");
    const std::string get = dir.Write("get.lua", "输出(tostring(共享)) 输出(帮手 and 帮手() or '无')");
    ASSERT_TRUE(m.Run(set)) << m.LastError();
    ASSERT_TRUE(m.Run(get)) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "留下\r\n帮\r\n");
    m.Reset();
    EXPECT_TRUE(m.Opened());
    ASSERT_TRUE(m.Run(get)) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "nil\r\n无\r\n");
}

TEST(ScriptMachine, FailuresKeepTheOutputAndTellWhyWithTheScriptsNames) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    struct Case {
        const char* name;
        const char* text;
        const char* output;  // after the banner
        const char* error;   // part of LastError
    };
    const Case cases[] = {
        {"call.lua", "输出('前')\n未知函数()", "前\r\n", "call.lua:2: attempt to call a nil value (global '未知函数')"},
        {"syntax.lua", "输出('x'\n", "", "syntax.lua:2: ')' expected (to close '(' at line 1) near <eof>"},
        {"error.lua", "error({})", "", "不是文字"},
        {"raise.lua", "连接输出('半') error('自己的错')", "半", "raise.lua:1: 自己的错"},
        {"exit.lua", "输出('a') os.exit(0) 输出('b')", "a\r\n", "os.exit"},
        {"local.lua", "local 变量 = 1 变量.x = 2", "", "local.lua:1: attempt to index a number value (local '变量')"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(m.Run(dir.Write(c.name, c.text))) << c.name;
        EXPECT_EQ(AfterBanner(m.GetOutput()), c.output) << c.name;
        EXPECT_NE(m.LastError().find(c.error), std::string::npos) << c.name << ": " << m.LastError();
    }
    // A script file deleted outside the program is said to be missing.
    EXPECT_FALSE(m.Run((dir.Path() / "missing.lua").string()));
    EXPECT_NE(m.LastError().find("找不到脚本文件"), std::string::npos) << m.LastError();
    // The program goes on: the same machine still runs scripts.
    ASSERT_TRUE(m.Run(dir.Write("ok.lua", "输出('好')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "好\r\n");
}

TEST(ScriptMachine, PrecompiledChunksAreRefused) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string code = Bytecode();
    ASSERT_EQ(code[0], '\x1b');
    EXPECT_FALSE(m.Run(dir.Write("binary.lua", code)));
    EXPECT_NE(m.LastError().find("预编译"), std::string::npos) << m.LastError();
    // Nor can a script load one itself, by any of the loaders.
    dir.Write("binary.luac", code);
    const std::string path = (dir.Path() / "binary.luac").string();
    ASSERT_TRUE(m.Run(dir.Write("loaders.lua",
                                "local f, e = load(string.dump(function() end)) 输出(tostring(f)) 输出(e)\n"
                                "local g, e2 = loadfile('" + path + "', 'b') 输出(tostring(g)) 输出(e2)\n"
                                "输出(tostring(pcall(dofile, '" + path + "')))\n"
                                "输出(load('return 天干(1)')())")))
        << m.LastError();
    const std::string out = AfterBanner(m.GetOutput());
    EXPECT_EQ(out.find("function"), std::string::npos) << out;
    EXPECT_NE(out.find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << out;
    EXPECT_NE(out.find("false"), std::string::npos) << out;
    EXPECT_NE(out.find("甲"), std::string::npos) << out;  // text given to load reads Chinese names too
}

TEST(ScriptMachine, GbkScriptsWithChineseNamesRun) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string utf8 = "-- 注释：中文\r\nlocal 名字 = '地支：' .. 地支(1)\r\n输出(名字)\r\n";
    std::string gbk;
    ASSERT_TRUE(hex::utf8ToGb18030(utf8, gbk));
    ASSERT_NE(gbk, utf8);
    ASSERT_TRUE(m.Run(dir.Write("gbk.lua", gbk))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "地支：子\r\n");
    // A UTF-8 file with a byte-order mark and a "#!" line loads the same.
    ASSERT_TRUE(m.Run(dir.Write("bom.lua", "\xEF\xBB\xBF#!/usr/bin/lua\n" + utf8))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "地支：子\r\n");
}

// A name written in Chinese is exactly its UTF-8 text wherever a script can
// see it: as a key, a global, a key from pairs, a name in the debug library
// and in Lua's messages.
TEST(ScriptMachine, ChineseNamesAreTheirOwnText) {
    struct Case {
        const char* what;
        const char* script;
        const char* output;
    };
    const Case cases[] = {
        {"field and string key", "local t = {} t.名字 = '张三' 输出(t['名字']) t['年龄'] = 30 输出(t.年龄)",
         "张三\r\n30\r\n"},
        {"global and _G", "名字 = 3 输出(_G['名字']) _G['年龄'] = 5 输出(年龄) 输出(_ENV['名字'])", "3\r\n5\r\n3\r\n"},
        {"constructor keys", "local t = {父母 = 1, ['兄弟'] = 2} 输出(t['父母']) 输出(t.兄弟)", "1\r\n2\r\n"},
        {"method calls",
         "local 对象 = {值 = 7} function 对象:取值() return self.值 end\n"
         "对象['加'] = function(self, n) return self.值 + n end\n"
         "输出(对象:取值()) 输出(对象['取值'](对象)) 输出(对象:加(1))",
         "7\r\n7\r\n8\r\n"},
        {"pairs keys", "local t = {名字 = 1} for k in pairs(t) do 输出(k) end", "名字\r\n"},
        {"__index gets the name", "local t = setmetatable({}, {__index = function(_, k) return k end}) 输出(t.任意名字)",
         "任意名字\r\n"},
        {"debug.getlocal", "local 本地 = 1 输出((debug.getlocal(1, 1)))\n"
                           "local function f(参数) end 输出((debug.getlocal(f, 1)))",
         "本地\r\n参数\r\n"},
        {"debug.getupvalue", "local 外层 = 1 local function f() return 外层 end 输出((debug.getupvalue(f, 1)))",
         "外层\r\n"},
        {"error naming a global", "local ok, e = pcall(function() 未定义函数() end) 输出(e)",
         "names.lua:1: attempt to call a nil value (global '未定义函数')\r\n"},
        {"error naming a field and a method",
         "local t = {} 输出(select(2, pcall(function() return t.字段 + 1 end)))\n"
         "输出(select(2, pcall(function() t:方法() end)))",
         "names.lua:1: attempt to perform arithmetic on a nil value (field '字段')\r\n"
         "names.lua:2: attempt to call a nil value (method '方法')\r\n"},
        {"counting by the relatives' names",
         "local 计数={父母=0,兄弟=0,子孙=0,妻财=0,官鬼=0} for i=1,6 do local 亲=主卦六亲(i) 计数[亲]=计数[亲]+1 end\n"
         "输出(计数.父母 .. 计数.兄弟 .. 计数.子孙 .. 计数.妻财 .. 计数.官鬼)",
         "22002\r\n"},
        {"text given to load", "load('载入的 = 9')() 输出(_G['载入的'])", "9\r\n"},
        {"script functions under their own names only",
         "local n, hx = 0, 0 for k, v in pairs(_G) do if v == 输出 then n = n + 1 end\n"
         "if tostring(k):find('^__hx') then hx = hx + 1 end end 输出(n .. ' ' .. hx .. ' ' .. type(_G['主卦六亲']))",
         "1 0 function\r\n"},
    };
    ChartMachine m(scripttest::kChartA);
    for (const Case& c : cases) {
        ASSERT_TRUE(m.RunText(c.script, "names.lua")) << c.what << ": " << m.Machine().LastError();
        EXPECT_EQ(AfterBanner(m.Machine().GetOutput()), c.output) << c.what;
    }
    // The machine's own message of an uncaught error names the global too.
    EXPECT_FALSE(m.RunText("未定义函数()", "names.lua"));
    EXPECT_NE(m.Machine().LastError().find("names.lua:1: attempt to call a nil value (global '未定义函数')"),
              std::string::npos)
        << m.Machine().LastError();
}

// print writes into the run's output as Lua's print writes: every value
// through the global tostring, a tab between them, a line break at the end,
// in order with 输出 and the other output functions.
TEST(ScriptMachine, PrintWritesIntoTheOutputInOrder) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("print.lua",
                                "print('甲') 输出('乙') print(nil, true, false, 1, -2) 连接输出('丙') print()\n"
                                "print(setmetatable({}, {__tostring = function() return '对象' end}), '尾')\n"
                                "local o = setmetatable({}, {__name = '我的类型'}) print(o) 输出(tostring(o))\n"
                                "local old = tostring tostring = function(v) return '<' .. old(v) .. '>' end\n"
                                "print(1, 'a') tostring = old")))
        << m.LastError();
    const std::string out = AfterBanner(m.GetOutput());
    const size_t named = out.find("我的类型: ");
    ASSERT_NE(named, std::string::npos) << out;
    const std::string line = out.substr(named, out.find("\r\n", named) - named);
    EXPECT_EQ(out, "甲\r\n乙\r\nnil\ttrue\tfalse\t1\t-2\r\n丙\r\n对象\t尾\r\n" + line + "\r\n" + line +
                       "\r\n<1>\t<a>\r\n");
    // A tostring that gives no text is Lua's own error.
    EXPECT_FALSE(m.Run(dir.Write("bad.lua", "tostring = function() return nil end print(1)")));
    EXPECT_NE(m.LastError().find("'tostring' must return a string to 'print'"), std::string::npos) << m.LastError();
}

// Many prints all reach the output; none goes to the program's standard
// output, which a desktop start never shows.
TEST(ScriptMachine, ManyPrintsReachTheOutputAndNotStandardOutput) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string script = dir.Write("many.lua", "for i = 1, 200000 do print('第', i) end");
    const std::string captured = (dir.Path() / "stdout.txt").string();
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(saved, 0);
    ASSERT_GE(file, 0);
    ::dup2(file, 1);
    ::close(file);
    const bool ok = m.Run(script);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ASSERT_TRUE(ok) << m.LastError();
    EXPECT_EQ(std::filesystem::file_size(captured), 0u);
    const std::string out = AfterBanner(m.GetOutput());
    const std::string first = "第\t1\r\n第\t2\r\n", last = "\r\n第\t200000\r\n";
    EXPECT_EQ(out.substr(0, first.size()), first);
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    size_t lines = 0;
    for (size_t p = out.find("\r\n"); p != std::string::npos; p = out.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 200000u);
}

TEST(ScriptMachine, AnEndlessLoopIsStopped) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string loop = dir.Write("loop.lua", "输出('开始') while true do end");
    {
        StoppingHost host;  // answers "stop" when asked
        m.SetHost(&host);
        EXPECT_FALSE(m.Run(loop));
        EXPECT_GE(host.calls, 1);
        EXPECT_NE(m.LastError().find("中止"), std::string::npos) << m.LastError();
        EXPECT_EQ(AfterBanner(m.GetOutput()), "开始\r\n");
    }
    {
        StoppingHost host(&m);  // presses the stop button while events go through
        m.SetHost(&host);
        EXPECT_FALSE(m.Run(loop));
        EXPECT_NE(m.LastError().find("中止"), std::string::npos) << m.LastError();
    }
    m.SetHost(nullptr);
    ASSERT_TRUE(m.Run(dir.Write("after.lua", "for i = 1, 100000 do end 输出('后')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "后\r\n");
}

TEST(ScriptMachine, SetChartReplacesTheWholeSnapshot) {
    ChartMachine a(scripttest::kChartA);
    EXPECT_EQ(a.Eval("主卦()"), "遁");
    ChartMachine b(scripttest::kChartB);
    CastInput c;
    ChartData d;
    ChartSettings s;
    MDateRec w, l;
    b.Engine().GetSnapshot(c, d, s, w, l);
    a.Machine().SetChart(c, d, s, w, l);
    EXPECT_EQ(a.Eval("主卦() .. 姓名() .. 公历(0) .. tostring(农历闰月())"), "大有李四2023true");
}

// Each way a script can keep catching or dodging the stop: the run is asked
// to stop from another thread (as the window does) and must end soon after.
TEST(ScriptMachine, EveryLoopFormStopsSoonAfterCancel) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    AnsweringHost host;
    m.SetHost(&host);
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"plain loop", "while true do end"},
        {"loop inside pcall, again and again", "while true do pcall(function() while true do end end) end"},
        {"nested pcall in a loop", "while true do pcall(pcall, function() while true do end end) end"},
        {"xpcall whose handler loops",
         "while true do xpcall(function() while true do end end, function() while true do end end) end"},
        {"coroutines resumed in a loop",
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
        {"coroutine that yields inside pcall",
         "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) "
         "while true do pcall(co) end"},
        {"hooks cleared, then a loop", "debug.sethook() while true do end"},
        {"own hook refused, then a loop", "pcall(debug.sethook, function() end, '', 1) while true do end"},
        {"load whose reader loops", "while true do load(function() while true do end end) end"},
        {"script functions in the loop", "while true do 天干(1) 连接输出('') pcall(输出数字, {}) end"},
        {"a loop around 输入", "while true do 输入('名字') 输入数字('几') end"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("loop.lua", c.text);
        EXPECT_LT(scripttest::StopOnceReady(m, path, {}, c.name, scripttest::Ms(100)), scripttest::kStopComes)
            << c.name;
    }
    // The machine goes on with the next run.
    ASSERT_TRUE(m.Run(dir.Write("after.lua", "输出(输入('x'))"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "好\r\n");
}

TEST(ScriptMachine, ScriptsCannotSetHooksButErrorsStillCatch) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("hooks.lua",
                                "输出(tostring(pcall(debug.sethook, function() end, 'l'))) "
                                "输出(tostring(select(2, pcall(debug.sethook, coroutine.create(print), print, 'c')))) "
                                "debug.sethook() debug.sethook(nil) "
                                "输出(tostring(pcall(error, '错'))) 输出(select(2, xpcall(error, function(e) return e .. '!' end, '错'))) "
                                "local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) "
                                "  local ok, c = pcall(coroutine.yield, b * 2) return c end) "
                                "输出(tostring(select(2, coroutine.resume(co, 1))) .. tostring(select(2, coroutine.resume(co, 5))) "
                                "  .. tostring(select(2, coroutine.resume(co, 'x'))))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "false\r\n脚本不能设置调试钩子（程序用它来中止脚本）\r\nfalse\r\n错!\r\n210x\r\n");
}

// No function a script can reach loads a precompiled chunk: not the loaders'
// upvalues (the original load once sat there, and a malformed chunk through
// it crashed the program), not require's searcher of Lua files.
TEST(ScriptMachine, NoReachableLoaderTakesAPrecompiledChunk) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    dir.Write("binmod.lua", Bytecode("BINARY_RAN = true"));
    dir.Write("textmod.lua", "return '文字模块'");
    const std::string script =
        "local bad = string.dump(function() return 1 end) bad = bad:sub(1, 20) .. string.rep('\\255', 64)\n"
        "local n, original = debug.getupvalue(load, 1) 输出(tostring(original))\n"
        "local tried = {load, loadfile, dofile, require, pcall, xpcall, debug.sethook}\n"
        "for _, s in ipairs(package.searchers) do tried[#tried + 1] = s end\n"
        "local loaders = 0\n"
        "for _, f in ipairs(tried) do for i = 1, 10 do\n"
        "  local name, v = debug.getupvalue(f, i) if name == nil then break end\n"
        "  if type(v) == 'function' and type(select(2, pcall(v, bad))) == 'function' then loaders = loaders + 1 end\n"
        "end end\n"
        "输出(loaders)\n"
        "输出(select(2, load(bad)))\n"
        "package.path = '" + dir.Path().string() + "/?.lua'\n"
        "local ok, e = pcall(require, 'binmod') 输出(tostring(ok)) 输出(e) 输出(tostring(BINARY_RAN))\n"
        "输出(require('textmod'))\n";
    ASSERT_TRUE(m.Run(dir.Write("probe.lua", script))) << m.LastError();
    const std::string out = AfterBanner(m.GetOutput());
    const std::string binmod = (dir.Path() / "binmod.lua").string();
    EXPECT_EQ(out, "nil\r\n0\r\nattempt to load a binary chunk (mode is 't')\r\nfalse\r\n"
                   "载入模块“binmod”（文件 " + binmod +
                   "）出错：\n\tattempt to load a binary chunk (mode is 't')\r\nnil\r\n文字模块\r\n");
}

TEST(ScriptMachine, ErrorsAreExplainedInChineseInFrontOfLuasText) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    struct Case {
        const char* script;  // or a message as Lua words it, when it starts with '='
        const char* kind;    // the explanation's start
    };
    const Case cases[] = {
        {"输出('x'", "语法错误"},
        {"local a = = 1", "语法错误"},
        {"x = 'unfinished", "语法错误"},
        {"goto nowhere", "语法错误"},
        {"local t = nil t.x = 1", "使用了空值（nil）"},
        {"未知函数()", "使用了空值（nil）"},
        {"return 1 < nil", "使用了空值（nil）"},
        {"return ('a')()", "类型错误"},
        {"return {} + 1", "类型错误"},
        {"return 1 // 0", "除以零"},
        {"return 1 % 0", "除以零"},
        {"local function f() return 1 + f() end f()", "栈溢出"},
        {"string.rep()", "参数错误"},
        {"return 1.5 | 1", "数值错误"},
        {"=not enough memory", "内存不足"},
        // the kinds that once came in English only, and a general one
        {"return table.concat({{}})", "连接错误"},
        {"local t = {} t[nil] = 1", "表的键不对"},
        {"for i = 1, {} do end", "for 循环错误"},
        {"for i = {}, 2 do end", "for 循环错误"},
        {"require('没有这个模块')", "找不到模块"},
        {"=内存不足", "内存不足"},  // raised by the script functions (输出)
        {"coroutine.yield(1)", "协程错误"},
        {"string.find('a', '%')", "模式错误"},
        {"debug.getregistry()", "不允许的操作"},
        {"setmetatable({}, {__gc = print})", "不允许的操作"},
        {"error('自己的话')", "脚本运行出错"},
        {"error()", "脚本运行出错"},
        {"=x.lua:1: 脚本已被中止", "脚本被中止"},
        // raised by the script functions and by the limits of Lua's library,
        // which the script never raised with error
        {"主卦六亲(0)", "脚本函数的参数不对：调用“主卦六亲”"},
        {"算四柱(1, 2)", "脚本函数的参数不对：调用“算四柱”"},
        {"节气时间(20000, 1, 0)", "脚本函数的参数不对：调用“节气时间”"},
        {"主卦阴阳(1)", "没有卦象"},
        {"string.rep('x', math.maxinteger)", "超出了 Lua 的限度"},
        {"table.unpack({}, 1, 1e8)", "超出了 Lua 的限度"},
        {"os.setlocale('C.UTF-8')", "不允许的操作"},
        // each message of a kind explained, not one probe of it
        {"break", "语法错误：break 不在循环里"},
        {"if true then break end", "语法错误：break 不在循环里"},
        {"os.time({year = 2000})", "日期表不全"},
        {"os.time({year = 2000, month = 1})", "日期表不全"},
        {"os.time({year = 2000, month = 1, day = 1.5})", "日期表不对"},
        {"os.time({year = 2000, month = 1, day = 1, hour = 1e12})", "日期表不对"},
        {"local a，b = 1, 2", "输入法错误"},
        {"x = 1 \xE2\x80\x8B", "看不见的字符"},
        {"=attempt to load a text chunk (mode is 'b')", "载入方式不对"},
        {"主卦六亲(1, {})", "参数错误：调用“主卦六亲”时，第2个参数应当是文字，给的却是表。"},
        {"主卦六亲(1, true)", "参数错误：调用“主卦六亲”时，第2个参数应当是文字，给的却是布尔值（true 或 false）。"},
        {"string.rep()", "参数错误：调用“rep”时，第1个参数应当是文字，却没有给这个参数。"},
        {"math.floor('a')", "参数错误：调用“floor”时，第1个参数应当是数字，给的却是文字。"},
        {"string.rep('x', 1.5)", "参数错误：调用“rep”时，第2个参数应当是整数，给的数却带小数或太大。"},
        {"setmetatable({})", "参数错误：调用“setmetatable”时，第2个参数应当是空值（nil）或表。"},
        {"io.open('x', 'q')", "参数错误：调用“open”时，第2个参数不对。"},
        {"rawlen()", "参数错误：调用“rawlen”时，第1个参数应当是表或文字"},
        {"math.max()", "参数错误：调用“max”时，第1个参数没有给出。"},
        {"select(0)", "参数错误：调用“select”时，第1个参数超出了允许的范围。"},
        {"collectgarbage('x')", "参数错误：调用“collectgarbage”时，第1个参数选项'x'不是这个函数认得的选项。"},
        {"('x'):rep()", "参数错误：调用“rep”时，第1个参数应当是数字，却没有给这个参数。"},
    };
    for (const Case& c : cases) {
        std::string message;
        if (c.script[0] == '=') {
            message = c.script + 1;
        } else {
            ASSERT_FALSE(m.Run(dir.Write("bad.lua", c.script))) << c.script;
            message = m.LastError();
        }
        const std::string explained = ExplainScriptError(message);
        EXPECT_EQ(explained.rfind(c.kind, 0), 0u) << c.script << " -> " << explained;
        // Lua's own text stays, after the explanation's one line.
        EXPECT_EQ(explained.substr(explained.size() - message.size()), message) << c.script;
        EXPECT_EQ(explained.find("\r\n"), explained.size() - message.size() - 2) << c.script;
    }
    // The functions' own words are Chinese, the type of a wrong value too.
    ASSERT_FALSE(m.Run(dir.Write("bad.lua", "算四柱(1, 2)")));
    EXPECT_NE(m.LastError().find("算四柱：第1个参数应为日期表，不能是数字"), std::string::npos) << m.LastError();
}

// A stop asked for once Run was called stops that run, even when it comes
// before the script begins (here while Run still reads the script's file,
// from a pipe that the test fills only after the stop).
TEST(ScriptMachine, AStopAskedAsTheRunStartsIsNotLost) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Open()) << m.LastError();
    const std::string fifo = (dir.Path() / "loop.lua").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::promise<bool> done;
    std::future<bool> finished = done.get_future();
    std::thread runner([&] { done.set_value(m.Run(fifo)); });
    const int writer = open(fifo.c_str(), O_WRONLY);  // returns once Run opened the file
    ASSERT_GE(writer, 0);
    m.Cancel();
    const std::string text = "while true do end";
    ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(writer);
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the stop asked for as the run started was lost\n");
        std::_Exit(1);
    }
    runner.join();
    EXPECT_FALSE(finished.get());
    EXPECT_NE(m.LastError().find("脚本已被中止"), std::string::npos) << m.LastError();
    // The next run is not stopped by the old request.
    ASSERT_TRUE(m.Run(dir.Write("after.lua", "输出('后')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "后\r\n");
}

// The locale is the whole program's: a script may ask it, not change it.
TEST(ScriptMachine, ScriptsMayAskTheLocaleButNotChangeIt) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(m.Run(dir.Write("locale.lua",
                                "输出(os.setlocale()) 输出(os.setlocale(nil, 'numeric')) 输出(os.setlocale(os.setlocale()))\n"
                                "for _, l in ipairs({'C.UTF-8', 'de_DE.UTF-8', '', 'POSIX'}) do\n"
                                "  for _, c in ipairs({'all', 'numeric', 'ctype'}) do\n"
                                "    local ok, e = pcall(os.setlocale, l, c)\n"
                                "    if ok and e ~= os.setlocale(nil, c) then 输出('changed: ' .. l .. ' ' .. c) end\n"
                                "    if not ok and not e:find('脚本不能改变程序的区域设置', 1, true) then 输出(e) end\n"
                                "  end\n"
                                "end\n"
                                "输出(tostring(pcall(os.setlocale, 'C', 'nonsense')))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), before + "\r\n" + numeric + "\r\n" + before + "\r\nfalse\r\n");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// Every function that can be called wrongly raises a Lua error naming it; the
// script can catch it, and the machine goes on. (Under AddressSanitizer this
// also shows that no C++ object is skipped by Lua's long jump.)
TEST(ScriptMachine, WrongArgumentsRaiseLuaErrors) {
    ChartMachine m(scripttest::kChartA);
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"输出({})", "bad argument #1 to '输出' (string expected, got table)"},
        {"连接输出(true)", "bad argument #1 to '连接输出' (string expected, got boolean)"},
        {"文字比较('a', print)", "bad argument #2 to '文字比较' (string expected, got function)"},
        {"输入({})", "bad argument #1 to '输入'"},
        {"输入数字({})", "bad argument #1 to '输入数字'"},
        {"天干数({})", "bad argument #1 to '天干数'"},
        {"地支数({})", "'地支数'"}, {"五行数({})", "'五行数'"}, {"六亲数({})", "'六亲数'"},
        {"六十四卦数({})", "'六十四卦数'"}, {"先天卦数({})", "'先天卦数'"}, {"性别({})", "'性别'"},
        {"节气时间(10000, 1, 0)", "年份应在"}, {"节气时间(9999, 2, 0)", "年份应在"}, {"节气时间(-5000, 3, 0)", "年份应在"},
        {"儒略日(2000, 3)", "日期表"}, {"儒略日({2000, 13, 1}, 3)", "日期表不是有效的日期"},
        {"儒略日({2000, 1, 1})", "缺少第2个参数"}, {"儒略日({2023, 2, 29}, 3)", "有效"},
        {"儒略日({2000, 1, 1, 24, 0}, 5)", "有效"}, {"儒略日({1582, 10, 10}, 3)", "有效"},
        {"公转农({10000, 1, 1}, 3)", "有效"}, {"公转农({2000, 1, 32}, 3)", "有效"}, {"公转农('x', 3)", "日期表"},
        {"算四柱({2000, 1, 1, -1, 0}, 5)", "有效"}, {"算四柱({2000, -1, 1}, 3)", "有效"},
        // the message names the field that is wrong
        {"儒略日({2000, 13, 1}, 3)", "月（第2项）应在0到12之间，不能是13"},
        {"公转农({2000, 1, 32}, 3)", "日（第3项）应在0到31之间，不能是32"},
        {"算四柱({2000, 1, 1, 24}, 4)", "时（第4项）应在0到23之间，不能是24"},
        {"算四柱({2000, 1, 1, 0, -1}, 5)", "分（第5项）应在0到59之间，不能是-1"},
        {"公转农({-4713, 1, 1}, 3)", "年（第1项）应在-4712到9999之间"},
        {"儒略日({2023, 2, 29}, 3)", "2023年2月没有29日"}, {"儒略日({1582, 10, 5}, 3)", "1582年10月5日到14日不存在"},
        {"天干十二运(1, 1, {})", "'天干十二运'"}, {"五行生克(0, 1, {})", "'五行生克'"},
        {"主卦({})", "'主卦'"}, {"卦身({})", "'卦身'"}, {"变卦({})", "'变卦'"},
        {"互卦({})", "'互卦'"}, {"错卦({})", "'错卦'"}, {"综卦({})", "'综卦'"}, {"查用神({})", "'查用神'"},
        {"主卦六亲(0)", "爻位应为1到6"}, {"主卦天干(7)", "爻位"}, {"主卦地支(-1)", "爻位"},
        {"主卦五行('x')", "爻位"}, {"主卦阴阳(1.5)", "爻位"}, {"主卦旺衰(0)", "爻位"}, {"主卦神煞(0)", "爻位"},
        {"伏神六亲(0)", "爻位"}, {"伏神地支(7)", "爻位"}, {"六神(0)", "爻位"},
        {"变卦六亲(0)", "爻位"}, {"变卦天干(0)", "爻位"}, {"变卦地支(0)", "爻位"}, {"变卦五行(0)", "爻位"},
        {"变卦阴阳(0)", "爻位"}, {"变卦旺衰(0)", "爻位"}, {"变卦神煞(0)", "爻位"},
        {"主卦六亲(1, {})", "bad argument #2 to '主卦六亲'"}, {"变卦神煞(1, {})", "bad argument #2"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m.RunText(std::string("local ok, e = pcall(function() return ") + c.call +
                              " end) 输出(tostring(ok)) 输出(tostring(e))"))
            << c.call << ": " << m.Machine().LastError();
        const std::string out = AfterBanner(m.Machine().GetOutput());
        EXPECT_EQ(out.substr(0, 7), "false\r\n") << c.call << ": " << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.call << ": " << out;
    }
    // Uncaught, the error ends the script with its message.
    EXPECT_FALSE(m.RunText("主卦六亲(9)", "bad.lua"));
    EXPECT_NE(m.Machine().LastError().find("bad.lua:1: 主卦六亲：爻位应为1到6，不能是9"), std::string::npos)
        << m.Machine().LastError();
}

TEST(ScriptMachine, FunctionsOnAnEmptyChartRaiseInsteadOfReadingNothing) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("empty.lua",
                                "输出(tostring(pcall(主卦阴阳, 1))) 输出(tostring(pcall(动爻))) 输出(主卦()) "
                                "输出(主卦六亲(1)) 输出(四柱(0))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "false\r\nfalse\r\n比\r\n兄弟\r\n癸亥\r\n");
}

// A stop asked for before Run is called stops that run at its first
// instruction (a worker asks for it between starting its job and the run);
// the run spends it, and one withdrawn with ClearStop stops nothing.
TEST(ScriptMachine, AStopAskedBeforeTheRunStopsIt) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string waits = dir.Write("waits.lua", "os.execute('sleep 30') 输出('走完了')");
    m.Cancel();
    EXPECT_FALSE(m.Run(waits));
    EXPECT_NE(m.LastError().find("脚本已被中止"), std::string::npos) << m.LastError();
    EXPECT_EQ(m.GetOutput().find("走完了"), std::string::npos);
    ASSERT_TRUE(m.Run(dir.Write("next.lua", "输出('后')"))) << m.LastError();
    m.Cancel();
    m.ClearStop();
    ASSERT_TRUE(m.Run(dir.Write("next.lua", "输出('后')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "后\r\n");
}

// Globals carry over from run to run; the collector's state does not.
TEST(ScriptMachine, EachRunStartsWithTheCollectorRunning) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("stop.lua", "collectgarbage('stop') collectgarbage('setpause', 1000) kept = 1")));
    ASSERT_TRUE(m.Run(dir.Write("churn.lua",
                                "输出(tostring(collectgarbage('isrunning')) .. ' ' .. kept)\n"
                                "for i = 1, 2e5 do local t = {('x'):rep(100) .. i} end\n"
                                "输出(tostring(collectgarbage('count') < 16 * 1024))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "true 1\r\ntrue\r\n");
}

// io.write and the standard handles write into the run's output, in order
// with print and 输出; reading the standard input finds nothing, and the
// program's own standard streams are neither read nor changed.
TEST(ScriptMachine, TheStandardStreamsAreTheRunsOwn) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], "秘密\n", 7), 7);
    close(pipeFds[1]);
    std::fflush(stdout);
    const int savedIn = dup(0);
    ASSERT_EQ(dup2(pipeFds[0], 0), 0);
    close(pipeFds[0]);
    const bool ran = m.Run(dir.Write("io.lua",
                                     "io.write('a') print('b') io.stdout:write('c') 输出('d') io.stderr:write('e', 1)\n"
                                     "输出(tostring(io.stdout:setvbuf('full'))) io.write('f') io.output():write('g') 输出('h')\n"
                                     "io.stdout:setvbuf('no') io.stderr:setvbuf('line')\n"
                                     "输出(tostring(io.read())) 输出(tostring(io.read('a'))) 输出(type(loadfile()))\n"
                                     "输出(select('#', dofile())) for l in io.lines() do 输出(l) end\n"
                                     "输出(tostring(io.close()))"));
    char got[16] = {};
    const ssize_t n = read(0, got, sizeof got - 1);
    const bool atEnd = std::feof(stdin) != 0;
    dup2(savedIn, 0);
    close(savedIn);
    ASSERT_TRUE(ran) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "ab\r\ncd\r\ne1true\r\nfgh\r\nnil\r\n\r\nfunction\r\n0\r\nnil\r\n");
    EXPECT_EQ(std::string(got, n > 0 ? n : 0), "秘密\n");
    EXPECT_FALSE(atEnd);
}

// A reset (after a failed script) closes the pipes an earlier script left
// open without waiting for their programs, which live on as started.
TEST(ScriptMachine, AResetDoesNotWaitForProgramsLeftOpen) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("open.lua", "P = io.popen('echo $$; exec sleep 1000') PID = P:read('n')")))
        << m.LastError();
    lua_getglobal(m.State(), "PID");
    const pid_t pid = static_cast<pid_t>(lua_tointeger(m.State(), -1));
    lua_pop(m.State(), 1);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(m.Run(dir.Write("fails.lua", "error('x')")));
    std::promise<void> done;
    std::future<void> reset = done.get_future();
    std::thread resetter([&] {
        m.Reset();
        done.set_value();
    });
    const bool returned = reset.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const bool lives = kill(pid, 0) == 0;
    kill(pid, SIGKILL);  // ends the wait of a reset that waited
    resetter.join();
    EXPECT_TRUE(returned) << "the reset waited for the program";
    EXPECT_TRUE(lives) << "the reset ended the program";
    // The machine reaps it once it ends: no zombie stays behind.
    bool reaped = false;
    for (int i = 0; i < 3000 && !reaped; ++i) {
        reaped = kill(pid, 0) != 0;
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reaped);
}

namespace {

// The process's collation set to a locale for a scope (the program runs
// under the desktop's); `folder` is put into LOCPATH while the locale loads.
class CollationScope {
public:
    CollationScope() : previous_(std::setlocale(LC_COLLATE, nullptr)) {}
    ~CollationScope() { std::setlocale(LC_COLLATE, previous_.c_str()); }
    bool Enter(const char* name, const std::string& folder = std::string()) {
        const char* old = std::getenv("LOCPATH");
        const std::string saved = old ? old : "";
        if (!folder.empty()) setenv("LOCPATH", folder.c_str(), 1);
        const bool ok = std::setlocale(LC_COLLATE, name) != nullptr;
        if (!folder.empty()) {
            if (old)
                setenv("LOCPATH", saved.c_str(), 1);
            else
                unsetenv("LOCPATH");
        }
        return ok;
    }

private:
    std::string previous_;
};

// A locale's collation (zh_CN: by pinyin), compiled into the test's folder
// when the system has not got it.
bool EnterCollation(CollationScope& scope, const std::string& language, const std::filesystem::path& folder) {
    const std::string name = language + ".UTF-8";
    if (scope.Enter(name.c_str())) return true;
    const std::string command =
        "localedef -i " + language + " -f UTF-8 '" + (folder / name).string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int rc = std::system(command.c_str());
    return scope.Enter(name.c_str(), folder.string());
}

}  // namespace

// Texts compare by their bytes as plain Lua does in the C locale, whatever
// collation the program runs under (the desktop's: pinyin under zh_CN).
TEST(ScriptMachine, TextsCompareByBytesUnderEveryCollation) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string script = dir.Write(
        "order.lua",
        "输出(tostring('兄弟' < '妻财') .. tostring('父母' > '官鬼') .. tostring('a\\0b' < 'a\\0c') .. tostring('ab' < 'abc'))\n"
        "local t = {'父母', '官鬼', '妻财', '兄弟', '子孙'} table.sort(t) 输出(table.concat(t, ','))");
    const std::string expected = "truetruetruetrue\r\n兄弟,妻财,子孙,官鬼,父母\r\n";
    ASSERT_TRUE(m.Run(script)) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), expected);

    // Each collation in a child process: the C library keeps what it loaded
    // from LOCPATH for the life of the process, and loads it again for every
    // locale made later.
    for (const char* language : {"zh_CN", "de_DE"}) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(120);
            CollationScope scope;
            if (!EnterCollation(scope, language, dir.Path())) {
                std::printf("note: %s cannot be had here\n", language);
                std::fflush(stdout);
                _exit(0);
            }
            if (std::strcoll("兄弟", "妻财") < 0) std::printf("note: %s does not order these by pinyin\n", language);
            std::fflush(stdout);
            _exit(!m.Run(script) ? 3 : AfterBanner(m.GetOutput()) != expected ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << language << ": status " << status;
    }
}
