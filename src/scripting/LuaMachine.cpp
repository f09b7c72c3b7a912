#include "scripting/LuaMachine.h"

#include <chrono>
#include <ctime>

#include "common/TextUtil.h"
#include "scripting/LuaNames.h"
#include "scripting/ScriptContext.h"
#include "scripting/ScriptFunctions.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

using hex::script::ScriptContext;

namespace {

// Instructions between two looks at the stop request.
constexpr int kHookCount = 4096;
// The host lets events through at most this often (milliseconds).
constexpr long long kEventPeriodMs = 50;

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

// Kept out of the Lua functions above: nothing with a destructor may be alive
// in a frame that Lua can long-jump out of.
void RenameInto(std::string& out, const char* s, size_t n) noexcept {
    try {
        out = hex::luanames::RenameIdentifiers(std::string_view(s, n));
    } catch (...) {
        out.assign(s, n);
    }
}

// A script must not end the program (and lose the user's unsaved work).
int RefuseExit(lua_State* L) { return luaL_error(L, "脚本不能调用 os.exit 结束程序，脚本已停止"); }

// load, loadfile and dofile read text only: a precompiled chunk can corrupt
// memory. Text given to load gets the identifier pass like a script file.
// An environment given as nil differs from none, so the argument count is kept.
int TextOnlyLoad(lua_State* L) {
    const int n = lua_gettop(L) < 4 ? 3 : 4;
    lua_settop(L, n);
    if (lua_type(L, 1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        ScriptContext& c = hex::script::ContextOf(L);
        RenameInto(c.text, s, n);
        lua_pushlstring(L, c.text.data(), c.text.size());
        lua_replace(L, 1);
    }
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

int TextOnlyLoadFile(lua_State* L) {
    const int n = lua_gettop(L) < 3 ? 2 : 3;
    lua_settop(L, n);
    lua_pushliteral(L, "t");
    lua_replace(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

int TextOnlyDoFile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

void WrapGlobal(lua_State* L, const char* name, lua_CFunction f) {
    lua_getglobal(L, name);
    lua_pushcclosure(L, f, 1);
    lua_setglobal(L, name);
}

// Runs in protected mode, so a memory error while opening ends here and not
// in Lua's panic handler.
int OpenLibraries(lua_State* L) {
    luaL_openlibs(L);
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, RefuseExit);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
    WrapGlobal(L, "load", TextOnlyLoad);
    WrapGlobal(L, "loadfile", TextOnlyLoadFile);
    lua_pushcfunction(L, TextOnlyDoFile);
    lua_setglobal(L, "dofile");
    const hex::script::ScriptFunctionTable& table = hex::script::ScriptFunctions();
    for (size_t i = 0; i < table.size(); ++i) {
        lua_pushcfunction(L, table[i].function);
        lua_setglobal(L, table[i].name);
        lua_pushcfunction(L, table[i].function);
        lua_setglobal(L, table[i].asciiName);
    }
    return 0;
}

// The message of a failed call as text (a script may raise any value).
std::string ErrorText(lua_State* L) {
    const char* s = lua_tostring(L, -1);
    std::string out = s ? s : "（脚本抛出的错误不是文字）";
    lua_pop(L, 1);
    return hex::luanames::RestoreNames(out);
}

}  // namespace

std::string ScriptFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

MLuaMachine::MLuaMachine(hex::Random& random) : context_(std::make_unique<ScriptContext>()) {
    random.SeedFromClock();
    context_->random = &random;
    context_->now = LocalNow;
}

MLuaMachine::~MLuaMachine() {
    if (state_) lua_close(state_);
}

bool MLuaMachine::Open() {
    if (state_) lua_close(state_);
    opened_ = false;
    state_ = luaL_newstate();
    if (!state_) {
        lastError_ = "无法启动脚本解释器（内存不足）";
        return false;
    }
    *static_cast<ScriptContext**>(lua_getextraspace(state_)) = context_.get();
    lua_pushcfunction(state_, OpenLibraries);
    if (lua_pcall(state_, 0, 0, 0) != LUA_OK) {
        lastError_ = "无法启动脚本解释器：" + ErrorText(state_);
        lua_close(state_);
        state_ = nullptr;
        return false;
    }
    opened_ = true;
    return true;
}

void MLuaMachine::Reset() {
    if (running_) return;  // a script's own input box cannot pull the state away under it
    if (state_) lua_close(state_);
    state_ = nullptr;
    opened_ = false;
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

std::string MLuaMachine::GetOutput() const { return context_->output; }

void MLuaMachine::SetHost(ScriptHost* host) { context_->host = host; }

void MLuaMachine::Cancel() { context_->cancel = true; }

void MLuaMachine::SetNow(std::function<MDateRec()> now) { context_->now = now ? std::move(now) : LocalNow; }

void MLuaMachine::Hook(lua_State* L, lua_Debug*) {
    ScriptContext& c = hex::script::ContextOf(L);
    if (c.host && !c.cancel) {
        const long long now = NowMs();
        if (now - c.lastCheckMs >= kEventPeriodMs) {
            c.lastCheckMs = now;
            if (!c.host->KeepRunning()) c.cancel = true;
        }
    }
    // Nothing with a destructor is alive in this frame.
    if (c.cancel) luaL_error(L, "脚本已被中止");
}

bool MLuaMachine::Run(const std::string& path) {
    if (running_) {
        lastError_ = "已有脚本在运行，请等它结束";
        return false;
    }
    lastError_.clear();
    if (!opened_ && !Open()) return false;

    const std::string fileName = ScriptFileName(path);
    context_->output = "***----------------------" + fileName + "------------------***\r\n";

    std::string bytes;
    if (!hex::readFileBytes(path, bytes)) {
        lastError_ = "无法读取脚本文件：" + path;
        return false;
    }
    // Precompiled chunks are refused: a crafted one can corrupt memory.
    if (!bytes.empty() && bytes[0] == '\x1b') {
        lastError_ = "脚本文件“" + fileName + "”不是文本（预编译的脚本不能运行）";
        return false;
    }
    std::string text = hex::decodeText(bytes);
    // A first line starting with '#' (a Unix "#!" line) is skipped as Lua's
    // own file loader does; its line break stays so line numbers still match.
    if (!text.empty() && text[0] == '#') {
        const size_t eol = text.find_first_of("\r\n");
        text.erase(0, eol == std::string::npos ? text.size() : eol);
    }
    text = hex::luanames::RenameIdentifiers(text);

    const std::string chunkName = "@" + fileName;
    if (luaL_loadbufferx(state_, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK) {
        lastError_ = ErrorText(state_);
        lua_settop(state_, 0);
        return false;
    }
    context_->cancel = false;
    context_->lastCheckMs = NowMs();
    lua_sethook(state_, Hook, LUA_MASKCOUNT, kHookCount);
    running_ = true;
    const int status = lua_pcall(state_, 0, LUA_MULTRET, 0);
    running_ = false;
    lua_sethook(state_, nullptr, 0, 0);
    if (status != LUA_OK) {
        lastError_ = ErrorText(state_);
        lua_settop(state_, 0);
        return false;
    }
    lua_settop(state_, 0);
    return true;
}
