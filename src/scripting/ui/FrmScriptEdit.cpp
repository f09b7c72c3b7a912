/*
 * A two-page dialog edits one script and shows the function reference. The first page holds a
 * plain-text editor with save, font and look-up buttons and a caret label; the second holds the
 * function list with its name filter beside the read-only reference. FormShow runs on each
 * programmatic show and reads ScriptFile, so ScriptFile must name the script before the window is
 * shown; it also loads the editor font from dat/edit.ini, keeps the file's bytes as read and
 * refills the list and the reference. SaveScript compares those bytes with the disk before
 * writing, and done asks to save changed text and stays open when the save is declined or fails.
 */
#include "scripting/ui/FrmScriptEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FrmMain.h"
#include "chart/DrawSurface.h"
#include "chart/ui/RtfTextDocument.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"
#include "scripting/ScriptFunctions.h"
#include "scripting/ScriptReference.h"
#include "ui/MessageBox.h"
#include "ui/UserDialogs.h"
#include "ui/WindowPlacement.h"
#include "ui/Colours.h"

namespace {

// Turns a UTF-8 literal into a QString; the Chinese texts here are written as UTF-8.
QString U(const char* s) { return QString::fromUtf8(s); }

// Section of dat/edit.ini holding the editor font's name, size, colour and style.
constexpr const char* kSection = "edit";

// The function list's rows are as high as the reference asks: 1.2 times the
// height of the list's font.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Row height in pixels, set by LoadReference; 0 keeps the style's own height.
    int height = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (height > 0) s.setHeight(height);
        return s;
    }

protected:
    // A found name's blue is matched to the list's background as it is
    // drawn, a dark desktop's or a skin's as well as the white of a light one.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call has already put the item's foreground brush, markItem's blue for a ticked
        // name, into the palette's Text colour, so the readable colour is chosen after it.
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, hex::ReadableOn(option->palette.color(QPalette::Text),
                                                                 option->palette.color(QPalette::Base)));
    }
};

// A flat tool button with its text beside a standard icon of the window's style; the object name
// lets it be found by name.
QToolButton* ToolButton(QWidget* parent, const char* name, const char* text, const char* hint,
                        QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(U(text));
    b->setToolTip(U(hint));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// The editor's text with the line breaks scripts are kept with.
// The file's bytes as they are on disk ("" when it cannot be read).
QByteArray fileBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    // An unreadable file and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each line feed gets a carriage return before it, and a missing final break is added: "a\nb"
// becomes "a\r\nb\r\n", while empty text stays empty.
std::string ScriptBytes(const QString& text) {
    std::string s = text.toStdString();
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (char ch : s) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out;
}

}  // namespace

// ---- the find box ---------------------------------------------------------------

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    // The box is built once and only hidden, so its text and ticks remain for the next search; its
    // find button raises the Find signal, which the editor handles.
    setObjectName(QStringLiteral("DlgFind"));
    setWindowTitle(U("查找"));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(U("查找内容(&N)："), this);
    EdtFind = new QLineEdit(this);
    EdtFind->setObjectName(QStringLiteral("EdtFind"));
    label->setBuddy(EdtFind);
    ChkWholeWord = new QCheckBox(U("全字匹配(&W)"), this);
    ChkWholeWord->setObjectName(QStringLiteral("ChkWholeWord"));
    ChkMatchCase = new QCheckBox(U("区分大小写(&C)"), this);
    ChkMatchCase->setObjectName(QStringLiteral("ChkMatchCase"));
    BtnFind = new QPushButton(U("查找下一个(&F)"), this);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setDefault(true);
    auto* cancel = new QPushButton(U("取消"), this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(EdtFind, 0, 1);
    grid->addWidget(BtnFind, 0, 2);
    grid->addWidget(ChkWholeWord, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(ChkMatchCase, 2, 0, 1, 2);
    connect(BtnFind, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

// ---- the editor ---------------------------------------------------------------------

TFrmScriptEdit::TFrmScriptEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmScriptEdit"));
    // The editor stays above other windows and can be maximised; the context-help button is
    // removed.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(1000, 800);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    // Page one: tool bar, the script, the caret position.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* editLayout = new QVBoxLayout(TabSheet1);
    editLayout->setContentsMargins(2, 2, 2, 0);
    editLayout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    ToolButton1 = ToolButton(TabSheet1, "ToolButton1", "保存", "保存", QStyle::SP_DialogSaveButton);
    ToolButton2 = ToolButton(TabSheet1, "ToolButton2", "字体", "设置字体", QStyle::SP_FileDialogDetailedView);
    ToolButton4 = ToolButton(TabSheet1, "ToolButton4", "函数说明", "函数说明", QStyle::SP_DialogHelpButton);
    bar->addWidget(ToolButton1);
    bar->addWidget(ToolButton2);
    bar->addWidget(ToolButton4);
    bar->addStretch(1);
    editLayout->addLayout(bar);
    Memo1 = new QPlainTextEdit(TabSheet1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Without wrapping, each shown row is one line of the file, as the caret label counts them.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    editLayout->addWidget(Memo1, 1);
    StatusBar1 = new QStatusBar(TabSheet1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    auto* caret = new QLabel(StatusBar1);
    caret->setObjectName(QStringLiteral("LblCaret"));
    caret->setMinimumWidth(200);
    StatusBar1->addWidget(caret);
    editLayout->addWidget(StatusBar1);
    PageControl1->addTab(TabSheet1, U("脚本编辑"));

    // Page two: the function list with its filter, the reference.
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* funLayout = new QHBoxLayout(TabSheet2);
    funLayout->setContentsMargins(2, 2, 2, 2);
    auto* split = new QSplitter(Qt::Horizontal, TabSheet2);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    LblName = new QLabel(U("函数名"), left);
    LblName->setObjectName(QStringLiteral("LblName"));
    EdtName = new QLineEdit(left);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setToolTip(U("回车查找"));
    EdtName->setPlaceholderText(U("回车查找"));
    LblName->setBuddy(EdtName);
    filterRow->addWidget(LblName);
    filterRow->addWidget(EdtName, 1);
    leftLayout->addLayout(filterRow);
    ChkFun = new QListWidget(left);
    ChkFun->setObjectName(QStringLiteral("ChkFun"));
    // The list owns the delegate; LoadReference casts the list's delegate back to
    // RowHeightDelegate, so no other delegate may replace it.
    ChkFun->setItemDelegate(new RowHeightDelegate(ChkFun));
    leftLayout->addWidget(ChkFun, 1);
    Redt = new QTextEdit(split);
    Redt->setObjectName(QStringLiteral("Redt"));
    Redt->setReadOnly(true);
    // Keyboard caret and selection stay usable in the read-only reference.
    Redt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    split->addWidget(left);
    split->addWidget(Redt);
    // When the window grows, the reference takes the extra width and the list keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({260, 700});
    funLayout->addWidget(split);
    PageControl1->addTab(TabSheet2, U("解释语言"));

    pMenuEdt = new QMenu(this);
    pMenuEdt->setObjectName(QStringLiteral("pMenuEdt"));
    QAction* find = pMenuEdt->addAction(U("查找"));
    find->setObjectName(QStringLiteral("N1"));
    QAction* copy = pMenuEdt->addAction(U("复制"));
    copy->setObjectName(QStringLiteral("N2"));
    QAction* all = pMenuEdt->addAction(U("全选"));
    all->setObjectName(QStringLiteral("N3"));
    // The menu on the reference opens the find box, or copies or selects all of the reference.
    TFrmMain::AttachPopup(Redt, pMenuEdt);
    connect(find, &QAction::triggered, this, &TFrmScriptEdit::ShowFindDialog);
    connect(copy, &QAction::triggered, Redt, &QTextEdit::copy);
    connect(all, &QAction::triggered, Redt, &QTextEdit::selectAll);

    connect(ToolButton1, &QToolButton::clicked, this, &TFrmScriptEdit::SaveScript);
    connect(ToolButton2, &QToolButton::clicked, this, &TFrmScriptEdit::ChooseFont);
    connect(ToolButton4, &QToolButton::clicked, this, &TFrmScriptEdit::ToolButton4Click);
    // One shortcut for the whole window: Ctrl+S saves once, wherever the focus is.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    save->setContext(Qt::WindowShortcut);
    connect(save, &QShortcut::activated, this, &TFrmScriptEdit::SaveScript);
    // Selection changes are followed too, since the label reports the selection's end.
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TFrmScriptEdit::ShowCaretPosition);
    connect(Memo1, &QPlainTextEdit::selectionChanged, this, &TFrmScriptEdit::ShowCaretPosition);
    connect(EdtName, &QLineEdit::returnPressed, this, &TFrmScriptEdit::EdtNameKeyDown);
    connect(ChkFun, &QListWidget::itemClicked, this, &TFrmScriptEdit::ChkFunClick);
    // Ticking a name, by hand or by the filter, recolours it through markItem.
    connect(ChkFun, &QListWidget::itemChanged, this, &TFrmScriptEdit::markItem);
}

TFrmScriptEdit::~TFrmScriptEdit() = default;

void TFrmScriptEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // back from minimised
    // Centred only the first time; later shows keep the place the user left it but still reload
    // the script through FormShow.
    if (!shown_) {
        shown_ = true;
        hex::CentreOnScreen(this);
    }
    FormShow();
}

void TFrmScriptEdit::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked off, so Ctrl+S counts whether or not it came from the keypad; with
    // Shift or Alt added, the key goes on to QDialog.
    if (event->key() == Qt::Key_S && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        SaveScript();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmScriptEdit::FormShow() {
    // Opened on each show and released again in done.
    EditSettings = std::make_unique<hex::IniFile>(hex::AppPath("dat/edit.ini"));
    std::string text;
    if (!hex::readTextFile(ScriptFile, text)) {
        hex::ShowPlainMessage(this, U("无法读取脚本文件：") + QString::fromStdString(ScriptFile));
        // Nothing was loaded, so nothing may be written back.
        Memo1->document()->setModified(false);
        // The reject waits until showEvent has returned, and goes through done, which finds
        // nothing modified and closes without asking.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    // The bytes as on disk, kept apart from the decoded text, are what SaveScript later compares
    // the file with.
    fileAsRead_ = fileBytes(ScriptFile);
    QString shown = QString::fromStdString(text);
    // CRLF is replaced before a lone CR, so one break stays one: "a\r\nb\rc" shows as "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo1->setPlainText(shown);
    Memo1->setFocus();
    Memo1->moveCursor(QTextCursor::Start);
    ShowCaretPosition();
    applyEditFont();
    // Cleared after loading and font setup, so only the user's own edits count as changes when
    // done asks.
    Memo1->document()->setModified(false);
    LoadReference();
}

void TFrmScriptEdit::applyEditFont() {
    if (!EditSettings) return;
    const hex::IniFile& ini = *EditSettings;
    // Defaults are 宋体 at 10 points, not bold; a stored size outside 3 to 100 falls back to 10.
    QFont f(QString::fromStdString(ini.ReadString(kSection, "name", "宋体")));
    int size = ini.ReadInteger(kSection, "size", 10);
    if (size < 3 || size > 100) size = 10;
    f.setPointSize(size);
    f.setBold(ini.ReadInteger(kSection, "style", 0) == 1);
    Memo1->setFont(f);
    // Only the low 24 bits are the colour, in the ColorRef form ChooseFont writes; the background
    // is always white.
    const uint32_t colour = static_cast<uint32_t>(ini.ReadInteger(kSection, "color", 0)) & 0xFFFFFFu;
    hex::SetColourPair(Memo1, QColor::fromRgba(ArgbFromColorRef(colour)), Qt::white);
    // Tab stops are four spaces wide in the chosen font.
    Memo1->setTabStopDistance(QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')) * 4);
}

QString TFrmScriptEdit::CaretText() const {
    const QTextCursor c = Memo1->textCursor();
    // The selection's end gives the position, so during a selection the label follows the moving
    // end; the column counts UTF-16 units from 1, so a caret after "ab" on the third line shows
    // 行=3 列=3.
    const int pos = c.selectionEnd();
    const QTextBlock block = Memo1->document()->findBlock(pos);
    return U("行=%1   列=%2").arg(block.blockNumber() + 1).arg(pos - block.position() + 1);
}

QString TFrmScriptEdit::StatusText() const {
    // Reads back what ShowCaretPosition last wrote; empty if the label cannot be found.
    const auto* label = StatusBar1->findChild<QLabel*>(QStringLiteral("LblCaret"));
    return label ? label->text() : QString();
}

void TFrmScriptEdit::ShowCaretPosition() {
    if (auto* label = StatusBar1->findChild<QLabel*>(QStringLiteral("LblCaret"))) label->setText(CaretText());
}

// Returns false when the user declines to overwrite or the write fails, which done relies on to
// keep the window open; a missing file is written without asking.
bool TFrmScriptEdit::SaveScript() {
    // Saved over by another running copy (or another editor) since this
    // window read it: that work is not replaced without asking.
    if (QFileInfo::exists(QString::fromStdString(ScriptFile)) && fileBytes(ScriptFile) != fileAsRead_ &&
        hex::ShowMessageBox(this,
                            U("脚本文件在本窗口打开之后已被修改过（可能是另一个正在运行的本软件保存的）：") +
                                QString::fromStdString(ScriptFile) +
                                U("\r\n要用本窗口的内容覆盖它吗？选“否”则不保存，可以先把本窗口的内容复制出来。"),
                            U("脚本已被修改"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return false;
    const std::string bytes = ScriptBytes(Memo1->toPlainText());
    if (!hex::writeFileAtomic(ScriptFile, bytes)) {
        hex::ShowPlainMessage(this, U("脚本保存失败，请检查文件能否写入：") + QString::fromStdString(ScriptFile));
        return false;
    }
    // The bytes just written become the file as read, so the next save does not take this window's
    // own write for another's.
    fileAsRead_ = QByteArray::fromStdString(bytes);
    Memo1->document()->setModified(false);
    hex::ShowPlainMessage(this, U("已保存！"));
    return true;
}

void TFrmScriptEdit::ChooseFont() {
    QFont font = Memo1->font();
    QColor colour = Memo1->palette().color(QPalette::Text);
    if (!hex::AskFont(this, font, &colour)) return;
    Memo1->setFont(font);
    hex::SetColourPair(Memo1, colour, Qt::white);
    // The choice applies to the editor even when no settings file is open to keep it.
    if (!EditSettings) return;
    // A font sized in pixels reports no point size, so the size actually used is read from
    // QFontInfo.
    const int size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    // Only a plain bold face is kept as bold; any other style is kept as regular.
    const bool bold = font.bold() && !font.italic() && !font.underline() && !font.strikeOut();
    EditSettings->WriteString(kSection, "name", font.family().toStdString());
    EditSettings->WriteInteger(kSection, "size", size);
    // Stored as a ColorRef value, the form applyEditFont reads back.
    EditSettings->WriteInteger(kSection, "color",
                               static_cast<int>(ColorRef(colour.red(), colour.green(), colour.blue())));
    EditSettings->WriteInteger(kSection, "style", bold ? 1 : 0);
}

bool TFrmScriptEdit::selectInReference(const QString& key) {
    Redt->setFocus();
    // Going to the end first makes the later scroll run upward, which leaves the found name near
    // the top of the view.
    Redt->moveCursor(QTextCursor::End);
    Redt->ensureCursorVisible();
    // Searches from the document's start, so the first occurrence wins.
    const QTextCursor found = Redt->document()->find(key, 0);
    if (found.isNull()) return false;
    Redt->setTextCursor(found);
    Redt->ensureCursorVisible();
    return true;
}

void TFrmScriptEdit::ChkFunClick() {
    const QListWidgetItem* item = ChkFun->currentItem();
    if (!item) return;
    // The '(' makes the key an entry heading: "四柱(" is also inside "算四柱(", which is why
    // ReferenceOrder puts 四柱's entry first.
    if (!selectInReference(item->text() + QLatin1Char('(')))
        hex::ShowPlainMessage(this, U("找不到这个函数名！"));
}

void TFrmScriptEdit::ToolButton4Click() {
    QString key = Memo1->textCursor().selectedText();
    if (key.isEmpty()) {
        hex::ShowPlainMessage(this, U("请先选择要查看的函数名！"));
        return;
    }
    // A selection that already holds '(' is searched as it stands.
    if (!key.contains(QLatin1Char('('))) key += QLatin1Char('(');
    // Checked before switching pages, so a miss leaves the editing page in front.
    if (Redt->document()->find(key, 0).isNull()) {
        hex::ShowPlainMessage(this, U("找不到这个函数名！"));
        return;
    }
    PageControl1->setCurrentWidget(TabSheet2);
    selectInReference(key);
}

void TFrmScriptEdit::markItem(QListWidgetItem* item) {
    // The others in the list's own text colour: black on a light desktop,
    // the skin's or the dark desktop's on theirs.
    const QBrush brush = item->checkState() == Qt::Checked ? QBrush(QColor(0, 0, 255)) : QBrush();
    // Setting the foreground raises itemChanged, which calls markItem again; this comparison ends
    // that second call without another change.
    if (item->foreground() != brush) item->setForeground(brush);
}

int TFrmScriptEdit::FilterFunctions(const QString& text) {
    int count = 0;
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < ChkFun->count(); ++i) {
        QListWidgetItem* item = ChkFun->item(i);
        // A case-sensitive substring test: "四柱" ticks 四柱 and every name containing it.
        const bool match = item->text().contains(text);
        item->setCheckState(match ? Qt::Checked : Qt::Unchecked);
        if (match && !first) first = item;
        count += match ? 1 : 0;
    }
    // The first match is selected and its entry shown; no match leaves the selection and the
    // reference where they were.
    if (first) {
        ChkFun->setCurrentItem(first);
        ChkFun->scrollToItem(first);
        ChkFunClick();
    }
    return count;
}

void TFrmScriptEdit::EdtNameKeyDown() {
    const QString t = EdtName->text().trimmed();
    // A blank box changes nothing, not even the count label.
    if (t.isEmpty()) return;
    const int n = FilterFunctions(t);
    LblName->setText(U("找到%1个").arg(n));
    // Repaints the list so the new colours show at once.
    ChkFun->viewport()->update();
}

void TFrmScriptEdit::LoadReference() {
    // Room for the count of every function (in the font the window shows), so the label never clips.
    LblName->setMinimumWidth(LblName->fontMetrics().horizontalAdvance(U("找到131个")) + 4);
    QFont listFont = ChkFun->font();
    // The list's font is three points larger than the dialog's; at 16 pixels, rows are 19 pixels
    // high (1.2 × 16, truncated).
    listFont.setPointSize(QFontInfo(font()).pointSize() + 3);
    ChkFun->setFont(listFont);
    static_cast<RowHeightDelegate*>(ChkFun->itemDelegate())->height =
        static_cast<int>(1.2 * QFontInfo(listFont).pixelSize());
    // Loaded only when the file exists; a missing or unloadable file leaves the reference as it
    // was, and the caret goes to the start only after a load.
    const std::string path = hex::AppPath(hex::script::kReferenceFile);
    // The caret rides at the end of what is loaded; the reference opens at its beginning.
    if (QFileInfo::exists(QString::fromStdString(path)) && chartui::LoadRtfFile(Redt, path))
        Redt->moveCursor(QTextCursor::Start);
    // The list is rebuilt on every show, so earlier ticks and colours are cleared.
    ChkFun->clear();
    for (const auto& f : hex::script::ScriptFunctions()) {
        auto* item = new QListWidgetItem(QString::fromUtf8(f.name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        ChkFun->addItem(item);
        // Called directly because the item was ticked before it joined the list, when its change
        // could not reach itemChanged.
        markItem(item);
    }
}

void TFrmScriptEdit::ShowFindDialog() {
    // Created once, owned by this window and reused; it is shown without blocking and its text box
    // takes the focus.
    if (!DlgFind) {
        DlgFind = new TFindDialog(this);
        connect(DlgFind, &TFindDialog::Find, this, &TFrmScriptEdit::DlgFindFind);
    }
    DlgFind->show();
    DlgFind->raise();
    DlgFind->activateWindow();
    DlgFind->EdtFind->setFocus();
}

bool TFrmScriptEdit::FindInReference(const QString& text, bool matchCase, bool wholeWord) {
    // Blanks at the ends of the search text are dropped; blank text finds nothing.
    const QString key = text.trimmed();
    if (key.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    // Searches from the end of the current selection, so each press finds the next occurrence;
    // past the last one it reports a miss rather than starting over.
    const int from = std::max(0, Redt->textCursor().selectionEnd());
    const QTextCursor found = Redt->document()->find(key, from, flags);
    if (found.isNull()) return false;
    Redt->setTextCursor(found);
    Redt->ensureCursorVisible();
    return true;
}

void TFrmScriptEdit::DlgFindFind() {
    if (!DlgFind) return;
    const QString text = DlgFind->EdtFind->text().trimmed();
    if (text.isEmpty()) return;
    if (!FindInReference(text, DlgFind->ChkMatchCase->isChecked(), DlgFind->ChkWholeWord->isChecked()))
        hex::ShowPlainMessage(this, U("找不到这个函数名！"));
}

void TFrmScriptEdit::done(int result) {
    // Guards against a second close arriving while the save question or a save message is open.
    if (closing_) return;
    closing_ = true;
    // Yes closes only when SaveScript succeeds.
    if (Memo1->document()->isModified()) {
        // 否 drops the changes; 取消, Esc and the close box keep the editor open.
        const QMessageBox::StandardButton answer =
            hex::AskSaveChanges(this, U("脚本已变动，要修改吗？"), U("提示"), QMessageBox::Information);
        // Not written: the window stays open so the changes are not lost.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveScript())) {
            // Clearing the guard lets a later close ask again.
            closing_ = false;
            return;
        }
    }
    // The settings file is let go and the find box hidden before the dialog closes; closing_ is
    // cleared so the window can be shown and closed again.
    EditSettings.reset();
    if (DlgFind) DlgFind->hide();
    QDialog::done(result);
    closing_ = false;
}
