/*
 * Builds the "三数或三字起卦" dialog from three editable combo boxes, a stroke-style radio pair and the
 * usual button row. Everything is prefilled from ThreeNumParams. On OK, the three texts go to
 * CheckThreeNumbers together with the stroke style, the stroke table and params. That call fills
 * MainLines, ChangedLines, an error text and the index of the box to focus. Only a successful
 * check accepts the dialog.
 */
#include "casting/ui/FrmThreeNum.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <array>

#include "app/AppGlobals.h"
#include "casting/CastRules.h"
#include "ui/MessageBox.h"
#include "ui/Widgets.h"

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// Each box offers 1 to 99 but stays editable, so a Chinese character may be typed in place of a
// number.
QComboBox* numberBox(QWidget* parent, const char* name, const char* caption, QBoxLayout* layout) {
    auto* label = new QLabel(U(caption), parent);
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // With NoInsert, whatever is typed is never added to the list of 1 to 99.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 99; ++i) box->addItem(QString::number(i));
    // Two digits or one Chinese character: what three bytes held before.
    box->lineEdit()->setMaxLength(2);
    // Beyond the two-character limit, the display-width validator caps the text at a width of 2.
    box->setValidator(new hex::DisplayWidthValidator(2, box));
    label->setBuddy(box);
    layout->addWidget(label);
    layout->addWidget(box);
    return box;
}

}  // namespace

TFrmThreeNum::TFrmThreeNum(ThreeNumParams& params, QWidget* parent)
    : MethodDialog(casting::kCastThreeNumbers, parent), params_(params) {
    setObjectName(QStringLiteral("FrmThreeNum"));
    setWindowTitle(U("三数或三字起卦"));

    auto* v = new QVBoxLayout(this);
    CboOne = numberBox(this, "CboOne", "第一数（上卦）", v);
    CboTwo = numberBox(this, "CboTwo", "第二数（下卦）", v);
    CboThree = numberBox(this, "CboThree", "第三数（动爻）", v);
    RdoStyle = hex::RadioGroup(this, "RdoStyle", "汉字笔画类型", {"繁体笔画", "简体笔画"}, StyleGroup);
    v->addWidget(RdoStyle);
    auto* hint = new QLabel(U("也可以输入汉字起卦 "), this);
    hint->setObjectName(QStringLiteral("LabHint"));
    v->addWidget(hint);

    hex::AddButtonRow(this, "布卦", BitBtn1, BitBtn2, v, ChkDefault);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmThreeNum::BitBtn1Click);

    // setEditText sets the text itself, so stored characters that are not in the list still show.
    CboOne->setEditText(QString::fromStdString(params_.inputs[0]));
    CboTwo->setEditText(QString::fromStdString(params_.inputs[1]));
    CboThree->setEditText(QString::fromStdString(params_.inputs[2]));
    // Any nonzero stored style selects simplified strokes.
    hex::CheckRadio(StyleGroup, params_.strokeStyle == 0 ? 0 : 1);
}

TFrmThreeNum::~TFrmThreeNum() = default;

void TFrmThreeNum::showEvent(QShowEvent* event) {
    MethodDialog::showEvent(event);
    // Focus is put on the first box on every show, after the base handling.
    CboOne->setFocus();
}

void TFrmThreeNum::BitBtn1Click() {
    const std::array<QComboBox*, 3> boxes{CboOne, CboTwo, CboThree};
    std::array<std::string, 3> texts;
    // currentText() of an editable box is the typed text, which may differ from any list item.
    for (size_t i = 0; i < 3; ++i) texts[i] = boxes[i]->currentText().toStdString();
    std::string error;
    int focus = -1;
    // Index 1 means simplified and 0 traditional; params_ is handed to the check itself, and this
    // handler writes nothing to it.
    if (!casting::CheckThreeNumbers(texts, StyleGroup->checkedId() == 1 ? 1 : 0, StrokeTable(), params_,
                                    MainLines, ChangedLines, error, focus)) {
        hex::ShowPlainMessage(this, QString::fromStdString(error));
        // The check sets focus to -1 when no single box is to blame; then focus stays where it is.
        if (focus >= 0) boxes[static_cast<size_t>(focus)]->setFocus();
        return;
    }
    accept();
}
