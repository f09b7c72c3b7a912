#include "scripting/LuaSandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "scripting/ScriptContext.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace hex::script {

namespace {

// The stop check is the state's one hook, so a script may not set hooks of
// its own; clearing them is allowed and changes nothing, as a script has none.
int GuardedSetHook(lua_State* L) {
    int arg = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
    if (lua_isnoneornil(L, arg)) return 0;
    return luaL_error(L, "脚本不能设置调试钩子（程序用它来中止脚本）");
}

// ---- what a script may reach --------------------------------------------------
// Lua's debug library takes any value and trusts it: a finaliser from the
// registry called on a text, an iterator's upvalue replaced, a buffer on a C
// function's stack overwritten, each crashes the program. A script keeps what
// looks at its own code: traceback, getinfo, gethook, the locals of its Lua
// functions, the upvalues of its Lua functions (and upvaluejoin, which takes
// Lua functions only), and the metatables of tables. Closed are the registry,
// the locals of functions written in C, the upvalues of C functions (they show
// none), metatables of values other than tables (debug.getmetatable sees what
// getmetatable sees), user values, and debug.debug, which reads a console the
// program does not have. The guards call the library's own function, kept as
// their upvalue (out of reach, as C functions show no upvalues).

int CallOriginal(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

int RefuseDebug(lua_State* L) {
    return luaL_error(L, "脚本不能使用 debug.%s：它会触及程序内部，可能让程序崩溃",
                      lua_tostring(L, lua_upvalueindex(1)));
}

// getlocal and setlocal: a level (after an optional thread) must be that of a
// Lua function; given a function, getlocal names only its parameters. The
// library reads the level and the local's number as int, so they are checked
// as int: 2 + 2^32 is level 2 to it. setlocal writes named locals (and the
// extra arguments) only: a hidden slot ("(*temporary)", a loop's state)
// holds what the next instruction trusts, a table being built or a
// loop's counter, and another value there crashes the program.
int GuardedLocal(lua_State* L) {
    const bool writes = lua_toboolean(L, lua_upvalueindex(2));
    const int arg = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
    lua_State* L1 = arg == 2 ? lua_tothread(L, 1) : L;
    if (lua_type(L, arg) == LUA_TFUNCTION && !writes) return CallOriginal(L);
    const int level = static_cast<int>(luaL_checkinteger(L, arg));
    lua_Debug ar;
    if (!lua_getstack(L1, level, &ar)) return CallOriginal(L);  // the library's own error
    if (lua_getinfo(L1, "S", &ar) && ar.what[0] == 'C')
        return luaL_argerror(L, arg, "这一层是程序内部的 C 函数，脚本只能查看和改动自己的 Lua 函数的局部变量");
    if (writes) {
        const int n = static_cast<int>(luaL_checkinteger(L, arg + 1));
        if (L1 != L && !lua_checkstack(L1, 1)) return luaL_error(L, "stack overflow");
        const char* name = lua_getlocal(L1, &ar, n);
        if (name) {
            const bool hidden = name[0] == '(' && std::strcmp(name, "(*vararg)") != 0;
            lua_pop(L1, 1);
            if (hidden)
                return luaL_argerror(L, arg + 1,
                                     "这是 Lua 内部使用的隐藏位置（不是有名字的局部变量），脚本不能改动它");
        }
    }
    return CallOriginal(L);
}

// getupvalue, setupvalue, upvalueid: C functions show no upvalues.
int GuardedUpvalue(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    if (lua_iscfunction(L, 1)) return 0;
    return CallOriginal(L);
}

// Lua runs finalisers with hooks off, so one that loops could never be
// stopped (it would also run when the state is closed after the script
// ended): a metatable with a __gc field is refused. Lua marks an object for
// finalisation only when its metatable has the field as it is set, so a
// field added afterwards never runs.
void RefuseFinaliser(lua_State* L, int metatable) {
    if (lua_type(L, metatable) != LUA_TTABLE) return;
    lua_pushliteral(L, "__gc");
    const bool has = lua_rawget(L, metatable) != LUA_TNIL;
    lua_pop(L, 1);
    if (has) luaL_error(L, "脚本不能设置终结函数（元表的 __gc）：它运行时程序无法中止脚本");
}

int GuardedSetMetatable(lua_State* L) {
    RefuseFinaliser(L, 2);
    return CallOriginal(L);
}

int GuardedDebugSetMetatable(lua_State* L) {
    luaL_argcheck(L, lua_type(L, 1) == LUA_TTABLE, 1, "脚本只能给表设置元表");
    RefuseFinaliser(L, 2);
    return CallOriginal(L);
}

int GuardedDebugGetMetatable(lua_State* L) {
    if (lua_type(L, 1) == LUA_TTABLE) return CallOriginal(L);
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

// package.loadlib runs any function of any library.
int RefuseLoadLib(lua_State* L) { return luaL_error(L, "脚本不能载入 C 程序库（package.loadlib）：它可能让程序崩溃"); }

// os.setlocale: a script may ask the locale, not change it. The locale is
// the whole program's: under a decimal comma the store and the settings
// files would write numbers that read back wrong.
int AskLocale(lua_State* L) {
    static const int kCategories[] = {LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    static const char* const kNames[] = {"all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
    const char* wanted = luaL_optstring(L, 1, nullptr);
    const int category = kCategories[luaL_checkoption(L, 2, "all", kNames)];
    const char* current = std::setlocale(category, nullptr);
    if (wanted && (!current || std::strcmp(wanted, current) != 0))
        return luaL_error(L,
                          "脚本不能改变程序的区域设置（os.setlocale(\"%s\")）：它对整个程序起作用，会改变程序读写数字的方式；"
                          "不带参数调用 os.setlocale() 可以查询当前的区域设置",
                          wanted);
    lua_pushstring(L, current);
    return 1;
}

// ---- programs a script starts ------------------------------------------------
// os.execute and io.popen as Lua's own, except that the program runs as the
// leader of a process group of its own: a stop ends it, and whatever it
// started, instead of waiting for it (os.execute('sleep 30') would hold the
// stop for half a minute).

constexpr const char* kShell = "/bin/sh";

// Starts `sh -c command`; with mode 'r' or 'w' the child's standard output
// or input is a pipe whose other end comes back in `pipeOut`. -1 with errno
// on failure.
pid_t StartShell(ScriptContext& c, const char* command, char mode, FILE** pipeOut) noexcept {
    int fds[2] = {-1, -1};
    if (mode && pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int mine = mode == 'r' ? fds[0] : fds[1], theirs = mode == 'r' ? fds[1] : fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (mode) posix_spawn_file_actions_adddup2(&actions, theirs, mode == 'r' ? 1 : 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, s);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    const int err = posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (mode) close(theirs);
    if (err != 0) {
        if (mode) close(mine);
        errno = err;
        return -1;
    }
    if (mode) {
        *pipeOut = fdopen(mine, mode == 'r' ? "r" : "w");
        if (!*pipeOut) {
            const int e = errno;
            close(mine);
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            errno = e;
            return -1;
        }
    }
    c.children.Add(pid, mode ? *pipeOut : nullptr, c.cancel);
    return pid;
}

// Waits for a started program, ending its group when a stop comes; its wait
// status, or -1 with errno.
int WaitChild(ScriptContext& c, pid_t pid) noexcept {
    // Waited for without reaping first, so the group's number cannot be
    // handed to another process while a stop may still end the group.
    siginfo_t info;
    while (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
        if (c.cancel) kill(-pid, SIGKILL);
    c.children.Remove(pid);
    int status = -1;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

int ExecuteInGroup(lua_State* L) {
    const char* command = luaL_optstring(L, 1, nullptr);
    if (!command) {
        lua_pushboolean(L, access(kShell, X_OK) == 0);
        return 1;
    }
    ScriptContext& c = ContextOf(L);
    const pid_t pid = StartShell(c, command, 0, nullptr);
    if (pid < 0) return luaL_fileresult(L, 0, nullptr);
    return luaL_execresult(L, WaitChild(c, pid));
}

// Waits for a program on a thread of its own, so it leaves no zombie.
void ReapLater(pid_t pid) noexcept {
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        waitpid(pid, nullptr, WNOHANG);  // no thread to be had: a zombie at worst
    }
}

int ClosePipe(lua_State* L) {
    luaL_Stream* p = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    ScriptContext& c = ContextOf(L);
    const pid_t pid = c.children.PidOf(p->f);
    std::fclose(p->f);
    // A pipe a script left open is closed with its state (a reset, the
    // window closing): the program at its other end lives on as the user
    // started it, and nobody waits for it to end.
    if (c.closing) {
        if (pid > 0) {
            c.children.Remove(pid);
            ReapLater(pid);
        }
        return 0;
    }
    return luaL_execresult(L, pid > 0 ? WaitChild(c, pid) : -1);
}

int PipeInGroup(lua_State* L) {
    const char* command = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    luaL_argcheck(L, (mode[0] == 'r' || mode[0] == 'w') && mode[1] == '\0', 2, "invalid mode");
    // Made first (a closed handle until the program runs): running out of
    // memory afterwards would leave the program without a handle to wait on.
    auto* p = static_cast<luaL_Stream*>(lua_newuserdata(L, sizeof(luaL_Stream)));
    p->f = nullptr;
    p->closef = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    FILE* f = nullptr;
    if (StartShell(ContextOf(L), command, mode[0], &f) < 0) return luaL_fileresult(L, 0, command);
    p->f = f;
    p->closef = ClosePipe;
    return 1;
}

// Replaces table[name] (the table on top of the stack) by `guard` holding the
// original function as its upvalue.
void Guard(lua_State* L, const char* name, lua_CFunction guard) {
    if (lua_getfield(L, -1, name) != LUA_TFUNCTION || !lua_tocfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, -2, name);
}

// setvbuf on the run's own standard streams: they stay unbuffered, so what
// io.write writes keeps its place among what print and 输出 write.
int GuardedSetvbuf(lua_State* L) {
    const auto* p = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    const ScriptContext& c = ContextOf(L);
    if (p->f && std::find(std::begin(c.streams), std::end(c.streams), p->f) != std::end(c.streams)) {
        static const char* const kModes[] = {"no", "full", "line", nullptr};
        luaL_checkoption(L, 2, nullptr, kModes);
        luaL_optinteger(L, 3, LUAL_BUFFERSIZE);
        lua_pushboolean(L, 1);
        return 1;
    }
    return CallOriginal(L);
}

}  // namespace

void UseRunStreams(lua_State* L) {
    const ScriptContext& c = ContextOf(L);
    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        const char* const names[] = {"stdin", "stdout", "stderr"};
        for (int i = 0; i < 3; ++i) {
            if (lua_getfield(L, -1, names[i]) == LUA_TUSERDATA && c.streams[i])
                if (auto* p = static_cast<luaL_Stream*>(luaL_testudata(L, -1, LUA_FILEHANDLE)); p && p->f)
                    p->f = c.streams[i];  // the library never closes these (io_noclose)
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    if (luaL_getmetatable(L, LUA_FILEHANDLE) == LUA_TTABLE) {
        if (lua_getfield(L, -1, "__index") == LUA_TTABLE) Guard(L, "setvbuf", GuardedSetvbuf);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

void SetField(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, f);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

void CloseInternals(lua_State* L) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        for (const char* name : {"getlocal", "setlocal"}) {
            if (lua_getfield(L, -1, name) == LUA_TFUNCTION && lua_tocfunction(L, -1)) {
                lua_pushboolean(L, name[0] == 's');
                lua_pushcclosure(L, GuardedLocal, 2);
                lua_setfield(L, -2, name);
            } else {
                lua_pop(L, 1);
            }
        }
        for (const char* name : {"getupvalue", "setupvalue", "upvalueid"}) Guard(L, name, GuardedUpvalue);
        Guard(L, "getmetatable", GuardedDebugGetMetatable);
        Guard(L, "setmetatable", GuardedDebugSetMetatable);
        for (const char* name : {"getregistry", "getuservalue", "setuservalue", "debug"}) {
            lua_pushstring(L, name);
            lua_pushcclosure(L, RefuseDebug, 1);
            lua_setfield(L, -2, name);
        }
        lua_pushcfunction(L, GuardedSetHook);
        lua_setfield(L, -2, "sethook");
    }
    lua_pop(L, 1);
    lua_pushglobaltable(L);
    Guard(L, "setmetatable", GuardedSetMetatable);
    lua_pop(L, 1);
    // File handles: the library's metatable is its own __index, so indexing
    // any handle with "__index" handed it out, and a finaliser set there ran
    // for every file. A handle finds its methods in a table of their own now,
    // which no key leads to; the metatable, with the finaliser that closes the
    // descriptor, stays out of reach.
    if (luaL_getmetatable(L, LUA_FILEHANDLE) == LUA_TTABLE) {
        lua_newtable(L);
        lua_pushnil(L);
        while (lua_next(L, -3)) {
            const bool method = lua_type(L, -2) == LUA_TSTRING && std::strncmp(lua_tostring(L, -2), "__", 2) != 0;
            if (method) {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -4);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_setfield(L, -2, "__index");
        lua_pushliteral(L, "文件的元表不对脚本开放");
        lua_setfield(L, -2, "__metatable");
    }
    lua_pop(L, 1);
    SetField(L, "package", "loadlib", RefuseLoadLib);
    SetField(L, "os", "setlocale", AskLocale);
    SetField(L, "os", "execute", ExecuteInGroup);
    SetField(L, "io", "popen", PipeInGroup);
}

// ---- the check of the finished world ------------------------------------------

namespace {

// The metatable a script gets for `index` (getmetatable and the guarded
// debug.getmetatable agree but for tables, where the latter gives the real
// one): pushed, or nothing when there is none.
bool PushVisibleMetatable(lua_State* L, int index, bool real) {
    if (!lua_getmetatable(L, index)) return false;
    if (real) return true;
    lua_pushliteral(L, "__metatable");
    if (lua_rawget(L, -2) != LUA_TNIL) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 1);
    return true;
}

}  // namespace

// A breadth-first walk over what a script can hold as a value: table keys
// and values, metatables as the script sees them, the upvalues of Lua
// functions, and for userdata whatever indexing them gives (the values of
// their metatable's __index table). It finds the registry, or a table with
// a __gc field: a table whose change would reach past the script's own
// values to the program.
int CheckScriptWorld(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);  // 1: seen
    lua_newtable(L);  // 2: queue
    lua_Integer tail = 0, head = 0;
    auto push = [&](int index) {
        const int t = lua_type(L, index);
        if (t != LUA_TTABLE && t != LUA_TFUNCTION && t != LUA_TUSERDATA) return;
        lua_pushvalue(L, index);
        if (lua_rawget(L, 1) != LUA_TNIL) {
            lua_pop(L, 1);
            return;
        }
        lua_pop(L, 1);
        lua_pushvalue(L, index);
        lua_pushboolean(L, 1);
        lua_rawset(L, 1);
        lua_pushvalue(L, index);
        lua_rawseti(L, 2, ++tail);
    };
    lua_pushglobaltable(L);
    push(-1);
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    if (PushVisibleMetatable(L, -1, false)) push(-1);
    lua_settop(L, 2);
    while (head < tail) {
        lua_rawgeti(L, 2, ++head);  // 3: the value
        const int t = lua_type(L, 3);
        if (t == LUA_TTABLE) {
            if (lua_rawequal(L, 3, LUA_REGISTRYINDEX)) return luaL_error(L, "脚本能拿到注册表");
            lua_pushliteral(L, "__gc");
            if (lua_rawget(L, 3) != LUA_TNIL) return luaL_error(L, "脚本能拿到带终结函数（__gc）的表");
            lua_pop(L, 1);
            lua_pushnil(L);
            while (lua_next(L, 3)) {
                push(-2);
                push(-1);
                lua_pop(L, 1);
            }
            if (PushVisibleMetatable(L, 3, true)) push(-1);
        } else if (t == LUA_TFUNCTION) {
            if (!lua_iscfunction(L, 3))
                for (int i = 1; lua_getupvalue(L, 3, i); ++i) {
                    push(-1);
                    lua_pop(L, 1);
                }
        } else if (PushVisibleMetatable(L, 3, false)) {
            push(-1);
            lua_pop(L, 1);
            if (lua_getmetatable(L, 3)) {
                lua_pushliteral(L, "__index");
                if (lua_rawget(L, -2) == LUA_TTABLE) {
                    lua_pushnil(L);
                    while (lua_next(L, -2)) {
                        push(-1);
                        lua_pop(L, 1);
                    }
                } else {
                    push(-1);
                }
            }
        }
        lua_settop(L, 2);
    }
    lua_settop(L, 0);
    return 0;
}

void ScriptChildren::Add(pid_t pid, FILE* pipe, const std::atomic<bool>& cancel) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        groups_.emplace_back(pid, pipe);
    } catch (...) {
        kill(-pid, SIGKILL);  // not kept, so not to be left running
        return;
    }
    // A stop that came while the program was being started did not see it.
    if (cancel) kill(-pid, SIGKILL);
}

pid_t ScriptChildren::PidOf(FILE* pipe) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [pid, f] : groups_)
        if (f == pipe) return pid;
    return 0;
}

void ScriptChildren::Remove(pid_t pid) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(), [pid](const auto& g) { return g.first == pid; }),
                  groups_.end());
}

void ScriptChildren::KillAll() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& g : groups_) kill(-g.first, SIGKILL);
}

}  // namespace hex::script
