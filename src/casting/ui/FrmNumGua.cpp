/*
 * Builds the "报数起卦" dialog and prefills it from the caller's NumberCastParams. On OK, each number
 * field in use is checked with CheckNumberText. The trimmed text, mode and moving-line method are
 * then stored into params before the dialog accepts. In single-number mode the second field is
 * neither checked nor stored, so params.second keeps its earlier value. RdoNumSelClick enables the
 * second field only while the two-number radio is checked.
 */
#include "casting/ui/FrmNumGua.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "casting/CastRules.h"
#include "casting/TimeCast.h"
#include "common/TextUtil.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TFrmNumGua::TFrmNumGua(NumberCastParams& params, QWidget* parent)
    : MethodDialog(casting::kCastNumbers, parent), params_(params) {
    setObjectName(QStringLiteral("FrmNumGua"));
    setWindowTitle(U("报数起卦"));

    RdoNumSel = hex::RadioGroup(this, "RdoNumSel", "起卦方式", {"单数起卦", "双数起卦"}, NumSelGroup);
    RdoDong = hex::RadioGroup(this, "RdoDong", "动爻起法", {"时辰数加数字和", "时辰数", "数字和"}, DongGroup);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(RdoNumSel);
    top->addWidget(RdoDong);
    v->addLayout(top);
    LedtOne = hex::LabelledEdit(this, "LedtOne", "第一个数", v);
    LedtTwo = hex::LabelledEdit(this, "LedtTwo", "第二个数", v);
    // The limit is 40 characters typed; CheckNumberText decides at OK whether the text is a valid
    // number.
    LedtOne->setMaxLength(40);
    LedtTwo->setMaxLength(40);

    hex::AddButtonRow(this, "确定", BitBtn1, BitBtn2, v, ChkDefault);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmNumGua::BitBtn1Click);
    connect(NumSelGroup, &QButtonGroup::idClicked, this, &TFrmNumGua::RdoNumSelClick);

    // Any nonzero stored mode checks the two-number radio.
    hex::CheckRadio(NumSelGroup, params_.mode == 0 ? 0 : 1);
    hex::CheckRadio(DongGroup, params_.movingMethod);
    LedtOne->setText(QString::fromStdString(params_.first));
    LedtTwo->setText(QString::fromStdString(params_.second));
    // Programmatic checking emits no idClicked, so the second field's enabled state is set by hand
    // here.
    RdoNumSelClick();
}

TFrmNumGua::~TFrmNumGua() = default;

void TFrmNumGua::RdoNumSelClick() { LedtTwo->setEnabled(NumSelGroup->checkedId() == 1); }

void TFrmNumGua::BitBtn1Click() {
    std::string error;
    // Reports the error text left by the failed check, then focuses the field that caused it; its
    // void result lets "return refuse(...)" leave the handler.
    const auto refuse = [&](QLineEdit* edit) {
        hex::ShowMessageBox(this, QString::fromStdString(error), U("错误"), QMessageBox::Critical);
        edit->setFocus();
    };
    const std::string first = LedtOne->text().toStdString();
    if (!casting::CheckNumberText(first, error)) return refuse(LedtOne);
    params_.first = hex::trim(first);
    // The mode is taken from the radio at OK time, not from params, so the check follows what is
    // currently shown.
    const bool two = NumSelGroup->checkedId() == 1;
    if (two) {
        const std::string second = LedtTwo->text().toStdString();
        if (!casting::CheckNumberText(second, error)) return refuse(LedtTwo);
        params_.second = hex::trim(second);
    }
    params_.mode = two ? 1 : 0;
    // A missing selection (-1) is stored as method 0 instead of wrapping in the uint8_t cast.
    params_.movingMethod = static_cast<uint8_t>(std::max(0, DongGroup->checkedId()));
    accept();
}
