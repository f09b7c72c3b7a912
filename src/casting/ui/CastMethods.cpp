/*
 * Dispatches the casting methods. Each method index has a registered command in a shared table
 * that RegisterCastMethod fills and RunCastMethod reads. The cast button takes the default method
 * from dat/set.ini, or asks the picker dialog when no default is set. It then records the chosen
 * method in CurRecord and runs it. The picker shows one button per method, and a click stores that
 * method's index in Tag.
 */
#include "casting/ui/CastMethods.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <array>

#include "app/AppGlobals.h"
#include "app/FrmMain.h"
#include "casting/CastRules.h"
#include "common/AppDir.h"
#include "common/IniFile.h"
#include "ui/MessageBox.h"
#include "ui/WindowPlacement.h"

namespace {

std::array<CastMethodCommand, casting::kMethodCount>& Commands() {
    // The table is created on first use, before any registration or lookup reads it.
    static std::array<CastMethodCommand, casting::kMethodCount> commands;
    return commands;
}

bool ValidMethod(int method) { return method >= 0 && method < casting::kMethodCount; }

}  // namespace

void RegisterCastMethod(int method, CastMethodCommand run) {
    // An out-of-range index is ignored without a message; registering again replaces the earlier
    // command.
    if (ValidMethod(method)) Commands()[method] = std::move(run);
}

bool CastMethodRegistered(int method) { return ValidMethod(method) && static_cast<bool>(Commands()[method]); }

bool RunCastMethod(TFrmMain& w, int method) {
    if (!CastMethodRegistered(method)) {
        // Both an out-of-range index and an empty command end up here.
        const std::string_view name = casting::CastMethodName(method);
        hex::ShowPlainMessage(&w, QString::fromUtf8("“%1”尚未提供，请选择其它起卦方式。")
                                      .arg(QString::fromUtf8(name.data(), static_cast<int>(name.size()))));
        return false;
    }
    // A copy: the command may re-register methods while it runs.
    const CastMethodCommand run = Commands()[method];
    run(w);
    return true;
}

void CastButtonClick(TFrmMain& w) {
    // Read fresh: a dialog's default box may have changed it since the last cast.
    int code = casting::ReadDefaultMethod(hex::IniFile(hex::AppPath("dat/set.ini")));
    if (code != casting::kNoDefaultMethod) {
        code = casting::ResolveDefaultMethod(code);
    } else {
        TFrmGuaStyle picker;
        picker.exec();
        if (picker.Tag < 0) return;  // closed without a choice: nothing is cast
        code = picker.Tag;
    }
    // The method is recorded before running, even when no command is registered for it.
    CurRecord.cast.method = static_cast<uint8_t>(code);
    RunCastMethod(w, code);
}

TFrmGuaStyle::TFrmGuaStyle(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmGuaStyle"));
    setWindowTitle(QString::fromUtf8("起卦方式"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setModal(true);
    // The main window's font: the picker has no parent to take it from.
    QFont base(QString::fromUtf8("宋体"));
    base.setPixelSize(14);
    setFont(base);
    auto* layout = new QVBoxLayout(this);
    for (int k = 0; k < casting::kMethodCount; ++k) {
        auto* button = new QPushButton(QString::fromStdString(casting::MethodPickerCaption(k)), this);
        button->setObjectName(QStringLiteral("BitBtn%1").arg(k + 1));
        // BitBtn1Click reads this property back into Tag.
        button->setProperty("Tag", k);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        button->setMinimumSize(180, 30);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &TFrmGuaStyle::BitBtn1Click);
        layout->addWidget(button);
    }
    adjustSize();
    hex::CentreOnScreen(this);
}

void TFrmGuaStyle::BitBtn1Click() {
    // Without a sender, Tag keeps its old value, but the dialog still closes as accepted.
    if (const QObject* button = sender()) Tag = button->property("Tag").toInt();
    accept();
}
