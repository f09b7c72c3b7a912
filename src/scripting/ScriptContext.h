#pragma once
// What the script functions share with the machine that runs them: the chart
// snapshot, the output text, the input box and the clock, and the buffers of
// the call in progress.
//
// Lua is built as C, so a Lua error long-jumps over every C++ frame
// between the error and the protected call, skipping destructors. The
// functions are therefore split: the body (plain C++) reads the arguments the
// machine copied here, leaves its result or an error text here and returns;
// only then does a thin wrapper, which holds no object with a destructor,
// push the result or raise the error. Every buffer lives in this object, which
// outlives the state.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/YiDateEx.h"
#include "chart/ChartRecords.h"
#include "common/Random.h"

struct lua_State;

class ScriptHost;

namespace hex::script {

// One argument as the wrapper found it on the stack.
struct ScriptArg {
    int type = -1;           // LUA_TNONE, LUA_TNIL, LUA_TNUMBER, ...
    bool isInteger = false;  // an integer, or a number or text that converts exactly
    int64_t integer = 0;
    bool truth = false;      // Lua truth: anything but nil and false
    const char* text = nullptr;  // string or number as text; valid during the call
    size_t textLength = 0;
    // Integer keys 1..5 of a table argument (0 when missing or not an integer).
    int64_t fields[5] = {0, 0, 0, 0, 0};
};

// The programs a script started (os.execute, io.popen), each the leader of a
// process group of its own, so a stop ends them with whatever they started.
class ScriptChildren {
public:
    // A started group (with the pipe to it, if any); a stop that came first
    // ends it at once.
    void Add(pid_t pid, FILE* pipe, const std::atomic<bool>& cancel) noexcept;
    pid_t PidOf(FILE* pipe) noexcept;  // 0: none
    void Remove(pid_t pid) noexcept;
    // Ends every group; from any thread.
    void KillAll() noexcept;

private:
    std::mutex mutex_;
    std::vector<std::pair<pid_t, FILE*>> groups_;
};

enum class ResultKind { None, Integer, Number, Boolean, Text, Table };

// The highest argument position the wrapper reads; no function takes more.
inline constexpr int kMaxArgs = 6;

struct ScriptContext {
    // ---- kept between calls --------------------------------------------------
    ChartSnapshot snapshot;
    std::string output;
    hex::Random* random = nullptr;
    ScriptHost* host = nullptr;
    std::function<MDateRec()> now;
    MYiDateEx dates;
    std::atomic<bool> cancel{false};  // a stop was asked for (from any thread)
    long long lastCheckMs = 0;        // when the host was last asked whether to go on
    // The threads of the running script from the main one to the coroutine
    // now running (each resumed the next). A stop makes each check at once,
    // so it is read by a signal handler on the script's thread.
    static constexpr int kMaxResumed = 256;
    lua_State* resumed[kMaxResumed] = {};
    std::atomic<int> resumedCount{0};
    ScriptChildren children;
    // Memory: what the state holds and the output together stay within the
    // limit (the state's allocator refuses past it, and so does Append).
    size_t memoryLimit = 0;
    size_t luaBytes = 0;
    // The run's own standard streams (io.stdin, io.stdout, io.stderr):
    // nothing to read, and what is written goes into the output.
    FILE* streams[3] = {nullptr, nullptr, nullptr};
    // The state is being closed: programs a script left open are not
    // waited for.
    bool closing = false;

    // ---- the call in progress ------------------------------------------------
    const char* name = "";   // the function's name for error texts
    int argCount = 0;        // arguments passed (may exceed kMaxArgs)
    ScriptArg args[kMaxArgs];
    ResultKind kind = ResultKind::None;
    int64_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<std::pair<int64_t, int64_t>> table;  // key, value
    std::string error;

    // Appends to the output; false when that would pass the memory limit
    // or memory ran out.
    bool Append(std::string_view s) noexcept {
        const size_t held = luaBytes + output.size();
        if (held > memoryLimit || s.size() > memoryLimit - held) return false;
        try {
            output.append(s);
            return true;
        } catch (...) {
            return false;
        }
    }

    // Argument i (1-based); a missing one reads as none.
    const ScriptArg& Arg(int i) const;
    bool Present(int i) const;  // neither none nor nil
    // Integer argument: not an exact integer counts as `def`.
    int64_t Int(int i, int64_t def = 0) const;
    // Text argument: none or nil is empty, numbers read as their text; any
    // other type fails with Lua's argument error.
    bool Text(int i, std::string_view& out);

    void ReturnInt(int64_t v) { kind = ResultKind::Integer; integer = v; }
    void ReturnNumber(double v) { kind = ResultKind::Number; number = v; }
    void ReturnBool(bool v) { kind = ResultKind::Boolean; boolean = v; }
    void ReturnText(std::string_view v) { kind = ResultKind::Text; text.assign(v); }
    void ReturnTable() { kind = ResultKind::Table; table.clear(); }
    void Field(int64_t key, int64_t value) { table.emplace_back(key, value); }
    // Leaves an error text; the body then returns false.
    bool Fail(std::string message) { error = std::move(message); return false; }
};

// The context of a state (kept in the state's extra space by the machine).
ScriptContext& ContextOf(lua_State* L);

// Copies the arguments into the context, resets the result. No C++ object
// with a destructor is created here (a Lua memory error may long-jump out).
void BeginCall(lua_State* L, ScriptContext& c, const char* name);
// Pushes the body's result; returns the number of results.
int PushResult(lua_State* L, ScriptContext& c);
// Raises the context's error text as a Lua error; does not return.
int RaiseError(lua_State* L, ScriptContext& c);

}  // namespace hex::script
