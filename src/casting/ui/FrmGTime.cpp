/*
 * Builds the time casting dialog with a time tab and a lifetime tab, seeded from the caller's
 * TimeCastParams. Each show requested by the program reads the "timegua" setting from dat/set.ini
 * and recomputes Info from the entered and corrected cast times through one shared static date
 * service. Each cast button recomputes Info once more and stops with an error box if that fails;
 * otherwise TimeCastLines or LifetimeCastLines fills MainLines and ChangedLines, the options are
 * written back into Params, Lifetime is set and the dialog accepts. The added kind (0 none, 1
 * character, 2 number) is AddGroup's checked id and decides which edit is enabled and read.
 */
#include "casting/ui/FrmGTime.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppGlobals.h"
#include "calendar/YiDateEx.h"
#include "casting/CastRules.h"
#include "casting/StrokeLength.h"
#include "common/AppDir.h"
#include "common/IniFile.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"

namespace {

// Expects null-terminated UTF-8.
QString U(const char* s) { return QString::fromUtf8(s); }

// Copies the six fields in the array's order into a CastClock.
casting::CastClock clockOf(const std::array<int16_t, 6>& a) {
    return casting::CastClock{a[0], a[1], a[2], a[3], a[4], a[5]};
}

QRadioButton* radio(QWidget* parent, const char* name, const char* caption) {
    auto* r = new QRadioButton(U(caption), parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(U(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// A function-local static: built on first call, then shared by every TFrmGTime until the program
// ends.
MYiDateEx& TFrmGTime::DateService() {
    static MYiDateEx dates;
    return dates;
}

TFrmGTime::TFrmGTime(TimeCastParams& params, const std::array<int16_t, 6>& clock,
                     const std::array<int16_t, 6>& corrected, QWidget* parent)
    : MethodDialog(casting::kCastTime, parent), CastTimeClock(clock), CastTimeCorrected(corrected), Params(&params) {
    setObjectName(QStringLiteral("FrmGTime"));
    setWindowTitle(U("时间起卦法"));

    StxtHint = new QLabel(this);
    StxtHint->setObjectName(QStringLiteral("StxtHint"));
    StxtHint->setTextInteractionFlags(Qt::TextSelectableByMouse);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // The time tab.
    auto* timeTab = new QWidget(PageControl1);
    timeTab->setObjectName(QStringLiteral("TabSheet1"));
    CboDateStyle = new QComboBox(timeTab);
    CboDateStyle->setObjectName(QStringLiteral("CboDateStyle"));
    // The combo's row index is the date style passed to TimeCastLines and stored in
    // Params.dateStyle.
    for (std::string_view s : casting::kDateStyleNames) CboDateStyle->addItem(QString::fromUtf8(s.data(), s.size()));
    Rdonoadd = radio(timeTab, "Rdonoadd", "不加数");
    Rdohz = radio(timeTab, "Rdohz", "加汉字");
    Rdonum = radio(timeTab, "Rdonum", "加数字");
    AddGroup = new QButtonGroup(timeTab);
    // These ids 0, 1 and 2 are the added kind read back through checkedId.
    AddGroup->addButton(Rdonoadd, 0);
    AddGroup->addButton(Rdohz, 1);
    AddGroup->addButton(Rdonum, 2);
    ledthz = new QLineEdit(U("爻"), timeTab);
    ledthz->setObjectName(QStringLiteral("ledthz"));
    ledthz->setValidator(new hex::DisplayWidthValidator(2, ledthz));
    ledtnum = new QLineEdit(QStringLiteral("1"), timeTab);
    ledtnum->setObjectName(QStringLiteral("ledtnum"));
    // The number edit takes at most three characters.
    ledtnum->setMaxLength(3);
    Btnok = button(timeTab, "Btnok", "布卦");
    auto* tg = new QGridLayout(timeTab);
    tg->addWidget(new QLabel(U("日期格式"), timeTab), 0, 0);
    tg->addWidget(CboDateStyle, 0, 1);
    tg->addWidget(Rdonoadd, 1, 0);
    tg->addWidget(Rdohz, 2, 0);
    tg->addWidget(ledthz, 2, 1);
    tg->addWidget(Rdonum, 3, 0);
    tg->addWidget(ledtnum, 3, 1);
    tg->addWidget(Btnok, 4, 1);
    PageControl1->addTab(timeTab, U("时间起卦"));

    // The lifetime tab.
    auto* lifeTab = new QWidget(PageControl1);
    lifeTab->setObjectName(QStringLiteral("TabSheet2"));
    RdoGan = radio(lifeTab, "RdoGan", "以天干起");
    RdoZhi = radio(lifeTab, "RdoZhi", "以地支起");
    auto* baseGroup = new QButtonGroup(lifeTab);
    baseGroup->addButton(RdoGan, 0);
    baseGroup->addButton(RdoZhi, 1);
    BitBtn1 = button(lifeTab, "BitBtn1", "布卦");
    auto* lv = new QVBoxLayout(lifeTab);
    lv->addWidget(RdoGan);
    lv->addWidget(RdoZhi);
    lv->addStretch(1);
    lv->addWidget(BitBtn1, 0, Qt::AlignRight);
    PageControl1->addTab(lifeTab, U("终身卦"));

    BitBtn2 = button(this, "BitBtn2", "返回");
    auto* v = new QVBoxLayout(this);
    v->addWidget(StxtHint);
    v->addWidget(PageControl1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ChkDefault);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    v->addLayout(bottom);

    connect(Btnok, &QPushButton::clicked, this, &TFrmGTime::BtnokClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmGTime::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(AddGroup, &QButtonGroup::idClicked, this, &TFrmGTime::AddKindClick);

    const TimeCastParams& p = *Params;
    // A stored style above 3 falls back to style 0.
    CboDateStyle->setCurrentIndex(p.dateStyle <= 3 ? p.dateStyle : 0);
    // Saved text goes only into the edit of the saved kind; the other keeps its default ("爻" or
    // "1").
    hex::CheckRadio(AddGroup, p.addedKind);
    if (p.addedKind == 1) ledthz->setText(QString::fromStdString(p.addedText));
    if (p.addedKind == 2) ledtnum->setText(QString::fromStdString(p.addedText));
    (p.lifetimeBase == 1 ? RdoZhi : RdoGan)->setChecked(true);
    // Called by hand because checking buttons from code does not emit idClicked; without it both
    // edits would stay enabled whatever the kind.
    AddKindClick();
}

TFrmGTime::~TFrmGTime() = default;

void TFrmGTime::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows from show() or exec() reread the setting and recompute the hint.
    if (!event->spontaneous()) {
        const hex::IniFile set(hex::AppPath("dat/set.ini"));
        // Falls back to 0 when the key is missing.
        timegua_ = set.ReadInteger("set", "timegua", 0);
        ComputeDateInfo();
    }
    MethodDialog::showEvent(event);
}

void TFrmGTime::AddKindClick() {
    // checkedId is -1 when no button is checked, which disables both edits.
    const int kind = AddGroup->checkedId();
    ledthz->setEnabled(kind == 1);
    ledtnum->setEnabled(kind == 2);
}

bool TFrmGTime::ComputeDateInfo() {
    casting::TimeCastInfo info;
    // Computes into a local so that on failure Info keeps its previous values while the reason
    // goes to error_ and the hint.
    if (!casting::ComputeTimeCastInfo(DateService(), clockOf(CastTimeClock), clockOf(CastTimeCorrected), timegua_,
                                      info, error_)) {
        StxtHint->setText(QString::fromStdString(error_));
        return false;
    }
    Info = std::move(info);
    StxtHint->setText(QString::fromStdString(Info.hint));
    return true;
}

// A cast time the calendar cannot handle would give lines from stale or zero
// values: refuse it instead of casting something meaningless.
bool TFrmGTime::refuseUncomputable() {
    // Recomputes at cast time rather than trusting the result from when the dialog was shown.
    if (ComputeDateInfo()) return false;
    hex::ShowMessageBox(this, QString::fromStdString(error_), U("错误"), QMessageBox::Critical);
    return true;
}

void TFrmGTime::BtnokClick() {
    if (refuseUncomputable()) return;
    // Clamps -1 (nothing checked) to kind 0; for kind 0 edit points at the number edit but its
    // text is not read.
    const int kind = std::max(0, AddGroup->checkedId());
    QLineEdit* edit = kind == 1 ? ledthz : ledtnum;
    const std::string text = kind == 0 ? std::string() : edit->text().toStdString();
    int added = 0;
    std::string error;
    casting::AddedRefusal refusal = casting::AddedRefusal::None;
    // On refusal the kind of message depends on the reason: an invalid character clears the edit,
    // not found keeps the text, and any other refusal clears only the number edit; focus then
    // returns to the edit and nothing is saved.
    if (!casting::CheckAddedNumber(kind, text, StrokeTable(), added, error, refusal)) {
        const QString message = QString::fromStdString(error);
        switch (refusal) {
        case casting::AddedRefusal::InvalidCharacter:
            hex::ShowMessageBox(this, message, U("无效"), QMessageBox::Critical);
            edit->clear();
            break;
        case casting::AddedRefusal::NotFound:
            hex::ShowMessageBox(this, message, U("找不到"), QMessageBox::Information);
            break;
        default:
            hex::ShowPlainMessage(this, message);
            if (kind == 2) edit->clear();
            break;
        }
        edit->setFocus();
        return;
    }
    casting::TimeCastLines(Info, CboDateStyle->currentIndex(), added, MainLines, ChangedLines);
    // Options are saved only after a successful cast, so a refused or cancelled cast leaves Params
    // untouched.
    SaveOptions();
    Lifetime = false;
    accept();
}

void TFrmGTime::BitBtn1Click() {
    if (refuseUncomputable()) return;
    // The branch button gives base 1 and the stem button 0, the same coding as
    // Params.lifetimeBase.
    casting::LifetimeCastLines(Info, RdoZhi->isChecked() ? 1 : 0, MainLines, ChangedLines);
    SaveOptions();
    Lifetime = true;
    accept();
}

void TFrmGTime::SaveOptions() {
    TimeCastParams& p = *Params;
    // An index of -1 (empty combo) is clamped to 0 before narrowing to uint8_t.
    p.dateStyle = static_cast<uint8_t>(std::max(0, CboDateStyle->currentIndex()));
    p.hintText = StxtHint->text().toStdString();
    const int kind = std::max(0, AddGroup->checkedId());
    p.addedKind = static_cast<uint8_t>(kind);
    // Only the text of the chosen kind is kept; kind 0 stores an empty string.
    p.addedText = kind == 1 ? ledthz->text().toStdString() : kind == 2 ? ledtnum->text().toStdString() : std::string();
    p.lifetimeBase = RdoZhi->isChecked() ? 1 : 0;
}
