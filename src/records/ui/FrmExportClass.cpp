/*
 * Lets the user tick which categories an export takes. SetClasses fills the list with checkable
 * names that start unticked, and each showing ticks all of them together with the 全部 box. 确定导出
 * accepts only when CheckedClasses is not empty; otherwise a message keeps the dialog open. 返回
 * rejects, and the caller reads CheckedClasses once the dialog is accepted.
 */
#include "records/ui/FrmExportClass.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBox.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TFrmExportClass::TFrmExportClass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmExportClass"));
    setWindowTitle(U("选择导出类别："));
    auto* box = new QVBoxLayout(this);
    LstClass = new QListWidget(this);
    LstClass->setObjectName(QStringLiteral("LstClass"));
    QFont f(U("宋体"));
    f.setPixelSize(16);
    LstClass->setFont(f);
    LstClass->setMinimumSize(220, 260);
    box->addWidget(LstClass, 1);
    auto* row = new QHBoxLayout;
    ChkAll = new QCheckBox(U("全部 "), this);
    ChkAll->setObjectName(QStringLiteral("ChkAll"));
    row->addWidget(ChkAll);
    row->addStretch();
    BitBtn1 = new QPushButton(U("确定导出"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(U("返回"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    box->addLayout(row);
    // Ticked by hand or by code alike.
    connect(ChkAll, &QCheckBox::toggled, this, &TFrmExportClass::ChkAllClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmExportClass::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmExportClass::SetClasses(const QStringList& classes) {
    LstClass->clear();
    for (const QString& c : classes) {
        auto* it = new QListWidgetItem(c, LstClass);
        // The flag lets the user tick a line by hand; setCheckState gives the line its box,
        // unticked until showEvent ticks every line.
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

QStringList TFrmExportClass::CheckedClasses() const {
    QStringList out;
    for (int i = 0; i < LstClass->count(); ++i)
        if (LstClass->item(i)->checkState() == Qt::Checked) out << LstClass->item(i)->text();
    return out;
}

void TFrmExportClass::SetAllChecked(bool checked) {
    // Sets each line to the same state regardless of what its ticks were, so one click of 全部
    // overrides single ticks.
    for (int i = 0; i < LstClass->count(); ++i) LstClass->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFrmExportClass::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ChkAll->setChecked(true);
    // setChecked(true) emits toggled only when the box was unticked; if it stayed ticked from an
    // earlier showing, no signal fires, so this call still ticks every line.
    SetAllChecked(true);
}

void TFrmExportClass::ChkAllClick() { SetAllChecked(ChkAll->isChecked()); }

void TFrmExportClass::BitBtn1Click() {
    // The list is built fresh from the ticks, so unticking every line by hand also stops the
    // export here.
    if (CheckedClasses().isEmpty()) {
        hex::ShowPlainMessage(this, U("没有选择要导出的类别！"));
        return;
    }
    accept();
}
