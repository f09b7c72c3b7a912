#pragma once
// The main window's script machine and the thread its scripts run on. A
// script runs off the GUI thread, so the window keeps answering (painting,
// timers, "取消", closing) whatever the script does; the input box of 输入 is
// shown on the GUI thread and the script waits for its answer. A stop ends
// that wait at once. "取消" in the box answers the script as cancelled and
// the script goes on; the box's "停止脚本" stops the run (the box keeps the
// run's own "取消" out of reach while it is open).
//
// The Lua library's long calls look at the stop too; should a script still
// be inside a call that does not end (the collector over a huge heap), the
// window gives up on it: Abandon leaves the machine to the thread, which
// ends with the process, and the window gets a fresh one.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class MLuaMachine;
class QInputDialog;
class QWidget;

class TScriptWorker : public QObject {
    Q_OBJECT
public:
    explicit TScriptWorker(QWidget* window);
    // Asks a running job to stop and waits a second at most; the machine is
    // closed on a thread of its own (a state of a gigabyte takes a while to
    // free).
    ~TScriptWorker() override;

    // The machine (for the GUI thread while no job runs).
    MLuaMachine& Machine();
    // The stop request of the current job; a new job clears it.
    std::atomic<bool>& StopRequest();

    // Runs `job` on a new thread; false while a job runs. `job` reads the stop
    // request it is given between its steps.
    bool Start(std::function<void(MLuaMachine&, const std::atomic<bool>& stop)> job);
    bool Busy() const;
    // Asks the job to stop: the machine's stop, an open input box closed, a
    // script waiting for one answered "cancelled".
    void Stop();
    // Waits up to `ms` without letting events through; true when no job runs.
    bool Wait(int ms);
    // Gives up on a job that did not stop (see above); emits Finished.
    void Abandon();

signals:
    // The job ended or was given up (queued from the job's thread).
    void Finished();

private:
    struct Core;
    class Host;
    void showBox(unsigned long long id);
    std::shared_ptr<Core> newCore();

    QWidget* window_;
    std::shared_ptr<Core> core_;
    QPointer<QInputDialog> box_;
};
