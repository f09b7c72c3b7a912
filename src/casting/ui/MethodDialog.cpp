#include "casting/ui/MethodDialog.h"

#include <QCheckBox>
#include <QShowEvent>

#include "casting/CastRules.h"
#include "common/AppDir.h"
#include "common/IniFile.h"

MethodDialog::MethodDialog(int method, QWidget* parent) : QDialog(parent), method_(method) {
    ChkDefault = new QCheckBox(QString::fromUtf8("默认起卦 "), this);
    ChkDefault->setObjectName(QStringLiteral("ChkDefault"));
    // clicked, not toggled: only the user's own click may change the setting,
    // never the refresh that mirrors the file into the box.
    connect(ChkDefault, &QCheckBox::clicked, this, &MethodDialog::ChkDefaultClick);
    RefreshDefaultBox();
}

MethodDialog::~MethodDialog() = default;

void MethodDialog::RefreshDefaultBox() {
    // Read anew each time: another dialog may have changed it since.
    const hex::IniFile set(hex::AppPath("dat/set.ini"));
    ChkDefault->setChecked(casting::ReadDefaultMethod(set) == method_);
}

void MethodDialog::ChkDefaultClick(bool checked) {
    hex::IniFile set(hex::AppPath("dat/set.ini"));
    casting::WriteDefaultMethod(set, casting::DefaultMethodAfterClick(method_, checked));
}

void MethodDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) RefreshDefaultBox();
    QDialog::showEvent(event);
}
