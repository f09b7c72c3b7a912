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
#include "app/MessageBox.h"
#include "casting/CastRules.h"
#include "casting/StrokeLength.h"
#include "common/TextUtil.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

namespace numcastui {

QValidator::State DisplayWidthValidator::validate(QString& input, int&) const {
    return hex::displayWidth(input.toStdString()) > maxWidth_ ? Invalid : Acceptable;
}

QGroupBox* RadioGroup(QWidget* parent, const char* name, const char* title,
                      std::initializer_list<const char*> captions, QButtonGroup*& group) {
    auto* box = new QGroupBox(U(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    group = new QButtonGroup(box);
    auto* v = new QVBoxLayout(box);
    int id = 0;
    for (const char* c : captions) {
        auto* r = new QRadioButton(U(c), box);
        r->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(r, id++);
        v->addWidget(r);
    }
    return box;
}

void CheckRadio(QButtonGroup* group, int id) {
    QAbstractButton* b = group->button(id);
    if (!b) b = group->buttons().value(0);
    if (b) b->setChecked(true);
}

QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* caption, QBoxLayout* layout) {
    auto* label = new QLabel(U(caption), parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
}

void AddButtonRow(MethodDialog* dialog, const char* okCaption, QPushButton*& ok, QPushButton*& cancel,
                  QBoxLayout* layout) {
    ok = new QPushButton(U(okCaption), dialog);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    cancel = new QPushButton(U("返回"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(dialog->ChkDefault);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

const MStrokeLength& Strokes() {
    static const MStrokeLength own;
    return StrokeLength ? *StrokeLength : own;
}

}  // namespace numcastui

TFrmHanZiGua::TFrmHanZiGua(HanZiCastParams& params, QWidget* parent)
    : MethodDialog(casting::kCastCharacters, parent), params_(params) {
    setObjectName(QStringLiteral("FrmHanZiGua"));
    setWindowTitle(U("汉字起卦"));

    RdoNumSel = numcastui::RadioGroup(this, "RdoNumSel", "起卦方式", {"单行字起卦", "双行字起卦"}, NumSelGroup);
    RdoDong = numcastui::RadioGroup(this, "RdoDong", "动爻起法", {"时辰数加汉字笔画数", "时辰数", "汉字笔画数"},
                                    DongGroup);
    RdoFanJian = numcastui::RadioGroup(this, "RdoFanJian", "繁体、简体笔画数", {"使用繁体笔画数", "使用简体笔画数"},
                                       FanJianGroup);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(RdoNumSel);
    top->addWidget(RdoDong);
    top->addWidget(RdoFanJian);
    v->addLayout(top);
    LedtOne = numcastui::LabelledEdit(this, "LedtOne", "第一行字", v);
    LedtTwo = numcastui::LabelledEdit(this, "LedtTwo", "第二行字", v);
    LedtOne->setValidator(new numcastui::DisplayWidthValidator(40, LedtOne));
    LedtTwo->setValidator(new numcastui::DisplayWidthValidator(40, LedtTwo));

    numcastui::AddButtonRow(this, "确定", BitBtn1, BitBtn2, v);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmHanZiGua::BitBtn1Click);
    connect(NumSelGroup, &QButtonGroup::idClicked, this, &TFrmHanZiGua::RdoNumSelClick);

    numcastui::CheckRadio(NumSelGroup, params_.mode == 0 ? 0 : 1);
    numcastui::CheckRadio(DongGroup, params_.movingMethod);
    numcastui::CheckRadio(FanJianGroup, params_.strokeStyle == 0 ? 0 : 1);
    LedtOne->setText(QString::fromStdString(params_.first));
    LedtTwo->setText(QString::fromStdString(params_.second));
    RdoNumSelClick();
}

TFrmHanZiGua::~TFrmHanZiGua() = default;

void TFrmHanZiGua::RdoNumSelClick() { LedtTwo->setEnabled(NumSelGroup->checkedId() == 1); }

void TFrmHanZiGua::BitBtn1Click() {
    std::string error;
    const auto refuse = [&](QLineEdit* edit) {
        hex::ShowMessageBox(this, QString::fromStdString(error), U("错误"), QMessageBox::Critical);
        edit->setFocus();
    };
    const MStrokeLength& strokes = numcastui::Strokes();
    const std::string first = LedtOne->text().toStdString();
    if (!casting::CheckCharacterLine(first, strokes, error)) return refuse(LedtOne);
    params_.first = hex::trim(first);
    const bool two = NumSelGroup->checkedId() == 1;
    if (two) {
        const std::string second = LedtTwo->text().toStdString();
        if (!casting::CheckCharacterLine(second, strokes, error)) return refuse(LedtTwo);
        params_.second = hex::trim(second);
    }
    params_.mode = two ? 1 : 0;
    params_.movingMethod = static_cast<uint8_t>(std::max(0, DongGroup->checkedId()));
    params_.strokeStyle = FanJianGroup->checkedId() == 1 ? 1 : 0;
    accept();
}
