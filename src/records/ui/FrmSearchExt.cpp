/*
 * A dialog that searches stored cases, random casts or a sweep of time casts for those matching a
 * set of conditions, and lists the hits. The first show fills the branch combos, sizes the check
 * lists, and shows the caller's condition record and any earlier hits. A search reads the fields
 * into that record (ReadConditions), disables the controls, and runs one of three loops chosen by
 * the record's source. Each loop calls beginSearch, then candidate once per item, then endSearch,
 * which sorts the found hits into the caller's list and rebuilds the table. candidate pumps the
 * event loop, so Stop, Escape and the close box only set flags that the running loop reads. The
 * list's menu and double-click act on the selected row.
 */
#include "records/ui/FrmSearchExt.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "casting/CastTime.h"
#include "common/Constants.h"
#include "common/Random.h"
#include "common/TextUtil.h"
#include "records/CaseSearchScan.h"
#include "records/RecordBase.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"
#include "ui/UserDialogs.h"
#include "ui/Widgets.h"
#include "ui/Colours.h"

namespace {

// Every Chinese literal in this file goes through U, so each is decoded as UTF-8 whatever the
// compiler's execution character set.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// How often a running search lets the window repaint and take clicks.
constexpr qint64 kPumpMilliseconds = 30;

// Joins the stem name and the branch name of one pillar index, looked up through hex::StemOf and
// hex::BranchOf; HitRow uses it for the month and day pillars.
QString PillarText(int pillar) {
    return Q(std::string(hex::kStems[static_cast<size_t>(hex::StemOf(pillar))]) +
             std::string(hex::kBranches[static_cast<size_t>(hex::BranchOf(pillar))]));
}

// The four cells come in the order of SearchHitModel's headers: name, pairText, month and day
// pillars, then the date and time.
QStringList HitRow(const SearchHit& h) {
    const MDateRec& d = h.date;
    // The year as the user types it, without a year 0 (stored -4712 is -4713).
    return {Q(h.cast.name), Q(h.pairText),
            PillarText(h.pillars.month) + U("月") + PillarText(h.pillars.day) + U("日"),
            QStringLiteral("%1-%2-%3 %4:%5")
                .arg(casting::ShownYear(d.year))
                .arg(d.month)
                .arg(d.day)
                .arg(d.hour)
                .arg(d.minute)};
}

// The object name lets the widget be found by name, and at most 16 rows show before the drop-down
// scrolls.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setMaxVisibleItems(16);
    return c;
}

// A wrapping left-to-right list of checkable items with selection off, so a click only toggles a
// tick. The column count is kept as a dynamic property because the final size depends on the font,
// and FitCheckList reads it when the window is first shown.
QListWidget* CheckList(QWidget* parent, const char* name, const QStringList& items, int columns) {
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFlow(QListView::LeftToRight);
    l->setWrapping(true);
    l->setResizeMode(QListView::Adjust);
    l->setSelectionMode(QAbstractItemView::NoSelection);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const QString& s : items) {
        auto* it = new QListWidgetItem(s, l);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    l->setProperty("columns", columns);
    // A click anywhere on an item ticks it, as on a check list.
    QObject::connect(l, &QListWidget::itemClicked, l, [](QListWidgetItem* it) {
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    return l;
}

// Lays a check list out in its columns for the font it has now.
void FitCheckList(QListWidget* l) {
    const int columns = l->property("columns").toInt();
    const QFontMetrics fm(l->font());
    int widest = 0;
    for (int i = 0; i < l->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(l->item(i)->text()));
    // The cell is the widest text plus one line height, which leaves room for the check box, plus
    // 16 pixels of padding.
    const int cell = widest + fm.height() + 16;
    const int rowHeight = fm.height() + 8;
    // Rows are rounded up. ChkShenSha has 9 items in 5 columns, giving (9 + 4) / 5 = 2 rows;
    // ChkZhiExt has 4 items in 2 columns, giving 2 rows.
    const int rows = (l->count() + columns - 1) / columns;
    l->setGridSize(QSize(cell, rowHeight));
    // The list gets a fixed size with room for its frame, so its turned-off scroll bars are never
    // needed.
    l->setFixedSize(cell * columns + 2 * l->frameWidth() + 4, rowHeight * rows + 2 * l->frameWidth() + 4);
}

}  // namespace

// The rows of the result list, made once per ShowResults from the hits.
class SearchHitModel : public QAbstractTableModel {
public:
    explicit SearchHitModel(QObject* parent) : QAbstractTableModel(parent) {}
    // The rows are replaced inside a model reset, so the view drops any index or selection that
    // pointed into the old rows.
    void SetRows(std::vector<QStringList> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<QStringList>& Rows() const { return rows_; }
    // The model is a flat table: a valid parent has no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()))
            return {};
        // QStringList::value returns an empty string for a column past the end of a short row.
        return rows_[static_cast<size_t>(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The headers are in the same order as the cells HitRow makes.
        static const char* const kHeads[] = {"求测人", "主变卦", "月日柱", "日期"};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < 4)
            return U(kHeads[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<QStringList> rows_;
};

// condition and hits belong to the caller and may be null; every use below checks them first.
// CurrentYear is a hook that SearchRandom calls; by default it reads the system date, and a caller
// may replace it.
TFrmSearchExt::TFrmSearchExt(GuaCondition* condition, std::vector<SearchHit>* hits, QWidget* parent)
    : QDialog(parent), condition_(condition), hits_(hits) {
    setObjectName(QStringLiteral("FrmSearchExt"));
    setWindowTitle(U("搜索爻卦"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CurrentYear = [] { return QDate::currentDate().year(); };
    buildLayout();
}

TFrmSearchExt::~TFrmSearchExt() = default;

void TFrmSearchExt::buildLayout() {
    auto* top = new QHBoxLayout(hex::ScrollingBody(this));

    // Left: the hits.
    auto* left = new QVBoxLayout;
    LstView = new QTableView(this);
    LstView->setObjectName(QStringLiteral("LstView"));
    model_ = new SearchHitModel(this);
    LstView->setModel(model_);
    LstView->setShowGrid(true);
    LstView->setSelectionBehavior(QAbstractItemView::SelectRows);
    LstView->setSelectionMode(QAbstractItemView::SingleSelection);
    LstView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LstView->verticalHeader()->hide();
    LstView->horizontalHeader()->setStretchLastSection(true);
    // The width of one wide glyph in the list's first font is the baseline that fitListToFont
    // scales the columns against.
    listGlyphWidth_ = LstView->fontMetrics().horizontalAdvance(QString::fromUtf8("国"));
    fitListToFont();
    // The filter only watches for FontChange; see eventFilter.
    LstView->installEventFilter(this);
    LstView->setContextMenuPolicy(Qt::CustomContextMenu);
    left->addWidget(LstView, 1);
    StxtTotal = new QLabel(this);
    StxtTotal->setObjectName(QStringLiteral("StxtTotal"));
    hex::SetTextColour(StxtTotal, Qt::red);
    left->addWidget(StxtTotal);
    ProgBar = new QProgressBar(this);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setTextVisible(false);
    left->addWidget(ProgBar);
    top->addLayout(left, 1);

    pMenuLst = new QMenu(this);
    pMenuLst->setObjectName(QStringLiteral("pMenuLst"));
    pMenu_PaiBaZi = pMenuLst->addAction(U("布卦"));
    pMenu_PaiBaZi->setObjectName(QStringLiteral("pMenu_PaiBaZi"));
    pMenuLst->addSeparator();
    N3 = pMenuLst->addAction(U("复制"));
    N3->setObjectName(QStringLiteral("N3"));
    N4 = pMenuLst->addAction(U("导出文件"));
    N4->setObjectName(QStringLiteral("N4"));
    // For a scroll area the request position is in viewport coordinates, so it is mapped from the
    // viewport to global coordinates.
    connect(LstView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pMenuLst->popup(LstView->viewport()->mapToGlobal(at)); });
    // A double-click does the same as the 布卦 menu item.
    connect(LstView, &QAbstractItemView::doubleClicked, this, &TFrmSearchExt::pMenu_PaiBaZiClick);
    connect(pMenu_PaiBaZi, &QAction::triggered, this, &TFrmSearchExt::pMenu_PaiBaZiClick);
    connect(N3, &QAction::triggered, this, &TFrmSearchExt::N3Click);
    connect(N4, &QAction::triggered, this, &TFrmSearchExt::N4Click);

    // Right: the conditions and the buttons.
    auto* right = new QVBoxLayout;
    conditionPanel_ = new QWidget(this);
    auto* cond = new QVBoxLayout(conditionPanel_);
    cond->setContentsMargins(0, 0, 0, 0);

    auto* sourceBox = new QGroupBox(U("搜索数据来源"), conditionPanel_);
    auto* sourceRow = new QHBoxLayout(sourceBox);
    RdoData1 = new QRadioButton(U("软件案例 "), sourceBox);
    RdoData1->setObjectName(QStringLiteral("RdoData1"));
    RdoData2 = new QRadioButton(U(" 随机爻卦 "), sourceBox);
    RdoData2->setObjectName(QStringLiteral("RdoData2"));
    RdoData3 = new QRadioButton(U("时间起卦开始年"), sourceBox);
    RdoData3->setObjectName(QStringLiteral("RdoData3"));
    LedtStartYear = new QLineEdit(sourceBox);
    LedtStartYear->setObjectName(QStringLiteral("LedtStartYear"));
    // The field is about as wide as six characters, such as "-00000", plus padding.
    LedtStartYear->setMaximumWidth(LedtStartYear->fontMetrics().horizontalAdvance(QStringLiteral("-00000")) + 16);
    MUiFont::SetWidestValue(LedtStartYear, QStringLiteral("-4713"));
    sourceRow->addWidget(RdoData1);
    sourceRow->addWidget(RdoData2);
    sourceRow->addWidget(RdoData3);
    sourceRow->addWidget(LedtStartYear);
    sourceRow->addStretch();
    cond->addWidget(sourceBox);

    // Index 0 means "not used". Indices 1 to 12 take kBranches[b % 12], so item 1 shows
    // kBranches[1] and item 12 shows kBranches[0]. The combo index is stored unchanged as
    // monthBranch or dayBranch.
    QStringList months{U("不使用")}, days{U("不使用")};
    for (int b = 1; b <= 12; ++b) {
        const QString name = Q(std::string(hex::kBranches[static_cast<size_t>(b % 12)]));
        months << name + U("月");
        days << name + U("日");
    }
    auto* branchRow = new QHBoxLayout;
    auto* monthBox = new QGroupBox(U("月支"), conditionPanel_);
    (new QVBoxLayout(monthBox))->addWidget(CboYueZhi = Combo(monthBox, "CboYueZhi", {}));
    auto* dayBox = new QGroupBox(U("日支"), conditionPanel_);
    (new QVBoxLayout(dayBox))->addWidget(CboRiZhi = Combo(dayBox, "CboRiZhi", {}));
    // Filled when the window is shown, as the lists are kept empty until then.
    CboYueZhi->setProperty("items", months);
    CboRiZhi->setProperty("items", days);
    branchRow->addWidget(monthBox);
    branchRow->addWidget(dayBox);
    cond->addLayout(branchRow);

    auto* useBox = new QGroupBox(U("用神爻"), conditionPanel_);
    auto* useGrid = new QGridLayout(useBox);
    // Like every combo here, its current index is stored as-is in GuaCondition, with 0 meaning
    // "not used", so the item order fixes what a stored number means.
    CboYong = Combo(useBox, "CboYong",
                    {U("不使用：用神"), U("用神：兄弟爻"), U("用神：子孙爻"), U("用神：妻财爻"), U("用神：官鬼爻"),
                     U("用神：父母爻"), U("用神：世爻"), U("用神：应爻"), U("用神：初爻"), U("用神：二爻"),
                     U("用神：三爻"), U("用神：四爻"), U("用神：五爻"), U("用神：上爻")});
    CboWang = Combo(useBox, "CboWang", {U("不使用旺衰"), U("旺、相"), U("休、囚、死")});
    ChkDongYao = new QCheckBox(U("动爻 "), useBox);
    ChkDongYao->setObjectName(QStringLiteral("ChkDongYao"));
    ChkKongWang = new QCheckBox(U("空亡"), useBox);
    ChkKongWang->setObjectName(QStringLiteral("ChkKongWang"));
    // The 4 items map by position to useRelations[0..3], and the 9 items of ChkShenSha map to
    // stars[0..8]; ShowConditions and ReadConditions loop over exactly these counts.
    ChkZhiExt = CheckList(useBox, "ChkZhiExt", {U("月合"), U("日合"), U("月破"), U("日破")}, 2);
    CboHuaChu = Combo(useBox, "CboHuaChu",
                      {U("不使用：化出关系"), U("化比和"), U("化进神"), U("化退神"), U("化入墓")});
    useGrid->addWidget(CboYong, 0, 0);
    useGrid->addWidget(CboWang, 0, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(ChkDongYao);
    checks->addWidget(ChkKongWang);
    checks->addStretch();
    useGrid->addLayout(checks, 1, 0);
    useGrid->addWidget(CboHuaChu, 1, 1);
    useGrid->addWidget(ChkZhiExt, 2, 0, 1, 2, Qt::AlignLeft);
    cond->addWidget(useBox);

    auto* starBox = new QGroupBox(U("神煞"), conditionPanel_);
    ChkShenSha = CheckList(starBox, "ChkShenSha",
                           {U("驿马"), U("桃花"), U("日禄"), U("贵人"), U("羊刃"), U("华盖"), U("将星"),
                            U("劫煞"), U("灾煞")},
                           5);
    (new QVBoxLayout(starBox))->addWidget(ChkShenSha, 0, Qt::AlignLeft);
    cond->addWidget(starBox);

    auto* otherBox = new QGroupBox(U("其他条件"), conditionPanel_);
    auto* other = new QGridLayout(otherBox);
    CboDongNum = Combo(otherBox, "CboDongNum", {U("不使用：动爻个数"), U("一个动爻"), U("多个动爻")});
    CboShiQin = Combo(otherBox, "CboShiQin",
                      {U("不使用：世爻六亲"), U("兄弟持世"), U("子孙持世"), U("妻财持世"), U("官鬼持世"),
                       U("父母持世")});
    CboShiShen = Combo(otherBox, "CboShiShen",
                       {U("不使用：世爻六神"), U("玄武持世"), U("青龙持世"), U("朱雀持世"), U("勾陈持世"),
                        U("螣蛇持世"), U("白虎持世")});
    CboDongQin = Combo(otherBox, "CboDongQin",
                       {U("不使用：动爻六亲"), U("兄弟发动"), U("子孙发动"), U("妻财发动"), U("官鬼发动"),
                        U("父母发动")});
    CboDongShen = Combo(otherBox, "CboDongShen",
                        {U("不使用：动爻六神"), U("玄武发动"), U("青龙发动"), U("朱雀发动"), U("勾陈发动"),
                         U("螣蛇发动"), U("白虎发动")});
    CboZhuGong = Combo(otherBox, "CboZhuGong",
                       {U("不使用：主卦宫"), U("主卦在乾宫"), U("主卦在兑宫"), U("主卦在离宫"), U("主卦在震宫"),
                        U("主卦在巽宫"), U("主卦在坎宫"), U("主卦在艮宫"), U("主卦在坤宫")});
    LedtZhuName = new QLineEdit(otherBox);
    LedtZhuName->setObjectName(QStringLiteral("LedtZhuName"));
    // The typed length is capped here; ReadConditions also cuts the text to a display width of 13.
    LedtZhuName->setMaxLength(kMainNameMaxChars);
    other->addWidget(CboDongNum, 0, 0);
    other->addWidget(CboZhuGong, 0, 1);
    other->addWidget(CboShiQin, 1, 0);
    other->addWidget(CboShiShen, 1, 1);
    other->addWidget(CboDongQin, 2, 0);
    other->addWidget(CboDongShen, 2, 1);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(U("主卦简称"), otherBox));
    nameRow->addWidget(LedtZhuName, 1);
    other->addLayout(nameRow, 3, 0, 1, 2);
    cond->addWidget(otherBox);
    right->addWidget(conditionPanel_);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    // With autoDefault off, pressing Enter in a field does not click whichever button has focus.
    const auto button = [this, buttons](const char* name, const char* text) {
        auto* b = new QPushButton(U(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BtnNormal = button("BtnNormal", "搜索爻卦");
    BtnStop = button("BtnStop", "停止");
    // Stop stays disabled until setSearching(true) enables it.
    BtnStop->setEnabled(false);
    BitBtn1 = button("BitBtn1", "清空");
    BtnHelp = button("BtnHelp", "帮助");
    Button1 = button("Button1", "返回");
    right->addLayout(buttons);
    top->addLayout(right);

    connect(BtnNormal, &QPushButton::clicked, this, &TFrmSearchExt::BtnNormalClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFrmSearchExt::BtnStopClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmSearchExt::BitBtn1Click);
    connect(BtnHelp, &QPushButton::clicked, this, &TFrmSearchExt::BtnHelpClick);
    connect(Button1, &QPushButton::clicked, this, &TFrmSearchExt::Button1Click);
}

// grow is the current glyph width over the baseline and never goes below 1. For example, a
// baseline of 12 px and a glyph of 18 px give 1.5, so the widths become 105, 157, 157 and 195, and
// the minimum width becomes 614 + 24 = 638.
void TFrmSearchExt::fitListToFont() {
    // Rows a line of the list's font high and columns grown with its glyph: the
    // interface font can change after the list was made.
    const QFontMetrics fm(LstView->fontMetrics());
    // Each row is one line of the current font plus 6 pixels.
    LstView->verticalHeader()->setDefaultSectionSize(fm.height() + 6);
    const double grow = listGlyphWidth_ > 0 ? double(fm.horizontalAdvance(QString::fromUtf8("国"))) / listGlyphWidth_ : 1.0;
    const int widths[] = {70, 105, 105, 130};
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        const int w = static_cast<int>(widths[i] * std::max(1.0, grow));
        LstView->setColumnWidth(i, w);
        total += w;
    }
    LstView->setMinimumWidth(total + 24);
}

// The event is passed on to the base class, so it is never consumed here.
bool TFrmSearchExt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LstView && event->type() == QEvent::FontChange) fitListToFont();
    return QDialog::eventFilter(watched, event);
}

// FormShow runs only on the first show, so showing the dialog again keeps the user's edits.
void TFrmSearchExt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// The combos are filled before ShowConditions. While a combo is empty, select would fall back to
// index 0 for every value.
void TFrmSearchExt::FormShow() {
    CboYueZhi->clear();
    CboYueZhi->addItems(CboYueZhi->property("items").toStringList());
    CboRiZhi->clear();
    CboRiZhi->addItems(CboRiZhi->property("items").toStringList());
    FitCheckList(ChkZhiExt);
    FitCheckList(ChkShenSha);
    if (condition_) ShowConditions(*condition_);
    ShowResults();
}

// A source of 1 picks random casts and 2 picks time casts; any other value picks software cases.
void TFrmSearchExt::ShowConditions(const GuaCondition& r) {
    (r.source == 1 ? RdoData2 : r.source == 2 ? RdoData3 : RdoData1)->setChecked(true);
    LedtStartYear->setText(QString::number(casting::ShownYear(r.startYear)));
    // A stored index the combo does not have falls back to 0, "not used". For example, a
    // monthBranch of 13 shows item 0.
    const auto select = [](QComboBox* c, int value) { c->setCurrentIndex(value < c->count() ? value : 0); };
    select(CboYueZhi, r.monthBranch);
    select(CboRiZhi, r.dayBranch);
    select(CboYong, r.useLine);
    select(CboWang, r.useStrength);
    ChkDongYao->setChecked(r.useMoving == 1);
    ChkKongWang->setChecked(r.useVoid == 1);
    for (int i = 0; i < 4; ++i)
        ChkZhiExt->item(i)->setCheckState(r.useRelations[static_cast<size_t>(i)] == 1 ? Qt::Checked : Qt::Unchecked);
    select(CboHuaChu, r.useChange);
    for (int i = 0; i < 9; ++i)
        ChkShenSha->item(i)->setCheckState(r.stars[static_cast<size_t>(i)] == 1 ? Qt::Checked : Qt::Unchecked);
    select(CboDongNum, r.movingLines);
    select(CboShiQin, r.worldRelative);
    select(CboShiShen, r.worldSpirit);
    select(CboDongQin, r.movingRelative);
    select(CboDongShen, r.movingSpirit);
    select(CboZhuGong, r.palace);
    LedtZhuName->setText(Q(r.mainName));
}

// A bad year leaves the caller's record untouched and puts focus back on the field. Otherwise a
// fresh GuaCondition is filled, so any field the dialog does not show gets its default value.
bool TFrmSearchExt::ReadConditions() {
    int year = 0;
    if (!casting::ParseYearField(LedtStartYear->text().trimmed().toStdString(), year)) {
        hex::ShowMessageBox(this,
                            U("年份必须在-4713到9999年之间，并且没有公元0年\r\n"
                              "注意：公元前用负数，比如公元前120年，就输入-120"),
                            U("年份错误"), QMessageBox::Warning);
        LedtStartYear->setFocus();
        return false;
    }
    GuaCondition r;
    r.startYear = year;
    // The span is always 2, matching the two years the help text promises for time casts.
    r.yearSpan = 2;
    // This uses the same 0, 1, 2 coding that ShowConditions reads.
    r.source = RdoData1->isChecked() ? 0 : RdoData2->isChecked() ? 1 : 2;
    // An empty combo reports -1, which is clamped to 0.
    const auto index = [](QComboBox* c) { return static_cast<uint8_t>(std::max(0, c->currentIndex())); };
    r.monthBranch = index(CboYueZhi);
    r.dayBranch = index(CboRiZhi);
    r.useLine = index(CboYong);
    r.useStrength = index(CboWang);
    r.useMoving = ChkDongYao->isChecked() ? 1 : 0;
    r.useVoid = ChkKongWang->isChecked() ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        r.useRelations[static_cast<size_t>(i)] = ChkZhiExt->item(i)->checkState() == Qt::Checked ? 1 : 0;
    r.useChange = index(CboHuaChu);
    for (int i = 0; i < 9; ++i)
        r.stars[static_cast<size_t>(i)] = ChkShenSha->item(i)->checkState() == Qt::Checked ? 1 : 0;
    r.movingLines = index(CboDongNum);
    r.worldRelative = index(CboShiQin);
    r.worldSpirit = index(CboShiShen);
    r.movingRelative = index(CboDongQin);
    r.movingSpirit = index(CboDongShen);
    r.palace = index(CboZhuGong);
    // The field held 13 bytes of GBK text: a display width of 13.
    r.mainName = hex::cutToWidth(LedtZhuName->text().trimmed().toStdString(), 13);
    // With no record nothing is kept, and candidate then lets no cast match.
    if (condition_) *condition_ = r;
    return true;
}

// ---- the search ----------------------------------------------------------------------

void TFrmSearchExt::setSearching(bool on) {
    // Everything is disabled except Stop, 帮助 and 返回. These, plus Escape and the close box, are the
    // only input the pumped event loop can deliver during a search.
    searching_ = on;
    BtnNormal->setEnabled(!on);
    BtnStop->setEnabled(on);
    BitBtn1->setEnabled(!on);
    conditionPanel_->setEnabled(!on);
    LstView->setEnabled(!on);
}

// The whole search runs inside this slot, and only candidate lets events through. A close asked
// for meanwhile just sets closeAfterSearch_. The reject then happens here, after the loop has
// returned and the controls are restored.
void TFrmSearchExt::BtnNormalClick() {
    // searching_ also turns away a second click that reaches this slot through processEvents.
    if (searching_ || !ReadConditions()) return;
    cancelled_ = false;
    discardHits_ = false;
    setSearching(true);
    switch (condition_ ? condition_->source : 0) {
    case 1:
        SearchRandom();
        break;
    case 2:
        SearchTimeCasts();
        break;
    default:
        SearchCases();
        break;
    }
    setSearching(false);
    if (closeAfterSearch_) {
        closeAfterSearch_ = false;
        QDialog::reject();
    }
}

void TFrmSearchExt::BtnStopClick() { CancelSearch(false); }

// When idle, a close rejects at once. During a search the flags only take effect on the next call
// to candidate, which then returns false.
void TFrmSearchExt::CancelSearch(bool close, bool discardHits) {
    if (!searching_) {
        if (close) QDialog::reject();
        return;
    }
    cancelled_ = true;
    if (close) closeAfterSearch_ = true;
    if (discardHits) discardHits_ = true;
}

void TFrmSearchExt::ClearResults() {
    if (hits_) hits_->clear();
    model_->SetRows({});
    StxtTotal->clear();
}

// Keeps hits_ ordered by Julian day as each hit is inserted. The search loops instead collect into
// found_ and sort once in endSearch.
void TFrmSearchExt::AddResult(SearchHit hit) {
    if (hits_) InsertHitByJulianDay(*hits_, std::move(hit));
}

// Earlier hits are cleared before the scan, so a stopped search shows only what it found before
// stopping. The pump clock starts here, so the first repaint comes after about 30 ms.
void TFrmSearchExt::beginSearch(int maximum) {
    progressMax_ = maximum;
    progress_ = 0;
    ProgBar->setRange(0, maximum);
    ProgBar->setValue(0);
    ClearResults();
    found_.clear();
    // The options cannot change while this modal window is open.
    search_.LoadSettings();
    pumpClock_.start();
}

// Called once per item, even when cast is null, so skipped items still move the bar; returning
// false ends the loop. The bar moves by 10 on every tenth counter and is capped at the maximum.
// For the 5000 random casts, counters 9, 19, … 4999 bring it to 5000.
bool TFrmSearchExt::candidate(int counter, const CastInput* cast, int caseId) {
    if (CandidatePace) CandidatePace();
    if (counter % 10 == 9) progress_ = std::min(progressMax_, progress_ + 10);
    // The window repaints and takes clicks a few dozen times a second, not
    // once per candidate: a chart costs microseconds, a pass of the event
    // loop far more.
    if (pumpClock_.elapsed() >= kPumpMilliseconds) {
        ProgBar->setValue(progress_);
        QApplication::processEvents();
        pumpClock_.restart();
    }
    if (cancelled_) return false;
    // A hit needs a cast, a chart built from it, and a match against the caller's record.
    if (cast && search_.BuildFromRecord(*cast) && condition_ && search_.Matches(*condition_)) {
        SearchHit hit;
        hit.cast = *cast;
        search_.ResultText(hit);
        hit.caseId = caseId;
        // Found in sequence and sorted once at the end: the same order as
        // inserting each hit by AddResult.
        found_.push_back(std::move(hit));
    }
    return true;
}

void TFrmSearchExt::endSearch() {
    // A discarded search leaves the list as beginSearch cleared it.
    if (discardHits_) {
        found_.clear();
        return;
    }
    SortHitsByJulianDay(found_);
    if (hits_) *hits_ = std::move(found_);
    found_.clear();
    ShowResults();
    // A search that was stopped still shows its partial hits, but gets no final message.
    if (cancelled_) return;  // stopped by the user or by closing: no verdict
    // The bar is filled only after a full run, since the steps of 10 can fall short of the
    // maximum.
    ProgBar->setValue(progressMax_);
    hex::ShowPlainMessage(this, hits_ && !hits_->empty() ? U("搜索完毕！") : U("没有搜索到符合条件的爻卦！"));
}

// n is the highest primary id, and ids 1 to n are scanned in order. With no Store, or no cases, a
// message is shown and no search starts.
void TFrmSearchExt::SearchCases() {
    // Cases another copy on the store saved since count too.
    const int n = Store ? Store->RefreshPrimaryId() : 0;
    if (n < 1) {
        hex::ShowPlainMessage(this, U("当前没有案例，无法查找！"));
        return;
    }
    beginSearch(n);
    std::string error;
    // The scan the case tree and the other searches make, on this thread: a
    // damaged page is stepped over and said, and only stored cases come.
    const int done = ScanCasesInOrder(
        *Store, 1, n, {},
        [this](int, const CaseScanRow& row) { return candidate(row.rec.id, &row.rec.cast, row.rec.id); }, nullptr,
        error);
    // A negative result reports the scan's error text, unless the user stopped the search.
    if (done < 0 && !cancelled_)
        hex::ShowMessageBox(this, U("读取案例失败：") + Q(error), U("错误"), QMessageBox::Critical);
    endSearch();
    // This message comes after endSearch, so the hits that were found are already listed when it
    // appears.
    if (done == 2 && !cancelled_)
        hex::ShowPlainMessage(this, Q(error) + U("，有些案例读不出来，没有搜索。"));
}

// The local generator is seeded from the clock and lives for the whole loop. It is used only when
// no RandomSource was set.
void TFrmSearchExt::SearchRandom() {
    const int year = CurrentYear ? CurrentYear() : QDate::currentDate().year();
    hex::Random fallback;
    fallback.SeedFromClock();
    hex::Random& random = RandomSource ? *RandomSource : fallback;
    beginSearch(5000);
    CastInput cast;
    for (int i = 0; i < 5000; ++i) {
        // The generator index starts at 1, while candidate gets the 0-based counter.
        FillRandomCandidate(cast, i + 1, year, random, dates_);
        if (!candidate(i, &cast, -1)) break;
    }
    endSearch();
}

void TFrmSearchExt::SearchTimeCasts() {
    // Without a record, the sweep starts in 2000 and covers 2 years.
    const int start = condition_ ? condition_->startYear : 2000;
    const int span = condition_ ? condition_->yearSpan : 2;
    // The bar's maximum comes from the sweep for this span, and the sweep's step counter drives
    // the progress.
    beginSearch(MTimeSweep::ProgressMaximum(span));
    MTimeSweep sweep(dates_, start, span);
    MDateRec d;
    CastInput cast;
    while (sweep.Next(d)) {
        const int k = sweep.Step();
        // A date without lines gives the step no candidate, yet it counts.
        const bool made = FillTimeCandidate(search_, cast, k, d, start);
        if (!candidate(k, made ? &cast : nullptr, -1)) break;
    }
    endSearch();
}

// The rows are rebuilt from hits_ every time, so row i always shows hit i.
void TFrmSearchExt::ShowResults() {
    std::vector<QStringList> rows;
    if (hits_) {
        rows.reserve(hits_->size());
        for (const SearchHit& h : *hits_) rows.push_back(HitRow(h));
    }
    model_->SetRows(std::move(rows));
    StxtTotal->setText(U("找到%1个爻卦").arg(hits_ ? static_cast<qulonglong>(hits_->size()) : 0));
}

// ---- the list's commands ------------------------------------------------------------------

int TFrmSearchExt::RowCount() const { return model_->rowCount(); }

// A row outside the table gives an empty list.
QStringList TFrmSearchExt::RowTexts(int row) const {
    return row >= 0 && row < RowCount() ? model_->Rows()[static_cast<size_t>(row)] : QStringList();
}

// Selection is single, so the first selected row is the only one; -1 means none is selected.
int TFrmSearchExt::SelectedRow() const {
    const QModelIndexList rows = LstView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TFrmSearchExt::N3Click() {
    const int row = SelectedRow();
    if (row < 0) {
        hex::ShowPlainMessage(this, U("请先选择一条记录！"));
        return;
    }
    QString text;
    // Each cell is followed by a comma, so four cells a, b, c, d copy as "a,b,c,d,".
    for (const QString& cell : RowTexts(row)) text += cell + QLatin1Char(',');
    QApplication::clipboard()->setText(text);
}

void TFrmSearchExt::N4Click() {
    if (RowCount() == 0) {
        hex::ShowPlainMessage(this, U("没有可以导出的爻卦！"));
        return;
    }
    hex::FileDialogRequest request;
    request.kind = hex::FileDialogRequest::Save;
    request.filter = U("文本文件 (*.txt)");
    request.confirmOverwrite = true;
    const hex::FileDialogAnswer answer = hex::AskFile(this, request);
    if (answer.Cancelled()) return;
    QString path = answer.path;
    // ".txt" is added only when the chosen name has no suffix at all.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    QString text;
    // Each line is numbered from 1 with a full-width colon, holds the row's cells each followed by
    // a comma, and ends in CRLF.
    for (int row = 0; row < RowCount(); ++row) {
        text += QString::number(row + 1) + U("：");
        for (const QString& cell : RowTexts(row)) text += cell + QLatin1Char(',');
        text += QStringLiteral("\r\n");
    }
    if (!hex::writeFileAtomic(path.toStdString(), text.toStdString())) {
        hex::ShowMessageBox(this, U("无法保存到：") + path, U("错误"), QMessageBox::Critical);
        return;
    }
    hex::ShowPlainMessage(this, U("已经保存到：") + path);
}

void TFrmSearchExt::pMenu_PaiBaZiClick() {
    const int row = SelectedRow();
    // The rows shown and the hits are one list; a row without its hit is no choice.
    if (row < 0 || !hits_ || row >= static_cast<int>(hits_->size())) {
        hex::ShowPlainMessage(this, U("请先选择一条记录！"));
        return;
    }
    // The hit is copied, so OpenHit gets it even if the list it came from changes while it is
    // being opened.
    const SearchHit hit = (*hits_)[static_cast<size_t>(row)];
    // The window goes first: while it stands modal the main window takes no
    // close, and opening the hit may rebuild the case tree for a long time.
    QDialog::accept();
    // The source tells the opener which kind of search the hit came from.
    if (OpenHit) OpenHit(condition_ ? condition_->source : 0, hit);
}

void TFrmSearchExt::BitBtn1Click() {
    if (hex::ShowMessageBox(this, U("确实要清空所有查找条件吗？"), U("清空查找条件"), QMessageBox::Warning,
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Source, start year and span are kept, and everything else returns to its default. Only the
    // fields change; the caller's record is written at the next search.
    GuaCondition empty;
    if (condition_) {
        empty.source = condition_->source;
        empty.startYear = condition_->startYear;
        empty.yearSpan = condition_->yearSpan;
    }
    ShowConditions(empty);
}

void TFrmSearchExt::BtnHelpClick() {
    hex::ShowPlainMessage(this, U("一：首先选择数据源，这个是软件计算用到的数据。\r\n"
                                  "1：软件案例，就是软件已经保存的案例。\r\n"
                                  "2：随机爻卦，用随机数字起卦，起卦时间在前30年内，一次计算5000个卦。\r\n"
                                  "3：时间起卦，从开始年份的1月1日起算，算两年内的卦。\r\n"
                                  "\r\n"
                                  "二：搜索爻卦（根据指定条件，找到满足条件的卦例）\r\n"
                                  "1：有多个项目可以指定，如果有多个项目，那要同时成立才有效。\r\n"
                                  "2：每个项目里面如果有多个条件，也要同时成立才有效。\r\n"
                                  "\r\n"
                                  "三：左边爻卦列表鼠标右键功能：\r\n"
                                  "1：可以布卦，复制，导出为文件。\r\n"));
}

// This goes through the overridden reject, so a running search is stopped first.
void TFrmSearchExt::Button1Click() { reject(); }

void TFrmSearchExt::reject() {
    // Escape, the close box and "返回" alike: a running search stops first.
    if (searching_) {
        CancelSearch(true);
        return;
    }
    QDialog::reject();
}

// During a search the close is ignored and left to BtnNormalClick, which rejects once the loop has
// returned.
void TFrmSearchExt::closeEvent(QCloseEvent* event) {
    if (searching_) {
        CancelSearch(true);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
