/*
 * Builds the "汉字起卦" dialog and prefills it from the caller's HanZiCastParams. On OK, each line in
 * use is checked with CheckCharacterLine against the stroke table from StrokeTable(). The trimmed
 * text, mode, moving-line method and stroke style are then written back into params before the
 * dialog accepts. The second line is read and stored only in two-line mode; otherwise
 * params.second keeps its earlier text. RdoNumSelClick keeps the second edit enabled only while
 * the two-line radio is checked.
 */
#include "casting/ui/FrmHanZi.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppGlobals.h"
#include "casting/CastRules.h"
#include "casting/StrokeLength.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TFrmHanZiGua::TFrmHanZiGua(HanZiCastParams& params, QWidget* parent)
    : MethodDialog(casting::kCastCharacters, parent), params_(params) {
    setObjectName(QStringLiteral("FrmHanZiGua"));
    setWindowTitle(U("汉字起卦"));

    RdoNumSel = hex::RadioGroup(this, "RdoNumSel", "起卦方式", {"单行字起卦", "双行字起卦"}, NumSelGroup);
    RdoDong = hex::RadioGroup(this, "RdoDong", "动爻起法", {"时辰数加汉字笔画数", "时辰数", "汉字笔画数"},
                                    DongGroup);
    RdoFanJian = hex::RadioGroup(this, "RdoFanJian", "繁体、简体笔画数", {"使用繁体笔画数", "使用简体笔画数"},
                                       FanJianGroup);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(RdoNumSel);
    top->addWidget(RdoDong);
    top->addWidget(RdoFanJian);
    v->addLayout(top);
    LedtOne = hex::LabelledEdit(this, "LedtOne", "第一行字", v);
    LedtTwo = hex::LabelledEdit(this, "LedtTwo", "第二行字", v);
    // Both lines are capped by DisplayWidthValidator at a width of 40 rather than by a character
    // count.
    LedtOne->setValidator(new hex::DisplayWidthValidator(40, LedtOne));
    LedtTwo->setValidator(new hex::DisplayWidthValidator(40, LedtTwo));

    hex::AddButtonRow(this, "确定", BitBtn1, BitBtn2, v, ChkDefault);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmHanZiGua::BitBtn1Click);
    connect(NumSelGroup, &QButtonGroup::idClicked, this, &TFrmHanZiGua::RdoNumSelClick);

    // Any nonzero stored mode selects the two-line radio, so a stored value other than 0 or 1
    // still leaves one radio checked.
    hex::CheckRadio(NumSelGroup, params_.mode == 0 ? 0 : 1);
    hex::CheckRadio(DongGroup, params_.movingMethod);
    hex::CheckRadio(FanJianGroup, params_.strokeStyle == 0 ? 0 : 1);
    LedtOne->setText(QString::fromStdString(params_.first));
    LedtTwo->setText(QString::fromStdString(params_.second));
    // QButtonGroup::idClicked fires only on user clicks, not on programmatic checking. This call
    // therefore has to sync the second edit with the prefilled mode.
    RdoNumSelClick();
}

TFrmHanZiGua::~TFrmHanZiGua() = default;

void TFrmHanZiGua::RdoNumSelClick() { LedtTwo->setEnabled(NumSelGroup->checkedId() == 1); }

void TFrmHanZiGua::BitBtn1Click() {
    std::string error;
    // Shows the message that the failed check wrote into error and moves focus to the offending
    // edit. Because it returns void, "return refuse(...)" ends BitBtn1Click.
    const auto refuse = [&](QLineEdit* edit) {
        hex::ShowMessageBox(this, QString::fromStdString(error), U("错误"), QMessageBox::Critical);
        edit->setFocus();
    };
    const MStrokeLength& strokes = StrokeTable();
    const std::string first = LedtOne->text().toStdString();
    // The raw text is checked, but the trimmed copy is what gets stored.
    if (!casting::CheckCharacterLine(first, strokes, error)) return refuse(LedtOne);
    params_.first = hex::trim(first);
    const bool two = NumSelGroup->checkedId() == 1;
    if (two) {
        const std::string second = LedtTwo->text().toStdString();
        if (!casting::CheckCharacterLine(second, strokes, error)) return refuse(LedtTwo);
        params_.second = hex::trim(second);
    }
    params_.mode = two ? 1 : 0;
    // checkedId() is -1 when no radio is checked; clamping to 0 keeps the uint8_t cast from
    // wrapping to 255.
    params_.movingMethod = static_cast<uint8_t>(std::max(0, DongGroup->checkedId()));
    // 1 means simplified strokes and 0 means traditional, matching the radio order.
    params_.strokeStyle = FanJianGroup->checkedId() == 1 ? 1 : 0;
    accept();
}
