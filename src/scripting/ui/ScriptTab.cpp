#include "scripting/ui/ScriptTab.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"
#include "scripting/ui/FrmScriptEdit.h"
#include "scripting/ui/ScriptCommands.h"
#include "scripting/ui/ScriptWorker.h"
#include "ui/Colours.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kNewScriptText = "-- 编写你的脚本\r\n";
// A script that has not stopped this long after "取消" is busy inside one
// long call; the user is told so.
constexpr qint64 kStopAnswerMs = 1000;
// How long closing the window waits for a stopping script.
constexpr int kCloseWaitMs = 1000;

void Plain(QWidget* parent, const QString& text) { hex::ShowPlainMessage(parent, text); }

// The output box holds at most this many characters of a run's output: a
// text box with tens of millions of characters takes minutes to lay out and
// is of no use to read. The rest is counted in a note.
constexpr qsizetype kShownChars = 1000000;
// Lines longer than this are shown in parts of this length: a text box lays
// out one line at once, and a line of a million characters alone would keep
// the window still for seconds.
constexpr qsizetype kLineChars = 1000;
// Characters put into the box between two turns of the event loop.
constexpr qsizetype kPieceChars = 20000;
// A failed script's message box shows at most this many characters of the
// error, in lines of at most kBoxLineChars: a message box lays its text out
// at once (a script's error of a million characters kept the window still
// for a quarter of a minute), and one line longer than the screen is of no
// use to read. A longer error goes whole into the output box.
constexpr size_t kBoxChars = 600;
constexpr qsizetype kBoxLineChars = 80;

// The output box keeps room for its lines: a large interface font widens
// the list and the main window's other panels, and a small screen then left
// the box a few characters a line. Beside the list it keeps at least two
// fifths of the tab's width; where three fifths would not hold
// kLeastLineChars characters, the list goes above it and the box takes the
// tab's whole width. A name the list cuts off shows whole as its tool tip.
constexpr int kLeastLineChars = 12;

class OutputShare : public QObject {
public:
    OutputShare(QSplitter* split, QWidget* output) : QObject(split), split_(split), output_(output) {
        split->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == split_ && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)) keepShare();
        return false;
    }

private:
    void keepShare() {
        QList<int> sizes = split_->sizes();
        const int i = split_->indexOf(output_);
        if (i < 0 || sizes.size() != 2) return;
        const int glyph = std::max(1, output_->fontMetrics().horizontalAdvance(QString::fromUtf8("国")));
        const Qt::Orientation fits =
            split_->width() * 3 >= kLeastLineChars * glyph * 5 ? Qt::Horizontal : Qt::Vertical;
        if (split_->orientation() != fits) {
            split_->setOrientation(fits);
            const int whole = (fits == Qt::Horizontal ? split_->width() : split_->height()) - split_->handleWidth();
            sizes[1 - i] = whole / 3;
            sizes[i] = whole - whole / 3;
            split_->setSizes(sizes);
            return;
        }
        if (fits == Qt::Vertical) return;
        const int total = sizes[0] + sizes[1];
        const int least = total * 2 / 5;
        if (total <= 0 || sizes[i] >= least) return;
        sizes[i] = least;
        sizes[1 - i] = total - least;
        split_->setSizes(sizes);
    }
    QSplitter* split_;
    QWidget* output_;
};

}  // namespace

// A run's output as the box shows it, made ready on the script thread.
struct ShownOutput {
    QString text;                        // "\n" line breaks, long lines in parts
    std::vector<std::pair<qsizetype, qsizetype>> red;  // banners: start, end
    std::vector<qsizetype> breaks;       // the line breaks put into long lines
    qint64 shown = 0;                    // characters of the output in `text`
    qint64 leftOut = 0;                  // characters of the output not in `text`
};

namespace {

// The output's characters as the box counts them (UTF-16 units, "\r\n" as
// one), and the byte where the first `limit` of them end.
qint64 CountShown(const std::string& s, qint64 limit, size_t& cut) {
    qint64 n = 0;
    cut = s.size();
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) == 0x80 || (b == '\n' && i > 0 && s[i - 1] == '\r')) continue;
        if (n == limit) cut = i;
        n += b >= 0xF0 ? 2 : 1;
        if (n > limit && cut == s.size()) cut = i;  // a pair that would straddle the limit
    }
    return n;
}

ShownOutput PrepareOutput(const std::string& collected) {
    ShownOutput out;
    size_t cut = 0;
    const qint64 total = CountShown(collected, kShownChars, cut);
    QString all = QString::fromUtf8(collected.data(), static_cast<qsizetype>(cut));
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    all.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.shown = all.size();
    out.leftOut = std::max<qint64>(0, total - all.size());

    // Every banner "***-...-***", searched from the start of the text.
    std::vector<std::pair<qsizetype, qsizetype>> banners;
    for (qsizetype from = 0;;) {
        const qsizetype a = all.indexOf(QStringLiteral("***-"), from);
        if (a < 0) break;
        const qsizetype b = all.indexOf(QStringLiteral("-***"), a);
        if (b < 0 || b < a) break;
        banners.emplace_back(a, b + 4);
        from = b + 3;
    }
    // Long lines in parts; the banners move with the breaks put in before them.
    out.text.reserve(all.size() + all.size() / kLineChars + 1);
    std::vector<qsizetype> breaks;  // positions in `all` that get a break before them
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar ch = all.at(i);
        if (ch == QLatin1Char('\n')) {
            lineStart = i + 1;
        } else if (i - lineStart >= kLineChars && !ch.isLowSurrogate()) {
            out.breaks.push_back(out.text.size());
            out.text.append(QLatin1Char('\n'));
            breaks.push_back(i);
            lineStart = i;
        }
        out.text.append(ch);
    }
    const auto moved = [&breaks](qsizetype pos) {
        return pos + (std::upper_bound(breaks.begin(), breaks.end(), pos) - breaks.begin());
    };
    for (const auto& [a, b] : banners) out.red.emplace_back(moved(a), moved(b - 1) + 1);
    return out;
}

// The head of a failed script's message for the message box, never cut
// inside a character; `cut` tells whether anything was left out.
QString BoxHead(const std::string& message, bool& cut) {
    const std::string head = hex::cutToChars(message, kBoxChars);
    cut = head.size() < message.size();
    const QString text = QString::fromStdString(head);
    QString out;
    out.reserve(text.size() + text.size() / kBoxLineChars + 1);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\n')) {
            lineStart = i + 1;
        } else if (i - lineStart >= kBoxLineChars && !ch.isLowSurrogate()) {
            out.append(QLatin1Char('\n'));
            lineStart = i;
        }
        out.append(ch);
    }
    return out;
}

}  // namespace

TScriptTab::TScriptTab(TFrmMain& w) : QObject(&w), w_(w) {
    setObjectName(QStringLiteral("ScriptTab"));
    QWidget* tab = w.TabScript;
    auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
    if (!layout) layout = new QVBoxLayout(tab);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 0);
    ToolButton1 = new QToolButton(tab);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolButton1->setText(U("开始解释"));
    ToolButton1->setToolTip(U("运行"));
    ToolButton1->setIcon(tab->style()->standardIcon(QStyle::SP_MediaPlay));
    ToolButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolButton1->setAutoRaise(true);
    bar->addWidget(ToolButton1);
    bar->addStretch(1);
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, tab);
    split->setObjectName(QStringLiteral("SplitterScript"));
    ListScript = new QTreeWidget(split);
    ListScript->setObjectName(QStringLiteral("ListScript"));
    ListScript->setColumnCount(2);
    ListScript->setHeaderLabels({U("脚本"), U("ID")});
    ListScript->setRootIsDecorated(false);
    ListScript->setSelectionMode(QAbstractItemView::SingleSelection);
    ListScript->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Fitting the column measures its caption in a bold face, a face of its
    // own to load; the page is not the one shown first, so that waits (until
    // the interface font is applied, too). Qt's least width of a column is the
    // widest glyph of the font, several Chinese characters wide at a large
    // interface font, which the ID column would take from the names: one
    // character is enough.
    w.AfterFirstPaint([this] {
        QHeaderView* header = ListScript->header();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(U("国")) + 2 * margin);
        header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    });
    ListScript->header()->setStretchLastSection(false);
    RedtParser = new QTextEdit(split);
    RedtParser->setObjectName(QStringLiteral("RedtParser"));
    RedtParser->setAcceptRichText(true);
    QFont outFont(U("宋体"));
    outFont.setPointSize(12);
    RedtParser->setFont(outFont);
    split->addWidget(ListScript);
    split->addWidget(RedtParser);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 780});
    new OutputShare(split, RedtParser);
    layout->addWidget(split, 1);

    PanProcess = new QWidget(tab);
    PanProcess->setObjectName(QStringLiteral("PanProcess"));
    auto* column = new QVBoxLayout(PanProcess);
    column->setContentsMargins(4, 2, 4, 4);
    auto* pan = new QHBoxLayout;
    ProgScript = new QProgressBar(PanProcess);
    ProgScript->setObjectName(QStringLiteral("ProgScript"));
    ProgScript->setFormat(U("%v/%m"));
    BtoProCan = new QPushButton(U("取消"), PanProcess);
    BtoProCan->setObjectName(QStringLiteral("BtoProCan"));
    pan->addWidget(ProgScript, 1);
    pan->addWidget(BtoProCan);
    column->addLayout(pan);
    // Red by its palette, not by a style sheet of its own: under a skin such
    // a sheet would give the label the application's font instead of the
    // panel's; a skin gives it the text colour of its labels.
    LabStop = new QLabel(U("脚本正在做一次很长的运算，停不下来。"
                           "可以等它做完，也可以关闭程序（设置和注释照常保存）。"),
                         PanProcess);
    LabStop->setObjectName(QStringLiteral("LabStop"));
    hex::SetTextColour(LabStop, QColor(0xB0, 0, 0));
    LabStop->setWordWrap(true);
    LabStop->hide();
    column->addWidget(LabStop);
    PanProcess->hide();
    layout->addWidget(PanProcess);

    // The list's popup.
    const std::pair<const char*, const char*> items[] = {
        {"MenuItem43", "新建"},         {"MenuItem44", "编辑"},     {"MenuItem45", "调用《记事本》编辑"},
        {nullptr, nullptr},             {"MenuItem47", "修改名称"}, {"MenuItem48", "删除脚本"},
        {nullptr, nullptr},             {"MenuItem50", "导入脚本文件"},
    };
    void (TScriptTab::*const handlers[])() = {&TScriptTab::MenuItem43Click, &TScriptTab::MenuItem44Click,
                                               &TScriptTab::MenuItem45Click, nullptr,
                                               &TScriptTab::MenuItem47Click, &TScriptTab::MenuItem48Click,
                                               nullptr,                      &TScriptTab::MenuItem50Click};
    for (size_t i = 0; i < std::size(items); ++i) {
        if (!items[i].first) {
            w.PMenuScript->addSeparator();
            continue;
        }
        QAction* a = w.PMenuScript->addAction(U(items[i].second));
        a->setObjectName(QString::fromLatin1(items[i].first));
        connect(a, &QAction::triggered, this, handlers[i]);
    }
    TFrmMain::AttachPopup(ListScript, w.PMenuScript);
    // The text commands of PEdtScript act on the box named RedtParser.
    TFrmMain::AttachPopup(RedtParser, w.PEdtScript, [this] { return RedtParser->createStandardContextMenu(); });

    connect(ListScript, &QTreeWidget::itemDoubleClicked, this, [this] { MenuItem44Click(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { RunScripts(); });
    connect(BtoProCan, &QPushButton::clicked, this, &TScriptTab::BtoProCanClick);
}

MScriptManage& TScriptTab::list() {
    MScriptManage* scripts = ScriptManage;
    if (!scripts) {
        if (!own_) own_ = std::make_unique<MScriptManage>();
        scripts = own_.get();
    }
    // Commands can come before the start-up listing opened the list.
    if (!scripts->IsOpen()) scripts->Open(hex::AppPath("script/"));
    QDir().mkpath(QString::fromStdString(hex::AppPath("script")));
    return *scripts;
}

std::string TScriptTab::ScriptPath(const QString& name) const {
    return hex::AppPath("script/") + name.toStdString() + ".lua";
}

QTreeWidgetItem* TScriptTab::addRow(const QString& name, int slot) {
    auto* row = new QTreeWidgetItem(ListScript, {name, QString::number(slot)});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    // A long name cut off by a narrow list shows whole when pointed at.
    row->setToolTip(0, name);
    return row;
}

void TScriptTab::ShowList(const std::vector<TScriptItem>& items) {
    ListScript->clear();
    for (const TScriptItem& it : items) addRow(Q(it.name), it.index);
}

void TScriptTab::reloadList(MScriptManage& scripts) {
    scripts.Refresh();
    const std::vector<TScriptItem> items = scripts.ListItems();
    // Rows keep their place (and ticks); a slot gone from the file loses its
    // row, a slot new in it gets one at the end.
    for (int i = ListScript->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = ListScript->topLevelItem(i);
        const int slot = row->text(1).toInt();
        const auto it = std::find_if(items.begin(), items.end(), [slot](const TScriptItem& x) { return x.index == slot; });
        if (it == items.end()) delete row;
        else row->setText(0, Q(it->name));
    }
    for (const TScriptItem& item : items) {
        bool shown = false;
        for (int i = 0; i < ListScript->topLevelItemCount() && !shown; ++i)
            shown = ListScript->topLevelItem(i)->text(1).toInt() == item.index;
        if (!shown) addRow(Q(item.name), item.index);
    }
}

QTreeWidgetItem* TScriptTab::Row(const QString& name) const {
    for (int i = 0; i < ListScript->topLevelItemCount(); ++i)
        if (ListScript->topLevelItem(i)->text(0) == name) return ListScript->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* TScriptTab::selectedRow() const {
    const auto sel = ListScript->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

bool TScriptTab::askName(const QString& caption, const QString& prompt, QString& name) {
    if (!AskTextBox(&w_, caption, prompt, name)) return false;
    name = Q(TrimScriptName(name.toStdString()));
    switch (CheckScriptName(name.toStdString())) {
        case ScriptNameCheck::Ok:
            return true;
        case ScriptNameCheck::BadLength:
            Plain(&w_, U("脚本名长度在1-30个汉字之间。"));
            return false;
        case ScriptNameCheck::BadCharacters:
            Plain(&w_, U("脚本名不能含有 \\ / : * ? \" < > | 和控制字符，也不能以“.”开头。"));
            return false;
        case ScriptNameCheck::OuterBlanks:
            Plain(&w_, U("脚本名的开头和结尾不能是空格。"));
            return false;
    }
    return false;
}

void TScriptTab::EditScript(const QString& name) {
    TFrmScriptEdit editor(&w_);
    editor.ScriptFile = ScriptPath(name);
    editor.setWindowTitle(U("脚本：") + name);
    editor.exec();
}

void TScriptTab::MenuItem43Click() {
    QString name = U("新的脚本");
    if (!askName(U("脚本名"), U("请输入新建的脚本名称："), name)) return;
    MScriptManage& scripts = list();
    const std::string path = ScriptPath(name);
    if (QFileInfo::exists(Q(path))) {
        // Made by another running copy, perhaps: then it is listed now.
        reloadList(scripts);
        hex::ShowMessageBox(&w_, U("已有这个脚本文件名，请另起一个名"), U("重复"), QMessageBox::Critical);
        return;
    }
    // The file first: a script is listed only once it exists.
    if (!hex::writeFileAtomic(path, kNewScriptText)) {
        Plain(&w_, U("无法建立脚本文件：") + Q(path));
        return;
    }
    const int slot = scripts.AddItem(name.toStdString());
    if (slot <= 0) {
        QFile::remove(Q(path));
        Plain(&w_, U("无法把脚本记入脚本列表：") + Q(hex::AppPath("script/script.ini")));
        return;
    }
    reloadList(scripts);
    QTreeWidgetItem* row = Row(name);
    if (!row) row = addRow(name, slot);
    ListScript->setCurrentItem(row);
    EditScript(name);
}

void TScriptTab::MenuItem44Click() {
    const QTreeWidgetItem* row = selectedRow();
    if (!row) {
        Plain(&w_, U("请先选择一个脚本！"));
        return;
    }
    if (!QFileInfo::exists(Q(ScriptPath(row->text(0))))) {
        hex::ShowMessageBox(&w_, U("找不到这个脚本，请重新启动软件。"), U("文件丢失"), QMessageBox::Critical);
        return;
    }
    EditScript(row->text(0));
}

void TScriptTab::MenuItem45Click() {
    const QTreeWidgetItem* row = selectedRow();
    if (!row) {
        Plain(&w_, U("请先选择一个脚本！"));
        return;
    }
    const QString path = Q(ScriptPath(row->text(0)));
    if (!QFileInfo::exists(path)) {
        hex::ShowMessageBox(&w_, U("脚本文件丢失，请重新启动软件"), U("找不到脚本"), QMessageBox::Critical);
        return;
    }
    // The desktop's editor for the file; no shell, no waiting.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Plain(&w_, U("你的电脑中没有找到文本编辑器！"));
}

void TScriptTab::MenuItem47Click() {
    QTreeWidgetItem* row = selectedRow();
    if (!row) {
        Plain(&w_, U("请先选择一个脚本！"));
        return;
    }
    QString name = row->text(0);
    if (!askName(U("新脚本名"), U("请输入新的脚本名称："), name)) return;
    MScriptManage& scripts = list();
    const std::string newPath = ScriptPath(name);
    // Its own name counts as taken too: the user is told rather than left
    // wondering whether anything happened.
    if (QFileInfo::exists(Q(newPath))) {
        hex::ShowMessageBox(&w_, U("已有这个脚本文件名，请另起一个名"), U("重复"), QMessageBox::Critical);
        return;
    }
    // One rename in the same folder: either the old name or the new one stays.
    std::error_code ec;
    std::filesystem::rename(ScriptPath(row->text(0)), newPath, ec);
    if (ec) {
        Plain(&w_, U("脚本改名失败：") + Q(ScriptPath(row->text(0))));
        return;
    }
    scripts.RenameItem(row->text(1).toInt(), name.toStdString());
    row->setText(0, name);
    row->setToolTip(0, name);
}

void TScriptTab::MenuItem48Click() {
    QTreeWidgetItem* row = selectedRow();
    if (!row) {
        Plain(&w_, U("请先选择一个脚本！"));
        return;
    }
    const QString name = row->text(0);
    if (hex::ShowMessageBox(&w_, U("要删除这个脚本吗？"), U("小心！"), QMessageBox::Warning,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (hex::ShowMessageBox(&w_, U("确定要删除\"") + name + U("\"这个脚本吗？"), U("注意！"), QMessageBox::Warning,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    MScriptManage& scripts = list();
    const QString path = Q(ScriptPath(name));
    // A file that stays would block the name and no longer be listed.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        Plain(&w_, U("无法删除脚本文件：") + path);
        return;
    }
    scripts.DeleteItem(row->text(1).toInt());
    delete row;
    Plain(&w_, U("已删除！"));
}

void TScriptTab::MenuItem50Click() {
    hex::FileDialogRequest request;
    request.kind = hex::FileDialogRequest::Open;
    request.caption = U("导入脚本文件");
    request.filter = U("All.lua (*.lua)");
    request.multiple = true;
    const hex::FileDialogAnswer answer = hex::AskFile(&w_, request);
    if (answer.Cancelled()) return;
    const QStringList files = answer.paths.isEmpty() ? QStringList{answer.path} : answer.paths;
    MScriptManage& scripts = list();
    QStringList failed;
    for (const QString& file : files) {
        const std::string name = scripts.ImportName(QFileInfo(file).fileName().toStdString());
        const QString target = Q(scripts.ScriptPath(name));
        if (!QFile::copy(file, target)) {
            failed << file;
            continue;
        }
        const int slot = scripts.AddItem(name);
        if (slot <= 0) {
            QFile::remove(target);
            failed << file;
            continue;
        }
        addRow(Q(name), slot);
    }
    if (!failed.isEmpty()) Plain(&w_, U("下列脚本文件没能导入：\r\n") + failed.join(QStringLiteral("\r\n")));
}

bool TScriptTab::RunScripts() {
    if (running_) return false;
    if (!w_.ChartValid || !w_.ChartEngine) {
        hex::ShowMessageBox(&w_, U("请先排一个正确的盘"), U("排盘"), QMessageBox::Information);
        return false;
    }
    std::vector<QTreeWidgetItem*> ticked;
    for (int i = 0; i < ListScript->topLevelItemCount(); ++i)
        if (ListScript->topLevelItem(i)->checkState(0) == Qt::Checked) ticked.push_back(ListScript->topLevelItem(i));
    if (ticked.empty()) {
        hex::ShowMessageBox(&w_, U("请勾选要运行的脚本"), U("请先选择"), QMessageBox::Information);
        return false;
    }
    TScriptWorker& worker = ScriptWorker(w_);
    if (worker.Busy()) return false;
    {
        CastInput cast;
        ChartData chart;
        ChartSettings settings;
        MDateRec solar, lunar;
        w_.ChartEngine->GetSnapshot(cast, chart, settings, solar, lunar);
        worker.Machine().SetChart(cast, chart, settings, solar, lunar);
    }
    std::vector<std::string> paths;
    for (QTreeWidgetItem* row : ticked) paths.push_back(ScriptPath(row->text(0)));

    // Written by the script thread; read here once `ended` is set.
    struct Outcome {
        std::atomic<int> done{0};
        std::string collected, failedPath, error;
        std::string failure;  // the failed script's message as the user reads it
        ShownOutput shown;
        bool cancelled = false;
        std::atomic<bool> ended{false};
    };
    auto outcome = std::make_shared<Outcome>();
    const bool started = worker.Start([paths, outcome](MLuaMachine& machine, const std::atomic<bool>& stop) {
        for (const std::string& path : paths) {
            if (stop) break;
            if (!machine.Run(path)) {
                outcome->failedPath = path;
                outcome->error = machine.LastError();
                break;
            }
            // The outputs together may not fit where each one did: that run
            // fails as a script out of memory would.
            try {
                outcome->collected.append(machine.GetOutput()).append("\r\n\r\n");
            } catch (const std::bad_alloc&) {
                std::string().swap(outcome->collected);
                outcome->failedPath = path;
                outcome->error = "not enough memory";
                break;
            }
            ++outcome->done;
        }
        outcome->cancelled = stop;
        // A failed script's globals go with it (a stopped one's state was
        // closed by the machine already); closing a large state takes a
        // while, so this too happens off the GUI thread.
        if (!outcome->failedPath.empty() && !outcome->cancelled) {
            machine.Reset();
            outcome->failure = "脚本文件错误：" + outcome->failedPath + "\r\n\r\n" + ExplainScriptError(outcome->error);
            // Too long for the message box: the whole goes to the output box.
            if (hex::cutToChars(outcome->failure, kBoxChars).size() < outcome->failure.size())
                outcome->shown = PrepareOutput(outcome->failure);
        }
        if (outcome->failedPath.empty() && !outcome->cancelled) {
            try {
                outcome->shown = PrepareOutput(outcome->collected);
            } catch (const std::bad_alloc&) {
                outcome->shown = ShownOutput();
                outcome->failedPath = paths.back();
                outcome->error = "not enough memory";
                machine.Reset();
            }
            std::string().swap(outcome->collected);
        }
        outcome->ended = true;
    });
    if (!started) {
        Plain(&w_, U("无法开始运行脚本（系统不能再开线程）"));
        return false;
    }

    ProgScript->setMaximum(static_cast<int>(paths.size()));
    ProgScript->setValue(0);
    LabStop->hide();
    BtoProCan->setEnabled(true);
    PanProcess->show();
    stopAsked_.invalidate();
    // While scripts run the list and the run button wait.
    running_ = true;
    ToolButton1->setEnabled(false);
    ListScript->setEnabled(false);

    QEventLoop loop;
    connect(&worker, &TScriptWorker::Finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(50);
    connect(&watch, &QTimer::timeout, this, [this, outcome, &worker] {
        ProgScript->setValue(outcome->done);
        if (stopAsked_.isValid() && stopAsked_.elapsed() >= kStopAnswerMs && !LabStop->isVisible() &&
            worker.Busy()) {
            BtoProCan->setEnabled(false);
            LabStop->show();
            PanProcess->show();
        }
    });
    watch.start();
    if (worker.Busy()) loop.exec();
    watch.stop();

    stopAsked_.invalidate();
    LabStop->hide();
    BtoProCan->setEnabled(true);
    PanProcess->hide();
    const auto done = [this] {
        running_ = false;
        ToolButton1->setEnabled(true);
        ListScript->setEnabled(true);
    };
    // Given up on when the window closed: nothing it wrote is taken.
    if (!outcome->ended) {
        showCancelled();
        done();
        return false;
    }
    ProgScript->setValue(outcome->done);
    if (!outcome->failedPath.empty() && !outcome->cancelled) {
        bool cut = false;
        QString text = BoxHead(outcome->failure, cut);
        if (cut) {
            QPointer<TScriptTab> alive(this);
            showOutput(outcome->shown);
            if (!alive) return false;
            text += U("……\r\n\r\n（错误信息太长，这里只显示了开头，全文在输出框里。）");
        }
        done();
        Plain(&w_, text);
        return false;
    }
    if (outcome->cancelled) {
        showCancelled();
        done();
        return false;
    }
    const bool shownWhole = showOutput(outcome->shown);
    done();
    return shownWhole;
}

namespace {

// The red of the banners (and of the notes on what was not shown): it reads
// on the light boxes and on the dark one alike.
const QColor kBannerRed(255, 0, 0);

// The text takes the box's own text colour: the box is black on white
// unskinned, and each skin gives it a colour that reads on its background
// (and gives it again when the skin changes after the run).
QTextCharFormat OutputFormat(const QTextEdit* box) {
    QTextCharFormat format;
    format.setFontPointSize(std::max(1, box->font().pointSize() - 2));
    format.clearForeground();
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    return format;
}

}  // namespace

void TScriptTab::showCancelled() {
    RedtParser->clear();
    const QTextCharFormat format = OutputFormat(RedtParser);
    RedtParser->setCurrentCharFormat(format);
    QTextCursor(RedtParser->document()).insertText(U("解释程序被手工中断了！"), format);
}

bool TScriptTab::showOutput(const ShownOutput& out) {
    RedtParser->clear();
    const QTextCharFormat format = OutputFormat(RedtParser);
    RedtParser->setCurrentCharFormat(format);
    QTextCharFormat red;
    red.setForeground(kBannerRed);
    QTextDocument* doc = RedtParser->document();
    // No undo steps for a million characters.
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);

    const qsizetype size = out.text.size();
    const bool inPieces = size > kPieceChars;
    const int scriptsRun = ProgScript->value(), scripts = ProgScript->maximum();
    if (inPieces) {
        ProgScript->setFormat(U("正在显示输出 %p%"));
        ProgScript->setMaximum(100);
        ProgScript->setValue(0);
        PanProcess->show();
    }
    QPointer<TScriptTab> alive(this);
    showing_ = true;
    stopShowing_ = false;
    qsizetype pos = 0;
    size_t banner = 0;
    while (pos < size && !stopShowing_) {
        const qsizetype end = std::min(size, pos + kPieceChars);
        cursor.insertText(out.text.mid(pos, end - pos), format);
        // The banners in this piece in red; one that goes on into the next
        // piece is finished with it.
        while (banner < out.red.size() && out.red[banner].first < end) {
            const auto [a, b] = out.red[banner];
            QTextCursor mark(doc);
            mark.setPosition(static_cast<int>(std::max(a, pos)));
            mark.setPosition(static_cast<int>(std::min(b, end)), QTextCursor::KeepAnchor);
            mark.mergeCharFormat(red);
            if (b > end) break;
            ++banner;
        }
        pos = end;
        if (inPieces) {
            ProgScript->setValue(static_cast<int>(pos * 100 / size));
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (!alive) return false;
        }
    }
    showing_ = false;
    // The output's characters not shown (the breaks put in are not its own).
    const qint64 breaksLeft = out.breaks.end() - std::lower_bound(out.breaks.begin(), out.breaks.end(), pos);
    const qint64 notShown = (size - pos - breaksLeft) + out.leftOut;
    if (notShown > 0) {
        QTextCharFormat note = format;
        note.setForeground(kBannerRed);
        const QString text = pos < size
            ? U("\n……显示被手工中断了，后面的 %1 个字没有显示。").arg(notShown)
            : U("\n……输出太长，这里只显示了前 %1 个字，后面的 %2 个字没有显示。").arg(out.shown).arg(notShown);
        cursor.insertText(text, note);
    }
    doc->setUndoRedoEnabled(true);
    if (inPieces) {
        PanProcess->hide();
        ProgScript->setFormat(U("%v/%m"));
        ProgScript->setMaximum(scripts);
        ProgScript->setValue(scriptsRun);
    }
    RedtParser->setTextCursor(QTextCursor(doc));
    return pos == size;
}

void TScriptTab::BtoProCanClick() {
    if (showing_) {
        stopShowing_ = true;
        return;
    }
    ScriptWorker(w_).Stop();
    PanProcess->hide();
    if (running_) stopAsked_.start();
}

TScriptTab* ScriptTab(TFrmMain& w) {
    return w.findChild<TScriptTab*>(QStringLiteral("ScriptTab"), Qt::FindDirectChildrenOnly);
}

void InstallScriptTab(TFrmMain& w) {
    if (ScriptTab(w)) return;
    auto* tab = new TScriptTab(w);
    SetScriptListView(w, [tab](const std::vector<TScriptItem>& items) { tab->ShowList(items); });
    // A script still running when the window closes is stopped; one that is
    // inside a long call and does not stop is given up on, so the window
    // still closes (the settings and the comment are saved before this).
    w.AddCloseStep(TFrmMain::kCloseLists, [&w, tab] {
        tab->StopShowing();
        TScriptWorker& worker = ScriptWorker(w);
        if (!worker.Busy()) return;
        worker.Stop();
        if (!worker.Wait(kCloseWaitMs)) worker.Abandon();
    });
}
