/*
 * Runs the chart settings dialog over dat/set.ini. The constructor builds and lays out the
 * controls; the first non-spontaneous show opens the file, copies each stored value into its
 * control and fills the font-offset list. Stored values outside a control's range fall back to
 * that control's default. Saving checks the left margin, writes every control back through the
 * same file object and reports a failed write. done() drops that object on every close, so
 * BtnSetClick reopens the file when it finds none.
 */
#include "app/FrmSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/AppGlobals.h"
#include "common/AppDir.h"
#include "ui/MessageBox.h"
#include "ui/UiFont.h"

namespace {

// Turns a UTF-8 literal into a QString; every caption here is written as UTF-8.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds a titled box holding two radio buttons, registered in a new button group with ids 0 and
// 1. The group is returned through the reference and parented to the box, which owns it.
QGroupBox* radioGroup(QWidget* parent, const char* name, const char* title, const char* first,
                      const char* second, QButtonGroup*& group) {
    auto* box = new QGroupBox(U(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    group = new QButtonGroup(box);
    auto* v = new QVBoxLayout(box);
    const char* captions[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(U(captions[i]), box);
        // Object names are the box name plus the id, e.g. RdoQianGua0 and RdoQianGua1.
        r->setObjectName(QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i));
        group->addButton(r, i);
        v->addWidget(r);
    }
    return box;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(U(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// Returns def when v lies outside [lo, hi], e.g. inRange(5, 0, 2, 0) gives 0. A stored index can
// then never select a radio button or list entry that does not exist.
int inRange(int v, int lo, int hi, int def) { return v < lo || v > hi ? def : v; }

}  // namespace

TFrmSet::TFrmSet(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSet"));
    setWindowTitle(U("排盘设置"));
    QFont f(U("宋体"));
    f.setPixelSize(14);
    setFont(f);
    // This dialog alone keeps the system's interface size.
    MUiFont::ExcludeWindow(this);

    RdoQianGua = radioGroup(this, "RdoQianGua", "乾卦初爻", "从子起", "从午起", QianGuaGroup);
    RdoTimeGua = radioGroup(this, "RdoTimeGua", "时间起卦", "月份以节入定", "月份以农历定", TimeGuaGroup);

    ChkNaGan = check(this, "ChkNaGan", "显示六爻纳干");
    ChkFuShen = check(this, "ChkFuShen", "显示全部伏神");
    ChkAnDong = check(this, "ChkAnDong", "显示暗动 ");
    ChkKongLine = check(this, "ChkKongLine", "空亡爻加下划线 ");
    ChkClick = check(this, "ChkClick", "点击换盘 ");
    connect(ChkClick, &QCheckBox::clicked, this, &TFrmSet::ChkClickClick);

    auto* labTime = new QLabel(U("使用时间  "), this);
    CboTime = new QComboBox(this);
    CboTime->setObjectName(QStringLiteral("CboTime"));
    CboTime->addItems({U("北京时间"), U("真太阳时"), U("地方时")});
    auto* labLeft = new QLabel(U("文本距左边距离"), this);
    EdtLeft = new QLineEdit(this);
    EdtLeft->setObjectName(QStringLiteral("EdtLeft"));
    // Three characters admit at most 999, or a negative such as -99, which BtnSetClick refuses.
    EdtLeft->setMaxLength(3);
    labLeft->setBuddy(EdtLeft);

    GrpUiFont = new QGroupBox(U("界面字体(需重启) "), this);
    GrpUiFont->setObjectName(QStringLiteral("GrpUiFont"));
    ChkMenuSize = check(GrpUiFont, "ChkMenuSize", "同时更改菜单字体 ");
    CboUiSize = new QComboBox(GrpUiFont);
    CboUiSize->setObjectName(QStringLiteral("CboUiSize"));
    // The entry is editable but typed text is never added to the list. BtnSetClick reads
    // currentText(), so a typed offset is saved as OffsetFromText parses it.
    CboUiSize->setEditable(true);
    CboUiSize->setInsertPolicy(QComboBox::NoInsert);
    CboUiSize->setMaxVisibleItems(22);
    auto* fontBox = new QVBoxLayout(GrpUiFont);
    fontBox->addWidget(ChkMenuSize);
    fontBox->addWidget(CboUiSize);

    auto* labFast = new QLabel(U("快速起卦类别  "), this);
    CboFastGua = new QComboBox(this);
    CboFastGua->setObjectName(QStringLiteral("CboFastGua"));
    CboFastGua->addItems({U("不显示"), U("随机起卦"), U("时间起卦")});

    Button1 = new QPushButton(U("启动窗口"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    BtnSet = new QPushButton(U("保存设置&S"), this);
    BtnSet->setObjectName(QStringLiteral("BtnSet"));
    BtnSet->setDefault(true);
    BtnCancel = new QPushButton(U("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(Button1, &QPushButton::clicked, this, &TFrmSet::Button1Click);
    connect(BtnSet, &QPushButton::clicked, this, &TFrmSet::BtnSetClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(RdoQianGua, 0, 0);
    grid->addWidget(RdoTimeGua, 0, 1);
    auto* checks = new QVBoxLayout;
    for (QCheckBox* c : {ChkNaGan, ChkFuShen, ChkAnDong, ChkKongLine, ChkClick}) checks->addWidget(c);
    checks->addStretch(1);
    grid->addLayout(checks, 1, 0);
    auto* right = new QVBoxLayout;
    right->addWidget(labTime);
    right->addWidget(CboTime);
    right->addWidget(labLeft);
    right->addWidget(EdtLeft);
    right->addWidget(GrpUiFont);
    grid->addLayout(right, 1, 1);
    auto* fast = new QVBoxLayout;
    fast->addWidget(labFast);
    fast->addWidget(CboFastGua);
    grid->addLayout(fast, 2, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(BtnSet);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // The dialog takes its layout's size hint and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Uses the global UiFont when one exists, otherwise a temporary MUiFont(0, false) built only
    // for this measure. It captures this, so it must not be called after the dialog is gone.
    Recommend = [this] {
        const MUiFont measure(0, false);
        return (UiFont ? UiFont : &measure)->RecommendedOffset(this);
    };
}

TFrmSet::~TFrmSet() = default;

void TFrmSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only once, on the first show that the program requests. A spontaneous show
    // from the window system, such as a restore after minimising, leaves the user's edits alone.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    FormShow();
}

void TFrmSet::done(int result) {
    // Called on accept and on reject alike. Because shown_ stays true, a later show does not
    // reload, and FillFontSizeCombo then finds no file and uses 0 and false.
    ini_.reset();
    QDialog::done(result);
}

void TFrmSet::FormShow() {
    // Kept open after loading because FillFontSizeCombo and BtnSetClick read and write through it.
    ini_ = std::make_unique<hex::IniFile>(hex::AppPath("dat/set.ini"));
    const hex::IniFile& ini = *ini_;
    // Ids 0 and 1 come from radioGroup, so the clamped value always names an existing button.
    QianGuaGroup->button(inRange(ini.ReadInteger("set", "qiangua", 0), 0, 1, 0))->setChecked(true);
    ChkNaGan->setChecked(ini.ReadBool("set", "nagan", false));
    TimeGuaGroup->button(inRange(ini.ReadInteger("set", "timegua", 0), 0, 1, 0))->setChecked(true);
    CboTime->setCurrentIndex(inRange(ini.ReadInteger("set", "idate", 0), 0, 2, 0));
    // The left margin is shown as stored, with no range applied.
    EdtLeft->setText(QString::number(ini.ReadInteger("set", "ileft", 0)));
    ChkFuShen->setChecked(ini.ReadBool("set", "fushen", false));
    ChkClick->setChecked(ini.ReadBool("set", "bClick", true));
    ChkAnDong->setChecked(ini.ReadBool("set", "bAnDong", true));
    ChkKongLine->setChecked(ini.ReadBool("set", "bKongLine", true));
    // A missing key or an out-of-range value selects entry 1, "随机起卦".
    CboFastGua->setCurrentIndex(inRange(ini.ReadInteger("set", "fastGua_Style", 1), 0, 2, 1));
    // Must run after ini_ is set, because it reads iFontSizeVar from that file.
    FillFontSizeCombo();
}

// For example, "+3(推荐)" is cut to "+3" and gives 3, and "0(默认)" gives 0. "(5" keeps its
// parenthesis because it stands at position 0, so parsing fails and the result is 0. Any other
// unparsable text also gives 0.
int TFrmSet::OffsetFromText(const QString& text) {
    QString t = text;
    const int paren = t.indexOf(QLatin1Char('('));
    if (paren > 0) t = t.left(paren);
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TFrmSet::FillFontSizeCombo() {
    const int stored = ini_ ? ini_->ReadInteger("set", "iFontSizeVar", 0) : 0;
    const int r = Recommend ? Recommend() : 0;
    const QString recommended = U("(推荐)");

    CboUiSize->clear();
    // Lists 21 entries from +10 down to -10. Index 0 is "+10" and index 10 is "0(默认)"; positive
    // values get a leading "+".
    for (int v = 10; v >= -10; --v) {
        QString text = v > 0 ? QStringLiteral("+%1").arg(v) : v == 0 ? U("0(默认)") : QString::number(v);
        // Marks the recommended value's entry, e.g. r = -2 gives "-2(推荐)".
        if (v == r) text += recommended;
        CboUiSize->addItem(text);
    }
    // A recommendation outside ±10 gets its own entry after "-10", e.g. "12(推荐)".
    if (r < -10 || r > 10) CboUiSize->addItem(QString::number(r) + recommended);

    // Selects the first entry whose parsed offset equals the stored one.
    int selected = -1;
    for (int i = 0; i < CboUiSize->count(); ++i)
        if (OffsetFromText(CboUiSize->itemText(i)) == stored) {
            selected = i;
            break;
        }
    // When no entry matches, e.g. a stored 15 with a different recommendation, a bare "15" is
    // added and selected. Saving unchanged then writes 15 back.
    if (selected < 0) {
        CboUiSize->addItem(QString::number(stored));
        selected = CboUiSize->count() - 1;
    }
    CboUiSize->setCurrentIndex(selected);
    ChkMenuSize->setChecked(ini_ ? ini_->ReadBool("set", "bChangeMenuSize", false) : false);
}

void TFrmSet::BtnSetClick() {
    // After a close, done() has dropped the file object, so a new one is opened here.
    if (!ini_) ini_ = std::make_unique<hex::IniFile>(hex::AppPath("dat/set.ini"));
    bool ok = false;
    // Empty or non-numeric text fails to parse and becomes -1, so it is refused together with
    // negatives.
    int margin = EdtLeft->text().trimmed().toInt(&ok);
    if (!ok) margin = -1;
    if (margin < 0) {
        hex::ShowPlainMessage(this, U("文本左边距离在0-999"));
        EdtLeft->setFocus();
        return;
    }
    hex::IniFile& ini = *ini_;
    ini.WriteInteger("set", "ileft", margin);
    // checkedId() gives -1 when no button is checked; max(0, …) stores 0 instead. The same applies
    // to a list's currentIndex() of -1.
    ini.WriteInteger("set", "qiangua", std::max(0, QianGuaGroup->checkedId()));
    ini.WriteBool("set", "nagan", ChkNaGan->isChecked());
    ini.WriteInteger("set", "timegua", std::max(0, TimeGuaGroup->checkedId()));
    ini.WriteInteger("set", "idate", std::max(0, CboTime->currentIndex()));
    ini.WriteBool("set", "fushen", ChkFuShen->isChecked());
    ini.WriteBool("set", "bClick", ChkClick->isChecked());
    ini.WriteBool("set", "bAnDong", ChkAnDong->isChecked());
    ini.WriteBool("set", "bKongLine", ChkKongLine->isChecked());
    // The offset is parsed from the entry text, so "+3(推荐)" is stored as 3 and unparsable typing
    // as 0.
    ini.WriteInteger("set", "iFontSizeVar", OffsetFromText(CboUiSize->currentText()));
    ini.WriteBool("set", "bChangeMenuSize", ChkMenuSize->isChecked());
    ini.WriteInteger("set", "fastGua_Style", std::max(0, CboFastGua->currentIndex()));
    // Checked once, after all writes. On failure the dialog stays open with its edits, so the user
    // can try again or cancel.
    if (!ini.LastWriteOk()) {
        hex::ShowMessageBox(this, U("无法写入设置文件：") + QString::fromStdString(ini.FileName()),
                            U("错误"), QMessageBox::Critical);
        return;
    }
    hex::ShowPlainMessage(this, U("已经保存软件设置，请重新起卦排盘才能看到改变！"));
    accept();
}

void TFrmSet::Button1Click() {
    // Writes to dat/tips.ini, not set.ini, and takes effect at once. Cancelling this dialog does
    // not undo it, and TFrmTips::HiddenAtStart reads this key at the next start.
    hex::IniFile tips(hex::AppPath("dat/tips.ini"));
    tips.WriteBool("set", "hide", false);
    hex::ShowPlainMessage(this, U("重启软件，就可以看到启动窗口了！"));
}

void TFrmSet::ChkClickClick(bool checked) {
    // The clicked signal comes only from the user, so ticking the box from the file in FormShow
    // never shows this warning. The value itself is saved only by BtnSetClick.
    if (!checked)
        hex::ShowPlainMessage(
            this, U("取消“点击换盘”，点击六爻图形盘将不会显示关系线、五行色、旺衰色等！"));
}
