/*
 * Lists every category of the case store with its case count and lets the user reorder, add,
 * delete, rename and merge categories. On first show it reads a map from category name to case ids
 * off the GUI thread, then fills the list in the order CategoryListOrder gives, each line keeping
 * its bare name under UserRole. Delete, rename and move run their store batch through busy, tell
 * the CasesDeleted or CasesRefiled callbacks about the cases that succeeded even while the editor
 * is closing, and leave only the failed ids under a category. The line order is written back once
 * on close, only when Modified is set, and is merged against the list read at open.
 */
#include "records/ui/FrmEditClass.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppGlobals.h"
#include "records/RecordBase.h"
#include "records/ui/CaseCommands.h"
#include "records/ui/CaseTree.h"
#include "ui/MessageBox.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Longest category name askName accepts, counted in QString units; a longer name sends the user
// back to the input box.
constexpr int kCategoryChars = 10;

// Every line of the list has the same height, set when the window shows.
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the dialog's itemHeight_, so a height set in FormShow after
    // construction takes effect; while it is not positive, the style's own height is used.
    FixedHeightDelegate(const int& height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (height_ > 0) s.setHeight(height_);
        return s;
    }

private:
    const int& height_;
};

void plain(QWidget* w, const QString& text) { hex::ShowPlainMessage(w, text); }

// Yes/No warning with No as the default button; true only when Yes is chosen.
bool confirm(QWidget* w, const QString& text) {
    return hex::ShowMessageBox(w, text, U("注意"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// Runs a batch with the busy cursor and one button disabled, off the GUI
// thread: a large category takes seconds, and the window goes on painting.
// Nothing else reaches the store meanwhile: the user's input waits, and the
// main window, behind this modal editor, takes no close. Closing the editor
// meanwhile stops the batch (ran turns false) and closes it afterwards.
template <class F>
std::vector<int> busy(QPushButton* button, bool& ran, F&& run) {
    button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<int> failed;
    // failed is written by the worker and read only after RunOffGuiThread returns; run gets a
    // pointer to cancel so the store batch can see it. The button stays disabled here, and the
    // callers enable it again on the paths that finish.
    ran = RunOffGuiThread([&](const std::atomic<bool>& cancel) { failed = run(&cancel); });
    QApplication::restoreOverrideCursor();
    return failed;
}

// Keeps the ids not in failed, in their own order; e.g. ids {3,5,8} with failed {5} gives {3,8}.
// Each id is searched linearly in failed.
std::vector<int> without(const std::vector<int>& ids, const std::vector<int>& failed) {
    std::vector<int> out;
    for (int id : ids)
        if (std::find(failed.begin(), failed.end(), id) == failed.end()) out.push_back(id);
    return out;
}

}  // namespace

TFrmEditClass::TFrmEditClass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmEditClass"));
    setWindowTitle(U("编辑类别（全部案例）"));
    auto* box = new QVBoxLayout(this);
    LstClass = new QListWidget(this);
    LstClass->setObjectName(QStringLiteral("LstClass"));
    // Lines are padded in columns: Chinese characters exactly two Latin ones wide.
    LstClass->setFont(QFont(QStringLiteral("Noto Sans Mono CJK SC")));
    // The delegate reads itemHeight_ through a reference, so the height must be set before rows
    // are laid out; FormShow does that before the fill.
    LstClass->setItemDelegate(new FixedHeightDelegate(itemHeight_, LstClass));
    LstClass->setMinimumSize(300, 360);
    box->addWidget(LstClass, 1);

    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(U(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Not auto-default, so Enter does not press a focused button of the row.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "▲");
    Button1->setToolTip(U("上移"));
    Button2 = button("Button2", "▼");
    Button2->setToolTip(U("下移"));
    Button3 = button("Button3", "增加");
    BtoDelete = button("BtoDelete", "删除");
    BtoRename = button("BtoRename", "改名");
    BtoMove = button("BtoMove", "移动");
    Button6 = button("Button6", "返回");
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {Button1, Button2, Button3, BtoDelete, BtoRename, BtoMove, Button6}) row->addWidget(b);
    box->addLayout(row);

    connect(Button1, &QPushButton::clicked, this, &TFrmEditClass::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFrmEditClass::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFrmEditClass::Button3Click);
    connect(BtoDelete, &QPushButton::clicked, this, &TFrmEditClass::BtoDeleteClick);
    connect(BtoRename, &QPushButton::clicked, this, &TFrmEditClass::BtoRenameClick);
    connect(BtoMove, &QPushButton::clicked, this, &TFrmEditClass::BtoMoveClick);
    connect(Button6, &QPushButton::clicked, this, &TFrmEditClass::Button6Click);
}

void TFrmEditClass::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent comes again on every reshow; the data is read only the first time.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFrmEditClass::FormShow() {
    // Row height is 1.5 times the font's pixel size: a 14-pixel font gives 21-pixel rows.
    itemHeight_ = static_cast<int>(QFontInfo(LstClass->font()).pixelSize() * 1.5);
    Modified = false;
    // The map is read before the fill, which takes both the order and the counts from
    // CategoryCases.
    LoadCategoryMap();
    FillCategoryList();
}

void TFrmEditClass::LoadCategoryMap() {
    std::string error;
    // read and ran start true, so no message appears when there is no store or when a cancelled
    // read means the dialog is closing.
    bool read = true;
    bool ran = true;
    // Categories of cases another copy on the store saved since count too.
    if (RecordBase) RecordBase->RefreshPrimaryId();
    if (RecordBase)
        ran = RunOffGuiThread(
            [&](const std::atomic<bool>& cancel) { read = ::LoadCategoryMap(*RecordBase, CategoryCases, error, &cancel); });
    if (ran && !read) plain(this, Q(error));
}

QString TFrmEditClass::CategoryLineText(const std::string& name) const {
    auto it = CategoryCases.find(name);
    // A name with no entry in the map shows a count of 0.
    return Q(::CategoryLineText(name, it == CategoryCases.end() ? 0 : it->second.size()));
}

void TFrmEditClass::setLine(int line, const std::string& name) {
    QListWidgetItem* item = LstClass->item(line);
    item->setText(CategoryLineText(name));
    // UserRole keeps the bare name; every other method reads the category from there, never from
    // the padded text.
    item->setData(Qt::UserRole, Q(name));
}

void TFrmEditClass::setCaptionTotal() {
    size_t total = 0;
    for (int i = 0; i < LstClass->count(); ++i) {
        // Lines whose name is missing from the map add nothing to the total.
        auto it = CategoryCases.find(LstClass->item(i)->data(Qt::UserRole).toString().toStdString());
        if (it != CategoryCases.end()) total += it->second.size();
    }
    setWindowTitle(U("编辑类别（全部案例，共%1个）").arg(total));
}

void TFrmEditClass::FillCategoryList() {
    std::vector<std::string> stored;
    if (RecordBase) RecordBase->ReadClassList(stored);
    // Kept for SaveCategoryOrder, which writes the new order against what was stored when the
    // editor opened.
    storedAtOpen_ = stored;
    bool completed = false;
    const std::vector<std::string> order = CategoryListOrder(stored, CategoryCases, completed);
    LstClass->clear();
    for (const std::string& name : order) {
        LstClass->addItem(QString());
        setLine(LstClass->count() - 1, name);
    }
    // Categories found only in cases: closing stores the completed order.
    if (completed) Modified = true;
    setCaptionTotal();
}

bool TFrmEditClass::SelectedCategory(int& line, std::string& name) const {
    line = LstClass->currentRow();
    if (line < 0 || !LstClass->item(line)->isSelected()) return false;
    name = LstClass->item(line)->data(Qt::UserRole).toString().toStdString();
    // Also false for a selected line whose name has no entry in the map.
    return CategoryCases.count(name) != 0;
}

void TFrmEditClass::MoveCategoryLine(int delta) {
    const int i = LstClass->currentRow();
    if (i < 0 || !LstClass->item(i)->isSelected()) {
        plain(this, U("请先点击选择一个类别！"));
        LstClass->setFocus();
        return;
    }
    const int j = i + delta;
    if (j < 0 || j >= LstClass->count()) {
        plain(this, U("移动超出列表范围！"));
        LstClass->setFocus();
        return;
    }
    // The two lines swap text and name instead of moving items, and the current row follows the
    // moved category; e.g. row 2 with delta -1 swaps with row 1 and selects row 1.
    QListWidgetItem* a = LstClass->item(i);
    QListWidgetItem* b = LstClass->item(j);
    const QString text = a->text();
    const QVariant data = a->data(Qt::UserRole);
    a->setText(b->text());
    a->setData(Qt::UserRole, b->data(Qt::UserRole));
    b->setText(text);
    b->setData(Qt::UserRole, data);
    LstClass->setCurrentRow(j);
    Modified = true;
}

void TFrmEditClass::Button1Click() { MoveCategoryLine(-1); }
void TFrmEditClass::Button2Click() { MoveCategoryLine(1); }

bool TFrmEditClass::askName(const char* caption, const char* prompt, std::string& name) {
    QString text = Q(name);
    bool cleaned = false;
    for (;;) {
        if (!CaseHooks().inputQuery(this, U(caption), U(prompt), text)) return false;
        name = text.toStdString();
        // SanitizeName reports whether it changed the name; if the box is shown again, it opens
        // with text as typed, not the cleaned name.
        cleaned = MRecordBase::SanitizeName(name, 0);
        // The cleaner would cut a longer name without a word: the user
        // shortens it instead, in the box again with what was typed.
        if (Q(name).size() <= kCategoryChars) break;
        plain(this, U("类别名称最多%1个字，请改短一些！").arg(kCategoryChars));
    }
    if (cleaned)
        plain(this, U("类别名中包含：") + QLatin1Char('"') +
                        U("、*、<、>、?、\\、/、|、'、：等字符。，已经处理为合适的文本！"));
    // The stored list is split at blanks: an empty item would cut it.
    if (name.empty()) {
        plain(this, U("类别名称不能为空，请另外起一个名称！"));
        return false;
    }
    return true;
}

void TFrmEditClass::Button3Click() {
    std::string s;
    if (!askName("新类别", "请输入新的类别名称：        ", s)) return;
    if (CategoryCases.count(s)) {
        plain(this, Q(s) + U("：这个类别已经存在，请另外起一个名称！"));
        return;
    }
    // A new category has no cases and reaches the store only as part of the order written on
    // close.
    CategoryCases.emplace(s, std::vector<int>{});
    LstClass->addItem(QString());
    setLine(LstClass->count() - 1, s);
    Modified = true;
    plain(this, U("新增完成！"));
}

void TFrmEditClass::BtoDeleteClick() {
    int i = -1;
    std::string name;
    if (!SelectedCategory(i, name)) {
        plain(this, U("没有选择的类别可以删除！"));
        return;
    }
    if (!confirm(this, U("确定要删除“") + Q(name) + U("”这个类别吗？"))) return;
    // ids refers into the map, so assigning failed to it below updates the entry in place. With no
    // store, every id counts as failed.
    std::vector<int>& ids = CategoryCases[name];
    bool ran = true;
    const std::vector<int> failed = busy(BtoDelete, ran, [&](const std::atomic<bool>* stop) {
        return RecordBase ? DeleteCategoryCases(*RecordBase, ids, stop) : ids;
    });
    // The comment files stay: they belong to the user's folder, not to the rows.
    const std::vector<int> done = without(ids, failed);
    // The main window is told of the deleted cases before the closing check, so it hears of them
    // even when the editor is closing.
    if (!done.empty() && CasesDeleted) CasesDeleted(done);
    if (!ran) return;  // the editor is closing
    if (!failed.empty()) {
        plain(this, Q(name) + U("：这个类别的案例没有删除完！"));
        ids = failed;
        setLine(i, name);
        BtoDelete->setEnabled(true);
        return;
    }
    // Only a category whose cases were all deleted leaves the map and the list.
    CategoryCases.erase(name);
    delete LstClass->takeItem(i);
    Modified = true;
    plain(this, U("删除完成！"));
    BtoDelete->setEnabled(true);
    setWindowTitle(U("编辑类别（全部案例）"));
}

void TFrmEditClass::BtoRenameClick() {
    int i = -1;
    std::string old;
    if (!SelectedCategory(i, old)) {
        plain(this, U("没有选择的类别可以修改！"));
        return;
    }
    if (!confirm(this, U("确定要修改“") + Q(old) + U("”这个类别吗？"))) return;
    std::string s = old;
    if (!askName("新类别", "请输入新的类别名称：        ", s)) return;
    if (s == old) {
        plain(this, U("类别名称没有改变，请输入新的名称！"));
        return;
    }
    if (CategoryCases.count(s)) {
        plain(this, Q(s) + U("：这个类别已经存在，请另外起一个名称！"));
        return;
    }
    // A copy, because the entry under old is erased or replaced below.
    const std::vector<int> ids = CategoryCases[old];
    bool ran = true;
    const std::vector<int> failed = busy(BtoRename, ran, [&](const std::atomic<bool>* stop) {
        return RecordBase ? SetCasesCategory(*RecordBase, ids, s, stop) : ids;
    });
    const std::vector<int> done = without(ids, failed);
    if (!done.empty() && CasesRefiled) CasesRefiled(done, s);
    if (!ran) return;  // the editor is closing
    if (!failed.empty()) {
        // The cases already re-filed show up under the new name next time.
        plain(this, Q(old) + U("：这个类别的案例没有修改完！"));
        // On a partial failure the line keeps the old name and counts only the cases still to be
        // re-filed.
        CategoryCases[old] = failed;
        setLine(i, old);
        BtoRename->setEnabled(true);
        return;
    }
    CategoryCases.erase(old);
    CategoryCases.emplace(s, ids);
    setLine(i, s);
    Modified = true;
    plain(this, U("改名完成！"));
    BtoRename->setEnabled(true);
}

void TFrmEditClass::BtoMoveClick() {
    int i = -1;
    std::string source;
    if (!SelectedCategory(i, source)) {
        plain(this, U("没有选择的类别可以移动！"));
        return;
    }
    if (CategoryCases[source].empty()) {
        plain(this, U("这个类别没有案例可以移动！"));
        return;
    }
    if (!confirm(this, U("确定要移动“") + Q(source) + U("”这个类别吗？"))) return;
    std::string t;
    if (!askName("目的类别", "请输入要移动到目的类别名称：        ", t)) return;
    if (t == source) {
        plain(this, U("同组类别不能移动，请输入已经存在的其他类别名称！"));
        return;
    }
    int j = -1;
    // The target must be another line of the list and also a key of the map; a typed name that
    // matches neither is refused.
    for (int k = 0; k < LstClass->count() && j < 0; ++k)
        if (k != i && LstClass->item(k)->data(Qt::UserRole).toString().toStdString() == t) j = k;
    if (j < 0 || !CategoryCases.count(t)) {
        plain(this, U("请输入已经存在的类别名称，如果不存在可以先新建一个。"));
        return;
    }
    const std::vector<int> ids = CategoryCases[source];
    bool ran = true;
    const std::vector<int> failed = busy(BtoMove, ran, [&](const std::atomic<bool>* stop) {
        return RecordBase ? SetCasesCategory(*RecordBase, ids, t, stop) : ids;
    });
    const std::vector<int> done = without(ids, failed);
    if (!done.empty() && CasesRefiled) CasesRefiled(done, t);
    if (!ran) return;  // the editor is closing
    if (!failed.empty()) plain(this, Q(source) + U("：这个类别的案例没有移动完！"));
    // Unlike delete and rename, a partial failure still updates both lines: the moved cases join
    // the target, which is kept sorted, and the source keeps only the failed ones, possibly none.
    std::vector<int>& target = CategoryCases[t];
    target.insert(target.end(), done.begin(), done.end());
    std::sort(target.begin(), target.end());
    CategoryCases[source] = failed;
    setLine(i, source);
    setLine(j, t);
    Modified = true;
    plain(this, U("移动完成！"));
    BtoMove->setEnabled(true);
}

// reject goes through done, so 返回 saves the order like any other way of closing.
void TFrmEditClass::Button6Click() { reject(); }

void TFrmEditClass::SaveCategoryOrder() {
    // The order is the lines' UserRole names from top to bottom, including categories without
    // cases.
    std::vector<std::string> order;
    for (int i = 0; i < LstClass->count(); ++i)
        order.push_back(LstClass->item(i)->data(Qt::UserRole).toString().toStdString());
    // Categories another copy on the store added meanwhile are kept.
    if (RecordBase && !RecordBase->WriteClassList(order, storedAtOpen_)) plain(this, Q(RecordBase->lastError));
}

void TFrmEditClass::FormClose() {
    // Nothing is written unless a line was added, removed, renamed, moved or filled with
    // categories that only the cases named.
    if (Modified) SaveCategoryOrder();
}

void TFrmEditClass::done(int result) {
    // Every way of closing (返回, Escape, the close box) comes here once.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QDialog::done(result);
}
