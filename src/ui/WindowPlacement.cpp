#include "ui/WindowPlacement.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace hex {

void CentreOnScreen(QWidget* window) {
    const QScreen* s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    QRect r = window->frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    window->move(r.topLeft());
}

int TitleBarWidth(const QWidget* window) {
    const QFontMetrics fm(window->font());
    return fm.horizontalAdvance(window->windowTitle()) * 3 / 2 + 10 * fm.height();
}

}  // namespace hex
