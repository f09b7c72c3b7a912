#include "scripting/ui/ScriptWorker.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEventLoop>
#include <QInputDialog>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "common/Random.h"
#include "scripting/LuaMachine.h"
#include "scripting/ui/ScriptCommands.h"

namespace {

// How long the window waits for a stopping script when it goes away.
constexpr int kLastWaitMs = 1000;
// The input box's answer when the user stopped the run from it.
constexpr int kStopRun = 2;

// The input box keeps the rest of the window from input, the run's own
// "取消" included, so the box carries that too: "停止脚本" stops the run,
// while the box's "取消" only answers the script (输入 gets "", 输入数字 0).
void AddStopButton(QInputDialog& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (!buttons) return;
    QPushButton* stop = buttons->addButton(QString::fromUtf8("停止脚本"), QDialogButtonBox::ActionRole);
    stop->setObjectName(QStringLiteral("BtoStopScript"));
    stop->setAutoDefault(false);
    QObject::connect(stop, &QPushButton::clicked, &box, [&box] { box.done(kStopRun); });
}

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

// What the job's thread shares with the window. The thread keeps its own
// reference, so a job given up on keeps its machine while the window goes.
// The members the machine's host uses come first: they outlive the machine,
// whose closing may still run a file handle's finaliser.
struct TScriptWorker::Core {
    Core(TScriptWorker* owner, QWidget* window);
    ~Core() { machine.Cancel(); }

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stop{false};
    // ---- under `mutex` ----
    TScriptWorker* owner;  // null once the window gave the job up or went
    bool busy = false;
    unsigned long long asked = 0, answered = 0;  // input boxes
    bool accepted = false;
    std::string caption, prompt, value;
    // -----------------------
    std::unique_ptr<Host> host;
    hex::Random random;
    MLuaMachine machine;
};

class TScriptWorker::Host : public ScriptHost {
public:
    Host(Core& core, QWidget* window) : core_(core), window_(window) {}

    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override {
        // A script run straight on the GUI thread asks directly.
        if (OnGuiThread()) {
            QInputDialog box(window_);
            PrepareTextBox(box, QString::fromStdString(caption), QString::fromStdString(prompt), QString());
            AddStopButton(box);
            const int answer = box.exec();
            if (answer == kStopRun) core_.stop = true;
            if (answer != QDialog::Accepted) return false;
            value = box.textValue().toStdString();
            return true;
        }
        std::unique_lock<std::mutex> lock(core_.mutex);
        if (core_.stop || !core_.owner) return false;
        const unsigned long long id = ++core_.asked;
        core_.caption = caption;
        core_.prompt = prompt;
        TScriptWorker* owner = core_.owner;
        QMetaObject::invokeMethod(owner, [owner, id] { owner->showBox(id); }, Qt::QueuedConnection);
        core_.changed.wait(lock, [&] { return core_.answered >= id || core_.stop || !core_.owner; });
        if (core_.answered < id || !core_.accepted) return false;
        value = core_.value;
        return true;
    }

    bool KeepRunning() override {
        if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !core_.stop;
    }

private:
    Core& core_;
    QWidget* window_;
};

TScriptWorker::Core::Core(TScriptWorker* owner_, QWidget* window)
    : owner(owner_), host(std::make_unique<Host>(*this, window)), machine(random) {
    machine.SetHost(host.get());
}

TScriptWorker::TScriptWorker(QWidget* window) : QObject(window), window_(window), core_(newCore()) {
    setObjectName(QStringLiteral("ScriptWorker"));
}

std::shared_ptr<TScriptWorker::Core> TScriptWorker::newCore() { return std::make_shared<Core>(this, window_); }

TScriptWorker::~TScriptWorker() {
    if (Busy()) {
        Stop();
        Wait(kLastWaitMs);
    }
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->owner = nullptr;
    }
    core_->changed.notify_all();
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    try {
        std::thread([core = std::move(core_), closed]() mutable {
            core.reset();
            closed->set_value();
        }).detach();
        done.wait_for(std::chrono::milliseconds(kLastWaitMs));
    } catch (const std::system_error&) {
        // No thread to be had: the machine closes here.
    }
}

MLuaMachine& TScriptWorker::Machine() { return core_->machine; }

std::atomic<bool>& TScriptWorker::StopRequest() { return core_->stop; }

bool TScriptWorker::Busy() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->busy;
}

bool TScriptWorker::Start(std::function<void(MLuaMachine&, const std::atomic<bool>&)> job) {
    std::shared_ptr<Core> core = core_;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->busy) return false;
        core->busy = true;
        core->stop = false;
        // Before the job is announced: a stop from now on belongs to it,
        // even one that comes before its first script starts.
        core->machine.ClearStop();
    }
    try {
        std::thread([core, job = std::move(job)] {
            try {
                job(core->machine, core->stop);
            } catch (...) {
                // The job reports through what it captured; nothing may escape a thread.
            }
            std::lock_guard<std::mutex> lock(core->mutex);
            core->busy = false;
            if (TScriptWorker* owner = core->owner)
                QMetaObject::invokeMethod(owner, [owner] { emit owner->Finished(); }, Qt::QueuedConnection);
            core->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(core->mutex);
        core->busy = false;
        return false;
    }
    return true;
}

void TScriptWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->stop = true;
    }
    core_->machine.Cancel();
    core_->changed.notify_all();
    if (box_) box_->reject();
}

bool TScriptWorker::Wait(int ms) {
    std::shared_ptr<Core> core = core_;
    std::unique_lock<std::mutex> lock(core->mutex);
    return core->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !core->busy; });
}

void TScriptWorker::Abandon() {
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (!core_->busy) return;
        core_->owner = nullptr;
    }
    core_->changed.notify_all();
    core_ = newCore();
    emit Finished();
}

void TScriptWorker::showBox(unsigned long long id) {
    std::shared_ptr<Core> core = core_;
    QString caption, prompt;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (id != core->asked || core->answered >= id || core->stop) return;
        caption = QString::fromStdString(core->caption);
        prompt = QString::fromStdString(core->prompt);
    }
    QInputDialog box(window_);
    PrepareTextBox(box, caption, prompt, QString());
    AddStopButton(box);
    box_ = &box;
    const int answer = box.exec();
    box_ = nullptr;
    if (answer == kStopRun) {
        Stop();
        return;
    }
    const bool accepted = answer == QDialog::Accepted;
    const std::string value = box.textValue().toStdString();
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->asked == id) {
            core->answered = id;
            core->accepted = accepted;
            core->value = value;
        }
    }
    core->changed.notify_all();
}
