#include "records/ui/CaseSearchCommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/CaseTree.h"
#include "records/ui/FrmEditClass.h"
#include "records/ui/FrmSameName.h"
#include "records/ui/FrmSearch.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// What the search commands keep beside the window; a child of it.
class SearchState : public QObject {
public:
    explicit SearchState(QObject* parent) : QObject(parent) { setObjectName(kName); }
    static constexpr const char* kName = "SearchState";
    CaseCriteria criteria;
};

SearchState& StateOf(TFrmMain& w) {
    auto* found = w.findChild<SearchState*>(QString::fromLatin1(SearchState::kName), Qt::FindDirectChildrenOnly);
    if (!found) found = new SearchState(&w);
    return *found;
}

bool contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The category editor changed rows under the open case: it follows them, so
// that saving it later neither files it back nor updates a row that is gone.
void openCaseRefiled(const std::vector<int>& ids, const std::string& category, TFrmMain& w) {
    if (!CaseOpen || !contains(ids, CurCaseId)) return;
    CurRecord.className = category;
    w.OpenedRecord.className = category;
}

void openCaseDeleted(const std::vector<int>& ids, TFrmMain& w) {
    if (!CaseOpen || !contains(ids, CurCaseId)) return;
    // As when the open case is deleted from the tree.
    w.Redt->clear();
    w.ChartValid = false;
    CloseOpenCase(w);
}

}  // namespace

CaseCriteria& SearchCriteria(TFrmMain& w) { return StateOf(w).criteria; }

void pop_searchClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    std::vector<int> found;
    {
        TFrmSearch dlg(SearchCriteria(w), &w);
        // The main window's close box answers while the dialog is open.
        w.ExecDialog(dlg);
        if (dlg.Tag != 1 || w.Closing()) return;
        found = dlg.Found;
    }
    ShowSearchResults(w, found);
}

void N21Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    QString text;
    if (!CaseHooks().inputQuery(
            &w, U("模糊查找"),
            U("请输入要查找的关键字（姓名、占问事宜、地址、类别、年-月-日-时、评语）：            "), text))
        return;
    const std::string typed = hex::trimControl(text.toStdString());
    if (typed.empty() || !RecordBase) return;
    std::vector<std::string> keywords;
    SplitKeywords(typed, keywords);
    std::vector<int> hits;
    // Cases another copy on the store saved since are searched too.
    RecordBase->RefreshPrimaryId();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool read = false;
    const bool ran =
        RunOffGuiThread([&](const std::atomic<bool>& cancel) { read = RecordBase->FuzzySearch(keywords, hits, &cancel); });
    QApplication::restoreOverrideCursor();
    if (!ran) return;
    if (!read) {
        hex::ShowPlainMessage(&w, Q(RecordBase->lastError));
        return;
    }
    if (hits.empty()) {
        hex::ShowPlainMessage(&w, U("没有符合的案例！"));
        return;
    }
    ShowSearchResults(w, hits);
}

void ShowSearchResults(TFrmMain& w, const std::vector<int>& hits) {
    if (!RecordBase) return;
    std::vector<std::string> lines;
    std::vector<int> ids;
    std::string error;
    bool read = false;
    if (!RunOffGuiThread([&](const std::atomic<bool>& cancel) {
            read = SearchResultLines(*RecordBase, hits, lines, ids, error, &cancel);
        }))
        return;
    if (!read) {
        hex::ShowPlainMessage(&w, Q(error));
        return;
    }
    QStringList shownLines;
    for (const std::string& l : lines) shownLines << Q(l);
    int chosen = -1;
    std::vector<int> shown, added;
    {
        TFrmSameName dlg(shownLines, ids, &w);
        if (dlg.exec() != QDialog::Accepted) return;
        chosen = dlg.SelectedId();
        if (!dlg.ChkClear->isChecked()) shown = CaseIdsInTree(w);
        if (dlg.ChkShow->isChecked()) added = hits;
        else added = {chosen};
    }
    QTreeWidgetItem* node = ReloadCaseTree(w, shown, added, chosen);
    if (!node) return;
    w.Tree->setFocus();
    w.Tree->setCurrentItem(node);
    node->setSelected(true);
    pop_ming_paiClick(w);
}

void N29Click(TFrmMain& w) {
    // The editor writes on the store's batch connection, which the loader may hold.
    if (RefuseWhileLoading(w)) return;
    bool modified = false;
    // Rows changed by a command that did not finish leave Modified as it was;
    // the tree must still show them as they are now.
    bool rowsChanged = false;
    {
        TFrmEditClass dlg(&w);
        dlg.CasesRefiled = [&w, &rowsChanged](const std::vector<int>& ids, const std::string& c) {
            rowsChanged = true;
            openCaseRefiled(ids, c, w);
        };
        dlg.CasesDeleted = [&w, &rowsChanged](const std::vector<int>& ids) {
            rowsChanged = true;
            openCaseDeleted(ids, w);
        };
        dlg.exec();
        modified = dlg.Modified;
    }
    if (w.Closing()) return;
    if (modified || rowsChanged) RebuildCaseTree(w, CaseIdsInTree(w));
}

void InstallCaseSearchCommands(TFrmMain& w) {
    StateOf(w);
    auto bind = [&w](const char* name, void (*fn)(TFrmMain&)) -> QAction* {
        QAction* a = w.Action(QString::fromLatin1(name));
        if (!a) return nullptr;
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &w, [&w, fn] { fn(w); });
        return a;
    };
    bind("pop_edit_class", N29Click);
    bind("pop_s_mohu", N21Click);
    if (QAction* find = bind("pop_s_tiaojian", pop_searchClick)) {
        // Ctrl+F works without the popup open.
        find->setShortcutContext(Qt::WindowShortcut);
        w.addAction(find);
    }
}
