#include "ui/WindowPlacement.h"

#include <QFontMetrics>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace hex {

namespace {

const char* const kRaisedProperty = "hexModalOnTop";
// A window manager on a busy desktop may take seconds to frame a window.
constexpr int kFrameWaitSteps = 300;
constexpr int kFrameWaitMs = 50;

const QScreen* screenOf(const QWidget* window) {
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

bool framed(const QWidget* window) {
    const QWindow* h = window->windowHandle();
    return h && h->frameMargins().top() > 0;
}

// The window manager's frame round the window: known once it has framed it;
// before that a title bar of the style's height and a thin border.
QMargins frameMargins(const QWidget* window) {
    if (framed(window)) return window->windowHandle()->frameMargins();
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {4, title + 4, 4, 4};
}

// The room the screen's available area leaves for the window's client area.
QSize roomFor(const QRect& area, const QMargins& m) {
    return {area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom()};
}

// The window with its frame, where it will be on the screen.
QRect outerRect(const QWidget* w, const QMargins& m) {
    // Before the native window exists a position is the frame's corner.
    if (!w->testAttribute(Qt::WA_WState_Created))
        return {w->pos(), w->size() + QSize(m.left() + m.right(), m.top() + m.bottom())};
    return w->geometry().marginsAdded(m);
}

void moveOuterTo(QWidget* w, const QPoint& corner, const QMargins& m) {
    if (!w->testAttribute(Qt::WA_WState_Created)) {
        w->move(corner);
        return;
    }
    // move() takes the frame's corner of a framed window and the client
    // area's of one not framed yet: keep the difference as it is now.
    const QPoint client = corner + QPoint(m.left(), m.top());
    w->move(w->pos() + (client - w->geometry().topLeft()));
}

bool staysOnTop(const QWidget* w) {
    if (w->windowFlags() & Qt::WindowStaysOnTopHint) return true;
    const QWindow* h = w->windowHandle();
    return h && (h->flags() & Qt::WindowStaysOnTopHint);
}

// A shown window of the program that stays on top of the others: the
// active one when it does, else the one shown last.
QWidget* windowOnTop(const QWidget* except) {
    QWidget* active = QApplication::activeWindow();
    if (active && active != except && active->isVisible() && staysOnTop(active)) return active;
    QWidget* found = nullptr;
    for (QWindow* h : QGuiApplication::topLevelWindows())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == h && w != except && w->isVisible() && !w->isMinimized() && staysOnTop(w))
                found = w;
    return found;
}

void setOnTop(QWidget* w, bool onTop) {
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Told to the native window directly: QWidget::setWindowFlags would
    // re-create the window in the middle of showing it.
    w->overrideWindowFlags(flags);
    if (QWindow* h = w->windowHandle()) h->setFlags(flags);
}

bool framedNormally(const QWidget* w) {
    return framed(w) && !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Once the window manager has framed the window, its real title bar is
// known: fit it again with that, and once more when the size that fitting
// asked for has come back from the window manager (a window as large as the
// screen can be placed by it with its title bar above the top edge).
void fitWhenFramed(QPointer<QWidget> w, int stepsLeft) {
    if (!w || !w->isVisible()) return;
    if (!framed(w) && stepsLeft > 0) {
        QTimer::singleShot(kFrameWaitMs, w, [w, stepsLeft] { fitWhenFramed(w, stepsLeft - 1); });
        return;
    }
    if (!framedNormally(w)) return;
    FitOnScreen(w);
    QTimer::singleShot(kFrameWaitMs * 10, w, [w] {
        if (w && w->isVisible() && framedNormally(w)) FitOnScreen(w);
    });
}

// A window shown where nobody put it: centred over the window it belongs
// to, or on the screen. Left to the window manager, a window as tall as the
// screen was put with its client area at the top edge and its title bar
// above it, and moved back only by a window manager that allows it.
void placeNew(QWidget* w) {
    const QScreen* s = screenOf(w);
    if (!s) return;
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    const QRect over = owner && owner->isVisible() ? owner->geometry() : s->availableGeometry();
    const QMargins m = frameMargins(w);
    QRect outer = outerRect(w, m);
    outer.moveCenter(over.center());
    moveOuterTo(w, outer.topLeft(), m);
}

class WindowPlacementHook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if ((ev->type() != QEvent::Show && ev->type() != QEvent::Hide) || !obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        if (!w->isWindow()) return false;
        if (ev->type() == QEvent::Hide) {
            // Shown again later with no window on top, it stacks as usual.
            if (w->property(kRaisedProperty).toBool()) {
                w->setProperty(kRaisedProperty, false);
                setOnTop(w, false);
            }
            return false;
        }
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Dialog && type != Qt::Window) return false;
        QWidget* onTop = w->isModal() && !staysOnTop(w) ? windowOnTop(w) : nullptr;
        if (onTop) {
            // The show event comes before the native window is mapped: the
            // window manager puts it among the windows on top, above them.
            w->setProperty(kRaisedProperty, true);
            setOnTop(w, true);
            // Among the windows that belong to the main window, a window
            // manager keeps a dialog above the window it belongs to; one that
            // blocks the whole program belongs to the window on top. (A
            // window-modal one keeps its own: it blocks that window only.)
            if (w->windowModality() == Qt::ApplicationModal && w->windowHandle() && onTop->windowHandle())
                w->windowHandle()->setTransientParent(onTop->windowHandle());
        }
        // The main window keeps the place stored for it and brings its own
        // title bar back (it knows its saved state).
        if (w->inherits("QMainWindow") || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            return false;
        if (!framed(w) && !w->testAttribute(Qt::WA_Moved)) placeNew(w);
        FitOnScreen(w);
        if (!framed(w)) fitWhenFramed(w, kFrameWaitSteps);
        return false;
    }
};

}  // namespace

void CentreOnScreen(QWidget* window) {
    const QScreen* s = screenOf(window);
    if (!s) return;
    FitOnScreen(window);
    const QMargins m = frameMargins(window);
    QRect outer = outerRect(window, m);
    outer.moveCenter(s->availableGeometry().center());
    moveOuterTo(window, outer.topLeft(), m);
    FitOnScreen(window);
}

void FitOnScreen(QWidget* window) {
    const QScreen* s = screenOf(window);
    if (!s) return;
    const QRect area = s->availableGeometry();
    const QMargins m = frameMargins(window);
    bool roomBound = false;
    for (QWidget* c : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (c->property(kMinimumFollowsRoom).toBool()) {
            c->updateGeometry();
            roomBound = true;
        }
    if (roomBound && window->layout()) window->layout()->activate();
    // Never below the window's minimum, which its controls need; such a
    // window still gets its title bar on the screen below.
    const QSize fitted = window->size().boundedTo(roomFor(area, m).expandedTo(window->minimumSize()));
    if (fitted != window->size()) window->resize(fitted);
    // A window shown where nobody put it is placed by the window manager;
    // it is looked at again once framed.
    if (!framed(window) && !window->testAttribute(Qt::WA_Moved)) return;
    QRect outer = outerRect(window, m);
    if (outer.right() > area.right()) outer.moveRight(area.right());
    if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
    if (outer.left() < area.left()) outer.moveLeft(area.left());
    if (outer.top() < area.top()) outer.moveTop(area.top());
    if (outer != outerRect(window, m)) moveOuterTo(window, outer.topLeft(), m);
}

QSize RoomOnScreen(const QWidget* window) {
    const QScreen* s = screenOf(window);
    if (!s) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return roomFor(s->availableGeometry(), frameMargins(window));
}

bool ShrinkPictureToScreen(QWidget* window, QWidget* picture) {
    const QScreen* s = screenOf(window);
    if (!s || picture->width() <= 0 || picture->height() <= 0) return false;
    const QRect area = s->availableGeometry();
    const QMargins m = frameMargins(window);
    const QSize room = roomFor(area, m);
    const QSize whole = window->sizeHint().expandedTo(window->size());
    const int overW = std::max(0, whole.width() - room.width());
    const int overH = std::max(0, whole.height() - room.height());
    if (overW == 0 && overH == 0) return false;
    const double f = std::min(double(picture->width() - overW) / picture->width(),
                              double(picture->height() - overH) / picture->height());
    if (f <= 0.1) return false;
    picture->setFixedSize(static_cast<int>(picture->width() * f), static_cast<int>(picture->height() * f));
    if (window->layout()) window->layout()->activate();
    FitOnScreen(window);
    return true;
}

void InstallWindowPlacement(QCoreApplication* app) {
    static WindowPlacementHook* hook = nullptr;
    if (hook != nullptr || app == nullptr) return;
    hook = new WindowPlacementHook(app);
    app->installEventFilter(hook);
}

int TitleBarWidth(const QWidget* window) {
    const QFontMetrics fm(window->font());
    return fm.horizontalAdvance(window->windowTitle()) * 3 / 2 + 10 * fm.height();
}

}  // namespace hex
