#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>

#include "ui/WindowPlacement.h"

const char* const kApplicationTitle = "Brennic六爻 3.9 ";

namespace hex {

namespace {
MessageBoxHook& hookRef() {
    static MessageBoxHook hook;
    return hook;
}

// Qt sizes a box to its text alone; a short text ("已保存！") then makes it
// so narrow that the window manager cuts its title. The box is kept as wide
// as its title with the frame's icon and buttons beside it.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || box.windowTitle().isEmpty()) return;
    grid->addItem(new QSpacerItem(TitleBarWidth(&box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Where a question offers 取消 next to 否, 否 does something (it discards
// work): Esc and the close box take back what was asked instead.
QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons) {
    if (buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
    if (buttons & QMessageBox::No) return QMessageBox::No;
    return QMessageBox::Ok;
}
}  // namespace

void SetChineseButtonTexts(QMessageBox& box) {
    static const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } kTexts[] = {{QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"},
                  {QMessageBox::Cancel, "取消"}};
    for (const auto& t : kTexts)
        if (QAbstractButton* b = box.button(t.button)) b->setText(QString::fromUtf8(t.text));
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook old = std::move(hookRef());
    hookRef() = std::move(hook);
    return old;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& text,
                                           const QString& caption, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
    const MessageBoxRequest req{text, caption, icon, buttons, defaultButton};
    if (hookRef()) return hookRef()(req);
    // Windows message boxes take "\r\n" as one line break; Qt would show two.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, caption, shown, buttons, parent);
    SetChineseButtonTexts(box);
    keepTitleWhole(box);
    box.setEscapeButton(escapeAnswer(buttons));
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    const int r = box.exec();
    if (r == 0 || r == QMessageBox::NoButton) return escapeAnswer(buttons);
    return static_cast<QMessageBox::StandardButton>(r);
}

QMessageBox::StandardButton AskSaveChanges(QWidget* parent, const QString& text, const QString& caption,
                                           QMessageBox::Icon icon) {
    return ShowMessageBox(parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    ShowMessageBox(parent, text, QString::fromUtf8(kApplicationTitle), QMessageBox::NoIcon,
                   QMessageBox::Ok);
}

void ShowExceptionBox(const QString& text) {
    ShowMessageBox(QApplication::activeWindow(), text, QString::fromUtf8(kApplicationTitle),
                   QMessageBox::Critical, QMessageBox::Ok);
}

}  // namespace hex
