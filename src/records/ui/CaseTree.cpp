#include "records/ui/CaseTree.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <unordered_map>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "records/RecordBase.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr int kFirstFillCount = 1000;
constexpr int kCaptionEvery = 50;
// Old nodes freed per turn of the event loop during a fill.
constexpr size_t kFreedPerTurn = 2000;

QPixmap nodePixmap(int image) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
        case kImageCategory:
            p.setPen(QColor(150, 110, 20));
            p.setBrush(QColor(250, 210, 90));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 6, 2));
            break;
        case kImageSelected:
            p.setPen(QColor(20, 110, 40));
            p.setBrush(QColor(80, 200, 100));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            break;
        default:
            p.setPen(image == kImageMale ? QColor(30, 60, 160) : QColor(170, 40, 60));
            p.setBrush(image == kImageMale ? QColor(90, 140, 230) : QColor(235, 110, 130));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            break;
    }
    return pm;
}

const QIcon& nodeIcon(int image) {
    // Case nodes show picture 4 while selected; category nodes keep picture 2.
    static const QIcon icons[3] = {[] {
                                       QIcon i(nodePixmap(kImageFemale));
                                       i.addPixmap(nodePixmap(kImageSelected), QIcon::Selected);
                                       return i;
                                   }(),
                                   [] {
                                       QIcon i(nodePixmap(kImageMale));
                                       i.addPixmap(nodePixmap(kImageSelected), QIcon::Selected);
                                       return i;
                                   }(),
                                   QIcon(nodePixmap(kImageCategory))};
    return icons[std::clamp(image, 0, 2)];
}

// What the tree keeps beside its nodes; a child of the window.
class CaseTreeState : public QObject {
public:
    explicit CaseTreeState(TFrmMain& w) : QObject(&w), w_(w) { setObjectName(kName); }
    ~CaseTreeState() override {
        // A window destroyed without its close steps (the program ending after
        // a data command) still must not leave the loader reading.
        w_.StopLoading = true;
        if (worker.joinable()) worker.join();
    }
    static constexpr const char* kName = "CaseTreeState";

    // The loader of "显示全部卦例", or the reading of a rebuild; one at a time,
    // since the loading mark keeps every other fill out meanwhile.
    std::thread worker;
    QActionGroup* viewGroup = nullptr;  // "分类显示", "列表显示"
    QActionGroup* sortGroup = nullptr;  // the four orders, then "无"
    QAction* pMenuRecord = nullptr;

private:
    TFrmMain& w_;
};

CaseTreeState& StateOf(TFrmMain& w) {
    auto* found = w.findChild<CaseTreeState*>(QString::fromLatin1(CaseTreeState::kName), Qt::FindDirectChildrenOnly);
    if (!found) found = new CaseTreeState(w);
    return *found;
}

void setLoading(TFrmMain& w, bool on) { w.Tree->setProperty("Tag", on ? 1 : 0); }

// Ticks the "显示样式" items that match ViewStyle and SortMode.
void tickStyleItems(TFrmMain& w) {
    CaseTreeState& s = StateOf(w);
    if (!s.viewGroup || !s.sortGroup) return;
    const auto views = s.viewGroup->actions();
    const auto sorts = s.sortGroup->actions();
    views.value(w.ViewStyle == 0 ? 0 : 1)->setChecked(true);
    sorts.value(w.SortMode >= 1 && w.SortMode <= 4 ? w.SortMode - 1 : 4)->setChecked(true);
}

std::vector<std::string> classList() {
    std::vector<std::string> list;
    if (RecordBase) RecordBase->ReadClassList(list);
    return list;
}

struct LoadResult {
    bool ok = false;
    std::vector<TCusTreeItem> items;
    std::vector<std::string> categories;
    std::string error;
    std::exception_ptr thrown;  // what the reading threw, thrown again on the GUI thread
};

// A tree that cannot show every case says why, as the searches do.
void tellUnread(TFrmMain& w, bool read, const std::string& error) {
    if (error.empty() || w.StopLoading || w.Closing()) return;
    if (read) hex::ShowPlainMessage(&w, QString::fromStdString(error) + U("，有些案例读不出来，没有显示。"));
    else hex::ShowPlainMessage(&w, U("无法读取案例：") + QString::fromStdString(error));
}

void loaderDone(TFrmMain& w, const std::shared_ptr<LoadResult>& r) {
    CaseTreeState& s = StateOf(w);
    if (s.worker.joinable()) s.worker.join();  // it posted this as its last act
    if (r->ok && !w.StopLoading) {
        FillCaseTree(w, r->items, r->categories);
        if (w.SavedWindowState != -1 && !w.StopLoading) {
            if (w.SavedWindowState == 1) w.setWindowState(w.windowState() | Qt::WindowMinimized);
            else if (w.SavedWindowState == 2) w.setWindowState(w.windowState() | Qt::WindowMaximized);
            w.SavedWindowState = -1;
        }
    } else {
        w.setWindowTitle(U(kApplicationTitle));
    }
    setLoading(w, false);
    tellUnread(w, r->ok, r->error);
    // Shown as any failure of the GUI thread is, the tree left usable.
    if (r->thrown) std::rethrow_exception(r->thrown);
}

}  // namespace

bool CaseTreeLoading(const TFrmMain& w) { return w.Tree && w.Tree->property("Tag").toInt() == 1; }

bool RefuseWhileLoading(TFrmMain& w) {
    if (!CaseTreeLoading(w)) return false;
    hex::ShowPlainMessage(&w, U("请等待案例加载完毕！"));
    return true;
}

int CaseIdOf(const QTreeWidgetItem* node) {
    if (!node) return -1;
    const QVariant v = node->data(0, Qt::UserRole);
    return v.isValid() ? v.toInt() : -1;
}

int SelectedCaseId(TFrmMain& w) {
    const QTreeWidgetItem* node = w.Tree->currentItem();
    if (!node || !node->isSelected()) return -1;
    const bool caseLevel = w.ViewStyle == 0 ? node->parent() != nullptr : node->parent() == nullptr;
    return caseLevel ? CaseIdOf(node) : -1;
}

void SetCaseNodeImage(QTreeWidgetItem* node, bool male) { node->setIcon(0, nodeIcon(male ? kImageMale : kImageFemale)); }

QTreeWidgetItem* CategoryNode(TFrmMain& w, const QString& name, bool create) {
    for (int i = 0; i < w.Tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* n = w.Tree->topLevelItem(i);
        if (!n->data(0, Qt::UserRole).isValid() && n->text(0) == name) return n;
    }
    if (!create) return nullptr;
    auto* n = new QTreeWidgetItem(QStringList{name});
    n->setIcon(0, nodeIcon(kImageCategory));
    w.Tree->addTopLevelItem(n);
    return n;
}

QTreeWidgetItem* AddCaseNode(TFrmMain& w, QTreeWidgetItem* parent, const QString& text, bool male, int id) {
    auto* n = new QTreeWidgetItem(QStringList{text});
    SetCaseNodeImage(n, male);
    n->setData(0, Qt::UserRole, id);
    if (parent) parent->addChild(n);
    else w.Tree->addTopLevelItem(n);
    return n;
}

void UpdateCaseCount(TFrmMain& w, int n) {
    w.ShownCaseCount = n;
    if (QAction* a = StateOf(w).pMenuRecord) a->setText(U("【 ") + QString::number(n) + U(" 条案例】"));
}

bool CollectCaseItems(TFrmMain& w, const std::vector<int>& ids, int sortMode, std::vector<TCusTreeItem>& items,
                      std::vector<std::string>& categories, std::string& error) {
    const std::vector<std::string> classes = classList();
    w.setWindowTitle(U("数据处理....."));
    QApplication::processEvents();
    items.clear();
    categories.clear();
    if (!RecordBase || w.StopLoading) return false;
    // Reading many cases takes longer than a window may stand still: a worker
    // reads them while the event loop goes on turning here. The tree is
    // marked as loading, so the commands that would use it refuse meanwhile.
    auto r = std::make_shared<LoadResult>();
    TFrmMain* win = &w;
    const bool ran = TFrmMain::RunOffGuiThread(
        [win, r, &ids, sortMode, &classes](const std::atomic<bool>&) {
            r->ok = CollectCaseItems(*RecordBase, ids, sortMode, classes, r->items, r->categories, &win->StopLoading,
                                     r->error);
        },
        true);
    error = r->error;
    if (!ran || !r->ok || w.StopLoading || w.Closing()) return false;
    items = std::move(r->items);
    categories = std::move(r->categories);
    return true;
}

bool FillCaseTree(TFrmMain& w, const std::vector<TCusTreeItem>& items, const std::vector<std::string>& categories) {
    QTreeWidget* tree = w.Tree;
    // Every node is one line of text: the view need not measure each one.
    tree->setUniformRowHeights(true);
    // The old nodes leave the view at once and are freed a portion per turn
    // of the event loop: freeing 100,000 at once would stand the window still.
    std::vector<QTreeWidgetItem*> old;
    for (QTreeWidgetItem* top : tree->invisibleRootItem()->takeChildren()) {
        for (QTreeWidgetItem* child : top->takeChildren()) old.push_back(child);
        old.push_back(top);
    }
    size_t freed = 0;
    auto freeSome = [&](size_t n) {
        for (const size_t end = std::min(old.size(), freed + n); freed < end; ++freed) delete old[freed];
    };
    if (w.ViewStyle == 0)
        for (const std::string& c : categories) CategoryNode(w, QString::fromStdString(c), true);
    setLoading(w, true);
    tree->setEnabled(false);
    tree->setUpdatesEnabled(false);

    std::unordered_map<std::string, QTreeWidgetItem*> parents;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        parents.emplace(tree->topLevelItem(i)->text(0).toStdString(), tree->topLevelItem(i));
    // Nodes go in per batch between two turns of the event loop.
    std::vector<std::pair<QTreeWidgetItem*, QList<QTreeWidgetItem*>>> batch;
    QList<QTreeWidgetItem*> topLevel;
    // Case nodes of the list view go in at the end in one step: the view lays
    // out all its top-level rows after every turn of the event loop that
    // changed them, which would make a fill in steps quadratic. Children of
    // the (collapsed) category nodes cost it nothing.
    auto flush = [&](bool last) {
        for (auto& [parent, nodes] : batch) parent->addChildren(nodes);
        batch.clear();
        if (last && !topLevel.isEmpty()) tree->addTopLevelItems(topLevel);
        if (last) topLevel.clear();
    };
    const size_t count = items.size();
    bool stopped = false;
    for (size_t i = 0; i < count; ++i) {
        if (i % kCaptionEvery == 0) {
            flush(false);
            freeSome(kFreedPerTurn);
            w.setWindowTitle(QString::number(count - i));
            QApplication::processEvents();
            // The window was closed meanwhile: its close steps have run.
            if (w.StopLoading) {
                stopped = true;
                qDeleteAll(topLevel);
                topLevel.clear();
                break;
            }
        }
        const TCusTreeItem& it = items[i];
        auto* node = new QTreeWidgetItem(QStringList{QString::fromStdString(it.text)});
        node->setIcon(0, nodeIcon(it.image ? kImageMale : kImageFemale));
        node->setData(0, Qt::UserRole, it.id);
        if (w.ViewStyle == 0) {
            QTreeWidgetItem*& parent = parents[it.className];
            if (!parent) {
                flush(false);  // the new category goes after the nodes placed so far
                parent = CategoryNode(w, QString::fromStdString(it.className), true);
            }
            if (batch.empty() || batch.back().first != parent) batch.push_back({parent, {}});
            batch.back().second.push_back(node);
        } else {
            topLevel.push_back(node);
        }
    }
    flush(true);
    // A closing window need not stay responsive.
    if (stopped) freeSome(old.size());
    while (freed < old.size()) {
        freeSome(kFreedPerTurn);
        QApplication::processEvents();
    }
    tree->setUpdatesEnabled(true);
    setLoading(w, false);
    tree->setEnabled(true);
    UpdateCaseCount(w, static_cast<int>(stopped ? CaseIdsInTree(w).size() : count));
    w.setWindowTitle(U(kApplicationTitle));
    return !stopped;
}

void RebuildCaseTree(TFrmMain& w, const std::vector<int>& ids) {
    // The mark covers collecting too: nothing may start another fill while
    // collecting lets the event loop turn.
    setLoading(w, true);
    std::vector<TCusTreeItem> items;
    std::vector<std::string> categories;
    std::string error;
    const bool read = CollectCaseItems(w, ids, w.SortMode, items, categories, error);
    if (!read && (w.StopLoading || w.Closing() || !error.empty())) {
        // The window closed meanwhile, or nothing could be read: the tree
        // stays as it was.
        setLoading(w, false);
        w.setWindowTitle(U(kApplicationTitle));
        tellUnread(w, false, error);
        return;
    }
    if (FillCaseTree(w, items, categories)) tellUnread(w, true, error);
}

std::vector<int> CaseIdsInTree(TFrmMain& w) {
    std::vector<int> ids;
    QTreeWidget* tree = w.Tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (w.ViewStyle == 0) {
            for (int k = 0; k < top->childCount(); ++k) ids.push_back(CaseIdOf(top->child(k)));
        } else {
            ids.push_back(CaseIdOf(top));
        }
    }
    return ids;
}

QTreeWidgetItem* FindCaseNode(TFrmMain& w, int id) {
    QTreeWidget* tree = w.Tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (w.ViewStyle == 0) {
            for (int k = 0; k < top->childCount(); ++k)
                if (CaseIdOf(top->child(k)) == id) return top->child(k);
        } else if (CaseIdOf(top) == id) {
            return top;
        }
    }
    return nullptr;
}

void CategoryNodes(TFrmMain& w, QStringList& texts, std::vector<QTreeWidgetItem*>& nodes) {
    texts.clear();
    nodes.clear();
    if (w.ViewStyle != 0) return;
    for (int i = 0; i < w.Tree->topLevelItemCount(); ++i) {
        texts << w.Tree->topLevelItem(i)->text(0);
        nodes.push_back(w.Tree->topLevelItem(i));
    }
}

QTreeWidgetItem* ReloadCaseTree(TFrmMain& w, std::vector<int> shownIds, const std::vector<int>& newIds, int selectId) {
    if (shownIds.empty()) {
        RebuildCaseTree(w, newIds);
    } else {
        std::unordered_map<int, bool> shown;
        for (int id : shownIds) shown[id] = true;
        for (int id : newIds)
            if (!shown.count(id)) {
                shownIds.push_back(id);
                shown[id] = true;
            }
        RebuildCaseTree(w, shownIds);
    }
    // A window closed meanwhile has no case to show.
    if (w.Closing()) return nullptr;
    return FindCaseNode(w, selectId);
}

void ShowStyleClick(TFrmMain& w, QAction* item) {
    CaseTreeState& s = StateOf(w);
    if (RefuseWhileLoading(w)) {
        tickStyleItems(w);  // the group ticked the item already
        return;
    }
    if (item) item->setChecked(true);
    const std::vector<int> ids = CaseIdsInTree(w);
    w.ViewStyle = std::max(0, static_cast<int>(s.viewGroup->actions().indexOf(s.viewGroup->checkedAction())));
    const int sort = static_cast<int>(s.sortGroup->actions().indexOf(s.sortGroup->checkedAction())) + 1;
    w.SortMode = sort >= 1 && sort <= 4 ? sort : 0;
    RebuildCaseTree(w, ids);
}

void N28Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    std::vector<int> ids = CaseIdsInTree(w);
    // Cases another copy on the store saved since this one last looked are
    // shown too, after the ones shown.
    if (RecordBase) {
        const int known = RecordBase->GetPrimaryId();
        const int last = RecordBase->RefreshPrimaryId();
        for (int id = known + 1; id <= last; ++id) ids.push_back(id);
    }
    RebuildCaseTree(w, ids);
}

void pop_s_fullClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    // A store another running copy kept busy at start is opened now.
    if (RecordBase && !RecordBase->Reopen()) {
        hex::ShowPlainMessage(&w, QString::fromStdString(RecordBase->lastError));
        return;
    }
    // Cases another copy on the store saved since are shown too.
    if (!RecordBase || RecordBase->RefreshPrimaryId() == 0) {
        hex::ShowPlainMessage(&w, U("没有记录，无从查找。"));
        return;
    }
    CaseTreeState& s = StateOf(w);
    if (s.worker.joinable()) s.worker.join();
    w.StopLoading = false;
    setLoading(w, true);
    w.setWindowTitle(U("加载....."));
    // The state object outlives the worker (its destructor joins it), and a
    // posted result dies with it.
    s.worker = std::thread(LoadCasesThreadProc, &w, &s, RecordBase->GetPrimaryId(), w.SortMode, classList());
}

void LoadCasesThreadProc(TFrmMain* w, QObject* target, int lastId, int sortMode, std::vector<std::string> classes) {
    auto r = std::make_shared<LoadResult>();
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(std::max(lastId, 0)));
    for (int id = lastId; id >= 1; --id) ids.push_back(id);
    // What the reading throws would end the program on this thread.
    try {
        r->ok = CollectCaseItems(*RecordBase, ids, sortMode, classes, r->items, r->categories, &w->StopLoading,
                                 r->error);
    } catch (...) {
        r->ok = false;
        r->thrown = std::current_exception();
    }
    // The window's side runs on the GUI thread; the worker touches no window.
    QMetaObject::invokeMethod(target, [w, r] { loaderDone(*w, r); }, Qt::QueuedConnection);
}

bool RunOffGuiThread(const std::function<void(const std::atomic<bool>& cancel)>& work) {
    return TFrmMain::RunOffGuiThread(work);
}

void WaitForCaseLoader(TFrmMain& w) {
    CaseTreeState& s = StateOf(w);
    if (s.worker.joinable()) s.worker.join();
}

void StopCaseLoading(TFrmMain& w) {
    CaseTreeState& s = StateOf(w);
    // A fill running below this (the close came through its event loop) ends
    // at its next turn; a worker ends at its next case.
    w.StopLoading = true;
    if (s.worker.joinable()) s.worker.join();
    setLoading(w, false);
}

void FirstCaseTreeFill(TFrmMain& w) {
    w.SurnameText = SurnameString();
    tickStyleItems(w);
    const int last = RecordBase ? RecordBase->GetPrimaryId() : 0;
    std::vector<int> ids;
    for (int id = last; id >= 1 && static_cast<int>(ids.size()) < kFirstFillCount; --id) ids.push_back(id);
    RebuildCaseTree(w, ids);
    if (last > kFirstFillCount) {
        const bool modified = w.RedtPingYu->document()->isModified();
        QTextCursor c(w.RedtPingYu->document());
        c.movePosition(QTextCursor::Start);
        c.insertText(U("案例总数大致：%1个，可以在树表上按鼠标右键，点击“显示全部卦例“").arg(last) + U("\n\n"));
        w.RedtPingYu->document()->setModified(modified);
    }
}

void InstallCaseTree(TFrmMain& w) {
    CaseTreeState& s = StateOf(w);
    QMenu* pop = w.PopGuaLi;
    auto item = [&](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(U(caption));
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QMenu* style = pop->addMenu(U("显示样式"));
    style->setObjectName(QStringLiteral("pop_style"));
    style->menuAction()->setObjectName(QStringLiteral("pop_style"));
    s.viewGroup = new QActionGroup(style);
    s.sortGroup = new QActionGroup(style);
    const char* const views[][2] = {{"pop_style_class", "分类显示"}, {"pop_style_list", "列表显示"}};
    for (const auto& v : views) {
        QAction* a = item(style, v[0], v[1]);
        a->setCheckable(true);
        s.viewGroup->addAction(a);
    }
    style->addSeparator();
    const char* const sorts[][2] = {{"pop_sort_timedesc", "时间降序（近-远）"},
                                    {"pop_sort_timeasc", "时间升序（远-近）"},
                                    {"pop_sort_nameasc", "姓氏升序（a-z）"},
                                    {"pop_sort_namedesc", "姓氏降序（z-a）"},
                                    {"pop_sort_none", "无"}};
    for (const auto& v : sorts) {
        QAction* a = item(style, v[0], v[1]);
        a->setCheckable(true);
        s.sortGroup->addAction(a);
    }
    item(pop, "pop_ming_pai", "查看卦例");
    QMenu* move = pop->addMenu(U("移动到"));
    move->setObjectName(QStringLiteral("pop_ming_move"));
    move->menuAction()->setObjectName(QStringLiteral("pop_ming_move"));
    item(pop, "pop_ming_delete", "删除卦例");
    pop->addSeparator();
    item(pop, "pop_edit_class", "编辑类别")->setEnabled(false);
    pop->addSeparator();
    QAction* find = item(pop, "pop_s_tiaojian", "条件查找");
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setEnabled(false);
    item(pop, "pop_s_mohu", "模糊查找")->setEnabled(false);
    QAction* full = item(pop, "pop_s_full", "显示全部卦例");
    pop->addSeparator();
    QAction* refresh = item(pop, "N28", "刷新显示");
    s.pMenuRecord = item(pop, "pMenuRecord", "【 0 条案例】");

    // The view and sort command is attached to the items once the window shows.
    QObject::connect(full, &QAction::triggered, &w, [&w] { pop_s_fullClick(w); });
    QObject::connect(refresh, &QAction::triggered, &w, [&w] { N28Click(w); });

    w.IsLoading = [&w] { return CaseTreeLoading(w); };
    w.AddStartupStep(TFrmMain::kStartCaseTree, [&w] {
        // A thousand rows laid out in the interface font would hold back the
        // first frame; the tree fills on the next turn after it.
        w.AfterFirstPaint([&w] {
            FirstCaseTreeFill(w);
            CaseTreeState& st = StateOf(w);
            for (QActionGroup* g : {st.viewGroup, st.sortGroup})
                for (QAction* a : g->actions())
                    QObject::connect(a, &QAction::triggered, &w, [&w, a] { ShowStyleClick(w, a); });
        });
    });
    // Stopped only once the close is certain: a close the user called off
    // leaves every fill running to its end.
    w.AddCloseStep(TFrmMain::kCloseStopLoading, [&w] { StopCaseLoading(w); });
    w.AddCloseStep(TFrmMain::kCloseLoader, [&w] { WaitForCaseLoader(w); });
}
