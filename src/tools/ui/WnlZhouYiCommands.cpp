#include <QAction>
#include <QDateTime>

#include "app/FrmMain.h"
#include "tools/ui/FrmWnl.h"
#include "tools/ui/FrmZhouYi.h"

// The main window's commands of the perpetual calendar ("万年历") and the
// hexagram-text browser ("易经卦爻辞").
void InstallWnlZhouYiCommands(TFrmMain& w) {
    if (QAction* a = w.Action(QStringLiteral("Tmnuwnl"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, [&w] { OpenWnl(&w, QDateTime::currentDateTime()); });
    }
    if (QAction* a = w.Action(QStringLiteral("mnuyj"))) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, [&w] { OpenZhouYi(&w); });
    }
}
