#include "scripting/LuaMachine.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/NumberText.h"
#include "common/TextUtil.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptContext.h"
#include "scripting/ScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using hex::script::CloseInternals;
using hex::script::ScriptContext;
using hex::script::SetField;

namespace {

// Instructions between two looks at the stop request while none was asked
// for (a stop makes every thread look at the next instruction).
constexpr int kHookCount = 4096;
// The host is asked whether to go on at most this often (milliseconds).
constexpr long long kAskPeriodMs = 50;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MDateRec LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    MDateRec d;
    d.year = static_cast<int16_t>(tm.tm_year + 1900);
    d.month = static_cast<int16_t>(tm.tm_mon + 1);
    d.day = static_cast<int16_t>(tm.tm_mday);
    d.hour = static_cast<int16_t>(tm.tm_hour);
    d.minute = static_cast<int16_t>(tm.tm_min);
    return d;
}

// A script must not end the program (and lose the user's unsaved work).
int RefuseExit(lua_State* L) { return luaL_error(L, "脚本不能调用 os.exit 结束程序，脚本已停止"); }

// print writes into the run's output in order with 输出, not to the
// program's standard output, which a desktop start never shows: each value
// through the global tostring as Lua's own print does, a tab between them, a
// line break at the end (the output's own, as 输出 writes it).
bool AppendOutput(ScriptContext& c, const char* s, size_t n) noexcept { return c.Append(std::string_view(s, n)); }

int PrintToOutput(lua_State* L) {
    ScriptContext& c = hex::script::ContextOf(L);
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if ((i > 1 && !AppendOutput(c, "\t", 1)) || !AppendOutput(c, s, len)) return luaL_error(L, "内存不足");
        lua_pop(L, 1);
    }
    if (!AppendOutput(c, "\r\n", 2)) return luaL_error(L, "内存不足");
    return 0;
}

constexpr const char* kStopped = "脚本已被中止";

bool StopAsked(lua_State* L) { return hex::script::ContextOf(L).cancel.load(std::memory_order_relaxed); }

// Once a stop was asked for, an error caught inside the script is raised
// again: the stop must reach the machine whatever the script catches.
int RaiseStop(lua_State* L) { return luaL_error(L, "%s", kStopped); }

// The loaders read text only: a precompiled chunk, malformed or crafted, can
// corrupt memory. They are written here in full rather than wrapped around
// Lua's own, so no function able to load a binary chunk stays reachable (a
// wrapper's upvalue is one debug.getupvalue away). The mode a script asks
// for is honoured as Lua honours it ("b" refuses a text chunk); a binary
// chunk is refused whatever it says.
//
// An environment argument given as nil differs from none, hence `envIndex`.
int LoadResult(lua_State* L, int status, int envIndex) {
    if (status != LUA_OK) {
        if (StopAsked(L)) return RaiseStop(L);
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (envIndex != 0) {
        lua_pushvalue(L, envIndex);
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

bool TakesText(const char* mode) { return std::strchr(mode, 't') != nullptr; }

// Lua's own words for a chunk the mode does not take.
int RefuseTextChunk(lua_State* L, const char* mode) {
    lua_pushfstring(L, "attempt to load a text chunk (mode is '%s')", mode);
    return LUA_ERRSYNTAX;
}

// The stack slot that keeps the reader's last piece alive while it is parsed.
constexpr int kPieceSlot = 5;

struct PieceReader {
    const char* mode;
    bool first = true;
};

const char* ReadPiece(lua_State* L, void* data, size_t* size) {
    auto& reader = *static_cast<PieceReader*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    const bool end = lua_isnil(L, -1);
    if (!end && !lua_isstring(L, -1)) luaL_error(L, "load 的读取函数必须返回文字");
    // The first piece tells text from binary; a mode without "t" refuses
    // text (and an empty chunk, which Lua counts as text).
    if (reader.first) {
        reader.first = false;
        size_t n = 0;
        const char* s = end ? nullptr : lua_tolstring(L, -1, &n);
        if (!TakesText(reader.mode) && !(n > 0 && s[0] == LUA_SIGNATURE[0])) {
            RefuseTextChunk(L, reader.mode);
            lua_error(L);
        }
    }
    if (end) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    lua_replace(L, kPieceSlot);
    return lua_tolstring(L, kPieceSlot, size);
}

// load(chunk [, name [, mode [, env]]])
int TextOnlyLoad(lua_State* L) {
    const int env = lua_isnone(L, 4) ? 0 : 4;
    const char* mode = luaL_optstring(L, 3, "bt");
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    int status;
    if (s) {
        const char* name = luaL_optstring(L, 2, s);
        // Parsed from its own argument string: a load called while this one
        // parses (from a reader, a finaliser) has a text of its own.
        const bool binary = n > 0 && s[0] == LUA_SIGNATURE[0];
        status = binary || TakesText(mode) ? luaL_loadbufferx(L, s, n, name, "t") : RefuseTextChunk(L, mode);
    } else {
        const char* name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, kPieceSlot);
        PieceReader reader{mode};
        status = lua_load(L, ReadPiece, &reader, name, "t");
    }
    return LoadResult(L, status, env);
}

// Without a file name Lua reads its standard input: a run's own is empty
// (the program's is not the script's to read).
int LoadFromRunInput(lua_State* L) { return luaL_loadbufferx(L, "", 0, "=stdin", "t"); }

// The text of a script file as every loader takes it: a UTF-8 BOM and a
// first line starting with '#' (a Unix "#!" line) dropped as Lua's own file
// loader drops them (the line break stays, so line numbers still match), and
// decoded as UTF-8 or, when the file plainly is, GB18030. 0, or the errno of
// a file that cannot be read.
int ReadScriptText(const char* path, std::string& text, bool& binary) {
    binary = false;
    try {
        FILE* f = std::fopen(path, "rb");
        if (!f) return errno;
        std::string bytes;
        char piece[65536];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.append(piece, n);
        const int err = std::ferror(f) ? errno : 0;
        std::fclose(f);
        if (err) return err;
        text = hex::decodeSourceText(bytes);
        if (!text.empty() && text[0] == '#') text.erase(0, std::min(text.size(), text.find_first_of("\r\n")));
        binary = !text.empty() && text[0] == LUA_SIGNATURE[0];
        return 0;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
}

// Loads a script file as a chunk named after it, as luaL_loadfilex does,
// with Lua's messages; the file is read as ReadScriptText reads it.
int LoadScriptFile(lua_State* L, const char* path, const char* mode) {
    lua_pushfstring(L, "@%s", path);
    int err = 0, status = -1;
    bool binary = false;
    {
        std::string text;
        err = ReadScriptText(path, text, binary);
        if (!err && (binary || TakesText(mode)))
            status = luaL_loadbufferx(L, text.data(), text.size(), lua_tostring(L, -1), "t");
    }
    if (status == -1) {
        if (err) {
            lua_pushfstring(L, "cannot open %s: %s", path, std::strerror(err));
            status = LUA_ERRFILE;
        } else {
            status = RefuseTextChunk(L, mode);
        }
    }
    lua_remove(L, -2);
    return status;
}

// A file, or the run's own standard input without a name.
int LoadFileOrInput(lua_State* L, const char* path, const char* mode) {
    if (path) return LoadScriptFile(L, path, mode);
    return TakesText(mode) ? LoadFromRunInput(L) : RefuseTextChunk(L, mode);
}

// loadfile([name [, mode [, env]]])
int TextOnlyLoadFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    const char* mode = luaL_optstring(L, 2, "bt");
    const int env = lua_isnone(L, 3) ? 0 : 3;
    return LoadResult(L, LoadFileOrInput(L, name, mode), env);
}

int DoFileResults(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

// dofile([name])
int TextOnlyDoFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (LoadFileOrInput(L, name, "bt") != LUA_OK) return lua_error(L);
    lua_callk(L, 0, LUA_MULTRET, 0, DoFileResults);
    return DoFileResults(L, 0, 0);
}

// require's searcher of Lua files on package.path, loading text only.
int TextOnlySearcher(lua_State* L) {
    const char* module = luaL_checkstring(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    if (lua_getfield(L, -1, LUA_LOADLIBNAME) != LUA_TTABLE)
        return luaL_error(L, "package.loaded.package 已被改动，无法查找模块 '%s'", module);
    lua_getfield(L, -1, "searchpath");
    lua_pushvalue(L, 1);
    lua_getfield(L, -3, "path");
    lua_call(L, 2, 2);
    if (lua_isnil(L, -2)) return 1;  // the list of files tried
    lua_pop(L, 1);
    const char* file = lua_tostring(L, -1);
    if (!file) return luaL_error(L, "package.searchpath 没有给出文件名");
    if (LoadScriptFile(L, file, "bt") != LUA_OK)
        return luaL_error(L, "载入模块“%s”（文件 %s）出错：\n\t%s", module, file, lua_tostring(L, -1));
    lua_pushvalue(L, -2);
    return 2;
}

// pcall and xpcall that let a stop through. Yieldable like Lua's own, so a
// coroutine may still yield inside them.
int FinishProtectedCall(lua_State* L, int status, lua_KContext extra) {
    if (status != LUA_OK && status != LUA_YIELD) {
        if (StopAsked(L)) return RaiseStop(L);
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

int StoppablePcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, FinishProtectedCall);
    return FinishProtectedCall(L, status, 0);
}

// The script's message handler, skipped once a stop was asked for: Lua runs
// a handler before unwinding, and after an error raised by the hook it runs
// with hooks off, so a handler that loops could never be stopped.
int StopAwareHandler(lua_State* L) {
    if (StopAsked(L)) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int StoppableXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, StopAwareHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);  // handler, true, function, arguments
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, FinishProtectedCall);
    return FinishProtectedCall(L, status, 2);
}

// ---- the stop check -------------------------------------------------------------

void StopHook(lua_State* L, lua_Debug* ar);

// A stop interrupts the script's thread with this signal, and its handler
// makes every thread of the script look at the stop before its next
// instruction. The count hook alone looks only every few thousand
// instructions: a loop around one call into C that takes a tenth of a second
// (a full collection, a search through a long text) would run on for a minute.
// Lua's hook setting is made to be changed from a signal handler. The signal
// also ends a wait in the system (a read of a terminal or a pipe): such a
// call returns with an error, and the next instruction stops.
thread_local ScriptContext* tRunning = nullptr;

void OnStopSignal(int) {
    ScriptContext* c = tRunning;
    if (!c) return;
    const int n = std::min(c->resumedCount.load(std::memory_order_relaxed), ScriptContext::kMaxResumed);
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) lua_sethook(c->resumed[i], StopHook, LUA_MASKCOUNT, 1);
}

// The signal, installed on first use; 0 when something else in the process
// handles it already (a stop then waits for the count hook).
int StopSignal() {
    static const int sig = [] {
        const int s = SIGRTMIN + 3;
        struct sigaction old {};
        if (s > SIGRTMAX || sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return 0;
        struct sigaction act {};
        act.sa_handler = OnStopSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;
        return sigaction(s, &act, nullptr) == 0 ? s : 0;
    }();
    return sig;
}

// The libraries' long loops (string.rep, pattern matching, table.move,
// concat, sort ...) look here every few thousand steps: one call into C
// would otherwise hold a stop for hours.
void StopInLongCall(lua_State* L) {
    if (StopAsked(L)) RaiseStop(L);
}

// Nothing with a destructor is alive in this frame: the error long-jumps.
void StopHook(lua_State* L, lua_Debug*) {
    ScriptContext& c = hex::script::ContextOf(L);
    if (!c.cancel) {
        // A thread hurried by an earlier stop goes back to the usual pace.
        if (lua_gethookcount(L) != kHookCount) lua_sethook(L, StopHook, LUA_MASKCOUNT, kHookCount);
        const long long now = NowMs();
        if (now - c.lastCheckMs >= kAskPeriodMs) {
            c.lastCheckMs = now;
            if (!c.host->KeepRunning()) c.cancel = true;
        }
    }
    if (c.cancel) luaL_error(L, "%s", kStopped);
}

// coroutine.resume and coroutine.wrap as Lua's own, except that the machine
// knows which threads run (for the stop signal), and a stop inside a
// coroutine goes on into the thread that resumed it.
int Resume(lua_State* L, lua_State* co, int narg) {
    if (!lua_checkstack(co, narg)) {
        lua_pushliteral(L, "too many arguments to resume");
        return -1;
    }
    if (lua_status(co) == LUA_OK && lua_gettop(co) == 0) {
        lua_pushliteral(L, "cannot resume dead coroutine");
        return -1;
    }
    lua_xmove(L, co, narg);
    ScriptContext& c = hex::script::ContextOf(L);
    const int depth = c.resumedCount.load(std::memory_order_relaxed);
    if (depth < ScriptContext::kMaxResumed) c.resumed[depth] = co;
    std::atomic_signal_fence(std::memory_order_release);
    c.resumedCount.store(depth + 1, std::memory_order_relaxed);
    if (c.cancel) lua_sethook(co, StopHook, LUA_MASKCOUNT, 1);
    const int status = lua_resume(co, L, narg);
    c.resumedCount.store(depth, std::memory_order_relaxed);
    if (StopAsked(L)) return RaiseStop(L);
    if (status == LUA_OK || status == LUA_YIELD) {
        const int nres = lua_gettop(co);
        if (!lua_checkstack(L, nres + 1)) {
            lua_pop(co, nres);
            lua_pushliteral(L, "too many results to resume");
            return -1;
        }
        lua_xmove(co, L, nres);
        return nres;
    }
    lua_xmove(co, L, 1);
    return -1;
}

int TrackedResume(lua_State* L) {
    lua_State* co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    const int r = Resume(L, co, lua_gettop(L) - 1);
    if (r < 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(r + 1));
    return r + 1;
}

int ResumeWrapped(lua_State* L) {
    const int r = Resume(L, lua_tothread(L, lua_upvalueindex(1)), lua_gettop(L));
    if (r < 0) {
        if (lua_type(L, -1) == LUA_TSTRING) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    return r;
}

int TrackedWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, ResumeWrapped, 1);
    return 1;
}

// Runs in protected mode, so a memory error while opening ends here and not
// in Lua's panic handler.
int OpenLibraries(lua_State* L) {
    luaL_openlibs(L);
    SetField(L, "os", "exit", RefuseExit);
    CloseInternals(L);
    hex::script::UseRunStreams(L);
    SetField(L, "coroutine", "resume", TrackedResume);
    SetField(L, "coroutine", "wrap", TrackedWrap);
    const std::pair<const char*, lua_CFunction> globals[] = {
        {"load", TextOnlyLoad}, {"loadfile", TextOnlyLoadFile}, {"dofile", TextOnlyDoFile},
        {"pcall", StoppablePcall}, {"xpcall", StoppableXpcall}, {"print", PrintToOutput}};
    for (const auto& [name, f] : globals) {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }
    // require finds Lua files only, as text: the C library searchers go.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1) && lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
        lua_pushcfunction(L, TextOnlySearcher);
        lua_rawseti(L, -2, 2);
        lua_pushnil(L);
        lua_rawseti(L, -2, 4);
        lua_pushnil(L);
        lua_rawseti(L, -2, 3);
    }
    lua_settop(L, 0);
    const hex::script::ScriptFunctionTable& table = hex::script::ScriptFunctions();
    for (size_t i = 0; i < table.size(); ++i) {
        lua_pushcfunction(L, table[i].function);
        lua_setglobal(L, table[i].name);
    }
    return hex::script::CheckScriptWorld(L);
}

// A write to a pipe whose reader has gone (a program the script started,
// ended by a stop) raises SIGPIPE, which ends the whole program. While a
// script runs or its state closes, the signal is held back on this thread,
// so the write fails with an error instead, and one that came is dropped.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~PipeSignalHeld() {
        if (!sigismember(&old_, SIGPIPE)) {
            const timespec zero{};
            while (sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t set_, old_;
};

// A full collection: files the script dropped are closed by the end of its
// run, not whenever the collector next comes round.
int CollectAll(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// The state's memory comes through here: past the limit Lua gets no more and
// raises its memory error ("not enough memory", after a full collection),
// which the script may catch; the program goes on.
void* LimitedAlloc(void* ud, void* ptr, size_t osize, size_t nsize) noexcept {
    ScriptContext& c = *static_cast<ScriptContext*>(ud);
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        c.luaBytes -= old;
        return nullptr;
    }
    if (nsize > old) {
        const size_t held = c.luaBytes + c.output.size();
        if (held > c.memoryLimit || nsize - old > c.memoryLimit - held) return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    c.luaBytes = c.luaBytes - old + nsize;
    return p;
}

int Panic(lua_State* L) {
    const char* s = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", s ? s : "?");
    return 0;
}

// 1 GB, or a quarter of the machine's memory where that is less.
size_t DefaultMemoryLimit() {
    size_t limit = size_t(1) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) limit = std::min(limit, static_cast<size_t>(pages) / 4 * static_cast<size_t>(page));
    return limit;
}

// The run's standard streams: reading gives nothing, writing goes into the
// output.
ssize_t ReadNothing(void*, char*, size_t) { return 0; }
ssize_t WriteToOutput(void* cookie, const char* buf, size_t size) {
    if (static_cast<ScriptContext*>(cookie)->Append(std::string_view(buf, size))) return static_cast<ssize_t>(size);
    errno = ENOMEM;
    return 0;
}

// Lua's own settings of the collector (lgc.h).
constexpr int kGcPause = 200, kGcStepMul = 200;

// The message of a failed call as text (a script may raise any value).
std::string ErrorText(lua_State* L) {
    const char* s = lua_tostring(L, -1);
    std::string out = s ? s : "（脚本抛出的错误不是文字）";
    lua_pop(L, 1);
    return out;
}

}  // namespace

std::string ScriptFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The host as the functions see it: once a stop was asked for, no further
// input box opens (a script looping around 输入 would open one after another).
class MLuaMachine::StopGuard : public ScriptHost {
public:
    explicit StopGuard(const ScriptContext& c) : c_(c) {}
    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override {
        if (c_.cancel || !host) return false;
        return host->InputText(caption, prompt, value);
    }
    bool KeepRunning() override { return !host || host->KeepRunning(); }

    ScriptHost* host = nullptr;

private:
    const ScriptContext& c_;
};

MLuaMachine::MLuaMachine(hex::Random& random)
    : context_(std::make_unique<ScriptContext>()), guard_(std::make_unique<StopGuard>(*context_)) {
    random.SeedFromClock();
    context_->random = &random;
    context_->now = LocalNow;
    context_->host = guard_.get();
    context_->memoryLimit = DefaultMemoryLimit();
}

MLuaMachine::~MLuaMachine() {
    PipeSignalHeld held;
    Close();
}

void MLuaMachine::Close() {
    opened_ = false;
    if (!state_) return;
    context_->closing = true;
    lua_close(state_);
    context_->closing = false;
    state_ = nullptr;
    context_->luaBytes = 0;
    for (FILE*& f : context_->streams) {
        if (f) std::fclose(f);
        f = nullptr;
    }
    // The allocator keeps freed memory for itself; a script that filled a
    // gigabyte would otherwise hold it until the program ends.
    malloc_trim(0);
}

bool MLuaMachine::Open() {
    Close();
    ScriptContext& c = *context_;
    const cookie_io_functions_t input{ReadNothing, nullptr, nullptr, nullptr};
    const cookie_io_functions_t output{nullptr, WriteToOutput, nullptr, nullptr};
    c.streams[0] = fopencookie(&c, "r", input);
    c.streams[1] = fopencookie(&c, "w", output);
    c.streams[2] = fopencookie(&c, "w", output);
    for (int i = 1; i < 3; ++i)
        if (c.streams[i]) std::setvbuf(c.streams[i], nullptr, _IONBF, 0);
    state_ = lua_newstate(LimitedAlloc, &c);
    if (!state_ || !c.streams[0] || !c.streams[1] || !c.streams[2]) {
        if (state_) lua_close(state_);
        state_ = nullptr;
        for (FILE*& f : c.streams) {
            if (f) std::fclose(f);
            f = nullptr;
        }
        lastError_ = "无法启动脚本解释器（内存不足）";
        return false;
    }
    lua_atpanic(state_, Panic);
    lua_setinterrupt(state_, StopInLongCall);
    *static_cast<ScriptContext**>(lua_getextraspace(state_)) = context_.get();
    lua_pushcfunction(state_, OpenLibraries);
    if (lua_pcall(state_, 0, 0, 0) != LUA_OK) {
        lastError_ = "无法启动脚本解释器：" + ErrorText(state_);
        Close();
        return false;
    }
    // Coroutines take the hook of the thread that makes them, whenever they
    // are made; each run sets the main thread's again (a stop hurries it).
    lua_sethook(state_, StopHook, LUA_MASKCOUNT, kHookCount);
    opened_ = true;
    return true;
}

void MLuaMachine::Reset() {
    if (running_) return;  // a script's own input box cannot pull the state away under it
    PipeSignalHeld held;
    Close();
    Open();
}

void MLuaMachine::SetChart(const CastInput& cast, const ChartData& chart, const ChartSettings& settings,
                           const MDateRec& solarDate, const MDateRec& lunarDate) {
    ChartSnapshot& s = context_->snapshot;
    s.cast = cast;
    s.chart = chart;
    s.settings = settings;
    s.workingDate = solarDate;
    s.lunarDate = lunarDate;
}

const std::string& MLuaMachine::GetOutput() const noexcept { return context_->output; }

void MLuaMachine::SetMemoryLimit(size_t bytes) { context_->memoryLimit = bytes ? bytes : DefaultMemoryLimit(); }

size_t MLuaMachine::MemoryLimit() const { return context_->memoryLimit; }

void MLuaMachine::ClearStop() { context_->cancel = false; }

void MLuaMachine::SetHost(ScriptHost* host) { guard_->host = host; }

void MLuaMachine::Cancel() {
    context_->cancel = true;
    context_->children.KillAll();
    const int sig = StopSignal();
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!threadKnown_ || !sig) return;
    pthread_kill(thread_, sig);
    // A signal that came just before the thread began to wait in the system
    // did not end that wait: it is sent again until the script has unwound.
    if (stopper_.joinable()) return;
    try {
        stopper_ = std::thread([this, sig] {
            std::unique_lock<std::mutex> lock(threadMutex_);
            while (!threadEnded_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !threadKnown_; })) {
                pthread_kill(thread_, sig);
                context_->children.KillAll();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first signal has to do.
    }
}

void MLuaMachine::SetNow(std::function<MDateRec()> now) { context_->now = now ? std::move(now) : LocalNow; }

// The protected call of the loaded chunk, with the script's thread known to
// Cancel while it runs.
int MLuaMachine::CallChunk() {
    ScriptContext& c = *context_;
    ScriptContext* const outer = tRunning;  // first touch of the thread's slot: before any signal
    tRunning = &c;
    c.resumed[0] = state_;
    c.resumedCount.store(1, std::memory_order_relaxed);
    lua_sethook(state_, StopHook, LUA_MASKCOUNT, kHookCount);
    c.lastCheckMs = NowMs();
    StopSignal();
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        thread_ = pthread_self();
        threadKnown_ = true;
    }
    running_ = true;
    // A stop asked for since Run began (before the thread was known, so
    // without a signal) stops the first instruction.
    if (c.cancel) lua_sethook(state_, StopHook, LUA_MASKCOUNT, 1);
    int status = lua_pcall(state_, 0, LUA_MULTRET, 0);
    if (status == LUA_OK) {
        lua_settop(state_, 0);
        lua_pushcfunction(state_, CollectAll);
        if (lua_pcall(state_, 0, 0, 0) != LUA_OK) lua_pop(state_, 1);
    }
    running_ = false;
    std::thread stopper;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        threadKnown_ = false;
        stopper = std::move(stopper_);
    }
    threadEnded_.notify_all();
    if (stopper.joinable()) stopper.join();
    // A signal still on its way finds no thread to hurry.
    c.resumedCount.store(0, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tRunning = outer;
    return status;
}

bool MLuaMachine::Run(const std::string& path) {
    if (running_) {
        lastError_ = "已有脚本在运行，请等它结束";
        return false;
    }
    // A stop asked for before the run began (since the last ClearStop) stops
    // it; one that reached this run is spent with it.
    struct StopSpent {
        ScriptContext& c;
        ~StopSpent() { c.cancel = false; }
    } spent{*context_};
    try {
        return RunFile(path);
    } catch (const std::bad_alloc&) {
        // Lua's own words, so the message is explained as any memory error.
        lastError_ = "not enough memory";
        if (state_) lua_settop(state_, 0);
        return false;
    }
}

bool MLuaMachine::RunFile(const std::string& path) {
    PipeSignalHeld held;
    lastError_.clear();
    if (!opened_ && !Open()) return false;
    // Lua reads and writes numbers through the C library: 1.5 stays "1.5"
    // whatever locale the process has.
    const hex::CNumericScope numbers;

    const std::string fileName = ScriptFileName(path);
    context_->output = "***----------------------" + fileName + "------------------***\r\n";

    std::string text;
    bool binary = false;
    if (const int err = ReadScriptText(path.c_str(), text, binary)) {
        lastError_ = err == ENOENT ? "找不到脚本文件：" + path + "（它可能在本程序之外被删除、改名或移走了）"
                                   : "无法读取脚本文件：" + path + "（" + std::strerror(err) + "）";
        return false;
    }
    // Precompiled chunks are refused: a crafted one can corrupt memory.
    if (binary) {
        lastError_ = "脚本文件“" + fileName + "”不是文本（预编译的脚本不能运行）";
        return false;
    }

    // What the last run left of the collector's settings goes: each run
    // starts with it running (a script may have stopped it).
    lua_gc(state_, LUA_GCRESTART, 0);
    lua_gc(state_, LUA_GCSETPAUSE, kGcPause);
    lua_gc(state_, LUA_GCSETSTEPMUL, kGcStepMul);

    const std::string chunkName = "@" + fileName;
    if (luaL_loadbufferx(state_, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
        lastError_ = ErrorText(state_);
        lua_settop(state_, 0);
        return false;
    }
    const int status = CallChunk();
    for (int i = 1; i < 3; ++i) std::fflush(context_->streams[i]);
    if (status != LUA_OK) {
        lastError_ = ErrorText(state_);
        lua_settop(state_, 0);
        // A stopped script gives back what it held: its state goes, and the
        // next run opens a new one.
        if (context_->cancel) Close();
        return false;
    }
    lua_settop(state_, 0);
    return true;
}

namespace {

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A Lua type name (as "bad argument" messages give it) in Chinese; "a or b"
// name by name.
std::string TypeInChinese(const std::string& type) {
    const size_t orAt = type.find(" or ");
    if (orAt != std::string::npos)
        return TypeInChinese(type.substr(0, orAt)) + "或" + TypeInChinese(type.substr(orAt + 4));
    static const std::pair<const char*, const char*> names[] = {
        {"string", "文字"},     {"number", "数字"},         {"integer", "整数"},
        {"table", "表"},        {"function", "函数"},       {"boolean", "布尔值（true 或 false）"},
        {"nil", "空值（nil）"}, {"userdata", "用户数据"},   {"light userdata", "用户数据"},
        {"thread", "协程"},     {"FILE*", "文件（io 库的文件）"}};
    for (const auto& [english, chinese] : names)
        if (type == english) return chinese;
    return "“" + type + "”";
}

// "bad argument #n to 'f' (why)", as luaL_argerror words every argument
// check of Lua's library and of the script functions: which argument of
// which function, and why, in Chinese. Empty when the message is not one.
std::string ExplainBadArgument(const std::string& message) {
    const size_t at = message.find("bad argument #");
    if (at == std::string::npos) return {};
    size_t pos = at + std::strlen("bad argument #");
    size_t end = pos;
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    const std::string number = message.substr(pos, end - pos);
    std::string function;
    if (message.compare(end, 5, " to '") == 0) {
        const size_t close = message.find("' (", end + 5);
        if (close != std::string::npos) {
            function = message.substr(end + 5, close - end - 5);
            end = close + 1;
        }
    }
    const size_t open = message.find(" (", end);
    const size_t shut = message.rfind(')');
    const std::string why =
        open != std::string::npos && shut != std::string::npos && shut > open ? message.substr(open + 2, shut - open - 2)
                                                                             : std::string();
    std::string said;
    const size_t got = why.find(" expected, got ");
    if (got != std::string::npos) {
        const std::string wanted = why.substr(0, got), given = why.substr(got + std::strlen(" expected, got "));
        said = "应当是" + TypeInChinese(wanted) +
               (given == "no value" ? "，却没有给这个参数" : "，给的却是" + TypeInChinese(given));
    } else if (why == "value expected") {
        said = "没有给出";
    } else if (why.size() > 9 && why.compare(why.size() - 9, 9, " expected") == 0) {
        said = "应当是" + TypeInChinese(why.substr(0, why.size() - 9));
    } else if (why == "number has no integer representation") {
        said = "应当是整数，给的数却带小数或太大";
    } else if (why.rfind("invalid option ", 0) == 0) {
        said = "选项" + why.substr(std::strlen("invalid option ")) + "不是这个函数认得的选项";
    } else if (Has(why, "out of range")) {
        said = "超出了允许的范围";
    } else {
        said = "不对";
    }
    const std::string who = function.empty() || function == "?" ? "函数" : "“" + function + "”";
    return "参数错误：调用" + who + "时，第" + (number.empty() ? "?" : number) + "个参数" + said + "。";
}

struct ErrorKind {
    std::vector<const char*> all;  // every one of these is in the message
    const char* explanation;
    std::string (*explain)(const std::string&) = nullptr;  // in place of a fixed text
};

}  // namespace

std::string ExplainScriptError(const std::string& message) {
    static const char* const kMemory =
        "内存不足：脚本用掉的内存太多，超过了脚本可用的上限（1 GB，内存较小的电脑上是内存的四分之一），"
        "常见于在循环里不停地加长文字或往表里添加内容。";
    // In order: the first kind that fits explains the message.
    static const ErrorKind kinds[] = {
        {{"not enough memory"}, kMemory},
        {{"内存不足"}, kMemory},
        {{"stack overflow"},
         "栈溢出：函数一层套一层调用得太深，常见于函数不停地调用自己（递归没有结束的条件）。"},
        {{"脚本已被中止"}, "脚本被中止：运行中按了“取消”，或程序正要关闭。"},
        {{"找不到脚本文件"}, "脚本文件丢失：脚本列表里有这个脚本，它的文件却不在了（在本程序之外被删除、改名或移走了），"
                             "请重新建立或导入这个脚本。"},
        {{"无法读取脚本文件"}, "无法读取脚本文件：文件还在，却读不出来（没有读取它的权限，或它不是普通文件），原因见下。"},
        // The lexer's own words on characters that do not belong in code.
        {{"代码里要用英文（半角）的"}, "输入法错误：代码里混进了中文输入法打出的全角符号、数字或空格，"
                                       "要换成英文（半角）的，所在的行和该用的符号见下。"},
        {{"不是 UTF-8 编码的字节"}, "编码错误：脚本里有不是 UTF-8 编码的文字，多半是用别的编码保存或粘贴进来的，"
                                    "请用 UTF-8 编码重新保存脚本。"},
        {{"它看不见"}, "看不见的字符：代码里混进了看不见的字符（多半是随粘贴的文字带进来的），请删去它。"},
        {{"不是字母或汉字"}, "字符错误：代码里有不能用在名字里的符号，它只能写在字符串或注释中。"},
        {{"不能作名字的第一个字"}, "字符错误：名字要以字母、汉字或“_”开头。"},
        {{"脚本不能"}, "不允许的操作：为了程序的安全，脚本不能这样做，原因见下。"},
        {{"脚本只能"}, "不允许的操作：为了程序的安全，脚本不能这样做，原因见下。"},
        {{"error in error handling"}, "错误处理出错：xpcall 的错误处理函数本身又出了错。"},
        {{"attempt to load a binary chunk"}, "不能载入预编译的代码：脚本只能以文字形式载入。"},
        {{"attempt to load a text chunk"}, "载入方式不对：load 或 loadfile 的模式参数不含“t”，不能载入文字形式的代码。"},
        {{"module '", "not found"}, "找不到模块：require 要载入的模块既不在 package.preload 里，也不在 package.path "
                                   "所指的文件里，请查看模块名和模块文件的位置。"},
        {{"载入模块"}, "载入模块出错：模块文件本身有错，原因见下。"},
        {{" near "}, "语法错误：脚本的写法不合 Lua 的语法，请查看所指的行及其前一行，常见的是括号、引号没有配对，"
                     "少了 end、then、do，或把中文标点写进了代码。"},
        {{"no visible label"}, "语法错误：goto 找不到要跳到的标签。"},
        {{"<break> at line", "not inside a loop"}, "语法错误：break 不在循环里，它只能用在 while、for 和 repeat 循环之中。"},
        {{"jumps into the scope of local"}, "语法错误：goto 跳进了一个局部变量的作用域。"},
        {{"label '", "already defined"}, "语法错误：同一个标签定义了两次。"},
        {{"table index is"}, "表的键不对：不能用空值（nil）或 NaN 作表的键，常见于当作键的变量名字写错或忘了赋值。"},
        {{"'for' "}, "for 循环错误：数字 for 循环的初值、终值和步长都必须是数字。"},
        {{"for 'concat'"}, "连接错误：table.concat 只能把文字和数字连起来，表里的这一项是别的值（表、布尔值或空值）。"},
        {{"attempt to yield"}, "协程错误：coroutine.yield 只能在协程里面调用。"},
        {{"missing in date table"}, "日期表不全：os.time 的日期表必须有 year、month、day 三个字段（hour、min、sec 可以不给）。"},
        {{"field '", "is not an integer"}, "日期表不对：os.time 的日期表里，年月日时分秒都必须是整数。"},
        {{"field '", "is out-of-bound"}, "日期表不对：os.time 的日期表里有字段超出了它能表示的范围。"},
        {{"time result cannot be represented"}, "日期超出范围：os.time 算出的时间太早或太晚，无法表示。"},
        {{"attempt to ", "nil"}, "使用了空值（nil）：用到的变量、表的字段或函数不存在，常见于名字写错、"
                                "忘了赋值，或函数没有返回值。"},
        {{"attempt to divide by zero"}, "除以零：整数除法的除数是0。"},
        {{"attempt to perform 'n%0'"}, "除以零：整数取余的除数是0。"},
        {{"attempt to "}, "类型错误：对一个值做了它不支持的操作，比如把文字当作函数调用、对表做算术、"
                         "拿数字和文字比较大小。"},
        {{"bad argument #"}, nullptr, ExplainBadArgument},
        {{"calling '", "on bad self"}, "参数错误：用冒号调用方法时，冒号前面的值不是这个方法所要的（比如 s:upper() 的 s 不是文字）。"},
        {{"wrong number of arguments"}, "参数错误：调用函数时给的参数个数不对。"},
        {{"has no integer representation"}, "数值错误：需要整数的地方给了带小数的数或太大的数。"},
        {{"coroutine"}, "协程错误：协程的用法不对，比如恢复已经结束或正在运行的协程。"},
        {{"pattern"}, "模式错误：string.find、match、gmatch、gsub 的匹配模式写得不对。"},
    };
    for (const ErrorKind& kind : kinds) {
        bool fits = true;
        for (const char* part : kind.all) fits = fits && Has(message, part);
        if (!fits) continue;
        const std::string explanation = kind.explain ? kind.explain(message) : kind.explanation;
        if (!explanation.empty()) return explanation + "\r\n" + message;
    }
    // The script functions word their own errors: "函数名：what is wrong"
    // (the longest name that fits: 六亲 is the end of 主卦六亲).
    std::string function;
    for (const auto& f : hex::script::ScriptFunctions())
        if (std::strlen(f.name) > function.size() && Has(message, (std::string(f.name) + "：").c_str()))
            function = f.name;
    if (!function.empty()) {
        if (Has(message, "还没有卦象"))
            return "没有卦象：“" + function + "”要读的卦还没有排出来，请先排盘再运行脚本。\r\n" + message;
        return "脚本函数的参数不对：调用“" + function +
               "”时给的参数超出了它能接受的范围或类型不对（爻位、年份、日期表等），原因见下。\r\n" + message;
    }
    // Limits of the Lua library (string.rep, table.unpack, string.format ...).
    for (const char* limit : {"too large", "too big", "too many", "too long", "overflow", "out of range",
                              "out of bounds", "out-of-bound"})
        if (Has(message, limit))
            return std::string("超出了 Lua 的限度：文字太长、表太大、数太大或结果太多，超出了 Lua 程序库能处理的范围，原因见下。") +
                   "\r\n" + message;
    return "脚本运行出错：脚本用 error 报告了错误，或出了一个不常见的错误，原因见下。\r\n" + message;
}
