#include "scripting/LuaSandbox.h"

#include <climits>
#include <initializer_list>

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
// Lua function; given a function, getlocal names only its parameters.
int GuardedLocal(lua_State* L) {
    const int arg = lua_type(L, 1) == LUA_TTHREAD ? 2 : 1;
    lua_State* L1 = arg == 2 ? lua_tothread(L, 1) : L;
    if (lua_type(L, arg) != LUA_TFUNCTION) {
        const lua_Integer level = luaL_checkinteger(L, arg);
        lua_Debug ar;
        if (level >= 0 && level <= INT_MAX && lua_getstack(L1, static_cast<int>(level), &ar) &&
            lua_getinfo(L1, "S", &ar) && ar.what[0] == 'C')
            return luaL_argerror(L, arg, "这一层是程序内部的 C 函数，脚本只能查看和改动自己的 Lua 函数的局部变量");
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

}  // namespace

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
        for (const char* name : {"getlocal", "setlocal"}) Guard(L, name, GuardedLocal);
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
    // File handles: their finaliser and methods stay the library's.
    if (luaL_getmetatable(L, LUA_FILEHANDLE) == LUA_TTABLE) {
        lua_pushliteral(L, "文件的元表不对脚本开放");
        lua_setfield(L, -2, "__metatable");
    }
    lua_pop(L, 1);
    SetField(L, "package", "loadlib", RefuseLoadLib);
}

}  // namespace hex::script
