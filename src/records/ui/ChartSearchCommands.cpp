#include "records/ui/ChartSearchCommands.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/CastTime.h"
#include "casting/ui/CastTimeCommands.h"
#include "records/RecordBase.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/CaseTree.h"
#include "records/ui/FrmSearchExt.h"
#include "ui/Colours.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

QPointer<TFrmSearchExt>& Current() {
    static QPointer<TFrmSearchExt> window;
    return window;
}

// The case shown becomes a new cast that is not stored yet.
void ShowAsNewCast(TFrmMain& w, const SearchHit& hit) {
    // An edited comment of the case shown is offered for saving before it goes.
    if (w.OfferCommentSave && !w.OfferCommentSave(true)) return;
    CaseOpen = false;
    CurCaseId = 0;
    CurCommentPath.clear();
    w.Redt->clear();
    w.RedtPingYu->setPlainText(U("输入自己的评语："));
    w.RedtPingYu->document()->setModified(false);
    if (w.Img) {
        QPixmap blank(w.Img->size().isEmpty() ? QSize(1, 1) : w.Img->size());
        blank.fill(QColor(208, 204, 192));
        w.Img->setPixmap(blank);
    }
    w.ChartValid = false;
    w.SbtoSave->setText(U("存新"));
    hex::SetTextColour(w.SbtoSave, QColor(Qt::black));

    CurRecord.cast = hit.cast;
    // A generated cast belongs to no stored case (re-charting must not keep
    // an old case's querent).
    CurRecord.id = 0;
    w.EdtName->setText(Q(hit.cast.name));
    w.LedtNian->setText(QString::number(casting::ShownYear(hit.cast.birthYear)));
    w.EdtEvent->setText(Q(hit.cast.question));
    w.CboYong->setCurrentIndex(hit.cast.useGod < w.CboYong->count() ? hit.cast.useGod : 0);
    w.CastMethodName = hit.cast.methodName;
    TakeCastTimeFromRecord(w, 0);
    w.ApplyCast();
}

}  // namespace

TFrmSearchExt* OpenSearchWindow() { return Current().data(); }

void OpenFoundCase(TFrmMain& w, int source, const SearchHit& hit) {
    (void)source;  // the hit itself says whether it is a saved case
    if (hit.caseId > 0) {
        QTreeWidgetItem* node = ReloadCaseTree(w, CaseIdsInTree(w), {hit.caseId}, hit.caseId);
        // The window closed during the rebuild: nothing is left to show the hit in.
        if (w.Closing()) return;
        if (node) {
            w.Tree->setFocus();
            w.Tree->setCurrentItem(node);
            pop_ming_paiClick(w);
            return;
        }
    }
    ShowAsNewCast(w, hit);
}

void BtnSearchBaZiClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    if (Current()) return;
    auto* form = new TFrmSearchExt(&w.SearchCondition, &w.SearchHitList, &w);
    form->Store = RecordBase;
    form->RandomSource = &AppRandom();
    form->OpenHit = [&w](int source, const SearchHit& hit) { OpenFoundCase(w, source, hit); };
    Current() = form;
    // The main window's close box answers while the search window is open.
    w.ExecDialog(*form);
    delete form;
}

void InstallChartSearchCommands(TFrmMain& w) {
    w.BtnSearchBaZi->setEnabled(true);
    QObject::connect(w.BtnSearchBaZi, &QPushButton::clicked, &w, [&w] { BtnSearchBaZiClick(w); });
    w.AddStartupStep(TFrmMain::kStartSearch, [&w] {
        w.SearchCondition = GuaCondition{};
        w.SearchCondition.startYear = CurRecord.cast.date.year;
        w.SearchCondition.yearSpan = 2;
    });
    w.AddCloseStep(TFrmMain::kCloseLists, [&w] {
        // A search still running ends without handing its hits over.
        if (TFrmSearchExt* form = Current()) form->CancelSearch(true, true);
        w.SearchHitList.clear();
        w.SearchHitList.shrink_to_fit();
    });
}
