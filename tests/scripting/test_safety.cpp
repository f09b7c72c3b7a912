// What a script cannot do to the program: crash it through the functions it
// can reach, keep it busy in a finaliser, outlast a stop inside a loop of long
// calls into C, or keep the memory of a stopped run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "ScriptFixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#if defined(__SANITIZE_ADDRESS__)
#define HEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEX_ASAN 1
#endif
#endif

#ifdef HEX_ASAN
// A request for more memory than there is fails as it does without the
// sanitizer (io.read(math.maxinteger) asks for 2^63 bytes), instead of ending
// the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

using scripttest::AfterBanner;
using scripttest::StopOnceReady;
using scripttest::TempFolder;
namespace fs = std::filesystem;
using Ms = std::chrono::milliseconds;

namespace {

// Runs `body` in a child process with no console; "" when it ended normally,
// else how it ended.
std::string InChild(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        alarm(60);  // a hang counts as a failure too
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        body();
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "lost the child";
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? "hung" : "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "";
}

// probe(f): runs f in a child process; nil when it ended normally, else how.
int ProbeInChild(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const std::string how = InChild([L] {
        lua_pushvalue(L, 1);
        lua_pcall(L, 0, 0, 0);
    });
    if (how.empty()) return 0;
    lua_pushstring(L, how.c_str());
    return 1;
}

// The working folder of the test program, for a test (os.remove('x') and
// io.output('x') of the sweep write there).
class InFolder {
public:
    explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

// The script's line that says it got to where the stop is to come; ready(x)
// leaves the number x (the seconds one call takes) in the file.
std::string ReadyLine(const fs::path& ready) {
    return "local function ready(x) local f = io.open('" + ready.string() +
           "', 'w') f:write(tostring(x or 0)) f:close() end\n";
}

long ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace

// Scripts that once took the program down, each in a child process.
TEST(ScriptSafety, HostileScriptsDoNotCrashTheProgram) {
    TempFolder dir;
    const std::string file = dir.Write("data.txt", "一\n二\n");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"finalisers from the registry called on a text",
         "for k, v in pairs(debug.getregistry()) do\n"
         "  local mt = type(v) == 'table' and getmetatable(v)\n"
         "  if mt and type(mt.__gc) == 'function' then pcall(mt.__gc, 'x') end\n"
         "  if type(v) == 'table' and type(rawget(v, '__gc')) == 'function' then pcall(v.__gc, 'x') end\n"
         "end"},
        {"a C function's stack overwritten from its callback",
         "string.gsub(string.rep('a', 300), 'a', function()\n"
         "  for level = 1, 4 do for i = 1, 12 do pcall(debug.setlocal, level, i, 'x') end end\n"
         "  return 'bb' end)"},
        {"the gmatch iterator's upvalues replaced",
         "local it = string.gmatch('abc', '.') pcall(debug.setupvalue, it, 1, {}) "
         "pcall(debug.setupvalue, it, 3, 1 << 40) it()"},
        {"a wrapped coroutine's upvalue replaced",
         "local w = coroutine.wrap(print) pcall(debug.setupvalue, w, 1, 'x') w()"},
        {"a line iterator's file replaced",
         "local it = io.lines('" + file + "') pcall(debug.setupvalue, it, 1, 'x') it()"},
        {"upvalues joined into a C function", "debug.upvaluejoin(print, 1, string.gmatch('a', 'a'), 1)"},
        {"a C library function run", "package.loadlib('libc.so.6', 'abort')()"},
        {"a C library found by require",
         "package.cpath = '/lib/x86_64-linux-gnu/libc.so.6;/usr/lib/x86_64-linux-gnu/libc.so.6' require('abort')"},
        {"the file handles' finaliser called on a text", "getmetatable(io.stdout).__gc('x')"},
        {"the user value of a file", "debug.setuservalue(io.stdout, {}) debug.getuservalue(io.stdout)"},
        {"a metatable given to a number, then used",
         "debug.setmetatable(1, {__index = function() return 1 end}) return (1).x"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("hostile.lua", c.text);
        const std::string how = InChild([&] {
            hex::Random random;
            MLuaMachine m(random);
            m.Run(path);
        });
        EXPECT_EQ(how, "") << c.name;
    }
}

// Every function a script can reach (from its globals, the registry,
// metatables and upvalues, and the iterators the libraries hand out) is
// called with wrong values, with its upvalues replaced where it has any it
// shows; each function in a child process of its own.
TEST(ScriptSafety, EveryReachableFunctionTakesWrongValuesWithoutCrashing) {
    TempFolder dir;
    InFolder here(dir.Path());
    const std::string file = dir.Write("data.txt", "一\n二\n");
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Open()) << m.LastError();
    lua_register(m.State(), "probe", ProbeInChild);
    const std::string script =
        "local skip = {[os.execute] = true, [io.popen] = true, [os.tmpname] = true, [probe] = true}\n"
        "local queue, seen, functions, names = {}, {}, {}, {}\n"
        "local function push(v, name) queue[#queue + 1] = {v, name} end\n"
        "push(_G, '_G') push(getmetatable(''), 'string metatable') push(io.stdout, 'io.stdout')\n"
        "push(string.gmatch('ab', '.'), 'gmatch iterator') push(coroutine.wrap(print), 'wrapped coroutine')\n"
        "push(io.lines('" + file + "'), 'line iterator') push(coroutine.create(print), 'coroutine')\n"
        "push(utf8.codes('汉'), 'utf8 iterator') push(io.open('" + file + "'), 'file')\n"
        "local got, registry = pcall(debug.getregistry) if got then push(registry, 'registry') end\n"
        "local head = 1\n"
        "while head <= #queue do\n"
        "  local v, name = queue[head][1], queue[head][2] head = head + 1\n"
        "  local t = type(v)\n"
        "  if (t == 'table' or t == 'function' or t == 'userdata' or t == 'thread') and not seen[v] then\n"
        "    seen[v] = true\n"
        "    if t == 'function' then\n"
        "      if not skip[v] then functions[#functions + 1] = v names[#names + 1] = name end\n"
        "      for i = 1, 255 do\n"
        "        local ok, n, u = pcall(debug.getupvalue, v, i)\n"
        "        if not ok or n == nil then break end\n"
        "        push(u, name .. ' upvalue ' .. i)\n"
        "      end\n"
        "    elseif t == 'table' then\n"
        "      for k, x in pairs(v) do push(x, name .. '.' .. tostring(k)) push(k, name .. ' key') end\n"
        "    end\n"
        "    for _, get in ipairs({getmetatable, debug.getmetatable}) do\n"
        "      local ok, mt = pcall(get, v)\n"
        "      if ok and mt ~= nil then push(mt, name .. ' metatable') end\n"
        "    end\n"
        "  end\n"
        "end\n"
        "local co = coroutine.create(function() end)\n"
        "local wrong = {{n = 0}, {n = 1}, {'x', n = 1}, {-1, n = 1}, {0, n = 1}, {1e308, n = 1}, {0/0, n = 1},\n"
        "  {math.mininteger, n = 1}, {math.maxinteger, n = 1}, {{}, n = 1}, {print, n = 1}, {co, n = 1},\n"
        "  {io.stdout, n = 1}, {true, n = 1}, {'x', 'x', n = 2}, {{}, -1, 1e308, n = 3}, {1, {}, 'x', print, n = 4},\n"
        "  {print, 1, 'x', n = 3}, {'%', '%', n = 2}, {{}, 'x', math.mininteger, math.maxinteger, n = 4},\n"
        "  {co, 1, 1, 'x', n = 4}, {nil, -1, {}, n = 3}, {'x', 1 << 40, n = 2}, {-1, -1, -1, -1, n = 4}}\n"
        "for i, f in ipairs(functions) do\n"
        "  local how = probe(function()\n"
        "    for _, a in ipairs(wrong) do pcall(f, table.unpack(a, 1, a.n)) end\n"
        "    for _, junk in ipairs({'x', {}, -1}) do\n"
        "      for u = 1, 4 do pcall(debug.setupvalue, f, u, junk) end\n"
        "      pcall(f) pcall(f, 'x') pcall(f, {}, 1)\n"
        "    end\n"
        "  end)\n"
        "  if how then 输出('崩溃：' .. names[i] .. '（' .. how .. '）') end\n"
        "end\n"
        "输出('函数：' .. #functions)\n";
    ASSERT_TRUE(m.Run(dir.Write("sweep.lua", script))) << m.LastError();
    const std::string out = AfterBanner(m.GetOutput());
    EXPECT_EQ(out.find("崩溃"), std::string::npos) << out;
    const size_t count = out.find("函数：");
    ASSERT_NE(count, std::string::npos) << out;
    // The standard libraries and both names of every script function.
    EXPECT_GT(std::stoi(out.substr(count + std::string("函数：").size())), 250) << out;
}

// What a script may still do with the debug library, and what it gets where
// it reaches further.
TEST(ScriptSafety, TheDebugLibraryKeepsWhatLooksAtTheScriptsOwnCode) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    const std::string script =
        "local function f(a, b) local c = a + b return debug.getlocal(1, 3) end\n"
        "输出(tostring(select(2, f(1, 2))))\n"
        "local function g() local x = 1 debug.setlocal(1, 1, 5) return x end 输出(g())\n"
        "local up = 7 local function h() return up end\n"
        "输出(debug.getupvalue(h, 1) .. '=' .. select(2, debug.getupvalue(h, 1)))\n"
        "debug.setupvalue(h, 1, 8) 输出(h())\n"
        "输出(debug.getinfo(1, 'S').short_src)\n"
        "输出(tostring(debug.traceback('走到这里'):find('走到这里') == 1))\n"
        "local t = setmetatable({}, {__index = function() return '元' end}) 输出(t.x)\n"
        "输出(tostring(debug.getmetatable(t).__index ~= nil))\n"
        "输出(tostring(debug.getmetatable('').__index == string))\n"
        "输出(select('#', debug.getupvalue(string.gmatch('a', 'a'), 1)))\n"
        "输出(tostring(debug.getmetatable(io.stdout)))\n"
        "for _, call in ipairs({function() local r = debug.getregistry() end,\n"
        "    function() local r = debug.setmetatable(1, {}) end,\n"
        "    function() local r = debug.getuservalue(io.stdout) end,\n"
        "    function() local r = debug.debug() end,\n"
        "    function() local r = package.loadlib('libc.so.6', 'abort') end,\n"
        "    function() local r = string.gsub('a', 'a', function() local n = debug.getlocal(2, 1) end) end,\n"
        "    function() local r = setmetatable({}, {__gc = function() end}) end}) do\n"
        "  输出(tostring(select(2, pcall(call))))\n"
        "end\n"
        "输出(#package.searchers)\n";
    ASSERT_TRUE(m.Run(dir.Write("debug.lua", script))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()),
              "3\r\n5\r\nup=7\r\n8\r\ndebug.lua\r\ntrue\r\n元\r\ntrue\r\ntrue\r\n0\r\n文件的元表不对脚本开放\r\n"
              "debug.lua:14: 脚本不能使用 debug.getregistry：它会触及程序内部，可能让程序崩溃\r\n"
              "debug.lua:15: bad argument #1 to 'setmetatable' (脚本只能给表设置元表)\r\n"
              "debug.lua:16: 脚本不能使用 debug.getuservalue：它会触及程序内部，可能让程序崩溃\r\n"
              "debug.lua:17: 脚本不能使用 debug.debug：它会触及程序内部，可能让程序崩溃\r\n"
              "debug.lua:18: 脚本不能载入 C 程序库（package.loadlib）：它可能让程序崩溃\r\n"
              "debug.lua:19: bad argument #1 to 'getlocal' (这一层是程序内部的 C 函数，脚本只能查看和改动自己的 Lua 函数的局部变量)\r\n"
              "debug.lua:20: 脚本不能设置终结函数（元表的 __gc）：它运行时程序无法中止脚本\r\n"
              "2\r\n");
}

// Lua runs finalisers with its hooks off: one that loops must not be able
// to start, by any way of giving an object a finaliser, while the script
// runs or when its state is closed after it ended.
TEST(ScriptSafety, NoFinaliserOutlastsAStop) {
    TempFolder dir;
    const fs::path ready = dir.Path() / "ready";
    const std::string file = dir.Write("data.txt", "x");
    hex::Random random;
    MLuaMachine m(random);
    const std::string loop = "local function loop() while true do end end\n";
    const std::string planted =
        "pcall(setmetatable, {}, {__gc = loop})\n"
        "pcall(debug.setmetatable, {}, {__gc = loop})\n"
        "local mt = {} local later = setmetatable({}, mt) mt.__gc = loop later = nil\n"
        "pcall(function() getmetatable(io.stdout).__gc = loop end)\n"
        "pcall(function() debug.getmetatable(io.stdout).__gc = loop end)\n"
        "local f = io.open('" + file + "') f = nil\n"
        "collectgarbage() collectgarbage()\n";
    const std::string path = dir.Write("gc.lua", ReadyLine(ready) + loop + planted + "ready() while true do end");
    EXPECT_LT(StopOnceReady(m, path, ready, "finalisers planted, then a loop"), scripttest::kStopComes);

    // Planted, then the script ends: the state closes at once.
    ASSERT_TRUE(m.Run(dir.Write("ends.lua", loop + planted + "输出('完')"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "完\r\n");
    std::promise<void> closed;
    std::future<void> reset = closed.get_future();
    std::thread closer([&] {
        m.Reset();
        closed.set_value();
    });
    if (reset.wait_for(Ms(5000)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: closing the state ran a finaliser that does not end\n");
        std::_Exit(1);
    }
    closer.join();
}

// A loop around calls into C that each take a while (a full collection of
// two million tables, a search through 200 MB) stops within a few calls.
TEST(ScriptSafety, LoopsOfLongCallsIntoCStopWithinAFewCalls) {
    TempFolder dir;
    const fs::path ready = dir.Path() / "ready";
    hex::Random random;
    MLuaMachine m(random);
    struct Case {
        const char* name;
        const char* text;
    };
    // Each times one call first, for the report (and a slow machine).
    const Case cases[] = {
        {"full collections",
         "local t = {} for i = 1, 2000000 do t[i] = {} end "
         "local t0 = os.clock() collectgarbage() ready(os.clock() - t0) while true do collectgarbage() end"},
        {"searches through a long text",
         "local s = string.rep('a', 2e8) local t0 = os.clock() s:find('b', 1, true) ready(os.clock() - t0) "
         "while true do local x = s:find('b', 1, true) end"},
        {"full collections in a coroutine",
         "local t = {} for i = 1, 2000000 do t[i] = {} end "
         "local t0 = os.clock() collectgarbage() ready(os.clock() - t0) "
         "coroutine.wrap(function() while true do collectgarbage() end end)()"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("long.lua", ReadyLine(ready) + c.text);
        const Ms took = StopOnceReady(m, path, ready, c.name);
        std::ifstream in(ready);
        double call = 0;
        in >> call;
        const Ms perCall(static_cast<long>(call * 1000));
        std::printf("%s: one call %ld ms, stopped %ld ms after the stop was asked\n", c.name,
                    static_cast<long>(perCall.count()), static_cast<long>(took.count()));
        // Within a few calls, closing the state of two million tables included
        // (which the sanitizer's allocator takes a good while longer over); a
        // stop that waited for the loop to end would never come.
#ifdef HEX_ASAN
        const Ms budget = 3 * scripttest::kStopComes;
#else
        const Ms budget = scripttest::kStopComes;
#endif
        EXPECT_LT(took, std::max(budget, 3 * perCall)) << c.name;
    }
}

// A stopped run gives its memory back: its state is closed, and the next
// script runs in a new one.
TEST(ScriptSafety, AStoppedRunGivesItsMemoryBack) {
    TempFolder dir;
    const fs::path ready = dir.Path() / "ready";
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("warm.lua", "kept = '留'"))) << m.LastError();
    [[maybe_unused]] const long before = ResidentMb();
    const std::string path = dir.Write(
        "grow.lua", ReadyLine(ready) + "t = {} while true do t[#t + 1] = string.rep('x', 1e6) if #t == 400 then ready() end end");
    StopOnceReady(m, path, ready, "growing table", Ms(200));
    EXPECT_FALSE(m.Opened());
    EXPECT_EQ(m.State(), nullptr);
#ifndef HEX_ASAN
    // (The sanitizer's allocator keeps freed memory in quarantine.)
    EXPECT_LT(ResidentMb(), before + 100) << "before: " << before << " MB";
#endif
    ASSERT_TRUE(m.Run(dir.Write("after.lua", "输出(tostring(kept))"))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "nil\r\n");
}
