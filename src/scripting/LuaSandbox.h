#pragma once
// What a script may reach of the program: the guards the script machine puts
// around Lua's debug library, metatables, hooks, C libraries, file handles,
// the locale and the programs a script starts, and the check that the world
// a script gets holds nothing of the program's inside (the registry, a
// finaliser's table).
extern "C" {
#include <lua.h>
}

namespace hex::script {

// table[name] := f for the global table `table` (when there is one).
void SetField(lua_State* L, const char* table, const char* name, lua_CFunction f);
// Closes what reaches the program's inside (see LuaSandbox.cpp); after the
// standard libraries are open.
void CloseInternals(lua_State* L);
// io.stdin, io.stdout and io.stderr become the run's own streams (see
// ScriptContext::streams); after the standard libraries are open.
void UseRunStreams(lua_State* L);
// Raises an error when a script could reach the registry or a table with a
// finaliser (__gc) from its globals; for the finished world, so that a
// library added later cannot open a way round unnoticed.
int CheckScriptWorld(lua_State* L);

}  // namespace hex::script
