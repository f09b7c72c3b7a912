/*
 * Implements the two reading windows. The phrase book lists the fixed categories and rereads
 * dat/meihy.dat on each selection. The omen book takes its categories from dat/zazhan.txt at
 * construction and also rereads the file on each selection. A file-scope QPointer holds the single
 * phrase-book window so that later commands reuse it and DuanYuWindow can report it.
 */
#include "tools/ui/FrmPhraseBooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart/ui/RichTextView.h"
#include "common/AppDir.h"
#include "common/TextUtil.h"
#include "tools/PhraseBook.h"
#include "ui/Colours.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
// Passes the length explicitly because a string_view need not be null-terminated.
QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void colour(QWidget* w, const QColor& c) { hex::SetTextColour(w, c); }

QPlainTextEdit* readOnlyMemo(QWidget* parent, const char* name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m;
}

// QPointer becomes null when the window object is destroyed, for example together with its owner.
// The next ShowDuanYu then creates a new window.
QPointer<TFrmDuanYu> gDuanYu;

}  // namespace

// ---- 六爻断语 ------------------------------------------------------------

TFrmDuanYu::TFrmDuanYu(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmDuanYu"));
    setWindowTitle(U("六爻断语"));
    // Stays on top so the phrases remain visible above other windows while the dialog is modeless.
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    Label1 = new QLabel(U("分类"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lstsel = new QListWidget(this);
    lstsel->setObjectName(QStringLiteral("lstsel"));
    lstsel->setCursor(Qt::PointingHandCursor);
    colour(lstsel, Qt::blue);
    lstsel->setFixedWidth(110);
    Memlst = readOnlyMemo(this, "Memlst");
    Memlst->setMinimumSize(560, 420);

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(lstsel, 1);
    auto* h = new QHBoxLayout(this);
    h->setSizeConstraint(QLayout::SetFixedSize);
    h->addLayout(left);
    h->addWidget(Memlst, 1);
    // currentRowChanged fires on every change of the current row, including keyboard moves, not
    // only on clicks.
    connect(lstsel, &QListWidget::currentRowChanged, this, &TFrmDuanYu::lstselClick);
}

void TFrmDuanYu::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Fills the list once; the blocker stops addItem from triggering lstselClick for each added
    // row.
    if (lstsel->count() == 0) {
        const QSignalBlocker quiet(lstsel);
        for (std::string_view c : tools::kDuanYuCategories) lstsel->addItem(U(c));
    }
    // Each show selects the first category again and loads it explicitly. setCurrentRow(0) emits
    // nothing when row 0 is already current.
    lstsel->setCurrentRow(0);
    lstselClick();
}

void TFrmDuanYu::lstselClick() {
    const QListWidgetItem* item = lstsel->currentItem();
    if (!item) return;
    std::string text;
    // If the file is missing, the memo keeps whatever text it had before.
    if (!tools::DuanYuText(hex::AppPath(tools::kMeiHyFile), item->text().toStdString(), text)) return;
    chartui::ShowMemoText(Memlst, text);
}

// ---- 古代杂占 ------------------------------------------------------------

TFrmZaZhan::TFrmZaZhan(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmZaZhan"));
    setWindowTitle(U("古代杂占"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Label1 = new QLabel(U("占问类别"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setCursor(Qt::PointingHandCursor);
    colour(ListBox1, QColor(128, 128, 0));
    ListBox1->setFixedWidth(120);
    Memo1 = readOnlyMemo(this, "Memo1");
    colour(Memo1, Qt::blue);
    Memo1->setMinimumSize(520, 420);
    BitBtn1 = new QPushButton(U("关闭"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(ListBox1, 1);
    left->addWidget(BitBtn1);
    auto* h = new QHBoxLayout(this);
    h->setSizeConstraint(QLayout::SetFixedSize);
    h->addLayout(left);
    h->addWidget(Memo1, 1);

    std::string file;
    // If the file cannot be read, the list stays empty and ListBox1Click returns at the null item.
    if (hex::readTextFile(hex::AppPath(tools::kZaZhanFile), file)) {
        const QSignalBlocker quiet(ListBox1);
        for (const std::string& c : tools::ZaZhanCategories(file)) ListBox1->addItem(QString::fromStdString(c));
        // The signal is connected only after filling, so the first section is loaded by the
        // explicit ListBox1Click call below.
        ListBox1->setCurrentRow(0);
    }
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TFrmZaZhan::ListBox1Click);
    ListBox1Click();
}

void TFrmZaZhan::ListBox1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;
    std::string file;
    if (!hex::readTextFile(hex::AppPath(tools::kZaZhanFile), file)) return;
    // The file is read again for every selection, and the item text is looked up as "[name]".
    chartui::ShowMemoText(Memo1, tools::ZaZhanSection(file, item->text().toStdString()));
}

// ---- commands -------------------------------------------------------------

TFrmDuanYu* DuanYuWindow() { return gDuanYu.data(); }

void ShowDuanYu(QWidget* owner) {
    if (!gDuanYu) {
        gDuanYu = new TFrmDuanYu(owner);
        // With WA_DeleteOnClose off, closing only hides the window, and the next ShowDuanYu shows
        // the same instance.
        gDuanYu->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    gDuanYu->show();
    // raise and activateWindow bring a window that is already open to the front.
    gDuanYu->raise();
    gDuanYu->activateWindow();
}

void ShowZaZhan(QWidget* owner) {
    TFrmZaZhan dialog(owner);
    dialog.exec();
}
