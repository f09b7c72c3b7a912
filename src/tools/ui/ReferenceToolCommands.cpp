// The main window's commands of the reference tools: the number diagrams, the
// trigram pictures, the phrase and omen books, the hour lesson with the lots,
// and Ling Qi.
#include <QAction>

#include "app/FrmMain.h"
#include "tools/ui/FrmHeLuo.h"
#include "tools/ui/FrmLiuRen.h"
#include "tools/ui/FrmPhraseBooks.h"
#include "tools/ui/FrmTrigramTools.h"

void InstallReferenceToolCommands(TFrmMain& w) {
    const auto on = [&w](const char* name, auto fn) {
        if (QAction* a = w.Action(QString::fromLatin1(name))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, &w, fn);
        }
    };
    on("N6", [&w] {
        TFrmHeLuo dialog(&w);
        dialog.exec();
    });
    on("N15", [&w] { ShowBaGuaImg(&w); });
    on("smnuduan", [&w] { ShowDuanYu(&w); });
    on("Tmnuzhan", [&w] { ShowZaZhan(&w); });
    on("mnuliuren", [&w] { ShowLiuRen(&w, 0); });
    on("Tmnuzg", [&w] { ShowLiuRen(&w, 1); });
    on("N16", [&w] { ShowLingQi(&w); });
}
