#pragma once
// One running copy per data folder. The store, the comment files and the
// settings files of a folder are written by one program at a time: a second
// start on the same folder asks the running copy to bring its window forward
// and ends. The claim is a lock on a file in dat/ that the system drops with
// the process, so a copy that crashed never blocks the next start; the
// request travels over a local socket whose name derives from the account and
// the folder's canonical path, and which vanishes with its process too.
// Nothing here uses Qt's network module: the program does not load it.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QWidget;

class TSingleInstance : public QObject {
public:
    enum class Start {
        First,           // this copy holds the folder: it runs
        Raised,          // another copy runs and has brought its window forward
        AlreadyRunning,  // another copy runs but could not be asked or raised
    };

    // appDir: the data folder (AppDir, ending in '/').
    explicit TSingleInstance(std::string appDir, QObject* parent = nullptr);
    ~TSingleInstance() override;
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // Takes the folder for this copy, or asks the copy that holds it to come
    // forward. A folder whose lock cannot be made at all (read-only, a file
    // system without locks) is run as before: refusing would lock the user out.
    Start Claim();

    // Called on the GUI thread in the copy that holds the folder whenever a
    // later start asks it to come forward. Answers whether the window could
    // be brought forward; false where the desktop does not let a program
    // raise itself (the later start then says that the program runs).
    std::function<bool()> OnRaise;

    // Shows window in front, restored when minimised, and hands it the focus
    // (or to the modal window over it). False where the desktop does not let
    // a program raise itself (Wayland): the window is then only shown.
    static bool BringForward(QWidget* window);

    // The message the later start shows when the running copy could not
    // bring itself forward.
    static const char* AlreadyRunningText();

private:
    bool listen();
    void answer();
    Start ask();

    std::string appDir_;
    std::string socketName_;  // abstract socket name, without its leading NUL
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
