/*
 * Edits a CaseCriteria owned by the caller and runs the case search. On the first showing,
 * FormShow loads the stored category names, the provinces and the current criteria into the
 * widgets. 查找 goes through RunSearch, which writes the widgets back into the criteria, checks the
 * years and runs RecordBase->Search off the GUI thread into Found. It accepts with Tag 1 only when
 * cases were found. 关闭 sets Tag 0 and rejects, and 清空 clears the widgets without touching the
 * criteria.
 */
#include "records/ui/FrmSearch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "casting/CastTime.h"
#include "common/Constants.h"
#include "common/TextUtil.h"
#include "records/RecordBase.h"
#include "records/ui/CaseTree.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The entry as the criteria take it: codes up to 32 dropped at both ends.
std::string entry(const QString& text) { return hex::trimControl(text.toStdString()); }

QLineEdit* widthLimitedEdit(QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The validator is parented to the edit and limits what can be typed by the given width
    // constant.
    e->setValidator(new hex::DisplayWidthValidator(width, e));
    return e;
}

}  // namespace

// Only a reference is kept, so the caller's criteria must outlive the dialog; each search writes
// into them directly.
TFrmSearch::TFrmSearch(CaseCriteria& criteria, QWidget* parent) : QDialog(parent), criteria_(criteria) {
    setObjectName(QStringLiteral("FrmSearch"));
    setWindowTitle(U("查找案例"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* box = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;

    grid->addWidget(new QLabel(U("类别"), this), row, 0);
    CboClass = new QComboBox(this);
    CboClass->setObjectName(QStringLiteral("CboClass"));
    CboClass->setEditable(true);
    CboClass->setInsertPolicy(QComboBox::NoInsert);
    CboClass->setMaxVisibleItems(16);
    CboClass->lineEdit()->setValidator(new hex::DisplayWidthValidator(kCriteriaClassWidth, CboClass));
    grid->addWidget(CboClass, row, 1, 1, 3);
    ChkClass = new QCheckBox(U("全字匹配"), this);
    ChkClass->setObjectName(QStringLiteral("ChkClass"));
    grid->addWidget(ChkClass, row++, 4);

    grid->addWidget(new QLabel(U("姓名"), this), row, 0);
    EdtName = widthLimitedEdit(this, "EdtName", kCriteriaNameWidth);
    grid->addWidget(EdtName, row, 1, 1, 3);
    ChkName = new QCheckBox(U("全字匹配"), this);
    ChkName->setObjectName(QStringLiteral("ChkName"));
    grid->addWidget(ChkName, row++, 4);

    grid->addWidget(new QLabel(U("起卦年从"), this), row, 0);
    LedtY1 = new QLineEdit(this);
    LedtY1->setObjectName(QStringLiteral("LedtY1"));
    LedtY1->setMaxLength(4);
    grid->addWidget(LedtY1, row, 1);
    grid->addWidget(new QLabel(U("到"), this), row, 2, Qt::AlignRight);
    LedtY2 = new QLineEdit(this);
    LedtY2->setObjectName(QStringLiteral("LedtY2"));
    LedtY2->setMaxLength(4);
    grid->addWidget(LedtY2, row++, 3);

    RdoSex = new QGroupBox(U("性别"), this);
    RdoSex->setObjectName(QStringLiteral("RdoSex"));
    RdoSexGroup = new QButtonGroup(RdoSex);
    auto* sexRow = new QHBoxLayout(RdoSex);
    int id = 0;
    // Button ids 0, 1 and 2 stand for 无, 男 and 女; FormShow and RunSearch map between these ids and
    // sexOn/sex.
    for (const char* c : {"无", "男", "女"}) {
        auto* r = new QRadioButton(U(c), RdoSex);
        r->setObjectName(QStringLiteral("RdoSex") + QString::number(id));
        RdoSexGroup->addButton(r, id++);
        sexRow->addWidget(r);
    }
    grid->addWidget(RdoSex, row, 0, 1, 3);
    CboProv = new QComboBox(this);
    CboProv->setObjectName(QStringLiteral("CboProv"));
    CboProv->setMaxVisibleItems(25);
    grid->addWidget(CboProv, row++, 3, 1, 2, Qt::AlignBottom);

    grid->addWidget(new QLabel(U("评语"), this), row, 0);
    EdtComment = widthLimitedEdit(this, "EdtComment", kCriteriaCommentWidth);
    grid->addWidget(EdtComment, row++, 1, 1, 4);

    grid->addWidget(new QLabel(U("占问事宜"), this), row, 0);
    EdtEvent = widthLimitedEdit(this, "EdtEvent", kCriteriaEventWidth);
    EdtEvent->setMinimumWidth(320);
    grid->addWidget(EdtEvent, row++, 1, 1, 4);
    box->addLayout(grid);

    Animate1 = new QProgressBar(this);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    // A 0..0 range makes the bar a busy indicator with no value; it stays hidden until a search
    // runs.
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    Animate1->setMaximumHeight(10);
    Animate1->hide();
    box->addWidget(Animate1);

    auto* buttons = new QHBoxLayout;
    BtoAll = new QPushButton(U("清空"), this);
    BtoAll->setObjectName(QStringLiteral("BtoAll"));
    BtoAll->setAutoDefault(false);
    BtnSearch = new QPushButton(U("查找"), this);
    BtnSearch->setObjectName(QStringLiteral("BtnSearch"));
    BtnSearch->setDefault(true);
    BtoCancel = new QPushButton(U("关闭"), this);
    BtoCancel->setObjectName(QStringLiteral("BtoCancel"));
    BtoCancel->setAutoDefault(false);
    buttons->addWidget(BtoAll);
    buttons->addStretch();
    buttons->addWidget(BtnSearch);
    buttons->addWidget(BtoCancel);
    box->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtoAll, &QPushButton::clicked, this, &TFrmSearch::BtoAllClick);
    connect(BtnSearch, &QPushButton::clicked, this, &TFrmSearch::BtnSearchClick);
    connect(BtoCancel, &QPushButton::clicked, this, &TFrmSearch::BtoCancelClick);
}

void TFrmSearch::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loads the widgets only once, so entries changed after a failed search stay when the window
    // is shown again.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFrmSearch::FormShow() {
    CboClass->clear();
    std::vector<std::string> classes;
    // Without a store the category list stays empty, but the typed class criterion still works.
    if (RecordBase) RecordBase->ReadClassList(classes);
    for (const std::string& c : classes) CboClass->addItem(Q(c));
    CboProv->clear();
    CboProv->addItem(U("全部省份"));
    for (const auto& p : hex::kProvinces) CboProv->addItem(Q(std::string(p)));

    const CaseCriteria& c = criteria_;
    // Combo index 0 is 全部省份, so province 0 shows as index 1; kAllProvinces, or a number past the
    // table, shows index 0.
    CboProv->setCurrentIndex(c.province == kAllProvinces || c.province >= hex::kProvinces.size() ? 0
                                                                                               : c.province + 1);
    // sexOn 0 checks 无; sex 1 checks 男, and any other sex checks 女, matching RunSearch, which
    // stores 女 as 0.
    RdoSexGroup->button(c.sexOn ? (c.sex == 1 ? 1 : 2) : 0)->setChecked(true);
    if (c.yearOn) {
        // Stored years go through casting::ShownYear before being shown; with yearOn off, both
        // fields are left empty.
        LedtY1->setText(QString::number(casting::ShownYear(c.yearFrom)));
        LedtY2->setText(QString::number(casting::ShownYear(c.yearTo)));
    } else {
        LedtY1->clear();
        LedtY2->clear();
    }
    ChkName->setChecked(c.nameMode == 2);
    // A name kept with mode 0 is not shown, and searching again then drops it; mode 2 ticks 全字匹配.
    EdtName->setText(c.nameMode != 0 && !c.name.empty() ? Q(c.name) : QString());
    ChkClass->setChecked(c.classMode == 2);
    CboClass->setEditText(c.classMode != 0 && !c.className.empty() ? Q(c.className) : QString());
    EdtComment->setText(c.commentOn ? Q(c.comment) : QString());
    EdtEvent->setText(c.eventOn ? Q(c.event) : QString());
    // Tag stays 0 unless a search finds cases.
    Tag = 0;
}

void TFrmSearch::BtoAllClick() {
    if (hex::ShowMessageBox(this, U("这将清除所有输入的条件参数，确定吗？"), U("提示"), QMessageBox::Information,
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Only the widgets change; criteria_ keeps its values until the next search writes over them.
    RdoSexGroup->button(0)->setChecked(true);
    LedtY1->clear();
    LedtY2->clear();
    ChkName->setChecked(false);
    ChkClass->setChecked(false);
    EdtName->clear();
    CboClass->setEditText(QString());
    CboProv->setCurrentIndex(0);
    EdtComment->clear();
    EdtEvent->clear();
}

bool TFrmSearch::RunSearch() {
    CaseCriteria& c = criteria_;
    // Index 0 (全部省份), or -1 when nothing is chosen, gives kAllProvinces; index n gives province
    // n-1, the reverse of FormShow.
    c.province = CboProv->currentIndex() <= 0 ? kAllProvinces : static_cast<uint16_t>(CboProv->currentIndex() - 1);
    const int sex = RdoSexGroup->checkedId();
    // checkedId is -1 when no button is checked, so both that and 无 turn sex off; 男 stores 1 and 女
    // stores 0.
    if (sex <= 0) {
        c.sexOn = 0;
    } else {
        c.sexOn = 1;
        c.sex = sex == 1 ? 1 : 0;
    }

    int bad = 0;
    // Province and sex are already written when the years are read, so a year error leaves them
    // changed while the text criteria keep their old values. bad picks the field to refocus: 0 the
    // first, otherwise the second.
    switch (ReadSearchYears(LedtY1->text().toStdString(), LedtY2->text().toStdString(), c.yearFrom, c.yearTo, bad)) {
        case SearchYears::Off:
            c.yearOn = 0;
            break;
        case SearchYears::Set:
            c.yearOn = 1;
            break;
        case SearchYears::OutOfRange:
            // The kept years stay as they were: the refused ones are not shown again.
            hex::ShowMessageBox(this,
                                U("年份必须在-850到2100年之间，并且没有公元0年") + U("\r\n") +
                                    U("注意：公元前用负数，比如公元前120年，就输入-120"),
                                U("年份错误"), QMessageBox::Warning);
            (bad == 0 ? LedtY1 : LedtY2)->setFocus();
            return false;
        case SearchYears::Reversed:
            hex::ShowMessageBox(this, U("结束年必须大于或等于起始年"), U("年份错误"), QMessageBox::Warning);
            LedtY2->setFocus();
            return false;
    }

    c.name = entry(EdtName->text());
    // 0 turns the name off, 2 means 全字匹配 is ticked and 1 otherwise; e.g. "李" with the box unticked
    // gives mode 1. Class names below follow the same rule.
    c.nameMode = c.name.empty() ? 0 : (ChkName->isChecked() ? 2 : 1);
    c.className = entry(CboClass->currentText());
    c.classMode = c.className.empty() ? 0 : (ChkClass->isChecked() ? 2 : 1);
    c.comment = entry(EdtComment->text());
    c.commentOn = c.comment.empty() ? 0 : 1;
    c.event = entry(EdtEvent->text());
    c.eventOn = c.event.empty() ? 0 : 1;

    // Cases another copy on the store saved since count too.
    if (!RecordBase || RecordBase->RefreshPrimaryId() == 0) {
        // A missing store and a primary id of zero both count as having no records.
        hex::ShowPlainMessage(this, U("没有记录，无从查找。"));
        return false;
    }

    // The three buttons cannot be clicked while the search runs; they are enabled again whatever
    // the outcome.
    for (QPushButton* b : {BtoAll, BtnSearch, BtoCancel}) b->setEnabled(false);
    Animate1->show();
    // Paints the bar at once, before the search takes the time.
    Animate1->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Found is emptied first so it only ever holds this run's results.
    Found.clear();
    bool read = false;
    // read and Found are captured by reference and filled by Search in the worker; the cancel flag
    // is passed on so the search can stop early.
    const bool ran = RunOffGuiThread([&](const std::atomic<bool>& cancel) { read = RecordBase->Search(c, Found, &cancel); });
    QApplication::restoreOverrideCursor();
    Animate1->hide();
    for (QPushButton* b : {BtoAll, BtnSearch, BtoCancel}) b->setEnabled(true);
    if (!ran) return false;  // the program is ending, or this window closing

    // When Search returns false, the store's lastError text is shown and the dialog stays open.
    if (!read) {
        hex::ShowPlainMessage(this, Q(RecordBase->lastError));
        return false;
    }
    if (!Found.empty()) return true;
    hex::ShowMessageBox(this, U("没有找到符合条件的案例。"), U("信息"), QMessageBox::Information);
    return false;
}

void TFrmSearch::BtnSearchClick() {
    if (!RunSearch()) return;
    // Tag 1 tells the caller that Found holds the results of this search.
    Tag = 1;
    accept();
}

void TFrmSearch::BtoCancelClick() {
    Tag = 0;
    reject();
}
