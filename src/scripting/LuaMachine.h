#pragma once
// The script machine: one Lua 5.3 state with the standard libraries and the
// script functions, the text the running script writes, and the copy of the
// chart those functions read. The main window owns one machine; the script
// tab copies the chart into it before a run and runs the ticked scripts one
// after another.
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "calendar/DateRec.h"
#include "chart/ChartRecords.h"
#include "common/Random.h"

struct lua_State;

namespace hex::script {
struct ScriptContext;
}

// What a running script asks of the window layer. The core never opens a
// dialog of its own. Both are called on the thread that runs the script.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // The modal input box of 输入 and 输入数字: false when the user cancelled.
    // Not asked once a stop was asked for.
    virtual bool InputText(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // Called now and then while a script runs; false stops the script.
    virtual bool KeepRunning() { return true; }
};

class MLuaMachine {
public:
    // Seeds `random` (the generator behind 随机数) from the clock.
    explicit MLuaMachine(hex::Random& random);
    ~MLuaMachine();
    MLuaMachine(const MLuaMachine&) = delete;
    MLuaMachine& operator=(const MLuaMachine&) = delete;

    // A fresh state with the standard libraries (os.exit replaced by an
    // error, what reaches the program's inside closed: see LuaMachine.cpp)
    // and every script function under its name; its memory within the limit
    // (SetMemoryLimit), its io.stdin, io.stdout and io.stderr the runs' own
    // (nothing to read; what is written goes into the output). False when
    // Lua could not be started.
    bool Open();
    // Runs one script file; its output starts with a banner naming the file.
    // False when the file cannot be read or loaded or the script fails; the
    // reason (Lua's message with the script's own names) is in LastError().
    // Output written before a failure stays. A stopped script's state is
    // closed (its globals and memory go; the next run opens a new one). Any
    // one thread at a time may run; the window layer runs scripts off its GUI
    // thread. Each run starts with the collector running and its settings
    // at Lua's defaults, whatever the last run left. Never throws: memory the
    // program cannot get ends the run with Lua's memory error.
    bool Run(const std::string& path);
    // Drops the state and every global the scripts made; opens a new one.
    // Programs a script left open (io.popen) are not waited for.
    void Reset();
    // Copies the chart the functions read (the engine's GetSnapshot order).
    void SetChart(const CastInput& cast, const ChartData& chart, const ChartSettings& settings,
                  const MDateRec& solarDate, const MDateRec& lunarDate);
    // The output of the last run (until the next run starts).
    const std::string& GetOutput() const noexcept;
    // What the state and the output may hold together; past it a script
    // gets Lua's memory error. 0: the default, 1 GB or a quarter of the
    // machine's memory where that is less.
    void SetMemoryLimit(size_t bytes);
    size_t MemoryLimit() const;
    const std::string& LastError() const { return lastError_; }
    bool Opened() const { return opened_; }
    bool Running() const { return running_; }

    // The input box and the stop check; none: input counts as cancelled.
    void SetHost(ScriptHost* host);
    // Asks the running script to stop; callable from any thread. A stop
    // asked for while no script runs stops the next run at its first
    // instruction (so one asked for just before Run is not lost); a run that
    // was stopped, or ended while the stop came, spends it. From then on every check raises
    // the stop again, so a script's own pcall cannot keep it going; Run
    // returns once the script has unwound. The script's thread is signalled,
    // so the stop takes effect at the next instruction and a wait in the
    // system (a read of a terminal or a pipe) ends; programs the script
    // started (os.execute, io.popen) are ended with their process groups.
    // The long loops of the Lua libraries (string.rep, pattern matching,
    // table.move, concat, sort) look at the stop too.
    void Cancel();
    // Withdraws a stop no run has seen yet; whoever starts a new series of
    // runs calls it before the runs can be stopped.
    void ClearStop();
    // "Now" for 现时 (default: the computer's local time).
    void SetNow(std::function<MDateRec()> now);

    // The state (tests look at globals); null until opened.
    lua_State* State() const { return state_; }

private:
    class StopGuard;
    void Close();
    bool RunFile(const std::string& path);
    int CallChunk();

    lua_State* state_ = nullptr;
    bool opened_ = false;
    std::atomic<bool> running_{false};
    std::unique_ptr<hex::script::ScriptContext> context_;
    std::unique_ptr<StopGuard> guard_;  // the host as the functions see it
    std::string lastError_;
    std::mutex threadMutex_;  // the thread running a script, for Cancel
    pthread_t thread_{};
    bool threadKnown_ = false;
    std::condition_variable threadEnded_;
    std::thread stopper_;  // repeats the stop signal until the script unwound
};

// The file name part of a path (either slash).
std::string ScriptFileName(const std::string& path);

// A script's error message for the user: Lua's own text, with a Chinese
// explanation of its kind in front (syntax, nil value, wrong type, bad
// argument, stack overflow, memory and others; a general one where no kind
// fits).
std::string ExplainScriptError(const std::string& message);
