/*
 * Shows the found cases one line each and lets the user open one. ids_ keeps the case id for each
 * line in the same order. Both 查看案例 and a double-click go through SelectedCase and accept only
 * when SelectedId finds a selected line with an id; otherwise a message keeps the dialog open. The
 * caller reads SelectedId and the two check boxes after accept. On the first showing only, the
 * title becomes the line count and the first line is selected.
 */
#include "records/ui/FrmSameName.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/MessageBox.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TFrmSameName::TFrmSameName(const QStringList& lines, const std::vector<int>& ids, QWidget* parent)
    : QDialog(parent), ids_(ids) {
    setObjectName(QStringLiteral("FrmSameName"));
    setWindowTitle(U("同名案例"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* box = new QVBoxLayout(this);
    LstRecord = new QListWidget(this);
    LstRecord->setObjectName(QStringLiteral("LstRecord"));
    // The lines are padded in columns: a face whose Chinese characters are
    // exactly two Latin ones wide keeps them aligned.
    QFont f(QStringLiteral("Noto Sans Mono CJK SC"));
    f.setPixelSize(16);
    LstRecord->setFont(f);
    LstRecord->addItems(lines);
    LstRecord->setMinimumSize(560, 320);
    box->addWidget(LstRecord, 1);

    auto* checks = new QHBoxLayout;
    ChkShow = new QCheckBox(U("全部显示到列表"), this);
    ChkShow->setObjectName(QStringLiteral("ChkShow"));
    ChkClear = new QCheckBox(U("清空现有列表 "), this);
    ChkClear->setObjectName(QStringLiteral("ChkClear"));
    checks->addWidget(ChkShow);
    checks->addWidget(ChkClear);
    checks->addStretch();
    box->addLayout(checks);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnSee = new QPushButton(U("查看案例"), this);
    BtnSee->setObjectName(QStringLiteral("BtnSee"));
    BtnSee->setDefault(true);
    BitBtn2 = new QPushButton(U("返回"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Without auto-default, moving focus onto 返回 does not make it take Enter, so Enter keeps
    // opening the selected case.
    BitBtn2->setAutoDefault(false);
    buttons->addWidget(BtnSee);
    buttons->addWidget(BitBtn2);
    box->addLayout(buttons);

    connect(BtnSee, &QPushButton::clicked, this, &TFrmSameName::BtnSeeClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(LstRecord, &QListWidget::itemDoubleClicked, this, &TFrmSameName::LstRecordDblClick);
}

void TFrmSameName::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent can run again, for example after the window is restored, and this keeps a later
    // showing from resetting the title or the user's selection.
    if (shown_) return;
    shown_ = true;
    // E.g. three lines give the title "3个案例".
    setWindowTitle(QString::number(LstRecord->count()) + U("个案例"));
    if (LstRecord->count() > 0) {
        LstRecord->setCurrentRow(0);
        LstRecord->setFocus();
    }
}

int TFrmSameName::SelectedId() const {
    const int row = LstRecord->currentRow();
    // A row can be current while its item is not selected, so both are checked; a row outside ids_
    // also gives -1.
    if (row < 0 || !LstRecord->item(row)->isSelected() || row >= static_cast<int>(ids_.size())) return -1;
    return ids_[static_cast<size_t>(row)];
}

bool TFrmSameName::SelectedCase() {
    if (SelectedId() != -1) return true;
    hex::ShowPlainMessage(this, U("请点击选择要查看的案例！"));
    return false;
}

void TFrmSameName::BtnSeeClick() {
    if (SelectedCase()) accept();
}

void TFrmSameName::LstRecordDblClick() {
    // Uses the same check as the button, so a double-click also needs a selected line with an id.
    if (SelectedCase()) accept();
}
