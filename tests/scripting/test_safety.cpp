// What a script cannot do to the program: crash it through the functions it
// can reach, keep it busy in a finaliser, outlast a stop inside a loop of long
// calls into C, or keep the memory of a stopped run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// Set by `mark` when it runs as the finaliser of its argument (the sweep
// tries to plant it everywhere, and also passes it to functions that call it).
bool gMarked = false;
int Mark(lua_State* L) {
    if (lua_getmetatable(L, 1)) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, -2) == LUA_TFUNCTION && lua_tocfunction(L, -1) == Mark) gMarked = true;
    }
    return 0;
}

std::set<std::string> OpenDescriptors() {
    std::set<std::string> fds;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) fds.insert(e.path().filename().string());
    return fds;
}

// The empty files os.tmpname leaves in /tmp (Lua names them lua_XXXXXX).
std::set<std::string> LuaTempNames() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/tmp", ec))
        if (e.path().filename().string().rfind("lua_", 0) == 0) names.insert(e.path().string());
    return names;
}

std::string ProcessLocale() {
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "";
}

// Everything a script can reach: its globals, the string metatable, the
// handles and iterators the libraries hand out, the functions on the stack
// of a callback, metatables, upvalues, and for userdata whatever indexing
// them with any name gives. Leaves the values in __reach and their ways in
// __names; changes nothing.
const char* kWalk = R"(
local skip = {[mark] = true}
local queue, seen = {}, {}
local reach, names = {}, {}
local keys = {}
for _, k in ipairs({'__index', '__newindex', '__gc', '__mode', '__len', '__eq', '__add', '__concat', '__call',
    '__tostring', '__name', '__metatable', '__pairs', '__close', '__lt', '__le', '__unm'}) do keys[k] = true end
local function push(v, name) queue[#queue + 1] = {v, name} end
push(_G, '_G') push(getmetatable(''), 'string metatable') push(io.stdout, 'io.stdout') push(io.stdin, 'io.stdin')
push(io.stderr, 'io.stderr') push(io.input(), 'io.input()') push(io.output(), 'io.output()')
push(string.gmatch('ab', '.'), 'gmatch iterator') push(coroutine.wrap(print), 'wrapped coroutine')
push(io.lines(FILE), 'line iterator') push(coroutine.create(print), 'coroutine') push(coroutine.running(), 'main thread')
push(utf8.codes('汉'), 'utf8 iterator') push(io.open(FILE), 'file') push(io.tmpfile(), 'temporary file')
push(pairs({}), 'pairs iterator') push(ipairs({}), 'ipairs iterator')
local function grab(...)
  for level = 1, 12 do
    local info = debug.getinfo(level, 'f')
    if not info then break end
    push(info.func, 'level ' .. level .. ' of a callback')
  end
  return ...
end
pcall(string.gsub, 'a', 'a', grab) pcall(table.sort, {3, 1, 2}, function(a, b) grab() return a < b end)
pcall(load, function() grab() return nil end) pcall(xpcall, error, grab) pcall(coroutine.wrap(grab)) pcall(pcall, grab)
pcall(function() return setmetatable({}, {__index = grab}).x end)
pcall(tostring, setmetatable({}, {__tostring = function() grab() return '' end}))
package.preload.__walk = grab pcall(require, '__walk') package.preload.__walk = nil package.loaded.__walk = nil
local function drain()
  local head = 1
  while head <= #queue do
    local v, name = queue[head][1], queue[head][2] head = head + 1
    local t = type(v)
    -- (the walk's own functions, reached from a callback's stack, are not the program's)
    local own = t == 'function' and debug.getinfo(v, 'S').short_src == 'walk.lua'
    if (t == 'table' or t == 'function' or t == 'userdata' or t == 'thread') and not seen[v] and not skip[v]
      and not own then
      seen[v] = name
      reach[#reach + 1] = v names[#names + 1] = name
      if t == 'function' then
        for i = 1, 255 do
          local ok, n, u = pcall(debug.getupvalue, v, i)
          if not ok or n == nil then break end
          push(u, name .. ' upvalue ' .. i)
        end
      elseif t == 'table' then
        for k, x in pairs(v) do
          if type(k) == 'string' then keys[k] = true end
          push(x, name .. '.' .. tostring(k)) push(k, name .. ' key')
        end
      end
      for _, get in ipairs({getmetatable, debug.getmetatable}) do
        local ok, mt = pcall(get, v)
        if ok and mt ~= nil then push(mt, name .. ' metatable') end
      end
    end
  end
  queue = {}
end
repeat
  drain()
  for v, name in pairs(seen) do
    if type(v) == 'userdata' then
      for k in pairs(keys) do
        local ok, x = pcall(function() return v[k] end)
        local tx = type(x)
        if ok and (tx == 'table' or tx == 'function' or tx == 'userdata' or tx == 'thread') and not seen[x]
          and not skip[x] then push(x, name .. '.' .. k) end
      end
    end
  end
until #queue == 0
__reach, __names = reach, names
)";

// What every reachable value is tried with, in a child process of its own:
// functions are called with wrong values and get their upvalues replaced,
// finalisers are planted on tables and userdata by every way there is, and
// then files are dropped and collected, so a planted finaliser runs.
const char* kHostile = R"(
local v = __reach[INDEX]
local pcall, ipairs, pairs, type, setmetatable, getmetatable, debug, io, coroutine, table, math, print, mark,
  collectgarbage = pcall, ipairs, pairs, type, setmetatable, getmetatable, debug, io, coroutine, table, math, print,
  mark, collectgarbage
local unpack, setupvalue, dsetmetatable, dgetmetatable, setuservalue, open, tmpfile, FILE =
  table.unpack, debug.setupvalue, debug.setmetatable, debug.getmetatable, debug.setuservalue, io.open, io.tmpfile, FILE
local function loop() while true do end end
local co = coroutine.create(function() end)
local gc = {__gc = mark, __index = mark, __metatable = 'x'}
local wrong = {{n = 0}, {n = 1}, {'x', n = 1}, {-1, n = 1}, {0, n = 1}, {1e308, n = 1}, {0/0, n = 1},
  {math.mininteger, n = 1}, {math.maxinteger, n = 1}, {{}, n = 1}, {print, n = 1}, {co, n = 1},
  {io.stdout, n = 1}, {true, n = 1}, {'x', 'x', n = 2}, {{}, -1, 1e308, n = 3}, {1, {}, 'x', print, n = 4},
  {print, 1, 'x', n = 3}, {'%', '%', n = 2}, {{}, 'x', math.mininteger, math.maxinteger, n = 4},
  {co, 1, 1, 'x', n = 4}, {nil, -1, {}, n = 3}, {'x', 1 << 40, n = 2}, {-1, -1, -1, -1, n = 4},
  {mark, n = 1}, {gc, n = 1}, {{}, gc, n = 2}, {io.stdout, gc, n = 2}, {loop, n = 1}, {'a', 'a', loop, n = 3},
  {'C.UTF-8', n = 1}, {'C.UTF-8', 'numeric', n = 2}, {'de_DE.UTF-8', 'all', n = 2}, {'', n = 1}}
local t = type(v)
if t == 'function' then
  for _, a in ipairs(wrong) do pcall(v, unpack(a, 1, a.n)) end
  for _, junk in ipairs({'x', {}, -1, gc}) do
    for u = 1, 4 do pcall(setupvalue, v, u, junk) end
    pcall(v) pcall(v, 'x') pcall(v, {}, 1)
  end
elseif t == 'table' or t == 'userdata' then
  local names = {'__gc', '__index', '__metatable', '__newindex', '__mode', '__tostring', '__name', '__call',
    'close', 'read', 'write', 'lines', 'seek', 'flush', 'setvbuf'}
  if t == 'table' then for k in pairs(v) do names[#names + 1] = k end end
  for _, k in ipairs(names) do
    pcall(function() v[k].__gc = mark end)
    for _, x in ipairs({mark, gc, 'x'}) do pcall(function() v[k] = x end) end
  end
  pcall(setmetatable, v, gc) pcall(dsetmetatable, v, gc) pcall(setuservalue, v, gc)
  pcall(function() getmetatable(v).__gc = mark end) pcall(function() dgetmetatable(v).__gc = mark end)
end
for i = 1, 3 do local f = open(FILE) end
pcall(function() local p = tmpfile() end)
collectgarbage() collectgarbage()
)";

}  // namespace

// Every value a script can reach (functions, tables, userdata, their
// metatables and methods) is tried with hostile values, each in a child
// process of its own. None may crash the program, plant a finaliser, keep a
// stop waiting, leave a descriptor open once the state is closed, or change
// the program's locale.
TEST(ScriptSafety, EveryReachableValueWithstandsHostileValues) {
    TempFolder dir;
    InFolder here(dir.Path());
    const std::string file = dir.Write("data.txt", "一\n二\n");
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Open()) << m.LastError();
    lua_register(m.State(), "mark", Mark);
    lua_pushstring(m.State(), file.c_str());
    lua_setglobal(m.State(), "FILE");
    ASSERT_TRUE(m.Run(dir.Write("walk.lua", kWalk))) << m.LastError();
    lua_State* L = m.State();
    lua_getglobal(L, "__names");
    const int count = static_cast<int>(luaL_len(L, -1));
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        names.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The standard libraries, both names of every script function, the
    // library tables, the file handles and their methods.
    EXPECT_GT(count, 300);
    for (const char* name : {"io.stdout", "string metatable", "_G.io", "_G.package.searchers"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // A handle's methods, reached by indexing it (whichever handle came first).
    for (const char* method : {".read", ".close", ".lines"})
        EXPECT_NE(std::find_if(names.begin(), names.end(),
                               [&](const std::string& n) {
                                   return n.size() > std::strlen(method) &&
                                          n.compare(n.size() - std::strlen(method), std::string::npos, method) == 0;
                               }),
                  names.end())
            << method;

    enum Fault { kCrash = 1, kNoStop, kCloseHung, kFinaliser, kDescriptor, kLocale };
    const char* const kFaults[] = {"", "", "did not stop", "closing the state hung", "a finaliser ran",
                                   "a descriptor was left open", "the locale changed"};
    const std::string hostileBase = std::string(kHostile);
    int withFinaliser = 0;
    for (int i = 1; i <= count; ++i) {
        std::string text = hostileBase;
        text.replace(text.find("INDEX"), 5, std::to_string(i));
        const std::string path = dir.Write("hostile.lua", text);
        const std::string how = InChild([&] {
            const std::set<std::string> fds = OpenDescriptors();
            const std::string locale = ProcessLocale();
            const std::set<std::string> tempNames = LuaTempNames();
            std::promise<void> done;
            std::future<void> ran = done.get_future();
            std::thread runner([&] {
                m.Run(path);
                done.set_value();
            });
            if (ran.wait_for(Ms(500)) != std::future_status::ready) {
                m.Cancel();
                // The promise is a second; the guard is generous for a loaded machine.
                if (ran.wait_for(Ms(5000)) != std::future_status::ready) _exit(10 + kNoStop);
            }
            runner.join();
            std::promise<void> closedPromise;
            std::future<void> closed = closedPromise.get_future();
            std::thread closer([&] {
                m.Reset();
                closedPromise.set_value();
            });
            if (closed.wait_for(Ms(5000)) != std::future_status::ready) _exit(10 + kCloseHung);
            closer.join();
            if (gMarked) _exit(10 + kFinaliser);
            // (Those the walk's state held are closed with it.)
            const std::set<std::string> after = OpenDescriptors();
            if (!std::includes(fds.begin(), fds.end(), after.begin(), after.end())) _exit(10 + kDescriptor);
            if (ProcessLocale() != locale) _exit(10 + kLocale);
            // The sweep calls os.tmpname too: what it made goes with the child.
            for (const std::string& name : LuaTempNames()) {
                std::error_code ec;
                if (!tempNames.count(name) && fs::is_regular_file(name, ec) && fs::file_size(name, ec) == 0)
                    fs::remove(name, ec);
            }
        });
        std::string fault = how;
        for (int k = kNoStop; k <= kLocale; ++k)
            if (how == "exit status " + std::to_string(10 + k)) fault = kFaults[k];
        if (fault == kFaults[kFinaliser]) ++withFinaliser;
        EXPECT_EQ(fault, "") << names[i - 1];
    }
    EXPECT_EQ(withFinaliser, 0);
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
        "pcall(function() io.stdout.__index.__gc = loop end)\n"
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

// Files a script dropped are closed by the end of its run, even when the
// script tried to make their finaliser do nothing: a run that dropped
// thousands would otherwise keep the program from opening its store.
TEST(ScriptSafety, DroppedFilesAreClosedByTheEndOfTheRun) {
    TempFolder dir;
    const std::string file = dir.Write("data.txt", "x");
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Open()) << m.LastError();
    const std::set<std::string> before = OpenDescriptors();
    ASSERT_TRUE(m.Run(dir.Write("drop.lua", "pcall(function() io.stdout.__index.__gc = function() end end)\n"
                                            "for i = 1, 2000 do local f = io.open('" + file + "') end\n"
                                            "kept = io.open('" + file + "')")))
        << m.LastError();
    std::set<std::string> after = OpenDescriptors();
    EXPECT_EQ(after.size(), before.size() + 1);  // the one the script kept
    m.Reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

namespace {

// A process that ended (gone, or a zombie nobody reaped yet); waits a while.
bool ProcessEnded(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        if (!stat) return true;
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
        std::this_thread::sleep_for(Ms(10));
    }
    return false;
}

pid_t ReadPid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

}  // namespace

// A script that waits for a program it started, or for its standard input,
// stops when asked (well before the 30 s the program would take), and the
// program, with what it started, does not outlive the stop.
TEST(ScriptSafety, AStopEndsAScriptThatWaits) {
    TempFolder dir;
    const fs::path pidFile = dir.Path() / "pid";
    const std::string pid = pidFile.string();
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"os.execute", "os.execute('echo $$ > " + pid + "; exec sleep 30')"},
        {"os.execute of a program that started another",
         "os.execute('sleep 30 & echo $! > " + pid + "; wait')"},
        {"a read from io.popen", "io.popen('echo $$ > " + pid + "; exec sleep 30'):read('a')"},
        {"a read from io.popen of a program that started another",
         "io.popen('sleep 30 & echo $! > " + pid + "; wait'):read('a')"},
        {"a write to io.popen", "local p = io.popen('echo $$ > " + pid + "; exec sleep 30', 'w') "
                                "while true do p:write(string.rep('x', 65536)) end"},
    };
    for (const Case& c : cases) {
        hex::Random random;
        MLuaMachine m(random);
        fs::remove(pidFile);
        // Ready once the program runs: its pid is written.
        const std::string path = dir.Write("wait.lua", c.text);
        StopOnceReady(m, path, pidFile, c.name, Ms(300), Ms(10000));
        const pid_t child = ReadPid(pidFile);
        ASSERT_GT(child, 0) << c.name;
        EXPECT_TRUE(ProcessEnded(child)) << c.name;
    }
    // Standard input that never ends (a terminal, a pipe kept open) is the
    // program's, not the script's: io.read() reads the run's own, empty one
    // and does not wait (in a child process, so the test program's own
    // stays as it is; a wait would hang the child).
    const std::string how = InChild([&] {
        int fds[2];
        if (pipe(fds) != 0 || dup2(fds[0], 0) < 0) _exit(2);
        hex::Random random;
        MLuaMachine m(random);
        if (!m.Run(dir.Write("stdin.lua", "输出(tostring(io.read()))"))) _exit(3);
        _exit(AfterBanner(m.GetOutput()) == "nil\r\n" ? 0 : 4);
    });
    EXPECT_EQ(how, "") << "io.read";
}

// os.execute and io.popen, run in process groups of their own, answer as
// Lua's own do.
TEST(ScriptSafety, ProgramsAScriptStartsAnswerAsInLua) {
    TempFolder dir;
    const std::string out = (dir.Path() / "out.txt").string();
    hex::Random random;
    MLuaMachine m(random);
    const std::string script =
        "local function all(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
        "return table.concat(t, ' ') end\n"
        "输出(all(os.execute())) 输出(all(os.execute('exit 3'))) 输出(all(os.execute('true')))\n"
        "输出(all(os.execute('kill -9 $$')))\n"
        "local p = io.popen('echo 汉字; exit 2') 输出(p:read('l')) 输出(all(p:close()))\n"
        "local q = io.popen('cat > " + out + "', 'w') q:write('写入') 输出(all(q:close()))\n"
        "输出(io.open('" + out + "'):read('a'))\n"
        "输出(io.type(io.popen('true'))) 输出(select(2, pcall(io.popen, 'true', 'rw')))\n";
    ASSERT_TRUE(m.Run(dir.Write("programs.lua", script))) << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()),
              "true\r\nnil exit 3\r\ntrue exit 0\r\nnil signal 9\r\n汉字\r\nnil exit 2\r\ntrue exit 0\r\n写入\r\n"
              "file\r\nbad argument #2 to 'io.popen' (invalid mode)\r\n");
}

// Each load parses its own copy of its text: a load run while another one
// parses (from a finaliser, here one the test sets up past the guards) must
// not change the text under it.
TEST(ScriptSafety, ALoadInsideALoadKeepsBothTexts) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Open()) << m.LastError();
    lua_State* L = m.State();
    ASSERT_EQ(luaL_loadstring(L, "local long = 'return ' .. string.rep('1 + ', 5000) .. '1'\n"
                                 "return function() inner = load(long)() end"),
              LUA_OK);
    lua_call(L, 0, 1);  // the finaliser
    lua_newtable(L);    // its metatable
    lua_insert(L, -2);
    lua_setfield(L, -2, "__gc");
    for (int i = 0; i < 300; ++i) {
        lua_newtable(L);
        lua_pushvalue(L, -2);
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    std::string body = "local s = 0 ";
    for (int i = 1; i <= 200; ++i) body += "s = s + (function() local t = {" + std::to_string(i) + "} return t[1] end)() ";
    const std::string how = InChild([&] {
        const bool ok = m.Run(dir.Write("outer.lua", "local src = [[" + body + " return s]]\n"
                                                     "for i = 1, 200 do local f, e = load(src) "
                                                     "if not f or f() ~= 20100 then error(tostring(e)) end end\n"
                                                     "输出(tostring(inner))"));
        _exit(ok && AfterBanner(m.GetOutput()) == "5001\r\n" ? 0 : 3);
    });
    EXPECT_EQ(how, "");
}

namespace {

// Runs a script in a child process; "" when the child ended normally and
// the run ended as `ok` says with `message` in its error.
std::string RunInChild(const std::string& path, bool ok, const std::string& message) {
    return InChild([&] {
        hex::Random random;
        MLuaMachine m(random);
        const bool ran = m.Run(path);
        if (ran != ok) _exit(3);
        if (!ok && m.LastError().find(message) == std::string::npos) _exit(4);
    });
}

}  // namespace

// The debug library's writers may not break what the next instruction
// trusts: the table a constructor is filling (a hidden slot), nor a C
// function's frame named by a level that only the library reads as int.
TEST(ScriptSafety, TheDebugLibraryWritesOnlyNamedLocalsOfLuaFunctions) {
    TempFolder dir;
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a table being built",
         "local function f() for i = 1, 30 do local n, v = debug.getlocal(2, i) if n == nil then break end\n"
         "  if type(v) == 'table' then debug.setlocal(2, i, 'boom') end end return 3 end\n"
         "local t = {1, 2, f()}",
         "隐藏位置"},
        {"a table being built in a paused coroutine",
         "local co = coroutine.create(function() local t = {1, 2, coroutine.yield()} return #t end)\n"
         "coroutine.resume(co)\n"
         "for i = 1, 30 do local n, v = debug.getlocal(co, 1, i) if n == nil then break end\n"
         "  if type(v) == 'table' then debug.setlocal(co, 1, i, 'boom') end end\n"
         "coroutine.resume(co, 3)",
         "隐藏位置"},
        {"gsub's frame named by a level past 2^32",
         "('abc'):gsub('.', function() for i = 1, 12 do local n = debug.getlocal(2 + (1 << 32), i)\n"
         "  debug.setlocal(2 + (1 << 32), i, 'x') end return 'bb' end)",
         "C 函数"},
        {"a loop's counter",
         "for i = 1, 3 do for k = 1, 10 do local n = debug.getlocal(1, k)\n"
         "  if n == '(for index)' then debug.setlocal(1, k, 'x') end end end",
         "隐藏位置"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunInChild(dir.Write("debug.lua", c.text), false, c.message), "") << c.name;
    // Named locals stay the script's own, in a coroutine too; so do the
    // extra arguments.
    hex::Random random;
    MLuaMachine m(random);
    ASSERT_TRUE(m.Run(dir.Write("named.lua",
                                "local function g(...) local x = 1 debug.setlocal(1, 1, 5) debug.setlocal(1, -1, 'v')\n"
                                "  return x, ... end\n"
                                "local co = coroutine.create(function() local y = 1 coroutine.yield() return y end)\n"
                                "coroutine.resume(co) debug.setlocal(co, 1, 1, 9)\n"
                                "输出(table.concat({g('a')}, ',') .. ',' .. select(2, coroutine.resume(co)))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "5,v,9\r\n");
}

// Every function of the debug library with every form of level, local
// number and value, called from inside the places a wrong write crashes
// (a table constructor, a C function's callback, a loop, a paused
// coroutine): each function in a child process, which must end normally.
TEST(ScriptSafety, EveryDebugFunctionWithEveryLevelFormLeavesTheProgramStanding) {
    TempFolder dir;
    const std::string sweep = R"(
LEVELS = {-1, 0, 1, 2, 3, 4, 5, 1 << 31, (1 << 31) - 1, 1 << 32, 1 + (1 << 32), 2 + (1 << 32),
  3 + (1 << 32), 2 - (1 << 32), math.maxinteger, math.mininteger, 3.0, 2.5, '3', 'x', false}
NS = {-2, -1, 0, 1, 2, 3, 5, 1 + (1 << 32), 2 - (1 << 32), 1.5}
VALUES = {false, 0, 2.5, 'boom', 'nSltufrL', {}, print, function() end, coroutine.create(function() end),
  io.stdout}
NV = #VALUES + 1   -- and nil
function PROBE(thread)
  SHAPES = SHAPES + 1
  LI = 1
  while LI <= #LEVELS do
    NI = 1
    while NI <= #NS do
      VI = 1
      while VI <= NV do
        LV, NN, VV = LEVELS[LI], NS[NI], VALUES[VI]
        pcall(F, LV, NN, VV)
        pcall(F, LV, NN)
        pcall(F, VV, NN, LV)
        pcall(F, VV, LV, NN)
        if thread then pcall(F, thread, LV, NN, VV) pcall(F, thread, LV, NN) pcall(F, thread, VV, LV) end
        pcall(F, CO, LV, NN, VV)
        VI = VI + 1
      end
      NI = NI + 1
    end
    LI = LI + 1
  end
  return 1
end
SHAPES = 0
CO = coroutine.create(function(a, b) local t = {1, 2, coroutine.yield()} return #t end)
coroutine.resume(CO, 1, 2)
local places = {
  function() local t = {1, 2, PROBE()} return t end,
  function() local s = ('a'):gsub('.', function() PROBE() return 'x' end) return s end,
  function() for i = 1, 1 do local x = {i, PROBE()} end end,
  function() table.sort({2, 1}, function(a, b) PROBE() return a < b end) end,
  function() local t = {PROBE(CO)} coroutine.resume(CO, 3) end,
}
for _, place in ipairs(places) do pcall(place) end
if SHAPES < 5 then error('the sweep did not run everywhere: ' .. SHAPES) end
)";
    for (const char* name : {"getlocal", "setlocal", "getinfo", "traceback", "getupvalue", "setupvalue",
                             "upvalueid", "upvaluejoin", "getmetatable", "setmetatable", "gethook", "sethook",
                             "getregistry", "getuservalue", "setuservalue", "debug"}) {
        const std::string path =
            dir.Write("sweep.lua", std::string("F = debug.") + name + "\n" + sweep + "输出('done')\n");
        const std::string how = InChild([&] {
            hex::Random random;
            MLuaMachine m(random);
            if (!m.Run(path)) {
                std::fprintf(stderr, "%s: %s\n", name, m.LastError().c_str());
                _exit(3);
            }
        });
        EXPECT_EQ(how, "") << "debug." << name;
    }
}

// Past its memory limit a script gets Lua's memory error, explained in
// Chinese, and may even catch it; the output counts too; the next script
// runs.
TEST(ScriptSafety, AScriptPastTheMemoryLimitEndsWithTheMemoryError) {
    TempFolder dir;
    hex::Random random;
    MLuaMachine m(random);
    EXPECT_GT(m.MemoryLimit(), 0u);
    EXPECT_LE(m.MemoryLimit(), size_t(1) << 30);
    m.SetMemoryLimit(size_t(64) << 20);
    const char* const overLimit[] = {
        "local t = {} for i = 1, 30 do t[i] = ('x'):rep(1e7) .. i end",
        "local t = {} for i = 1, 1e8 do t[i] = {i} end",
        "local s = 'x' while true do s = s .. s end",
        "while true do 输出(('x'):rep(1e6)) end",
        "while true do print(('x'):rep(1e6)) end",
        "while true do io.write(('x'):rep(1e6)) end",
    };
    for (const char* text : overLimit) {
        EXPECT_FALSE(m.Run(dir.Write("big.lua", text))) << text;
        const std::string explained = ExplainScriptError(m.LastError());
        EXPECT_EQ(explained.rfind("内存不足", 0), 0u) << text << ": " << explained;
        EXPECT_LE(m.GetOutput().size(), size_t(64) << 20) << text;
        // The program goes on: a fresh state runs the next script.
        m.Reset();
        ASSERT_TRUE(m.Run(dir.Write("after.lua", "输出('后')"))) << text << ": " << m.LastError();
        EXPECT_EQ(AfterBanner(m.GetOutput()), "后\r\n");
    }
    // Caught by the script, it is an ordinary error, and the memory is there
    // again once what held it is gone.
    ASSERT_TRUE(m.Run(dir.Write("caught.lua",
                                "local ok, e = pcall(function() local t = {} for i = 1, 100 do t[i] = ('y'):rep(1e7) .. i "
                                "end end) collectgarbage() 输出(tostring(ok) .. ' ' .. e:match('not enough memory'))\n"
                                "输出(#('z'):rep(3e7))")))
        << m.LastError();
    EXPECT_EQ(AfterBanner(m.GetOutput()), "false not enough memory\r\n30000000\r\n");
}

#ifndef HEX_ASAN
// Memory the program itself cannot get while it reads or prepares a script
// (the process's address space limited in a child) fails that run, with
// the memory error or as a file it could not read; std::bad_alloc does not
// leave Run, a script cut short is not run, and the next run goes on.
TEST(ScriptSafety, OutOfMemoryInTheMachineItselfEndsTheRun) {
    TempFolder dir;
    const std::string huge = dir.Write("huge.lua", "-- " + std::string(size_t(64) << 20, 'x') + "\n输出('x')\n");
    const std::string small = dir.Write("small.lua", "输出('后')");
    const std::string how = InChild([&] {
        hex::Random random;
        MLuaMachine m(random);
        if (!m.Open()) _exit(6);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t(16) << 20);
        rlimit limit{room, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
        if (m.Run(huge)) _exit(3);
        if (ExplainScriptError(m.LastError()).rfind("内存不足", 0) != 0 &&
            m.LastError().rfind("无法读取脚本文件", 0) != 0)
            _exit(4);
        limit.rlim_cur = RLIM_INFINITY;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
        if (!m.Run(small) || AfterBanner(m.GetOutput()) != "后\r\n") _exit(7);
    });
    EXPECT_EQ(how, "");
}
#endif

// Calls into the Lua library that run on for hours (or ages) end within a
// moment of a stop: each loops around its call, so the stop lands inside one.
TEST(ScriptSafety, LongCallsIntoTheLuaLibraryEndAtAStop) {
    TempFolder dir;
    const fs::path ready = dir.Path() / "ready";
    hex::Random random;
    MLuaMachine m(random);
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"string.rep of an empty text, maxinteger times", "while true do string.rep('', math.maxinteger) end"},
        {"string.rep of an empty text, 1e15 times", "while true do string.rep('', 1e15) end"},
        {"string.rep with an empty separator", "while true do string.rep('', math.maxinteger, '') end"},
        {"table.move of maxinteger - 1 elements", "while true do table.move({}, 1, math.maxinteger - 1, 2) end"},
        {"table.move backwards", "while true do table.move({}, 1, math.maxinteger - 1, 0) end"},
        {"table.concat of maxinteger fields",
         "local t = setmetatable({}, {__index = table.concat}) while true do table.concat(t, '', 1, math.maxinteger) end"},
        {"table.unpack of a million fields",
         "local t = setmetatable({}, {__index = table.concat}) while true do table.unpack(t, 1, 999000) end"},
        {"table.insert into a table of maxinteger fields",
         "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end}) "
         "while true do table.insert(t, 1, 'x') end"},
        {"table.remove from a table of maxinteger fields",
         "local t = setmetatable({}, {__len = function() return math.maxinteger - 1 end}) "
         "while true do table.remove(t, 1) end"},
        {"string.find with backtracking", "local s = ('a'):rep(1e5) while true do s:find('.-.-.-.-b') end"},
        {"string.match with backtracking", "local s = ('a'):rep(1e5) while true do s:match('.-.-.-.-b') end"},
        {"string.gmatch with backtracking", "local s = ('a'):rep(1e5) while true do for x in s:gmatch('.-.-.-b') do end end"},
        {"string.gsub with backtracking", "local s = ('a'):rep(1e5) while true do s:gsub('a.-.-.-b', '') end"},
        {"a plain search for a long text", "local s, n = ('a'):rep(1e7), ('a'):rep(1e5) .. 'b' while true do s:find(n, 1, true) end"},
        {"table.sort with a slow comparator",
         "local t = {} for i = 1, 1e5 do t[i] = (i * 7919) % 100003 end "
         "while true do table.sort(t, function(a, b) for k = 1, 1e3 do end return a > b end) end"},
        {"compiling a text of twenty million statements",
         "local s = ('x=1 '):rep(2e7) ready() while true do load(s) end"},
        {"table.sort with a C comparator",
         "local t = {} for i = 1, 1e6 do t[i] = (i * 7919) % 1000003 end "
         "while true do table.sort(t, math.ult) table.sort(t, function(a, b) return a > b end) end"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        const std::string path =
            dir.Write("long.lua", ReadyLine(ready) + (text.find("ready()") == std::string::npos ? "ready()\n" : "") + text);
        const Ms took = StopOnceReady(m, path, ready, c.name);
        std::printf("%s: stopped %ld ms after the stop was asked\n", c.name, static_cast<long>(took.count()));
    }
}
