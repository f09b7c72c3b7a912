#include "records/ui/CaseCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/ui/CastTimeCommands.h"
#include "chart/ui/PictureWidget.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/AppDir.h"
#include "records/RecordBase.h"
#include "records/ui/CaseTree.h"
#include "records/ui/FrmExportClass.h"
#include "records/ui/FrmFenLei.h"
#include "ui/Colours.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

bool CaseOpen = false;
int CurCaseId = 0;
std::string CurCommentPath;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kCompactMinimum = 500;

// The store's progress texts go into a progress window of their own: in the
// comment editor they would replace the open case's comment, and a save
// afterwards would store them in its place.
class StoreProgress;

// The store operation under way, so that closing the main window meanwhile
// is never lost: it asks whether to stop one that can stop (the export), and
// is otherwise carried out once the command has ended.
struct StoreRun {
    StoreProgress* progress = nullptr;
    bool closeAfter = false;  // the user closed the window meanwhile
};
StoreRun& storeRun() {
    static StoreRun run;
    return run;
}

// The progress window keeps its place while the work goes on: its close box
// (or Esc) asks to stop work that can stop, and otherwise says that the work
// goes on, instead of hiding the one sign of it.
class StoreProgressWindow : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    std::function<void()> closeAsked;

protected:
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (closeAsked) closeAsked();
    }
    void reject() override {
        if (closeAsked) closeAsked();
    }
};

class StoreProgress : public IRecordProgress {
public:
    // While the operation runs, the main window's controls and commands are
    // disabled (another command would reach the store half-way through), but
    // the window manager's close is carried out: the progress window is not
    // modal, since a modal one would have the main window's close dropped.
    // An operation that can stop names the question to ask then, and the text
    // to show on No.
    StoreProgress(QWidget* owner, const QString& title, const QString& stopQuestion = {},
                  const QString& waitText = {})
        : dialog_(owner), title_(title), stopQuestion_(stopQuestion),
          waitText_(waitText.isEmpty() ? title + U("正在进行，请等待完成！") : waitText) {
        dialog_.closeAsked = [this] { closeAsked(); };
        dialog_.setObjectName(QStringLiteral("StoreProgress"));
        dialog_.setWindowTitle(title);
        dialog_.setCancelButton(nullptr);  // asked at close, not here
        dialog_.setRange(0, 100);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setWindowModality(Qt::NonModal);
        storeRun().progress = this;
    }
    ~StoreProgress() override { storeRun().progress = nullptr; }
    StoreProgress(const StoreProgress&) = delete;
    StoreProgress& operator=(const StoreProgress&) = delete;

    // From the GUI thread the event loop turns here; from work run off it
    // (TFrmMain::RunOffGuiThread) the text is shown when the loop next turns.
    void ShowProgress(const std::string& text) override {
        if (QThread::currentThread() != dialog_.thread()) {
            QMetaObject::invokeMethod(&dialog_, [this, t = Q(text)] { show(t); }, Qt::QueuedConnection);
            return;
        }
        show(Q(text));
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    bool StopRequested() const override { return stop_; }
    void RequestStop() { stop_ = true; }
    bool Stoppable() const { return !stopQuestion_.isEmpty(); }
    const QString& Title() const { return title_; }
    const QString& StopQuestion() const { return stopQuestion_; }
    const QString& WaitText() const { return waitText_; }

private:
    // The progress window's own close: the same question as the main
    // window's close for work that can stop; other work cannot be left
    // half-done, and the window says so and stays.
    void closeAsked() {
        if (Stoppable()) {
            if (stop_) return;
            if (hex::ShowMessageBox(&dialog_, stopQuestion_, title_, QMessageBox::Warning,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                RequestStop();
            return;
        }
        hex::ShowPlainMessage(&dialog_, waitText_);
    }

    void show(const QString& t) {
        dialog_.setLabelText(t);
        // "导出进度：40％": the number before the percent sign moves the bar.
        static const QRegularExpression percent(QStringLiteral("(\\d+)\\s*[％%]"));
        const QRegularExpressionMatch m = percent.match(t);
        if (m.hasMatch()) dialog_.setValue(std::clamp(m.captured(1).toInt(), 0, 100));
        if (!dialog_.isVisible()) {
            dialog_.show();
            paintFirstFrame();
        }
    }

    // The window manager maps the window a moment after show(), and until it
    // is exposed nothing reaches the screen; the work that follows keeps the
    // event loop busy, so without waiting here the window would stand empty
    // until the next progress step.
    void paintFirstFrame() {
        QElapsedTimer waited;
        waited.start();
        while (!(dialog_.windowHandle() && dialog_.windowHandle()->isExposed()) && waited.elapsed() < kExposeWaitMs) {
            QApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(5);
        }
        dialog_.repaint();
    }

    static constexpr int kExposeWaitMs = 1000;
    StoreProgressWindow dialog_;
    // Declared after the window: the hold ends (and carries out what it
    // held) before the window goes.
    TFrmMain::InputHold hold_;
    QString title_, stopQuestion_, waitText_;
    bool stop_ = false;
};

// A close held while a store operation ran is carried out once its command
// has ended (after its own messages), with the close's usual questions.
void carryOutHeldClose(TFrmMain& w) {
    if (!storeRun().closeAfter || storeRun().progress) return;
    storeRun().closeAfter = false;
    QTimer::singleShot(0, &w, [&w] { w.close(); });
}

void closeOpenCase(TFrmMain& w);

// The case whose edited comment is still in the editor after another running
// copy renumbered the cases (as last read, under its old id). Until the
// editor is saved or replaced, opening a case or closing asks about it.
struct LostCase {
    bool held = false;
    TRecordData record;
};
LostCase& lostCase() {
    static LostCase lost;
    return lost;
}

// After the message, a failure because another running copy renumbered the
// cases drops every id this window holds: the open case is no longer a
// stored one and the tree is read again from the store as it now is.
void showStoreError(TFrmMain& w) {
    hex::ShowPlainMessage(&w, Q(RecordBase ? RecordBase->lastError : std::string()));
    if (!RecordBase || !RecordBase->IdsChanged() || !RecordBase->Resync()) return;
    const bool edited = CaseOpen && w.RedtPingYu->document()->isModified();
    const TRecordData was = w.OpenedRecord;
    closeOpenCase(w);
    if (edited) lostCase() = {true, was};
    // An emptied store has nothing to load: the tree is emptied with it.
    if (RecordBase->GetPrimaryId() == 0) RebuildCaseTree(w, {});
    else pop_s_fullClick(w);
}

bool askYesNo(TFrmMain& w, const QString& text, const QString& caption, QMessageBox::Icon icon,
              bool noIsDefault = false) {
    return hex::ShowMessageBox(&w, text, caption, icon, QMessageBox::Yes | QMessageBox::No,
                               noIsDefault ? QMessageBox::No : QMessageBox::NoButton) == QMessageBox::Yes;
}

void showSaveButton(TFrmMain& w, bool stored) {
    w.SbtoSave->setText(stored ? U("存旧") : U("存新"));
    hex::SetTextColour(w.SbtoSave, stored ? QColor(Qt::blue) : QColor(Qt::black));
}

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QStringList storedClasses() {
    std::vector<std::string> list;
    if (RecordBase) RecordBase->ReadClassList(list);
    QStringList out;
    for (const auto& c : list) out << Q(c);
    return out;
}

QString timeStamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return U("%1年%2月%3日%4时%5分%6秒").arg(d.year()).arg(d.month()).arg(d.day()).arg(h.hour()).arg(h.minute()).arg(
        h.second());
}

bool saveComment(TFrmMain& w, const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return chartui::SaveRtfFile(w.RedtPingYu, path);
}

void saveNewCase(TFrmMain& w);
bool resolveConflict(TFrmMain& w);

// The stored case's steps of saving: `rec` goes into the open case's row and
// the comment editor into its file, as long as the row still holds the case
// as this window read it.
bool saveStoredCase(TFrmMain& w, TRecordData rec) {
    if (!askYesNo(w, U("要修改“%1”这条记录吗？").arg(Q(w.OpenedRecord.cast.name)), U("提示"),
                  QMessageBox::Information))
        return false;
    rec.remarkText = CommentText(w);
    rec.id = CurCaseId;
    const TRecordData readAs = w.OpenedRecord;
    // The row and the comment file are saved together: when the file cannot
    // be written the row stays as it was and the edited text stays in the editor.
    if (!RecordBase->UpdateWithComment(
            CurCaseId, rec, CurCommentPath, [&w](const std::string& path) { return saveComment(w, path); },
            &readAs)) {
        if (RecordBase->LastCaseState() != MRecordBase::CaseState::Same) return resolveConflict(w);
        showStoreError(w);
        return false;
    }
    // A field the store had to cut is said, not hidden.
    if (!RecordBase->lastError.empty()) showStoreError(w);
    w.RedtPingYu->document()->setModified(false);
    w.OpenedRecord = rec;
    if (CurRecord.id == CurCaseId) CurRecord.remarkText = rec.remarkText;
    if (QTreeWidgetItem* node = FindCaseNode(w, CurCaseId)) {
        node->setText(0, Q(CaseLineText(rec)));
        SetCaseNodeImage(node, rec.cast.sex != 0);
        if (node->parent()) node->parent()->setExpanded(true);
        hex::ShowPlainMessage(&w, U("已保存编辑后的案例。"));
    }
    return true;
}

// The window's edit as a new case, when the open one cannot take it. Not
// saved (the category dialog cancelled, a failure): the open case stays the
// open one, so the edit is still offered for saving at the next chance.
bool saveAsNewCase(TFrmMain& w) {
    const bool wasOpen = CaseOpen;
    const int wasId = CurCaseId;
    const std::string wasPath = CurCommentPath;
    const int32_t wasRecordId = CurRecord.id;
    CaseOpen = false;
    CurRecord.id = 0;
    saveNewCase(w);
    if (CaseOpen) return true;
    CaseOpen = wasOpen;
    CurCaseId = wasId;
    CurCommentPath = wasPath;
    CurRecord.id = wasRecordId;
    showSaveButton(w, CaseOpen);
    return false;
}

// Opens the case again as the store now holds it; the window's edit is dropped.
bool reloadOpenCase(TFrmMain& w) {
    const int id = CurCaseId;
    w.RedtPingYu->document()->setModified(false);
    // Its line, and its place when it was moved, as the store has it now.
    std::vector<int> ids = CaseIdsInTree(w);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    RebuildCaseTree(w, ids);
    QTreeWidgetItem* node = FindCaseNode(w, id);
    if (!node) return false;
    w.Tree->setCurrentItem(node);
    node->setSelected(true);
    pop_ming_paiClick(w);
    return CaseOpen && CurCaseId == id;
}

// Another running copy saved, moved, re-filed or deleted the open case since
// this window read it: nothing was overwritten, and the user decides what
// becomes of the edit. True when it went somewhere (or was given up).
bool resolveConflict(TFrmMain& w) {
    const QString why = Q(RecordBase->lastError);
    if (RecordBase->LastCaseState() == MRecordBase::CaseState::Missing) {
        if (hex::ShowMessageBox(&w, why + U("\r\n\r\n要把本窗口的内容另存为一个新案例吗？"), U("案例已被删除"),
                                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
        return saveAsNewCase(w);
    }
    const QMessageBox::StandardButton answer = hex::ShowMessageBox(
        &w,
        why + U("\r\n\r\n是：重新载入那边保存的案例（放弃本窗口的修改）\r\n否：把本窗口的内容另存为一个新案例\r\n"
                "取消：暂不保存，继续编辑"),
        U("案例已被修改"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) return reloadOpenCase(w);
    if (answer == QMessageBox::No) return saveAsNewCase(w);
    return false;
}

void saveNewCase(TFrmMain& w) {
    QString chosen;
    const QStringList classes = storedClasses();
    // The categories could not be read because another copy emptied the store.
    if (RecordBase->IdsChanged()) {
        showStoreError(w);
        return;
    }
    if (!CaseHooks().pickCategory(&w, classes, chosen)) return;
    CurRecord.className = chosen.toStdString();
    CurRecord.remarkText = CommentText(w);
    // The store names the comment file (a name no other case holds) and
    // saves it with the row; a case whose comment cannot be written is not saved.
    const int id = RecordBase->InsertWithComment(
        CurRecord, [&w](const std::string& file) { return saveComment(w, file); });
    if (id < 0) {
        showStoreError(w);
        return;
    }
    CurCommentPath = RecordBase->CommentPath(CurRecord.remarkFile);
    if (!RecordBase->lastError.empty()) showStoreError(w);
    UpdateCaseCount(w, w.ShownCaseCount + 1);
    QTreeWidgetItem* parent = w.ViewStyle == 0 ? CategoryNode(w, chosen, true) : nullptr;
    QTreeWidgetItem* node = AddCaseNode(w, parent, Q(CaseLineText(CurRecord)), CurRecord.cast.sex != 0, id);
    if (parent) parent->setExpanded(true);
    (void)node;
    CurCaseId = id;
    CurRecord.id = id;
    CaseOpen = true;
    w.RedtPingYu->document()->setModified(false);
    showSaveButton(w, true);
    w.OpenedRecord = CurRecord;
}

// A case of the tree that the store no longer holds.
void forgetMissingCase(TFrmMain& w, int id) {
    hex::ShowPlainMessage(&w, U(MRecordBase::MissingCaseText()) + U("\r\n它已从案例列表中去掉。"));
    if (QTreeWidgetItem* node = FindCaseNode(w, id)) {
        delete node;
        UpdateCaseCount(w, w.ShownCaseCount - 1);
    }
}

// The file an open case's comment is saved into.
std::string commentFileOf(const TRecordData& rec) {
    const std::string path = RecordBase->CommentPath(rec.remarkFile);
    return path.empty() ? RecordBase->CommentFolder() + rec.remarkFile + ".rtf" : path;
}

// The case of a lost edited comment becomes the open case again under the
// id it now has; false when the store no longer holds it.
bool reopenLostCase(TFrmMain& w) {
    const int id = RecordBase ? RecordBase->FindRenumberedCase(lostCase().record) : -1;
    if (id < 1) return false;
    TRecordData rec = lostCase().record;
    rec.id = id;
    w.OpenedRecord = rec;
    CurRecord.id = id;
    CurCaseId = id;
    CurCommentPath = commentFileOf(rec);
    CaseOpen = true;
    showSaveButton(w, true);
    return true;
}

// "当前评语文本已改变，要保存吗？" for an open case (or one whose ids another
// copy changed while its comment was edited); `save` runs on Yes. False when
// the comment could not go where it belongs, or the user took back what was
// asked (取消, Esc or the close box, where No would drop the edit): the
// caller then leaves the editor as it is and goes no further. `keeps`: what
// follows leaves the edited comment in the editor, so No loses nothing and
// only Yes and No are offered.
bool offerComment(TFrmMain& w, const std::function<void()>& save, bool keeps = false) {
    if (!w.RedtPingYu->document()->isModified()) return true;
    const bool lost = !CaseOpen && lostCase().held;
    if (!CaseOpen && !lost) return true;
    const QString question = U("当前评语文本已改变，要保存吗？");
    if (keeps) {
        if (!askYesNo(w, question, U("提示"), QMessageBox::Warning)) return true;
    } else {
        const QMessageBox::StandardButton answer = hex::AskSaveChanges(&w, question, U("提示"), QMessageBox::Warning);
        if (answer == QMessageBox::Cancel) return false;
        if (answer != QMessageBox::Yes) return true;
    }
    if (lost && !reopenLostCase(w)) {
        hex::ShowPlainMessage(&w, U("原来打开的案例已经不在案例数据中，评语无法保存到这个案例！"));
        return false;
    }
    save();
    // A save that did not go through (refused, or its file not written)
    // leaves the editor modified.
    return !w.RedtPingYu->document()->isModified();
}

// Before a cast: the new lines are already in CurRecord, so only the comment
// goes into the open case's row, next to what the row held.
void saveCommentBeforeCast(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    saveStoredCase(w, w.OpenedRecord);
}

// The case shown is no stored one any more.
void closeOpenCase(TFrmMain& w) {
    lostCase().held = false;
    CaseOpen = false;
    CurCaseId = 0;
    CurCommentPath.clear();
    CurRecord.id = 0;
    showSaveButton(w, false);
}

// Ends the program after a command that replaced or rewrote the store under
// the window (restore, delete all, compaction, import): the user starts it
// again on the new store.
void endProgram() {
    if (CaseHooks().exitProgram) CaseHooks().exitProgram();
}

// The program ends after this command, as after the close box: the close
// steps run first (the edited comment is offered, the settings written), only
// the question whether to quit is not asked.
void closeAndEnd(TFrmMain& w) {
    // An edited comment that could not be saved keeps the window.
    if (w.CloseWithoutAsking()) endProgram();
}

}  // namespace

CaseCommandHooks& CaseHooks() {
    static CaseCommandHooks hooks = [] {
        CaseCommandHooks h;
        h.chooseFolder = [](QWidget* parent, const QString& caption) {
            hex::FileDialogRequest r;
            r.kind = hex::FileDialogRequest::Folder;
            r.caption = caption;
            return hex::AskFile(parent, r).path;
        };
        h.chooseImportFile = [](QWidget* parent) {
            hex::FileDialogRequest r;
            r.kind = hex::FileDialogRequest::Open;
            r.filter = U("all.db (*.db)");
            return hex::AskFile(parent, r).path;
        };
        h.inputQuery = [](QWidget* parent, const QString& caption, const QString& prompt, QString& text) {
            QInputDialog dlg(parent);
            dlg.setWindowTitle(caption);
            dlg.setLabelText(prompt);
            dlg.setTextValue(text);
            dlg.setOkButtonText(U("确定"));
            dlg.setCancelButtonText(U("取消"));
            if (dlg.exec() != QDialog::Accepted) return false;
            text = dlg.textValue();
            return true;
        };
        h.pickCategory = [](QWidget* parent, const QStringList& classes, QString& chosen) {
            TFrmFenLei dlg(classes, parent);
            if (dlg.exec() != QDialog::Accepted) return false;
            chosen = dlg.ClassName;
            return true;
        };
        h.pickExportClasses = [](QWidget* parent, const QStringList& classes, QStringList& chosen) {
            TFrmExportClass dlg(parent);
            dlg.SetClasses(classes);
            if (dlg.exec() != QDialog::Accepted) return false;
            chosen = dlg.CheckedClasses();
            return true;
        };
        h.openFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
        h.exitProgram = [] { QCoreApplication::exit(0); };
        h.now = [] { return QDateTime::currentDateTime(); };
        return h;
    }();
    return hooks;
}

std::string CommentText(TFrmMain& w) {
    QString text = w.RedtPingYu->toPlainText();
    text.remove(QLatin1Char('\''));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

void SaveCase(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    if (!w.ChartValid) {
        hex::ShowMessageBox(&w, U("请先排一个正确的盘后再保存"), U("提示"), QMessageBox::Information);
        return;
    }
    if (!RecordBase) return;
    if (CaseOpen) saveStoredCase(w, CurRecord);
    else saveNewCase(w);
}

void pop_ming_paiClick(TFrmMain& w) {
    // A search or rebuild that led here may have waited through a close.
    if (w.Closing()) return;
    if (RefuseWhileLoading(w)) return;
    const int id = SelectedCaseId(w);
    if (id == -1 || !RecordBase) return;
    TRecordData rec;
    if (!RecordBase->SelectById(id, rec)) {
        // The id was handed out before another copy renumbered the cases.
        if (RecordBase->IdsChanged()) showStoreError(w);
        // Deleted by another copy since the tree was filled: said, and the
        // line goes.
        else if (RecordBase->LastCaseState() == MRecordBase::CaseState::Missing)
            forgetMissingCase(w, id);
        return;
    }
    bool saved = false;
    if (!offerComment(w, [&w, &saved] {
            SaveCase(w);
            saved = true;
        }))
        return;
    // The case just saved is the one being opened: it opens as saved.
    if (saved && CaseOpen && CurCaseId == id && !RecordBase->SelectById(id, rec)) return;

    CurRecord = rec;
    w.OpenedRecord = rec;
    w.CastMethodName = rec.cast.methodName;
    w.EdtName->setText(Q(rec.cast.name));
    w.EdtEvent->setText(Q(rec.cast.question));
    w.CboYong->setCurrentIndex(rec.cast.useGod < w.CboYong->count() ? rec.cast.useGod : 0);
    w.LedtNian->setText(QString::number(rec.cast.birthYear <= 0 ? rec.cast.birthYear - 1 : rec.cast.birthYear));
    CurRecord.cast.displayStyle = static_cast<uint8_t>(w.PanStyleIndex());

    CaseOpen = true;
    lostCase().held = false;
    CurCaseId = id;
    CurCommentPath = RecordBase->CommentPath(rec.remarkFile);
    if (CurCommentPath.empty() || !QFileInfo::exists(Q(CurCommentPath)) ||
        !chartui::LoadRtfFile(w.RedtPingYu, CurCommentPath))
        w.RedtPingYu->setPlainText(Q(rec.remarkText));
    CurCommentPath = commentFileOf(rec);

    w.ChartValid = false;
    w.MeoDec->clear();
    // The window's cast time follows the case's date.
    TakeCastTimeFromRecord(w, 0);
    if (!w.ChartEngine || !w.ChartEngine->ShowGua(CurRecord)) {
        hex::ShowMessageBox(&w, w.ChartEngine ? Q(w.ChartEngine->LastError()) : QString(), U("错误"),
                            QMessageBox::Critical);
        return;
    }
    w.ChartValid = true;
    w.RedtPingYu->document()->setModified(false);
    showSaveButton(w, true);
    w.Picture->Refresh();
    w.LayoutChart();
    w.RefreshAnalysisView();
}

void pop_ming_deleteClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    const int id = SelectedCaseId(w);
    if (id == -1) {
        hex::ShowPlainMessage(&w, U("请先选择一个案例！"));
        return;
    }
    QTreeWidgetItem* node = w.Tree->currentItem();
    const QString text = node->text(0);
    const QString shown = text.left(text.indexOf(QLatin1Char(' ')) < 0 ? text.size() : text.indexOf(QLatin1Char(' ')));
    if (!askYesNo(w, U("确定要删除“") + shown + U("”这个卦例吗？"), U("注意"), QMessageBox::Warning, true)) return;
    const bool isOpen = CaseOpen && id == CurCaseId;
    std::string file;
    if (isOpen) {
        if (!askYesNo(w, U("确定要删除当前正在查看的卦例吗？"), U("提示"), QMessageBox::Warning)) return;
        file = CurCommentPath;
    } else {
        TRecordData rec;
        if (RecordBase->SelectById(id, rec)) file = RecordBase->CommentPath(rec.remarkFile);
    }
    // The row and its comment file go together: a failed delete leaves the case whole.
    if (!RecordBase->DeleteWithComment(id, file)) {
        showStoreError(w);
        return;
    }
    delete node;
    UpdateCaseCount(w, w.ShownCaseCount - 1);
    if (isOpen) {
        w.Redt->clear();
        w.ChartValid = false;
        closeOpenCase(w);
    }
}

void TreeMouseDown(TFrmMain& w) {
    QMenu* move = w.findChild<QMenu*>(QStringLiteral("pop_ming_move"));
    if (!move) return;
    move->clear();
    QTreeWidgetItem* node = w.Tree->currentItem();
    if (!node || !node->isSelected() || w.ViewStyle != 0 || !node->parent()) return;
    const QStringList classes = storedClasses();
    QStringList texts;
    std::vector<QTreeWidgetItem*> nodes;
    CategoryNodes(w, texts, nodes);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (nodes[static_cast<size_t>(i)] == node->parent()) continue;
        // A plain caption: "&" stays a character, not an accelerator.
        QString caption = texts[i];
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = move->addAction(caption);
        a->setProperty("Tag", static_cast<int>(classes.indexOf(texts[i])));
        const QString target = texts[i];
        QObject::connect(a, &QAction::triggered, &w, [&w, target] { MoveCaseClick(w, target); });
    }
}

void MoveCaseClick(TFrmMain& w, const QString& target) {
    if (RefuseWhileLoading(w)) return;
    QTreeWidgetItem* node = w.Tree->currentItem();
    if (!node || !node->isSelected() || w.ViewStyle != 0 || !node->parent()) return;
    const int id = CaseIdOf(node);
    const QString text = node->text(0);
    TRecordData rec;
    if (!RecordBase->SelectById(id, rec)) {
        showStoreError(w);
        return;
    }
    rec.className = target.toStdString();
    if (!RecordBase->Update(id, rec)) {
        showStoreError(w);
        return;
    }
    // The open case is now in its new category: saving it must not move it back.
    if (CaseOpen && id == CurCaseId) {
        CurRecord.className = rec.className;
        w.OpenedRecord.className = rec.className;
    }
    if (QTreeWidgetItem* parent = CategoryNode(w, target, false)) {
        delete node;
        QTreeWidgetItem* moved = AddCaseNode(w, parent, text, rec.cast.sex != 0, id);
        (void)moved;
    }
}

void BtoNewGuaClick(TFrmMain& w) {
    if (!askYesNo(w, U("确定要开始建立一个新案例吗?这将清除现有评语！"), U("新建"), QMessageBox::Information)) return;
    if (!offerComment(w, [&w] { SaveCase(w); })) return;
    closeOpenCase(w);
    w.Redt->clear();
    w.RedtPingYu->setPlainText(U("输入自己的评语："));
    w.RedtPingYu->document()->setModified(false);
    if (!w.Img->size().isEmpty()) {
        QPixmap white(w.Img->size());
        white.fill(Qt::white);
        w.Img->setPixmap(white);
    }
    w.EdtName->setFocus();
    w.ChartValid = false;
    CurRecord.placeSlots = {-1, -1, -1, -1, -1};
}

void CloseOpenCase(TFrmMain& w) { closeOpenCase(w); }

void filesendClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    if (!askYesNo(w, U("执行此操作将覆盖现有的案例数据，要继续吗？"), U("注意了"), QMessageBox::Warning, true)) return;
    QString folder = CaseHooks().chooseFolder(&w, U("请选择要还原的数据位置："));
    if (folder.isEmpty()) return;
    folder = withSlash(folder);
    // A backup whose switch into the folder's own names was cut short is
    // found where it is.
    std::string backupDb, backupComments;
    MRecordBase::BackupFiles(folder.toStdString(), backupDb, backupComments);
    if (!QFileInfo(Q(backupDb)).isFile()) {
        hex::ShowPlainMessage(&w, U("没有要还原的的db数据文件！"));
        return;
    }
    if (!QFileInfo(Q(backupComments)).isDir()) {
        hex::ShowPlainMessage(&w, U("没有要还原的评语文件夹！"));
        return;
    }
    // The restore replaces the cases: an edited comment can only reach its
    // case before.
    if (!offerComment(w, [&w] { SaveCase(w); })) return;
    // Restore checks the backup before it replaces anything; emptying the
    // store first would lose the data to a backup it then refuses.
    bool restored = false;
    {
        StoreProgress progress(&w, U("还原案例数据"));
        restored = RecordBase->Restore(folder.toStdString(), &progress);
    }
    if (!restored) {
        showStoreError(w);
        return;
    }
    hex::ShowPlainMessage(&w, U("成功还原，请重新打开软件！"));
    // The open case is gone with the data it came from.
    closeOpenCase(w);
    closeAndEnd(w);
}

void fileImportClick(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    QString folder = CaseHooks().chooseFolder(&w, U("请选择备份位置："));
    if (folder.isEmpty()) return;
    const QString chosen = folder;
    folder = withSlash(folder) + U("Brennic六爻_备份_") + timeStamp(CaseHooks().now());
    if (QFileInfo::exists(folder)) {
        hex::ShowPlainMessage(&w, U("当前时间的文件夹已经存在，请稍后再备份！"));
        return;
    }
    if (!QDir().mkpath(folder) && !hex::FolderWritable(chosen.toStdString())) {
        hex::ShowPlainMessage(&w, Q(hex::FolderNotWritable(QDir::toNativeSeparators(chosen).toStdString(), "没有备份！")));
        return;
    }
    folder = withSlash(folder);
    bool saved = false;
    {
        StoreProgress progress(&w, U("备份案例数据"));
        saved = RecordBase->Backup(folder.toStdString(), &progress);
    }
    if (saved) {
        hex::ShowPlainMessage(&w, U("成功备份，已保存到") + folder + U("目录下"));
        return;
    }
    // The folder was made for this backup: nothing of it is worth keeping.
    QDir(folder).removeRecursively();
    showStoreError(w);
}

void N14Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    if (!askYesNo(w, U("确定要删除所有案例吗？"), U("删除所有案例"), QMessageBox::Warning, true)) return;
    QString code;
    for (int i = 0; i < 4; ++i) code += QString::number(AppRandom().Next15() % 10);
    QString typed;
    // The code stands in the text too: a narrow dialog may cut its title short.
    if (!CaseHooks().inputQuery(&w, U("删除码：") + code + U(" "), U("删除码：%1\n请输入删除码：").arg(code), typed))
        return;
    if (typed != code) {
        hex::ShowPlainMessage(&w, U("删除码错误，无法删除！"));
        return;
    }
    // Removing many thousand comment files takes a while: the window answers
    // meanwhile and shows how far it is.
    bool deleted = false;
    {
        StoreProgress progress(&w, U("删除案例数据"));
        TFrmMain::RunOffGuiThread([&](const std::atomic<bool>&) { deleted = RecordBase->DeleteAllData(&progress); });
    }
    if (!deleted) {
        showStoreError(w);
        return;
    }
    hex::ShowPlainMessage(&w, U("成功删除所有记录，请重新打开软件！"));
    closeOpenCase(w);
    closeAndEnd(w);
}

void N30Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    if (RecordBase->GetPrimaryId() < kCompactMinimum) {
        hex::ShowPlainMessage(&w, U("案例数据过少，无需整理！"));
        return;
    }
    if (!askYesNo(w,
                  U("只有数据库案例较多，并且经过频繁删除、改名等操作，才需要整理数据。确定要整理吗？"),
                  U("整理数据"), QMessageBox::Warning, true))
        return;
    // Compaction renumbers the cases: an edited comment can only reach its
    // case before.
    if (!offerComment(w, [&w] { SaveCase(w); })) return;
    int n = 0;
    {
        StoreProgress progress(&w, U("整理数据"));
        n = RecordBase->Compact(&progress);
    }
    if (n < 1) showStoreError(w);
    else hex::ShowPlainMessage(&w, U(" %1 个案例已经整理出来！").arg(n));
    closeOpenCase(w);
    closeAndEnd(w);
}

void db1Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    const QString file = CaseHooks().chooseImportFile(&w);
    if (file.isEmpty()) return;
    if (!QFileInfo(file).isFile()) {
        hex::ShowPlainMessage(&w, U("不存在这个数据库文件，无法导入！"));
        return;
    }
    RecordBase->lastError.clear();
    int n = 0;
    {
        StoreProgress progress(&w, U("添加db文件"));
        n = RecordBase->ImportDatabase(file.toStdString(), &progress);
    }
    if (n >= 1) {
        // The store names the rows it could not read.
        const QString skipped = RecordBase->lastError.empty() ? QString() : Q(RecordBase->lastError) + QStringLiteral("\r\n");
        hex::ShowPlainMessage(&w, skipped + U("共导入 %1 个案例！").arg(n) + U("请重启软件！"));
        closeAndEnd(w);
        return;
    }
    if (RecordBase->lastError.empty()) hex::ShowPlainMessage(&w, U("这个数据库文件中没有可以导入的案例！"));
    else showStoreError(w);
}

void db2Click(TFrmMain& w) {
    if (RefuseWhileLoading(w)) return;
    const QStringList classes = storedClasses();
    QStringList chosen;
    if (!CaseHooks().pickExportClasses(&w, classes, chosen)) return;
    const bool all = chosen.size() == classes.size();
    QString folder = CaseHooks().chooseFolder(&w, U("请选择存放位置："));
    if (folder.isEmpty()) return;
    folder = withSlash(folder);
    const QString file = folder + U("Brennic六爻_") + timeStamp(CaseHooks().now()) + QStringLiteral(".db");
    if (QFileInfo::exists(file)) {
        hex::ShowPlainMessage(&w, U("当前时间的数据库文件已经存在，请稍后再导出！"));
        return;
    }
    std::vector<std::string> cats;
    for (const QString& c : chosen) cats.push_back(c.toStdString());
    RecordBase->lastError.clear();
    int n = 0;
    bool stopped = false;
    {
        StoreProgress progress(&w, U("导出db文件"), U("是否停止导出案例？"), U("请等待导出完毕！"));
        n = RecordBase->ExportDatabase(file.toStdString(), cats, all, &progress);
        stopped = progress.StopRequested();
    }
    if (stopped) {
        // Stopped half-way: no file that looks like a whole export stays behind.
        for (const char* extra : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(extra));
        return;
    }
    if (n < 1) {
        // The store's reason where it has one (a folder that cannot be
        // written is not mended by a restart).
        if (!RecordBase->lastError.empty()) showStoreError(w);
        else hex::ShowPlainMessage(&w, U("没有可以导出的案例，或者无法创建导出数据库，导出失败，请重启软件再次试试！"));
        return;
    }
    if (hex::ShowMessageBox(&w, U(" %1 个案例文件已经保存到：%2，要打开所在文件夹吗？").arg(n).arg(file), U("打开文件夹"),
                            QMessageBox::Information, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
        !CaseHooks().openFolder(folder))
        hex::ShowPlainMessage(&w, U("无法打开所在文件夹：这个桌面没有可以显示文件夹的程序。\r\n导出的文件在：") +
                                      QDir::toNativeSeparators(file));
}

void InstallCaseCommands(TFrmMain& w) {
    CaseOpen = false;
    CurCaseId = 0;
    CurCommentPath.clear();
    // Nothing has been read from the store yet.
    w.OpenedRecord.className.clear();
    w.OpenedRecord.remarkText.clear();
    w.OpenedRecord.remarkFile.clear();
    InstallCaseTree(w);

    auto bind = [&w](const char* name, void (*fn)(TFrmMain&)) {
        if (QAction* a = w.Action(QString::fromLatin1(name))) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, &w, [&w, fn] {
                fn(w);
                carryOutHeldClose(w);
            });
        }
    };
    bind("mnuF_save", SaveCase);
    bind("filesend", filesendClick);
    bind("fileImport", fileImportClick);
    bind("N14", N14Click);
    bind("N30", N30Click);
    bind("db1", db1Click);
    bind("db2", db2Click);
    bind("pop_ming_pai", pop_ming_paiClick);
    bind("pop_ming_delete", pop_ming_deleteClick);
    if (w.MnuImportExport) w.MnuImportExport->menuAction()->setEnabled(true);
    w.SbtoSave->setEnabled(true);
    QObject::connect(w.SbtoSave, &QToolButton::clicked, &w, [&w] { SaveCase(w); });
    w.BtoNewGua->setEnabled(true);
    QObject::connect(w.BtoNewGua, &QPushButton::clicked, &w, [&w] { BtoNewGuaClick(w); });
    QObject::connect(w.Tree, &QTreeWidget::itemDoubleClicked, &w, [&w](QTreeWidgetItem* node) {
        if (CaseIdOf(node) != -1) pop_ming_paiClick(w);
    });
    QObject::connect(w.PopGuaLi, &QMenu::aboutToShow, &w, [&w] { TreeMouseDown(w); });
    showSaveButton(w, false);

    // A cast leaves the comment in the editor; a cast shown as a new case
    // replaces it.
    w.OfferCommentSave = [&w](bool replaces) {
        return offerComment(w, [&w] { saveCommentBeforeCast(w); }, !replaces);
    };
    // An editor saved or given other text holds no lost comment any more.
    QObject::connect(w.RedtPingYu->document(), &QTextDocument::modificationChanged, &w, [](bool modified) {
        if (!modified) lostCase().held = false;
    });

    w.AddStartupStep(TFrmMain::kStartCaseStore, [&w] {
        // Nothing on the first frame reads the store; the tree that does
        // fills after it, in the order the steps gave.
        w.AfterFirstPaint([&w] {
            if (!RecordBase) return;
            if (RecordBase->Open(hex::AppPath("dat/Hexlore.db"), true) != 0)
                hex::ShowPlainMessage(&w, Q(RecordBase->lastError));
            // The comment folder belongs to the store: backups copy it before any comment was saved.
            std::error_code ec;
            std::filesystem::create_directories(RecordBase->CommentFolder(), ec);
        });
    });
    w.AddCloseQuery(TFrmMain::kCloseStoreWork, [&w] {
        StoreRun& run = storeRun();
        if (!run.progress) return true;
        // The store is in the middle of its work, further down this very
        // call: the close steps cannot run now. An operation that can stop
        // stops at its next case; the close is carried out (with its own
        // questions) once the command has ended.
        StoreProgress& p = *run.progress;
        if (p.Stoppable() && !p.StopRequested()) {
            if (hex::ShowMessageBox(&w, p.StopQuestion(), p.Title(), QMessageBox::Warning,
                                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                hex::ShowPlainMessage(&w, p.WaitText());
                return false;
            }
            p.RequestStop();
        }
        run.closeAfter = true;
        return false;
    });
    w.AddCloseCheck(TFrmMain::kCloseComment, [&w] { return offerComment(w, [&w] { SaveCase(w); }); });
}
