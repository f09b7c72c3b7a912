#pragma once
// The functions with Chinese names that scripts call, in one table that feeds
// the registration, the editor's function list and the function reference
// (with an example for each, checked against the machine by the tests).
#include <array>
#include <cstddef>

struct lua_State;

namespace hex::script {

using LuaFunction = int (*)(lua_State*);

struct ScriptFunctionInfo {
    const char* name;       // the global name, as scripts write it
    const char* arguments;  // the argument list as the editor shows it, "(爻位, [名称])"
    const char* result;     // what it returns or does
    LuaFunction function;
    // A short script for the function reference, and the lines it prints
    // ("\n" between lines) over the reference's sample chart.
    const char* example;
    const char* printed;
};

inline constexpr size_t kScriptFunctionCount = 131;
using ScriptFunctionTable = std::array<ScriptFunctionInfo, kScriptFunctionCount>;

// Every function, in the order of the reference.
const ScriptFunctionTable& ScriptFunctions();

}  // namespace hex::script
