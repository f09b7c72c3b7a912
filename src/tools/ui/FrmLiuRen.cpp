/*
 * Builds a two-page dialog that only gathers selections and displays results. On the lesson page,
 * the selected rows of three lists (month, day, hour) go to the tools functions, and the verdict
 * text comes from the program text store. On the lots page, the three typed characters and the
 * stroke style go to DrawZhugeLot, which either fills the memo or reports a failure as a message
 * box. The lists are filled and preset to the current lunar date on each show, using the
 * replaceable Now clock.
 */
#include "tools/ui/FrmLiuRen.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "calendar/YiDateEx.h"
#include "chart/TextStore.h"
#include "chart/ui/RichTextView.h"
#include "tools/LiuRen.h"
#include "tools/ToolTexts.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"
#include "ui/Colours.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

QPlainTextEdit* memo(QWidget* parent, const char* name, const QColor& color) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    QFont f = m->font();
    f.setPointSize(12);
    m->setFont(f);
    hex::SetTextColour(m, color);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return m;
}

QListWidget* list(QWidget* parent, const char* name, int width) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedWidth(width);
    return l;
}

void fill(QListWidget* l, const std::vector<std::string>& items) {
    // Fills a list only once. Later showEvent calls keep the existing items and only move the
    // selection.
    if (l->count() != 0) return;
    for (const std::string& s : items) l->addItem(QString::fromStdString(s));
}

QPushButton* helpButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(U("帮助"), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

TFrmLiuRen::TFrmLiuRen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmLiuRen"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    PageTool = new QTabWidget(this);
    PageTool->setObjectName(QStringLiteral("PageTool"));

    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    Memo1 = memo(TabSheet1, "Memo1", Qt::blue);
    Memo1->setReadOnly(true);
    lstm = list(TabSheet1, "lstm", 90);
    lstd = list(TabSheet1, "lstd", 90);
    lsts = list(TabSheet1, "lsts", 80);
    BitBtn2 = helpButton(TabSheet1, "BitBtn2");
    Btnok = new QPushButton(U("起课"), TabSheet1);
    Btnok->setObjectName(QStringLiteral("Btnok"));
    auto* lists = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(lstm);
    row->addWidget(lstd);
    row->addWidget(lsts);
    lists->addLayout(row, 1);
    auto* buttons1 = new QHBoxLayout;
    buttons1->addWidget(BitBtn2);
    buttons1->addStretch(1);
    buttons1->addWidget(Btnok);
    lists->addLayout(buttons1);
    auto* page1 = new QHBoxLayout(TabSheet1);
    page1->addWidget(Memo1, 1);
    page1->addLayout(lists);
    PageTool->addTab(TabSheet1, U("六壬时课"));

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    Memo2 = memo(TabSheet2, "Memo2", QColor(0, 128, 0));
    BitBtn1 = helpButton(TabSheet2, "BitBtn1");
    auto* right = new QVBoxLayout;
    ledthz = hex::LabelledEdit(TabSheet2, "ledthz", "测字", right);
    // Limits the entry to a display width of 6, as measured by hex::DisplayWidthValidator.
    ledthz->setValidator(new hex::DisplayWidthValidator(6, ledthz));
    ledthz->setPlaceholderText(U("输入三个汉字"));
    ledthz->setToolTip(U("输入三个汉字"));
    ledthz->setText(U("好运来"));
    RdoWordStyle = hex::RadioGroup(TabSheet2, "RdoWordStyle", "笔画类型", {"繁体", "简体"}, WordStyleGroup);
    // BtnceClick passes checkedId() == 1 as the style flag, so any other checked id counts as the
    // first style.
    hex::CheckRadio(WordStyleGroup, 0);
    right->addWidget(RdoWordStyle);
    right->addStretch(1);
    Btnce = new QPushButton(U("测字"), TabSheet2);
    Btnce->setObjectName(QStringLiteral("Btnce"));
    auto* buttons2 = new QHBoxLayout;
    buttons2->addWidget(BitBtn1);
    buttons2->addWidget(Btnce);
    right->addLayout(buttons2);
    auto* page2 = new QHBoxLayout(TabSheet2);
    page2->addWidget(Memo2, 1);
    page2->addLayout(right);
    PageTool->addTab(TabSheet2, U("诸葛神数"));

    // Under SetFixedSize the dialog takes its layout's size hint, so these minimums set the size
    // of the pages.
    Memo1->setMinimumSize(440, 420);
    Memo2->setMinimumSize(440, 420);
    auto* v = new QVBoxLayout(hex::ScrollingBody(this));
    v->setSizeConstraint(QLayout::SetFixedSize);
    v->addWidget(PageTool);

    chartui::ShowMemoText(Memo1, tools::kLiuRenIntroduction);
    chartui::ShowMemoText(Memo2, tools::kZhugeIntroduction);
    connect(Btnok, &QPushButton::clicked, this, &TFrmLiuRen::BtnokClick);
    connect(Btnce, &QPushButton::clicked, this, &TFrmLiuRen::BtnceClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmLiuRen::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmLiuRen::BitBtn2Click);
}

bool TFrmLiuRen::GetLunarNow(const QDateTime& now, MDateRec& lunar, bool* ok) {
    MDateRec solar;
    const QDate d = now.date();
    const QTime t = now.time();
    solar.year = static_cast<int16_t>(d.year());
    solar.month = static_cast<int16_t>(d.month());
    solar.day = static_cast<int16_t>(d.day());
    solar.hour = static_cast<int16_t>(t.hour());
    solar.minute = static_cast<int16_t>(t.minute());
    MYiDateEx dates;
    // lunar is copied into out and replaced only when LastError stays empty, so a failed
    // conversion leaves the caller's record untouched.
    MDateRec out = lunar;
    // The value SolarToLunar returns is taken as the leap flag. Success is judged separately by
    // LastError.
    const bool leap = dates.SolarToLunar(solar, out);
    const bool good = dates.LastError().empty();
    if (ok) *ok = good;
    if (good) lunar = out;
    // A failure returns false even for a leap date, so callers that must tell failure apart from a
    // non-leap month pass ok.
    return good && leap;
}

void TFrmLiuRen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fill(lstm, tools::LiuRenMonthNames());
    fill(lstd, tools::LiuRenDayNames());
    fill(lsts, tools::LiuRenHourNames());
    MDateRec lunar;
    bool ok = false;
    // The returned leap flag is ignored here; only ok matters.
    GetLunarNow(Now(), lunar, &ok);
    // A leap month selects the month of the same number.
    lstm->setCurrentRow(ok ? lunar.month - 1 : 0);
    // Month and day rows are the 1-based values minus one, while the hour row equals the hour. For
    // example, month 3, day 15 and hour 14 select rows 2, 14 and 14. When the conversion fails,
    // every list goes to row 0.
    lstd->setCurrentRow(ok ? lunar.day - 1 : 0);
    lsts->setCurrentRow(ok ? lunar.hour : 0);
    // Any Tag other than 1 opens the lesson page.
    PageTool->setCurrentIndex(Tag == 1 ? 1 : 0);
    setWindowTitle(U("六壬时课_诸葛神数"));
}

void TFrmLiuRen::BtnokClick() {
    const int m = lstm->currentRow(), d = lstd->currentRow(), h = lsts->currentRow();
    // currentRow is -1 for a list with no selection, and then nothing is computed.
    if (m < 0 || d < 0 || h < 0) return;
    // The row indexes, not the item texts, drive the computation. The texts are used only for
    // display, and h is also passed to LiuRenLessonText.
    const int palace = tools::LiuRenPalace(m, d, h);
    const std::string verdict = hex::TextStore::Program().String(tools::LiuRenVerdictId(palace));
    chartui::ShowMemoText(Memo1, tools::LiuRenLessonText(lstm->currentItem()->text().toStdString(),
                                                         lstd->currentItem()->text().toStdString(),
                                                         lsts->currentItem()->text().toStdString(), h, palace,
                                                         verdict));
}

void TFrmLiuRen::BtnceClick() {
    std::string text, missing;
    const std::string input = ledthz->text().toStdString();
    // text and missing are outputs. text receives the lot on success, and missing receives the
    // characters that lack stroke data, for the NoStrokes message.
    const tools::ZhugeResult r = tools::DrawZhugeLot(input, WordStyleGroup->checkedId() == 1,
                                                     StrokeTable(), hex::TextStore::Program(), text, missing);
    // Both failures show a message and return focus to the entry. Any other result displays text.
    if (r == tools::ZhugeResult::NotThreeCharacters) {
        hex::ShowMessageBox(this, U("必须输入3个汉字"), U("错误"), QMessageBox::Information);
        ledthz->setFocus();
        return;
    }
    if (r == tools::ZhugeResult::NoStrokes) {
        hex::ShowMessageBox(this, QString::fromStdString(tools::ZhugeNoStrokesMessage(missing)), U("没有的字"),
                            QMessageBox::Information);
        ledthz->setFocus();
        return;
    }
    chartui::ShowMemoText(Memo2, text);
}

void TFrmLiuRen::BitBtn1Click() { hex::ShowPlainMessage(this, U("输入三个汉字就可抽一签断吉凶。")); }

void TFrmLiuRen::BitBtn2Click() { hex::ShowPlainMessage(this, U("根据时间（农历）起一课断吉凶。")); }

void ShowLiuRen(QWidget* owner, int page) {
    // The dialog lives on the stack and is destroyed when exec returns. Tag is set before exec so
    // that showEvent opens the requested page.
    TFrmLiuRen dialog(owner);
    dialog.Tag = page;
    dialog.exec();
}
