/*
 * A method dialog that casts from two hexagrams, a main one and a changed one, given by their
 * short names. Both lists hold casting::PairListEntry items, including palace headers whose short
 * name is empty. Picking a hexagram in either list stores its short name and rebuilds the edit
 * line from both stored names through PairEditText. The cast button parses whatever the edit line
 * holds at that moment, so text typed there overrides the lists. On success, MainLines and
 * ChangedLines carry the two line strings.
 */
#include "casting/ui/FrmDoubleGua.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "casting/CastRules.h"
#include "ui/MessageBox.h"

namespace {

QString U(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QComboBox* hexagramList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxVisibleItems(24);
    // The list selects its second entry at the start. The edit line's first text does not come
    // from this selection; it comes from the two stored names.
    for (int i = 0; i < casting::kPairListSize; ++i) box->addItem(U(casting::PairListEntry(i)));
    box->setCurrentIndex(1);
    return box;
}

}  // namespace

TFrmDoubleGua::TFrmDoubleGua(QWidget* parent) : MethodDialog(casting::kCastDouble, parent) {
    setObjectName(QStringLiteral("TFrmDoubleGua"));
    setWindowTitle(U("主变起卦"));
    setMinimumWidth(360);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    CboZhu = hexagramList(this, "CboZhu");
    CboBian = hexagramList(this, "CboBian");
    LedtGuaName = new QLineEdit(U(casting::PairEditText(mainShort_, changedShort_)), this);
    LedtGuaName->setObjectName(QStringLiteral("LedtGuaName"));
    BtnOk = new QPushButton(U("布卦"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BitBtn1 = new QPushButton(U("返回"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // With autoDefault off, Enter goes to the cast button and not to Return.
    BitBtn1->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(U("主卦"), CboZhu);
    form->addRow(U("变卦"), CboBian);
    form->addRow(U("主变卦名"), LedtGuaName);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChkDefault);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // activated fires only on a user's pick, so the selection made at construction leaves the edit
    // line alone.
    connect(CboZhu, &QComboBox::activated, this, &TFrmDoubleGua::CboZhuSelect);
    connect(CboBian, &QComboBox::activated, this, &TFrmDoubleGua::CboBianSelect);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmDoubleGua::BtnOkClick);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmDoubleGua::~TFrmDoubleGua() = default;

void TFrmDoubleGua::CboZhuSelect(int index) {
    const std::string name = casting::PairListShortName(index);
    if (name.empty()) return;  // a palace header
    mainShort_ = name;
    LedtGuaName->setText(U(casting::PairEditText(mainShort_, changedShort_)));
}

void TFrmDoubleGua::CboBianSelect(int index) {
    const std::string name = casting::PairListShortName(index);
    if (name.empty()) return;
    // A header in the changed list is skipped in the same way, and the last real pick is kept.
    changedShort_ = name;
    LedtGuaName->setText(U(casting::PairEditText(mainShort_, changedShort_)));
}

void TFrmDoubleGua::BtnOkClick() {
    std::string error;
    // A text that does not parse keeps the dialog open and returns focus to the edit line so it
    // can be corrected.
    if (!casting::ParsePairCast(LedtGuaName->text().toStdString(), MainLines, ChangedLines, error)) {
        hex::ShowPlainMessage(this, U(error));
        LedtGuaName->setFocus();
        return;
    }
    accept();
}
