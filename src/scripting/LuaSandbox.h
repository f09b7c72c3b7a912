#pragma once
// What a script may reach of the program: the guards the script machine puts
// around Lua's debug library, metatables, hooks and C libraries.
extern "C" {
#include <lua.h>
}

namespace hex::script {

// table[name] := f for the global table `table` (when there is one).
void SetField(lua_State* L, const char* table, const char* name, lua_CFunction f);
// Closes what reaches the program's inside (see LuaSandbox.cpp).
void CloseInternals(lua_State* L);
// Raises an error when a script could reach the registry or a table with a
// finaliser (__gc) from its globals; for the finished world.
int CheckScriptWorld(lua_State* L);

}  // namespace hex::script
